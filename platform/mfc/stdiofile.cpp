/*
 * Gives a C stdio stream the interface of CFile, adding line-wise reading and writing. The stream
 * is either opened here and owned, or borrowed from the caller and never closed; m_bOwnStream
 * keeps the two apart. Data passes through the stream's own buffer, so the methods that ask the
 * descriptor for the length or change it flush first. Most failures are thrown as file exceptions,
 * whereas Open reports them through its return value and pError.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mfc/cfile.h"

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(std::FILE* pOpenStream) : m_pStream(pOpenStream) {
  m_fd = pOpenStream ? fileno(pOpenStream) : -1;
  m_bOwnStream = FALSE;
}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CStdioFile::~CStdioFile() {
  // Abort and not Close, because Close can throw and a destructor must not. A borrowed stream is
  // left open.
  if (m_pStream && m_bOwnStream) Abort();
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // An object that is opened again first drops its old stream, even if the new open then fails.
  if (m_pStream) Abort();
  if (!lpszFileName || !*lpszFileName) {
    if (pError) *pError = CFileException(CFileException::badPath, EINVAL, lpszFileName);
    return FALSE;
  }
  // The stdio mode follows the open flags as the class library maps them:
  // creating with modeNoTruncate appends, writing without creating appends,
  // everything else reads; '+' when both directions are wanted.
  std::string mode;
  if (nOpenFlags & modeCreate)
    mode = (nOpenFlags & modeNoTruncate) ? "a" : "w";
  else if (nOpenFlags & modeWrite)
    mode = "a";
  else
    mode = "r";
  // modeCreate with modeWrite gives "w", and without modeWrite gives "w+"; modeWrite alone gives
  // "a".
  if ((mode == "r" && (nOpenFlags & modeReadWrite)) || (mode != "r" && !(nOpenFlags & modeWrite)))
    mode += '+';
  m_bText = !(nOpenFlags & typeBinary);
  mode += 'e';  // close-on-exec
  std::FILE* f = std::fopen(lpszFileName, mode.c_str());
  CString full = FullPath(lpszFileName);
  if (!f) {
    int err = errno;
    if (pError) *pError = CFileException(CFileException::ErrnoToException(err), err, full);
    return FALSE;
  }
  struct stat st;
  // On Linux fopen can open a directory for reading and only later reads fail, so it is refused
  // here.
  if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    if (pError) *pError = CFileException(CFileException::accessDenied, EISDIR, full);
    return FALSE;
  }
  m_pStream = f;
  m_fd = fileno(f);
  m_bOwnStream = TRUE;
  m_bCloseOnDelete = TRUE;
  m_strFileName = full;
  return TRUE;
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (nCount == 0) return 0;
  size_t n = std::fread(lpBuf, 1, nCount, m_pStream);
  // A short count alone is just the end of the file; only the error flag makes it a failure. The
  // flag stays set until cleared, so it is reset to let later calls start afresh.
  if (n < nCount && std::ferror(m_pStream)) {
    std::clearerr(m_pStream);
    AfxThrowFileException(CFileException::hardIO, EIO, m_strFileName);
  }
  return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (nCount == 0) return;
  if (std::fwrite(lpBuf, 1, nCount, m_pStream) != nCount) {
    // Saved at once, before another library call can change errno.
    int err = errno;
    std::clearerr(m_pStream);
    CFileException::ThrowErrno(err ? err : ENOSPC, m_strFileName);
  }
}

// Returns the resulting position, not the offset. On a stream opened with '+' a call here also
// serves as the step C requires between reading and writing. In the append modes writes still go
// to the end wherever the position is.
ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
  if (fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0)
    AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
  return GetPosition();
}

ULONGLONG CStdioFile::GetLength() const {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Bytes still in the stream's buffer are not yet in the file, and fstat would miss them.
  std::fflush(m_pStream);
  struct stat st;
  if (::fstat(fileno(m_pStream), &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(st.st_size);
}

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Without the flush, buffered bytes would reach the file after the cut and could lengthen it
  // again. The stream's position is not moved.
  std::fflush(m_pStream);
  if (::ftruncate(fileno(m_pStream), static_cast<off_t>(dwNewLen)) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CStdioFile::GetPosition() const {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  off_t r = ftello(m_pStream);
  if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
  return static_cast<ULONGLONG>(r);
}

void CStdioFile::Flush() {
  if (m_pStream && std::fflush(m_pStream) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Close() {
  if (!m_pStream) return;
  std::FILE* f = m_pStream;
  bool own = m_bOwnStream;
  // The members are cleared before fclose, which ends the stream even when it fails; if the error
  // is thrown, the destructor then finds nothing left to close a second time.
  m_pStream = nullptr;
  m_fd = -1;
  m_bOwnStream = FALSE;
  m_bCloseOnDelete = FALSE;
  if (own && std::fclose(f) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

// Like Close but ignores the result of fclose, so it does not report a failed final flush. Data
// still buffered in an owned stream is written out all the same.
void CStdioFile::Abort() {
  if (!m_pStream) return;
  if (m_bOwnStream) std::fclose(m_pStream);
  m_pStream = nullptr;
  m_fd = -1;
  m_bOwnStream = FALSE;
  m_bCloseOnDelete = FALSE;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (!lpsz) return;
  // Neither a line end nor the terminating zero is written; the caller puts '\n' into the text.
  Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

BOOL CStdioFile::ReadString(CString& rString) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  std::string line;
  int c;
  // Tells an empty line from the end of the file: "\n" gives TRUE with an empty string, while the
  // end gives FALSE. A last line without '\n' still counts.
  bool any = false;
  while ((c = std::getc(m_pStream)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (std::ferror(m_pStream)) {
    std::clearerr(m_pStream);
    AfxThrowFileException(CFileException::hardIO, EIO, m_strFileName);
  }
  // In text mode "abc\r\n" yields "abc"; in binary mode the '\r' is kept.
  if (m_bText && !line.empty() && line.back() == '\r') line.pop_back();
  rString = CString(std::move(line));
  return any;
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  if (!lpsz || nMax == 0) return nullptr;
  UINT n = 0;
  int c = EOF;
  // The room is tested before getc, so a full buffer does not swallow a character that the next
  // call should get. One place is kept for the terminating zero.
  while (n + 1 < nMax && (c = std::getc(m_pStream)) != EOF) {
    lpsz[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  lpsz[n] = 0;
  if (std::ferror(m_pStream)) {
    std::clearerr(m_pStream);
    AfxThrowFileException(CFileException::hardIO, EIO, m_strFileName);
  }
  if (n == 0) return nullptr;
  // Unlike the CString form, this one keeps the '\n'. "ab\r\n" gives n = 4 and is shortened to
  // "ab\n".
  if (m_bText && n >= 2 && lpsz[n - 1] == '\n' && lpsz[n - 2] == '\r') {
    lpsz[n - 2] = '\n';
    lpsz[n - 1] = 0;
  }
  return lpsz;
}
