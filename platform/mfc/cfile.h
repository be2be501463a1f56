// Stands in for MFC's file classes: CFile (binary file over a POSIX
// descriptor), CStdioFile (C stdio stream with text lines), CMemFile (growable
// memory file) and CFileException.
//
// Paths are used as given ('/' separators). The share modes have no effect on
// Linux (there are no mandatory share locks); every descriptor is opened
// close-on-exec. Errors throw CFileException by value, with m_lOsError holding
// the errno value.
#pragma once

#include <cstdio>

#include "platform/mfc/ctime.h"
#include "platform/mfc/exception.h"

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14
  };

  explicit CFileException(int cause = CFileException::none, LONG lOsError = -1, LPCTSTR lpszArchiveName = nullptr);

  // The cause for an errno value (OsErrorToException takes the same values here).
  static int ErrnoToException(int nErrno);
  static int OsErrorToException(LONG lOsError) { return ErrnoToException(static_cast<int>(lOsError)); }
  [[noreturn]] static void ThrowErrno(int nErrno, LPCTSTR lpszFileName = nullptr);
  [[noreturn]] static void ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = nullptr);

  CString GetMessageText() const override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = nullptr);

struct CFileStatus {
  CTime m_ctime;            // status change time
  CTime m_mtime;            // last modification
  CTime m_atime;            // last access
  ULONGLONG m_size = 0;     // bytes
  BYTE m_attribute = 0;     // CFile::Attribute bits
  char m_szFullName[4096];  // absolute path
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000
  };
  enum Attribute : BYTE { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10, archive = 0x20 };
  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  CFile();
  // Opens the file and throws CFileException on failure.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  // False on failure, with the reason in *pError when given.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
  // Reads up to nCount bytes; fewer only at the end of the file.
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all nCount bytes or throws.
  virtual void Write(const void* lpBuf, UINT nCount);
  // Positions may lie past the end (a later write fills the gap); a position
  // before the start throws badSeek. Returns the new position.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  virtual BOOL IsOpen() const { return m_fd >= 0; }

  // The absolute path, the last component, and the last component without
  // its extension.
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual void SetFilePath(LPCTSTR lpszNewName);

  BOOL GetStatus(CFileStatus& rStatus) const;
  static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void Remove(LPCTSTR lpszFileName);

  // The descriptor (-1 when closed).
  int GetDescriptor() const { return m_fd; }

  // The absolute, lexically normalised form of a path.
  static CString FullPath(LPCTSTR lpszPath);

 protected:
  int m_fd = -1;
  BOOL m_bCloseOnDelete = FALSE;
  CString m_strFileName;
};

// A text or binary file over a C stdio stream. In text mode (the default,
// unless typeBinary is given) ReadString also takes "\r\n" as a line end, so
// that files written on Windows read the same; nothing is translated on
// writing (Linux text files end their lines with "\n").
class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile();
  // Takes an open stream; it is not closed by the destructor.
  explicit CStdioFile(std::FILE* pOpenStream);
  CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CStdioFile() override;

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  ULONGLONG GetPosition() const override;
  void Flush() override;
  void Close() override;
  void Abort() override;
  BOOL IsOpen() const override { return m_pStream != nullptr; }

  // Writes the text as it stands (no line end is added).
  virtual void WriteString(LPCTSTR lpsz);
  // Reads one line into rString without its line end; false at the end of the file.
  virtual BOOL ReadString(CString& rString);
  // Reads up to nMax - 1 characters of one line, keeping its "\n"; null at
  // the end of the file.
  virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);

  std::FILE* m_pStream = nullptr;

 private:
  BOOL m_bText = TRUE;
  BOOL m_bOwnStream = FALSE;
};

// A file in memory. It grows in whole steps of nGrowBytes, by at least half
// its size each time; a memory file made on a caller's buffer with
// nGrowBytes 0 cannot grow. The buffer is allocated with
// malloc: Detach hands it to the caller, who frees it with free().
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  // Uses the caller's buffer (see Attach).
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  // With nGrowBytes 0 the buffer's nBufferSize bytes are the file's contents
  // and the file cannot grow; otherwise the file starts empty and grows into a
  // new block when the buffer is full. The caller's buffer is never freed here.
  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  // Gives up the buffer (the caller owns it afterwards) and empties the file.
  BYTE* Detach();

  BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override { return FALSE; }
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override { return m_nFileSize; }
  void SetLength(ULONGLONG dwNewLen) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  BOOL IsOpen() const override { return TRUE; }

  // The bytes of the file (valid until the next write or close).
  const BYTE* GetBufferData() const { return m_lpBuffer; }
  SIZE_T GetBufferSize() const { return m_nBufferSize; }

 protected:
  virtual void GrowFile(SIZE_T dwNewLen);

  UINT m_nGrowBytes = 1024;
  SIZE_T m_nPosition = 0;
  SIZE_T m_nBufferSize = 0;
  SIZE_T m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  BOOL m_bAutoDelete = TRUE;
};
