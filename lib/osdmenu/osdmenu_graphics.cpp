// The built-in graphics: information box, selection bar, scroll bar, value
// arrows and the key icons. Plain artwork of our own (framed boxes with a
// vertical gradient, triangles, key caps with their labels), encoded into the
// platform's run-length format once when the program is loaded.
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

// ---------------------------------------------------------------- key icons
// A key icon is a small key cap: a light frame, a grey face darker towards
// the bottom, and the key's label in a 5 x 7 pixel font (digits twice as
// large) or its symbol. The colour keys are caps of their colour, unlabelled,
// as on the remote.

// The label font: 7 rows per character, bit 4 the leftmost of 5 columns.
struct LabelGlyph {
  char c;
  byte rows[7];
};
const LabelGlyph kLabelFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};
constexpr int kGlyphW = 5, kGlyphH = 7, kGlyphAdvance = 6;

const byte *GlyphRows(char c) {
  for (const LabelGlyph &g : kLabelFont)
    if (g.c == c) return g.rows;
  return nullptr;
}

enum Symbol : byte {
  SYM_NONE,
  SYM_UP,
  SYM_DOWN,
  SYM_LEFT,
  SYM_RIGHT,
  SYM_PLAY,
  SYM_PAUSE,
  SYM_STOP,
  SYM_RECORD,
  SYM_FFWD,
  SYM_RWD,
  SYM_JUMPEND,
  SYM_JUMPSTART,
};

constexpr dword kCapFace = 0xFF505A6E, kCapFrame = 0xFFB0B8C8, kInk = 0xFFFFFFFF, kRecordInk = 0xFFE02020;

// What each key shows, in the order of the icon numbers: a label, a symbol,
// or (the colour keys, "nouse") only its face colour.
struct KeyLook {
  const char *label;
  Symbol symbol;
  dword face;
};
const KeyLook kKeys[OSDMENU_BUILTIN_ICONS] = {
    {"0", SYM_NONE, kCapFace},        {"1", SYM_NONE, kCapFace},       {"2", SYM_NONE, kCapFace},
    {"3", SYM_NONE, kCapFace},        {"4", SYM_NONE, kCapFace},       {"5", SYM_NONE, kCapFace},
    {"6", SYM_NONE, kCapFace},        {"7", SYM_NONE, kCapFace},       {"8", SYM_NONE, kCapFace},
    {"9", SYM_NONE, kCapFace},        {"AR", SYM_NONE, kCapFace},      {"AUDIO", SYM_NONE, kCapFace},
    {"AUX", SYM_NONE, kCapFace},      {nullptr, SYM_NONE, 0xFF2050E0}, {"CUT", SYM_NONE, kCapFace},
    {nullptr, SYM_DOWN, kCapFace},    {"EXIT", SYM_NONE, kCapFace},    {"FAV", SYM_NONE, kCapFace},
    {nullptr, SYM_FFWD, kCapFace},    {"FILELIST", SYM_NONE, kCapFace}, {nullptr, SYM_NONE, 0xFF20B040},
    {"GUIDE", SYM_NONE, kCapFace},    {"INFO", SYM_NONE, kCapFace},    {nullptr, SYM_JUMPEND, kCapFace},
    {nullptr, SYM_JUMPSTART, kCapFace}, {nullptr, SYM_LEFT, kCapFace}, {"LIST", SYM_NONE, kCapFace},
    {"M", SYM_NONE, kCapFace},        {"MENU", SYM_NONE, kCapFace},    {"MUTE", SYM_NONE, kCapFace},
    {"OK", SYM_NONE, kCapFace},       {"OPTION", SYM_NONE, kCapFace},  {nullptr, SYM_PAUSE, kCapFace},
    {nullptr, SYM_PLAY, kCapFace},    {"PROG-", SYM_NONE, kCapFace},   {"PROG+", SYM_NONE, kCapFace},
    {"RECALL", SYM_NONE, kCapFace},   {nullptr, SYM_RECORD, kCapFace}, {nullptr, SYM_NONE, 0xFFD02020},
    {nullptr, SYM_RIGHT, kCapFace},   {nullptr, SYM_RWD, kCapFace},    {"SAT", SYM_NONE, kCapFace},
    {"SELECT", SYM_NONE, kCapFace},   {"SLEEP", SYM_NONE, kCapFace},   {"STEP", SYM_NONE, kCapFace},
    {nullptr, SYM_STOP, kCapFace},    {"SUBTITLE", SYM_NONE, kCapFace}, {"TTX", SYM_NONE, kCapFace},
    {"TV/RADIO", SYM_NONE, kCapFace}, {nullptr, SYM_UP, kCapFace},     {"VF", SYM_NONE, kCapFace},
    {"VOL-", SYM_NONE, kCapFace},     {"VOL+", SYM_NONE, kCapFace},    {nullptr, SYM_NONE, 0xFFE0E0E0},
    {nullptr, SYM_NONE, 0xFFE0C020},  {nullptr, SYM_NONE, kCapFace},
};

// Size of a key icon: digits are small squares, the colour keys narrow, long
// names get the wide shape.
void IconSize(int index, int *w, int *h) {
  *w = 40;
  *h = 20;
  if (index <= 9) {
    *w = 18;
    *h = 18;
  } else if (kKeys[index].face != kCapFace) {
    *w = 24;
  } else if (strlen(OSDMenuButtonNames[index]) > 6) {
    *w = 54;
  }
}

// A triangle pointing right with its base on column 0: 5 columns, 9 rows.
bool TriangleRight(int u, int v) { return u >= 0 && u <= 4 && (v < 0 ? -v : v) <= 4 - u; }

// The symbol's pixels around the icon's centre (u right, v down).
bool SymbolInk(Symbol s, int u, int v) {
  int av = v < 0 ? -v : v;
  switch (s) {
    case SYM_RIGHT: return TriangleRight(u, v) || (u >= -4 && u < 0 && av <= 1);
    case SYM_LEFT: return SymbolInk(SYM_RIGHT, -u, v);
    case SYM_DOWN: return SymbolInk(SYM_RIGHT, v, u);
    case SYM_UP: return SymbolInk(SYM_RIGHT, -v, u);
    case SYM_PLAY: return u >= -3 && u <= 4 && av * 7 <= (4 - u) * 4 + 4;
    case SYM_PAUSE: return av <= 4 && ((u >= -3 && u <= -2) || (u >= 1 && u <= 2));
    case SYM_STOP: return av <= 3 && u >= -3 && u <= 3;
    case SYM_RECORD: return u * u + v * v <= 16;
    case SYM_FFWD: return TriangleRight(u + 4, v) || TriangleRight(u, v);
    case SYM_RWD: return SymbolInk(SYM_FFWD, -u, v);
    case SYM_JUMPEND: return TriangleRight(u + 3, v) || (u >= 2 && u <= 3 && av <= 4);
    case SYM_JUMPSTART: return SymbolInk(SYM_JUMPEND, -u, v);
    default: return false;
  }
}

struct KeyCap {
  const KeyLook *look;
  int labelX, labelY, scale;
};

// One pixel of a key icon: frame, then label or symbol ink, then the face.
dword PaintKey(int x, int y, int w, int h, const void *ctx) {
  const KeyCap *k = (const KeyCap *)ctx;
  if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return kCapFrame;
  const KeyLook *look = k->look;
  if (look->label) {
    int lx = x - k->labelX, ly = y - k->labelY;
    if (lx >= 0 && ly >= 0) {
      lx /= k->scale;
      ly /= k->scale;
      size_t ch = (size_t)(lx / kGlyphAdvance);
      int col = lx % kGlyphAdvance;
      const byte *rows = ch < strlen(look->label) ? GlyphRows(look->label[ch]) : nullptr;
      if (rows && col < kGlyphW && ly < kGlyphH && (rows[ly] >> (kGlyphW - 1 - col) & 1)) return kInk;
    }
  } else if (SymbolInk(look->symbol, x - w / 2, y - h / 2)) {
    return look->symbol == SYM_RECORD ? kRecordInk : kInk;
  }
  return Mix(look->face, Mix(look->face, 0xFF000000, 1, 3), y, h - 1);
}

// The encoded icons share one pool; the test of the built-in graphics makes
// sure that all of them fit.
constexpr size_t kIconPoolSize = 48 * 1024;
byte IconPool[kIconPoolSize];

void BuildKeyIcons(void) {
  size_t used = 0;
  for (int i = 0; i < OSDMENU_BUILTIN_ICONS; i++) {
    int w, h;
    IconSize(i, &w, &h);
    KeyCap cap = {&kKeys[i], 0, 0, i <= 9 ? 2 : 1};
    if (cap.look->label) {
      int labelW = ((int)strlen(cap.look->label) * kGlyphAdvance - 1) * cap.scale;
      cap.labelX = (w - labelW) / 2;
      cap.labelY = (h - kGlyphH * cap.scale) / 2;
    }
    size_t n = OSDMenuEncodeGd(IconPool + used, kIconPoolSize - used, w, h, PaintKey, &cap);
    // An icon that did not fit keeps no data; the platform then draws nothing.
    OSDMenuButtonGd[i] = Gd(n ? IconPool + used : nullptr, w, h);
    used += n;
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
  BuildKeyIcons();
  return 1;
}

[[maybe_unused]] const int kGraphicsBuilt = BuildGraphics();

}  // namespace
