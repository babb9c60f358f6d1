// Shared pieces of the font tests: the standard fonts made once per run by
// mkufnt, an independent reader of UFNT files, and a box with the fonts
// installed and a screen region to draw into.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/font/font.h"
#include "tests/support/boxhost.h"

constexpr char kFontsDir[] = "/mnt/hd/ProgramFiles/Settings/Fonts/";
constexpr char kKWLibLog[] = "/mnt/hd/ProgramFiles/Settings/KWLib.log";

// One glyph as the file holds it.
struct FileGlyph {
  int width = 0, height = 0;
  std::vector<uint8_t> bitmap;
};
// A UFNT file read by the tests' own reader; empty when it is not one.
struct FileFont {
  uint32_t count = 0;
  std::map<uint32_t, FileGlyph> glyphs;
};
FileFont ReadUfnt(const std::string &bytes);

// Folder (host) holding Calibri_*.ufnt made by mkufnt --standard; made on first use.
const std::string &StandardFontsDir();
// The bytes of one standard font.
std::string StandardFontBytes(const std::string &name);

// UTF-8 of a code point (the tests' own encoder).
std::string Utf8(uint32_t cp);
// Code points of a UTF-8 text (well-formed input only).
std::vector<uint32_t> CodePoints(const std::string &text);

// One colour channel blended as the screen expects it.
uint8_t Blend(uint8_t c, uint8_t f, uint8_t b);
// ARGB pixel for coverage c of fore over back (alpha from fore).
uint32_t BlendPixel(uint8_t c, uint32_t fore, uint32_t back);

class FontTest : public BoxHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Copies a standard font into the box's font folder.
  void Install(const std::string &name);
  // A full-screen region filled with colour.
  word MakeRegion(uint32_t colour, dword w = 720, dword h = 576);
  // All pixels of the region, row by row.
  std::vector<uint32_t> Pixels(word rgn);
  int RegionW(word rgn) const;

  UCFont font{};
  std::vector<word> regions;
  std::map<word, int> widths, heights;
  long heapBefore = 0;
};
