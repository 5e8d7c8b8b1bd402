#pragma once
// Small text pieces of the chart-like reports (cps, disk, mailer, graphic):
// bars, line numbers, short numbers and the drawing character chosen by the
// `charset` setting.
#include <cstdint>
#include <string>
#include <string_view>

namespace qorva {

// Width of the bars of the cps and disk reports.
inline constexpr int kBarWidth = 40;
// Byte 0xFE of code page 866, a small filled square: the default bar.
inline constexpr char kDefaultBarChar = static_cast<char>(0xFE);

// A bar of kBarWidth characters: `length` bar characters, the rest blanks.
// A length beyond the width gives 39 bar characters and ">" so that an
// overlong bar shows it was cut. A negative length gives an empty bar.
std::string BarText(int64_t length, char barChar);

// Line number column: "1." to "99.", bare digits from 100 on.
std::string LineNumberText(int64_t number);

// Short form of a scale value: divided by 1000 while above 9999, with "k"
// after one division and "m" after two (12000 gives "12k").
std::string ShortNumberText(uint32_t value);

// The k-th character (from 1) of the `charset` setting when it has that
// many characters, else `fallback`.
char CharsetChar(std::string_view charset, std::size_t k, char fallback);

// "(" + first period text + " - " + last period text + ")": the period line
// of the cps, disk and graphic reports.
std::string PeriodRangeText(std::string_view first, std::string_view last);

}  // namespace qorva
