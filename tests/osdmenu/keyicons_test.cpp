// The built-in key icons as a viewer sees them: each one complete at its
// size, the colour keys in their colours, every other key with a light label
// or symbol on its cap, no two alike, and Exit and OK readable as such. All
// icons are also put side by side into a picture kept in the build folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "lib/osdmenu/osdmenu.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

struct Icon {
  int w = 0, h = 0;
  std::vector<dword> px;  // ARGB, row by row
  dword At(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Unpacks a graphic the way the platform does; false when its runs do not
// add up to exactly its picture.
bool Decode(const TYPE_GrData &gd, Icon *out) {
  out->w = gd.width;
  out->h = gd.height;
  out->px.clear();
  if (gd.data == nullptr || gd.size != (dword)gd.width * gd.height * 4) return false;
  const size_t total = (size_t)gd.width * gd.height;
  for (const byte *p = gd.data; out->px.size() < total; p += 6) {
    unsigned n = p[0] | p[1] << 8;
    if (n == 0 || out->px.size() + n > total) return false;
    dword c = (dword)p[2] | (dword)p[3] << 8 | (dword)p[4] << 16 | (dword)p[5] << 24;
    out->px.insert(out->px.end(), n, c);
  }
  return true;
}

int Channel(dword c, int shift) { return (int)(c >> shift & 0xFF); }

// Label ink: light grey to white, whatever the cap's colour.
bool IsInk(dword c) { return Channel(c, 16) >= 0xE0 && Channel(c, 8) >= 0xE0 && Channel(c, 0) >= 0xE0; }
// The record key's dot is red.
bool IsRecordRed(dword c) { return Channel(c, 16) >= 0xC0 && Channel(c, 8) <= 0x40 && Channel(c, 0) <= 0x40; }

// The ink inside the frame as rows of '#' and '.', cropped to the ink.
std::vector<std::string> InkArt(const Icon &icon) {
  int x0 = icon.w, y0 = icon.h, x1 = -1, y1 = -1;
  for (int y = 1; y < icon.h - 1; y++)
    for (int x = 1; x < icon.w - 1; x++)
      if (IsInk(icon.At(x, y))) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  std::vector<std::string> art;
  for (int y = y0; y <= y1; y++) {
    std::string row;
    for (int x = x0; x <= x1; x++) row += IsInk(icon.At(x, y)) ? '#' : '.';
    art.push_back(row);
  }
  return art;
}

class KeyIconTest : public BoxHostTest {};

TEST_F(KeyIconTest, EveryIconIsCompleteAtItsSize) {
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    SCOPED_TRACE(OSDMenuButtonNames[i]);
    const TYPE_GrData *gd = OSDMenuGetIconPointer((dword)i + 1, nullptr);
    ASSERT_EQ(gd, &OSDMenuButtonGd[i]);
    Icon icon;
    ASSERT_TRUE(Decode(*gd, &icon));
    const bool size =
        (icon.w == 24 && icon.h == 20) || (icon.w == 40 && icon.h == 20) || (icon.w == 54 && icon.h == 20) ||
        (icon.w == 18 && icon.h == 18);
    EXPECT_TRUE(size) << icon.w << " x " << icon.h;
    // Opaque everywhere: drawn as a sprite, the key shows no holes.
    for (dword c : icon.px) ASSERT_EQ(c >> 24, 0xFFu);
  }
}

TEST_F(KeyIconTest, ColourKeysWearTheirColoursAndTheOthersALabel) {
  struct Colour {
    const char *name;
    int red, green, blue;  // 1: this channel is strong, 0: weak, -1: any
  };
  static const Colour kColours[] = {
      {"red", 1, 0, 0}, {"green", 0, 1, 0}, {"blue", 0, 0, 1}, {"yellow", 1, 1, 0}, {"white", 1, 1, 1},
  };
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    const std::string name = OSDMenuButtonNames[i];
    SCOPED_TRACE(name);
    Icon icon;
    ASSERT_TRUE(Decode(OSDMenuButtonGd[i], &icon));
    int ink = 0, red = 0;
    for (int y = 1; y < icon.h - 1; y++)
      for (int x = 1; x < icon.w - 1; x++) {
        ink += IsInk(icon.At(x, y));
        red += IsRecordRed(icon.At(x, y));
      }
    const Colour *colour = nullptr;
    for (const Colour &c : kColours)
      if (name == c.name) colour = &c;
    if (colour) {
      // The face, a third down: strong channels from 0x90 up, weak ones to 0x60.
      dword face = icon.At(icon.w / 2, icon.h / 3);
      const int want[3] = {colour->red, colour->green, colour->blue};
      for (int k = 0; k < 3; k++) {
        int v = Channel(face, 16 - 8 * k);
        if (want[k] == 1) {
          EXPECT_GE(v, 0x90) << "channel " << k;
        } else if (want[k] == 0) {
          EXPECT_LE(v, 0x60) << "channel " << k;
        }
      }
      EXPECT_EQ(icon.w, 24);
      if (name != "white") {
        EXPECT_EQ(ink, 0);
      }
    } else if (name == "nouse") {
      EXPECT_EQ(ink, 0);
    } else if (name == "record") {
      EXPECT_GE(red, 40);
      EXPECT_EQ(ink, 0);
    } else {
      // A label of one digit or letter at least, or a symbol.
      EXPECT_GE(ink, 9);
    }
  }
}

TEST_F(KeyIconTest, NoTwoIconsLookAlike) {
  std::set<std::vector<dword>> seen;
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    SCOPED_TRACE(OSDMenuButtonNames[i]);
    Icon icon;
    ASSERT_TRUE(Decode(OSDMenuButtonGd[i], &icon));
    std::vector<dword> key = icon.px;
    key.push_back((dword)icon.w);
    EXPECT_TRUE(seen.insert(key).second);
  }
}

TEST_F(KeyIconTest, ExitAndOkReadAsSuch) {
  struct Case {
    int icon;
    std::vector<std::string> art;
  };
  const Case kCases[] = {
      {17,
       {"#####.#...#..###..#####",
        "#.....#...#...#.....#..",
        "#......#.#....#.....#..",
        "####....#.....#.....#..",
        "#......#.#....#.....#..",
        "#.....#...#...#.....#..",
        "#####.#...#..###....#.."}},
      {31,
       {".###..#...#",
        "#...#.#..#.",
        "#...#.#.#..",
        "#...#.##...",
        "#...#.#.#..",
        "#...#.#..#.",
        ".###..#...#"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(OSDMenuButtonNames[c.icon - 1]);
    Icon icon;
    ASSERT_TRUE(Decode(*OSDMenuGetIconPointer((dword)c.icon, nullptr), &icon));
    EXPECT_EQ(InkArt(icon), c.art);
  }
}

// Every icon is accepted by the platform's drawing call; the screen with all
// of them side by side is kept as a picture for a person to look at.
TEST_F(KeyIconTest, EveryIconDrawsOnScreen) {
  int rgn = TAP_Osd_Create(0, 0, 720, 576, 0, 0);
  ASSERT_GT(rgn, 0);
  TAP_Osd_FillBox((word)rgn, 0, 0, 720, 576, 0xFF101010);
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    int x = 20 + (i % 8) * 86, y = 20 + (i / 8) * 40;
    ASSERT_EQ(TAP_Osd_PutGd((word)rgn, x, y, &OSDMenuButtonGd[i], true), 0) << OSDMenuButtonNames[i];
  }
  TAP_Osd_Sync();
  std::string dir = std::string(MORVANTIDE_BUILD_DIR) + "/e2e-artefacts/KeyIconTest";
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  EXPECT_EQ(SimScreenshot((dir + "/key-icons.png").c_str()), 1);
  TAP_Osd_Delete((word)rgn);
}

}  // namespace
