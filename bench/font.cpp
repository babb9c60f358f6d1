// Cost of the font manager on a menu line: loading a font and reading its
// first glyphs from the file (cold), measuring a line with every glyph cached,
// and drawing it over an opaque background (table lookups) and over the
// existing pixels (blending, the last result reused). The fonts are made by
// the build's mkufnt in a temporary box root below the build folder.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "lib/font/font.h"
#include "sim/host.h"

namespace {

std::string gRoot;
const char kLine[] = "Morvantide: \xC3\x84nderungen an 12 Aufnahmen, n\xC3\xA4" "chste um 21:15 Uhr";

void BM_LoadAndFirstGlyphs(benchmark::State &state) {
  for (auto _ : state) {
    UCFont font;
    FMUC_LoadFontFile("Calibri_14.ufnt", &font);
    benchmark::DoNotOptimize(FMUC_GetStringWidth(kLine, &font));
    FMUC_FreeFontFile(&font);
  }
}
BENCHMARK(BM_LoadAndFirstGlyphs)->Unit(benchmark::kMicrosecond);

void BM_WidthCached(benchmark::State &state) {
  UCFont font;
  FMUC_LoadFontFile("Calibri_14.ufnt", &font);
  for (auto _ : state) benchmark::DoNotOptimize(FMUC_GetStringWidth(kLine, &font));
  FMUC_FreeFontFile(&font);
}
BENCHMARK(BM_WidthCached);

void BM_Draw(benchmark::State &state) {
  bool opaque = state.range(0) != 0;
  UCFont font;
  FMUC_LoadFontFile("Calibri_14.ufnt", &font);
  int rgn = TAP_Osd_Create(0, 0, 720, 576, 0, 0);
  TAP_Osd_FillBox((word)rgn, 0, 0, 720, 576, 0xFF1E1E1E);
  for (auto _ : state) {
    FMUC_PutStringAA((word)rgn, 60, 100, 660, kLine, 0xFFE6E6FA, opaque ? 0xFF101010 : 0, &font, 1, 0, 1.0f);
  }
  TAP_Osd_Delete((word)rgn);
  FMUC_FreeFontFile(&font);
}
BENCHMARK(BM_Draw)->Arg(1)->Arg(0)->ArgNames({"opaque"})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  std::string parent = std::string(MORVANTIDE_BUILD_DIR) + "/tmp-boxroots";
  mkdir(parent.c_str(), 0777);
  std::string tmpl = parent + "/bench-font-XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  t.push_back('\0');
  if (!mkdtemp(t.data()) || !SimSetBoxRoot(t.data())) return 1;
  gRoot = t.data();
  std::string cmd = std::string("'") + MORVANTIDE_BUILD_DIR + "/bin/mkufnt' --standard '" + gRoot +
                    "/mnt/hd/ProgramFiles/Settings/Fonts'";
  bool ok = system(cmd.c_str()) == 0;
  if (ok) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  } else {
    fprintf(stderr, "bench_font: mkufnt (build it first) failed: %s\n", cmd.c_str());
  }
  cmd = "rm -rf '" + gRoot + "'";
  int rc = system(cmd.c_str());
  return ok && rc == 0 ? 0 : 1;
}
