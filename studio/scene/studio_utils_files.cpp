// Whole-file helpers of the studio utilities: gzip expansion and compression
// over zlib, zip packages over minizip (entries stored without compression)
// and text-file appending.
#include "studio/scene/studio_utils.h"

#include <sys/stat.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kBlockSize = 16384;

// Adds the file to the open archive as a stored entry named by the path text,
// copying it in blocks of 16384 bytes; 0 on success, -103 when the file
// cannot be opened or written.
int AddStoredZipEntry(zipFile zip, const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -103;
  zip_fileinfo info{};
  struct stat st;
  bool large = false;
  if (::fstat(fileno(f), &st) == 0) {
    large = st.st_size >= 0xFFFFFFFFLL;
    std::tm tmLocal{};
    std::time_t mtime = st.st_mtime;
    if (localtime_r(&mtime, &tmLocal)) {
      info.tmz_date.tm_sec = unsigned(tmLocal.tm_sec);
      info.tmz_date.tm_min = unsigned(tmLocal.tm_min);
      info.tmz_date.tm_hour = unsigned(tmLocal.tm_hour);
      info.tmz_date.tm_mday = unsigned(tmLocal.tm_mday);
      info.tmz_date.tm_mon = unsigned(tmLocal.tm_mon);
      info.tmz_date.tm_year = unsigned(tmLocal.tm_year + 1900);
    }
  }
  if (zipOpenNewFileInZip64(zip, path, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, large ? 1 : 0) != ZIP_OK) {
    std::fclose(f);
    return -103;
  }
  char buf[kBlockSize];
  int result = 0;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    if (zipWriteInFileInZip(zip, buf, unsigned(n)) != ZIP_OK) {
      result = -103;
      break;
    }
  if (std::ferror(f)) result = -103;
  std::fclose(f);
  if (zipCloseFileInZip(zip) != ZIP_OK) result = -103;
  return result;
}

}  // namespace

BOOL ExpandGzipFile(const char* gzipPath, const char* outPath) {
  if (!gzipPath || !outPath) return FALSE;
  gzFile in = gzopen(gzipPath, "rb");
  if (!in) return FALSE;
  FILE* out = std::fopen(outPath, "wb");
  if (!out) {
    gzclose(in);
    return FALSE;
  }
  bool ok = true;
  char buf[kBlockSize];
  for (;;) {
    int n = gzread(in, buf, sizeof buf);
    if (n < 0) {  // corrupt or truncated data
      ok = false;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buf, 1, size_t(n), out) != size_t(n)) {
      ok = false;
      break;
    }
  }
  // zlib reports a stream cut short only through its error state and close.
  int err = Z_OK;
  gzerror(in, &err);
  if (err != Z_OK) ok = false;
  if (gzclose(in) != Z_OK) ok = false;
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

BOOL CompressFileToGzip(const char* inPath, const char* gzipPath, BOOL binary) {
  if (!inPath || !gzipPath) return FALSE;
  // Text mode and binary mode read the same bytes on this platform.
  FILE* in = std::fopen(inPath, binary ? "rb" : "r");
  if (!in) return FALSE;
  gzFile out = gzopen(gzipPath, "wb");
  if (!out) {
    std::fclose(in);
    return FALSE;
  }
  bool ok = true;
  char buf[kBlockSize];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
    if (gzwrite(out, buf, unsigned(n)) != int(n)) {
      ok = false;
      break;
    }
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (gzclose(out) != Z_OK) ok = false;
  return ok;
}

BOOL ZipFileList(const char* zipPath, const CStringList& fileList) {
  if (!zipPath) return FALSE;
  zipFile zip = zipOpen64(zipPath, APPEND_STATUS_CREATE);
  if (!zip) return FALSE;
  for (POSITION pos = fileList.GetHeadPosition(); pos;) {
    const CString& path = fileList.GetNext(pos);
    AddStoredZipEntry(zip, path);  // a file that fails is skipped
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

BOOL AppendTextFile(const char* path, FILE* outFile) {
  if (!path || !outFile) return FALSE;
  FILE* in = std::fopen(path, "r");
  if (!in) return FALSE;
  char piece[500];
  while (std::fgets(piece, sizeof piece, in)) std::fputs(piece, outFile);
  std::fclose(in);
  return TRUE;
}
