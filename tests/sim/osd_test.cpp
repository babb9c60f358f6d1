// Regions, drawing, composition and screenshots of the simulated OSD; the PNG
// is read back with libpng.
#include <dlfcn.h>
#include <png.h>
#include <stdio.h>

#include <vector>

#include "platform/gdformat.h"
#include "sim/fw_host.h"
#include "sim/host.h"
#include "tests/support/boxhost.h"

namespace {

class OsdTest : public BoxHostTest {};

std::vector<dword> ReadPng(const std::string &path, int &w, int &h) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  EXPECT_EQ(img.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "the screen is opaque";
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
  w = (int)img.width;
  h = (int)img.height;
  std::vector<dword> px;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) px.push_back(0xFF000000u | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return px;
}

// RLE32 runs for a w x h graphic: the given pixels, run-length packed.
std::vector<byte> Pack(const std::vector<dword> &px) {
  std::vector<byte> out;
  size_t i = 0;
  while (i < px.size()) {
    size_t n = 1;
    while (i + n < px.size() && px[i + n] == px[i] && n < 65535) n++;
    dword p = px[i];
    byte run[GD_RUN_SIZE] = {(byte)n, (byte)(n >> 8), (byte)p, (byte)(p >> 8), (byte)(p >> 16), (byte)(p >> 24)};
    out.insert(out.end(), run, run + GD_RUN_SIZE);
    i += n;
  }
  return out;
}

TEST_F(OsdTest, MemoryRegionCopiedToScreenAndShotAsPng) {
  int mem = TAP_Osd_Create(0, 0, 398, 48, 0, OSD_FLAG_MEMRGN);
  int win = TAP_Osd_Create(100, 50, 398, 48, 0, 0);
  ASSERT_GE(mem, OSD_FIRST_REGION);
  ASSERT_GE(win, OSD_FIRST_REGION);
  ASSERT_NE(mem, win);
  ASSERT_EQ(TAP_Osd_FillBox((word)mem, 0, 0, 398, 48, 0xFF204080), 0);
  ASSERT_EQ(TAP_Osd_FillBox((word)mem, 10, 10, 20, 5, 0xFFFF0000), 0);
  // Drawing into the memory region shows nothing until it is copied and synced.
  TAP_Osd_Sync();
  EXPECT_EQ(SimScreenPixel(100, 50), 0xFF000000u);
  ASSERT_EQ(TAP_Osd_Copy((word)mem, (word)win, 0, 0, 398, 48, 0, 0, false), 0);
  EXPECT_EQ(SimScreenPixel(100, 50), 0xFF000000u);
  TAP_Osd_Sync();
  ASSERT_EQ(SimScreenshot(box.Host("/shot.png").c_str()), 1);
  int w = 0, h = 0;
  std::vector<dword> png = ReadPng(box.Host("/shot.png"), w, h);
  ASSERT_EQ(w, OSD_SCREEN_W);
  ASSERT_EQ(h, OSD_SCREEN_H);
  auto at = [&](int x, int y) { return png[(size_t)(y * w + x)]; };
  EXPECT_EQ(at(100, 50), 0xFF204080u);
  EXPECT_EQ(at(110, 60), 0xFFFF0000u);
  EXPECT_EQ(at(129, 64), 0xFFFF0000u);
  EXPECT_EQ(at(130, 64), 0xFF204080u);
  EXPECT_EQ(at(99, 50), 0xFF000000u);
  EXPECT_EQ(at(497, 97), 0xFF204080u);
  EXPECT_EQ(at(498, 97), 0xFF000000u);

  // Half transparency of the OSD plane lets the black video through, at
  // once: the plane's alpha needs no sync, as a fade-in relies on.
  TAP_Osd_SetTransparency(2, 128);
  dword p = SimScreenPixel(110, 60);
  EXPECT_NEAR((int)((p >> 16) & 0xFF), 128, 2);
  TAP_Osd_Sync();
  EXPECT_EQ(SimScreenPixel(110, 60), p);
  // A deleted region disappears at the next sync.
  TAP_Osd_SetTransparency(2, 255);
  ASSERT_EQ(TAP_Osd_Delete((word)win), 0);
  TAP_Osd_Sync();
  EXPECT_EQ(SimScreenPixel(110, 60), 0xFF000000u);
  EXPECT_NE(TAP_Osd_Delete((word)win), 0);
}

TEST_F(OsdTest, CopyOfPartsAndSprites) {
  int a = TAP_Osd_Create(0, 0, 100, 120, 0, OSD_FLAG_MEMRGN);
  int b = TAP_Osd_Create(0, 0, 100, 120, 0, OSD_FLAG_MEMRGN);
  ASSERT_EQ(TAP_Osd_FillBox((word)a, 0, 0, 100, 120, 0xFF00FF00), 0);
  ASSERT_EQ(TAP_Osd_FillBox((word)a, 0, 100, 100, 20, 0x00000000), 0);  // transparent bottom
  ASSERT_EQ(TAP_Osd_FillBox((word)b, 0, 0, 100, 120, 0xFFFFFFFF), 0);
  // Bottom n rows of the source to the top of the target, as a slide does.
  ASSERT_EQ(TAP_Osd_Copy((word)a, (word)b, 0, 95, 100, 25, 0, 0, true), 0);
  dword px = 0;
  TAP_Osd_GetPixel((word)b, 5, 0, &px);
  EXPECT_EQ(px, 0xFF00FF00u);
  TAP_Osd_GetPixel((word)b, 5, 10, &px);  // a transparent sprite pixel keeps the target
  EXPECT_EQ(px, 0xFFFFFFFFu);
  ASSERT_EQ(TAP_Osd_Copy((word)a, (word)b, 0, 95, 100, 25, 0, 0, false), 0);
  TAP_Osd_GetPixel((word)b, 5, 10, &px);
  EXPECT_EQ(px, 0x00000000u);

  // Out-of-range copies are clipped, reported and fail.
  unsigned guest = SimGuestErrorCount();
  EXPECT_NE(TAP_Osd_Copy((word)a, (word)b, 90, 0, 20, 10, 0, 0, false), 0);
  EXPECT_NE(TAP_Osd_FillBox((word)b, 0, 110, 10, 20, 0xFF123456), 0);
  EXPECT_NE(TAP_Osd_FillBox(0x7F, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(SimGuestErrorCount(), guest + 3);
  TAP_Osd_GetPixel((word)b, 5, 119, &px);
  EXPECT_EQ(px, 0xFF123456u);  // the part inside was drawn
}

TEST_F(OsdTest, PutGdUnpacksRunsAndSaveRestoreBox) {
  const int W = 7, H = 3;
  std::vector<dword> pixels;
  for (int i = 0; i < W * H; i++) pixels.push_back(i < 10 ? 0xFF0000FFu : i < 12 ? 0x00000000u : 0xFF00FF00u | (dword)i);
  std::vector<byte> packed = Pack(pixels);
  TYPE_GrData gd = {1, 0, 1, GD_COMPRESS_RLE32, packed.data(), W * H * 4, W, H};
  int r = TAP_Osd_Create(0, 0, 20, 10, 0, OSD_FLAG_MEMRGN);
  ASSERT_EQ(TAP_Osd_FillBox((word)r, 0, 0, 20, 10, 0xFFAAAAAA), 0);
  ASSERT_EQ(TAP_Osd_PutGd((word)r, 3, 2, &gd, true), 0);
  for (int i = 0; i < W * H; i++) {
    dword px = 0;
    TAP_Osd_GetPixel((word)r, (dword)(3 + i % W), (dword)(2 + i / W), &px);
    EXPECT_EQ(px, (pixels[(size_t)i] >> 24) ? pixels[(size_t)i] : 0xFFAAAAAAu) << i;
  }
  // A graphic whose runs do not add up is refused and draws nothing. The
  // record carries no packed length, so the data ends in a zero run (a bad
  // run) where a reader must stop.
  std::vector<byte> truncated = packed;
  truncated.insert(truncated.end(), GD_RUN_SIZE, 0);
  TYPE_GrData bad = gd;
  bad.data = truncated.data();
  bad.height = H + 1;
  bad.size = W * (H + 1) * 4;
  EXPECT_NE(TAP_Osd_PutGd((word)r, 0, 0, &bad, false), 0);
  dword untouched = 0;
  TAP_Osd_GetPixel((word)r, 0, 0, &untouched);
  EXPECT_EQ(untouched, 0xFFAAAAAAu);

  byte *saved = TAP_Osd_SaveBox((word)r, 3, 2, W, H);
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(TAP_Osd_FillBox((word)r, 0, 0, 20, 10, 0xFF000000), 0);
  TAP_Osd_RestoreBox((word)r, 3, 2, W, H, saved);
  dword px = 0;
  TAP_Osd_GetPixel((word)r, 3, 2, &px);
  EXPECT_EQ(px, 0xFF0000FFu);
  TAP_Osd_GetPixel((word)r, 3 + 6, 2 + 2, &px);
  EXPECT_EQ(px, pixels[20]);
  TAP_MemFree(saved);
}

TEST_F(OsdTest, TextIsMeasuredDrawnAlignedAndClipped) {
  int w0 = TAP_Osd_GetW("Morvantide", 0, FNT_Size_1419);
  int w2 = TAP_Osd_GetW("Morvantide", 0, FNT_Size_1926);
  EXPECT_GT(w0, 40);
  EXPECT_GT(w2, w0);
  EXPECT_EQ(TAP_Osd_GetW("", 0, 0), 0);
  EXPECT_EQ(TAP_Osd_GetW("ab", 0, 0), TAP_Osd_GetW("a", 0, 0) + TAP_Osd_GetW("b", 0, 0));

  int r = TAP_Osd_Create(0, 0, 398, 48, 0, OSD_FLAG_MEMRGN);
  auto inkColumns = [&](int &first, int &last) {
    first = -1;
    last = -1;
    for (int x = 0; x < 398; x++)
      for (int y = 0; y < 48; y++) {
        dword px = 0;
        TAP_Osd_GetPixel((word)r, (dword)x, (dword)y, &px);
        if ((px & 0xFF) > 0x80) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
  };
  struct Case {
    byte align;
    int lo, hi;  // where the ink must begin
  };
  const int free = 382 - 15 - w0;
  const Case kCases[] = {{ALIGN_LEFT, 15, 17}, {ALIGN_CENTER, 15 + free / 2 - 1, 15 + free / 2 + 3},
                         {ALIGN_RIGHT, 15 + free - 1, 15 + free + 3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.align);
    TAP_Osd_FillBox((word)r, 0, 0, 398, 48, 0xFF000000);
    ASSERT_EQ(TAP_Osd_PutS((word)r, 15, 20, 382, "Morvantide", 0xFFFFFFFF, 0, 0, 0, 1, c.align), 0);
    int first, last;
    inkColumns(first, last);
    EXPECT_GE(first, c.lo);
    EXPECT_LE(first, c.hi);
    EXPECT_LT(last, 382);
  }
  // A text longer than the room is cut at the right limit.
  TAP_Osd_FillBox((word)r, 0, 0, 398, 48, 0xFF000000);
  std::string longText(200, 'W');
  ASSERT_EQ(TAP_Osd_PutS((word)r, 15, 20, 200, longText.c_str(), 0xFFFFFFFF, 0, 0, 0, 1, 0), 0);
  int first, last;
  inkColumns(first, last);
  EXPECT_GT(last, 150);
  EXPECT_LT(last, 200);
  // 8-bit texts: a Latin-1 umlaut is one glyph as wide as its base letter.
  EXPECT_EQ(TAP_Osd_GetW("\xE4", 0, 0), TAP_Osd_GetW("a", 0, 0));
}

TEST_F(OsdTest, RegionNumbersFreeSlotsAndTheFirmwareMap) {
  int a = TAP_Osd_Create(10, 20, 30, 40, 0, 0);
  int b = TAP_Osd_Create(1, 2, 3, 4, 0, OSD_FLAG_MEMRGN);
  EXPECT_EQ(a, OSD_FIRST_REGION);
  EXPECT_EQ(b, OSD_FIRST_REGION + 1);
  void *h = dlopen(nullptr, RTLD_LAZY);
  const byte *map = (const byte *)dlsym(h, "_osdInfo");
  dlclose(h);
  ASSERT_NE(map, nullptr);
  auto field = [&](int rgn, size_t off) { return map[rgn * FW_OSDMAP_RECORD + off] | map[rgn * FW_OSDMAP_RECORD + off + 1] << 8; };
  EXPECT_EQ(field(a, FW_OSDMAP_X), 10);
  EXPECT_EQ(field(a, FW_OSDMAP_Y), 20);
  EXPECT_EQ(field(a, FW_OSDMAP_W), 30);
  EXPECT_EQ(field(a, FW_OSDMAP_H), 40);
  EXPECT_EQ(field(b, FW_OSDMAP_W), 3);
  ASSERT_EQ(TAP_Osd_Delete((word)a), 0);
  EXPECT_EQ(field(a, FW_OSDMAP_W), 0);
  EXPECT_EQ(TAP_Osd_Create(0, 0, 5, 5, 0, 0), a);  // the lowest free number again
  EXPECT_LT(TAP_Osd_Create(0, 0, 0, 5, 0, 0), 0);
  ASSERT_EQ(SimSetFault("osd_create:1"), 1);
  EXPECT_LT(TAP_Osd_Create(0, 0, 5, 5, 0, 0), 0);

  EXPECT_EQ(TAP_ExitNormal(), 0);
  EXPECT_EQ(SimNormalLevel(), 1);
  EXPECT_EQ(TAP_EnterNormal(), 0);
  EXPECT_NE(TAP_EnterNormal(), 0);  // unpaired
}

}  // namespace
