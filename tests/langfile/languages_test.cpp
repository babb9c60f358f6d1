// The receiver's twenty menu languages against the language files: each
// language the shipped file holds shows its own 42 texts, every other one
// English; each text takes the conversions of its English text; every letter
// has a glyph in the standard fonts. The languages kept apart in
// Morvantide-beyond-latin1.lng (their letters are lost in the progress window
// and the quick menu, which draw in the receiver's Latin-1 font) are held to
// the same rules, and to the room of each box measured in the standard font
// of the same face and size, so that they are ready the day those screens
// draw with it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/Morvantide.h"
#include "lib/font/font.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "lib/text/text.h"
#include "osd/OSD.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"
#include "tests/support/langfit.h"

namespace {

const std::string kData = std::string(MORVANTIDE_SOURCE_DIR) + "/data/";
const std::string kShippedFile = kData + "Morvantide.lng";
const std::string kWaitingFile = kData + "Morvantide-beyond-latin1.lng";
const char kBoxLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
constexpr dword kStrings = 42;
constexpr int kEnglish = 0;

// Why a menu language has, or has not, texts of its own in the shipped file.
enum Shipping {
  SHIPPED,        // in Morvantide.lng
  BEYOND_LATIN1,  // in Morvantide-beyond-latin1.lng; English until the window draws its letters
  RIGHT_TO_LEFT,  // needs right-to-left shaping the fonts do not do: English
  NO_GLYPHS,      // the standard fonts have no glyphs for its script: English
};

struct MenuLanguage {
  int number;  // the firmware's menu language
  const char *code;
  const char *name;
  Shipping shipping;
};

const MenuLanguage kMenuLanguages[] = {
    {0, "en", "English", SHIPPED},       {1, "fr", "French", SHIPPED},
    {2, "de", "German", SHIPPED},        {3, "it", "Italian", SHIPPED},
    {4, "es", "Spanish", SHIPPED},       {5, "ar", "Arabic", RIGHT_TO_LEFT},
    {6, "el", "Greek", BEYOND_LATIN1},   {7, "tr", "Turkish", BEYOND_LATIN1},
    {8, "da", "Danish", SHIPPED},        {9, "sv", "Swedish", SHIPPED},
    {10, "no", "Norwegian", SHIPPED},    {11, "nl", "Dutch", SHIPPED},
    {12, "ru", "Russian", BEYOND_LATIN1}, {13, "pl", "Polish", BEYOND_LATIN1},
    {14, "fa", "Persian", RIGHT_TO_LEFT}, {15, "fi", "Finnish", SHIPPED},
    {16, "sk", "Slovak", BEYOND_LATIN1}, {17, "th", "Thai", NO_GLYPHS},
    {18, "cs", "Czech", BEYOND_LATIN1},  {19, "bg", "Bulgarian", BEYOND_LATIN1},
};

// The language codes of a file's keys, in order of appearance.
std::vector<std::string> CodesOf(const std::string &text) {
  std::vector<std::string> codes;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (line.size() > 7 && line[2] == '_' && line[6] == '=' && islower((unsigned char)line[0]) &&
        std::find(codes.begin(), codes.end(), line.substr(0, 2)) == codes.end())
      codes.push_back(line.substr(0, 2));
    pos = end + 1;
  }
  return codes;
}

// The printf conversions of a text in order, each as written ("%d", "%-3s");
// "%%" is a percent sign, and a '%' at the very end is kept as a broken one.
std::vector<std::string> Conversions(const std::string &t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] != '%') continue;
    if (i + 1 < t.size() && t[i + 1] == '%') {
      i++;
      continue;
    }
    size_t j = i + 1;
    while (j < t.size() && strchr("0123456789.-+ #*$'hlLqjzt", t[j])) j++;
    out.push_back(t.substr(i, j < t.size() ? j - i + 1 : j - i));
    i = j;
  }
  return out;
}

std::string Joined(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &x : v) s += x + " ";
  return s;
}

const MenuLanguage *RowOf(const std::string &code) {
  for (const MenuLanguage &l : kMenuLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

class LanguagesTest : public BoxHostTest {
 protected:
  void SetUp() override {
    shipped = ReadHostFile(kShippedFile);
    waiting = ReadHostFile(kWaitingFile);
    ASSERT_FALSE(shipped.empty()) << kShippedFile;
    ASSERT_FALSE(waiting.empty()) << kWaitingFile;
    heapBefore = SimLiveHeapBlocks();
  }
  void TearDown() override {
    LangUnloadStrings();
    if (fontsLoaded) OSDMenuFreeStdFonts();
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
  }
  // The plug-in's 42 strings of a file for a menu language, with English
  // standing in as at start-up, or (fallback -1) the language's own only.
  std::vector<std::string> Load(const std::string &file, int number, int fallback = kEnglish) {
    std::vector<std::string> texts;
    EXPECT_TRUE(box.WriteFile(kBoxLng, file));
    SimSetOsdLanguage(number);
    EXPECT_NE(LangLoadStrings("Morvantide.lng", kStrings, fallback, "Morvantide"), 0u) << number;
    EXPECT_EQ(LangNrStrings, kStrings);
    for (dword i = 0; i < kStrings; i++) texts.push_back(LangGetString(i));
    LangUnloadStrings();
    return texts;
  }
  void LoadFonts() {
    ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
    const std::string cmd = std::string("'") + MKUFNT_PATH + "' --standard '" +
                            box.Host("/mnt/hd/ProgramFiles/Settings/Fonts") + "' > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    OSDMenuLoadStdFonts();
    fontsLoaded = true;
  }
  // Each file with the languages it holds, for the checks both must pass.
  struct File {
    const char *name;
    const std::string *text;
  };
  std::vector<File> Files() const { return {{"Morvantide.lng", &shipped}, {"Morvantide-beyond-latin1.lng", &waiting}}; }

  std::string shipped, waiting;
  long heapBefore = 0;
  bool fontsLoaded = false;
};

// Every menu language number, in the firmware's order: the languages of the
// shipped file read their own texts, all 42 of them; every other number reads
// English throughout, and its file (if any) is the one its row names.
TEST_F(LanguagesTest, EachMenuLanguageShowsItsOwnTextsOrEnglish) {
  ASSERT_EQ(sizeof kMenuLanguages / sizeof kMenuLanguages[0], (size_t)LANG_NR_LANGUAGES);
  const std::vector<std::string> shippedCodes = CodesOf(shipped), waitingCodes = CodesOf(waiting);
  const std::vector<std::string> english = Load(shipped, kEnglish, -1);
  for (const MenuLanguage &l : kMenuLanguages) {
    SCOPED_TRACE(std::to_string(l.number) + " " + l.code + " " + l.name);
    ASSERT_EQ(l.number, (int)(&l - kMenuLanguages));
    ASSERT_STREQ(iso639_1(l.number), l.code) << "the plug-in's code of this number";
    const bool inShipped = std::count(shippedCodes.begin(), shippedCodes.end(), l.code) != 0;
    const bool inWaiting = std::count(waitingCodes.begin(), waitingCodes.end(), l.code) != 0;
    EXPECT_EQ(inShipped, l.shipping == SHIPPED);
    EXPECT_EQ(inWaiting, l.shipping == BEYOND_LATIN1);

    const std::vector<std::string> shown = Load(shipped, l.number);
    if (l.shipping == SHIPPED) {
      const std::vector<std::string> own = Load(shipped, l.number, -1);
      for (dword i = 0; i < kStrings; i++) {
        EXPECT_NE(own[i], "") << "string " << i << " missing";
        EXPECT_EQ(shown[i], own[i]) << "string " << i;
      }
      // The quick menu's captions are the language's own words (English's
      // stand-in would look the same on screen as a missing block).
      if (l.number != kEnglish) {
        for (dword i = 29; i <= 32; i++) EXPECT_NE(own[i], english[i]) << "string " << i;
      }
    } else {
      EXPECT_EQ(shown, english) << "English stands in for every text";
    }
    if (l.shipping == BEYOND_LATIN1) {
      const std::vector<std::string> own = Load(waiting, l.number, -1);
      for (dword i = 0; i < kStrings; i++) EXPECT_NE(own[i], "") << "string " << i << " missing";
    }
  }
  // No block of a code without a menu language (it could never be chosen).
  for (const std::vector<std::string> *codes : {&shippedCodes, &waitingCodes})
    for (const std::string &code : *codes) EXPECT_NE(RowOf(code), nullptr) << code;
}

// A translation takes exactly the conversions of its English text, flags and
// widths included: the plug-in formats each text with the arguments the
// English one takes and refuses a text with others, which would then show
// without its numbers. The log line stays English in every language.
TEST_F(LanguagesTest, TextsTakeTheConversionsOfTheirEnglishText) {
  const std::vector<std::string> english = Load(shipped, kEnglish, -1);
  EXPECT_EQ(Conversions(english[23]), (std::vector<std::string>{"%d", "%d"}));
  EXPECT_EQ(Conversions(english[26]), (std::vector<std::string>{"%s"}));
  for (const File &f : Files()) {
    for (const std::string &code : CodesOf(*f.text)) {
      SCOPED_TRACE(std::string(f.name) + " " + code);
      const MenuLanguage *row = RowOf(code);
      ASSERT_NE(row, nullptr);
      const std::vector<std::string> own = Load(*f.text, row->number, -1);
      for (dword i = 0; i < kStrings; i++) {
        EXPECT_EQ(Conversions(own[i]), Conversions(english[i]))
            << "string " << i << " \"" << own[i] << "\" takes " << Joined(Conversions(own[i]))
            << "where English takes " << Joined(Conversions(english[i]));
      }
      EXPECT_EQ(own[26], english[26]) << "the log line";
    }
  }
}

// Every character of every text, in both files, has a glyph in the standard
// fonts (the information box and the file list draw with them): left-to-right
// scripts they can draw, nothing that would show as a gap.
TEST_F(LanguagesTest, EveryLetterHasAGlyphInTheStandardFonts) {
  LoadFonts();
  for (const File &f : Files()) {
    for (const std::string &code : CodesOf(*f.text)) {
      SCOPED_TRACE(std::string(f.name) + " " + code);
      const std::vector<std::string> own = Load(*f.text, RowOf(code)->number, -1);
      for (dword i = 0; i < kStrings; i++) {
        std::set<std::string> lacking;
        for (const char *p = own[i].c_str(); *p;) {
          byte len = 1;
          const bool lineBreak = *p == '\r' || *p == '\n';
          if (!FMUC_GetGlyphData(&OSDMenuFont_14, p, &len) && !lineBreak) lacking.insert(std::string(p, len));
          p += len ? len : 1;
        }
        std::string list;
        for (const std::string &c : lacking) list += "'" + c + "' ";
        EXPECT_TRUE(lacking.empty()) << "string " << i << " \"" << own[i] << "\": no glyph for " << list;
      }
    }
  }
}

// The progress window's and the quick menu's platform font is DejaVu Sans of
// 14 pixels, the face and size of the standard font of size 14: for every
// Latin-1 text of the shipped file both measure the same, so the standard
// font stands for the window's when the letters are beyond Latin-1. Each
// waiting language's shown texts then fit the window's lines, the quick
// menu's slots (29 letters) and its line with the value behind the widest
// caption, and the information box.
TEST_F(LanguagesTest, WaitingLanguagesFitTheirBoxesInTheStandardFont) {
  LoadFonts();
  auto Width = [](const std::string &t) { return (int)OSDMenuGetW(t.c_str(), 14); };

  int compared = 0;
  for (const std::string &code : CodesOf(shipped)) {
    const std::vector<std::string> own = Load(shipped, RowOf(code)->number, -1);
    for (const ShownText &s : kShownTexts) {
      if (s.place == INFO_BOX) continue;
      SCOPED_TRACE(code + " " + own[s.number]);
      EXPECT_EQ(Width(own[s.number]), TAP_Osd_GetW(UTFtoANSI(own[s.number].c_str()), 0, FNT_Size_1419));
      compared++;
    }
  }
  EXPECT_GT(compared, 0);

  for (const std::string &code : CodesOf(waiting)) {
    SCOPED_TRACE(code);
    const std::vector<std::string> own = Load(waiting, RowOf(code)->number, -1);
    // The standard font, and the slots' count of characters.
    ExpectShownTextsFit(own, Width, [](const ShownText &s, unsigned, const std::string &t) {
      if (s.place == MENU_CAPTION || s.place == MENU_VALUE) {
        EXPECT_LE(strlenUC(t.c_str()), MENU_TEXT_CHARS) << "the slot would cut it";
      }
    });
  }
}

}  // namespace
