// Module paths and the installation folder.
#include "platform/win/folders.h"

#include "platform/win/winerror.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <limits.h>
#include <link.h>
#include <unistd.h>

namespace {

// The question and the answer of one walk over the loaded modules. A caller fills either address
// or base; a nonzero base takes precedence. The other fields mean something only when found is
// true.
struct ModuleSearch {
  uintptr_t address = 0;  // what to find: an address inside the module ...
  uintptr_t base = 0;     // ... or the module's base
  bool found = false;
  bool isProgram = false;
  uintptr_t foundBase = 0;
  std::string name;
};

// The address of the module's ELF header: the start of its first segment.
uintptr_t ModuleBase(const dl_phdr_info* info) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    // The load address alone is not enough: a program linked at a fixed address has dlpi_addr 0,
    // and its header lies at the segment's own p_vaddr.
    if (ph.p_type == PT_LOAD && ph.p_offset == 0) return info->dlpi_addr + ph.p_vaddr;
  }
  return info->dlpi_addr;
}

// Callback of dl_iterate_phdr: returning 0 goes on to the next module, and 1 ends the walk at the
// first match.
int VisitModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  uintptr_t base = ModuleBase(info);
  bool match = false;
  if (search->base) {
    match = base == search->base;
  } else {
    for (int i = 0; i < info->dlpi_phnum && !match; ++i) {
      const auto& ph = info->dlpi_phdr[i];
      if (ph.p_type != PT_LOAD) continue;
      uintptr_t start = info->dlpi_addr + ph.p_vaddr;
      // The end is exclusive, so an address just past a segment does not count as inside it.
      match = search->address >= start && search->address < start + ph.p_memsz;
    }
  }
  if (!match) return 0;
  search->found = true;
  search->foundBase = base;
  // The running program is the object without a name.
  search->isProgram = !info->dlpi_name || !*info->dlpi_name;
  if (!search->isProgram) search->name = info->dlpi_name;
  return 1;
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved, for example because the file was removed after loading, is
  // returned as the loader gave it.
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

std::string PathOf(const ModuleSearch& search) {
  if (!search.found) return {};
  // The program has no name in the loader's list, so its path comes from /proc instead.
  return search.isProgram ? ZorvProgramPath() : Canonical(search.name);
}

}  // namespace

std::string ZorvProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length must come from its result.
  return std::string(buf, static_cast<size_t>(n));
}

HMODULE ZorvModuleOf(const void* address) {
  ModuleSearch search;
  search.address = reinterpret_cast<uintptr_t>(address);
  if (!search.address) return nullptr;
  dl_iterate_phdr(VisitModule, &search);
  // The handle is the module's base address, which is what GetModuleFileNameA later compares for
  // equality.
  return search.found ? reinterpret_cast<HMODULE>(search.foundBase) : nullptr;
}

std::string ZorvModulePathOf(const void* address, bool* isProgram) {
  ModuleSearch search;
  search.address = reinterpret_cast<uintptr_t>(address);
  if (search.address) dl_iterate_phdr(VisitModule, &search);
  if (isProgram) *isProgram = search.found && search.isProgram;
  return PathOf(search);
}

std::string ZorvInstallFolder() {
  std::string path = ZorvProgramPath();
  size_t slash = path.rfind('/');
  // Keeps the slash: "/opt/app/run" gives "/opt/app/". An unknown program path gives an empty
  // string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  if (!hModule) {
    path = ZorvProgramPath();
  } else {
    ModuleSearch search;
    search.base = reinterpret_cast<uintptr_t>(hModule);
    dl_iterate_phdr(VisitModule, &search);
    if (!search.found) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = PathOf(search);
  }
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Equality counts as too small because the terminating zero needs a place. A path of 10
  // characters with nSize 10 is cut to 9 plus the zero, and 10 is returned; nSize 11 holds it
  // whole.
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
