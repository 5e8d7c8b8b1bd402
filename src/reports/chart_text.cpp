/*
 * Turns speeds, shares, row numbers and period ends into short text for the reports; each function
 * depends on its arguments alone and keeps no state.
 */
#include "reports/chart_text.h"

#include "core/text.h"

namespace qorva {

std::string BarText(int64_t length, char barChar) {
  if (length > kBarWidth) {
    std::string bar(kBarWidth - 1, barChar);
    bar += '>';
    return bar;
  }
  const int64_t filled = length < 0 ? 0 : length;
  std::string bar(static_cast<std::size_t>(filled), barChar);
  bar.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
  return bar;
}

std::string LineNumberText(int64_t number) {
  std::string text = IntToText(number);
  if (number >= 1 && number <= 99) text += '.';
  return text;
}

std::string ShortNumberText(uint32_t value) {
  int divisions = 0;
  // A 32-bit value needs at most two divisions: 4294967295 becomes 4294967, then 4294, shown as
  // 4294m.
  while (value > 9999) {
    value /= 1000;
    ++divisions;
  }
  std::string text = IntToText(value);
  if (divisions == 1) text += 'k';
  if (divisions >= 2) text += 'm';
  return text;
}

char CharsetChar(std::string_view charset, std::size_t k, char fallback) {
  // The test k >= 1 keeps k - 1 from wrapping below zero; an empty charset gives the fallback.
  return charset.size() >= k && k >= 1 ? charset[k - 1] : fallback;
}

std::string PeriodRangeText(std::string_view first, std::string_view last) {
  std::string text = "(";
  text += first;
  text += " - ";
  text += last;
  text += ')';
  return text;
}

}  // namespace qorva
