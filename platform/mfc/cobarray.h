// Stands in for MFC's arrays CObArray, CPtrArray, CDWordArray, CWordArray,
// CByteArray, CUIntArray and CStringArray, with the class library's growth
// rule (see templ.h). The serializable ones write a count and then their
// elements: object references (CObArray), texts (CStringArray) or the raw
// little-endian values (CDWordArray 4 bytes, CWordArray 2, CByteArray 1).
// CPtrArray and CUIntArray are not serializable, as in the class library.
#pragma once

#include "platform/mfc/templ.h"

class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)
};

class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
 public:
  void Serialize(CArchive& ar) override;
};

class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
};

class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
};

class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
};

class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
 public:
  void Serialize(CArchive& ar) override;
};

class CStringArray : public CArray<CString, LPCTSTR> {
  DECLARE_SERIAL(CStringArray)
 public:
  using CArray::Add;
  INT_PTR Add(const CString& newElement) { return CArray::Add(newElement.GetString()); }
};
