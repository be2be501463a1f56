// Helpers of the converter tests that run programs: a bounded run of a
// program with its output captured, and the check that a written scene is
// valid X3D against the project's own DTD.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace conv_test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the program was killed by a signal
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
// pipe that stays open and silent unless `closedInput`, so a program that
// reads it would wait until the time runs out. `environment` entries
// ("NAME=value") replace or add to the variables the program inherits.
inline ProcessResult Execute(const std::string& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder, bool closedInput = false, int seconds = 60,
                             const std::vector<std::string>& environment = {}) {
  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& own : environment) replaced = replaced || own.compare(0, name.size(), name) == 0;
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& own : environment) envp.push_back(const_cast<char*>(own.c_str()));
  envp.push_back(nullptr);
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (closedInput) ::close(in[1]);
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
  if (!closedInput) ::close(in[1]);
  outReader.join();
  errReader.join();
  ::close(out[0]);
  ::close(err[0]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Calls `work(i)` for every i below `count` on a few threads at once, so
// that corpus runs stay short on small machines without flooding them.
template <typename F>
void ParallelFor(size_t count, F work) {
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < count;) work(i);
    });
  for (std::thread& thread : pool) thread.join();
}

// The scene file validated by xmllint against studio/res/stf/x3d-3.0.dtd.
// Without xmllint the check fails: a missing checker proves nothing.
inline ::testing::AssertionResult ValidX3D(const std::filesystem::path& file) {
  const std::string xmllint = "/usr/bin/xmllint";
  if (!std::filesystem::exists(xmllint))
    return ::testing::AssertionFailure() << "xmllint is missing (Debian package libxml2-utils)";
  const std::string dtd = std::string(ZORV_SOURCE_DIR) + "/studio/res/stf/x3d-3.0.dtd";
  // A DOCTYPE naming the public X3D 3.0 DTD resolves to the bundled copy
  // through a catalog, so nothing is fetched and nothing warns of it.
  const std::filesystem::path catalog =
      std::filesystem::temp_directory_path() / ("zorv_x3d_catalog_" + std::to_string(::getpid()) + ".xml");
  if (!std::filesystem::exists(catalog)) {
    const std::filesystem::path part = catalog.string() + "." + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (FILE* out = std::fopen(part.c_str(), "wb")) {
      std::fprintf(out,
                   "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
                   "<public publicId=\"ISO//Web3D//DTD X3D 3.0//EN\" uri=\"file://%s\"/>\n"
                   "<system systemId=\"http://www.web3d.org/specifications/x3d-3.0.dtd\" uri=\"file://%s\"/>\n"
                   "</catalog>\n",
                   dtd.c_str(), dtd.c_str());
      std::fclose(out);
      std::filesystem::rename(part, catalog);
    }
  }
  ProcessResult lint = Execute(xmllint, {"--noout", "--nonet", "--dtdvalid", dtd, file.filename().string()},
                               file.parent_path(), true, 60, {"XML_CATALOG_FILES=" + catalog.string()});
  if (lint.exitCode == 0 && lint.err.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << file << " is not valid X3D:\n" << lint.err.substr(0, 2000);
}

// The same for a scene held in memory.
inline ::testing::AssertionResult ValidX3DText(const std::string& x3d) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zorv_x3d_check_" + std::to_string(::getpid()) + ".x3d");
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return ::testing::AssertionFailure() << "cannot write " << file;
    std::fwrite(x3d.data(), 1, x3d.size(), out);
    std::fclose(out);
  }
  ::testing::AssertionResult result = ValidX3D(file);
  std::filesystem::remove(file);
  return result;
}

}  // namespace conv_test
