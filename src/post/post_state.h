#pragma once

namespace qorva {

struct PostState {};

}  // namespace qorva
