#pragma once

namespace qorva {

struct HouseState {};

}  // namespace qorva
