// The receiver's twenty menu languages against the language file: each
// language the shipped file holds shows its own 42 texts, every other one
// English; each text takes the conversions of its English text; every letter
// has a glyph in the standard fonts; every shown text fits the room of its
// box in the font the progress window, the quick menu and the information
// box draw it with.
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
const char kBoxLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
constexpr dword kStrings = 42;
constexpr int kEnglish = 0;

// Why a menu language has, or has not, texts of its own in the shipped file.
enum Shipping {
  SHIPPED,        // in Morvantide.lng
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
    {6, "el", "Greek", SHIPPED},         {7, "tr", "Turkish", SHIPPED},
    {8, "da", "Danish", SHIPPED},        {9, "sv", "Swedish", SHIPPED},
    {10, "no", "Norwegian", SHIPPED},    {11, "nl", "Dutch", SHIPPED},
    {12, "ru", "Russian", SHIPPED},      {13, "pl", "Polish", SHIPPED},
    {14, "fa", "Persian", RIGHT_TO_LEFT}, {15, "fi", "Finnish", SHIPPED},
    {16, "sk", "Slovak", SHIPPED},       {17, "th", "Thai", NO_GLYPHS},
    {18, "cs", "Czech", SHIPPED},        {19, "bg", "Bulgarian", SHIPPED},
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
    ASSERT_FALSE(shipped.empty()) << kShippedFile;
    TerminateOSD();
    heapBefore = SimLiveHeapBlocks();
  }
  void TearDown() override {
    LangUnloadStrings();
    TerminateOSD();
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
  std::string shipped;
  long heapBefore = 0;
  bool fontsLoaded = false;
};

// Every menu language number, in the firmware's order: the languages of the
// shipped file read their own texts, all 42 of them; every other number reads
// English throughout.
TEST_F(LanguagesTest, EachMenuLanguageShowsItsOwnTextsOrEnglish) {
  ASSERT_EQ(sizeof kMenuLanguages / sizeof kMenuLanguages[0], (size_t)LANG_NR_LANGUAGES);
  const std::vector<std::string> shippedCodes = CodesOf(shipped);
  const std::vector<std::string> english = Load(shipped, kEnglish, -1);
  for (const MenuLanguage &l : kMenuLanguages) {
    SCOPED_TRACE(std::to_string(l.number) + " " + l.code + " " + l.name);
    ASSERT_EQ(l.number, (int)(&l - kMenuLanguages));
    ASSERT_STREQ(iso639_1(l.number), l.code) << "the plug-in's code of this number";
    const bool inShipped = std::count(shippedCodes.begin(), shippedCodes.end(), l.code) != 0;
    EXPECT_EQ(inShipped, l.shipping == SHIPPED);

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
  }
  // No block of a code without a menu language (it could never be chosen).
  for (const std::string &code : shippedCodes) EXPECT_NE(RowOf(code), nullptr) << code;
}

// A translation takes exactly the conversions of its English text, flags and
// widths included: the plug-in formats each text with the arguments the
// English one takes and refuses a text with others, which would then show
// without its numbers. The log line stays English in every language.
TEST_F(LanguagesTest, TextsTakeTheConversionsOfTheirEnglishText) {
  const std::vector<std::string> english = Load(shipped, kEnglish, -1);
  EXPECT_EQ(Conversions(english[23]), (std::vector<std::string>{"%d", "%d"}));
  EXPECT_EQ(Conversions(english[26]), (std::vector<std::string>{"%s"}));
  for (const std::string &code : CodesOf(shipped)) {
    SCOPED_TRACE(code);
    const MenuLanguage *row = RowOf(code);
    ASSERT_NE(row, nullptr);
    const std::vector<std::string> own = Load(shipped, row->number, -1);
    for (dword i = 0; i < kStrings; i++) {
      EXPECT_EQ(Conversions(own[i]), Conversions(english[i]))
          << "string " << i << " \"" << own[i] << "\" takes " << Joined(Conversions(own[i]))
          << "where English takes " << Joined(Conversions(english[i]));
    }
    EXPECT_EQ(own[26], english[26]) << "the log line";
  }
}

// Every character of every text has a glyph in the standard fonts (every
// screen draws with them): left-to-right scripts they can draw, nothing that
// would show as a gap.
TEST_F(LanguagesTest, EveryLetterHasAGlyphInTheStandardFonts) {
  LoadFonts();
  for (const std::string &code : CodesOf(shipped)) {
    SCOPED_TRACE(code);
    const std::vector<std::string> own = Load(shipped, RowOf(code)->number, -1);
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

// 1 when each character of a UTF-8 text lies in ISO 8859-1.
bool IsLatin1(const std::string &t) {
  for (const char *p = t.c_str(); *p;) {
    uint8_t len = 1;
    if (UTF8ToUTF32(p, &len) > 0xFF) return false;
    p += len ? len : 1;
  }
  return true;
}

// The progress window and the quick menu draw with the standard font of size
// 14, and without it in the platform's font, DejaVu Sans of 14 pixels as well:
// for every Latin-1 text both measure the same, so a Latin-1 language fits
// either way. Each shipped language's shown texts fit, in the font the window
// draws with, the window's lines, the quick menu's slots (29 letters) and its
// line with the value behind the widest caption, and the information box.
TEST_F(LanguagesTest, ShippedLanguagesFitTheirBoxesInTheirFonts) {
  LoadFonts();
  ASSERT_EQ(LoadOSDFont(), 1) << "the window draws with the standard font";
  auto Width = [](const std::string &t) { return OSDTextWidth(t.c_str()); };

  int compared = 0;
  for (const std::string &code : CodesOf(shipped)) {
    const std::vector<std::string> own = Load(shipped, RowOf(code)->number, -1);
    for (const ShownText &s : kShownTexts) {
      if (s.place == INFO_BOX || !IsLatin1(own[s.number])) continue;
      SCOPED_TRACE(code + " " + own[s.number]);
      EXPECT_EQ(Width(own[s.number]), TAP_Osd_GetW(UTFtoANSI(own[s.number].c_str()), 0, FNT_Size_1419));
      EXPECT_EQ(Width(own[s.number]), (int)OSDMenuGetW(own[s.number].c_str(), 14));
      compared++;
    }
  }
  EXPECT_GT(compared, 0);

  for (const std::string &code : CodesOf(shipped)) {
    SCOPED_TRACE(code);
    const std::vector<std::string> own = Load(shipped, RowOf(code)->number, -1);
    // The language's own texts, and the slots' count of characters.
    ExpectShownTextsFit(own, Width, [](const ShownText &s, unsigned, const std::string &t) {
      if (s.place == MENU_CAPTION || s.place == MENU_VALUE) {
        EXPECT_LE(strlenUC(t.c_str()), MENU_TEXT_CHARS) << "the slot would cut it";
      }
    });
  }
}

}  // namespace
