// The temporary-then-rename output file of the image writers.
#include "studio/view/image_file_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Shared by every output in the process and atomic, so concurrent opens draw different numbers for
// their temporary names.
std::atomic<unsigned> g_outputSerial{0};
}

CImageFileOutput::~CImageFileOutput() { Abandon(); }

bool CImageFileOutput::Open(const char* path) {
  Abandon();
  if (!path || !*path) return false;
  m_target = path;
  m_failed = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Target a.png in process 41 with serial 7 gives a.png.part41-7, in the target's own folder so
    // that the rename stays within one file system.
    m_temp = m_target + ".part" + std::to_string(getpid()) + "-" + std::to_string(g_outputSerial++);
    // Created exclusively with the usual mode, so the finished file gets the
    // permissions that the user's umask gives a new file.
    int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // A taken name only costs an attempt, as the next serial differs; other errors end the loop.
      if (errno == EEXIST) continue;
      break;
    }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
      ::close(fd);
      ::unlink(m_temp.c_str());
      break;
    }
    return true;
  }
  // Abandon unlinks whatever m_temp names, so a name that was never created must not stay here.
  m_temp.clear();
  return false;
}

void CImageFileOutput::Write(const void* data, size_t size) {
  if (!m_file || m_failed || size == 0) return;
  if (std::fwrite(data, 1, size, m_file) != size) m_failed = true;
}

void CImageFileOutput::Put(int byte) {
  if (!m_file || m_failed) return;
  if (std::fputc(byte, m_file) == EOF) m_failed = true;
}

bool CImageFileOutput::Commit() {
  if (!m_file) return false;
  bool ok = !m_failed && std::fflush(m_file) == 0 && !std::ferror(m_file);
  // fclose stands before ok so that the file is closed even after a failed write; closing can
  // itself report a write error.
  ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  if (ok && std::rename(m_temp.c_str(), m_target.c_str()) == 0) {
    m_temp.clear();
    return true;
  }
  ::unlink(m_temp.c_str());
  m_temp.clear();
  return false;
}

void CImageFileOutput::Abandon() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  // Empty after Commit, which makes the destructor's call harmless to the finished file.
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
  }
}
