// The on-screen display: regions are 32-bit ARGB buffers (numbers from
// OSD_FIRST_REGION up); visible ones are composed in creation order into the
// 720 x 576 screen by TAP_Osd_Sync, with the OSD plane's transparency applied
// over black video. Memory regions (OSD_FLAG_MEMRGN) are never shown. Out-of-
// range drawing is clipped and reported as misuse.
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <mutex>
#include <vector>

#include "platform/gdformat.h"
#include "sim/host.h"
#include "sim/sim_internal.h"

namespace {

// One region with its own pixel buffer. px holds w * h ARGB values row by row, so pixel (i, j) is
// at j * w + i; x and y place the buffer on the screen and play no part in drawing into it.
struct Region {
  int x, y, w, h;
  bool memory;
  std::vector<dword> px;
  unsigned order;
};

// Guards all the state below. Being recursive, it lets a thread that already holds it enter
// another locking function here without deadlocking.
std::recursive_mutex osdMutex;
std::map<int, Region> regions;
unsigned nextOrder = 0;
std::vector<dword> screen(OSD_SCREEN_W * OSD_SCREEN_H, 0xFF000000u);
// Empty until the first sync after start or reset. It is kept apart from screen so that a
// transparency change is computed from the unfaded pixels; fading screen itself would add up with
// each change.
std::vector<dword> composed;  // the regions as last synced, before the plane's transparency
byte planeAlpha = 255;  // transparency value of the OSD plane: 255 opaque, 0 invisible
int normalLevel = 0;    // TAP_ExitNormal minus TAP_EnterNormal
unsigned syncCount = 0;

constexpr int MAX_REGION_SIDE = 4096;
// Allows 128 regions at a time.
constexpr int OSD_LAST_REGION = OSD_FIRST_REGION + 127;

// Looks up a region and reports misuse under the caller's name if there is none. Call it with
// osdMutex held; the pointer is good only until the region is erased.
Region *Find(word rgn, const char *call) {
  auto it = regions.find(rgn);
  if (it == regions.end()) {
    sim::Guest("%s: region %u does not exist", call, rgn);
    return nullptr;
  }
  return &it->second;
}

// Clips the rectangle to the region; false (and a report) when any part was outside.
bool Clip(const Region &r, const char *call, word rgn, int64_t &x, int64_t &y, int64_t &w, int64_t &h) {
  bool inside = x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= r.w && y + h <= r.h;
  if (!inside) {
    sim::Guest("%s: (%lld,%lld %lldx%lld) outside region %u of %dx%d", call, (long long)x, (long long)y,
               (long long)w, (long long)h, rgn, r.w, r.h);
    // The far edges must be taken before x and y are raised to 0, or the box would keep its full
    // size and slide inwards instead of being cut.
    int64_t x1 = std::min<int64_t>(x + w, r.w), y1 = std::min<int64_t>(y + h, r.h);
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);
    w = std::max<int64_t>(x1 - x, 0);
    h = std::max<int64_t>(y1 - y, 0);
  }
  return inside;
}

// Lays src over dst. Each colour channel is weighted by the source alpha, and the 127 rounds to
// nearest. White at alpha 128 over opaque black: (255 * 128 + 127) / 255 = 128, and alpha 128 +
// 255 * 127 / 255 = 255, giving 0xFF808080.
inline dword Blend(dword dst, dword src) {
  unsigned a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  unsigned da = dst >> 24;
  auto ch = [&](int s) {
    unsigned sc = (src >> s) & 0xFF, dc = (dst >> s) & 0xFF;
    return (dword)((sc * a + dc * (255 - a) + 127) / 255) << s;
  };
  unsigned oa = a + da * (255 - a) / 255;
  return (dword)oa << 24 | ch(16) | ch(8) | ch(0);
}

// Overwrites without blending and checks no bounds: the rectangle must have been through Clip
// first.
void Fill(Region &r, int64_t x, int64_t y, int64_t w, int64_t h, dword color) {
  for (int64_t j = y; j < y + h; j++)
    for (int64_t i = x; i < x + w; i++) r.px[(size_t)(j * r.w + i)] = color;
}

}  // namespace

namespace sim {

// Returns to the start state. With composed empty, a transparency change leaves the black screen
// alone until the next sync.
void ResetOsd() {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  regions.clear();
  nextOrder = 0;
  std::fill(screen.begin(), screen.end(), 0xFF000000u);
  composed.clear();
  planeAlpha = 255;
  normalLevel = 0;
  syncCount = 0;
}

// Reports a missing region only by returning false, without a misuse message, and then leaves the
// outputs unset.
bool OsdGeometry(int rgn, int &x, int &y, int &w, int &h) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  auto it = regions.find(rgn);
  if (it == regions.end()) return false;
  x = it->second.x;
  y = it->second.y;
  w = it->second.w;
  h = it->second.h;
  return true;
}

// Draws one 8-bit text with the platform font; defined in font.cpp.
int DrawText(dword *px, int pw, int ph, int x, int y, int maxX, const char *text, dword fg, int size);
int TextWidth(const char *text, int size);
int FontLineHeight(int size);

}  // namespace sim

// ---- host view of the screen
dword SimScreenPixel(int x, int y) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  if (x < 0 || y < 0 || x >= OSD_SCREEN_W || y >= OSD_SCREEN_H) return 0;
  return screen[(size_t)(y * OSD_SCREEN_W + x)];
}

// Hands out a copy, so the caller can examine it without holding the lock.
std::vector<dword> SimScreen(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  return screen;
}

// Lists the numbers in ascending order, memory regions included.
std::vector<int> SimRegions(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  std::vector<int> out;
  for (auto &kv : regions) out.push_back(kv.first);
  return out;
}

int SimNormalLevel(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  return normalLevel;
}

byte SimPlaneTransparency(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  return planeAlpha;
}

unsigned SimSyncCount(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  return syncCount;
}

extern "C" {

// Takes the lowest free number, so a deleted region's number is reused. Positions and sizes are
// unsigned: a negative value from the caller arrives as a huge one and is refused by the limit. A
// region may still reach past the screen edge; the sync skips those pixels.
int TAP_Osd_Create(dword x, dword y, dword w, dword h, byte plane, dword flags) {
  (void)plane;
  if (sim::FaultHit("osd_create")) return -1;
  if (w == 0 || h == 0 || w > MAX_REGION_SIDE || h > MAX_REGION_SIDE || x > MAX_REGION_SIDE ||
      y > MAX_REGION_SIDE) {
    sim::Guest("TAP_Osd_Create(%u, %u, %u, %u): bad size", x, y, w, h);
    return -1;
  }
  // The inner block releases the lock before SyncFirmware is called.
  int n;
  {
    std::lock_guard<std::recursive_mutex> lock(osdMutex);
    n = OSD_FIRST_REGION;
    while (n <= OSD_LAST_REGION && regions.count(n)) n++;
    if (n > OSD_LAST_REGION) return -1;
    Region r;
    r.x = (int)x;
    r.y = (int)y;
    r.w = (int)w;
    r.h = (int)h;
    r.memory = (flags & OSD_FLAG_MEMRGN) != 0;
    // Starts fully transparent, so an undrawn region shows nothing of its own.
    r.px.assign((size_t)w * h, 0);
    r.order = nextOrder++;
    regions[n] = std::move(r);
  }
  sim::SyncFirmware();
  return n;
}

// The region's pixels stay visible until the next TAP_Osd_Sync, because the screen is built from
// the composed copy and not from the regions.
int TAP_Osd_Delete(word rgn) {
  {
    std::lock_guard<std::recursive_mutex> lock(osdMutex);
    if (!Find(rgn, "TAP_Osd_Delete")) return -1;
    regions.erase(rgn);
  }
  sim::SyncFirmware();
  return 0;
}

// Pixels are replaced, not blended; with sprite set, those of alpha 0 are skipped. When clipping
// was needed, the part that fits is still copied and -1 is returned.
int TAP_Osd_Copy(word srcRgn, word dstRgn, dword srcX, dword srcY, dword w, dword h, dword dstX,
                 dword dstY, bool sprite) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *s = Find(srcRgn, "TAP_Osd_Copy"), *d = Find(dstRgn, "TAP_Osd_Copy");
  if (!s || !d) return -1;
  int64_t sx = srcX, sy = srcY, cw = w, ch = h;
  bool ok = Clip(*s, "TAP_Osd_Copy source", srcRgn, sx, sy, cw, ch);
  // Cuts made to the source must move the target equally, and the other way round below, to keep
  // the pixels aligned. The arguments are unsigned, so here clipping only trims width and height
  // and both shifts come out as 0.
  int64_t dx = (int64_t)dstX + (sx - srcX), dy = (int64_t)dstY + (sy - srcY);
  int64_t dx0 = dx, dy0 = dy;
  // The second clip starts from the size the first one left, so cw and ch end up fitting both
  // regions.
  ok = Clip(*d, "TAP_Osd_Copy target", dstRgn, dx, dy, cw, ch) && ok;
  sx += dx - dx0;
  sy += dy - dy0;
  std::vector<dword> tmp((size_t)(cw * ch));  // source and target may be the same region
  for (int64_t j = 0; j < ch; j++)
    memcpy(&tmp[(size_t)(j * cw)], &s->px[(size_t)((sy + j) * s->w + sx)], (size_t)cw * 4);
  for (int64_t j = 0; j < ch; j++)
    for (int64_t i = 0; i < cw; i++) {
      dword p = tmp[(size_t)(j * cw + i)];
      if (sprite && (p >> 24) == 0) continue;
      d->px[(size_t)((dy + j) * d->w + dx + i)] = p;
    }
  return ok ? 0 : -1;
}

// The plane's transparency acts on what was last composed, at once, as the
// hardware's plane alpha does: a fade needs no further sync to be seen.
static void ApplyPlaneAlpha() {
  // Nothing has been synced yet, so there is nothing to fade.
  if (composed.size() != screen.size()) return;
  for (size_t k = 0; k < screen.size(); k++) {
    dword p = composed[k];
    // Scales the pixel's own alpha by the plane's. Opaque white with planeAlpha 128 gets 255 * 128
    // / 255 = 128 and shows over black as 0xFF808080.
    unsigned a = (p >> 24) * planeAlpha / 255;
    screen[k] = Blend(0xFF000000u, (p & 0xFFFFFF) | (dword)a << 24);
  }
}

// Rebuilds the whole layer from the current regions, then derives the screen from it. Drawing
// calls change only region buffers, so their results appear here and not before.
int TAP_Osd_Sync(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  std::vector<dword> layer(screen.size(), 0);
  std::vector<const Region *> shown;
  for (auto &kv : regions)
    if (!kv.second.memory) shown.push_back(&kv.second);
  // The map is sorted by number, which differs from creation order once a number is reused: delete
  // the first of two regions and create another, and the new one has the lower number but must lie
  // on top.
  std::sort(shown.begin(), shown.end(), [](const Region *a, const Region *b) { return a->order < b->order; });
  for (const Region *r : shown) {
    for (int j = 0; j < r->h; j++) {
      int sy = r->y + j;
      if (sy < 0 || sy >= OSD_SCREEN_H) continue;
      for (int i = 0; i < r->w; i++) {
        int sx = r->x + i;
        if (sx < 0 || sx >= OSD_SCREEN_W) continue;
        dword &dst = layer[(size_t)(sy * OSD_SCREEN_W + sx)];
        dst = Blend(dst, r->px[(size_t)(j * r->w + i)]);
      }
    }
  }
  composed.swap(layer);
  ApplyPlaneAlpha();
  syncCount++;
  return 0;
}

int TAP_Osd_FillBox(word rgn, dword x, dword y, dword w, dword h, dword color) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_FillBox");
  if (!r) return -1;
  int64_t cx = x, cy = y, cw = w, ch = h;
  bool ok = Clip(*r, "TAP_Osd_FillBox", rgn, cx, cy, cw, ch);
  Fill(*r, cx, cy, cw, ch, color);
  return ok ? 0 : -1;
}

// A raised box: c1 on the top and left edge, c2 on the bottom and right edge,
// fc inside.
int TAP_Osd_Draw3dBoxFill(word rgn, dword x, dword y, dword w, dword h, dword c1, dword c2, dword fc) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_Draw3dBoxFill");
  if (!r) return -1;
  int64_t cx = x, cy = y, cw = w, ch = h;
  bool ok = Clip(*r, "TAP_Osd_Draw3dBoxFill", rgn, cx, cy, cw, ch);
  // With no area left, the bottom and right edges would be computed one pixel before the start,
  // outside the box.
  if (cw == 0 || ch == 0) return ok ? 0 : -1;
  // Later fills overwrite earlier ones. The inside goes first, and the top right and bottom left
  // corners end up in c2.
  Fill(*r, cx, cy, cw, ch, fc);
  Fill(*r, cx, cy, cw, 1, c1);
  Fill(*r, cx, cy, 1, ch, c1);
  Fill(*r, cx, cy + ch - 1, cw, 1, c2);
  Fill(*r, cx + cw - 1, cy, 1, ch, c2);
  return ok ? 0 : -1;
}

int TAP_Osd_DrawRectangle(word rgn, dword x, dword y, dword w, dword h, dword t, dword color) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_DrawRectangle");
  if (!r) return -1;
  int64_t cx = x, cy = y, cw = w, ch = h;
  bool ok = Clip(*r, "TAP_Osd_DrawRectangle", rgn, cx, cy, cw, ch);
  // A border thicker than the box would run outside it. For a 10 x 4 box with t = 6, tt becomes 4
  // and the box is filled solid.
  int64_t tt = std::min<int64_t>({(int64_t)t, cw, ch});
  Fill(*r, cx, cy, cw, tt, color);
  Fill(*r, cx, cy + ch - tt, cw, tt, color);
  Fill(*r, cx, cy, tt, ch, color);
  Fill(*r, cx + cw - tt, cy, tt, ch, color);
  return ok ? 0 : -1;
}

// Returns w * h pixels in a TAP heap block that the caller owns and releases with TAP_MemFree. A
// box partly outside is refused as a whole, so the block is always complete and has a row length
// of w.
byte *TAP_Osd_SaveBox(word rgn, dword x, dword y, dword w, dword h) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_SaveBox");
  if (!r || w == 0 || h == 0) return nullptr;
  int64_t cx = x, cy = y, cw = w, ch = h;
  if (!Clip(*r, "TAP_Osd_SaveBox", rgn, cx, cy, cw, ch)) return nullptr;
  // The box lies within a region of at most 4096 x 4096 here, so the byte count fits in 32 bits.
  dword *out = (dword *)TAP_MemAlloc(w * h * 4);
  if (!out) return nullptr;
  for (dword j = 0; j < h; j++) memcpy(out + j * w, &r->px[(size_t)((y + j) * r->w + x)], (size_t)w * 4);
  return (byte *)out;
}

// Writes back pixels laid out as TAP_Osd_SaveBox returns them; w and h must be those of the save.
// The data is not freed. Rows are stepped by the full w even if clipping narrowed the box, or each
// row would start at the wrong pixel.
void TAP_Osd_RestoreBox(word rgn, dword x, dword y, dword w, dword h, const void *data) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_RestoreBox");
  if (!r || !data) return;
  int64_t cx = x, cy = y, cw = w, ch = h;
  Clip(*r, "TAP_Osd_RestoreBox", rgn, cx, cy, cw, ch);
  const dword *in = (const dword *)data;
  for (int64_t j = 0; j < ch; j++)
    memcpy(&r->px[(size_t)((cy + j) * r->w + cx)], in + (size_t)((cy - y + j) * w + (cx - x)), (size_t)cw * 4);
}

// Unpacks GD_COMPRESS_RLE32 runs into the region at (x, y); a sprite leaves
// fully transparent pixels alone. The runs are checked before anything is
// drawn: a graphic whose runs do not add up to width x height is refused and
// leaves the region untouched.
int TAP_Osd_PutGd(word rgn, int x, int y, const TYPE_GrData *gd, bool sprite) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_PutGd");
  if (!r) return -1;
  if (!gd || !gd->data || gd->compressMethod != GD_COMPRESS_RLE32 || gd->width == 0 || gd->height == 0) {
    sim::Guest("TAP_Osd_PutGd: unusable graphic record");
    return -1;
  }
  const int64_t total = (int64_t)gd->width * gd->height;
  // The size field gives the unpacked picture in bytes, not the length of the runs.
  if (gd->size != (dword)(total * 4)) {
    sim::Guest("TAP_Osd_PutGd: size %u is not %u x %u x 4", gd->size, gd->width, gd->height);
    return -1;
  }
  // First pass: the runs must cover exactly the picture, each with a count
  // above 0. Reading stops at the first run that would overshoot.
  int64_t n = 0;
  // Remembered so that the second pass reads exactly the runs checked here.
  size_t runs = 0;
  for (const byte *p = gd->data; n < total; p += GD_RUN_SIZE, runs++) {
    // The count is stored low byte first: 0x2C 0x01 means 300 pixels.
    word count = (word)(p[0] | p[1] << 8);
    if (count == 0 || n + count > total) {
      sim::Guest("TAP_Osd_PutGd: bad run of %u pixels at pixel %lld", count, (long long)n);
      return -1;
    }
    n += count;
  }
  int64_t cx = x, cy = y, cw = gd->width, ch = gd->height;
  bool ok = Clip(*r, "TAP_Osd_PutGd", rgn, cx, cy, cw, ch);
  const byte *p = gd->data;
  n = 0;
  for (size_t k = 0; k < runs; k++, p += GD_RUN_SIZE) {
    word count = (word)(p[0] | p[1] << 8);
    dword pixel = (dword)p[2] | (dword)p[3] << 8 | (dword)p[4] << 16 | (dword)p[5] << 24;
    for (word i = 0; i < count; i++, n++) {
      // Runs continue across row ends, so the position follows from the running pixel number: at
      // width 10, pixel 23 is column 3 of row 2. Pixels clipped away still count, which keeps the
      // rest in place.
      int64_t px = x + n % gd->width, py = y + n / gd->width;
      if (px < cx || px >= cx + cw || py < cy || py >= cy + ch) continue;
      if (sprite && (pixel >> 24) == 0) continue;
      r->px[(size_t)(py * r->w + px)] = pixel;
    }
  }
  return ok ? 0 : -1;
}

// Text in the platform font; the dot flag ends a text that does not fit with
// "..". A background with alpha 0 leaves the region's pixels.
int TAP_Osd_PutS(word rgn, dword x, dword y, dword maxX, const char *str, dword fgColor, dword bgColor,
                 byte fntType, byte fntSize, byte bDot, byte align) {
  (void)fntType;
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_PutS");
  if (!r || !str) return -1;
  int size = fntSize > 2 ? 2 : fntSize;
  if ((int64_t)x >= r->w || (int64_t)y >= r->h || maxX < x) {
    sim::Guest("TAP_Osd_PutS: (%u,%u) to %u outside region %u of %dx%d", x, y, maxX, rgn, r->w, r->h);
    return -1;
  }
  int right = (int)std::min<int64_t>(maxX, r->w);
  int avail = right - (int)x;
  std::string text = str;
  int width = sim::TextWidth(text.c_str(), size);
  // Drops characters from the end until the text and the dots fit together. If even the dots are
  // too wide, they alone remain.
  if (width > avail && bDot) {
    while (!text.empty() && sim::TextWidth((text + "..").c_str(), size) > avail) text.pop_back();
    text += "..";
    width = sim::TextWidth(text.c_str(), size);
  }
  int lineH = sim::FontLineHeight(size);
  // The background covers the whole available width, not just the text. Reaching below the region
  // is reported by Clip, but the call still returns 0.
  if ((bgColor >> 24) != 0) {
    int64_t bx = x, by = y, bw = avail, bh = lineH;
    Clip(*r, "TAP_Osd_PutS", rgn, bx, by, bw, bh);
    Fill(*r, bx, by, bw, bh, bgColor);
  }
  int startX = (int)x;
  // With 100 pixels available and a text of 60, centring shifts by 20 and right alignment by 40. A
  // text too wide stays at x and relies on the limit passed to DrawText.
  if (align == ALIGN_CENTER && width < avail) startX += (avail - width) / 2;
  if (align == ALIGN_RIGHT && width < avail) startX += avail - width;
  sim::DrawText(r->px.data(), r->w, r->h, startX, (int)y, right, text.c_str(), fgColor, size);
  return 0;
}

// Limits the size as TAP_Osd_PutS does, so both measure a text alike.
int TAP_Osd_GetW(const char *str, byte fntType, byte fntSize) {
  (void)fntType;
  if (!str) return 0;
  return sim::TextWidth(str, fntSize > 2 ? 2 : fntSize);
}

// Only plane 2 is simulated; others are reported with the caller's address and still return 0. The
// new value is applied to the last composed picture at once.
int TAP_Osd_SetTransparency(word plane, byte value) {
  if (plane != 2) {
    sim::Unimp(__builtin_return_address(0), "TAP_Osd_SetTransparency(%u, %u)", plane, value);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  planeAlpha = value;
  ApplyPlaneAlpha();
  return 0;
}

int TAP_Osd_GetPixel(word rgn, dword x, dword y, dword *pixel) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_GetPixel");
  if (!r || !pixel) return -1;
  // Coordinates are unsigned, so one negative in the caller arrives as a large value and is caught
  // by the same test.
  if ((int64_t)x >= r->w || (int64_t)y >= r->h) {
    sim::Guest("TAP_Osd_GetPixel: (%u,%u) outside region %u", x, y, rgn);
    return -1;
  }
  *pixel = r->px[(size_t)(y * (dword)r->w + x)];
  return 0;
}

// Stores the value as it is, alpha included, without blending.
int TAP_Osd_PutPixel(word rgn, dword x, dword y, dword pixel) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  Region *r = Find(rgn, "TAP_Osd_PutPixel");
  if (!r) return -1;
  if ((int64_t)x >= r->w || (int64_t)y >= r->h) {
    sim::Guest("TAP_Osd_PutPixel: (%u,%u) outside region %u", x, y, rgn);
    return -1;
  }
  r->px[(size_t)(y * (dword)r->w + x)] = pixel;
  return 0;
}

// The firmware hides its own info banners while a plug-in draws; the
// simulator only counts the nesting.
int TAP_ExitNormal(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  normalLevel++;
  return 0;
}

int TAP_EnterNormal(void) {
  std::lock_guard<std::recursive_mutex> lock(osdMutex);
  // An unmatched call is reported and refused, so the level never drops below 0.
  if (normalLevel == 0) {
    sim::Guest("TAP_EnterNormal without TAP_ExitNormal");
    return -1;
  }
  normalLevel--;
  return 0;
}

}  // extern "C"
