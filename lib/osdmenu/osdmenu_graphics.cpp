// The built-in graphics: information box, selection bar, scroll bar, value
// arrows and the key icons. Plain artwork (framed boxes with a vertical
// gradient, triangles), encoded into the platform's run-length format once
// when the program is loaded.
#include "lib/osdmenu/osdmenu_impl.h"

#include <string.h>

#include "platform/gdformat.h"

namespace {

struct FramedBox {
  int border;  // frame width in pixels, 0 for none
  dword frame, top, bottom;
};

dword Mix(dword a, dword b, int num, int den) {
  dword out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    int ca = (int)((a >> shift) & 0xFF), cb = (int)((b >> shift) & 0xFF);
    out |= (dword)(ca + (cb - ca) * num / (den > 0 ? den : 1)) << shift;
  }
  return out;
}

dword PaintFramedBox(int x, int y, int w, int h, const void *ctx) {
  const FramedBox *b = (const FramedBox *)ctx;
  if (x < b->border || y < b->border || x >= w - b->border || y >= h - b->border) return b->frame;
  return Mix(b->top, b->bottom, y, h - 1);
}

// A white triangle on a transparent ground, its point left (ctx null) or right.
dword PaintArrow(int x, int y, int w, int h, const void *ctx) {
  int mid = h / 2, off = y < mid ? mid - y : y - mid;
  int edge = off * w / (mid + 1);
  int col = ctx ? w - 1 - x : x;
  return col >= edge ? 0xFFFFFFFF : 0x00000000;
}

constexpr size_t kRunsPerRow = 3;
constexpr size_t Room(int h) { return (size_t)h * kRunsPerRow * GD_RUN_SIZE; }

byte InfoBoxData[Room(190)];
byte SelectionBarData[Room(34)];
byte ScrollVisibleData[Room(368)];
byte ScrollInvisibleData[Room(368)];
byte KnobData[Room(20)];
byte ArrowLeftData[Room(15)];
byte ArrowRightData[Room(15)];
constexpr int kIconMaxH = 20;
byte ButtonData[OSDMENU_BUILTIN_ICONS][Room(kIconMaxH)];

constexpr TYPE_GrData Gd(const byte *data, int w, int h) {
  return TYPE_GrData{1, 0, 1, GD_COMPRESS_RLE32, data, (dword)(w * h * 4), (word)w, (word)h};
}

}  // namespace

const TYPE_GrData _InfoBox_Gd = Gd(InfoBoxData, 380, 190);
const TYPE_GrData _SelectionBar_Blue_100x34_Gd = Gd(SelectionBarData, 100, 34);
const TYPE_GrData _ScrollBarVisible_Gd = Gd(ScrollVisibleData, 16, 368);
const TYPE_GrData _ScrollBarInvisible_Gd = Gd(ScrollInvisibleData, 16, 368);
const TYPE_GrData _ScrollBarKnob_Gd = Gd(KnobData, 14, 20);
const TYPE_GrData _pfeil_l_Gd = Gd(ArrowLeftData, 10, 15);
const TYPE_GrData _pfeil_r_Gd = Gd(ArrowRightData, 10, 15);

const char *const OSDMenuButtonNames[OSDMENU_BUILTIN_ICONS] = {
    "0",        "1",         "2",      "3",        "4",       "5",        "6",     "7",
    "8",        "9",         "ar",     "audio",    "aux",     "blue",     "cut",   "down",
    "exit",     "fav",       "ffwd",   "filelist", "green",   "guide",    "info",  "jumpend",
    "jumpstart", "left",     "list",   "m",        "menu",    "mute",     "ok",    "option",
    "pause",    "play",      "progminus", "progplus", "recall", "record", "red",   "right",
    "rwd",      "sat",       "select", "sleep",    "step",    "stop",     "subtitle", "ttx",
    "tv_radio", "up",        "vf",     "volminus", "volplus", "white",    "yellow", "nouse",
};
TYPE_GrData OSDMenuButtonGd[OSDMENU_BUILTIN_ICONS];

namespace {

// Size and colour of a key icon: digits are small squares, the colour keys
// wear their colour, long names get the wide shape.
void IconLook(int index, int *w, int *h, dword *fill) {
  static const struct {
    int index;
    dword colour;
  } kColoured[] = {{13, 0xFF2050E0}, {20, 0xFF20B040}, {38, 0xFFD02020}, {53, 0xFFE0E0E0},
                   {54, 0xFFE0C020}};
  *w = 40;
  *h = 20;
  *fill = 0xFF505A6E;
  if (index <= 9) {
    *w = 18;
    *h = 18;
  } else if (strlen(OSDMenuButtonNames[index]) > 6) {
    *w = 54;
  }
  for (const auto &c : kColoured) {
    if (c.index == index) {
      *w = 24;
      *fill = c.colour;
    }
  }
}

int BuildGraphics(void) {
  static const FramedBox kInfoBox = {2, 0xFF7890C0, 0xFF2A3A5A, 0xFF0C1424};
  static const FramedBox kBar = {0, 0, 0xFF3A70D8, 0xFF16306E};
  static const FramedBox kTrack = {1, 0xFF505050, 0xFF242424, 0xFF242424};
  static const FramedBox kBlank = {0, 0, 0xFF101010, 0xFF101010};
  static const FramedBox kKnob = {1, 0xFF808080, 0xFFD8D8D8, 0xFFA8A8A8};
  OSDMenuEncodeGd(InfoBoxData, sizeof InfoBoxData, 380, 190, PaintFramedBox, &kInfoBox);
  OSDMenuEncodeGd(SelectionBarData, sizeof SelectionBarData, 100, 34, PaintFramedBox, &kBar);
  OSDMenuEncodeGd(ScrollVisibleData, sizeof ScrollVisibleData, 16, 368, PaintFramedBox, &kTrack);
  OSDMenuEncodeGd(ScrollInvisibleData, sizeof ScrollInvisibleData, 16, 368, PaintFramedBox, &kBlank);
  OSDMenuEncodeGd(KnobData, sizeof KnobData, 14, 20, PaintFramedBox, &kKnob);
  OSDMenuEncodeGd(ArrowLeftData, sizeof ArrowLeftData, 10, 15, PaintArrow, nullptr);
  OSDMenuEncodeGd(ArrowRightData, sizeof ArrowRightData, 10, 15, PaintArrow, &kKnob);
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    int w, h;
    dword fill;
    IconLook(i, &w, &h, &fill);
    FramedBox look = {1, 0xFFB0B8C8, fill, Mix(fill, 0xFF000000, 1, 3)};
    OSDMenuEncodeGd(ButtonData[i], sizeof ButtonData[i], w, h, PaintFramedBox, &look);
    OSDMenuButtonGd[i] = Gd(ButtonData[i], w, h);
  }
  return 1;
}

[[maybe_unused]] const int kGraphicsBuilt = BuildGraphics();

}  // namespace
