// The application's unit tests run on a fresh simulated receiver per test (a
// temporary box root) with the program's globals back at their load values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/boxhost.h"

class AppBoxTest : public BoxHostTest {
 protected:
  void SetUp() override;
  std::string Host(const std::string &boxPath) const { return box.Host(boxPath); }
  void WriteFile(const std::string &boxPath, const std::string &content) const {
    ASSERT_TRUE(box.WriteFile(boxPath, content)) << boxPath;
  }
  std::string ReadFile(const std::string &boxPath) const { return box.ReadFile(boxPath); }
  bool Exists(const std::string &boxPath) const { return box.Exists(boxPath); }
};

// Puts every settings global back to its value at program load.
void ResetSettingsGlobals(void);
