// The progress window and the quick menu, drawn into the simulator's regions:
// bar widths, the progress texts, showing and hiding, the menu slots and the
// text conversion for the platform's font.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/Morvantide.h"
#include "lib/lang/lang.h"
#include "osd/OSD.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

static const char kLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";

class OsdTest : public BoxHostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(box.WriteFile(kLng, "en_023=File %d of %d\r\nen_024=Nothing to do\r\n"));
    SimSetOsdLanguage(0);
    ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
    TerminateOSD();
    SetupOSD(50, 50, 0xFFFFFFFF, 0xFFFFFF00, 255);
    NrOfFilesToProcess = 0;
    CurrentFileToProcess = 0;
    CurrentFile[0] = '\0';
    CurrentState = STATE_Idle;
  }
  void TearDown() override {
    TerminateOSD();
    LangUnloadStrings();
  }
  static dword Pixel(word rgn, int x, int y) {
    dword p = 0;
    EXPECT_EQ(TAP_Osd_GetPixel(rgn, (dword)x, (dword)y, &p), 0) << x << "," << y;
    return p;
  }
  // The whole window image, pixel by pixel.
  static std::vector<dword> Image() {
    std::vector<dword> pixels(OSD_W * OSD_H);
    byte *box = TAP_Osd_SaveBox(OsdMemRgn, 0, 0, OSD_W, OSD_H);
    EXPECT_NE(box, nullptr);
    if (box) {
      memcpy(pixels.data(), box, pixels.size() * 4);
      TAP_MemFree(box);
    }
    return pixels;
  }
};

TEST_F(OsdTest, BarWidthFollowsThePercentage) {
  struct Case {
    int percent;
    int width;
  };
  // 368 * percent / 100 in integers; out-of-range values stay inside the bar.
  static const Case kCases[] = {{0, 0}, {1, 3}, {33, 121}, {50, 184}, {99, 364}, {100, 368},
                                {150, 368}, {-5, 0}};
  const dword bar = 0xFFFF0000;
  SetupOSD(-1, -1, 0xFFFFFFFF, bar, -1);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.percent);
    UpdateOSD(nullptr, nullptr, c.percent);
    ASSERT_NE(OsdMemRgn, 0);
    for (int y = OSD_BAR_Y; y < OSD_BAR_Y + OSD_BAR_H; y++) {
      if (c.width > 0) {
        EXPECT_EQ(Pixel(OsdMemRgn, OSD_BAR_X, y), bar);
        EXPECT_EQ(Pixel(OsdMemRgn, OSD_BAR_X + c.width - 1, y), bar);
      }
      EXPECT_NE(Pixel(OsdMemRgn, OSD_BAR_X + c.width, y), bar);
    }
    EXPECT_NE(Pixel(OsdMemRgn, OSD_BAR_X, OSD_BAR_Y - 1), bar);
    EXPECT_NE(Pixel(OsdMemRgn, OSD_BAR_X, OSD_BAR_Y + OSD_BAR_H), bar);
  }
}

TEST_F(OsdTest, ShowNeedsAnImageAndHideClosesTheMenuFirst) {
  ShowOSD();
  EXPECT_FALSE(isOSDVisible());

  UpdateOSD("a", "b", 0);
  ClearMenu();
  SetMenuParameter(0, "line");
  ShowMenu();
  EXPECT_FALSE(isMenuVisible()) << "the menu needs the window";

  ShowOSD();
  EXPECT_TRUE(isOSDVisible());
  ShowMenu();
  EXPECT_TRUE(isMenuVisible());
  HideOSD();
  EXPECT_FALSE(isMenuVisible());
  EXPECT_FALSE(isOSDVisible());

  // The window shows the image as drawn.
  UpdateOSD(nullptr, nullptr, 100);
  ShowOSD();
  ASSERT_TRUE(isOSDVisible());
  EXPECT_EQ(Pixel(OsdRgn, OSD_BAR_X + 100, OSD_BAR_Y), 0xFFFFFF00u);
  // A redraw reaches the visible window too.
  UpdateOSD(nullptr, nullptr, 10);
  EXPECT_NE(Pixel(OsdRgn, OSD_BAR_X + 100, OSD_BAR_Y), 0xFFFFFF00u);
}

TEST_F(OsdTest, SetupKeepsWhatIsNotGiven) {
  SetupOSD(10, 20, 0x11111111, 0x22222222, 100);
  EXPECT_EQ(OsdX, 10);
  EXPECT_EQ(OsdY, 20);
  EXPECT_EQ(Transparency, 100);
  SetupOSD(-1, -1, (dword)-1, 0xFFFF0000, -1);
  EXPECT_EQ(OsdX, 10);
  EXPECT_EQ(OsdY, 20);
  EXPECT_EQ(TextColor, 0xFFFFFFFFu);
  EXPECT_EQ(BarColor, 0xFFFF0000u);
  EXPECT_EQ(Transparency, 100);
  SetupOSD(0, 0, 0, 0, 0);
  EXPECT_EQ(OsdX, 0);
  EXPECT_EQ(Transparency, 100);
}

// The standard texts are what UpdateOSD draws for the expected lines.
TEST_F(OsdTest, FileInfoTexts) {
  const std::string name60(60, 'i');
  struct Case {
    const char *name;
    int files, index;
    std::string path;
    dword state;
    const char *line1;
    std::string line2;
  };
  const Case kCases[] = {
      {"nothing to process", 0, 0, "/mnt/hd/DataFiles/x.rec", STATE_MvtNextFile, "Nothing to do",
       ""},
      {"file 2 of 3", 3, 1, "/mnt/hd/DataFiles/Film.rec", STATE_MvtWaitForThread, "File 2 of 3",
       "Film.rec"},
      {"stripping", 3, 1, "/mnt/hd/DataFiles/Film.rec", STATE_TrimwellerWait,
       "File 2 of 3 (stripping)", "Film.rec"},
      {"long name cut to 49", 5, 4, "/mnt/hd/DataFiles/" + name60, STATE_MvtWaitForThread,
       "File 5 of 5", name60.substr(0, 49)},
      // Names are cut after 49 characters, never inside one: the cut through
      // an umlaut would leave half of it, and the whole name would be drawn
      // unconverted.
      {"UTF-8 name cut to 49 characters", 5, 0,
       "/mnt/hd/DataFiles/Die Sch\xC3\xB6ne und das Biest \xE2\x80\x93 Ein M\xC3\xA4rchenfilm f\xC3\xBCr "
       "die ganze Familie.rec",
       STATE_MvtWaitForThread, "File 1 of 5",
       "Die Sch\xC3\xB6ne und das Biest \xE2\x80\x93 Ein M\xC3\xA4rchenfilm f\xC3\xBCr di"},
      {"42 characters in 50 bytes shown whole", 5, 1,
       "/mnt/hd/DataFiles/\xC3\x96" "de \xC3\x84" "cker, \xC3\xBC" "ble \xC3\x96" "fen, \xC3\x84rger "
       "\xC3\xBC" "ber \xC3\x96" "d-\xC3\x96l.rec",
       STATE_MvtWaitForThread, "File 2 of 5",
       "\xC3\x96" "de \xC3\x84" "cker, \xC3\xBC" "ble \xC3\x96" "fen, \xC3\x84rger \xC3\xBC" "ber "
       "\xC3\x96" "d-\xC3\x96l.rec"},
      {"no folder", 1, 0, "Film.rec", STATE_MvtWaitForThread, "File 1 of 1", ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    NrOfFilesToProcess = c.files;
    CurrentFileToProcess = c.index;
    snprintf(CurrentFile, sizeof CurrentFile, "%s", c.path.c_str());
    CurrentState = c.state;
    UpdateOsdFileInfo(42, 1);
    std::vector<dword> drawn = Image();
    UpdateOSD(c.line1, c.line2.c_str(), 42);
    EXPECT_TRUE(drawn == Image());
  }
  // One character more would show (the name is narrow enough to fit).
  UpdateOSD("File 5 of 5", name60.substr(0, 50).c_str(), 42);
  std::vector<dword> fifty = Image();
  snprintf(CurrentFile, sizeof CurrentFile, "/mnt/hd/DataFiles/%s", name60.c_str());
  NrOfFilesToProcess = 5;
  CurrentFileToProcess = 4;
  UpdateOsdFileInfo(42, 1);
  EXPECT_FALSE(fifty == Image());
}

// The window is redrawn when what it shows changes (percentage, recording,
// its name) and only then; a visible window costs one sync per redraw.
TEST_F(OsdTest, FileInfoRedrawsWhatChangedOnly) {
  struct Step {
    const char *name;
    int index;
    const char *path;
    int percent, force;
    bool redrawn;
    int bar;  // percentage the bar shows afterwards
  };
  static const Step kSteps[] = {
      {"list built, no name yet", 0, "", 0, 1, true, 0},
      {"same again", 0, "", 0, 0, false, 0},
      {"first line read: its name appears", 0, "/mnt/hd/DataFiles/One.rec", -1, 0, true, 0},
      {"progress of the same recording", 0, "/mnt/hd/DataFiles/One.rec", 10, 0, true, 10},
      {"no progress", 0, "/mnt/hd/DataFiles/One.rec", 10, 0, false, 10},
      {"next recording, percentage unchanged", 1, "/mnt/hd/DataFiles/Two.rec", 10, 0, true, 10},
      {"next recording read, bar kept", 2, "/mnt/hd/DataFiles/Three.rec", -1, 0, true, 10},
      {"its bar kept once more", 2, "/mnt/hd/DataFiles/Three.rec", -1, 0, false, 10},
      {"forced", 2, "/mnt/hd/DataFiles/Three.rec", 10, 1, true, 10},
  };
  NrOfFilesToProcess = 3;
  CurrentState = STATE_MvtWaitForThread;
  UpdateOSD("x", "y", 0);
  ShowOSD();
  ASSERT_TRUE(isOSDVisible());
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.name);
    CurrentFileToProcess = s.index;
    snprintf(CurrentFile, sizeof CurrentFile, "%s", s.path);
    unsigned syncs = SimSyncCount();
    UpdateOsdFileInfo(s.percent, s.force);
    EXPECT_EQ(SimSyncCount() - syncs, s.redrawn ? 1u : 0u);
    // The picture is what these texts and this bar give.
    std::vector<dword> drawn = Image();
    char line1[32];
    snprintf(line1, sizeof line1, "File %d of 3", s.index + 1);
    const char *slash = strrchr(s.path, '/');
    UpdateOSD(line1, slash ? slash + 1 : "", s.bar);
    EXPECT_TRUE(drawn == Image());
    // Put the file information back as it was before this check.
    UpdateOsdFileInfo(s.bar, 1);
  }
  // Anything else drawn in between makes the next file information a redraw.
  UpdateOSD(nullptr, "Done", 0);
  unsigned syncs = SimSyncCount();
  UpdateOsdFileInfo(10, 0);
  EXPECT_EQ(SimSyncCount() - syncs, 1u);
}

// A language file whose caption asks for other arguments than two numbers
// must not make the drawing read arguments that are not there.
TEST_F(OsdTest, CaptionWithForeignConversionsIsNotUsedAsFormat) {
  ASSERT_TRUE(box.WriteFile(kLng, "en_023=File %s of %s %n\r\n"));
  ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
  NrOfFilesToProcess = 3;
  CurrentFileToProcess = 0;
  snprintf(CurrentFile, sizeof CurrentFile, "/mnt/hd/DataFiles/a.rec");
  UpdateOsdFileInfo(5, 1);
  std::vector<dword> drawn = Image();
  UpdateOSD("1 / 3", "a.rec", 5);
  EXPECT_TRUE(drawn == Image());
}

TEST_F(OsdTest, MenuSlots) {
  ClearMenu();
  EXPECT_EQ(NrMenuItems, 0u);
  SetMenuParameter(2, "third");
  EXPECT_EQ(NrMenuItems, 3u);
  SetMenuValue(0, "on");
  EXPECT_EQ(NrMenuItems, 3u);
  // Slots keep 29 characters, whole ones.
  struct Cut {
    const char *text, *kept;
  };
  static const Cut kCuts[] = {
      {"a caption much longer than twenty-nine characters", "a caption much longer than tw"},
      {"\xC3\x89teindre quand c'est termin\xC3\xA9", "\xC3\x89teindre quand c'est termin\xC3\xA9"},
      {"Noch zu bearbeitende Aufnahmen", "Noch zu bearbeitende Aufnahme"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC 30 euros",
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const Cut &c : kCuts) {
    SCOPED_TRACE(c.kept);
    SetMenuParameter(1, c.text);
    EXPECT_STREQ(MenuParameter[1], c.kept);
    SetMenuValue(1, c.text);
    EXPECT_STREQ(MenuValue[1], c.kept);
  }
  SetMenuParameter(10, "outside");
  SetMenuParameter(-1, "outside");
  EXPECT_EQ(NrMenuItems, 3u);
  ClearMenu();
  EXPECT_EQ(NrMenuItems, 0u);
  EXPECT_STREQ(MenuParameter[2], "");
}

TEST_F(OsdTest, MenuTextsAreDrawnInTheirColumns) {
  SetupOSD(-1, -1, 0xFFFFFFFF, 0xFFFFFF00, -1);
  ClearMenu();
  std::vector<dword> empty(MENU_W * MENU_H);
  byte *box0 = TAP_Osd_SaveBox(MenuMemRgn, 0, 0, MENU_W, MENU_H);
  ASSERT_NE(box0, nullptr);
  memcpy(empty.data(), box0, empty.size() * 4);
  TAP_MemFree(box0);

  SetMenuParameter(0, "Switch off");
  SetMenuValue(0, "on");
  // Text pixels appear on line 1 only, between x 15 and the clip at 382.
  int textPixels = 0;
  for (int y = 0; y < MENU_H; y++)
    for (int x = 0; x < MENU_W; x++) {
      dword p = 0;
      TAP_Osd_GetPixel(MenuMemRgn, (dword)x, (dword)y, &p);
      if (p != empty[y * MENU_W + x]) {
        textPixels++;
        EXPECT_GE(x, OSD_TEXT_X);
        EXPECT_LT(x, OSD_CLIP_X);
        EXPECT_GE(y, MENU_LINE_Y);
        EXPECT_LT(y, MENU_LINE_Y + MENU_LINE_STEP);
      }
    }
  EXPECT_GT(textPixels, 20);
  // The value starts right of the widest caption "1: Switch off ".
  int w = TAP_Osd_GetW("1: Switch off ", 0, 0);
  ASSERT_GT(w, 0);
  bool valueDrawn = false;
  for (int y = MENU_LINE_Y; y < MENU_LINE_Y + MENU_LINE_STEP; y++)
    for (int x = OSD_TEXT_X + w; x < OSD_CLIP_X; x++) {
      dword p = 0;
      TAP_Osd_GetPixel(MenuMemRgn, (dword)x, (dword)y, &p);
      if (p != empty[y * MENU_W + x]) valueDrawn = true;
    }
  EXPECT_TRUE(valueDrawn);
}

TEST_F(OsdTest, UTFtoANSI) {
  EXPECT_EQ(UTFtoANSI(nullptr), nullptr);
  EXPECT_STREQ(UTFtoANSI("Gr\xc3\xbc\xc3\x9f" "e"), "Gr\xfc\xdf" "e");
  EXPECT_STREQ(UTFtoANSI("plain"), "plain");
  std::string big(3000, 'x');
  const char *converted = UTFtoANSI(big.c_str());
  EXPECT_EQ(strlen(converted), 1023u);
  EXPECT_EQ(big.size(), 3000u);
  // The cut at 1023 bytes keeps whole characters, so the text stays UTF-8
  // and is converted.
  const std::string umlautFirst = "\xC3\xBC" + std::string(1020, 'x') + "\xC3\xA9";
  EXPECT_EQ(std::string(UTFtoANSI(umlautFirst.c_str())), "\xFC" + std::string(1020, 'x'));
}
