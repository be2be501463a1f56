// Stands in for MFC's CArchive: the persistent-object archive, with the class
// library's published byte layout (little-endian throughout).
//
//   numbers     BYTE, char, bool: 1 byte; WORD, short: 2; int, unsigned, LONG,
//               DWORD, float: 4; double, LONGLONG, ULONGLONG: 8 (BOOL is an
//               int: 4 bytes)
//   text        length, then the characters: a length below 0xFF is 1 byte;
//               else 0xFF and 2 bytes below 0xFFFE; else 0xFF 0xFFFF and 4
//               bytes (0xFF 0xFFFF 0xFFFFFFFF and 8 bytes beyond that). On
//               reading, 0xFF 0xFFFE 0xFF marks UTF-16 text, which is turned
//               into UTF-8.
//   count       2 bytes below 0xFFFF, else 0xFFFF and 4 bytes (and 0xFFFFFFFF
//               and 8 bytes beyond that)
//   objects     classes and objects share one running index from 1. A null
//               pointer is 0x0000; an object written before is its index as 2
//               bytes, or 0x7FFF and the index as 4 bytes from 0x7FFF on. A new
//               object is preceded by its class: a class written before is
//               0x8000|index (or 0x7FFF and 0x80000000|index as 4 bytes); a new
//               class is 0xFFFF, the schema (2 bytes), the name length (2
//               bytes) and the name. Class and object then take the next
//               indices, and the object's Serialize follows.
//
// Errors throw CArchiveException (or CFileException from the file) by value.
// When reading an object fails inside its Serialize, the half-read object is
// deleted before the exception goes on, so a record must attach the objects
// it reads only after they have been read (ar >> p; list.AddTail(p)).
#pragma once

#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <cstdint>
#include <vector>

#include "platform/mfc/cfile.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/exception.h"

class CDocument;

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,    // a write to an archive that loads
    endOfFile = 3,   // the stream ended in the middle of an item
    writeOnly = 4,   // a read from an archive that stores
    badIndex = 5,    // an object or class index that does not exist (or too many objects)
    badClass = 6,    // an unknown class, or an object not of the expected class
    badSchema = 7,   // a class written with another schema
    bufferFull = 8
  };

  explicit CArchiveException(int cause = CArchiveException::none, LPCTSTR lpszArchiveName = nullptr);
  CString GetMessageText() const override;

  int m_cause;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName = nullptr);


namespace zorv_mfc_detail {
// The store side's index table: object or class address to archive index
// (0 = not written yet). Open addressing keeps a million entries cheap.
class PointerIndexMap {
 public:
  DWORD Find(const void* key) const {
    if (m_keys.empty()) return 0;
    for (size_t i = Slot(key);; i = (i + 1) & m_mask) {
      if (m_keys[i] == key) return m_values[i];
      if (!m_keys[i]) return 0;
    }
  }
  void Insert(const void* key, DWORD value) {
    if ((m_count + 1) * 2 > m_keys.size()) Grow(m_keys.empty() ? 1024 : m_keys.size() * 2);
    size_t i = Slot(key);
    while (m_keys[i] && m_keys[i] != key) i = (i + 1) & m_mask;
    if (!m_keys[i]) ++m_count;
    m_keys[i] = key;
    m_values[i] = value;
  }
  void Reserve(size_t n) {
    size_t want = 1024;
    while (want < n * 2) want *= 2;
    if (want > m_keys.size()) Grow(want);
  }

 private:
  size_t Slot(const void* key) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & m_mask;
  }
  void Grow(size_t capacity) {
    std::vector<const void*> keys(capacity, nullptr);
    std::vector<DWORD> values(capacity, 0);
    keys.swap(m_keys);
    values.swap(m_values);
    m_mask = capacity - 1;
    m_count = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i]) Insert(keys[i], values[i]);
  }
  std::vector<const void*> m_keys;
  std::vector<DWORD> m_values;
  size_t m_mask = 0;
  size_t m_count = 0;
};
}  // namespace zorv_mfc_detail

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  // True when a loading archive has no unread bytes in its buffer.
  BOOL IsBufferEmpty() const { return m_rdCur == m_rdMax; }
  CFile* GetFile() const { return m_pFile; }

  // The schema read for the object being loaded; valid once per Serialize
  // (the next call gives (UINT)-1, "unknown").
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Raw bytes. Read returns fewer bytes than asked only at the end of the file.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Storing: writes the buffer to the file. Loading: puts the file back to
  // the archive's position.
  void Flush();
  void Close();
  // Detaches from the file without writing what is buffered; never throws.
  void Abort();

  // Text lines: WriteString writes the characters only; ReadString reads up to
  // and without the line end ("\n" or "\r\n"), false at the end of the file.
  void WriteString(LPCTSTR lpsz);
  BOOL ReadString(CString& rString);
  // Reads at most nMax characters of a line into lpsz (room for nMax + 1),
  // keeping its line end as "\n"; null at the end of the file.
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);

  // Counts of collections.
  void WriteCount(DWORD_PTR dwCount);
  DWORD_PTR ReadCount();

  // Object references.
  void WriteObject(const CObject* pOb);
  // Reads an object reference; with pClassRefRequested, the object must be of
  // that class (or derived from it), else badClass.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  // Reads an object reference that its reader will own (a child list that
  // deletes its elements). A stream that hands the same object to a second
  // owner, or an object to one of its own parts, raises badIndex, so that a
  // hostile file cannot make an object be deleted twice. Every owning
  // reference of a record should be read this way.
  CObject* ReadOwnedObject(const CRuntimeClass* pClassRefRequested);
  // With the check on, every object that the stream creates must be read by
  // an owner (ReadOwnedObject; objects given to MapObject count as owned).
  // Close then deletes the objects that no owner took and raises badIndex;
  // Abort, and an archive destroyed after one of its exceptions or while an
  // exception unwinds, delete them too (the caller discards what it read).
  // For readers
  // whose records keep references to objects they do not own.
  void SetOwnershipCheck(BOOL bCheck) { m_bOwnershipCheck = bCheck != FALSE; }
  void WriteClass(const CRuntimeClass* pClassRef);
  // Reads a class reference. When the stream holds an object reference there
  // instead, its index goes to *pObTag and the result is null (badIndex when
  // pObTag is null).
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  // WriteClass when storing; ReadClass of that class when loading (the schema
  // read becomes the object schema).
  void SerializeClass(const CRuntimeClass* pClassRef);
  // Gives an object an index without writing it, so that later references to
  // it are written as back references (both sides must map the same objects).
  void MapObject(const CObject* pOb);
  // Sizing hints for the index tables.
  void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128);
  void SetLoadParams(UINT nGrowBy = 1024);

  // Numbers.
  CArchive& operator<<(BYTE by) { return Put(by); }
  CArchive& operator<<(char ch) { return Put(ch); }
  CArchive& operator<<(signed char ch) { return Put(ch); }
  CArchive& operator<<(bool b) { return Put(static_cast<BYTE>(b ? 1 : 0)); }
  CArchive& operator<<(WORD w) { return Put(w); }
  CArchive& operator<<(short w) { return Put(w); }
  CArchive& operator<<(int i) { return Put(static_cast<LONG>(i)); }
  CArchive& operator<<(unsigned u) { return Put(static_cast<DWORD>(u)); }
  CArchive& operator<<(float f) { return Put(f); }
  CArchive& operator<<(double d) { return Put(d); }
  CArchive& operator<<(long l) { return Put(static_cast<LONGLONG>(l)); }
  CArchive& operator<<(unsigned long l) { return Put(static_cast<ULONGLONG>(l)); }
  CArchive& operator<<(long long l) { return Put(static_cast<LONGLONG>(l)); }
  CArchive& operator<<(unsigned long long l) { return Put(static_cast<ULONGLONG>(l)); }
  // A character pointer is written as a text (not as a bool).
  CArchive& operator<<(const char* psz);
  // Pointers to anything but CObjects and characters cannot be written.
  template <typename T>
    requires(!std::is_base_of_v<CObject, T> && !std::is_same_v<std::remove_cv_t<T>, char>)
  CArchive& operator<<(T*) = delete;

  CArchive& operator>>(BYTE& by) { return Get(by); }
  CArchive& operator>>(char& ch) { return Get(ch); }
  CArchive& operator>>(signed char& ch) { return Get(ch); }
  CArchive& operator>>(bool& b) {
    BYTE by = 0;
    Get(by);
    b = by != 0;
    return *this;
  }
  CArchive& operator>>(WORD& w) { return Get(w); }
  CArchive& operator>>(short& w) { return Get(w); }
  CArchive& operator>>(int& i) { return Get(i); }
  CArchive& operator>>(unsigned& u) { return Get(u); }
  CArchive& operator>>(float& f) { return Get(f); }
  CArchive& operator>>(double& d) { return Get(d); }
  CArchive& operator>>(long& l) {
    LONGLONG v = 0;
    Get(v);
    l = static_cast<long>(v);
    return *this;
  }
  CArchive& operator>>(unsigned long& l) {
    ULONGLONG v = 0;
    Get(v);
    l = static_cast<unsigned long>(v);
    return *this;
  }
  CArchive& operator>>(long long& l) { return Get(l); }
  CArchive& operator>>(unsigned long long& l) { return Get(l); }

  // Texts.
  void WriteText(const char* pch, size_t nLength);
  void ReadText(CString& rString);

  // The document being saved or opened, when a document drives the archive.
  CDocument* m_pDocument = nullptr;
  // The file's path, for messages.
  CString m_strFileName;

 private:
  template <typename T>
  CArchive& Put(T v) {
    if (static_cast<size_t>(m_wrMax - m_wrCur) < sizeof(T)) MakeRoom(sizeof(T));
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      std::memcpy(m_wrCur, &v, sizeof(T));
    } else {
      BYTE tmp[sizeof(T)];
      std::memcpy(tmp, &v, sizeof(T));
      for (size_t i = 0; i < sizeof(T); ++i) m_wrCur[i] = tmp[sizeof(T) - 1 - i];
    }
    m_wrCur += sizeof(T);
    return *this;
  }
  template <typename T>
  CArchive& Get(T& v) {
    if (static_cast<size_t>(m_rdMax - m_rdCur) < sizeof(T)) FillBuffer(sizeof(T));
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
      std::memcpy(&v, m_rdCur, sizeof(T));
    } else {
      BYTE tmp[sizeof(T)];
      for (size_t i = 0; i < sizeof(T); ++i) tmp[i] = m_rdCur[sizeof(T) - 1 - i];
      std::memcpy(&v, tmp, sizeof(T));
    }
    m_rdCur += sizeof(T);
    return *this;
  }

  // Makes room for n bytes in the store buffer (readOnly when loading).
  void MakeRoom(size_t n);
  // Makes n bytes readable in the load buffer (writeOnly when storing,
  // endOfFile when the file ends first).
  void FillBuffer(size_t n);
  void WriteBuffer();
  [[noreturn]] void Fail(int cause) const;
  void CheckCount(size_t count) const;
  void ReadUtf16Text(CString& rString, ULONGLONG nChars);

  struct LoadEntry {
    void* p;                // CObject* or CRuntimeClass*
    UINT schema;            // the schema read, for classes
    bool isClass;
    bool owned = false;     // handed to an owner by ReadOwnedObject
    bool loading = false;   // its Serialize is running
  };
  CObject* ReadObjectAt(const CRuntimeClass* pClassRefRequested, size_t* pIndex);

  CFile* m_pFile;
  UINT m_nMode;
  UINT m_nObjectSchema = static_cast<UINT>(-1);
  std::unique_ptr<BYTE[]> m_buffer;
  size_t m_bufSize = 0;
  BYTE* m_wrCur = nullptr;  // storing: next free byte and end of the buffer
  BYTE* m_wrMax = nullptr;
  BYTE* m_rdCur = nullptr;  // loading: next unread byte and end of the valid bytes
  BYTE* m_rdMax = nullptr;
  bool m_bEndOfFile = false;
  bool m_bOwnershipCheck = false;
  mutable bool m_bFailed = false;  // an archive exception was raised
  int m_nUncaughtAtStart = 0;
  // Deletes the created objects that no owner took; true when there were any.
  bool DeleteUnownedObjects();
  // Index tables: the store map from object or class to its index, and the
  // load array from index to object or class (entry 0 stands for null).
  zorv_mfc_detail::PointerIndexMap m_storeMap;
  DWORD m_nStoreCount = 1;
  std::vector<LoadEntry> m_loadArray;
};

// Object references, as the class library spells them.
CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
CArchive& operator>>(CArchive& ar, const CObject*& pOb);

// Texts.
CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator>>(CArchive& ar, CString& str);
