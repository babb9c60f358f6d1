// The language file the package ships (data/Morvantide.lng), read by the
// plug-in's own loader in every language the file holds: a clean file the ini
// store cannot misread, each language complete, each text with the
// conversions the plug-in formats it with, and every text the plug-in shows
// within the box it is drawn in, measured with the fonts that draw it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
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
#include "tests/support/langfit.h"

namespace {

const std::string kShipped = std::string(MORVANTIDE_SOURCE_DIR) + "/data/Morvantide.lng";
const char kBoxLng[] = "/mnt/hd/ProgramFiles/Settings/Morvantide/Morvantide.lng";
constexpr dword kStrings = 42;  // the count the plug-in loads
constexpr int kEnglish = 0;

// One key "<code>_<number>=" as the ini store searches for it.
std::string Key(const std::string &code, unsigned number) {
  char key[16];
  snprintf(key, sizeof key, "%s_%3.3u=", code.c_str(), number);
  return key;
}

// The code points of a UTF-8 text; false for anything that is not UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF included).
bool DecodeUtf8(const std::string &s, std::vector<unsigned> *out) {
  out->clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || i + (size_t)n >= s.size()) return false;
    unsigned cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; k++) {
      unsigned char t = (unsigned char)s[i + k];
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out->push_back(cp);
    i += (size_t)n + 1;
  }
  return true;
}

// The lines of the file without their CR LF; false when a line ends otherwise.
bool SplitCrLf(const std::string &text, std::vector<std::string> *lines) {
  lines->clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos || lf == pos || text[lf - 1] != '\r') return false;
    std::string line = text.substr(pos, lf - 1 - pos);
    if (line.find('\r') != std::string::npos) return false;
    lines->push_back(line);
    pos = lf + 1;
  }
  return true;
}

// The language codes of the file's keys, in order of appearance.
std::vector<std::string> Codes(const std::vector<std::string> &lines) {
  std::vector<std::string> codes;
  for (const std::string &l : lines) {
    if (l.size() < 7 || l[2] != '_' || l[0] == ';' || l[0] == '#') continue;
    std::string code = l.substr(0, 2);
    bool known = false;
    for (const std::string &c : codes) known = known || c == code;
    if (!known) codes.push_back(code);
  }
  return codes;
}

// The firmware's menu language number of a code; -1 when it has none.
int LanguageNumber(const std::string &code) {
  for (int n = 0; n < LANG_NR_LANGUAGES; n++)
    if (iso639_1(n) && code == iso639_1(n)) return n;
  return -1;
}

class LangFileTest : public BoxHostTest {
 protected:
  void SetUp() override {
    text = ReadHostFile(kShipped);
    ASSERT_FALSE(text.empty()) << kShipped;
    ASSERT_TRUE(SplitCrLf(text, &lines)) << "every line of the file ends in CR LF";
    codes = Codes(lines);
    ASSERT_TRUE(box.WriteFile(kBoxLng, text));
    heapBefore = SimLiveHeapBlocks();
  }
  void TearDown() override {
    LangUnloadStrings();
    EXPECT_EQ(SimLiveHeapBlocks(), heapBefore) << "heap blocks left behind";
  }
  // Loads the plug-in's strings for a language, with English standing in
  // (as at start-up) or, with fallback -1, the language's own texts only.
  bool Load(const std::string &code, int fallback = kEnglish) {
    int number = LanguageNumber(code);
    if (number < 0) return false;
    SimSetOsdLanguage(number);
    return LangLoadStrings("Morvantide.lng", kStrings, fallback, "Morvantide") != 0 &&
           LangNrStrings == kStrings;
  }

  std::string text;
  std::vector<std::string> lines;
  std::vector<std::string> codes;
  long heapBefore = 0;
};

// Blank lines, comments and one key per line; the ini store finds a key
// anywhere in the text and takes the first, so a key inside a comment or a
// second line with the same key would be read instead of the one meant.
TEST_F(LangFileTest, HoldsEachKeyOnceAtTheStartOfItsLine) {
  std::vector<unsigned> cps;
  ASSERT_TRUE(DecodeUtf8(text, &cps)) << "the file is UTF-8";
  std::set<std::string> keys;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string &l = lines[i];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + l);
    if (l.empty() || l[0] == ';') continue;
    unsigned number = 0;
    char code[3] = {0}, eq = 0;
    ASSERT_EQ(sscanf(l.c_str(), "%2[a-z]_%3u%c", code, &number, &eq), 3);
    ASSERT_EQ(eq, '=');
    EXPECT_LT(number, kStrings);
    const std::string key = l.substr(0, 7);
    EXPECT_EQ(key, Key(code, number)) << "three digits";
    EXPECT_TRUE(keys.insert(key).second) << "the key comes twice";
    const std::string value = l.substr(7);
    EXPECT_FALSE(value.empty());
    EXPECT_NE(value.front(), ' ') << "a blank would be part of the text";
    EXPECT_NE(value.back(), ' ') << "a blank would be part of the text";
    EXPECT_EQ(value.find('\t'), std::string::npos);
  }
  // Every key-like text in the file is one of those lines' keys.
  size_t found = 0;
  for (const std::string &key : keys) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      found++;
      EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << key << " inside a line at byte " << at;
    }
  }
  EXPECT_EQ(found, keys.size());
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), "en") << "English comes first: it stands in for every other language";
}

// Each language has all 42 texts of its own, so none shows an English line
// among its own; a code the firmware has no number for could never be chosen.
TEST_F(LangFileTest, EveryLanguageIsComplete) {
  ASSERT_GE(codes.size(), 2u) << "English and German";
  for (const std::string &code : codes) {
    SCOPED_TRACE(code);
    ASSERT_GE(LanguageNumber(code), 0) << "no firmware language has this code";
    ASSERT_TRUE(Load(code, -1));
    std::vector<std::string> own;
    for (dword i = 0; i < kStrings; i++) {
      own.push_back(LangGetString(i));
      EXPECT_STRNE(LangGetString(i), "") << "string " << i;
    }
    ASSERT_TRUE(Load(code));
    for (dword i = 0; i < kStrings; i++) EXPECT_EQ(own[i], LangGetString(i)) << "string " << i;
  }
}

// The conversions the plug-in formats each text with; it refuses a format
// whose conversions differ, so a wrong one would silently lose the numbers
// or the path. Texts without a role in a format take none at all.
TEST_F(LangFileTest, TextsCarryTheConversionsThePluginFormats) {
  static const std::map<dword, const char *> kFormats = {
      {23, "dd"},  // progress: recording i of n
      {26, "s"},   // the log line of each recording
  };
  for (const std::string &code : codes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(Load(code));
    for (dword i = 0; i < kStrings; i++) {
      auto it = kFormats.find(i);
      const char *want = it == kFormats.end() ? "" : it->second;
      EXPECT_EQ(LangFormatIs(LangGetString(i), want), 1)
          << "string " << i << " \"" << LangGetString(i) << "\" wants \"" << want << "\"";
    }
  }
  // The log keeps one language, whatever the menu language.
  ASSERT_TRUE(Load("en"));
  const std::string english = LangGetString(26);
  for (const std::string &code : codes) {
    ASSERT_TRUE(Load(code));
    EXPECT_EQ(english, LangGetString(26)) << code;
  }
}

// Width in the font the window and the quick menu draw with.
int WindowWidth(const std::string &utf8) { return OSDTextWidth(utf8.c_str()); }

// Each shown text fits its place in the fonts that draw it, every letter with
// a glyph, in every language: the window's lines, the quick menu's captions
// and values (caption and value kept whole in their slots, the values behind
// the widest caption), and the lines of the information box.
TEST_F(LangFileTest, ShownTextsFitWhereTheyAreDrawn) {
  ASSERT_TRUE(box.MakeDir("/mnt/hd/ProgramFiles/Settings/Fonts"));
  const std::string fonts = std::string("'") + MKUFNT_PATH + "' --standard '" +
                            box.Host("/mnt/hd/ProgramFiles/Settings/Fonts") + "' > /dev/null";
  ASSERT_EQ(system(fonts.c_str()), 0) << fonts;
  OSDMenuLoadStdFonts();
  TerminateOSD();
  ASSERT_EQ(LoadOSDFont(), 1) << "the window draws with the standard font";

  for (const std::string &code : codes) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(Load(code));
    TerminateOSD();
    ClearMenu();
    std::vector<std::string> texts;
    for (dword i = 0; i < kStrings; i++) texts.push_back(LangGetString(i));
    // Every letter in the window's font, and the menu's own slots.
    ExpectShownTextsFit(texts, WindowWidth, [](const ShownText &s, unsigned slot, const std::string &t) {
      for (const char *p = t.c_str(); *p;) {
        byte len = 1;
        const bool lineBreak = *p == '\r' || *p == '\n';
        EXPECT_TRUE(lineBreak || FMUC_GetGlyphData(&OSDMenuFont_14, p, &len) != nullptr)
            << "a letter the window's font lacks: " << std::string(p, len ? len : 1);
        p += len ? len : 1;
      }
      if (s.place == MENU_CAPTION) {
        SetMenuParameter((int)slot, t.c_str());
        EXPECT_STREQ(MenuParameter[slot], t.c_str()) << "the slot cuts the caption";
      } else if (s.place == MENU_VALUE) {
        SetMenuValue((int)slot, t.c_str());
        EXPECT_STREQ(MenuValue[slot], t.c_str()) << "the slot cuts the value";
      }
    });
  }
  TerminateOSD();
  OSDMenuFreeStdFonts();
}

}  // namespace
