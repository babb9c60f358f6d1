/*
 * Builds small synthetic recordings and counts their packets per PID, so that the stripping tests
 * can compare what went into the tool with what came out. StripTestStream writes PAT and PMT, then
 * repeats a nine-packet pattern until the unit count is reached. PidCounts must be given the same
 * unit size, since it finds each header from it.
 */
#include "tests/strip/striptest.h"

#include <stdio.h>
#include <sys/stat.h>

#include "tests/support/boxhost.h"
#include "tests/support/tswriter.h"

using namespace tsw;

std::string StripTestStream(int unitSize, int units) {
  Writer w(unitSize);
  w.Section(0, BuildPat(1, {{1, kPmtPid}}));
  // Teletext descriptor entries: language, type << 3 | magazine, page.
  const Bytes index = {0x56, 5, 'd', 'e', 'u', 0x01 << 3 | 1, 0x00};
  const Bytes subtitle = {0x56, 5, 'd', 'e', 'u', 0x02 << 3 | 1, 0x50};
  w.Section(kPmtPid, BuildPmt(1, kVideoPid,
                              {{0x02, kVideoPid, {}}, {0x06, kTeletextPid, index},
                               {0x06, kSubtitlePid, subtitle}}));
  const Bytes payload(184, 0x5A);
  static const uint16_t kPattern[] = {kVideoPid, kNullPid, kVideoPid, kEitPid, kVideoPid,
                                      kTeletextPid, kNullPid, kSubtitlePid, kVideoPid};
  for (int i = 0; (int)w.PacketCount() < units; i++) {
    uint16_t pid = kPattern[i % (sizeof kPattern / sizeof kPattern[0])];
    if (pid == kNullPid) {
      w.NullPacket();
    } else {
      PacketSpec s;
      s.pid = pid;
      // The pattern has nine entries, so i % 18 == 0 marks the first video packet of every second
      // round as a payload start.
      s.pusi = pid == kVideoPid && i % 18 == 0;
      w.Packet(s, payload);
    }
  }
  return std::string((const char *)w.data.data(), w.data.size());
}

std::map<uint16_t, long> PidCounts(const std::string &data, int unitSize) {
  std::map<uint16_t, long> counts;
  // A 192-byte unit has 4 bytes before the packet, a 188-byte unit none.
  const size_t off = (size_t)unitSize - 188;
  if (data.size() % (size_t)unitSize) return {};
  for (size_t pos = 0; pos + (size_t)unitSize <= data.size(); pos += (size_t)unitSize) {
    const unsigned char *p = (const unsigned char *)data.data() + pos + off;
    if (p[0] != 0x47) return {};
    counts[(uint16_t)((p[1] & 0x1F) << 8 | p[2])]++;
  }
  return counts;
}

std::string ReadWhole(const std::string &hostPath) { return ReadHostFile(hostPath); }

bool WriteWhole(const std::string &hostPath, const std::string &data, int mode) {
  FILE *f = fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the condition so that the file is closed after a short write too; it can
  // also report a failed flush.
  ok = fclose(f) == 0 && ok;
  return ok && chmod(hostPath.c_str(), (mode_t)mode) == 0;
}

std::string BuiltTool() { return std::string(MORVANTIDE_BIN_DIR) + "/Trimwell"; }
