// The cross-built plug-in as the firmware loads it: a 32-bit little-endian
// MIPS shared object that names libtap.so as its one needed library, binds
// every symbol at load time, shows only its entry points and identification
// blocks, and holds only MIPS32 release 1 instructions. Read with the cross
// binutils and loaded with dlopen in this bare mipsel process.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"

namespace {

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string Tap() { return MORVANTIDE_TAP_PATH; }

// Dynamic symbols of the plug-in: "U name" for imports, "T name" etc. for
// definitions (nm's letters).
std::vector<std::pair<char, std::string>> DynamicSymbols() {
  std::vector<std::pair<char, std::string>> out;
  std::string nm = std::string(CROSS_READELF);
  nm.replace(nm.rfind("readelf"), 7, "nm");
  for (const std::string &l : Lines(CommandOutput("'" + nm + "' -D '" + Tap() + "'"))) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    if (w.size() >= 2 && w[w.size() - 2].size() == 1) out.push_back({w[w.size() - 2][0], w.back()});
  }
  return out;
}

TEST(TargetTapFile, IsA32BitLittleEndianMipsSharedObject) {
  FILE *f = fopen(Tap().c_str(), "rb");
  ASSERT_NE(f, nullptr) << Tap();
  Elf32_Ehdr eh;
  ASSERT_EQ(fread(&eh, sizeof eh, 1, f), 1u);
  fclose(f);
  EXPECT_EQ(memcmp(eh.e_ident, ELFMAG, SELFMAG), 0);
  EXPECT_EQ(eh.e_ident[EI_CLASS], ELFCLASS32);
  EXPECT_EQ(eh.e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(eh.e_type, ET_DYN);
  EXPECT_EQ(eh.e_machine, EM_MIPS);
  EXPECT_TRUE(eh.e_flags & EF_MIPS_PIC) << std::hex << eh.e_flags;
  // The ABI field of the flags (bits 12-15): 1 is o32, the receiver's ABI.
  EXPECT_EQ(eh.e_flags & 0xF000u, 0x1000u) << std::hex << eh.e_flags;
}

TEST(TargetTapFile, NeedsOnlyLibtapAndNoSymbolVersions) {
  std::vector<std::string> needed;
  for (const std::string &l : Lines(CommandOutput("'" CROSS_READELF "' -d '" + Tap() + "'"))) {
    size_t at = l.find("(NEEDED)");
    if (at != std::string::npos) needed.push_back(l.substr(l.find('[') + 1, l.find(']') - l.find('[') - 1));
    EXPECT_EQ(l.find("(RPATH)"), std::string::npos) << l;
    EXPECT_EQ(l.find("(RUNPATH)"), std::string::npos) << l;
  }
  EXPECT_EQ(needed, std::vector<std::string>{"libtap.so"})
      << "the firmware's process brings the C library; a glibc name (libc.so.6, libgcc_s.so.1, "
         "libstdc++.so.6, libatomic.so.1) would not load on the receiver's uClibc";
  std::string versions = CommandOutput("'" CROSS_READELF "' -V '" + Tap() + "'");
  EXPECT_NE(versions.find("No version information found"), std::string::npos) << versions;
}

TEST(TargetTapFile, ShowsOnlyItsEntryPointsAndIdentificationBlocks) {
  const std::set<std::string> kExported = {
      "__TAP_Init_",        "TAP_Main",   "TAP_EventHandler", "TAP_ProgramName",
      "TAP_ProgramVersion", "TAP_Description", "TAP_EtcStr",  "TAP_AuthorName",
      "TAP_ID",             "TAP_Header"};
  std::set<std::string> defined;
  for (auto &s : DynamicSymbols()) {
    if (s.first == 'U' || s.first == 'w' || s.first == 'v') {
      // Imports: the TAP API and plain C functions, never the C++ runtime,
      // libgcc_s or libatomic.
      EXPECT_NE(s.second.compare(0, 2, "_Z"), 0) << s.second;
      EXPECT_EQ(s.second.find("__cxa_"), std::string::npos) << s.second;
      EXPECT_EQ(s.second.find("_Unwind_"), std::string::npos) << s.second;
      EXPECT_EQ(s.second.find("__atomic_"), std::string::npos) << s.second;
      EXPECT_EQ(s.second.find("__sync_"), std::string::npos) << s.second;
    } else {
      defined.insert(s.second);
    }
  }
  EXPECT_EQ(defined, kExported);
}

// MIPS32 release 2 added these; the receiver's core is release 1.
TEST(TargetTapFile, HoldsOnlyMips32Release1Instructions) {
  const std::set<std::string> kRelease2 = {"ext",   "ins",   "seb",    "seh",    "wsbh",
                                            "rotr",  "rotrv", "di",     "ei",     "rdpgpr",
                                            "wrpgpr", "synci", "mfhc1",  "mthc1",  "jalr.hb",
                                            "jr.hb", "lwxc1", "swxc1",  "ldxc1",  "sdxc1",
                                            "luxc1", "suxc1", "madd.s", "madd.d", "msub.s",
                                            "msub.d", "nmadd.s", "nmadd.d", "nmsub.s", "nmsub.d",
                                            "cvt.l.s", "cvt.l.d", "cvt.s.l", "cvt.d.l"};
  size_t instructions = 0;
  std::map<std::string, int> found;
  for (const std::string &l : Lines(CommandOutput("'" CROSS_OBJDUMP "' -d --no-show-raw-insn '" + Tap() + "'"))) {
    // "   2e88:\tlw\tv0,0(a0)"
    size_t tab = l.find(":\t");
    if (tab == std::string::npos || l[0] != ' ') continue;
    std::string op = l.substr(tab + 2);
    op = op.substr(0, op.find_first_of("\t "));
    instructions++;
    if (kRelease2.count(op)) found[op]++;
  }
  EXPECT_GT(instructions, 10000u) << "the disassembly was read";
  for (auto &f : found) ADD_FAILURE() << f.second << " x " << f.first;
}

TEST(TargetTapFile, LoadsWithEverySymbolBoundAndHandsOverItsEntryPoints) {
  void *h = dlopen(Tap().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  typedef int (*InitFn)(void *);
  InitFn init = (InitFn)dlsym(h, "__TAP_Init_");
  ASSERT_NE(init, nullptr);
  void *record[2] = {nullptr, nullptr};
  EXPECT_EQ(init(record), 0);
  EXPECT_EQ(record[0], dlsym(h, "TAP_Main"));
  EXPECT_EQ(record[1], dlsym(h, "TAP_EventHandler"));
  EXPECT_NE(record[0], nullptr);
  // Nothing of the plug-in's own code is reachable by name.
  EXPECT_EQ(dlsym(h, "MorvantideMain"), nullptr);
  EXPECT_EQ(dlsym(h, "BoxPath"), nullptr);
  dlclose(h);
}

// Without the firmware's libtap.so the plug-in must not load: it names the
// library, so the loader looks for it. Each case is a fresh mipsel process
// (the loader reads its library path once).
TEST(TargetTapFile, LoadsOnlyWhereLibtapIsFound) {
  struct Case {
    const char *name;
    const char *libraryPath;
    int status;
    const char *says;
  } const kCases[] = {
      {"beside the stand-in libtap.so", LIBTAP_DIR, 0, "loaded"},
      {"without any libtap.so", "/nonexistent", 1, "libtap.so: cannot open shared object file"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string cmd = std::string("'") + QEMU_PATH + "' -L '" + TARGET_SYSROOT +
                      "' -E LD_LIBRARY_PATH='" + c.libraryPath + "' '" + LOADTAP_PATH + "' '" + Tap() +
                      "'; echo \"status $?\"";
    std::string out = CommandOutput(cmd);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_NE(out.find("status " + std::to_string(c.status)), std::string::npos) << out;
  }
}

}  // namespace
