#include "comma_locale.h"

#include <langinfo.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

const char kName[] = "de_DE.UTF-8";

// The folder a built locale lives in, removed when the test program ends.
struct BuiltFolder {
  std::string path;
  ~BuiltFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};
BuiltFolder g_built;

// Whether the locale loads and writes numbers with a comma.
bool Usable() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, kName, static_cast<locale_t>(0));
  if (!loc) return false;
  bool comma = std::strcmp(nl_langinfo_l(RADIXCHAR, loc), ",") == 0;
  freelocale(loc);
  return comma;
}

// Runs localedef with an argument vector; true when it exits with 0.
bool RunLocaledef(const std::string& target) {
  std::string input = "de_DE", charmap = "UTF-8";
  char* argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"), input.data(),
                  const_cast<char*>("-f"), charmap.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string PrepareCommaLocale() {
  if (Usable()) return kName;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-locale-XXXXXX";
  char* dir = mkdtemp(pattern.data());
  if (!dir) return "";
  const std::string folder = dir;
  g_built.path = folder;
  if (!RunLocaledef(folder + "/" + kName)) return "";
  setenv("LOCPATH", folder.c_str(), 1);
  return Usable() ? kName : "";
}
