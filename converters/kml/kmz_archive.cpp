/*
 * Counts and unpacks the entries of a zip archive through minizip. Counting and extraction open
 * the archive by the same fallback rule; extraction then walks the entries in archive order and
 * passes each one over, refuses it with a warning, or writes it to a new file under its bare name.
 * One running byte total covers all entries of a call. The first hard failure ends the walk with a
 * message, while files finished before it stay listed.
 */
#include "converters/kml/kmz_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The suffix is added, not exchanged: "tour.kmz" is tried again as "tour.kmz.zip". On success the
// caller owns the handle and must close it.
unzFile OpenArchive(const std::string& path, std::string* opened) {
  unzFile zip = unzOpen64(path.c_str());
  std::string name = path;
  if (!zip) {
    name = path + ".zip";
    zip = unzOpen64(name.c_str());
  }
  if (zip && opened) *opened = name;
  return zip;
}

std::string BaseName(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

void Warn(const std::string& archive, const std::string& text) {
  // Flushing standard output first keeps the warning behind text already printed when both streams
  // share one terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s: %s\n", archive.c_str(), text.c_str());
}

// Unix file type bits of an entry made on a Unix system (0 otherwise).
unsigned UnixMode(const unz_file_info64& info) {
  return (info.version >> 8) == 3 ? static_cast<unsigned>(info.external_fa >> 16) : 0u;
}

}  // namespace

std::string KmzRefusedName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name[0] == '/' || name[0] == '\\') return "the name is absolute";
  if (name.size() >= 2 && name[1] == ':') return "the name is absolute";
  size_t start = 0;
  // Compares whole segments, so "a/../b" is refused at its second segment while "a..b" passes. A
  // trailing separator leaves one empty last segment, after which start exceeds the size and the
  // loop ends.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return "the name leads out of the folder";
    start = end + 1;
  }
  std::string base = BaseName(name);
  if (base == ".") return "the name is not a file name";
  return std::string();
}

long KmzCountEntries(const std::string& path, std::string* opened) {
  unzFile zip = OpenArchive(path, opened);
  if (!zip) return -1;
  unz_global_info64 info{};
  long count = unzGetGlobalInfo64(zip, &info) == UNZ_OK ? static_cast<long>(info.number_entry) : -1;
  unzClose(zip);
  return count;
}

SKmzExtraction KmzExtractAll(const std::string& archive, const std::string& folder, unsigned long long maxBytes) {
  SKmzExtraction result;
  // What the entries declare is checked before an entry is written, what
  // they really hold while it is: a declared size may lie.
  unsigned long long written = 0;
  const std::string tooLarge = maxBytes == kKmzMaxExtractedBytes
                                   ? std::string("the archive expands past 512 MiB")
                                   : "the archive expands past " + std::to_string(maxBytes) + " bytes";
  std::string opened;
  unzFile zip = OpenArchive(archive, &opened);
  if (!zip) {
    result.message = "the file is not a zip archive";
    return result;
  }
  std::vector<char> buffer(16384);
  int status = unzGoToFirstFile(zip);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    char nameBuffer[4096];
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) != UNZ_OK) {
      result.message = "an entry of the archive cannot be read";
      unzClose(zip);
      return result;
    }
    std::string name(nameBuffer);
    bool folderEntry = !name.empty() && (name.back() == '/' || name.back() == '\\');
    std::string refused = KmzRefusedName(name);
    unsigned type = UnixMode(info) & S_IFMT;
    if (folderEntry || type == S_IFDIR) {
      // The entries' own folders are not made.
    } else if (!refused.empty()) {
      Warn(archive, "the entry '" + name + "' is not extracted: " + refused);
    } else if (type != 0 && type != S_IFREG) {
      Warn(archive, "the entry '" + name + "' is not extracted: it is a link or special file");
    } else if (info.uncompressed_size > maxBytes - written) {
      // The test above subtracts because written never exceeds maxBytes, so it cannot wrap. With a
      // bound of 1000 and 900 written, a declared size of 100 passes and 101 ends the extraction.
      result.message = tooLarge;
      unzClose(zip);
      return result;
    } else {
      std::string target = folder + BaseName(name);
      // O_EXCL makes the existence test and the creation one step. Of "a/doc.kml" and "b/doc.kml",
      // which share a bare name, the first is kept and the second gets the warning.
      int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) {
        Warn(archive, "the entry '" + name + "' is not extracted: '" + target + "' exists; it is not overwritten");
      } else if (fd < 0) {
        result.message = "cannot create '" + target + "': " + std::strerror(errno);
        unzClose(zip);
        return result;
      } else {
        bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
        bool over = false;
        int got = 0;
        while (ok && (got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
          // Tested before the write, so the bytes written never pass the bound even when the
          // declared size was too small.
          if (static_cast<unsigned long long>(got) > maxBytes - written) {
            ok = false;
            over = true;
            break;
          }
          written += static_cast<unsigned long long>(got);
          ok = ::write(fd, buffer.data(), static_cast<size_t>(got)) == got;
        }
        // A negative count ends the read loop with ok still true, so the error is recorded here.
        if (got < 0) ok = false;
        // Closing the entry checks its CRC.
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
        if (::close(fd) != 0) ok = false;
        if (!ok) {
          ::unlink(target.c_str());
          result.message = over ? tooLarge : "the entry '" + name + "' is damaged or cannot be written";
          unzClose(zip);
          return result;
        }
        result.files.push_back(target);
      }
    }
    status = unzGoToNextFile(zip);
  }
  unzClose(zip);
  // Any status but UNZ_OK ends the loop; only the end of the list is a normal end.
  if (status != UNZ_END_OF_LIST_OF_FILE) {
    result.message = "the archive is damaged";
    return result;
  }
  result.ok = true;
  return result;
}
