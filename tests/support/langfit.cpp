/*
 * Walks a fixed table of shown texts and measures each one, by number, against the pixel room of
 * the place where it is drawn. The walk carries state: each menu caption raises the column at
 * which the values start and moves on the menu line. The value rows use that column, so they have
 * to follow the captions in the table. Window texts are measured by the caller's function, box
 * texts with the standard font.
 */
#include "tests/support/langfit.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>

#include "lib/osdmenu/osdmenu.h"
#include "osd/OSD.h"

const std::vector<ShownText> kShownTexts = {
    {23, WINDOW_LINE, "progress, recording i of n"},
    {24, WINDOW_LINE, "progress, nothing to do"},
    {27, WINDOW_LINE, "end message, switching off"},
    {28, WINDOW_LINE, "end message"},
    {29, MENU_CAPTION, "switch off when done"},
    {30, MENU_CAPTION, "stop after this recording"},
    {31, MENU_CAPTION, "stop now"},
    {32, MENU_CAPTION, "recordings still to do"},
    {2, MENU_VALUE, "switch off"},
    {3, MENU_VALUE, "switch on"},
    {25, INFO_BOX, "woken for auto-descrambling"},
};

namespace {

// The widest progress caption: up to 9999 recordings, and the plug-in's own
// suffix while the stripping tool runs.
constexpr int kMostRecordings = 9999;
const char kStrippingSuffix[] = " (stripping)";
constexpr dword kProgressText = 23;
// The information box: a frame of 10 pixels each side, the title line above,
// lines 20 pixels apart, at most the two the language file's comment promises.
constexpr int kInfoBoxFrame = 10;
constexpr int kInfoBoxTitleBottom = 30;
constexpr int kInfoBoxLineStep = 20;
constexpr size_t kInfoBoxLines = 2;
constexpr byte kInfoBoxFontSize = 14;

// Splits at CR or LF and drops empty rows, so "a\r\nb" gives two rows, not three. The index runs
// one past the end to flush the last row.
std::vector<std::string> Lines(const std::string &t) {
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); i++) {
    if (i < t.size() && t[i] != '\r' && t[i] != '\n') continue;
    if (i > start) rows.push_back(t.substr(start, i - start));
    start = i + 1;
  }
  return rows;
}

}  // namespace

void ExpectShownTextsFit(const std::vector<std::string> &texts,
                         const std::function<int(const std::string &)> &windowWidth,
                         const std::function<void(const ShownText &, unsigned slot, const std::string &)> &alsoCheck) {
  const int windowRoom = OSD_CLIP_X - OSD_TEXT_X;
  const int infoRoom = _InfoBox_Gd.width - 2 * kInfoBoxFrame;
  int captionColumn = 0;  // the widest "n: caption ", where the values start
  unsigned line = 0;
  for (const ShownText &s : kShownTexts) {
    // A text missing from the list ends the whole check here, whereas a text that is too wide is
    // reported and the walk goes on.
    ASSERT_LT(s.number, texts.size());
    const std::string &t = texts[s.number];
    SCOPED_TRACE(std::to_string(s.number) + " (" + s.role + "): " + t);
    alsoCheck(s, s.place == MENU_CAPTION ? line : 0, t);
    switch (s.place) {
      case WINDOW_LINE: {
        std::string shown = t;
        if (s.number == kProgressText) {
          char caption[512];
          // The text is itself the format; both numbers get four digits, so the caption is
          // measured at its longest.
          snprintf(caption, sizeof caption, t.c_str(), kMostRecordings, kMostRecordings);
          shown = std::string(caption) + kStrippingSuffix;
        }
        EXPECT_LE(windowWidth(shown), windowRoom) << shown;
        break;
      }
      case MENU_CAPTION: {
        const std::string numbered = std::to_string(line + 1) + ": " + t;
        EXPECT_LE(windowWidth(numbered), windowRoom);
        captionColumn = std::max(captionColumn, windowWidth(numbered + " "));
        line++;
        break;
      }
      case MENU_VALUE:
        EXPECT_GT(captionColumn, 0);
        // With a caption column of 200 pixels and a value 40 wide, the room must be at least 240.
        EXPECT_LE(captionColumn + windowWidth("= " + t), windowRoom);
        break;
      case INFO_BOX: {
        const std::vector<std::string> rows = Lines(t);
        EXPECT_FALSE(rows.empty());
        EXPECT_LE(rows.size(), kInfoBoxLines);
        const int n = (int)rows.size();
        // Rows are centred on the middle of the box: two rows start 20 pixels above it, so the box
        // must be at least 100 high.
        EXPECT_GE(_InfoBox_Gd.height / 2 - kInfoBoxLineStep * n / 2, kInfoBoxTitleBottom);
        for (const std::string &r : rows) EXPECT_LE((int)OSDMenuGetW(r.c_str(), kInfoBoxFontSize), infoRoom) << r;
        break;
      }
    }
  }
  EXPECT_GT(captionColumn, 0);
}
