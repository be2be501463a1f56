// Helpers of the KML tests: temporary folders, files, KMZ archives made with
// minizip, and running the staged programs with a bounded wait.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/converters/common/conv_process.h"

namespace kml_test {

namespace fs = std::filesystem;

// Owns a folder for as long as the object lives, so whatever a test needs from it must be read
// before the end of the scope. Don't copy an object: the copy's destructor would remove the folder
// the other still uses.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};  // corpus tests make folders on several threads
    // The process id keeps test programs that run at the same time apart, and the serial keeps
    // folders within one program apart: process 4711 gets zorv_kml_4711_0, then zorv_kml_4711_1.
    path = fs::temp_directory_path() / ("zorv_kml_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    // Process ids are reused, so a folder left by a run that was killed may bear the same name.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Binary mode keeps line breaks as they are. A file that can't be opened gives an empty string,
// not an error.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

// Counts without overlap: "aa" occurs twice in "aaaa". part must not be empty, as the search would
// then never move forward.
inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The names of the files below a folder, relative to it, sorted.
inline std::vector<std::string> Listing(const fs::path& folder) {
  // Folders are listed as well as files: a/b.txt gives both a and a/b.txt.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ZipEntry {
  std::string name;
  std::string data;
  bool link = false;  // stored as a Unix symbolic link whose target is data
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test goes on.
inline void MakeKmz(const fs::path& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    unsigned mode = entry.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    // The upper 16 bits of the external attributes hold the Unix mode. Readers take them as such
    // only if the entry claims to be made on Unix, which the argument 3 << 8 below does; without
    // it a link would look like a plain file.
    info.external_fa = static_cast<uLong>(mode) << 16;
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

// An archive of a doc.kml and one entry of `bytes` zeros, deflated in
// blocks (a small file that expands past any sensible size).
inline void MakeZeroKmz(const fs::path& path, const std::string& name, unsigned long long bytes) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  const std::string doc = "<kml/>";
  for (int entry = 0; entry < 2; ++entry) {
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(S_IFREG | 0644) << 16;
    // Unlike in MakeKmz the last argument is 1, which turns on zip64, so the entry may grow beyond
    // 4 GiB.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry ? name.c_str() : "doc.kml", &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_BEST_SPEED, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                      3 << 8, 0, 1),
              ZIP_OK);
    if (entry == 0) {
      zipWriteInFileInZip(zip, doc.data(), static_cast<unsigned>(doc.size()));
    } else {
      // One block of 1 MiB is written again and again, so memory use does not depend on bytes.
      const std::string block(1 << 20, '\0');
      for (unsigned long long left = bytes; left > 0;) {
        // The minimum is taken in 64 bits before the cast, so a large remainder is not cut off.
        // 2500000 bytes go out as 1048576, 1048576 and 402848.
        unsigned n = static_cast<unsigned>(std::min<unsigned long long>(left, block.size()));
        zipWriteInFileInZip(zip, block.data(), n);
        left -= n;
      }
    }
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

using conv_test::Execute;
using conv_test::ProcessResult;
using conv_test::ValidX3D;

inline const std::string kGorlan = std::string(ZORV_STAGE_DIR) + "/kml/Gorlan";

inline ProcessResult Gorlan(const std::vector<std::string>& arguments, const fs::path& folder, int seconds = 60) {
  return Execute(kGorlan, arguments, folder, false, seconds);
}

// A KML document with the given styles and placemarks.
inline std::string Kml(const std::string& content) {
  // The content goes in unescaped, so callers write entities such as &amp; themselves and can pass
  // broken markup on purpose.
  return "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>\n" +
         content + "\n</Document></kml>\n";
}

// Both colours are in KML order, alpha first. The default line colour is green, so a test that
// passes another polygon colour can tell which of the two was used.
inline std::string Style(const std::string& id, const std::string& polyColor, const std::string& lineColor = "ff00ff00") {
  return "<Style id='" + id + "'><LineStyle><color>" + lineColor + "</color></LineStyle><PolyStyle><color>" +
         polyColor + "</color></PolyStyle></Style>\n";
}

// An empty style gives the URL #. inner is a complete innerBoundaryIs element, not a list of
// coordinates.
inline std::string Polygon(const std::string& style, const std::string& ring, const std::string& inner = "") {
  return "<Placemark><styleUrl>#" + style + "</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring +
         "</coordinates></LinearRing></outerBoundaryIs>" + inner + "</Polygon></Placemark>\n";
}

inline std::string Line(const std::string& style, const std::string& coordinates) {
  return "<Placemark><styleUrl>#" + style + "</styleUrl><LineString><coordinates>" + coordinates +
         "</coordinates></LineString></Placemark>\n";
}

inline std::string Point(const std::string& style, const std::string& coordinates) {
  return "<Placemark><styleUrl>#" + style + "</styleUrl><Point><coordinates>" + coordinates +
         "</coordinates></Point></Placemark>\n";
}

// A square ring of five tuples near longitude 10, latitude 50.
inline std::string Square(double east = 0) {
  auto p = [&](double lon, double lat) {
    return std::to_string(10 + east + lon) + "," + std::to_string(50 + lat) + ",0 ";
  };
  // Runs counter-clockwise and repeats the first tuple, as KML expects of a closed ring. Each
  // tuple ends in a space, which separates it from the next, and to_string keeps six decimals, so
  // Square(1) starts with 11.000000,50.000000,0.
  return p(0, 0) + p(0.001, 0) + p(0.001, 0.001) + p(0, 0.001) + p(0, 0);
}

}  // namespace kml_test
