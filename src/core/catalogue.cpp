#include "core/catalogue.h"

namespace qorva {

bool LoadCatalogue(MessageCatalogue&, const std::string&, int64_t) { return false; }

}  // namespace qorva
