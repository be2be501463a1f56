/*
 * Keeps a file's bytes in one block of memory and reads, writes and seeks in it as in a file. The
 * file size stays within the buffer size, while the position may lie past the end after a Seek.
 * Write and SetLength call GrowFile before they touch the bytes. m_bAutoDelete tells whether the
 * object owns the block, which decides how GrowFile enlarges it and whether Close frees it.
 */
#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/mfc/cfile.h"

IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) { Attach(lpBuffer, nBufferSize, nGrowBytes); }

CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  Close();
  m_lpBuffer = lpBuffer;
  m_nBufferSize = lpBuffer ? nBufferSize : 0;
  m_nGrowBytes = nGrowBytes;
  m_nPosition = 0;
  // With no growth step the buffer's contents are the file; with one, the buffer is only room to
  // write in and the file starts empty.
  m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
  m_bAutoDelete = FALSE;
}

// Hands the block to the caller without freeing it; one that GrowFile allocated must be released
// with std::free. The object is left as an empty file.
BYTE* CMemFile::Detach() {
  BYTE* p = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return p;
}

void CMemFile::GrowFile(SIZE_T dwNewLen) {
  if (dwNewLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
  // The size grows by whole steps of m_nGrowBytes, and by at least half of
  // the current size, so that writing a large file copies it only a few times.
  SIZE_T wanted = std::max(dwNewLen, m_nBufferSize + m_nBufferSize / 2);
  // Rounds up to whole steps. With a buffer of 1000, a step of 1024 and 1100 bytes needed, wanted
  // is 1500, steps is 1523 / 1024 = 1 and the new size is 2024.
  SIZE_T steps = (wanted - m_nBufferSize + m_nGrowBytes - 1) / m_nGrowBytes;
  SIZE_T newSize = m_nBufferSize + steps * m_nGrowBytes;
  BYTE* p;
  if (m_bAutoDelete) {
    p = static_cast<BYTE*>(std::realloc(m_lpBuffer, newSize));
    // The old block is still held in m_lpBuffer here, so a failed realloc loses no data.
    if (!p) AfxThrowMemoryException();
  } else {
    // A caller's buffer is never reallocated or freed: the file moves into a
    // block of its own, which it then owns.
    p = static_cast<BYTE*>(std::malloc(newSize));
    if (!p) AfxThrowMemoryException();
    if (m_nFileSize) std::memcpy(p, m_lpBuffer, m_nFileSize);
    m_bAutoDelete = TRUE;
  }
  m_lpBuffer = p;
  m_nBufferSize = newSize;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  // The position may be past the end; without this test the unsigned subtraction below would wrap.
  if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
  SIZE_T n = m_nFileSize - m_nPosition;
  if (n > nCount) n = nCount;
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  // Tested in this form because the sum itself could wrap to a small number and pass the size
  // check.
  if (m_nPosition > std::numeric_limits<SIZE_T>::max() - nCount)
    AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
  SIZE_T endPos = m_nPosition + nCount;
  if (endPos > m_nBufferSize) GrowFile(endPos);
  // A write beyond the end fills the gap with zeros.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition = endPos;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = nFrom == current ? static_cast<LONGLONG>(m_nPosition)
                                   : (nFrom == end ? static_cast<LONGLONG>(m_nFileSize) : 0);
  // Checks both directions before adding, so a refused seek leaves the position alone. A target
  // past the end is accepted.
  if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && base > std::numeric_limits<LONGLONG>::max() - lOff))
    AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
  m_nPosition = static_cast<SIZE_T>(base + lOff);
  return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  if (dwNewLen > m_nBufferSize) GrowFile(static_cast<SIZE_T>(dwNewLen));
  if (dwNewLen > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, static_cast<SIZE_T>(dwNewLen) - m_nFileSize);
  m_nFileSize = static_cast<SIZE_T>(dwNewLen);
  // Shortening keeps the buffer but pulls the position back to the new end.
  if (m_nPosition > m_nFileSize) m_nPosition = m_nFileSize;
}

void CMemFile::Close() {
  if (m_lpBuffer && m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bAutoDelete = TRUE;
}
