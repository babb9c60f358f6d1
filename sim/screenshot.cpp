// Screenshots: the screen as the last TAP_Osd_Sync composed it, written as an
// 8-bit RGB PNG with libpng.
#include <png.h>
#include <stdio.h>

#include <vector>

#include "sim/host.h"

// Packs dword pixels into three-byte rows and hands them to libpng. SimScreenshot only supplies
// the current screen; SimWritePng does the work and returns 1 on success, otherwise 0.
int SimScreenshot(const char *hostPath) { return SimWritePng(hostPath, SimScreen()); }

int SimWritePng(const char *hostPath, const std::vector<dword> &px) {
  // The loops below index px by the full screen size, so any other size is refused before a file
  // is created.
  if (!hostPath || px.size() != (size_t)OSD_SCREEN_W * OSD_SCREEN_H) return 0;
  FILE *f = fopen(hostPath, "wb");
  if (!f) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    fclose(f);
    return 0;
  }
  std::vector<png_byte> row(OSD_SCREEN_W * 3);
  // libpng reports errors by jumping back here; row is built earlier so that no jump skips its
  // construction.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return 0;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, OSD_SCREEN_W, OSD_SCREEN_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < OSD_SCREEN_H; y++) {
    for (int x = 0; x < OSD_SCREEN_W; x++) {
      dword p = px[(size_t)(y * OSD_SCREEN_W + x)];
      // The top byte is dropped: 0xFF102030 gives 10 20 30.
      row[(size_t)x * 3] = (png_byte)(p >> 16);
      row[(size_t)x * 3 + 1] = (png_byte)(p >> 8);
      row[(size_t)x * 3 + 2] = (png_byte)p;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk here, so a failed close counts as failure.
  return fclose(f) == 0 ? 1 : 0;
}
