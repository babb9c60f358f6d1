// Every text of the language file we ship, in every language it holds, drawn
// in the box it is shown in: the progress window's lines, the quick menu's
// captions and values, the information box before an auto-descramble window.
// A text is cut when the drawing in its box differs from the same text drawn
// without a limit, or when it would need more room than the box has; the test
// fails on any cut. The window and the menu draw in the standard font of size
// 14 and, without the standard fonts, in the receiver's Latin-1 font (a
// language with other letters then reads English). The file's other texts
// (the log line 26 and the numbers no screen of this version shows) have no box.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "app/Morvantide.h"
#include "lib/font/font.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "osd/OSD.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

const char kShipped[] = MORVANTIDE_SOURCE_DIR "/data/Morvantide.lng";
const char kLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
const int kWide = 1200;  // room of the drawings without a limit

std::string Text(int number) { return LangGetString((dword)number); }

// An 8-bit text read as ISO 8859-1, in UTF-8.
std::string Latin1ToUtf8(const char *s) {
  std::string out;
  for (; *s; s++) {
    unsigned char c = (unsigned char)*s;
    if (c < 0x80) {
      out += (char)c;
    } else {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The pixels of a region, row by row.
std::vector<dword> Pixels(word rgn, int w, int h) {
  std::vector<dword> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) TAP_Osd_GetPixel(rgn, (dword)x, (dword)y, &px[(size_t)y * w + x]);
  return px;
}

// Region w x h with the graphic drawn at its top left.
word Ground(int w, int h, const TYPE_GrData *gd) {
  int rgn = TAP_Osd_Create(0, 0, (dword)w, (dword)h, 0, OSD_FLAG_MEMRGN);
  EXPECT_GT(rgn, 0);
  TAP_Osd_PutGd((word)rgn, 0, 0, gd, false);
  return (word)rgn;
}

// Width of a text in the window's font: the standard font given, or (null)
// the platform's font through Latin-1.
int WidthIn(UCFont *font, const std::string &text) {
  if (font) return (int)FMUC_GetStringWidth(text.c_str(), font);
  return TAP_Osd_GetW(UTFtoANSI(text.c_str()), 0, FNT_Size_1419);
}

// Lines drawn as the window and the quick menu draw them, in the font given,
// but without their clip: nothing of them may reach the clip, and the window's
// own picture must be the same. One line: text at (x, y).
struct WindowLine {
  int x, y;
  std::string text;
};
void ExpectLinesFit(UCFont *font, word image, int w, int h, const TYPE_GrData *gd,
                    const std::vector<WindowLine> &lines) {
  word bare = Ground(kWide, h, gd), wide = Ground(kWide, h, gd);
  for (const WindowLine &l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_GT(WidthIn(font, l.text), 0);
    if (font) {
      FMUC_PutStringAA(wide, (dword)l.x, (dword)l.y, kWide - 1, l.text.c_str(), TextColor, 0, font,
                       FM_OVERFLOW_CUT, FM_ALIGN_LEFT, 1.0f);
    } else {
      TAP_Osd_PutS(wide, (dword)l.x, (dword)l.y, kWide - 1, UTFtoANSI(l.text.c_str()), TextColor, 0, 0,
                   FNT_Size_1419, 1, ALIGN_LEFT);
    }
  }
  std::vector<dword> a = Pixels(bare, kWide, h), b = Pixels(wide, kWide, h);
  int rightmost = -1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < kWide; x++)
      if (a[(size_t)y * kWide + x] != b[(size_t)y * kWide + x]) rightmost = std::max(rightmost, x);
  EXPECT_GE(rightmost, 0);
  EXPECT_LT(rightmost, OSD_CLIP_X) << "a text reaches the clip";
  std::vector<dword> drawn = Pixels(image, w, h);
  int differ = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) differ += drawn[(size_t)y * w + x] != b[(size_t)y * kWide + x];
  EXPECT_EQ(differ, 0);
  TAP_Osd_Delete(bare);
  TAP_Osd_Delete(wide);
}

class ShippedLanguageTest : public BoxHostTest {
 protected:
  void SetUp() override {
    TerminateOSD();
    shipped = ReadHostFile(kShipped);
    ASSERT_FALSE(shipped.empty()) << kShipped;
    ASSERT_TRUE(box.WriteFile(kLng, shipped));
  }
  void PutFonts() {
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    std::string cmd = std::string("'") + MKUFNT_PATH + "' --standard '" +
                      box.Host("/mnt/hd/ProgramFiles/Settings/Fonts") + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    ASSERT_EQ(FMUC_LoadFontFile("Calibri_14.ufnt", &font), 1);
  }
  void TearDown() override {
    OSDMenuInfoBoxDestroy();
    TerminateOSD();
    LangUnloadStrings();
    FMUC_FreeFontFile(&font);
    CurrentState = STATE_Idle;
  }
  // Loads a language's texts as the plug-in does at start-up (fit: fitted to
  // the window's font), with English standing in.
  void Load(const std::string &code, bool fit = true) {
    // The menu language that chooses these texts on the receiver.
    int number = -1;
    for (int n = 0; n < LANG_NR_LANGUAGES; n++)
      if (code == iso639_1(n)) number = n;
    ASSERT_GE(number, 0) << "no menu language shows " << code;
    SimSetOsdLanguage(number);
    ASSERT_NE(LangLoadStrings("Morvantide.lng", 42, 0, "Morvantide"), 0u);
    if (fit) FitLanguageToOSDFont("Morvantide.lng", 42, 0, "Morvantide");
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (dword i = 0; i < 42; i++) texts.push_back(LangGetString(i));
    return texts;
  }
  // The progress window and the quick menu of the loaded texts, drawn in the
  // font given (null: the platform's).
  void ExpectWindowAndMenuFit(UCFont *in);
  // The two-letter codes of the languages the file holds.
  std::set<std::string> Languages() const {
    std::set<std::string> codes;
    size_t pos = 0;
    while (pos < shipped.size()) {
      size_t end = shipped.find('\n', pos);
      if (end == std::string::npos) end = shipped.size();
      std::string line = shipped.substr(pos, end - pos);
      if (line.size() > 7 && line[2] == '_' && line[6] == '=' && islower((unsigned char)line[0]))
        codes.insert(line.substr(0, 2));
      pos = end + 1;
    }
    return codes;
  }
  std::string shipped;
  UCFont font = {};
};

void ShippedLanguageTest::ExpectWindowAndMenuFit(UCFont *in) {
  SetupOSD(50, 50, 0xFFFFFFFF, 0xFFFFFF00, 255);
  // The progress window: the caption with the largest numbers of a run and
  // the stripping note, and the three other lines.
  {
    SCOPED_TRACE("progress window");
    NrOfFilesToProcess = 9999;
    CurrentFileToProcess = 9998;
    CurrentFile[0] = '\0';
    CurrentState = STATE_TrimwellerWait;
    ASSERT_TRUE(LangFormatIs(LangGetString(23), "dd")) << Text(23);
    char caption[600];
    snprintf(caption, sizeof caption, LangGetString(23), 9999, 9999);
    strcat(caption, " (stripping)");
    UpdateOsdFileInfo(0, 1);
    ExpectLinesFit(in, OsdMemRgn, OSD_W, OSD_H, &_OSD_back_Gd, {{OSD_TEXT_X, OSD_LINE1_Y, caption}});
    for (int t : {24, 27, 28}) {
      SCOPED_TRACE(t);
      UpdateOSD(nullptr, Text(t).c_str(), 0);
      ExpectLinesFit(in, OsdMemRgn, OSD_W, OSD_H, &_OSD_back_Gd, {{OSD_TEXT_X, OSD_LINE2_Y, Text(t)}});
    }
  }

  // The quick menu, with both values of the two switches: the slots keep
  // every character, the values start right of the widest caption.
  for (int value : {2, 3}) {
    SCOPED_TRACE(value == 2 ? "quick menu, switches off" : "quick menu, switches on");
    ClearMenu();
    for (int j = 0; j < 4; j++) SetMenuParameter(j, LangGetString(29 + (dword)j));
    SetMenuValue(0, LangGetString((dword)value));
    SetMenuValue(1, LangGetString((dword)value));
    int column = 0;
    std::vector<WindowLine> lines;
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(std::string(MenuParameter[j]), Text(29 + j)) << "slot cut";
      std::string caption = std::to_string(j + 1) + ": " + Text(29 + j);
      column = std::max(column, WidthIn(in, caption + " "));
      lines.push_back({OSD_TEXT_X, MENU_LINE_Y + MENU_LINE_STEP * j, caption});
    }
    for (int j = 0; j < 2; j++) {
      EXPECT_EQ(std::string(MenuValue[j]), Text(value)) << "slot cut";
      lines.push_back({OSD_TEXT_X + column, MENU_LINE_Y + MENU_LINE_STEP * j, "= " + Text(value)});
    }
    ExpectLinesFit(in, MenuMemRgn, MENU_W, MENU_H, &_Menu_back_Gd, lines);
  }
}

TEST_F(ShippedLanguageTest, EveryTextFitsItsBox) {
  PutFonts();
  std::set<std::string> languages = Languages();
  ASSERT_TRUE(languages.count("en"));
  for (const std::string &code : languages) {
    SCOPED_TRACE(code);
    Load(code);
    TerminateOSD();
    ASSERT_EQ(LoadOSDFont(), 1) << "the window draws with the standard font";
    ExpectWindowAndMenuFit(&font);

    // The information box: every line drawn whole, centred in the box (a
    // drawing that must not shorten draws nothing at all when too long).
    {
      SCOPED_TRACE("information box");
      const std::string text = Text(25);
      OSDMenuInfoBoxShow(PROGRAM_NAME, text.c_str(), 0);
      ASSERT_NE(InfoBoxOSDRgn, 0);
      const int w = _InfoBox_Gd.width, h = _InfoBox_Gd.height;
      word ref = Ground(w, h, &_InfoBox_Gd);
      OSDMenuPutS(ref, 0, 10, (dword)w, PROGRAM_NAME, 0xFFE89211, 0, 14, 3, ALIGN_CENTER);
      std::vector<std::string> lines;
      size_t pos = 0;
      while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
      }
      ASSERT_FALSE(lines.empty());
      std::vector<dword> empty = Pixels(ref, w, h);
      for (size_t k = 0; k < lines.size(); k++) {
        SCOPED_TRACE(lines[k]);
        int y = 109 - 10 * (int)lines.size() + 20 * (int)k;
        EXPECT_GE(y, 3);
        EXPECT_LT(y + 20, h);
        std::vector<dword> before = Pixels(ref, w, h);
        OSDMenuPutS(ref, 0, (dword)y, (dword)w, lines[k].c_str(), 0xFFC0C0C0, 0, 14, 3, ALIGN_CENTER);
        EXPECT_TRUE(Pixels(ref, w, h) != before) << "too long for the box";
      }
      std::vector<dword> drawn = Pixels(InfoBoxOSDRgn, w, h), whole = Pixels(ref, w, h);
      int differ = 0, ink = 0;
      for (size_t i = 0; i < whole.size(); i++) {
        differ += drawn[i] != whole[i];
        ink += whole[i] != empty[i];
      }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(ink, 0);
      TAP_Osd_Delete(ref);
      OSDMenuInfoBoxDestroy();
    }
    LangUnloadStrings();
  }
}

// Without the standard fonts: a language whose texts all lie in ISO 8859-1
// keeps them, and they fit in the receiver's font; any other reads English.
TEST_F(ShippedLanguageTest, WithoutTheFontsEveryTextFitsOrEnglishStandsIn) {
  ASSERT_EQ(LoadOSDFont(), 0);
  Load("en", false);
  const std::vector<std::string> english = Texts();
  int own = 0, replaced = 0;
  for (const std::string &code : Languages()) {
    SCOPED_TRACE(code);
    Load(code, false);
    const std::vector<std::string> raw = Texts();
    bool latin1 = true;
    for (const std::string &t : raw) latin1 = latin1 && Latin1ToUtf8(UTFtoANSI(t.c_str())) == t;
    Load(code);
    if (latin1) {
      EXPECT_EQ(Texts(), raw) << "the language's own texts";
    } else {
      EXPECT_EQ(Texts(), english) << "a letter beyond Latin-1 would be lost";
    }
    own += latin1 && code != "en";
    replaced += !latin1;
    ExpectWindowAndMenuFit(nullptr);
    LangUnloadStrings();
  }
  EXPECT_GT(own, 0) << "Latin-1 languages keep their texts";
  EXPECT_GT(replaced, 0) << "the others read English";
}

}  // namespace
