#pragma once
// The housekeeping steps the driver calls: flag files, log maintenance and
// download counters, each in a file of its own.
#include "house/download_counters.h"
#include "house/flag_files.h"
#include "house/log_maintenance.h"
