#pragma once
// A run context with its own home directory and a catalogue whose entry n
// reads "En", so that messages can be recognised by their entry number.
#include <gtest/gtest.h>

#include <string>

#include "config/compiled_config.h"
#include "config/section_settings.h"
#include "core/fatal.h"
#include "support/test_support.h"

namespace qorva::test {

class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    ctx.run.homeDirectory = home.str();
    FillCatalogue();
  }

  // A fatal end gives the catalogue back; every case starts with it full.
  void FillCatalogue() {
    for (int i = 0; i < 256; ++i) {
      ctx.catalogue.entries[static_cast<std::size_t>(i)] = "E" + std::to_string(i);
    }
  }

  // Writes the configuration text and translates it.
  std::string Compile(const std::string& text) {
    WriteFile(home.path() / "QORVA.ctl", text);
    return CompileConfig(ctx, home.str() + "QORVA.ctl");
  }

  // The compiled records without the closing zero byte.
  std::string Records() {
    std::string bin = ReadFile(home.path() / "QORVA.bin");
    return bin.empty() ? bin : bin.substr(0, bin.size() - 1);
  }

  // Evaluates a section; the exit code of a fatal end, else 0.
  int Evaluate(int section) {
    FillCatalogue();
    try {
      EvaluateSection(ctx, section);
    } catch (const FatalExit& e) {
      return e.exitCode;
    }
    return 0;
  }

  // Translates the configuration and expects the global evaluation to end
  // the run with the catalogue entry.
  void ExpectFatal(const std::string& config, int entry) {
    SCOPED_TRACE(config);
    ASSERT_EQ(Compile(config), "");
    const std::size_t before = tc.Output().size();
    EXPECT_EQ(Evaluate(kGlobalSection), 1);
    const std::string output = tc.Output().substr(before);
    const std::string error = "[?] E117: E" + std::to_string(entry);
    EXPECT_TRUE(output.find(error + "\n") != std::string::npos || output.find(error + ": ") != std::string::npos ||
                output.find(error + " (") != std::string::npos)
        << output;
  }

  void Option(char letter, const std::string& value = {}) {
    ctx.run.options.push_back({letter, value});
  }

  SectionSettings& settings() { return ctx.config.settings; }

  TempDir home;
  TestContext tc;
  RunContext& ctx = tc.ctx;
};

}  // namespace qorva::test
