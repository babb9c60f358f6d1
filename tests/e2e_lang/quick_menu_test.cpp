// The plug-in in boxsim for every menu language of the receiver (--language N),
// on an empty disk with the language file we ship: at the end of the run the
// quick menu is opened below the progress window, its second switch turned on,
// and the screenshot kept. The window and the menu on it must be exactly the
// language's texts (its own, or English where the file has none) drawn at
// their places on the window's backgrounds, each drawn whole: the same texts
// drawn without the clip leave nothing at or beyond it. With the standard
// fonts installed they are drawn as stored in the standard font of size 14;
// without them in the receiver's Latin-1 font, and a language with letters
// beyond Latin-1 reads English.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/font/font.h"
#include "lib/lang/lang.h"
#include "lib/text/text.h"
#include "osd/OSD.h"
#include "tests/e2e/e2e_run.h"

namespace {

const std::string kShippedFile = std::string(MORVANTIDE_SOURCE_DIR) + "/data/Morvantide.lng";
const char kBoxLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
constexpr int kEnglish = 0;
// The window where the plug-in puts it without settings; the menu below it.
constexpr int kWindowX = 50, kWindowY = 50;
constexpr int kMenuY = kWindowY + OSD_H;
// Room of the drawings without the clip.
constexpr int kWide = 1200;

// One line of text as the window and the menu draw it.
struct TextLine {
  int x, y;
  std::string text;
};

// The font the window draws with: the standard font of size 14 loaded from the
// box's font folder, or (null) the platform's font through Latin-1.
int WidthIn(UCFont *font, const std::string &text) {
  if (font) return (int)FMUC_GetStringWidth(text.c_str(), font);
  return TAP_Osd_GetW(UTFtoANSI(text.c_str()), 0, FNT_Size_1419);
}

// The pixels (0xRRGGBB) of a w x h picture: a background graphic with the lines
// drawn on it in the window's colour and font, but with no limit to the right.
// *inkRight gets the rightmost column the lines changed (-1 for none).
std::vector<unsigned> Drawn(UCFont *font, const TYPE_GrData &ground, int h, const std::vector<TextLine> &lines,
                            int *inkRight) {
  int rgn = TAP_Osd_Create(0, 0, kWide, (dword)h, 0, OSD_FLAG_MEMRGN);
  EXPECT_GT(rgn, 0);
  TAP_Osd_PutGd((word)rgn, 0, 0, &ground, false);
  std::vector<dword> bare((size_t)kWide * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < kWide; x++) TAP_Osd_GetPixel((word)rgn, (dword)x, (dword)y, &bare[(size_t)y * kWide + x]);
  for (const TextLine &l : lines) {
    if (font) {
      FMUC_PutStringAA((word)rgn, (dword)l.x, (dword)l.y, kWide - 1, l.text.c_str(), TextColor, 0, font,
                       FM_OVERFLOW_CUT, FM_ALIGN_LEFT, 1.0f);
    } else {
      TAP_Osd_PutS((word)rgn, (dword)l.x, (dword)l.y, kWide - 1, UTFtoANSI(l.text.c_str()), TextColor, 0, 0,
                   FNT_Size_1419, 1, ALIGN_LEFT);
    }
  }
  std::vector<unsigned> px((size_t)kWide * h);
  *inkRight = -1;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < kWide; x++) {
      dword p = 0;
      TAP_Osd_GetPixel((word)rgn, (dword)x, (dword)y, &p);
      px[(size_t)y * kWide + x] = p & 0xFFFFFF;
      if (p != bare[(size_t)y * kWide + x]) *inkRight = std::max(*inkRight, x);
    }
  }
  TAP_Osd_Delete((word)rgn);
  return px;
}

// Pixels of the screenshot in the box at (x0, y0) that differ from the
// picture's first w columns.
int Differing(const Screenshot &s, int x0, int y0, int w, int h, const std::vector<unsigned> &picture) {
  int n = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) n += s.Pixel(x0 + x, y0 + y) != picture[(size_t)y * kWide + x];
  return n;
}

struct Expected {
  std::vector<unsigned> window, menu;
};

// 1 when every character of the UTF-8 text lies in ISO 8859-1.
bool IsLatin1(const char *text) {
  while (*text) {
    uint8_t len = 1;
    if (UTF8ToUTF32(text, &len) > 0xFF) return false;
    text += len ? len : 1;
  }
  return true;
}

class LanguageRunTest : public E2eRun, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    E2eRun::SetUp();
    PutBusybox();
    shipped = ReadHostFile(kShippedFile);
    ASSERT_FALSE(shipped.empty()) << kShippedFile;
    PutFile(kBoxLng, shipped);
  }
  void TearDown() override {
    LangUnloadStrings();
    FMUC_FreeFontFile(&font);
  }
  // The standard fonts in the box, and the one of size 14 loaded here.
  void PutFonts() {
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    std::string cmd = std::string("'") + MKUFNT_PATH + "' --standard '" +
                      box.Host("/mnt/hd/ProgramFiles/Settings/Fonts") + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    ASSERT_EQ(FMUC_LoadFontFile("Calibri_14.ufnt", &font), 1);
  }
  // The run of the test: at its end the quick menu, its switch 2 on, the
  // picture; Exit closes the menu, Exit again the window, and the run ends.
  Screenshot RunToTheQuickMenu(int language, const std::string &shot) {
    const std::string script =
        "1 key 0x1001C\n"
        "1.5 key 0x10002\n"
        "2 screenshot " + shot + "\n"
        "2.5 key 0x10017\n"
        "3 key 0x10017\n";
    EXPECT_EQ(Run(script, {"--language", std::to_string(language), "--max-seconds", "30"}), 0) << runOutput;
    EXPECT_EQ(Report(kRepTapExit), "true");
    // Only the language strings' two blocks stay to the end: the font's
    // tables and glyphs are given back with the window.
    EXPECT_EQ(Report("heap_blocks"), "2");
    for (const std::string &line : LogLines()) EXPECT_NE(line, "Language file is missing!");
    return Shot(shot);
  }
  // 1 when the language's texts all lie in ISO 8859-1 (its own with English
  // standing in).
  bool Latin1Texts(int language) {
    SimSetOsdLanguage(language);
    EXPECT_NE(LangLoadStrings("Morvantide.lng", 42, kEnglish, "Morvantide"), 0u);
    bool latin1 = true;
    for (dword i = 0; i < LangNrStrings; i++) latin1 = latin1 && IsLatin1(LangGetString(i));
    LangUnloadStrings();
    return latin1;
  }

  // What the window and the menu show in a menu language, drawn in the font
  // (null: the platform's): the end message on the window's second line; the
  // four captions numbered from 1, the values "= off" and "= on" of the two
  // switches behind the widest caption.
  Expected For(int language, UCFont *in) {
    Expected e;
    SimSetOsdLanguage(language);
    EXPECT_NE(LangLoadStrings("Morvantide.lng", 42, kEnglish, "Morvantide"), 0u);
    int inkRight = -1;
    e.window = Drawn(in, _OSD_back_Gd, OSD_H, {{OSD_TEXT_X, OSD_LINE2_Y, LangGetString(28)}}, &inkRight);
    EXPECT_GE(inkRight, 0);
    EXPECT_LT(inkRight, OSD_CLIP_X) << "the end message is cut";
    std::vector<TextLine> lines;
    int column = 0;
    for (int j = 0; j < 4; j++) {
      const std::string caption = std::to_string(j + 1) + ": " + LangGetString(29 + (dword)j);
      column = std::max(column, WidthIn(in, caption + " "));
      lines.push_back({OSD_TEXT_X, MENU_LINE_Y + MENU_LINE_STEP * j, caption});
    }
    for (int j = 0; j < 2; j++)
      lines.push_back({OSD_TEXT_X + column, MENU_LINE_Y + MENU_LINE_STEP * j, std::string("= ") + LangGetString(2 + (dword)j)});
    e.menu = Drawn(in, _Menu_back_Gd, MENU_H, lines, &inkRight);
    EXPECT_GE(inkRight, 0);
    EXPECT_LT(inkRight, OSD_CLIP_X) << "a quick-menu line is cut";
    LangUnloadStrings();
    return e;
  }

  std::string shipped;
  UCFont font = {};
};

TEST_P(LanguageRunTest, QuickMenuShowsTheLanguagesTextsWhole) {
  const int language = GetParam();
  const std::string code = iso639_1(language);
  const bool inFile = shipped.find("\n" + code + "_000=") != std::string::npos;
  PutFonts();
  const Screenshot s = RunToTheQuickMenu(language, "quickmenu-" + code + ".png");

  const Expected want = For(language, &font);
  EXPECT_EQ(Differing(s, kWindowX, kWindowY, OSD_W, OSD_H, want.window), 0) << "the window";
  EXPECT_EQ(Differing(s, kWindowX, kMenuY, MENU_W, MENU_H, want.menu), 0) << "the quick menu";
  // The language's own texts, or English's where the file has none.
  const Expected english = For(kEnglish, &font);
  if (language != kEnglish) {
    EXPECT_EQ(Differing(s, kWindowX, kMenuY, MENU_W, MENU_H, english.menu) == 0, !inFile)
        << (inFile ? "the menu shows English" : "the menu should show English");
  }
}

// Without the standard fonts the window and the menu draw in the receiver's
// Latin-1 font: a language whose texts lie in that set shows them, any other
// reads English throughout instead of losing its letters.
TEST_P(LanguageRunTest, WithoutTheFontsTheQuickMenuReadsLatinTextsOrEnglish) {
  const int language = GetParam();
  const std::string code = iso639_1(language);
  const bool inFile = shipped.find("\n" + code + "_000=") != std::string::npos;
  const bool latin1 = Latin1Texts(language);
  const Screenshot s = RunToTheQuickMenu(language, "quickmenu-" + code + "-latin1-font.png");
  // The missing font is not asked for: no font manager's complaint on the
  // console, no message window on screen beside the window and the menu.
  EXPECT_EQ(Console().find("FontManager"), std::string::npos) << Console();
  int ink = 0;
  for (int y = kMenuY + MENU_H; y < s.height; y++)
    for (int x = 0; x < s.width; x++) ink += s.Pixel(x, y) != 0;
  EXPECT_EQ(ink, 0) << "something drawn below the menu";

  const Expected english = For(kEnglish, nullptr);
  const Expected want = latin1 ? For(language, nullptr) : english;
  EXPECT_EQ(Differing(s, kWindowX, kWindowY, OSD_W, OSD_H, want.window), 0) << "the window";
  EXPECT_EQ(Differing(s, kWindowX, kMenuY, MENU_W, MENU_H, want.menu), 0) << "the quick menu";
  if (language != kEnglish && inFile && latin1) {
    EXPECT_NE(Differing(s, kWindowX, kMenuY, MENU_W, MENU_H, english.menu), 0) << "the menu shows English";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMenuLanguage, LanguageRunTest, ::testing::Range(0, LANG_NR_LANGUAGES),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param) + "_" + iso639_1(info.param);
                         });

}  // namespace
