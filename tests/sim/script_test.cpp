// boxsim's script language: actions at times, comments, and the errors that
// must stop a run before it starts.
#include <gtest/gtest.h>

#include "sim/script.h"

namespace {

// ParseScriptAction gets the action without its time. hasTo tells a second tapcom argument left
// out from one given as 0: "tapcom 0" and "tapcom 0 0 13" both leave b at 0, but only the latter
// sets hasTo. The third argument defaults to 14.
TEST(ScriptTest, ActionsAndTheirArguments) {
  struct Case {
    const char *text;
    ScriptKind kind;
    dword a, b, c;
    bool hasTo;
    const char *file;
  };
  // Numbers may be hex or decimal: 65559 is 0x10017, so the first two rows expect the same key
  // despite the tab and the outer spaces.
  static const Case kCases[] = {
      {"key 0x10017", ScriptKind::Key, 0x10017, 0, 0, false, ""},
      {"  key\t65559 ", ScriptKind::Key, 65559, 0, 0, false, ""},
      {"stop 1", ScriptKind::Stop, 1, 0, 0, false, ""},
      {"tapcom 0", ScriptKind::Tapcom, 0, 0, 14, false, ""},
      {"tapcom 5 0x81A70001", ScriptKind::Tapcom, 5, 0x81A70001, 14, true, ""},
      {"tapcom 0 0 13", ScriptKind::Tapcom, 0, 0, 13, true, ""},
      {"state 2 1", ScriptKind::State, 2, 1, 0, false, ""},
      {"screenshot list.png", ScriptKind::Screenshot, 0, 0, 0, false, "list.png"},
      {"quit", ScriptKind::Quit, 0, 0, 0, false, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    ScriptAction a;
    a.a = a.b = a.c = 0xDEADBEEF;  // poison: every field must be set
    std::string err;
    ASSERT_TRUE(ParseScriptAction(c.text, a, err)) << err;
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_EQ(a.a, c.a);
    EXPECT_EQ(a.b, c.b);
    EXPECT_EQ(a.c, c.c);
    EXPECT_EQ(a.hasTo, c.hasTo);
    EXPECT_EQ(a.file, c.file);
  }
}

TEST(ScriptTest, LinesAreSortedByTimeAndKeepTheirOrderAtOneTime) {
  std::vector<ScriptAction> acts;
  std::string err;
  ASSERT_TRUE(ParseScript("# demo\n3 quit\n\n1.5 key 0x10001  # first\n1.5 key 0x10002\r\n0 state 2 1\n", acts, err))
      << err;
  ASSERT_EQ(acts.size(), 4u);
  EXPECT_EQ(acts[0].kind, ScriptKind::State);
  EXPECT_EQ(acts[1].a, 0x10001u);
  EXPECT_EQ(acts[1].line, 4);
  EXPECT_DOUBLE_EQ(acts[1].time, 1.5);
  EXPECT_EQ(acts[2].a, 0x10002u);
  EXPECT_EQ(acts[3].kind, ScriptKind::Quit);
  EXPECT_DOUBLE_EQ(acts[3].time, 3);
}

// The first case has a valid line before the bad one: the whole parse must fail, and the message
// must count from 1.
TEST(ScriptTest, ErrorsNameTheLine) {
  struct Case {
    const char *text;
    const char *error;
  };
  // 0x100000000 is one more than a 32-bit dword holds, and -3 must be refused rather than wrapped
  // to a large unsigned value.
  static const Case kCases[] = {
      {"1 key 0x10017\n2 jump\n", "line 2: unknown action 'jump'"},
      {"-1 quit\n", "line 1: '-1' is not a time in seconds"},
      {"soon quit\n", "line 1: 'soon' is not a time in seconds"},
      {"1\n", "line 1: empty action"},
      {"1 key\n", "line 1: 'key' takes 1 argument"},
      {"1 key 0x1 0x2\n", "line 1: 'key' takes 1 argument"},
      {"1 key 0x100000000\n", "line 1: '0x100000000' is not a number"},
      {"1 key -3\n", "line 1: '-3' is not a number"},
      {"1 state 2\n", "line 1: 'state' takes 2 arguments"},
      {"1 tapcom\n", "line 1: 'tapcom' takes 1 to 3 arguments"},
      {"1 quit now\n", "line 1: 'quit' takes 0 arguments"},
      {"1 screenshot ../x.png\n", "line 1: screenshot name '../x.png' must be a plain file name ending in .png"},
      {"1 screenshot /tmp/x.png\n", "line 1: screenshot name '/tmp/x.png' must be a plain file name ending in .png"},
      {"1 screenshot x.jpg\n", "line 1: screenshot name 'x.jpg' must be a plain file name ending in .png"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptAction> acts;
    std::string err;
    EXPECT_FALSE(ParseScript(c.text, acts, err));
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
