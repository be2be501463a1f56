/*
 * Moves numbers, texts and object graphs between memory and a CFile through one buffer, in a
 * direction fixed at construction. The inline number operators work in the buffer and come here
 * when it runs full or empty; texts, counts and classes are built on them. Objects are numbered in
 * stream order on both sides, in a map from address to index when storing and in an array when
 * loading, so writer and reader must take indices at the same points. Failures found here go
 * through Fail, which marks the archive before throwing. Close reports flush errors, while the
 * destructor swallows them.
 */
#include "platform/mfc/carchive.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <string>

IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Tags of the object-reference layout.
constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Also the bound for short references. Index 0x7FFE still fits in a single word, but 0x7FFF would
// look like this escape, and as a class reference 0x8000|0x7FFF would look like kNewClassTag.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000;
// The largest number of classes and objects one archive may index.
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
// The smallest buffer the archive works with; larger ones save system calls.
constexpr size_t kMinBuffer = 65536;
// Long texts are read in pieces of this size, so that a corrupt length in a
// short stream ends in endOfFile instead of a huge allocation.
constexpr size_t kTextChunk = 1 << 20;

}  // namespace

// ---------------------------------------------------------------------------
// CArchiveException

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

CString CArchiveException::GetMessageText() const {
  CString name = m_strFileName.IsEmpty() ? CString("an unnamed file") : m_strFileName;
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case readOnly: text.Format("Attempted to write to %s while reading it.", name); break;
    case endOfFile: text.Format("Unexpected end of file while reading %s.", name); break;
    case writeOnly: text.Format("Attempted to read from %s while writing it.", name); break;
    case badIndex: text.Format("Unexpected file format in %s.", name); break;
    case badClass: text.Format("Unexpected object type in %s.", name); break;
    case badSchema: text.Format("%s holds an object of an unsupported version.", name); break;
    case bufferFull: text.Format("The archive buffer of %s is full.", name); break;
    default: text.Format("An unexpected error occurred while accessing %s.", name); break;
  }
  return text;
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName) {
  throw CArchiveException(cause, lpszArchiveName);
}

CObject* AfxReadObjectOfClass(CArchive& ar, const CRuntimeClass* pClassRefRequested) {
  return ar.ReadObject(pClassRefRequested);
}

// ---------------------------------------------------------------------------
// CRuntimeClass records

void CRuntimeClass::Store(CArchive& ar) const {
  // The length field has 2 bytes, so a longer name is cut at 65535 characters. The versionable
  // flag is masked out of the schema here, and ReadClass masks it again before it compares.
  WORD nLen = static_cast<WORD>(std::min<size_t>(std::strlen(m_lpszClassName), 0xFFFF));
  ar << static_cast<WORD>(m_wSchema & ~VERSIONABLE_SCHEMA);
  ar << nLen;
  ar.Write(m_lpszClassName, nLen);
}

// Mirrors Store field by field. A null result means that the name matches no class; the caller
// must turn that into an error, as ReadClass does with badClass.
CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema = 0, nLen = 0;
  ar >> wSchema;
  ar >> nLen;
  std::string name(nLen, '\0');
  if (ar.Read(name.data(), nLen) != nLen) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  if (pwSchemaNum) *pwSchemaNum = wSchema;
  // A name with a 0 byte inside can never match a class.
  if (name.find('\0') != std::string::npos) return nullptr;
  return FromName(name.c_str());
}

// ---------------------------------------------------------------------------
// CArchive: buffer and raw bytes

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode) {
  // The requested size can only raise the minimum: the default of 4096 still gives 65536 bytes.
  size_t size = std::max(kMinBuffer, nBufSize > 0 ? static_cast<size_t>(nBufSize) : 0);
  // Not zeroed: only bytes read or written are ever looked at.
  m_buffer.reset(new BYTE[size]);
  m_bufSize = size;
  // Only the pair of pointers for the archive's own direction is set. The other pair stays null,
  // so its inline operators see no space or no data and end in MakeRoom or FillBuffer, which raise
  // the error for the wrong direction.
  if (IsStoring()) {
    m_wrCur = m_buffer.get();
    m_wrMax = m_buffer.get() + m_bufSize;
  } else {
    m_rdCur = m_rdMax = m_buffer.get();
    m_loadArray.reserve(1024);
    // Fills index 0, so that the first class read gets index 1, in step with m_nStoreCount, which
    // starts at 1.
    m_loadArray.push_back(LoadEntry{nullptr, 0, false});
  }
  if (pFile) m_strFileName = pFile->GetFilePath();
  // An archive may be created while another exception is already unwinding. The destructor
  // compares against this count, so that only an exception begun later counts as a failed load.
  m_nUncaughtAtStart = std::uncaught_exceptions();
}

CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Flush();
    } catch (...) {
      // A destructor must not throw; the caller who wants to know calls Close.
    }
  }
  m_pFile = nullptr;
  // Unowned objects are deleted only when the load has failed or is being
  // abandoned; a normal end without Close leaves them to the references that
  // hold them.
  if (m_bOwnershipCheck && IsLoading() && (m_bFailed || std::uncaught_exceptions() > m_nUncaughtAtStart))
    DeleteUnownedObjects();
}

// Slots are emptied before anything is deleted, so a second call, such as the destructor's after
// Close has thrown, finds nothing left to delete. Classes and mapped objects are passed over.
bool CArchive::DeleteUnownedObjects() {
  std::vector<CObject*> unowned;
  for (LoadEntry& e : m_loadArray) {
    if (!e.isClass && e.p && !e.owned) {
      unowned.push_back(static_cast<CObject*>(e.p));
      e.p = nullptr;
    }
  }
  for (CObject* p : unowned) delete p;
  return !unowned.empty();
}

void CArchive::Fail(int cause) const {
  // Set before the throw, so that the destructor still knows of the failure when the caller has
  // caught the exception and no unwinding is under way.
  m_bFailed = true;
  AfxThrowArchiveException(cause, m_strFileName);
}

void CArchive::WriteBuffer() {
  size_t n = static_cast<size_t>(m_wrCur - m_buffer.get());
  // Rewound before the write: if the file throws, these bytes are dropped and the flush in the
  // destructor does not write them a second time. An empty buffer returns before the file is
  // looked at, so it needs no file.
  m_wrCur = m_buffer.get();
  if (n == 0) return;
  if (!m_pFile) Fail(CArchiveException::genericException);
  m_pFile->Write(m_buffer.get(), static_cast<UINT>(n));
}

void CArchive::MakeRoom(size_t n) {
  if (IsLoading()) Fail(CArchiveException::readOnly);
  WriteBuffer();
  // WriteBuffer has just emptied the buffer, so n bytes fit unless they exceed its whole size.
  if (n > m_bufSize) Fail(CArchiveException::bufferFull);
}

void CArchive::FillBuffer(size_t n) {
  if (IsStoring()) Fail(CArchiveException::writeOnly);
  size_t have = static_cast<size_t>(m_rdMax - m_rdCur);
  if (have >= n) return;
  // Keep the unread bytes at the start and read behind them.
  if (m_rdCur != m_buffer.get() && have > 0) std::memmove(m_buffer.get(), m_rdCur, have);
  // With 3 bytes left and an 8-byte number wanted, the 3 move to the start and the file is read in
  // behind them, so the number lies in one piece for the caller's memcpy.
  m_rdCur = m_buffer.get();
  m_rdMax = m_buffer.get() + have;
  // A read may deliver less than asked, so it is repeated until n bytes are there; a read of 0
  // bytes means the end. Each read asks for all the free space, not just n, to serve many later
  // numbers.
  while (have < n && !m_bEndOfFile) {
    if (!m_pFile) break;
    UINT got = m_pFile->Read(m_rdMax, static_cast<UINT>(m_bufSize - have));
    if (got == 0) {
      m_bEndOfFile = true;
      break;
    }
    have += got;
    m_rdMax += got;
  }
  if (have < n) Fail(CArchiveException::endOfFile);
}

// Takes buffered bytes first, then the file. Unlike FillBuffer it reports a short stream by its
// return value and does not throw, so callers that need all the bytes must compare the count.
UINT CArchive::Read(void* lpBuf, UINT nMax) {
  if (IsStoring()) Fail(CArchiveException::writeOnly);
  if (nMax == 0) return 0;
  BYTE* out = static_cast<BYTE*>(lpBuf);
  UINT done = 0;
  size_t have = static_cast<size_t>(m_rdMax - m_rdCur);
  if (have > 0) {
    size_t n = std::min<size_t>(have, nMax);
    std::memcpy(out, m_rdCur, n);
    m_rdCur += n;
    done += static_cast<UINT>(n);
  }
  if (done == nMax || m_bEndOfFile || !m_pFile) return done;
  size_t rest = nMax - done;
  // The buffer has been used up at this point, so reading past it keeps the byte order. With a
  // 65536-byte buffer, a remainder of 70000 is read directly and one of 60000 goes through the
  // buffer.
  if (rest >= m_bufSize) {
    // Large blocks go straight from the file.
    UINT got = m_pFile->Read(out + done, static_cast<UINT>(rest));
    if (got < rest) m_bEndOfFile = true;
    return done + got;
  }
  m_rdCur = m_rdMax = m_buffer.get();
  // Whenever the loop goes round again, all bytes read so far have been copied out, and they
  // number fewer than m_bufSize. There is thus free space for the next read, and a result of 0
  // means the end of the file, not a full buffer.
  while (done < nMax && !m_bEndOfFile) {
    UINT got = m_pFile->Read(m_rdMax, static_cast<UINT>(m_bufSize - (m_rdMax - m_buffer.get())));
    if (got == 0) {
      m_bEndOfFile = true;
      break;
    }
    m_rdMax += got;
    size_t n = std::min<size_t>(static_cast<size_t>(m_rdMax - m_rdCur), nMax - done);
    std::memcpy(out + done, m_rdCur, n);
    m_rdCur += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  if (IsLoading()) Fail(CArchiveException::readOnly);
  if (nMax == 0) return;
  const BYTE* in = static_cast<const BYTE*>(lpBuf);
  size_t room = static_cast<size_t>(m_wrMax - m_wrCur);
  if (nMax <= room) {
    std::memcpy(m_wrCur, in, nMax);
    m_wrCur += nMax;
    return;
  }
  // Earlier bytes must reach the file before this block does. Afterwards a block of at least the
  // buffer's size goes straight to the file, and a smaller one is sure to fit in the emptied
  // buffer.
  WriteBuffer();
  if (nMax >= m_bufSize) {
    if (!m_pFile) Fail(CArchiveException::genericException);
    m_pFile->Write(in, nMax);
    return;
  }
  std::memcpy(m_wrCur, in, nMax);
  m_wrCur += nMax;
}

void CArchive::Flush() {
  if (IsStoring()) {
    WriteBuffer();
    if (m_pFile) m_pFile->Flush();
  } else if (m_pFile && m_rdMax != m_rdCur) {
    // Give the unread bytes back to the file, so that its position is the
    // archive's position.
    m_pFile->Seek(-static_cast<LONGLONG>(m_rdMax - m_rdCur), CFile::current);
    m_rdCur = m_rdMax = m_buffer.get();
    // The bytes given back can be read again, so an end seen earlier no longer holds.
    m_bEndOfFile = false;
  }
}

// Ends the archive's use of the file but does not close or delete the CFile. The pointer is
// cleared even when the flush throws, so the destructor will not try to flush again.
void CArchive::Close() {
  if (m_pFile) {
    try {
      Flush();
    } catch (...) {
      m_pFile = nullptr;
      throw;
    }
    m_pFile = nullptr;
  }
  if (m_bOwnershipCheck && IsLoading() && DeleteUnownedObjects()) Fail(CArchiveException::badIndex);
}

void CArchive::Abort() {
  // Cleared first, so that neither the destructor nor a later Flush can write the bytes still
  // pending in a storing archive.
  m_pFile = nullptr;
  if (m_bOwnershipCheck && IsLoading()) DeleteUnownedObjects();
  m_wrCur = m_buffer.get();
  m_rdCur = m_rdMax = m_buffer.get();
}

UINT CArchive::GetObjectSchema() {
  UINT n = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return n;
}

// ---------------------------------------------------------------------------
// Text lines

void CArchive::WriteString(LPCTSTR lpsz) {
  if (lpsz) Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

BOOL CArchive::ReadString(CString& rString) {
  if (IsStoring()) Fail(CArchiveException::writeOnly);
  std::string line;
  bool any = false;
  for (;;) {
    if (m_rdCur == m_rdMax) {
      try {
        FillBuffer(1);
      } catch (const CArchiveException& e) {
        // Running out of data is the normal end of the loop here; other causes are passed on.
        if (e.m_cause != CArchiveException::endOfFile) throw;
        break;
      }
    }
    any = true;
    BYTE* nl = static_cast<BYTE*>(std::memchr(m_rdCur, '\n', static_cast<size_t>(m_rdMax - m_rdCur)));
    if (nl) {
      line.append(reinterpret_cast<const char*>(m_rdCur), static_cast<size_t>(nl - m_rdCur));
      m_rdCur = nl + 1;
      // Checked on the assembled line, not in the buffer, so a "\r\n" split between two buffer
      // fills is still removed whole.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rString = CString(std::move(line));
      return TRUE;
    }
    line.append(reinterpret_cast<const char*>(m_rdCur), static_cast<size_t>(m_rdMax - m_rdCur));
    m_rdCur = m_rdMax;
  }
  rString = CString(std::move(line));
  // Text after the last line end counts as a line. "a\nb" gives "a", then "b", then FALSE with an
  // empty string.
  return any;
}

LPTSTR CArchive::ReadString(LPTSTR lpsz, UINT nMax) {
  if (IsStoring()) Fail(CArchiveException::writeOnly);
  if (!lpsz) return nullptr;
  UINT n = 0;
  // Stops after nMax characters and leaves the rest of the line for the next call. With nMax 3,
  // "ab\r\n" gives "ab\r" and then "\n", since the "\r" is dropped only if its "\n" is read in the
  // same call. An nMax of 0 returns null, just as the end of the file does.
  while (n < nMax) {
    if (m_rdCur == m_rdMax) {
      try {
        FillBuffer(1);
      } catch (const CArchiveException& e) {
        if (e.m_cause != CArchiveException::endOfFile) throw;
        break;
      }
    }
    char c = static_cast<char>(*m_rdCur++);
    if (c == '\n') {
      if (n > 0 && lpsz[n - 1] == '\r') --n;
      lpsz[n++] = '\n';
      break;
    }
    lpsz[n++] = c;
  }
  lpsz[n] = 0;
  return n == 0 ? nullptr : lpsz;
}

// ---------------------------------------------------------------------------
// Counts and texts

void CArchive::WriteCount(DWORD_PTR dwCount) {
  // The value 0xFFFF is the escape to the next size, so it cannot stand for itself: 65534 takes 2
  // bytes, 65535 takes 2 + 4. The 4-byte step below works the same way.
  if (dwCount < 0xFFFF) {
    *this << static_cast<WORD>(dwCount);
    return;
  }
  *this << static_cast<WORD>(0xFFFF);
  if (dwCount < 0xFFFFFFFF) {
    *this << static_cast<DWORD>(dwCount);
    return;
  }
  *this << static_cast<DWORD>(0xFFFFFFFF);
  *this << static_cast<ULONGLONG>(dwCount);
}

DWORD_PTR CArchive::ReadCount() {
  WORD w = 0;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD dw = 0;
  *this >> dw;
  if (dw != 0xFFFFFFFF) return dw;
  ULONGLONG q = 0;
  *this >> q;
  return static_cast<DWORD_PTR>(q);
}

CArchive& CArchive::operator<<(const char* psz) {
  // A null pointer is stored as an empty text, so the reader cannot tell the two apart.
  WriteText(psz ? psz : "", psz ? std::strlen(psz) : 0);
  return *this;
}

void CArchive::WriteText(const char* pch, size_t nLength) {
  if (nLength < 0xFF) {
    *this << static_cast<BYTE>(nLength);
  } else {
    *this << static_cast<BYTE>(0xFF);
    // The bound is 0xFFFE, not 0xFFFF, because ReadText takes the word 0xFFFE for the UTF-16
    // marker. A length of 300 becomes FF 2C 01; 65534 becomes FF, FF FF and then 4 bytes.
    if (nLength < 0xFFFE) {
      *this << static_cast<WORD>(nLength);
    } else {
      *this << static_cast<WORD>(0xFFFF);
      if (nLength < 0xFFFFFFFF) {
        *this << static_cast<DWORD>(nLength);
      } else {
        *this << static_cast<DWORD>(0xFFFFFFFF);
        *this << static_cast<ULONGLONG>(nLength);
      }
    }
  }
  // Write in pieces: Write takes at most a UINT of bytes at a time.
  while (nLength > 0) {
    UINT n = static_cast<UINT>(std::min<size_t>(nLength, 0x40000000));
    Write(pch, n);
    pch += n;
    nLength -= n;
  }
}

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate; ReadUtf16Text sees to both. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, DWORD cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// nChars counts 16-bit units, so a surrogate pair uses up two. A half without its partner becomes
// U+FFFD and reading goes on.
void CArchive::ReadUtf16Text(CString& rString, ULONGLONG nChars) {
  std::string out;
  DWORD pending = 0;  // a high surrogate waiting for its partner
  for (ULONGLONG i = 0; i < nChars; ++i) {
    WORD u = 0;
    *this >> u;
    if (u >= 0xD800 && u < 0xDC00) {
      if (pending) AppendUtf8(out, 0xFFFD);
      pending = u;
      continue;
    }
    if (u >= 0xDC00 && u < 0xE000) {
      if (pending) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((pending - 0xD800) << 10) + (u - 0xDC00));
        pending = 0;
      } else {
        AppendUtf8(out, 0xFFFD);
      }
      continue;
    }
    if (pending) {
      AppendUtf8(out, 0xFFFD);
      pending = 0;
    }
    AppendUtf8(out, u);
    if (out.size() > static_cast<size_t>(INT_MAX)) Fail(CArchiveException::genericException);
  }
  if (pending) AppendUtf8(out, 0xFFFD);
  rString = CString(std::move(out));
}

void CArchive::ReadText(CString& rString) {
  bool utf16 = false;
  ULONGLONG nLength = 0;
  // The second pass is needed only after the marker. FF FE FF 05 reads the marker in the first
  // pass and the length 5 in the second; a second marker is an error, so the loop cannot end
  // without a length.
  for (int marker = 0; marker < 2; ++marker) {
    BYTE b = 0;
    *this >> b;
    if (b < 0xFF) {
      nLength = b;
      break;
    }
    WORD w = 0;
    *this >> w;
    if (w == 0xFFFE && marker == 0) {
      // The UTF-16 marker: the real length follows.
      utf16 = true;
      continue;
    }
    if (w == 0xFFFE) Fail(CArchiveException::genericException);
    if (w < 0xFFFF) {
      nLength = w;
      break;
    }
    DWORD dw = 0;
    *this >> dw;
    if (dw < 0xFFFFFFFF) {
      nLength = dw;
      break;
    }
    ULONGLONG q = 0;
    *this >> q;
    nLength = q;
    break;
  }
  if (utf16) {
    ReadUtf16Text(rString, nLength);
    return;
  }
  if (nLength > static_cast<ULONGLONG>(INT_MAX)) Fail(CArchiveException::genericException);
  std::string text;
  size_t want = static_cast<size_t>(nLength);
  text.reserve(std::min(want, kTextChunk));
  while (text.size() < want) {
    size_t piece = std::min(want - text.size(), kTextChunk);
    size_t old = text.size();
    text.resize(old + piece);
    if (Read(&text[old], static_cast<UINT>(piece)) != piece) Fail(CArchiveException::endOfFile);
  }
  rString = CString(std::move(text));
}

CArchive& operator<<(CArchive& ar, const CString& str) {
  ar.WriteText(str.GetString(), static_cast<size_t>(str.GetLength()));
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& str) {
  ar.ReadText(str);
  return ar;
}

// ---------------------------------------------------------------------------
// Object references

void CArchive::SetStoreParams(UINT nHashSize, UINT) {
  if (IsStoring()) m_storeMap.Reserve(nHashSize);
}

void CArchive::SetLoadParams(UINT nGrowBy) {
  if (IsLoading()) m_loadArray.reserve(m_loadArray.size() + nGrowBy);
}

void CArchive::CheckCount(size_t count) const {
  // Tested before an index is handed out. The limit keeps indices clear of the top bit, which
  // kBigClassTag uses to tell classes from objects.
  if (count >= kMaxMapCount) Fail(CArchiveException::badIndex);
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  if (IsLoading()) Fail(CArchiveException::readOnly);
  if (!pClassRef || pClassRef->m_wSchema == ZORV_NO_SCHEMA) Fail(CArchiveException::badClass);
  if (DWORD index = m_storeMap.Find(pClassRef)) {
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(kClassTag | index);
    } else {
      *this << kBigObjectTag;
      *this << static_cast<DWORD>(kBigClassTag | index);
    }
    return;
  }
  CheckCount(m_nStoreCount);
  *this << kNewClassTag;
  pClassRef->Store(*this);
  // The class takes its index after its record is written, just as ReadClass adds its entry after
  // Load. Changing the order on one side would shift the references that follow.
  m_storeMap.Insert(pClassRef, m_nStoreCount++);
}

void CArchive::WriteObject(const CObject* pOb) {
  if (IsLoading()) Fail(CArchiveException::readOnly);
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  // Objects are known by address alone. One that is deleted while the archive is still storing
  // could have its address reused, and the new object would then be written as a reference to the
  // old one.
  if (DWORD index = m_storeMap.Find(pOb)) {
    if (index < kBigObjectTag) {
      *this << static_cast<WORD>(index);
    } else {
      *this << kBigObjectTag;
      *this << index;
    }
    return;
  }
  CRuntimeClass* pClass = pOb->GetRuntimeClass();
  WriteClass(pClass);
  CheckCount(m_nStoreCount);
  // The index must exist before Serialize runs, so that an object reached again from its own parts
  // becomes a back reference instead of an endless recursion. In a fresh archive the first
  // object's class gets index 1 and the object 2; a next object of that class starts with 0x8001.
  m_storeMap.Insert(pOb, m_nStoreCount++);
  const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  if (IsStoring()) Fail(CArchiveException::writeOnly);
  WORD wTag = 0;
  *this >> wTag;
  DWORD obTag;
  if (wTag == kBigObjectTag) {
    *this >> obTag;
  } else {
    // Widens a short tag to the 4-byte form by moving the class bit to the top: 0x8005 becomes
    // 0x80000005, and 0x0003 stays 3. Both forms can then be tested alike.
    obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
  }
  if (wTag != kNewClassTag && !(obTag & kBigClassTag)) {
    // An object reference (or null) where a class was asked for.
    if (!pObTag) Fail(CArchiveException::badIndex);
    *pObTag = obTag;
    return nullptr;
  }
  CRuntimeClass* pClass;
  UINT nSchema;
  if (wTag == kNewClassTag) {
    pClass = CRuntimeClass::Load(*this, &nSchema);
    if (!pClass || pClass->m_wSchema == ZORV_NO_SCHEMA || !pClass->m_pfnCreateObject)
      Fail(CArchiveException::badClass);
    UINT classSchema = pClass->m_wSchema & ~VERSIONABLE_SCHEMA;
    // A versionable class accepts a differing schema; its Serialize can learn the stored one from
    // GetObjectSchema.
    if (nSchema != classSchema && !(pClass->m_wSchema & VERSIONABLE_SCHEMA)) Fail(CArchiveException::badSchema);
    CheckCount(m_loadArray.size());
    m_loadArray.push_back(LoadEntry{pClass, nSchema, true});
  } else {
    DWORD index = obTag & ~kBigClassTag;
    // Entries hold untyped pointers, so isClass is what makes the cast below valid. Index 0 is the
    // null entry.
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass) Fail(CArchiveException::badIndex);
    pClass = static_cast<CRuntimeClass*>(m_loadArray[index].p);
    nSchema = m_loadArray[index].schema;
  }
  if (pClassRefRequested && !pClass->IsDerivedFrom(pClassRefRequested)) Fail(CArchiveException::badClass);
  if (pSchema) *pSchema = nSchema;
  if (pObTag) *pObTag = 0;
  return pClass;
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring()) {
    WriteClass(pClassRef);
  } else {
    UINT nSchema = 0;
    ReadClass(pClassRef, &nSchema);
    m_nObjectSchema = nSchema;
  }
}

void CArchive::MapObject(const CObject* pOb) {
  if (!pOb) return;
  if (IsStoring()) {
    if (m_storeMap.Find(pOb)) return;
    CheckCount(m_nStoreCount);
    m_storeMap.Insert(pOb, m_nStoreCount++);
  } else {
    CheckCount(m_loadArray.size());
    // Entered as already owned: the archive will not delete the object, and ReadOwnedObject
    // refuses to hand it out.
    m_loadArray.push_back(LoadEntry{const_cast<CObject*>(pOb), 0, false, true});
  }
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  return ReadObjectAt(pClassRefRequested, nullptr);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* pClassRefRequested) {
  size_t index = 0;
  CObject* pOb = ReadObjectAt(pClassRefRequested, &index);
  if (!pOb) return nullptr;
  // Taken after the read, because nested objects may make the array grow and move its entries. An
  // entry still loading means that the object is being claimed by one of its own parts.
  LoadEntry& e = m_loadArray[index];
  if (e.owned || e.loading) Fail(CArchiveException::badIndex);
  e.owned = true;
  return pOb;
}

CObject* CArchive::ReadObjectAt(const CRuntimeClass* pClassRefRequested, size_t* pIndex) {
  UINT nSchema = 0;
  DWORD obTag = 0;
  CRuntimeClass* pClass = ReadClass(pClassRefRequested, &nSchema, &obTag);
  if (!pClass) {
    if (obTag == 0) return nullptr;
    // Here the stream named an existing entry. It must be an object, since a class entry would be
    // cast to the wrong type.
    if (obTag >= m_loadArray.size() || m_loadArray[obTag].isClass) Fail(CArchiveException::badIndex);
    CObject* pOb = static_cast<CObject*>(m_loadArray[obTag].p);
    // A slot whose object failed to load holds null.
    if (!pOb) Fail(CArchiveException::badIndex);
    if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested)) Fail(CArchiveException::badClass);
    if (pIndex) *pIndex = obTag;
    return pOb;
  }
  CheckCount(m_loadArray.size());
  CObject* pOb = pClass->CreateObject();
  if (!pOb) Fail(CArchiveException::badClass);
  size_t slot = m_loadArray.size();
  try {
    // Entered before Serialize, as in WriteObject, so that the object's parts can refer back to it
    // and get the indices that follow. If the array cannot grow, no slot holds the object yet, so
    // it is deleted here.
    m_loadArray.push_back(LoadEntry{pOb, 0, false});
  } catch (...) {
    delete pOb;
    throw;
  }
  // Nested objects set their own schema while they load. Restoring the outer value lets a
  // Serialize that reads a child first still ask for its own schema.
  UINT savedSchema = m_nObjectSchema;
  m_nObjectSchema = nSchema;
  m_loadArray[slot].loading = true;
  try {
    pOb->Serialize(*this);
  } catch (...) {
    // Emptied before the delete, so that DeleteUnownedObjects cannot delete the object again and a
    // later reference to this index raises badIndex.
    m_loadArray[slot].p = nullptr;
    m_loadArray[slot].loading = false;
    m_nObjectSchema = savedSchema;
    delete pOb;
    throw;
  }
  m_loadArray[slot].loading = false;
  m_nObjectSchema = savedSchema;
  if (pIndex) *pIndex = slot;
  return pOb;
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
  ar.WriteObject(pOb);
  return ar;
}

// No class is asked for, so an object of any loadable class is accepted. A caller that expects a
// certain type must check it before casting, or call ReadObject with that class.
CArchive& operator>>(CArchive& ar, CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}
