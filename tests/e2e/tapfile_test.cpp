// The identification blocks as the loader finds them: read by symbol name
// from the dynamic symbol table of the built plug-in file, not from memory.
#include <elf.h>
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Symbol {
  uint64_t fileOffset;
  uint64_t size;
};

// Exported data symbols of an ELF shared object by name, with the file
// offset of their bytes (found through the section that holds them).
template <typename Ehdr, typename Shdr, typename Sym>
std::map<std::string, Symbol> DynamicSymbols(const std::string &file) {
  std::map<std::string, Symbol> out;
  if (file.size() < sizeof(Ehdr)) return out;
  Ehdr eh;
  memcpy(&eh, file.data(), sizeof eh);
  // Headers are copied out with memcpy because the file bytes carry no alignment guarantee for
  // these structs. An entry that would run past the end of the file comes back all zero, so its
  // type is SHT_NULL and the SHT_DYNSYM test below skips it.
  auto section = [&](size_t i) {
    Shdr sh;
    memset(&sh, 0, sizeof sh);
    size_t at = (size_t)eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= file.size()) memcpy(&sh, file.data() + at, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; i++) {
    Shdr symtab = section(i);
    if (symtab.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the index of the string table that holds its names.
    Shdr strtab = section(symtab.sh_link);
    for (size_t at = (size_t)symtab.sh_offset; at + sizeof(Sym) <= symtab.sh_offset + symtab.sh_size;
         at += sizeof(Sym)) {
      Sym sym;
      memcpy(&sym, file.data() + at, sizeof sym);
      // Imports have no bytes here, and reserved indexes such as SHN_ABS name no real section, so
      // neither can be given a file offset.
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= eh.e_shnum) continue;
      Shdr home = section(sym.st_shndx);
      // A NOBITS section (.bss) takes up no space in the file, so there is nothing to read for its
      // symbols.
      if (home.sh_type == SHT_NOBITS) continue;
      size_t nameAt = (size_t)strtab.sh_offset + sym.st_name;
      if (nameAt >= file.size()) continue;
      std::string name(file.data() + nameAt);
      // The symbol's distance into its section is the same in memory and in the file: value 0x2040
      // in a section at address 0x2000 and offset 0x1000 gives 0x1040.
      out[name] = {home.sh_offset + (sym.st_value - home.sh_addr), sym.st_size};
    }
  }
  return out;
}

}  // namespace

TEST(TapFile, IdentificationBlocks) {
  std::ifstream in(MORVANTIDE_TAP_PATH, std::ios::binary);
  ASSERT_TRUE(in) << MORVANTIDE_TAP_PATH;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string file = bytes.str();
  ASSERT_GT(file.size(), (size_t)EI_NIDENT);
  ASSERT_EQ(memcmp(file.data(), ELFMAG, SELFMAG), 0);
  std::map<std::string, Symbol> syms =
      file[EI_CLASS] == ELFCLASS64 ? DynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file)
                                   : DynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
  // Returns an empty string when the symbol is absent or its bytes would pass the end of the file;
  // callers assert the length before they index into the result.
  auto Block = [&](const char *name, uint64_t size) {
    auto it = syms.find(name);
    EXPECT_NE(it, syms.end()) << name << " is not exported";
    if (it == syms.end()) return std::string();
    EXPECT_EQ(it->second.size, size) << name;
    if (it->second.fileOffset + size > file.size()) return std::string();
    return file.substr((size_t)it->second.fileOffset, (size_t)size);
  };
  // A failed ASSERT leaves only this lambda, so the remaining blocks are still checked.
  auto Text = [&](const char *name, uint64_t size, const char *want) {
    SCOPED_TRACE(name);
    std::string block = Block(name, size);
    ASSERT_EQ(block.size(), size);
    size_t len = strlen(want);
    EXPECT_EQ(block.substr(0, len), want);
    // NUL-padded to the end.
    EXPECT_EQ(block.find_first_not_of('\0', len), std::string::npos);
  };

  struct Case {
    const char *name;
    uint64_t size;
    const char *text;  // null: any non-empty text
  };
  static const Case kCases[] = {
      {"TAP_ProgramName", 64, "Morvantide/Quorrel V7.1"},
      {"TAP_ProgramVersion", 64, "V7.1"},
      {"TAP_EtcStr", 64, "Jan 27 2018"},
      {"TAP_Description", 128, nullptr},
      {"TAP_AuthorName", 64, nullptr},
  };
  for (const Case &c : kCases) {
    if (c.text) {
      Text(c.name, c.size, c.text);
    } else {
      SCOPED_TRACE(c.name);
      std::string block = Block(c.name, c.size);
      ASSERT_EQ(block.size(), c.size);
      EXPECT_NE(block[0], '\0');
      // A NUL in the last byte means the text is terminated inside its block, at most 127
      // characters in one of 128.
      EXPECT_EQ(block.back(), '\0');
    }
  }

  std::string header = Block("TAP_Header", 32);
  ASSERT_EQ(header.size(), 32u);
  EXPECT_EQ(header.substr(0, 8), "TFAPMIPS");
  // The explicit length keeps the three NULs, which a plain literal would lose.
  EXPECT_EQ(header.substr(8, 4), std::string("\x10\0\0\0", 4));
  EXPECT_EQ(header.find_first_not_of('\0', 12), std::string::npos);

  // The id is a fixed non-zero word.
  std::string id = Block("TAP_ID", 4);
  ASSERT_EQ(id.size(), 4u);
  EXPECT_NE(id, std::string(4, '\0'));

  // And the three entry points are there.
  for (const char *entry : {"__TAP_Init_", "TAP_Main", "TAP_EventHandler"}) {
    // The map takes symbols of any type, so functions are found in it as well as data.
    EXPECT_EQ(syms.count(entry), 1u) << entry;
  }
}
