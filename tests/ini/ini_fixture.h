// Fixture of the ini store tests: a fresh box root per test, a settings file
// written at a box path and opened, and checks that every test leaves no heap
// block, file handle or platform misuse behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib/ini/ini.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

constexpr char kSettingsFile[] = "/mnt/hd/ProgramFiles/Settings/Test.ini";

class IniTest : public BoxHostTest {
 protected:
  void SetUp() override {
    heapBefore = SimLiveHeapBlocks();
    SimSetLogMask(SIM_LOG_GUEST);
  }
  void TearDown() override {
    INICloseFile();
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
    EXPECT_EQ(SimOpenFileCount(), 0u) << "file handles left open";
    EXPECT_EQ(SimGuestErrorCount(), 0u) << "platform misuse";
  }
  // Writes text as /ProgramFiles/Settings/Test.ini and opens the store on it.
  void Open(const std::string &text) {
    ASSERT_TRUE(box.WriteFile(kSettingsFile, text));
    ASSERT_EQ(INIOpenFile("Test.ini", nullptr), INILOCATION_AtSettingsDir);
    ASSERT_NE(INIBuffer, nullptr);
  }
  // The store's text as it stands.
  static std::string Text() { return INIBuffer ? std::string(INIBuffer) : std::string(); }

  long heapBefore = 0;
};
