// The menu framework in the simulator's regions: item storage, the selection
// and its window under every scroll operation and key, key hints, the
// information box and its timeout, the drawn list checked at pixels, the
// message window and the warnings of the checked OSD calls.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "lib/osdmenu/osdmenu.h"
#include "lib/trace/trace.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

// The command that makes the seven standard fonts straight into a box's font folder: each test
// process has fonts of its own, so none copies a file another one is renewing.
std::string StandardFontsCommand(const std::string &hostFolder) {
  // Single quotes keep each path one word for the shell, even with spaces in it. Only standard
  // output is dropped, so messages on standard error still reach the test log.
  return std::string("'") + MKUFNT_PATH + "' --standard '" + hostFolder + "' > /dev/null";
}

// The framework keeps its state in globals such as Menu, CurrentMenuLevel, InfoBoxOSDRgn and
// kwl_rgn, so this fixture sets up fonts and a known tick before a test and closes all three
// window kinds after it. Tests may therefore leave early through an ASSERT without disturbing the
// next one.
class OsdMenuTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    std::string cmd = StandardFontsCommand(box.Host("/mnt/hd/ProgramFiles/Settings/Fonts"));
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    // A fixed starting tick makes deadlines plain sums: a box shown now with a timeout of 500 has
    // its deadline at 1500.
    SimSetTick(1000);
  }
  void TearDown() override {
    // Runs after tests that closed everything themselves too, so these three calls have to be
    // harmless when nothing is open.
    OSDMenuInfoBoxDestroy();
    OSDMenuDestroy();
    EndMessageWin();
  }

  // n items; item i is selectable when mask has a '1' at i (shorter masks: the rest selectable).
  static void MakeMenu(int n, const char *mask, bool wrap, bool valueArrow = false) {
    // Initializing again starts an empty list, so a test may call this repeatedly without
    // destroying the menu in between. An ASSERT failing in here leaves only this helper; the
    // calling test runs on.
    OSDMenuInitialize(0, valueArrow, 1, wrap, "Title", "Sub");
    for (int i = 0; i < n; i++) {
      char name[16];
      snprintf(name, sizeof name, "Item %d", i);
      // The order of the tests matters: null and the length are checked before mask[i] is read.
      // With mask "10" and three items, item 0 is selectable, item 1 is not, and item 2 lies past
      // the mask and is selectable.
      bool sel = mask == nullptr || i >= (int)strlen(mask) || mask[i] == '1';
      // The ID equals the index, and only item 0 gets the value arrow, and only when the menu has
      // value arrows at all.
      ASSERT_TRUE(OSDMenuItemAdd(name, "v", nullptr, nullptr, sel, valueArrow && i == 0, (dword)i));
    }
  }
  // Looks the level up in the globals on each call, so tests read and also write the live menu
  // state, setting selection and window directly instead of pressing keys to get there.
  static MenuLevel &Level() { return Menu[CurrentMenuLevel]; }
  static dword Pixel(word rgn, int x, int y) {
    // A failed read is recorded as a test failure but does not stop the test; the caller then
    // compares against whatever p holds.
    dword p = 0;
    EXPECT_EQ(TAP_Osd_GetPixel(rgn, (dword)x, (dword)y, &p), 0) << x << "," << y;
    return p;
  }
  // Pixels of a graphic as TAP_Osd_PutGd draws them.
  static std::vector<dword> Unpack(const TYPE_GrData &gd) {
    // The data is a chain of six-byte runs: a 16-bit count, low byte first, then a colour from its
    // lowest byte up. The bytes 03 00 10 10 10 FF give three pixels of 0xFF101010. The end is
    // found by counting pixels alone, so the runs have to add up to the whole picture.
    std::vector<dword> px;
    const byte *p = gd.data;
    while (px.size() < (size_t)gd.width * gd.height) {
      unsigned n = p[0] | p[1] << 8;
      dword c = (dword)p[2] | (dword)p[3] << 8 | (dword)p[4] << 16 | (dword)p[5] << 24;
      px.insert(px.end(), n, c);
      p += 6;
    }
    return px;
  }
  // The texts of KWLib.log without their time stamps.
  std::vector<std::string> KWLibLines() const {
    // Lines end in CR LF, and text after the last such pair is not returned. An empty or missing
    // log should thus compare as an empty list.
    std::vector<std::string> out;
    std::string all = box.ReadFile(KWLIB_LOG_PATH);
    size_t pos = 0, end;
    while ((end = all.find("\r\n", pos)) != std::string::npos) {
      std::string line = all.substr(pos, end - pos);
      // The first 20 characters are the time stamp. A line no longer than that is kept whole, so
      // that it shows up in a comparison instead of turning into an empty string.
      out.push_back(line.size() > 20 ? line.substr(20) : line);
      pos = end + 2;
    }
    return out;
  }
};

// ---------------------------------------------------------------- items
TEST_F(OsdMenuTest, ItemsAreCutKeptAndGrownBy30) {
  OSDMenuInitialize(0, 1, 0, 0, nullptr, nullptr);
  EXPECT_EQ(Level().MaxItems, 30);
  EXPECT_STREQ(Level().TitleLeft, "");
  EXPECT_EQ(Level().ValueXPos, 350);
  // An item needs a name: null and the empty string are both refused, and neither takes a slot, as
  // the next item lands at index 0.
  EXPECT_FALSE(OSDMenuItemAdd(nullptr, "v", nullptr, nullptr, 1, 0, 1));
  EXPECT_FALSE(OSDMenuItemAdd("", "v", nullptr, nullptr, 1, 0, 1));
  std::string longName(300, 'n');
  // Covers three defaults at once: 300 characters are cut to 127, a null value is stored as an
  // empty string, and the line number starts at -1.
  ASSERT_TRUE(OSDMenuItemAdd(longName.c_str(), nullptr, nullptr, nullptr, 0, 0, 77));
  // This reference is used only before more items are added, because growing the list may move the
  // array; later checks go through Level() again.
  const MenuItem &it = Level().Item[0];
  EXPECT_EQ(strlen(it.Name), 127u);
  EXPECT_STREQ(it.Value, "");
  EXPECT_EQ(it.TextColor, 0xFFFFFFFFu);
  EXPECT_EQ(it.LineNumber, -1);
  EXPECT_EQ(it.ID, 77u);
  // Item 0 exists already, so this brings the count to 61. The capacity goes 30, 60, 90, growing
  // as the 31st and 61st items arrive, and both ends of the list have to survive it.
  for (int i = 1; i < 61; i++) ASSERT_TRUE(OSDMenuItemAdd(std::to_string(i).c_str(), "", nullptr, nullptr, 1, 0, i));
  EXPECT_EQ(Level().NrItems, 61);
  EXPECT_EQ(Level().MaxItems, 90);
  EXPECT_EQ(Level().Item[0].ID, 77u);
  EXPECT_STREQ(Level().Item[60].Name, "60");

  // A failed growth keeps what was there.
  for (int i = 61; i < 90; i++) ASSERT_TRUE(OSDMenuItemAdd("x", "", nullptr, nullptr, 1, 0, i));
  // Set only once all 90 slots are taken, since only then does the next add need memory. The add
  // must report failure and leave count and contents alone.
  ASSERT_TRUE(SimSetFault("memalloc:1"));
  EXPECT_FALSE(OSDMenuItemAdd("one too many", "", nullptr, nullptr, 1, 0, 0));
  SimClearFaults();
  EXPECT_EQ(Level().NrItems, 90);
  EXPECT_STREQ(Level().Item[60].Name, "60");
  OSDMenuDestroy();
  // A null pointer here shows that the list was given up and that no stale address stays in the
  // level.
  EXPECT_EQ(Level().Item, nullptr);
}

// Every text the framework keeps is cut after whole characters: half of one
// at the end would be drawn as a stray glyph.
TEST_F(OsdMenuTest, TextsAreCutAfterWholeCharacters) {
  struct Case {
    const char *name;
    std::string text;
    size_t room;  // bytes the text may take
    std::string kept;
  };
  const std::string a126(126, 'a'), a125(125, 'a'), a254(254, 'a');
  // In the first case 126 + 2 bytes make 128; a plain cut at 127 would keep the lead byte alone,
  // so the whole character goes. In the second, 125 + 2 fill the 127 exactly and only the x is
  // lost. The fourth has 0xE9, which looks like a UTF-8 lead byte but has no continuation after
  // it, so it counts as one byte and one of the two stays.
  const Case kCases[] = {
      {"two-byte character across the item limit", a126 + "\xC3\xA9", 127, a126},
      {"two-byte character just fits", a125 + "\xC3\xA9x", 127, a125 + "\xC3\xA9"},
      {"three-byte character across the item limit", a125 + "\xE2\x82\xAC", 127, a125},
      {"lone 8-bit bytes count one each", a126 + "\xE9\xE9", 127, a126 + "\xE9"},
      {"two-byte character across the title limit", a254 + "\xC3\xA9", 255, a254},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The room doubles as the selector: 127 tests an item's name and value, 255 tests both titles
    // and a button text, which share the longer limit.
    if (c.room == 127) {
      OSDMenuInitialize(0, 1, 0, 0, nullptr, nullptr);
      ASSERT_TRUE(OSDMenuItemAdd(c.text.c_str(), c.text.c_str(), nullptr, nullptr, 1, 0, 0));
      EXPECT_EQ(std::string(Level().Item[0].Name), c.kept);
      EXPECT_EQ(std::string(Level().Item[0].Value), c.kept);
    } else {
      OSDMenuInitialize(0, 0, 0, 0, c.text.c_str(), c.text.c_str());
      EXPECT_EQ(std::string(Level().TitleLeft), c.kept);
      EXPECT_EQ(std::string(Level().TitleRight), c.kept);
      OSDMenuButtonAdd(1, 17, nullptr, c.text.c_str());
      ASSERT_EQ(Level().NrButtons, 1);
      EXPECT_EQ(std::string(Level().Buttons[0].Text), c.kept);
    }
  }
}

// Without its font files the menu draws in the platform's font, whose glyphs
// are 8-bit Latin: a UTF-8 title is converted for it first.
TEST_F(OsdMenuTest, StandInFontDrawsUtf8AsLatin) {
  // Has to happen before the menu is first drawn, because the fonts are loaded for the first
  // element shown and SetUp has just made the files.
  ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Fonts")));
  // The literal is split after \x9F because the following e is a hex digit and would otherwise be
  // read as part of the escape. The expected Latin text below is split for the same reason.
  OSDMenuInitialize(0, 0, 0, 0, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", nullptr);
  OSDMenuUpdate(0);
  ASSERT_NE(OSDRgn, 0);
  // The reference is a memory region as large as the screen, so the same coordinates apply to both
  // pictures. It gets the background colour and the already converted text through the platform's
  // own call.
  int ref = TAP_Osd_Create(0, 0, 720, 576, 0, OSD_FLAG_MEMRGN);
  ASSERT_GT(ref, 0);
  TAP_Osd_FillBox((word)ref, 0, 0, 720, 576, 0xFF101010);
  TAP_Osd_PutS((word)ref, 53, 37, 658, "Gr\xFC\xDF" "e aus K\xF6ln", 0xFFE6E6FA, 0, 0, FNT_Size_1926, 0,
               ALIGN_LEFT);
  // Ink is counted as well as differences: two empty pictures would also agree in every pixel.
  int differ = 0, ink = 0;
  for (int y = 30; y < 70; y++) {
    for (int x = 53; x < 400; x++) {
      differ += Pixel(OSDRgn, x, y) != Pixel((word)ref, x, y);
      ink += Pixel((word)ref, x, y) != 0xFF101010u;
    }
  }
  EXPECT_GT(ink, 100);
  EXPECT_EQ(differ, 0);
  TAP_Osd_Delete((word)ref);
}

// ---------------------------------------------------------------- scrolling
enum Op { UP, DOWN, PGUP, PGDN };

TEST_F(OsdMenuTest, ScrollOperations) {
  // Each case starts from a selection and a window top written straight into the level, then runs
  // one operation. A return of -1 means no selectable item was found, and the selection then stays
  // where it was.
  struct Case {
    const char *name;
    int items;
    const char *mask;
    bool wrap;
    int sel, top;
    Op op;
    int want;     // selection afterwards
    int ret;      // result of the operation
    int wantTop;  // window after the redraw
  };
  // The window holds ten lines. Page down from 9 with top 0 goes to 19 and the window to 10; from
  // 19 it would reach 29, so it stops at 24 with the top at 25 - 10 = 15. In the last case page up
  // from 11 aims at 1, but items 1 to 10 are unselectable, so it ends at 0. At the ends without
  // wrap the two directions differ: down returns the unchanged index, up returns -1.
  static const Case kCases[] = {
      {"down wraps to the first selectable", 5, "01111", true, 4, 0, DOWN, 1, 1, 0},
      {"down at the end without wrap stays", 5, nullptr, false, 4, 0, DOWN, 4, 4, 0},
      {"down skips unselectable", 5, "10011", false, 0, 0, DOWN, 3, 3, 0},
      {"up skips unselectable", 5, "10011", false, 3, 0, UP, 0, 0, 0},
      {"up at the start without wrap finds none", 5, nullptr, false, 0, 0, UP, 0, -1, 0},
      {"up wraps to the last", 5, "11110", true, 0, 0, UP, 3, 3, 0},
      {"nothing selectable: down", 5, "00000", true, 2, 0, DOWN, 2, -1, 0},
      {"nothing selectable: up", 5, "00000", true, 2, 0, UP, 2, -1, 0},
      {"nothing selectable: page down", 5, "00000", true, 2, 0, PGDN, 2, -1, 0},
      {"nothing selectable: page up", 5, "00000", true, 2, 0, PGUP, 2, -1, 0},
      {"page down from the last visible line", 25, nullptr, false, 9, 0, PGDN, 19, 19, 10},
      {"page down to the last visible line", 25, nullptr, false, 3, 0, PGDN, 9, 9, 0},
      {"page down near the end", 25, nullptr, false, 19, 10, PGDN, 24, 24, 15},
      {"page down from the last item wraps", 25, nullptr, true, 24, 15, PGDN, 0, 0, 0},
      {"page up to the first visible line", 25, nullptr, false, 15, 10, PGUP, 10, 10, 10},
      {"page up from the first visible line", 25, nullptr, false, 10, 10, PGUP, 0, 0, 0},
      {"page up from 0 wraps to the last", 25, "1111111111111111111111110", true, 0, 0, PGUP, 23, 23, 15},
      {"page up skips to a selectable above", 25, "1000000000011111111111111", false, 11, 11, PGUP, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    MakeMenu(c.items, c.mask, c.wrap);
    Level().CurrentSelection = c.sel;
    Level().CurrentTopIndex = c.top;
    int r = c.op == UP ? OSDMenuScrollUp() : c.op == DOWN ? OSDMenuScrollDown()
            : c.op == PGUP ? OSDMenuScrollPageUp() : OSDMenuScrollPageDown();
    EXPECT_EQ(r, c.ret);
    EXPECT_EQ(Level().CurrentSelection, c.want);
    // The window is compared only after this redraw, which brings the top index in line with the
    // new selection.
    OSDMenuUpdate(1);
    EXPECT_EQ(Level().CurrentTopIndex, c.wantTop);
    // The rule behind all cases: after a redraw the selection lies within the ten lines from the
    // top index.
    EXPECT_GE(Level().CurrentSelection, Level().CurrentTopIndex);
    EXPECT_LT(Level().CurrentSelection, Level().CurrentTopIndex + 10);
    OSDMenuDestroy();
  }
}

TEST_F(OsdMenuTest, WindowWithLeadingUnselectableLinesStartsAtZero) {
  // Items 0 to 2 cannot be selected, so no key could ever bring the selection onto them. A window
  // that merely kept item 3 visible could start at 3 and hide them for good; it has to go back to
  // 0.
  MakeMenu(25, "0001111111111111111111111", false);
  Level().CurrentTopIndex = 10;
  Level().CurrentSelection = 3;
  OSDMenuUpdate(1);
  EXPECT_EQ(Level().CurrentTopIndex, 0);
  // Trailing unselectable lines: the last ten items are shown.
  MakeMenu(25, "1111111111111111111110000", false);
  // Item 20 is the last selectable one. A window ending there would run from 11 to 20; the
  // expected top of 15 shows 15 to 24, with the four unselectable lines below.
  Level().CurrentSelection = 20;
  OSDMenuUpdate(1);
  EXPECT_EQ(Level().CurrentTopIndex, 15);
}

// ---------------------------------------------------------------- keys
TEST_F(OsdMenuTest, KeysMoveTheSelectionOrGoBackToTheCaller) {
  struct Case {
    dword key;
    bool valueArrows;
    int consumed;
    int sel;  // from selection 5 of 25, top 0
  };
  // With value arrows the page keys go back to the caller, and Rewind and Forward do the paging.
  // From 5, paging down stops at 9, the last visible line, and paging up at 0, the first.
  static const Case kCases[] = {
      {RKEY_Up, false, 1, 4},       {RKEY_Down, false, 1, 6},      {RKEY_PageUp, false, 1, 0},
      {RKEY_PageDown, false, 1, 9}, {RKEY_PageUp, true, 0, 5},     {RKEY_PageDown, true, 0, 5},
      {RKEY_Rewind, true, 1, 0},    {RKEY_Prev, false, 1, 0},      {RKEY_Forward, true, 1, 9},
      {RKEY_Next, false, 1, 9},     {RKEY_Exit, false, 0, 5},      {RKEY_Ok, false, 0, 5},
      {RKEY_1, false, 0, 5},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    MakeMenu(25, nullptr, false, c.valueArrows);
    OSDMenuUpdate(0);
    Level().CurrentSelection = 5;
    word ev = EVT_KEY;
    dword p1 = c.key, p2 = 0;
    EXPECT_EQ(OSDMenuEvent(&ev, &p1, &p2), c.consumed);
    // A consumed key is also cleared to 0, so a caller that looks only at the parameter does not
    // act on it again. A key not consumed has to come back unchanged.
    EXPECT_EQ(p1, c.consumed ? 0u : c.key);
    EXPECT_EQ(Level().CurrentSelection, c.sel);
    OSDMenuDestroy();
  }
  // No menu, no key, no pointers: nothing.
  word ev = EVT_KEY;
  // The last menu of the loop is destroyed, so even a key that would scroll is returned untouched.
  dword p1 = RKEY_Down;
  EXPECT_EQ(OSDMenuEvent(&ev, &p1, nullptr), 0);
  EXPECT_EQ(p1, (dword)RKEY_Down);
  EXPECT_EQ(OSDMenuEvent(nullptr, nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- buttons
TEST_F(OsdMenuTest, ButtonsGoToRowsOneToThree) {
  OSDMenuInitialize(0, 0, 0, 0, "T", nullptr);
  struct Case {
    dword row, icon;
    const char *text;
    bool added;
  };
  // Valid rows are 1 to 3 and built-in icons 1 to 56. Number 57 stands for the caller's own
  // graphic and is refused here because that pointer is null; 58 is out of range, and a null text
  // is refused too.
  static const Case kCases[] = {
      {0, 17, "Exit", false}, {4, 17, "Exit", false}, {1, 0, "x", false},  {1, 58, "x", false},
      {1, 57, "own", false},  {1, 17, nullptr, false}, {1, 17, "Exit", true}, {1, 31, "OK", true},
      {3, 39, "Red", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.row * 100 + c.icon);
    int before = Level().NrButtons;
    // Row 4 is one of the refused cases, so index 0 is read instead to stay within the array.
    int x = Level().ButtonXStart[c.row < 4 ? c.row : 0];
    OSDMenuButtonAdd(c.row, c.icon, nullptr, c.text);
    ASSERT_EQ(Level().NrButtons, before + (c.added ? 1 : 0));
    if (c.added) {
      const MenuButton &b = Level().Buttons[before];
      // A button goes to the next free x of its row, and then moves it on by icon width, text
      // width in size 12 and a gap of 8. Rows lie 24 pixels apart: 487, 511, 535.
      EXPECT_EQ(b.X, x);
      EXPECT_EQ(b.Y, c.row == 1 ? 487 : c.row == 2 ? 511 : 535);
      EXPECT_EQ(b.pButtonGd, &OSDMenuButtonGd[c.icon - 1]);
      EXPECT_EQ(b.Color, 0xFFE6E6FAu);
      EXPECT_EQ(Level().ButtonXStart[c.row], x + b.pButtonGd->width + (int)OSDMenuGetW(c.text, 12) + 8);
    }
  }
  // Checks the sum from the absolute start of 55, since the loop only compared steps. The button
  // in row 3 must not have moved row 1.
  EXPECT_EQ(Level().ButtonXStart[1], 55 + OSDMenuButtonGd[16].width + (int)OSDMenuGetW("Exit", 12) + 8 +
                                          OSDMenuButtonGd[30].width + (int)OSDMenuGetW("OK", 12) + 8);
  EXPECT_STREQ(OSDMenuButtonNames[16], "exit");
  // Number 57 hands back the given graphic, while 56 is still the last built-in one, at index 55.
  EXPECT_EQ(OSDMenuGetIconPointer(57, &_InfoBox_Gd), &_InfoBox_Gd);
  EXPECT_EQ(OSDMenuGetIconPointer(56, nullptr), &OSDMenuButtonGd[55]);
  while (Level().NrButtons < 20) OSDMenuButtonAdd(2, 1, nullptr, "n");
  // A level holds 20 buttons; one more is dropped without disturbing the others.
  OSDMenuButtonAdd(2, 1, nullptr, "21st");
  EXPECT_EQ(Level().NrButtons, 20);
}

// ---------------------------------------------------------------- information box
TEST_F(OsdMenuTest, InfoBoxTimesOutOrWaitsForExit) {
  struct Case {
    const char *name;
    dword timeout;
    dword advance;  // ticks before the idle call
    bool open;      // still open after it
  };
  // The deadline itself still counts as open: shown at 1000 with 500, the box survives the idle
  // call at 1500 and is gone at 1501. A timeout of 0 means no deadline at all.
  static const Case kCases[] = {
      {"at the deadline", 500, 500, true},
      {"after the deadline", 500, 501, false},
      {"no timeout", 0, 100000, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    SimSetTick(1000);
    OSDMenuInfoBoxShow("T", "text", c.timeout);
    ASSERT_TRUE(OSDMenuInfoBoxIsVisible());
    // An open box counts as one holder of the screen, even without a menu beneath it.
    EXPECT_EQ(SimNormalLevel(), 1);
    SimSetTick(1000 + c.advance);
    // A call without event pointers has to be answered with 0 even while a box is open and its
    // time may be up.
    EXPECT_EQ(OSDMenuEvent(nullptr, nullptr, nullptr), 0);
    word idle = EVT_IDLE;
    dword p1 = 0;
    EXPECT_EQ(OSDMenuEvent(&idle, &p1, nullptr), 0);
    EXPECT_EQ(OSDMenuInfoBoxIsVisible() != 0, c.open);
    // Keys reach the box; only Exit closes it and is consumed.
    word key = EVT_KEY;
    dword k = RKEY_Ok;
    // The result is 1 for both keys, so a menu below gets neither. The difference is in the
    // parameter: OK keeps its value and leaves the box open, Exit is set to 0 and closes it.
    if (c.open) {
      EXPECT_EQ(OSDMenuEvent(&key, &k, nullptr), 1);
      EXPECT_EQ(k, (dword)RKEY_Ok);
      k = RKEY_Exit;
      EXPECT_EQ(OSDMenuEvent(&key, &k, nullptr), 1);
      EXPECT_EQ(k, 0u);
    }
    // Reached by timeout or by Exit, the end state is the same: no box, the screen given back and
    // no region left over.
    EXPECT_FALSE(OSDMenuInfoBoxIsVisible());
    EXPECT_EQ(SimNormalLevel(), 0);
    EXPECT_TRUE(SimRegions().empty());
  }
}

TEST_F(OsdMenuTest, InfoBoxLinesAreCentredAroundTheMiddle) {
  struct Case {
    const char *text;
    std::vector<int> lineTops;  // y passed to OSDMenuPutS for each line
  };
  // Lines are 20 apart around y 99, so n lines start at 99 - 10 * (n - 1): two at 89 and 109,
  // three at 79, 99 and 119. CR and LF each break a line, which gives "a\r\nb" its empty middle
  // line at 99; it is not listed because it draws nothing. A newline at the very end adds no line.
  const Case kCases[] = {
      {"one", {99}},
      {"first\nsecond", {89, 109}},
      {"a\r\nb", {79, 119}},  // three lines, the middle one empty
      {"trailing\n", {99}},
      {"", {}},
  };
  const std::vector<dword> bg = Unpack(_InfoBox_Gd);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // Without a title, the text lines are the only thing that can differ from the background
    // graphic.
    OSDMenuInfoBoxShow(nullptr, c.text, 0);
    ASSERT_NE(InfoBoxOSDRgn, 0);
    // Rows of the box whose pixels differ from the background.
    std::vector<bool> ink(190, false);
    for (int y = 0; y < 190; y++) {
      for (int x = 0; x < 380; x++) {
        if (Pixel(InfoBoxOSDRgn, x, y) != bg[(size_t)y * 380 + x]) ink[y] = true;
      }
    }
    // Each line has ink within its 20 rows (the text sits 3 above y), none elsewhere.
    std::vector<bool> allowed(190, false);
    for (int top : c.lineTops) {
      bool any = false;
      // The 20 rows of neighbouring lines meet without overlapping: top 89 covers 86 to 105, top
      // 109 covers 106 to 125. Ink that strays from its line is thus found by the check below.
      for (int y = top - 3; y < top + 17; y++) {
        allowed[y] = true;
        any = any || ink[y];
      }
      EXPECT_TRUE(any) << top;
    }
    for (int y = 0; y < 190; y++) {
      if (ink[y]) {
        EXPECT_TRUE(allowed[y]) << "ink at row " << y;
      }
    }
    OSDMenuInfoBoxDestroy();
  }
}

TEST_F(OsdMenuTest, InfoBoxOverAMenuRestoresItsPixels) {
  MakeMenu(3, nullptr, false);
  OSDMenuUpdate(0);
  // The whole screen is kept, so the comparison after closing would notice a single pixel not put
  // back.
  std::vector<dword> before = SimScreen();
  OSDMenuInfoBoxShow("Title", "text", 0);
  EXPECT_NE(SimScreen(), before);
  // The menu takes no key while the box is open.
  word key = EVT_KEY;
  dword k = RKEY_Down;
  EXPECT_EQ(OSDMenuEvent(&key, &k, nullptr), 1);
  // Down was answered by the box, so the menu's selection has not moved.
  EXPECT_EQ(Level().CurrentSelection, 0);
  OSDMenuInfoBoxDestroy();
  EXPECT_EQ(SimScreen(), before);
  EXPECT_EQ(SimNormalLevel(), 1);  // the menu still holds the screen
  // The fonts are shared: closing the box must not release them while the menu is still shown.
  // They go only with the menu below.
  EXPECT_NE(OSDMenuFont_14.FileHandle, 0);
  OSDMenuDestroy();
  EXPECT_EQ(SimNormalLevel(), 0);
  EXPECT_EQ(OSDMenuFont_14.FileHandle, 0);
}

// ---------------------------------------------------------------- drawing
TEST_F(OsdMenuTest, ShortListDrawsTenLinesAndTheBarOnTheSelection) {
  MakeMenu(3, nullptr, false);
  Level().CurrentSelection = 1;
  OSDMenuUpdate(0);
  const std::vector<dword> tile = Unpack(_SelectionBar_Blue_100x34_Gd);
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    if (i == 1) {
      // The bar: tile row by row over the whole 600 pixels.
      for (int x : {60, 159, 160, 400, 659}) {
        for (int row : {0, 17, 33}) {
          EXPECT_EQ(Pixel(OSDRgn, x, 95 + 37 * i + row), tile[(size_t)row * 100 + (x - 60) % 100]);
        }
      }
      // A seventh tile would put its column 0 here, so the inequality shows that the bar stops
      // after 600 pixels.
      EXPECT_NE(Pixel(OSDRgn, 660, 95 + 37 * i + 17), tile[17 * 100]);
      EXPECT_EQ(Pixel(OSDRgn, 300, 130 + 37 * i), 0xFF1E1E1Eu);
    } else {
      EXPECT_EQ(Pixel(OSDRgn, 60, 130 + 37 * i), 0xFF101010u);
      EXPECT_EQ(Pixel(OSDRgn, 659, 131 + 37 * i), 0xFF101010u);
      EXPECT_EQ(Pixel(OSDRgn, 300, 129 + 37 * i), 0xFF1E1E1Eu);
    }
  }
  EXPECT_EQ(Pixel(OSDRgn, 5, 5), 0xFF101010u);
  EXPECT_EQ(Pixel(OSDRgn, 50, 479), 0xFF808080u);
  EXPECT_EQ(Pixel(OSDRgn, 663, 480), 0xFF808080u);
}

TEST_F(OsdMenuTest, CursorIsWholeTilesAndAPiece) {
  MakeMenu(1, nullptr, false);
  // Drawn once so that OSDRgn exists; the cursor below is then painted straight into that region.
  OSDMenuUpdate(1);
  const std::vector<dword> tile = Unpack(_SelectionBar_Blue_100x34_Gd);
  struct Case {
    dword w;
  };
  // 600 needs whole tiles only, 250 two tiles and a piece of 50, 99 just a piece, and 100 exactly
  // one tile with no piece left.
  static const Case kCases[] = {{600}, {250}, {99}, {100}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.w);
    // Paints a marker colour over more than the cursor will cover, so that the pixels right of its
    // width and below its 34 rows can be shown to be untouched.
    TAP_Osd_FillBox(OSDRgn, 0, 500, 720, 40, 0xFF000001);
    OSDMenuDrawCursor(10, 500, c.w);
    for (dword x = 0; x < c.w; x += 7) EXPECT_EQ(Pixel(OSDRgn, (int)(10 + x), 510), tile[10 * 100 + x % 100]);
    // The last column of the last row: for 250 that is column 49 of the tile, which shows the
    // piece is cut from the tile's left side and not squeezed.
    EXPECT_EQ(Pixel(OSDRgn, (int)(10 + c.w - 1), 533), tile[33 * 100 + (c.w - 1) % 100]);
    EXPECT_EQ(Pixel(OSDRgn, (int)(10 + c.w), 510), 0xFF000001u);
    EXPECT_EQ(Pixel(OSDRgn, 10, 534), 0xFF000001u);
  }
}

TEST_F(OsdMenuTest, ScrollBarKnobTravelsFromFirstToLastItem) {
  const std::vector<dword> knob = Unpack(_ScrollBarKnob_Gd);
  const std::vector<dword> blank = Unpack(_ScrollBarInvisible_Gd);
  struct Case {
    int items, sel, knobY;  // -1: blank track
  };
  // Ten items fit the window, so there is no knob. With 11 the knob moves over 321 pixels in ten
  // steps: selection 5 gives 108 + 1605 / 10 = 268, rounded down, and selection 10 gives 429.
  static const Case kCases[] = {{10, 9, -1}, {11, 0, 108}, {11, 10, 429}, {11, 5, 108 + 5 * 321 / 10}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.items * 100 + c.sel);
    MakeMenu(c.items, nullptr, false);
    Level().CurrentSelection = c.sel;
    OSDMenuUpdate(1);
    if (c.knobY < 0) {
      for (int y = 95; y < 95 + 368; y += 23) EXPECT_EQ(Pixel(OSDRgn, 670, y), blank[(size_t)(y - 95) * 16 + 8]);
    } else {
      // The middle and the top left corner fix the position; the rows just above the knob and 20
      // below its top must no longer show its middle colour.
      EXPECT_EQ(Pixel(OSDRgn, 663 + 7, c.knobY + 10), knob[10 * 14 + 7]);
      EXPECT_EQ(Pixel(OSDRgn, 663, c.knobY), knob[0]);
      EXPECT_NE(Pixel(OSDRgn, 663 + 7, c.knobY - 1), knob[10 * 14 + 7]);
      EXPECT_NE(Pixel(OSDRgn, 663 + 7, c.knobY + 20), knob[10 * 14 + 7]);
    }
    OSDMenuDestroy();
  }
}

// First column of text ink in the name row of line 0, searched from x 60.
static int FirstInkColumn(word rgn, int fromX, int toX) {
  // Goes column by column through rows 96 to 118 and takes any colour other than the line's fill
  // and edge as ink. The line must therefore not carry the selection bar. Returns -1 when the
  // range is blank; toX itself is not searched.
  for (int x = fromX; x < toX; x++) {
    for (int y = 99 - 3; y < 99 + 20; y++) {
      dword p = 0;
      TAP_Osd_GetPixel(rgn, (dword)x, (dword)y, &p);
      if (p != 0xFF1E1E1E && p != 0xFF101010) return x;
    }
  }
  return -1;
}

TEST_F(OsdMenuTest, LineNumbersSetTheNameColumn) {
  struct Case {
    int lineNumber;
    bool numbered;
    int nameX;
  };
  // One digit puts the name at 101, three at 111 and four at 121, so longer numbers push it right
  // in steps of 10. Without numbers it starts at 76.
  static const Case kCases[] = {{7, true, 101}, {123, true, 111}, {4567, true, 121}, {-1, false, 76}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.lineNumber);
    OSDMenuInitialize(0, 0, c.numbered, 0, "T", nullptr);
    OSDMenuItemAdd("W", "", nullptr, nullptr, 0, 0, 0);  // unselectable: no bar under it
    OSDMenuItemAdd("second", "", nullptr, nullptr, 1, 0, 0);
    // Written directly because a new item starts with -1, which leaves the number out.
    Level().Item[0].LineNumber = c.lineNumber;
    Level().CurrentSelection = 1;
    OSDMenuUpdate(1);
    // The number's ink has to begin between 71 and 75. In the unnumbered case the same search
    // covers everything left of the name and has to find nothing.
    int number = FirstInkColumn(OSDRgn, 60, c.numbered ? c.nameX : 76);
    if (c.numbered) {
      EXPECT_GE(number, 71);
      EXPECT_LT(number, 76);
    } else {
      EXPECT_EQ(number, -1);
    }
    int name = FirstInkColumn(OSDRgn, c.nameX, 200);
    // Up to three blank columns are allowed, as a glyph need not begin at the very first pixel of
    // its cell.
    EXPECT_GE(name, c.nameX);
    EXPECT_LT(name, c.nameX + 4);
    EXPECT_EQ(FirstInkColumn(OSDRgn, c.numbered ? (c.nameX - 1) : 60, c.nameX), -1);
    OSDMenuDestroy();
  }
}

// ---------------------------------------------------------------- fonts
TEST_F(OsdMenuTest, FontsLiveWhileAnElementIsShown) {
  struct Case {
    const char *name;
    bool installed;
  };
  // The order matters: the second case deletes the font folder, and nothing puts it back before
  // the test ends.
  static const Case kCases[] = {{"installed", true}, {"missing", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.installed) {
      ASSERT_TRUE(RemoveTree(box.Host("/mnt/hd/ProgramFiles/Settings/Fonts")));
    }
    // Empties the log so that only this case's messages are counted.
    ASSERT_TRUE(box.WriteFile(KWLIB_LOG_PATH, ""));
    MakeMenu(2, nullptr, false);
    OSDMenuUpdate(0);
    EXPECT_EQ(OSDMenuFont_20B.FileHandle > 0, c.installed);
    std::vector<std::string> log = KWLibLines();
    if (c.installed) {
      EXPECT_TRUE(log.empty());
    } else {
      // One message for each of the seven fonts; the first and last names also fix the order of
      // loading.
      ASSERT_EQ(log.size(), 7u);
      EXPECT_EQ(log[0], "FontManager UC: failed to load Calibri_10.ufnt");
      EXPECT_EQ(log[6], "FontManager UC: failed to load Calibri_20B.ufnt");
    }
    // The title is readable either way: a missing font is stood in for.
    int ink = 0;
    for (int y = 34; y < 64; y++) {
      for (int x = 53; x < 200; x++) ink += Pixel(OSDRgn, x, y) != 0xFF101010u;
    }
    EXPECT_GT(ink, 30);
    // A second element needs no second load; the last to close frees them.
    OSDMenuInfoBoxShow("T", "x", 0);
    // The line count must stay the same: in the missing case it remains at 7, so the second
    // element does not try the files again.
    EXPECT_EQ(KWLibLines().size(), log.size());
    OSDMenuDestroy();
    // The menu opened first and closes first, yet the box still needs the fonts. The check is for
    // nonzero, not for above zero, so that it also holds when the files are missing; 0 means
    // released.
    EXPECT_NE(OSDMenuFont_14.FileHandle, 0);
    OSDMenuInfoBoxDestroy();
    EXPECT_EQ(OSDMenuFont_14.FileHandle, 0);
    EXPECT_TRUE(SimRegions().empty());
  }
}

// ---------------------------------------------------------------- message window
TEST_F(OsdMenuTest, MessageWindowSizesAndPlacement) {
  std::string wide(200, 'W');
  struct Case {
    const char *name;
    std::vector<const char *> lines;  // title first
    dword x, y;
    byte font;
    int wantX, wantW;  // -1: centred with the measured width
  };
  // A position equal to the screen size asks for centring. Text wider than the screen gives a
  // window of 720, and one placed at x 600 has 720 - 600 = 120 left.
  const Case kCases[] = {
      {"centred", {"Title", "line", nullptr}, 720, 576, 2, -1, -1},
      {"too wide is cut to the screen", {"T", wide.c_str(), nullptr}, 720, 576, 2, 0, 720},
      {"given x cuts the width", {"T", wide.c_str(), nullptr}, 600, 10, 0, 600, 120},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The call takes a list ended by a null pointer, with the title first; the null is part of
    // each case's lines and is copied along.
    std::vector<char *> content;
    for (const char *l : c.lines) content.push_back((char *)l);
    ShowMessageWindow(content.data(), c.x, c.y, c.font, ALIGN_CENTER, 0xFF9C9C9C, 0xFFFFFF52, 0xFFE6FFE6,
                      0xFF192952, 0);
    ASSERT_NE(kwl_rgn, 0);
    int w = (int)GetOSDRegionWidth(kwl_rgn);
    if (c.wantW >= 0) {
      EXPECT_EQ(w, c.wantW);
    }
    EXPECT_EQ(Pixel(kwl_rgn, 0, 0), 0xFF9C9C9Cu);
    // The border is a quarter of the font's size in whole pixels: 14 / 4 = 3, 16 / 4 = 4, 20 / 4 =
    // 5. The pixel at the inset is the first of the inner colour, the one left of it still border.
    const int inset = (c.font == 0 ? 14 : c.font == 1 ? 16 : 20) / 4;
    EXPECT_EQ(Pixel(kwl_rgn, inset, inset), 0xFF192952u);
    EXPECT_EQ(Pixel(kwl_rgn, inset - 1, inset), 0xFF9C9C9Cu);
    EndMessageWin();
    EXPECT_EQ(kwl_rgn, 0);
  }
  // Font size 5 is size 2.
  char *lines[] = {(char *)"Title", (char *)"a line", nullptr};
  ShowMessageWindow(lines, 720, 576, 2, 1, 1, 2, 3, 4, 0);
  dword w2 = GetOSDRegionWidth(kwl_rgn), h2 = GetOSDRegionHeight(kwl_rgn);
  // Shown without closing the previous window, which it replaces; the single region counted
  // further down proves that none is left behind.
  ShowMessageWindow(lines, 720, 576, 5, 1, 1, 2, 3, 4, 0);
  EXPECT_EQ(GetOSDRegionWidth(kwl_rgn), w2);
  EXPECT_EQ(GetOSDRegionHeight(kwl_rgn), h2);
  // Title and one text line take 26 rows each with 10 between them, 62 in all; font 0 takes 19
  // each, 48 in all.
  EXPECT_EQ(h2, 26u + 10 + 26);
  ShowMessageWindow(lines, 720, 576, 0, 1, 1, 2, 3, 4, 0);
  EXPECT_EQ(GetOSDRegionHeight(kwl_rgn), 19u + 10 + 19);
  EXPECT_EQ(SimRegions().size(), 1u);
  // With a delay the window goes away by itself.
  ShowMessageWin("T", "one", "two", 100);
  // Checked right after the call without moving the tick, so the window must be gone by the time
  // the call returns.
  EXPECT_EQ(kwl_rgn, 0);
  EXPECT_TRUE(SimRegions().empty());
}

// ---------------------------------------------------------------- checked calls
TEST_F(OsdMenuTest, CheckedCallsWarnAndAlwaysCall) {
  ASSERT_TRUE(box.WriteFile(KWLIB_LOG_PATH, ""));
  int rgn = TAP_Osd_Create(0, 0, 100, 50, 0, OSD_FLAG_MEMRGN);
  ASSERT_GE(rgn, 128);
  int other = TAP_Osd_Create(0, 0, 40, 30, 0, OSD_FLAG_MEMRGN);
  ASSERT_GE(other, 128);
  struct Case {
    const char *name;
    int call;  // 0 create, 1 fill, 2 copy
    dword a, b, c, d;
    std::vector<std::string> warnings;
  };
  // Positions count from 0, so x 720 is already outside a 720 wide screen, and the sum with the
  // width is reported separately. A sum may equal the size but not exceed it: filling 10 + 40 rows
  // of 50 would pass, 10 + 41 does not. The wide copy breaks both sides, 70 + 41 against 100 and 0
  // + 41 against 40, and then fails itself.
  const Case kCases[] = {
      {"create inside", 0, 10, 10, 100, 100, {}},
      {"create x", 0, 720, 0, 10, 10,
       {"TAP_Osd_Create_Chk Warning: x(720) out of range @ here",
        "TAP_Osd_Create_Chk Warning: x(720) + w(10) out of range @ here"}},
      {"create y + h", 0, 0, 500, 10, 77, {"TAP_Osd_Create_Chk Warning: y(500) + h(77) out of range @ here"}},
      {"create fails", 0, 0, 0, 0, 10, {"TAP_Osd_Create_Chk Warning: TAP_Osd_Create() returned -1 @ here"}},
      {"fill inside", 1, 0, 0, 100, 50, {}},
      {"fill x", 1, 100, 0, 1, 1,
       {"TAP_Osd_FillBox_Chk Warning: x(100) out of range @ here",
        "TAP_Osd_FillBox_Chk Warning: x(100) + w(1) out of range @ here"}},
      {"fill h", 1, 0, 10, 5, 41, {"TAP_Osd_FillBox_Chk Warning: y(10) + h(41) out of range @ here"}},
      {"copy inside", 2, 0, 0, 40, 30, {}},
      {"copy wide", 2, 70, 0, 41, 10,
       {"TAP_Osd_Copy_Chk Warning: (srcX(70) + w(41)) > srcRgnW(100) @ here",
        "TAP_Osd_Copy_Chk Warning: (dstX(0) + w(41)) > dstRgnW(40) @ here",
        "TAP_Osd_Copy_Chk Warning: TAP_Osd_Copy() returned -1 @ here"}},
      {"copy y", 2, 0, 50, 1, 1,
       {"TAP_Osd_Copy_Chk Warning: srcY(50) >= srcRgnH(50) @ here",
        "TAP_Osd_Copy_Chk Warning: (srcY(50) + h(1)) > srcRgnH(50) @ here",
        "TAP_Osd_Copy_Chk Warning: TAP_Osd_Copy() returned -1 @ here"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice: without a caller name nothing may be logged, with one the warnings
    // carry it after the @. What the call does must not depend on it.
    for (const char *caller : {(const char *)nullptr, "here"}) {
      ASSERT_TRUE(box.WriteFile(KWLIB_LOG_PATH, ""));
      int got = 0, plain = 0;
      if (c.call == 0) {
        got = TAP_Osd_Create_Chk(caller, c.a, c.b, c.c, c.d, 0, OSD_FLAG_MEMRGN);
        // The plain call follows with the same arguments to show what the platform answers. Both
        // regions exist at once and so have different handles; only success is compared, and both
        // are deleted so that the cases do not pile up regions.
        plain = TAP_Osd_Create(c.a, c.b, c.c, c.d, 0, OSD_FLAG_MEMRGN);
        if (got > 0) TAP_Osd_Delete((word)got);
        if (plain > 0) TAP_Osd_Delete((word)plain);
        EXPECT_EQ(got > 0, plain > 0);
      } else if (c.call == 1) {
        got = TAP_Osd_FillBox_Chk(caller, (word)rgn, c.a, c.b, c.c, c.d, 0xFF00FF00);
        plain = TAP_Osd_FillBox((word)rgn, c.a, c.b, c.c, c.d, 0xFF00FF00);
        EXPECT_EQ(got, plain);
      } else {
        // Source and destination are regions of different sizes, so that the limits of each can be
        // exceeded on their own.
        got = TAP_Osd_Copy_Chk(caller, (word)rgn, (word)other, c.a, c.b, c.c, c.d, 0, 0, false);
        plain = TAP_Osd_Copy((word)rgn, (word)other, c.a, c.b, c.c, c.d, 0, 0, false);
        EXPECT_EQ(got, plain);
      }
      if (caller) {
        // The whole list is compared, so the order of the warnings counts: the range checks come
        // first, the result of the call last.
        EXPECT_EQ(KWLibLines(), c.warnings);
      } else {
        EXPECT_TRUE(KWLibLines().empty());
      }
    }
  }
  // A region the map does not know.
  ASSERT_TRUE(box.WriteFile(KWLIB_LOG_PATH, ""));
  TAP_Osd_Delete((word)other);
  EXPECT_FALSE(isOSDRegionAlive((word)other));
  // The handle is used on purpose after its region was deleted. Only the first line is compared,
  // as further warnings may follow it.
  TAP_Osd_FillBox_Chk("gone", (word)other, 0, 0, 1, 1, 0);
  std::vector<std::string> lines = KWLibLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "TAP_Osd_FillBox_Chk Warning: rgn(" + std::to_string(other) +
                          ") points to an undefined region @ gone");
  TAP_Osd_Delete((word)rgn);
}

}  // namespace
