// The add-on exports exactly its 28 names.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/interface/addon_library.h"

namespace {

// Kept as a set so that it compares directly with what DefinedDynamicSymbols returns, whatever the
// order in the file. A new export has to be added here too, or NothingElseIsExported fails.
const std::set<std::string> kExports = {
    "KVUPNP_Create",        "KVUPNP_Start",           "KVUPNP_Delete",           "KVUPNP_GetServerCount",
    "KVUPNP_GetServer",     "KVUPNP_SelectServer",    "KVUPNP_GetSelectedServer", "KVUPNP_SelectGenre",
    "KVUPNP_GetSelectedGenre", "KVUPNP_GetContentCount", "KVUPNP_GetContentName", "KVUPNP_GetContentFile",
    "KVUPNP_GetSupplementInfo", "KVUPNP_GetContentItem", "KVUPNP_SetSupplementInfo",
    "KVUPNP_ClearSupplementInfo", "KVUPNP_Render",     "KVUPNP_Play",             "KVUPNP_Pause",
    "KVUPNP_Stop",          "KVUPNP_Resize",          "KVUPNP_SetMute",          "KVUPNP_GetMute",
    "KVUPNP_OpenWMPWnd",    "KVUPNP_FForward",        "KVUPNP_FRewind",          "KVUPNP_CheckSeekAchieve",
    "KVUPNP_GetPicture",
};

// Names of the symbols the ELF file defines and exports dynamically.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that is missing or too short gives an empty set, which fails the comparison with
  // kExports instead of passing unnoticed.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  // The section header table has to end within the file before it is read through a pointer.
  if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) > file.size())
    return names;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    // For a dynamic symbol table, sh_link is the index of the section that holds its names, so it
    // must be a valid index.
    if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
    const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      const Elf64_Sym& s = symbols[k];
      const int binding = ELF64_ST_BIND(s.st_info);
      // Undefined entries are imports from other libraries, and local ones cannot be linked
      // against. What is left is global or weak and counts as exported.
      if (s.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      // st_name is an offset into the string section, where the name ends with a zero byte.
      names.insert(file.data() + strings.sh_offset + s.st_name);
    }
  }
  return names;
}

// Asks the loader itself, through dlsym, whereas the next test reads the symbol table from the
// file and so also finds names that are not expected.
TEST(AddonExports, EveryNameResolves) {
  AddonLibrary library;
  for (const std::string& name : kExports) EXPECT_NE(library.Symbol(name.c_str()), nullptr) << name;
}

TEST(AddonExports, NothingElseIsExported) {
  EXPECT_EQ(DefinedDynamicSymbols(AddonFolder() + "/DEZERUON.dll"), kExports);
}

}  // namespace
