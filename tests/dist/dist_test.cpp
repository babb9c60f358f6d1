// The install package as the user gets it: scripts/make-dist's tarball of this
// cross build. Its entries lie where the box's disk wants them, each file is
// what it claims to be (the plug-in stripped, for the box's CPU and carrying
// its version, the shipped language file, mkufnt's fonts, a static busybox of
// MIPS32 release 1 code whose find and file commands work), the same inputs
// give the same bytes, and the packaged plug-in, unpacked onto the demo disk
// and run in the mipsel boxsim with the packaged busybox's find, does exactly
// what the PC's plug-in does in the PC's boxsim.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_run.h"
#include "tests/support/boxhost.h"
#include "tests/support/command.h"

namespace {

const std::string kDistDir = DIST_TEST_DIR;
const std::string kHostBuild = MORVANTIDE_HOST_BUILD_DIR;
const std::string kSource = MORVANTIDE_SOURCE_DIR;
const char kLogBox[] = "ProgramFiles/Settings/Morvantide/Morvantide.log";
// The CPU the packaged busybox runs on under qemu. qemu's MIPS32 release 1
// CPUs (4Kc, 4KEcR1) have no FPU, which busybox needs at its start (the box's
// kernel stands in for a missing one); 24Kf is release 2 with an FPU, and the
// disassembly shows that busybox uses nothing of release 2.
const char kRunCpu[] = "24Kf";

// ---------------------------------------------------------------- shell

// A word for the shell, whatever it holds.
std::string Quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The one package the fixture made; "" when there is none or more than one.
std::string PackagePath(std::string *version = nullptr) {
  std::string found;
  DIR *d = opendir(kDistDir.c_str());
  if (!d) return "";
  int count = 0;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    static const std::regex kName("Morvantide-([0-9][0-9A-Za-z.]*)-mipsel\\.tar\\.gz");
    std::smatch m;
    if (!std::regex_match(name, m, kName)) continue;
    count++;
    found = kDistDir + "/" + name;
    if (version) *version = m[1];
  }
  closedir(d);
  return count == 1 ? found : "";
}

// ---------------------------------------------------------------- ELF
// Just enough of a 32-bit little-endian ELF file to tell its kind, its
// sections and the bytes of an exported symbol.
constexpr size_t EI_CLASS = 4, EI_DATA = 5;
constexpr size_t E_TYPE = 16, E_MACHINE = 18, E_PHOFF = 28, E_SHOFF = 32, E_FLAGS = 36;
constexpr size_t E_PHENTSIZE = 42, E_PHNUM = 44, E_SHENTSIZE = 46, E_SHNUM = 48, E_SHSTRNDX = 50;
constexpr size_t ELF_HEADER_SIZE = 52;
static_assert(E_SHSTRNDX + 2 == ELF_HEADER_SIZE, "ELF32 header layout");
constexpr size_t SH_NAME = 0, SH_TYPE = 4, SH_ADDR = 12, SH_OFFSET = 16, SH_SIZE = 20, SH_LINK = 24;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr size_t ST_NAME = 0, ST_VALUE = 4, ST_SIZE = 8;
constexpr size_t SYMBOL_SIZE = 16;
constexpr size_t P_TYPE = 0;
constexpr unsigned ET_EXEC = 2, ET_DYN = 3, EM_MIPS = 8, SHT_NOBITS = 8, SHT_DYNSYM = 11, PT_INTERP = 3;
// The ISA the linker recorded from all its inputs: the architecture field of
// e_flags and the level and release in .MIPS.abiflags.
constexpr unsigned EF_MIPS_ARCH = 0xf0000000u, E_MIPS_ARCH_32 = 0x50000000u, E_MIPS_ARCH_32R2 = 0x70000000u;
constexpr unsigned SHT_MIPS_ABIFLAGS = 0x7000002au;
constexpr size_t ABIFLAGS_ISA_LEVEL = 2, ABIFLAGS_ISA_REV = 3;

unsigned GetLE16(const std::string &f, size_t at) {
  return at + 2 <= f.size() ? (unsigned)(unsigned char)f[at] | (unsigned)(unsigned char)f[at + 1] << 8 : 0;
}
unsigned GetLE32(const std::string &f, size_t at) {
  return at + 4 <= f.size() ? GetLE16(f, at) | GetLE16(f, at + 2) << 16 : 0;
}

struct Section {
  std::string name;
  unsigned type, addr, offset, size, link;
};

struct Elf {
  bool mipsel32 = false;  // 32-bit, little-endian, MIPS
  unsigned type = 0;
  unsigned flags = 0;        // e_flags
  bool interpreter = false;  // asks for a dynamic loader
  std::vector<Section> sections;
  std::string bytes;
};

Elf ReadElf(const std::string &path) {
  Elf e;
  e.bytes = ReadHostFile(path);
  const std::string &f = e.bytes;
  if (f.size() < ELF_HEADER_SIZE || f.compare(0, 4, "\x7f" "ELF") != 0) return e;
  e.mipsel32 = f[EI_CLASS] == 1 && f[EI_DATA] == 1 && GetLE16(f, E_MACHINE) == EM_MIPS;
  e.type = GetLE16(f, E_TYPE);
  e.flags = GetLE32(f, E_FLAGS);
  for (unsigned i = 0; i < GetLE16(f, E_PHNUM); i++)
    if (GetLE32(f, GetLE32(f, E_PHOFF) + i * GetLE16(f, E_PHENTSIZE) + P_TYPE) == PT_INTERP) e.interpreter = true;
  const size_t shoff = GetLE32(f, E_SHOFF), shentsize = GetLE16(f, E_SHENTSIZE);
  if (shentsize != SECTION_HEADER_SIZE) return e;
  for (unsigned i = 0; i < GetLE16(f, E_SHNUM); i++) {
    const size_t at = shoff + i * shentsize;
    e.sections.push_back({"", GetLE32(f, at + SH_TYPE), GetLE32(f, at + SH_ADDR), GetLE32(f, at + SH_OFFSET),
                          GetLE32(f, at + SH_SIZE), GetLE32(f, at + SH_LINK)});
  }
  const unsigned strndx = GetLE16(f, E_SHSTRNDX);
  for (unsigned i = 0; i < e.sections.size() && strndx < e.sections.size(); i++) {
    const size_t name = e.sections[strndx].offset + GetLE32(f, shoff + i * shentsize + SH_NAME);
    if (name < f.size()) e.sections[i].name = f.c_str() + name;
  }
  return e;
}

// The bytes of an exported (dynamic) symbol; false when it is not there.
bool ExportedBytes(const Elf &e, const std::string &symbol, std::string *out) {
  const std::string &f = e.bytes;
  for (const Section &s : e.sections) {
    if (s.type != SHT_DYNSYM || s.link >= e.sections.size()) continue;
    const Section &strtab = e.sections[s.link];
    for (size_t at = s.offset; at + SYMBOL_SIZE <= s.offset + s.size; at += SYMBOL_SIZE) {
      const size_t name = strtab.offset + GetLE32(f, at + ST_NAME);
      if (name >= f.size() || symbol != f.c_str() + name) continue;
      const unsigned value = GetLE32(f, at + ST_VALUE), size = GetLE32(f, at + ST_SIZE);
      for (const Section &d : e.sections) {
        if (d.type == SHT_NOBITS || value < d.addr || value + size > d.addr + d.size) continue;
        if (d.offset + (value - d.addr) + size > f.size()) return false;
        *out = f.substr(d.offset + (value - d.addr), size);
        return true;
      }
      return false;
    }
  }
  return false;
}

bool HasSection(const Elf &e, const std::string &prefix) {
  for (const Section &s : e.sections)
    if (s.name.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// ISA level and release of .MIPS.abiflags, "" when there is none.
std::string AbiFlagsIsa(const Elf &e) {
  for (const Section &s : e.sections) {
    if (s.type != SHT_MIPS_ABIFLAGS || s.offset + ABIFLAGS_ISA_REV >= e.bytes.size()) continue;
    return std::to_string((unsigned char)e.bytes[s.offset + ABIFLAGS_ISA_LEVEL]) + "r" +
           std::to_string((unsigned char)e.bytes[s.offset + ABIFLAGS_ISA_REV]);
  }
  return "";
}

// ---------------------------------------------------------------- MIPS code

// Instructions a MIPS32 release 1 CPU does not have, as objdump names them:
// release 2's bit fields, byte swaps, sign extensions, rotations (objdump
// names rotr and rotrv ror and rorv, as the assembler's macros), interrupt
// switches, shadow registers, cache sync, pause and hazard barriers, the upper
// halves of FPU registers, and the FPU's indexed loads and stores, fused
// multiply-adds, reciprocals and 64-bit integer conversions.
const char *const kLaterInstructions[] = {
    "ext", "ins", "seb", "seh", "wsbh", "rotr", "rotrv", "ror", "rorv", "di", "ei", "rdpgpr", "wrpgpr", "synci",
    "pause", "jalr.hb", "jr.hb", "mfhc1", "mthc1", "lwxc1", "ldxc1", "luxc1", "swxc1", "sdxc1", "suxc1", "prefx",
    "madd.s", "madd.d", "madd.ps", "msub.s", "msub.d", "msub.ps", "nmadd.s", "nmadd.d", "nmadd.ps", "nmsub.s",
    "nmsub.d", "nmsub.ps", "recip.s", "recip.d", "rsqrt.s", "rsqrt.d", "cvt.l.s", "cvt.l.d", "cvt.s.l", "cvt.d.l",
    "ceil.l.s", "ceil.l.d", "floor.l.s", "floor.l.d", "round.l.s", "round.l.d", "trunc.l.s", "trunc.l.d"};

// How often each later instruction occurs in a file's code, disassembled as
// release 2 code so that objdump names them; {"(objdump failed)", 1} when it
// cannot be disassembled.
std::map<std::string, int> LaterInstructions(const std::string &path) {
  std::map<std::string, int> found;
  std::string out;
  if (Shell(Quote(MORVANTIDE_OBJDUMP) + " -d -m mips:isa32r2 " + Quote(path), &out) != 0 ||
      out.find("Disassembly of section") == std::string::npos)
    return {{"(objdump failed)", 1}};
  std::istringstream in(out);
  std::string line;
  // "  400120:\t7c0410a0 \twsbh\tv0,a0": address, word, mnemonic, operands.
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');) fields.push_back(c);
    if (fields.size() < 3 || fields[0].empty() || fields[0].back() != ':') continue;
    for (const char *later : kLaterInstructions)
      if (fields[2] == later) found[later]++;
  }
  return found;
}

// ---------------------------------------------------------------- the package

// One entry of the tarball as tar lists it.
struct Entry {
  std::string mode, owner, stamp, name;
};

std::vector<Entry> ListPackage(const std::string &package) {
  std::string out;
  std::vector<Entry> entries;
  if (Shell("TZ=UTC tar -tvzf " + Quote(package) + " --numeric-owner --full-time", &out) != 0) return entries;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Entry e;
    std::string size, date, time;
    fields >> e.mode >> e.owner >> size >> date >> time;
    std::getline(fields >> std::ws, e.name);
    e.stamp = date + " " + time;
    entries.push_back(e);
  }
  return entries;
}

class DistPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    package = PackagePath(&version);
    ASSERT_FALSE(package.empty()) << "one Morvantide-<version>-mipsel.tar.gz in " << kDistDir;
    unpacked = work.root() + "/unpacked";
    ASSERT_EQ(0, Shell("mkdir -p " + Quote(unpacked) + " && tar -xzf " + Quote(package) + " -C " + Quote(unpacked)));
  }
  std::string Unpacked(const std::string &name) const { return unpacked + "/" + name; }

  BoxRoot work;
  std::string package, version, unpacked;
};

const char *const kFonts[] = {"Calibri_10.ufnt", "Calibri_12.ufnt", "Calibri_14.ufnt", "Calibri_16.ufnt",
                              "Calibri_18.ufnt", "Calibri_20.ufnt", "Calibri_20B.ufnt"};

// Every entry where the box's disk keeps it, in name order, owned by 0 with
// the package's one time stamp; programs executable, nothing writable by others.
TEST_F(DistPackage, LaysOutTheBoxDisk) {
  struct Want {
    const char *name;
    const char *mode;
  };
  std::vector<Want> want = {
      {"INSTALL.txt", "-rw-r--r--"},
      {"ProgramFiles/", "drwxr-xr-x"},
      {"ProgramFiles/Morvantide.tap", "-rwxr-xr-x"},
      {"ProgramFiles/Settings/", "drwxr-xr-x"},
      {"ProgramFiles/Settings/Fonts/", "drwxr-xr-x"},
  };
  std::vector<std::string> fontNames;
  for (const char *f : kFonts) fontNames.push_back(std::string("ProgramFiles/Settings/Fonts/") + f);
  for (const std::string &f : fontNames) want.push_back({f.c_str(), "-rw-r--r--"});
  const std::vector<Want> rest = {
      {"ProgramFiles/Settings/Fonts/DejaVu.copyright", "-rw-r--r--"},
      {"ProgramFiles/Settings/Morvantide/", "drwxr-xr-x"},
      {"ProgramFiles/Settings/Morvantide/Morvantide.lng", "-rw-r--r--"},
      {"ProgramFiles/busybox", "-rwxr-xr-x"},
      {"ProgramFiles/busybox.GPL-2", "-rw-r--r--"},
      {"ProgramFiles/busybox.copyright", "-rw-r--r--"},
  };
  want.insert(want.end(), rest.begin(), rest.end());

  const std::vector<Entry> entries = ListPackage(package);
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].mode, want[i].mode);
    EXPECT_EQ(entries[i].owner, "0/0");
    EXPECT_EQ(entries[i].stamp, "2026-01-01 00:00:00");
  }
  // INSTALL.txt tells where each file goes: the paths of the four that the
  // plug-in looks for, the names of the others.
  const std::string install = ReadHostFile(Unpacked("INSTALL.txt"));
  for (const char *path : {"ProgramFiles/Morvantide.tap", "ProgramFiles/Settings/Morvantide/Morvantide.lng",
                           "ProgramFiles/busybox", "ProgramFiles/Settings/Fonts/Calibri_10.ufnt"})
    EXPECT_NE(install.find(path), std::string::npos) << path;
  for (const Want &w : want) {
    const std::string name = w.name;
    const std::string file = name.substr(name.rfind('/') + 1);
    if (file.empty() || file == "INSTALL.txt" || file.rfind("Calibri_", 0) == 0) continue;
    EXPECT_NE(install.find(file), std::string::npos) << name;
  }
  EXPECT_NE(install.find("Calibri_10.ufnt ... Calibri_20B.ufnt"), std::string::npos);
  EXPECT_NE(install.find("Morvantide " + version), std::string::npos);
}

// The plug-in for the box's CPU, stripped to what the firmware needs: its
// exported entry points and identification blocks, the version block being
// the one in the package's name.
TEST_F(DistPackage, ShipsTheStrippedPluginOfItsVersion) {
  const Elf tap = ReadElf(Unpacked("ProgramFiles/Morvantide.tap"));
  EXPECT_TRUE(tap.mipsel32);
  EXPECT_EQ(tap.type, ET_DYN);
  EXPECT_FALSE(HasSection(tap, ".symtab"));
  EXPECT_FALSE(HasSection(tap, ".debug"));
  std::string block;
  ASSERT_TRUE(ExportedBytes(tap, "TAP_ProgramVersion", &block));
  EXPECT_EQ(std::string(block.c_str()), "V" + version);
  for (const char *symbol : {"__TAP_Init_", "TAP_Main", "TAP_EventHandler", "TAP_ProgramName", "TAP_ID", "TAP_Header"}) {
    std::string bytes;
    EXPECT_TRUE(ExportedBytes(tap, symbol, &bytes)) << symbol;
  }
  ASSERT_TRUE(ExportedBytes(tap, "TAP_Header", &block));
  EXPECT_EQ(block.substr(0, 8), "TFAPMIPS");
  // The stripped plug-in is the cross build's, not another one.
  const Elf built = ReadElf(std::string(MORVANTIDE_BUILD_DIR) + "/Morvantide.tap");
  ASSERT_TRUE(HasSection(built, ".symtab")) << "the build's own plug-in is not stripped";
  std::string builtText, shippedText;
  for (const Section &s : built.sections)
    if (s.name == ".text") builtText = built.bytes.substr(s.offset, s.size);
  for (const Section &s : tap.sections)
    if (s.name == ".text") shippedText = tap.bytes.substr(s.offset, s.size);
  EXPECT_FALSE(builtText.empty());
  EXPECT_TRUE(builtText == shippedText) << "the code differs from the build's plug-in";
}

// The language file and the fonts are the ones the repository and mkufnt
// make; the licences lie beside what they cover.
TEST_F(DistPackage, ShipsTheLanguageFileFontsAndLicences) {
  EXPECT_EQ(ReadHostFile(Unpacked("ProgramFiles/Settings/Morvantide/Morvantide.lng")),
            ReadHostFile(kSource + "/data/Morvantide.lng"));
  const std::string fresh = work.root() + "/fonts";
  ASSERT_EQ(0, Shell(Quote(kHostBuild + "/bin/mkufnt") + " --standard " + Quote(fresh) + " > /dev/null"));
  for (const char *f : kFonts) {
    SCOPED_TRACE(f);
    const std::string shipped = ReadHostFile(Unpacked("ProgramFiles/Settings/Fonts/") + f);
    EXPECT_EQ(shipped.substr(0, 4), "UFNT");
    EXPECT_TRUE(shipped == ReadHostFile(fresh + "/" + f));
  }
  struct Licence {
    const char *file;
    const char *mentions;
  };
  static const Licence kLicences[] = {
      {"ProgramFiles/busybox.copyright", "BusyBox"},
      {"ProgramFiles/busybox.GPL-2", "GNU GENERAL PUBLIC LICENSE\n                       Version 2"},
      {"ProgramFiles/Settings/Fonts/DejaVu.copyright", "Bitstream Vera"},
  };
  for (const Licence &l : kLicences)
    EXPECT_NE(ReadHostFile(Unpacked(l.file)).find(l.mentions), std::string::npos) << l.file;
}

// The packaged busybox run on the box's CPU under qemu, as a shell word.
std::string OnTheBox(const std::string &busybox) {
  return Quote(MORVANTIDE_QEMU_PATH) + " -cpu " + kRunCpu + " " + Quote(busybox);
}

// The finder of later instructions sees what the compiler puts there: the
// same small functions compiled for release 2 hold the instructions release 2
// has for them and are marked so, compiled for release 1 they hold none.
TEST(MipsCode, LaterInstructionsShowInReleaseTwoCodeOnly) {
  BoxRoot work;
  const std::string c = work.root() + "/later.c";
  ASSERT_EQ(0, Shell("printf '%s\\n' "
                     "'unsigned swap(unsigned x) { return __builtin_bswap32(x); }' "
                     "'int byte(int x) { return (signed char)x; }' "
                     "'int half(int x) { return (short)x; }' "
                     "'unsigned field(unsigned x) { return (x >> 3) & 0x1f; }' "
                     "'struct bits { unsigned a : 3, b : 5, c : 24; };' "
                     "'void put(struct bits *p, unsigned v) { p->b = v; }' "
                     "'unsigned turn(unsigned x, unsigned n) { return (x >> n) | (x << (32 - n)); }' > " +
                     Quote(c)));
  struct Case {
    const char *march;
    unsigned arch;
    std::vector<std::string> want;  // later instructions found, in name order
  };
  const Case cases[] = {
      {"mips32r2", E_MIPS_ARCH_32R2, {"ext", "ins", "ror", "rorv", "seb", "seh", "wsbh"}},
      {"mips32", E_MIPS_ARCH_32, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.march);
    const std::string o = work.root() + "/later-" + k.march + ".o";
    ASSERT_EQ(0, Shell(Quote(MORVANTIDE_CROSS_CC) + " -O2 -march=" + k.march + " -c -o " + Quote(o) + " " + Quote(c)));
    std::vector<std::string> found;
    for (const auto &f : LaterInstructions(o)) found.push_back(f.first);
    EXPECT_EQ(found, k.want);
    EXPECT_EQ(ReadElf(o).flags & EF_MIPS_ARCH, k.arch);
  }
}

// busybox is a static program of MIPS32 release 1 code: the linker marked it
// so from all it took in (the C library's and the compiler's helpers too), and
// its code holds no instruction of a later release.
TEST_F(DistPackage, ShipsAStaticReleaseOneBusybox) {
  const Elf bb = ReadElf(Unpacked("ProgramFiles/busybox"));
  EXPECT_TRUE(bb.mipsel32);
  EXPECT_EQ(bb.type, ET_EXEC);
  EXPECT_FALSE(bb.interpreter) << "a program that needs a dynamic loader";
  EXPECT_EQ(bb.flags & EF_MIPS_ARCH, E_MIPS_ARCH_32) << std::hex << bb.flags;
  EXPECT_EQ(AbiFlagsIsa(bb), "32r1");
  EXPECT_TRUE(HasSection(bb, ".text"));
  const std::map<std::string, int> none;
  EXPECT_EQ(LaterInstructions(Unpacked("ProgramFiles/busybox")), none);
  // INSTALL.txt names the source package and version it was built from, as
  // the build recorded them, and the script that builds it again.
  const std::string source = ReadHostFile(std::string(MORVANTIDE_BUILD_DIR) + "/busybox/source");
  const size_t space = source.find(' ');
  ASSERT_NE(space, std::string::npos) << source;
  const std::string package = source.substr(0, space), version = source.substr(space + 1, source.size() - space - 2);
  EXPECT_EQ(package, "busybox");
  const std::string install = ReadHostFile(Unpacked("INSTALL.txt"));
  EXPECT_NE(install.find("package busybox, version " + version + ","), std::string::npos) << version;
  EXPECT_NE(install.find("scripts/build-busybox"), std::string::npos);
  EXPECT_EQ(install.find("release 2"), std::string::npos) << "a warning of a busybox for release 2";
}

// find, with the options the plug-in gives it (a pass over a folder tree or
// over one folder, on one file system or not), lists a real folder as the
// PC's busybox does: regular files named *.rec and anything named *.mpg, in
// folders, behind spaces and quotes, never a folder named *.rec.
TEST_F(DistPackage, ShipsAStaticMipselBusyboxWithFind) {
  const std::string busybox = Unpacked("ProgramFiles/busybox");
  const std::string dir = work.root() + "/find";
  ASSERT_EQ(0, Shell("mkdir -p " + Quote(dir + "/Sub/Deep") + " " + Quote(dir + "/X.rec") + " " +
                     Quote(dir + "/Z.mpg") + " && cd " + Quote(dir) +
                     " && touch A.rec B.mpg notes.txt A.rec.inf Sub/C.rec Sub/C.rec.nav Sub/Deep/D.mpg"
                     " \"Sub/it's a film.rec\""));
  struct Case {
    const char *options;  // as the plug-in's find command has them
    std::vector<std::string> want;
  };
  const std::vector<std::string> all = {"/A.rec", "/B.mpg", "/Sub/C.rec", "/Sub/Deep/D.mpg", "/Sub/it's a film.rec",
                                        "/Z.mpg"};
  const std::vector<std::string> top = {"/A.rec", "/B.mpg", "/Z.mpg"};
  const Case cases[] = {
      {" -type f -name \"*.rec\" -o -name \"*.mpg\" -xdev", all},
      {" -type f -name \"*.rec\" -o -name \"*.mpg\"", all},
      {" -type f -name \"*.rec\" -o -name \"*.mpg\" -maxdepth 1 -xdev", top},
      {" -type f -name \"*.rec\" -o -name \"*.mpg\" -maxdepth 1", top},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.options);
    const std::string args = " find " + Quote(dir) + k.options + " | LC_ALL=C sort";
    std::string onBox, onPc, want;
    ASSERT_EQ(0, Shell(OnTheBox(busybox) + args, &onBox));
    ASSERT_EQ(0, Shell("busybox" + args, &onPc));
    for (const std::string &w : k.want) want += dir + w + "\n";
    EXPECT_EQ(onBox, want);
    EXPECT_EQ(onBox, onPc);
  }
}

// The commands the plug-in runs (mkdir -p, mv -n, rm -f, chmod, kill) and
// those a user reaches for at the box's shell do their job on real files and
// a real process, each in a folder of its own; bb is the packaged busybox.
TEST_F(DistPackage, BusyboxCommandsDoTheirJob) {
  const std::string busybox = Unpacked("ProgramFiles/busybox");
  struct Case {
    const char *name;
    const char *script;  // exits 0 when the command did its job
  };
  static const Case kCases[] = {
      {"mkdir -p makes every folder of the path", "bb mkdir -p a/b/c && test -d a/b/c"},
      {"mkdir -p over a path that is there", "mkdir -p a/b && bb mkdir -p a/b && test -d a/b"},
      {"mkdir without -p needs the parent", "! bb mkdir x/y 2>/dev/null && ! test -e x"},
      {"mv -n moves to a free name", "echo new > n && mkdir d && bb mv -n n d/ && test \"$(cat d/n)\" = new && "
                                     "! test -e n"},
      {"mv -n keeps a taken name", "echo new > n && mkdir d && echo old > d/n && bb mv -n n d/; "
                                   "test \"$(cat d/n)\" = old && test \"$(cat n)\" = new"},
      {"mv -n moves a folder's files", "mkdir s t && touch s/a s/b && echo old > t/b && bb mv -n s/a s/b t/; "
                                       "test -f t/a && ! test -e s/a && test \"$(cat t/b)\" = old && test -f s/b"},
      {"rm -f of a missing file succeeds", "bb rm -f gone && ! test -e gone"},
      {"rm -f removes a read-only file", "touch f && chmod 0444 f && bb rm -f f && ! test -e f"},
      {"rm -f leaves a folder", "mkdir d && ! bb rm -f d 2>/dev/null && test -d d"},
      {"chmod 755", "touch f && chmod 600 f && bb chmod 755 f && test \"$(stat -c %a f)\" = 755"},
      {"chmod of a missing file fails", "! bb chmod 755 gone 2>/dev/null"},
      {"kill stops a process with TERM", "sleep 30 & p=$!; bb kill $p; wait $p; test $? -eq 143"},
      {"kill -9", "sleep 30 & p=$!; bb kill -9 $p; wait $p; test $? -eq 137"},
      {"sh runs a script", "test \"$(bb sh -c 'x=6; for i in 1 2 3; do x=$((x + i)); done; echo $x')\" = 12"},
      {"cp, ln -s, cat and ls", "echo hi > a && bb cp a b && bb ln -s b c && test \"$(bb cat c)\" = hi && "
                                "test \"$(bb ls | tr '\\n' ' ')\" = 'a b c '"},
  };
  int i = 0;
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    const std::string dir = work.root() + "/commands-" + std::to_string(i++);
    ASSERT_EQ(0, Shell("mkdir -p " + Quote(dir)));
    const std::string script = "bb() { " + OnTheBox(busybox) + " \"$@\"; }; " + k.script;
    const std::string cmd = "cd " + Quote(dir) + " && sh -c " + Quote(script);
    EXPECT_EQ(0, Shell(cmd)) << k.script;
  }
}

// A known divergence of the test bench, not of the package: qemu's MIPS32
// release 1 CPUs have no FPU, and the C library's start saves the FPU's
// registers (setjmp, built for a CPU with an FPU or a kernel that emulates
// one, as the box's does). There busybox stops at that FPU instruction, never
// at an instruction of release 2. The day qemu's 4Kc runs it, this test fails
// and asks for the todo to go.
TEST_F(DistPackage, BusyboxOnAReleaseOneCpuWithoutFpuTodo) {
  const std::string busybox = Unpacked("ProgramFiles/busybox");
  const std::string trace = work.root() + "/4Kc.log";
  ASSERT_EQ(0, Shell(OnTheBox(busybox) + " true 2>/dev/null"));
  EXPECT_NE(0, Shell(Quote(MORVANTIDE_QEMU_PATH) + " -cpu 4Kc -d in_asm,nochain -D " + Quote(trace) + " " +
                     Quote(busybox) + " true 2>/dev/null"))
      << "runs on qemu's MIPS32 release 1 CPU now: drop the todo";
  // The last instruction qemu took in: "0x0042769c:  sdc1\t$f20,56(a0)".
  std::istringstream in(ReadHostFile(trace));
  std::string line, last;
  while (std::getline(in, line))
    if (line.rfind("0x", 0) == 0) last = line;
  std::smatch m;
  static const std::regex kInstruction("^0x[0-9a-f]+:\\s+(\\S+)(\\s.*)?");
  ASSERT_TRUE(std::regex_match(last, m, kInstruction)) << last;
  const std::string mnemonic = m[1];
  static const char *const kFpuTransfers[] = {"sdc1", "ldc1", "swc1", "lwc1", "mfc1", "mtc1", "cfc1", "ctc1"};
  EXPECT_NE(std::find(std::begin(kFpuTransfers), std::end(kFpuTransfers), mnemonic), std::end(kFpuTransfers))
      << last;
}

// make-dist gives the same bytes again for the same inputs.
TEST_F(DistPackage, IsTheSameForTheSameInputs) {
  const std::string again = work.root() + "/again";
  const std::string cmd = "SOURCE_DATE_EPOCH=" DIST_EPOCH " " + Quote(kSource + "/scripts/make-dist") + " --host " +
                          Quote(kHostBuild) + " --target " + Quote(MORVANTIDE_BUILD_DIR) + " --out " +
                          Quote(again) + " > /dev/null 2>&1";
  ASSERT_EQ(0, Shell(cmd)) << cmd;
  const std::string name = package.substr(package.rfind('/'));
  EXPECT_TRUE(ReadHostFile(package) == ReadHostFile(again + name));
}

// ---------------------------------------------------------------- on the box

// The log as two runs can be compared: without time stamps, the throughput
// figures (real time) masked, and the lines a worker thread writes while the
// state machine waits for it taken as a set: such a stretch begins at each
// recording's line and at each state but the waiting ones.
std::vector<std::string> ComparableLog(const std::string &text) {
  static const std::regex kThroughput(", [0-9.]+ MB/min, Ratio=[0-9.]+x");
  static const char *const kWaiting[] = {"STATE_MvtWaitForThread", "STATE_RCNWaitThread", "STATE_TrimwellerWait"};
  std::vector<std::string> out, stretch;
  auto flush = [&]() {
    std::sort(stretch.begin(), stretch.end());
    out.insert(out.end(), stretch.begin(), stretch.end());
    stretch.clear();
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    line = std::regex_replace(line.size() >= 20 ? line.substr(20) : line, kThroughput, ", * MB/min, Ratio=*x");
    bool waiting = false;
    for (const char *w : kWaiting) waiting = waiting || line == w;
    if (line.rfind("Processing ", 0) == 0 || (line.rfind("STATE_", 0) == 0 && !waiting)) flush();
    stretch.push_back(line);
  }
  flush();
  return out;
}

bool EndsWith(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// What a run leaves in boxsim's report, without what depends on real time or
// on where the run lives.
FlatJson ComparableReport(const std::string &path) {
  FlatJson report;
  EXPECT_TRUE(ParseFlatJson(ReadHostFile(path), &report)) << path;
  for (auto it = report.begin(); it != report.end();) {
    static const char *const kVolatile[] = {"plugin", "root", "simulated_seconds", "ticks", "idle_events",
                                            "console_messages"};
    // How often each faultable call was made follows the timing of the
    // plug-in's threads, not what the run did.
    bool drop = it->first.rfind("screenshots.", 0) == 0 || it->first.rfind("calls.", 0) == 0;
    for (const char *v : kVolatile) drop = drop || it->first == v;
    it = drop ? report.erase(it) : std::next(it);
  }
  return report;
}

// The demo disk twice, with the package unpacked onto each as INSTALL.txt
// says: the PC's plug-in in the PC's boxsim on one, the packaged plug-in in
// the mipsel boxsim under qemu on the other, each with --disk as on a real
// disk. On the PC R/bin/find is the PC's busybox (boxsim links it); on the box
// it runs the disk's own busybox under qemu, as the box runs it. The same log,
// the same navs and headers, the same names on the disk and the same state
// left in the firmware.
TEST_F(DistPackage, RunsOnTheBoxAsThePluginDoesOnThePc) {
  const std::string master = work.root() + "/demo";
  const std::string make = Quote(kHostBuild + "/bin/mkdemo") + " " + Quote(master) + " --cache " +
                           Quote(std::string(MORVANTIDE_BUILD_DIR) + "/demo-cache") + " > /dev/null";
  ASSERT_EQ(0, Shell(make)) << make;
  std::vector<std::string> options = {"--speed", "0", "--clock", "\"2026-12-22 10:00\"", "--uptime", "600",
                                      "--max-seconds", "900", "--script", Quote(master + "/demo.script")};
  std::istringstream demoOptions(ReadHostFile(master + "/demo.options"));
  for (std::string o; demoOptions >> o;) options.push_back(Quote(o));

  struct Side {
    const char *name;
    std::string boxsim, tap;
    bool diskFind;  // R/bin/find runs the packaged busybox
  };
  const Side sides[] = {
      {"pc", kHostBuild + "/bin/boxsim", kHostBuild + "/Morvantide.tap", false},
      {"box", BOXSIM_PATH, "", true},  // the packaged plug-in, on its disk
  };
  std::map<std::string, std::string> disk;
  for (const Side &s : sides) {
    SCOPED_TRACE(s.name);
    const std::string d = work.root() + "/" + s.name + "-disk";
    disk[s.name] = d;
    // An identical copy (time stamps kept: rebuilt headers take them) with the
    // package on it. The decrypt window lies in the night, so that the plan
    // does not hang on how long the slower run takes in simulated time.
    ASSERT_EQ(0, Shell("cp -a " + Quote(master + "/mnt/hd") + " " + Quote(d) + " && tar -xzf " + Quote(package) +
                       " -C " + Quote(d) + " ProgramFiles && printf 'AutoDescrambleTimeStart=0200\\r\\n"
                       "AutoDescrambleTimeEnd=0400\\r\\n' >> " +
                       Quote(d + "/ProgramFiles/Settings/Morvantide/Morvantide.ini")));
    const std::string tap = s.tap.empty() ? d + "/ProgramFiles/Morvantide.tap" : s.tap;
    const std::string root = work.root() + "/" + s.name + "-root";
    if (s.diskFind) {
      // A PC program that the plug-in's find command can start, noting each start.
      const std::string find = root + "/bin/find";
      ASSERT_EQ(0, Shell("mkdir -p " + Quote(root + "/bin") + " && printf '%s\\n' '#!/bin/sh' " +
                         Quote("echo started >> " + Quote(work.root() + "/disk-find.starts")) + " " +
                         Quote("exec " + OnTheBox(d + "/ProgramFiles/busybox") + " find \"$@\"") + " > " +
                         Quote(find) + " && chmod 755 " + Quote(find)));
    }
    std::string cmd = Quote(s.boxsim) + " --root " + Quote(root) + " --disk " +
                      Quote(d) + " --report " + Quote(work.root() + "/" + s.name + ".json");
    for (const std::string &o : options) cmd += " " + o;
    cmd += " " + Quote(tap) + " > " + Quote(work.root() + "/" + s.name + ".out") + " 2>&1";
    ASSERT_EQ(0, Shell(cmd)) << cmd << "\n" << ReadHostFile(work.root() + "/" + s.name + ".out");
  }

  // The plug-in ran the disk's busybox for its file list.
  EXPECT_NE(ReadHostFile(work.root() + "/disk-find.starts").find("started\n"), std::string::npos);

  const FlatJson pcReport = ComparableReport(work.root() + "/pc.json");
  EXPECT_EQ(pcReport.at("tap_exit_called"), "true");
  EXPECT_EQ(pcReport.at("autodecrypt.planned"), "true");
  EXPECT_TRUE(pcReport == ComparableReport(work.root() + "/box.json"));

  const std::string pcText = ReadHostFile(disk["pc"] + "/" + kLogBox);
  ASSERT_TRUE(EndsWith(pcText, " -------------------------------\r\n")) << "the run did not end";
  const std::vector<std::string> pcLog = ComparableLog(pcText);
  const std::vector<std::string> boxLog = ComparableLog(ReadHostFile(disk["box"] + "/" + kLogBox));
  EXPECT_EQ(std::count_if(pcLog.begin(), pcLog.end(),
                          [](const std::string &l) { return l.find("nav successfully created") != std::string::npos; }),
            5);
  for (size_t i = 0; i < std::max(pcLog.size(), boxLog.size()); i++) {
    const std::string a = i < pcLog.size() ? pcLog[i] : "(end)", b = i < boxLog.size() ? boxLog[i] : "(end)";
    if (a != b) {
      ADD_FAILURE() << "log line " << i + 1 << " differs:\n  pc:  " << a << "\n  box: " << b;
      break;
    }
  }

  const std::vector<std::string> pcFiles = HostTree(disk["pc"] + "/DataFiles");
  const std::vector<std::string> boxFiles = HostTree(disk["box"] + "/DataFiles");
  EXPECT_EQ(pcFiles, boxFiles);
  int compared = 0;
  for (const std::string &f : pcFiles) {
    if (!EndsWith(f, ".nav") && !EndsWith(f, ".inf")) continue;
    SCOPED_TRACE(f);
    const std::string a = ReadHostFile(disk["pc"] + "/DataFiles/" + f);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == ReadHostFile(disk["box"] + "/DataFiles/" + f)) << "differs";
    compared++;
  }
  EXPECT_GE(compared, 20);
}

}  // namespace
