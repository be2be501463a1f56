/*
 * Moves bytes through a POSIX descriptor and turns failures into CFileException values that carry
 * a cause and the errno. Open stores the descriptor in m_fd and the absolute path in
 * m_strFileName; later calls work on the first and name the second in their errors. An m_fd of -1
 * marks a closed object, the state that Close and Abort restore. Nothing is buffered, so Read,
 * Write and Seek share the kernel's one file position. The static functions take paths and need no
 * open object.
 */
#include "platform/mfc/cfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)

// ---------------------------------------------------------------------------
// CFileException

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName) {}

int CFileException::ErrnoToException(int nErrno) {
  // Several errno values share one cause, so detail is lost here; ThrowErrno keeps the raw number
  // in m_lOsError beside it. EROFS and EPERM, for example, both become accessDenied but can still
  // be told apart there.
  switch (nErrno) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    case EDEADLK:
    case ENOLCK: return lockViolation;
    default: return genericException;
  }
}

void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName) {
  throw CFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}

void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
  ThrowErrno(static_cast<int>(lOsError), lpszFileName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
  throw CFileException(cause, lOsError, lpszFileName);
}

CString CFileException::GetMessageText() const {
  CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case fileNotFound: text.Format("%s was not found.", name); break;
    case badPath: text.Format("%s contains an invalid path.", name); break;
    case tooManyOpenFiles: text.Format("%s could not be opened because there are too many open files.", name); break;
    case accessDenied: text.Format("Access to %s was denied.", name); break;
    case invalidFile: text.Format("An invalid file handle was associated with %s.", name); break;
    case removeCurrentDir: text.Format("%s could not be removed because it is the current directory.", name); break;
    case directoryFull: text.Format("%s could not be created because the directory is full.", name); break;
    case badSeek: text.Format("Seek failed on %s.", name); break;
    case hardIO: text.Format("A hardware I/O error was reported while accessing %s.", name); break;
    case sharingViolation: text.Format("A sharing violation occurred while accessing %s.", name); break;
    case lockViolation: text.Format("A locking violation occurred while accessing %s.", name); break;
    case diskFull: text.Format("Disk full while accessing %s.", name); break;
    case endOfFile: text.Format("An attempt was made to access %s past its end.", name); break;
    default: text.Format("An unexpected error occurred while accessing %s.", name); break;
  }
  return text;
}

// ---------------------------------------------------------------------------
// CFile

CFile::CFile() = default;

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  // A throwing constructor means the destructor never runs, which is harmless because a failed
  // Open leaves no descriptor behind.
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CFile::~CFile() {
  // Uses Abort rather than Close because Close may throw, and an exception leaving a destructor
  // ends the program.
  if (m_fd >= 0 && m_bCloseOnDelete) Abort();
}

// Works on the text of the path, so the file need not exist and symbolic links are not resolved:
// "/a/b/../c" becomes "/a/c". A null or empty path gives an empty string; if the absolute form
// cannot be built, the path comes back as given.
CString CFile::FullPath(LPCTSTR lpszPath) {
  if (!lpszPath || !*lpszPath) return CString();
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(lpszPath), ec);
  if (ec) return CString(lpszPath);
  return CString(p.lexically_normal().string());
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Reopening drops the old descriptor first, so the previous file is closed even when the new
  // open then fails.
  if (m_fd >= 0) Abort();
  if (!lpszFileName || !*lpszFileName) {
    if (pError) *pError = CFileException(CFileException::badPath, EINVAL, lpszFileName);
    return FALSE;
  }
  int flags = O_CLOEXEC;
  // The access mode is a number in the low two bits, not a set of flags, since modeRead is 0. For
  // example, modeCreate | modeWrite is 0x1001: the low bits give 1, so O_WRONLY, and the create
  // bit adds O_CREAT and O_TRUNC.
  switch (nOpenFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  if (nOpenFlags & modeCreate) {
    flags |= O_CREAT;
    if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
  }
  int fd;
  do {
    fd = ::open(lpszFileName, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  CString full = FullPath(lpszFileName);
  if (fd < 0) {
    int err = errno;
    if (pError) *pError = CFileException(CFileException::ErrnoToException(err), err, full);
    return FALSE;
  }
  struct stat st;
  // A read-only open of a directory succeeds on Linux, so directories are turned away here, with
  // the same cause that EISDIR maps to.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (pError) *pError = CFileException(CFileException::accessDenied, EISDIR, full);
    return FALSE;
  }
  // The members change only after all checks have passed, so a failed Open leaves the object
  // closed.
  m_fd = fd;
  m_bCloseOnDelete = TRUE;
  m_strFileName = full;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  BYTE* p = static_cast<BYTE*>(lpBuf);
  UINT done = 0;
  // One read may deliver less than asked, for instance from a pipe, so the loop goes on until the
  // buffer is full or read returns 0 at the end of the file. EINTR means a signal arrived before
  // any data, and the call is repeated.
  while (done < nCount) {
    ssize_t n = ::read(m_fd, p + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      CFileException::ThrowErrno(errno, m_strFileName);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  const BYTE* p = static_cast<const BYTE*>(lpBuf);
  UINT done = 0;
  // Resumes after partial writes: if 100 bytes are asked and 60 are taken, the next call starts at
  // p + 60 for 40. When an error throws midway, the bytes already written stay in the file.
  while (done < nCount) {
    ssize_t n = ::write(m_fd, p + done, nCount - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      CFileException::ThrowErrno(errno, m_strFileName);
    }
    // A write that makes no progress would loop forever, so it is reported as a full disk.
    if (n == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Any nFrom other than current or end counts from the start of the file.
  int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
  off_t r = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
  if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
  return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  struct stat st;
  if (::fstat(m_fd, &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  // Lengthening fills the new part with zero bytes; the file position does not move in either
  // direction.
  if (::ftruncate(m_fd, static_cast<off_t>(dwNewLen)) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, EBADF, m_strFileName);
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
  return static_cast<ULONGLONG>(r);
}

void CFile::Flush() {
  // Writes go straight to the descriptor; nothing is held back here.
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Cleared before the close so that the object counts as closed even if the error below throws,
  // and a second Close cannot hit a descriptor number that has since been reused.
  m_fd = -1;
  m_bCloseOnDelete = FALSE;
  // On Linux the descriptor is already released when close reports EINTR, so that is neither
  // retried nor treated as a failure.
  if (::close(fd) != 0 && errno != EINTR) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Abort() {
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
  m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const {
  int slash = m_strFileName.ReverseFind('/');
  // With no slash ReverseFind gives -1, so Mid(0) keeps the whole name.
  return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A dot at index 0 is part of the name: ".profile" stays whole, while "a.tar.gz" becomes
  // "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

// Changes the recorded name alone; the open descriptor and the file on disk are untouched.
void CFile::SetFilePath(LPCTSTR lpszNewName) { m_strFileName = FullPath(lpszNewName); }

namespace {

BOOL FillStatus(const struct stat& st, const CString& fullName, CFileStatus& rStatus) {
  rStatus.m_ctime = CTime(st.st_ctime);
  rStatus.m_mtime = CTime(st.st_mtime);
  rStatus.m_atime = CTime(st.st_atime);
  rStatus.m_size = static_cast<ULONGLONG>(st.st_size);
  BYTE attr = CFile::normal;
  if (S_ISDIR(st.st_mode)) attr |= CFile::directory;
  // Set when nobody has write permission: mode 0444 is readOnly, 0644 is not. It does not tell
  // whether this process may write.
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attr |= CFile::readOnly;
  int slash = fullName.ReverseFind('/');
  if (fullName.GetAt(slash + 1) == '.') attr |= CFile::hidden;
  rStatus.m_attribute = attr;
  // Bounded by the array, so a longer path is cut to 4095 characters plus the terminator.
  std::snprintf(rStatus.m_szFullName, sizeof rStatus.m_szFullName, "%s", fullName.GetString());
  return TRUE;
}

}  // namespace

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  struct stat st;
  // Asks the descriptor, so the figures are those of the open file even if its path now leads
  // elsewhere.
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return FALSE;
  return FillStatus(st, m_strFileName, rStatus);
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  struct stat st;
  if (!lpszFileName || ::stat(lpszFileName, &st) != 0) return FALSE;
  return FillStatus(st, FullPath(lpszFileName), rStatus);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (!lpszOldName || !lpszNewName) AfxThrowFileException(CFileException::badPath, EINVAL, lpszOldName);
  // As on Windows, an existing file of the new name is not replaced.
  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link counts as an existing name.
  if (::lstat(lpszNewName, &st) == 0) AfxThrowFileException(CFileException::accessDenied, EEXIST, lpszOldName);
  if (::rename(lpszOldName, lpszNewName) != 0) CFileException::ThrowErrno(errno, lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (!lpszFileName) AfxThrowFileException(CFileException::badPath, EINVAL, lpszFileName);
  // Removes the name; descriptors already open on the file keep working.
  if (::unlink(lpszFileName) != 0) CFileException::ThrowErrno(errno, lpszFileName);
}
