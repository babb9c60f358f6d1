// navdump: prints a nav file as a table, one line per record with every field
// named, so that users can see what was built for a recording.
//   navdump [--sd|--hd] FILE.nav
// The format is taken from the record size implied by the first record's tag
// (0x20 SD, 0x30 HD) unless --sd or --hd says otherwise.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "nav/NavFormat.h"

namespace {

// Reads the whole file into one byte vector, settles on a record format and prints the matching
// table. DumpSD and DumpHD step through the vector in their own record size and pick each field
// out of the raw bytes by its offset. Both stop before an incomplete last record; main counts the
// bytes left over and reports them under the table with the number of records.
int Usage() {
  fprintf(stderr, "usage: navdump [--sd|--hd] FILE.nav\n");
  return 2;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 0x10 give 0x100000010.
uint64_t Pos(const byte *r, int hi, int lo) { return (uint64_t)GetLE32(r + hi) << 32 | GetLE32(r + lo); }

void DumpSD(const std::vector<byte> &d) {
  printf("%7s %12s %5s %3s %4s %8s %10s %8s %8s %10s\n", "record", "PicPos", "Type", "Tag", "FCnt",
         "SeqHdrOf", "PTS", "PicSize", "TimeMs", "IFrSeqOf");
  // Adding on the left keeps an empty or short file from entering the loop; size() minus the
  // record size would wrap round as an unsigned value.
  for (size_t at = 0; at + SDNAV_SIZE <= d.size(); at += SDNAV_SIZE) {
    const byte *r = &d[at];
    static const char kType[] = "?IPB";
    byte t = r[SDNAV_FRAMETYPE];
    printf("%7zu %12llu %4u%c %3x %4u %8u %10u %8u %8u %10u%s\n", at / SDNAV_SIZE,
           (unsigned long long)Pos(r, SDNAV_PICPOSHIGH, SDNAV_PICPOSLOW), t,
           t < 4 ? kType[t] : '?', r[SDNAV_RECORDTAG], r[SDNAV_FRAMECOUNTER],
           GetLE24(r + SDNAV_SEQHDROFFSET), GetLE32(r + SDNAV_PTS), GetLE32(r + SDNAV_PICSIZE),
           GetLE32(r + SDNAV_TIMEMS), GetLE16(r + SDNAV_IFRAMESEQOFFSET),
           GetLE32(r + SDNAV_ZERO) ? "  (last word not zero)" : "");
  }
}

void DumpHD(const std::vector<byte> &d) {
  printf("%7s %12s %4s %3s %4s %10s %8s %8s %8s %8s %8s %7s\n", "record", "AUPos", "Type", "Tag",
         "FCnt", "PTS", "AUSize", "TimeMs", "SPSDist", "SPSSize", "PPSDist", "PPSSize");
  for (size_t at = 0; at + HDNAV_SIZE <= d.size(); at += HDNAV_SIZE) {
    const byte *r = &d[at];
    bool tailZero = true;
    // Checks each byte from HDNAV_ZERO to the end of the record; one that is not zero adds a note
    // to the line, and the record is still printed.
    for (int i = HDNAV_ZERO; i < HDNAV_SIZE; i++) tailZero = tailZero && r[i] == 0;
    printf("%7zu %12llu %4u %3x %4u %10u %8u %8llu %8u %8u %8u %7u%s\n", at / HDNAV_SIZE,
           (unsigned long long)Pos(r, HDNAV_AUPOSHIGH, HDNAV_AUPOSLOW), r[HDNAV_FRAMETYPE],
           r[HDNAV_RECORDTAG], r[HDNAV_FRAMECOUNTER], GetLE32(r + HDNAV_PTS),
           GetLE32(r + HDNAV_AUSIZE), (unsigned long long)GetLE64(r + HDNAV_TIMEMS),
           GetLE32(r + HDNAV_SPSDISTANCE), GetLE32(r + HDNAV_SPSSIZE),
           GetLE24(r + HDNAV_PPSDISTANCE), GetLE16(r + HDNAV_PPSSIZE),
           tailZero ? "" : "  (spare bytes not zero)");
  }
}

}  // namespace

int main(int argc, char **argv) {
  int format = 0;  // 0 from the data, 1 SD, 2 HD
  const char *path = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--sd") == 0) {
      format = 1;
    } else if (strcmp(argv[i], "--hd") == 0) {
      // When both options are given, the later one wins.
      format = 2;
    } else if (argv[i][0] == '-' || path) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (!path) return Usage();
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "navdump: cannot open %s\n", path);
    return 1;
  }
  std::vector<byte> d;
  byte buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
  fclose(f);
  if (format == 0) {
    // Both tags are looked for at the SD offset, and only in the first record. The size test comes
    // first so that a very short file is not read past its end.
    if (d.size() > SDNAV_RECORDTAG && d[SDNAV_RECORDTAG] == HDNAV_TAG) {
      format = 2;
    } else if (d.size() > SDNAV_RECORDTAG && d[SDNAV_RECORDTAG] == SDNAV_TAG) {
      format = 1;
    } else if (!d.empty()) {
      fprintf(stderr, "navdump: %s is no nav file (no record tag 0x20 or 0x30)\n", path);
      return 1;
    } else {
      // An empty file is no error: it prints the SD heading and a count of 0 records.
      format = 1;
    }
  }
  const size_t size = format == 2 ? HDNAV_SIZE : SDNAV_SIZE;
  if (format == 2) {
    DumpHD(d);
  } else {
    DumpSD(d);
  }
  printf("%s nav, %zu records", format == 2 ? "HD" : "SD", d.size() / size);
  if (d.size() % size) printf(", %zu trailing bytes", d.size() % size);
  printf("\n");
  return 0;
}
