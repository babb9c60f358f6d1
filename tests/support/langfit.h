// The texts the plug-in shows, where it draws each and how much room it has
// there: one check of a language's texts against those places, for the
// strings as the plug-in loads them and for each language's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tap.h"

enum ShownPlace {
  WINDOW_LINE,   // a line of the progress window
  MENU_CAPTION,  // a quick-menu line "n: caption"
  MENU_VALUE,    // the value "= value" behind the widest caption
  INFO_BOX,      // the lines of the information box, standard font 14
};

struct ShownText {
  dword number;
  ShownPlace place;
  const char *role;
};

// In the order the plug-in shows them: the captions from the menu's first
// line down, then the values behind them.
extern const std::vector<ShownText> kShownTexts;

// Checks (gtest expectations) that each shown text of texts (the plug-in's
// strings, by number) fits its place: the window's lines, the numbered
// captions and the values behind the widest of them within the window's
// room as windowWidth measures it, and the information box's lines (at most
// two, centred below its title) within its frame in the standard font of
// size 14. alsoCheck runs first for each text, with its menu slot (the
// caption's line; 0 for the value and the other places).
void ExpectShownTextsFit(const std::vector<std::string> &texts,
                         const std::function<int(const std::string &)> &windowWidth,
                         const std::function<void(const ShownText &, unsigned slot, const std::string &)> &alsoCheck);
