// Saving never costs the old file: whatever disk call fails, at whatever
// count, the file holds either its old text or the whole new one, no new file
// is left beside it, and a store made without a file never replaces one.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "lib/path/path.h"
#include "lib/trace/trace.h"
#include "tests/ini/ini_fixture.h"

namespace {

constexpr char kOldText[] = "; the user's\r\nKeep=me\r\nValue=old\r\n";
constexpr char kNewText[] = "; the user's\r\nKeep=me\r\nValue=new\r\n";
constexpr char kTemp[] = "/mnt/hd/ProgramFiles/Settings/Test.ini.new";

class IniSaveSafetyTest : public IniTest {};

// Every fault the save can meet, at each of its first calls and from there on.
TEST_F(IniSaveSafetyTest, EveryFailedCallKeepsTheOldFileWhole) {
  static const char *const kFaults[] = {"fopen", "fwrite", "create", "delete", "changedir",
                                        "memalloc", "fread", "fseek"};
  for (const char *fault : kFaults) {
    for (int n = 1; n <= 4; n++) {
      for (const char *from : {"", "+"}) {
        const std::string spec = std::string(fault) + ":" + std::to_string(n) + from;
        SCOPED_TRACE(spec);
        unlink(box.Host(kTemp).c_str());
        // A stale new file of a broken earlier save: the save must clear it.
        ASSERT_TRUE(box.WriteFile(kTemp, "stale"));
        // A failed folder change of the last round may have left us elsewhere.
        ASSERT_EQ(HDD_ChangeDir("/DataFiles"), 1);
        Open(kOldText);
        INISetString("Value", "new");
        ASSERT_TRUE(SimSetFault(spec.c_str()));
        int saved = INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr);
        SimClearFaults();
        INICloseFile();
        EXPECT_EQ(box.ReadFile(kSettingsFile), saved ? kNewText : kOldText);
        // A save that never got to the folder, or could not delete, may leave
        // the stale file; nothing the save wrote itself stays behind.
        if (box.Exists(kTemp)) {
          EXPECT_EQ(box.ReadFile(kTemp), "stale");
          EXPECT_EQ(saved, 0);
        }
        ASSERT_TRUE(box.WriteFile(kSettingsFile, kOldText));
      }
    }
  }
}

// A store opened where no file was found never takes the place of a file.
TEST_F(IniSaveSafetyTest, AStoreWithoutFileNeverReplacesOne) {
  ASSERT_EQ(INIOpenFile("Test.ini", nullptr), INILOCATION_NewFile);
  INISetString("Value", "default");
  // The file turns up meanwhile (or the search missed it).
  ASSERT_TRUE(box.WriteFile(kSettingsFile, kOldText));
  EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 0);
  EXPECT_EQ(box.ReadFile(kSettingsFile), kOldText);
  EXPECT_FALSE(box.Exists(kTemp));
  INICloseFile();
  // Where there is no file, the same store writes one.
  ASSERT_EQ(unlink(box.Host(kSettingsFile).c_str()), 0);
  ASSERT_EQ(INIOpenFile("Test.ini", nullptr), INILOCATION_NewFile);
  INISetString("Value", "default");
  EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 1);
  EXPECT_EQ(box.ReadFile(kSettingsFile), "Value=default\r\n");
}

// A link standing in the file's place is replaced by the new file; what it
// pointed to is not written.
TEST_F(IniSaveSafetyTest, ALinkInThePlaceOfTheFileIsReplacedNotWrittenThrough) {
  const std::string outside = box.root() + "/outside.ini";
  ASSERT_TRUE(box.WriteFile("/outside.ini", kOldText));
  Open(kOldText);
  ASSERT_EQ(unlink(box.Host(kSettingsFile).c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), box.Host(kSettingsFile).c_str()), 0);
  INISetString("Value", "new");
  EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 1);
  struct stat st;
  ASSERT_EQ(lstat(box.Host(kSettingsFile).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(box.ReadFile(kSettingsFile), kNewText);
  EXPECT_EQ(ReadHostFile(outside), kOldText);
}

// On a full disk (a small tmpfs as the settings folder, filled up) the save
// fails and the old file stays whole, for the program's own file and for the
// crash check file of all applications alike.
TEST_F(IniSaveSafetyTest, AFullDiskKeepsTheOldFileWhole) {
  const std::string dir = box.Host("/mnt/hd/ProgramFiles/Settings");
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (" << strerror(errno) << ")";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  const std::string crash = "OtherTap=1\r\nMorvantide=1\r\n";
  ASSERT_TRUE(box.WriteFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini", crash));
  Open(kOldText);
  INISetString("Value", "new");
  // Fill every block that is left.
  int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  static const char kBlock[4096] = {};
  while (write(fd, kBlock, sizeof kBlock) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  close(fd);

  EXPECT_EQ(INISaveFile("Test.ini", INILOCATION_AtSettingsDir, nullptr), 0);
  INICloseFile();
  EXPECT_EQ(box.ReadFile(kSettingsFile), kOldText);
  EXPECT_FALSE(box.Exists(kTemp));

  EXPECT_EQ(CrashCheck_Shutdown("Morvantide"), 0);
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini"), crash);
  EXPECT_FALSE(box.Exists("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini.new"));

  // With room again, both saves go through.
  ASSERT_EQ(unlink((dir + "/filler").c_str()), 0);
  EXPECT_EQ(CrashCheck_Shutdown("Morvantide"), 1);
  EXPECT_EQ(box.ReadFile("/mnt/hd/ProgramFiles/Settings/CrashCheck.ini"),
            "OtherTap=1\r\nMorvantide=0\r\n");
}

}  // namespace
