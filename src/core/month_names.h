#pragma once
// The English three-letter month names that BinkD logs and FidoNet message
// dates use.
#include <array>
#include <string_view>

namespace qorva {

inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The month (1 to 12) of a name "Jan" .. "Dec" in exactly that case; any
// other text counts as December, as the mailers' own readers take it.
inline int MonthOfName(std::string_view name) {
  for (int m = 0; m < 12; ++m)
    if (kMonthNames[static_cast<std::size_t>(m)] == name) return m + 1;
  return 12;
}

}  // namespace qorva
