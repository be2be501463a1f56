// Stands in for MFC's lists CObList, CPtrList and CStringList (block size 10
// by default). CObList and CStringList serialize as a count and then their
// elements (object references or texts); CPtrList holds raw pointers and is
// not serializable.
#pragma once

#include "platform/mfc/templ.h"

class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
 public:
  explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
  using CList::AddHead;
  using CList::AddTail;
  void AddHead(CObList* pNewList) { CList::AddHead(pNewList); }
  void AddTail(CObList* pNewList) { CList::AddTail(pNewList); }
};

class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
  using CList::AddHead;
  using CList::AddTail;
  void AddHead(CPtrList* pNewList) { CList::AddHead(pNewList); }
  void AddTail(CPtrList* pNewList) { CList::AddTail(pNewList); }
  // Pointers are not written to archives.
  void Serialize(CArchive& ar) override;
};

class CStringList : public CList<CString, LPCTSTR> {
  DECLARE_SERIAL(CStringList)
 public:
  explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
  using CList::AddHead;
  using CList::AddTail;
  void AddHead(CStringList* pNewList) { CList::AddHead(pNewList); }
  void AddTail(CStringList* pNewList) { CList::AddTail(pNewList); }
};
