// ffmpeg-made test recordings with a cache in the build folder; see ffstreams.h.
#include "tests/support/ffstreams.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string ReadAll(const std::string &path, bool *ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = (bool)in;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteAll(const std::string &path, const std::string &data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), (std::streamsize)data.size());
  out.close();
  return (bool)out;
}

// Recipe stored next to a cached stream: what it was made from.
std::string Recipe(const std::string &ffmpegArgs, int unitSize) {
  return "unit=" + std::to_string(unitSize) + "\n" + ffmpegArgs + "\n";
}

// Turns 188-byte packets into 192-byte units; the prefix is a 30-bit arrival
// time stamp in 27 MHz ticks, advancing as if the stream ran at 10 Mbit/s.
bool ToUnits192(const std::string &ts, std::string *out) {
  if (ts.size() % 188 != 0) return false;
  size_t n = ts.size() / 188;
  out->clear();
  out->reserve(n * 192);
  const uint32_t ticksPerPacket = (uint32_t)(188ull * 8 * 27000000 / 10000000);
  uint32_t arrival = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t a = arrival & 0x3FFFFFFF;
    char pre[4] = {(char)(a >> 24), (char)(a >> 16), (char)(a >> 8), (char)a};
    out->append(pre, 4);
    out->append(ts, i * 188, 188);
    arrival += ticksPerPacket;
  }
  return true;
}

}  // namespace

std::string FfStreamDir() {
#ifdef MORVANTIDE_BUILD_DIR
  std::string dir = std::string(MORVANTIDE_BUILD_DIR) + "/streams";
#else
  std::string dir = "/tmp/morvantide-streams";
#endif
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return "";
  return dir;
}

std::string FfStream(const std::string &name, const std::string &ffmpegArgs, int unitSize) {
  if (unitSize != 188 && unitSize != 192) return "";
  std::string dir = FfStreamDir();
  if (dir.empty() || name.empty() || name.find('/') != std::string::npos) return "";
  std::string path = dir + "/" + name + (unitSize == 192 ? ".m2ts" : ".ts");
  std::string recipePath = path + ".recipe";
  std::string recipe = Recipe(ffmpegArgs, unitSize);

  bool ok = false;
  struct stat st;
  if (ReadAll(recipePath, &ok) == recipe && ok && stat(path.c_str(), &st) == 0 && st.st_size > 0)
    return path;

  // Private names per process, renamed into place when complete.
  std::string tag = "." + std::to_string((long)getpid()) + ".tmp";
  std::string rawTmp = dir + "/" + name + tag + ".ts";
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs +
                    " -f mpegts '" + rawTmp + "'";
  int rc = system(cmd.c_str());
  std::string raw = ReadAll(rawTmp, &ok);
  unlink(rawTmp.c_str());
  if (rc != 0 || !ok || raw.empty() || raw.size() % 188 != 0) return "";

  std::string data;
  if (unitSize == 192) {
    if (!ToUnits192(raw, &data)) return "";
  } else {
    data.swap(raw);
  }
  std::string dataTmp = path + tag;
  std::string recipeTmp = recipePath + tag;
  // The recipe goes into place after the stream, so a reader that sees a
  // matching recipe also sees the stream it describes.
  if (!WriteAll(dataTmp, data) || !WriteAll(recipeTmp, recipe) ||
      rename(dataTmp.c_str(), path.c_str()) != 0 ||
      rename(recipeTmp.c_str(), recipePath.c_str()) != 0) {
    unlink(dataTmp.c_str());
    unlink(recipeTmp.c_str());
    return "";
  }
  return path;
}
