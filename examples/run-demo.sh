#!/bin/sh
# Runs QORVA on the demo station and says where the reports are.
set -e
BUILD=${1:-build}
"$BUILD/qorva"
