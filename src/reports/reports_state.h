#pragma once
// State of the reports subsystem for the whole run: the macro store, the
// template reader's state and the tables the reports hand to each other.
// (Filled in by the reports subsystem.)

namespace qorva {

struct ReportsState {};

}  // namespace qorva
