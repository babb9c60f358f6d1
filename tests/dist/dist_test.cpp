// The install package as the user gets it: scripts/make-dist's tarball of this
// cross build. Its entries lie where the box's disk wants them, each file is
// what it claims to be (the plug-in stripped, for the box's CPU and carrying
// its version, the shipped language file, mkufnt's fonts, a static mipsel
// busybox whose find works), the same inputs give the same bytes, and the
// packaged plug-in, unpacked onto the demo disk and run in the mipsel boxsim,
// does exactly what the PC's plug-in does in the PC's boxsim.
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
constexpr size_t E_TYPE = 16, E_MACHINE = 18, E_PHOFF = 28, E_SHOFF = 32;
constexpr size_t E_PHENTSIZE = 42, E_PHNUM = 44, E_SHENTSIZE = 46, E_SHNUM = 48, E_SHSTRNDX = 50;
constexpr size_t ELF_HEADER_SIZE = 52;
static_assert(E_SHSTRNDX + 2 == ELF_HEADER_SIZE, "ELF32 header layout");
constexpr size_t SH_NAME = 0, SH_TYPE = 4, SH_ADDR = 12, SH_OFFSET = 16, SH_SIZE = 20, SH_LINK = 24;
constexpr size_t SECTION_HEADER_SIZE = 40;
constexpr size_t ST_NAME = 0, ST_VALUE = 4, ST_SIZE = 8;
constexpr size_t SYMBOL_SIZE = 16;
constexpr size_t P_TYPE = 0;
constexpr unsigned ET_EXEC = 2, ET_DYN = 3, EM_MIPS = 8, SHT_NOBITS = 8, SHT_DYNSYM = 11, PT_INTERP = 3;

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

// busybox is a static program for the box's CPU whose find lists a real folder
// as the PC's busybox does.
TEST_F(DistPackage, ShipsAStaticMipselBusyboxWithFind) {
  const std::string busybox = Unpacked("ProgramFiles/busybox");
  const Elf bb = ReadElf(busybox);
  EXPECT_TRUE(bb.mipsel32);
  EXPECT_EQ(bb.type, ET_EXEC);
  EXPECT_FALSE(bb.interpreter) << "a program that needs a dynamic loader";
  const std::string dir = work.root() + "/find";
  ASSERT_EQ(0, Shell("mkdir -p " + Quote(dir + "/Sub") + " && touch " + Quote(dir + "/A.rec") + " " +
                     Quote(dir + "/Sub/B.rec") + " " + Quote(dir + "/Sub/B.rec.inf")));
  const std::string args = " find " + Quote(dir) + " -name '*.rec' | sort";
  std::string onBox, onPc;
  ASSERT_EQ(0, Shell(Quote(MORVANTIDE_QEMU_PATH) + " " + Quote(busybox) + args, &onBox));
  ASSERT_EQ(0, Shell("busybox" + args, &onPc));
  EXPECT_EQ(onBox, dir + "/A.rec\n" + dir + "/Sub/B.rec\n");
  EXPECT_EQ(onBox, onPc);
}

// A known divergence: Debian builds its mipsel packages for MIPS32 release 2,
// and the receiver's CPU is release 1 (no ext, ins, seb, seh or wsbh), where
// the packaged busybox stops at its first such instruction. This test expects
// that failure; the day a busybox built for release 1 ships, it fails and
// asks for the todo to go.
TEST_F(DistPackage, BusyboxOnAReleaseOneCpuTodo) {
  const std::string busybox = Quote(Unpacked("ProgramFiles/busybox"));
  const std::string qemu = Quote(MORVANTIDE_QEMU_PATH);
  ASSERT_EQ(0, Shell(qemu + " " + busybox + " true 2>/dev/null"));
  EXPECT_NE(0, Shell(qemu + " -cpu 4Kc " + busybox + " true 2>/dev/null"))
      << "runs on MIPS32 release 1 now: drop the todo and the warning in INSTALL.txt";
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

// Files below a host folder, recursively, as relative paths ("/" after folders).
void ListTree(const std::string &host, const std::string &rel, std::vector<std::string> *out) {
  DIR *d = opendir(host.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out->push_back(rel + name + "/");
      ListTree(host + "/" + name, rel + name + "/", out);
    } else {
      out->push_back(rel + name);
    }
  }
  closedir(d);
  std::sort(out->begin(), out->end());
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
    bool drop = it->first.rfind("screenshots.", 0) == 0;
    for (const char *v : kVolatile) drop = drop || it->first == v;
    it = drop ? report.erase(it) : std::next(it);
  }
  return report;
}

// The demo disk twice, with the package unpacked onto each as INSTALL.txt
// says: the PC's plug-in in the PC's boxsim on one, the packaged plug-in in
// the mipsel boxsim under qemu on the other, each with --disk as on a real
// disk (boxsim links R/bin/find to the PC's busybox, the disk's own one being
// the box's). The same log, the same navs and headers, the same names on the
// disk and the same state left in the firmware.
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
  };
  const Side sides[] = {
      {"pc", kHostBuild + "/bin/boxsim", kHostBuild + "/Morvantide.tap"},
      {"box", BOXSIM_PATH, ""},  // the packaged plug-in, on its disk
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
    std::string cmd = Quote(s.boxsim) + " --root " + Quote(work.root() + "/" + s.name + "-root") + " --disk " +
                      Quote(d) + " --report " + Quote(work.root() + "/" + s.name + ".json");
    for (const std::string &o : options) cmd += " " + o;
    cmd += " " + Quote(tap) + " > " + Quote(work.root() + "/" + s.name + ".out") + " 2>&1";
    ASSERT_EQ(0, Shell(cmd)) << cmd << "\n" << ReadHostFile(work.root() + "/" + s.name + ".out");
  }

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

  std::vector<std::string> pcFiles, boxFiles;
  ListTree(disk["pc"] + "/DataFiles", "", &pcFiles);
  ListTree(disk["box"] + "/DataFiles", "", &boxFiles);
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
