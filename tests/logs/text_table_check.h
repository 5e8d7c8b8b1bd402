#pragma once
// The check of a format's text table against the sample lines its rows
// carry.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace qorva::test {

// Every row of a format's text table takes its own sample line: none is
// shadowed by a row in front of it, none falls through every row. Each
// sample is fed to the parser as well.
inline void ExpectRowsTakeTheirSamples(std::size_t rows, std::string_view (*sample)(std::size_t),
                                       int (*rowOf)(std::string_view),
                                       const std::function<void(std::string_view)>& feed) {
  ASSERT_GT(rows, 0u);
  for (std::size_t row = 0; row < rows; ++row) {
    EXPECT_EQ(rowOf(sample(row)), static_cast<int>(row)) << sample(row);
    feed(sample(row));
  }
}

}  // namespace qorva::test
