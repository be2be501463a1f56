/*
 * Answers questions about input paths with stat and plain text matching, derives output names and
 * prints messages. The path checks give no reason for a failure: a name that stat cannot reach
 * simply counts as no regular file.
 */
#include "converters/common/conv_files.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

long long ConvInputSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<long long>(info.st_size);
}

bool ConvIsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ConvSameFile(const std::string& a, const std::string& b) {
  // Equal names match even when nothing exists there; otherwise both must exist.
  if (a == b) return true;
  struct stat first {}, second {};
  // Inode numbers repeat between file systems, so the device must match too. stat follows links,
  // so a link to the input also counts as the input.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool ConvIsWebUrl(const std::string& path) {
  return strncasecmp(path.c_str(), "http://", 7) == 0 || strncasecmp(path.c_str(), "https://", 8) == 0;
}

namespace {
// The first place at or after `from` where the word stands, in any letter
// case; npos when it does not.
size_t FindNoCase(const std::string& text, const char* word, size_t from) {
  const size_t length = std::strlen(word);
  // Adding the length to `at` avoids the unsigned wrap that size minus length would give for a
  // text shorter than the word.
  for (size_t at = from; at + length <= text.size(); ++at)
    if (::strncasecmp(text.c_str() + at, word, length) == 0) return at;
  return std::string::npos;
}
}  // namespace

bool ConvContainsNoCase(const std::string& text, const char* word) {
  return FindNoCase(text, word, 0) != std::string::npos;
}

std::string ConvOutputName(const std::string& input, const char* extension, bool ignoreCase) {
  std::string name = input;
  if (name.compare(0, 4, "http") == 0) {
    size_t slash = name.rfind('\\');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  const size_t length = std::strlen(extension);
  // With ".dae", "a.dae.bak" becomes "a.x3d.bak", while a bare ".dae" has no match from position 1
  // and becomes ".dae.x3d".
  size_t found = name.size() <= 1 ? std::string::npos
                 : ignoreCase     ? FindNoCase(name, extension, 1)
                                  : name.find(extension, 1);
  if (found == std::string::npos)
    name += ".x3d";
  else
    name.replace(found, length, ".x3d");
  return name;
}

void ConvReportError(const std::string& file, int line, const std::string& message) {
  // Flushing first keeps buffered progress output ahead of the message.
  std::fflush(stdout);
  if (line > 0)
    std::fprintf(stderr, "Error: %s:%d: %s\n", file.c_str(), line, message.c_str());
  else
    std::fprintf(stderr, "Error: %s: %s\n", file.c_str(), message.c_str());
}

void ConvReportWarning(const std::string& file, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s: %s\n", file.c_str(), message.c_str());
}
