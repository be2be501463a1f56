// Stands in for MFC's maps CMapStringToPtr, CMapStringToOb,
// CMapStringToString, CMapPtrToPtr, CMapPtrToWord, CMapWordToPtr and
// CMapWordToOb (hash table of 17 buckets and block size 10 by default; see
// templ.h). Keys compare exactly (texts byte for byte). CMapStringToOb,
// CMapStringToString and CMapWordToOb serialize as a count and then each key
// and value; the maps of raw pointers are not serializable.
#pragma once

#include "platform/mfc/templ.h"

// Texts as keys: stored as CString, passed as LPCTSTR.
template <class VALUE, class ARG_VALUE>
class CMapStringTo : public CMap<CString, LPCTSTR, VALUE, ARG_VALUE> {
 public:
  explicit CMapStringTo(INT_PTR nBlockSize = 10) : CMap<CString, LPCTSTR, VALUE, ARG_VALUE>(nBlockSize) {}
  // The stored key equal to key (the map's own copy), false when absent.
  BOOL LookupKey(LPCTSTR key, LPCTSTR& rKey) const {
    const auto* p = this->PLookup(key);
    if (!p) return FALSE;
    rKey = p->key.GetString();
    return TRUE;
  }
};

class CMapStringToPtr : public CMapStringTo<void*, void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMapStringTo(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

class CMapStringToOb : public CMapStringTo<CObject*, CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
 public:
  explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMapStringTo(nBlockSize) {}
};

class CMapStringToString : public CMapStringTo<CString, LPCTSTR> {
  DECLARE_SERIAL(CMapStringToString)
 public:
  explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMapStringTo(nBlockSize) {}
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)
 public:
  explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {
  DECLARE_DYNAMIC(CMapPtrToWord)
 public:
  explicit CMapPtrToWord(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)
 public:
  explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {
  DECLARE_SERIAL(CMapWordToOb)
 public:
  explicit CMapWordToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
