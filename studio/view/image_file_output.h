// The output file of an image writer: written under a temporary name beside
// the target and renamed over the target only when every byte was written.
#pragma once

#include <cstdio>
#include <string>

class CImageFileOutput {
 public:
  CImageFileOutput() = default;
  CImageFileOutput(const CImageFileOutput&) = delete;
  CImageFileOutput& operator=(const CImageFileOutput&) = delete;
  // An output that was not committed is removed.
  ~CImageFileOutput();

  // Creates the temporary file; false when the target's folder cannot take it.
  bool Open(const char* path);
  FILE* File() const { return m_file; }
  // Writes raw bytes; write errors are remembered and reported by Commit.
  void Write(const void* data, size_t size);
  void Put(int byte);
  // Whether a write has failed so far.
  bool Failed() const { return m_failed || (m_file && std::ferror(m_file)); }
  // Flushes and closes the file and renames it to the target; false (and the
  // temporary file removed) when any write failed.
  bool Commit();
  // Closes and removes the temporary file.
  void Abandon();

 private:
  FILE* m_file = nullptr;
  std::string m_target;
  std::string m_temp;
  bool m_failed = false;
};
