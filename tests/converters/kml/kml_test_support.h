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
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kml_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    path = fs::temp_directory_path() / ("zorv_kml_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The names of the files below a folder, relative to it, sorted.
inline std::vector<std::string> Listing(const fs::path& folder) {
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

inline void MakeKmz(const fs::path& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    unsigned mode = entry.link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    info.external_fa = static_cast<uLong>(mode) << 16;
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0),
              ZIP_OK);
    zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

struct ProcessResult {
  int exitCode = -1;
  bool timedOut = false;
  std::string out, err;
};

inline std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

// Runs a program in a folder with an argument vector. Standard input is a
// pipe that stays open and silent, so a program that reads it would wait
// until the time runs out.
inline ProcessResult Execute(const std::string& program, const std::vector<std::string>& arguments,
                             const fs::path& folder, int seconds = 60) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult run;
  std::thread outReader([&] { run.out = Drain(out[0]); });
  std::thread errReader([&] { run.err = Drain(err[0]); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(in[1]);
  outReader.join();
  errReader.join();
  ::close(out[0]);
  ::close(err[0]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline const std::string kGorlan = std::string(ZORV_STAGE_DIR) + "/kml/Gorlan";

inline ProcessResult Gorlan(const std::vector<std::string>& arguments, const fs::path& folder, int seconds = 60) {
  return Execute(kGorlan, arguments, folder, seconds);
}

// xmllint's verdict on a file (true when xmllint is not installed).
inline bool XmllintAccepts(const fs::path& file) {
  if (!fs::exists("/usr/bin/xmllint")) return true;
  ProcessResult lint = Execute("/usr/bin/xmllint", {"--noout", file.string()}, file.parent_path());
  return lint.exitCode == 0 && lint.err.empty();
}

// A KML document with the given styles and placemarks.
inline std::string Kml(const std::string& content) {
  return "<?xml version='1.0' encoding='UTF-8'?>\n<kml xmlns='http://www.opengis.net/kml/2.2'><Document>\n" +
         content + "\n</Document></kml>\n";
}

inline std::string Style(const std::string& id, const std::string& polyColor, const std::string& lineColor = "ff00ff00") {
  return "<Style id='" + id + "'><LineStyle><color>" + lineColor + "</color></LineStyle><PolyStyle><color>" +
         polyColor + "</color></PolyStyle></Style>\n";
}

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
  return p(0, 0) + p(0.001, 0) + p(0.001, 0.001) + p(0, 0.001) + p(0, 0);
}

}  // namespace kml_test
