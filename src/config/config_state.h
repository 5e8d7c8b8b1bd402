#pragma once
// State of the configuration subsystem for one run: the settings in force
// for the section being processed and what the compiled configuration gave.
// (Filled in by the configuration subsystem.)

namespace qorva {

struct ConfigState {};

}  // namespace qorva
