// Stands in for MFC's collection templates CArray, CList and CMap and their
// helpers SerializeElements, CompareElements and HashKey.
//
// Growth rules of the class library:
// - CArray grows by its growth step; with no step set (0) the step is an
//   eighth of the current size, at least 4 and at most 1024 elements. New
//   elements are value-initialised (zero for numbers and pointers).
// - CList and CMap take their nodes from blocks of nBlockSize nodes (10 by
//   default); the blocks are released when the collection becomes empty.
// - CMap starts with a hash table of 17 buckets (InitHashTable sets another
//   size before the first element is added). So that large maps stay fast, the
//   table is enlarged when the map holds more than four times as many entries
//   as buckets; iteration order follows the buckets and is not otherwise
//   defined.
//
// Serialize forms: CArray and CList write a count (CArchive::WriteCount) and
// then their elements; CMap a count and then each key and value. Elements are
// written by SerializeElements: CString as a text, pointers to CObject classes
// as object references, other trivially copyable types bitwise (in the
// archive's little-endian order on this platform), anything else through its
// archive operators.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/exception.h"

// Positions in lists and maps.
struct ZorvPosition_ {};
using POSITION = ZorvPosition_*;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// ---------------------------------------------------------------------------
// Element helpers

template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
  using T = std::remove_cv_t<TYPE>;
  if (nCount <= 0) return;
  if constexpr (std::is_same_v<T, CString>) {
    for (INT_PTR i = 0; i < nCount; ++i) {
      if (ar.IsStoring())
        ar << pElements[i];
      else
        ar >> pElements[i];
    }
  } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<CObject, std::remove_cv_t<std::remove_pointer_t<T>>>) {
    using Ob = std::remove_cv_t<std::remove_pointer_t<T>>;
    for (INT_PTR i = 0; i < nCount; ++i) {
      if (ar.IsStoring()) {
        ar.WriteObject(pElements[i]);
      } else {
        const CRuntimeClass* expected = std::is_same_v<Ob, CObject> ? nullptr : Ob::GetThisClass();
        pElements[i] = static_cast<T>(ar.ReadObject(expected));
      }
    }
  } else if constexpr (std::is_trivially_copyable_v<T>) {
    // Bitwise, in pieces that a UINT can count.
    BYTE* p = reinterpret_cast<BYTE*>(const_cast<T*>(pElements));
    ULONGLONG left = static_cast<ULONGLONG>(nCount) * sizeof(T);
    while (left > 0) {
      UINT n = static_cast<UINT>(std::min<ULONGLONG>(left, 0x40000000));
      if (ar.IsStoring()) {
        ar.Write(p, n);
      } else if (ar.Read(p, n) != n) {
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
      }
      p += n;
      left -= n;
    }
  } else {
    for (INT_PTR i = 0; i < nCount; ++i) {
      if (ar.IsStoring())
        ar << pElements[i];
      else
        ar >> pElements[i];
    }
  }
}

template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2) {
  return *pElement1 == *pElement2;
}

namespace zorv_mfc_detail {
inline UINT HashText(const char* p) {
  // 32-bit FNV-1a.
  UINT h = 2166136261u;
  if (p)
    for (; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}
}  // namespace zorv_mfc_detail

template <class ARG_KEY>
UINT HashKey(ARG_KEY key) {
  using K = std::remove_cv_t<std::remove_reference_t<ARG_KEY>>;
  if constexpr (std::is_same_v<K, CString>) {
    return zorv_mfc_detail::HashText(key.GetString());
  } else if constexpr (std::is_same_v<K, const char*> || std::is_same_v<K, char*>) {
    return zorv_mfc_detail::HashText(key);
  } else if constexpr (std::is_pointer_v<K>) {
    // Objects are at least 16-byte aligned: the low bits say nothing.
    uintptr_t v = reinterpret_cast<uintptr_t>(key) >> 4;
    return static_cast<UINT>(v ^ (v >> 32));
  } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
    ULONGLONG v = static_cast<ULONGLONG>(key);
    return static_cast<UINT>(v ^ (v >> 32));
  } else {
    return static_cast<UINT>(std::hash<K>()(key));
  }
}

namespace zorv_mfc_detail {

// Nodes of lists and maps come from blocks of a fixed number of nodes; freed
// nodes go to a free list; all blocks are released together.
class NodeBlocks {
 public:
  NodeBlocks() = default;
  NodeBlocks(const NodeBlocks&) = delete;
  NodeBlocks& operator=(const NodeBlocks&) = delete;
  ~NodeBlocks() { Release(); }

  // A new block of count nodes of nodeSize bytes each; returns its first node.
  void* AddBlock(size_t count, size_t nodeSize, size_t align) {
    size_t header = (sizeof(Block) + align - 1) / align * align;
    void* raw = std::malloc(header + count * nodeSize);
    if (!raw) AfxThrowMemoryException();
    Block* b = static_cast<Block*>(raw);
    b->next = m_head;
    m_head = b;
    return static_cast<BYTE*>(raw) + header;
  }
  void Release() {
    while (m_head) {
      Block* next = m_head->next;
      std::free(m_head);
      m_head = next;
    }
  }

 private:
  struct Block {
    Block* next;
  };
  Block* m_head = nullptr;
};

}  // namespace zorv_mfc_detail

// ---------------------------------------------------------------------------
// CArray

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;
  ~CArray() override { DestroyAll(); }

  INT_PTR GetSize() const { return m_nSize; }
  INT_PTR GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  INT_PTR GetUpperBound() const { return m_nSize - 1; }
  // The number of elements there is room for, and the growth step.
  INT_PTR GetAllocSize() const { return m_nMaxSize; }
  INT_PTR GetGrowBy() const { return m_nGrowBy; }

  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
  void FreeExtra();
  void RemoveAll() { SetSize(0, -1); }

  const TYPE& GetAt(INT_PTR nIndex) const { ASSERT(nIndex >= 0 && nIndex < m_nSize); return m_pData[nIndex]; }
  TYPE& GetAt(INT_PTR nIndex) { ASSERT(nIndex >= 0 && nIndex < m_nSize); return m_pData[nIndex]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { ASSERT(nIndex >= 0 && nIndex < m_nSize); m_pData[nIndex] = newElement; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& ElementAt(INT_PTR nIndex) { return GetAt(nIndex); }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }
  const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }

  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
  INT_PTR Add(ARG_TYPE newElement) {
    INT_PTR nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
  }
  INT_PTR Append(const CArray& src);
  void Copy(const CArray& src);

  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
  void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

  void Serialize(CArchive& ar) override;

 protected:
  TYPE* m_pData = nullptr;
  INT_PTR m_nSize = 0;
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = 0;

 private:
  static TYPE* Allocate(INT_PTR n) {
    if (n <= 0) return nullptr;
    if (static_cast<size_t>(n) > SIZE_MAX / sizeof(TYPE)) AfxThrowMemoryException();
    void* p = ::operator new(static_cast<size_t>(n) * sizeof(TYPE), std::align_val_t(alignof(TYPE)), std::nothrow);
    if (!p) AfxThrowMemoryException();
    return static_cast<TYPE*>(p);
  }
  static void Deallocate(TYPE* p) {
    if (p) ::operator delete(static_cast<void*>(p), std::align_val_t(alignof(TYPE)));
  }
  void DestroyAll() {
    std::destroy_n(m_pData, static_cast<size_t>(m_nSize));
    Deallocate(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
  }
  // Moves the elements into a block for nNewMax elements.
  void Reallocate(INT_PTR nNewMax) {
    TYPE* p = Allocate(nNewMax);
    for (INT_PTR i = 0; i < m_nSize; ++i) {
      ::new (static_cast<void*>(p + i)) TYPE(std::move(m_pData[i]));
      m_pData[i].~TYPE();
    }
    Deallocate(m_pData);
    m_pData = p;
    m_nMaxSize = nNewMax;
  }
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
  if (nNewSize < 0) AfxThrowInvalidArgException();
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize == 0) {
    DestroyAll();
    return;
  }
  if (!m_pData) {
    INT_PTR nAlloc = std::max(nNewSize, m_nGrowBy);
    m_pData = Allocate(nAlloc);
    m_nMaxSize = nAlloc;
    for (INT_PTR i = 0; i < nNewSize; ++i) ::new (static_cast<void*>(m_pData + i)) TYPE();
    m_nSize = nNewSize;
    return;
  }
  if (nNewSize <= m_nMaxSize) {
    for (INT_PTR i = m_nSize; i < nNewSize; ++i) ::new (static_cast<void*>(m_pData + i)) TYPE();
    for (INT_PTR i = nNewSize; i < m_nSize; ++i) m_pData[i].~TYPE();
    m_nSize = nNewSize;
    return;
  }
  INT_PTR grow = m_nGrowBy;
  if (grow == 0) grow = std::clamp<INT_PTR>(m_nSize / 8, 4, 1024);
  INT_PTR nNewMax = std::max(nNewSize, m_nMaxSize + grow);
  Reallocate(nNewMax);
  for (INT_PTR i = m_nSize; i < nNewSize; ++i) ::new (static_cast<void*>(m_pData + i)) TYPE();
  m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  if (m_nSize == 0) {
    DestroyAll();
    return;
  }
  Reallocate(m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
  if (nIndex < 0) AfxThrowInvalidArgException();
  if (nIndex >= m_nSize) {
    // The new element may live in this array: copy it before growing.
    TYPE value(newElement);
    SetSize(nIndex + 1, -1);
    m_pData[nIndex] = std::move(value);
    return;
  }
  m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
  INT_PTR nOldSize = m_nSize;
  INT_PTR n = src.m_nSize;
  SetSize(m_nSize + n);
  for (INT_PTR i = 0; i < n; ++i) m_pData[nOldSize + i] = src.m_pData[i];
  return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
  if (this == &src) return;
  SetSize(src.m_nSize);
  for (INT_PTR i = 0; i < m_nSize; ++i) m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
  if (nIndex < 0 || nCount <= 0) {
    if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
    return;
  }
  TYPE value(newElement);
  if (nIndex >= m_nSize) {
    SetSize(nIndex + nCount, -1);
  } else {
    INT_PTR nOldSize = m_nSize;
    SetSize(m_nSize + nCount, -1);
    for (INT_PTR i = nOldSize - 1; i >= nIndex; --i) m_pData[i + nCount] = std::move(m_pData[i]);
  }
  for (INT_PTR i = 0; i < nCount; ++i) m_pData[nIndex + i] = value;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
  if (!pNewArray || nStartIndex < 0) AfxThrowInvalidArgException();
  if (pNewArray->GetSize() == 0) return;
  CArray copy;
  copy.Copy(*pNewArray);
  InsertAt(nStartIndex, copy.GetAt(0), copy.GetSize());
  for (INT_PTR i = 1; i < copy.GetSize(); ++i) m_pData[nStartIndex + i] = copy.GetAt(i);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
  if (nIndex < 0 || nCount < 0 || nIndex + nCount > m_nSize) AfxThrowInvalidArgException();
  if (nCount == 0) return;
  for (INT_PTR i = nIndex; i + nCount < m_nSize; ++i) m_pData[i] = std::move(m_pData[i + nCount]);
  for (INT_PTR i = m_nSize - nCount; i < m_nSize; ++i) m_pData[i].~TYPE();
  m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
    SerializeElements<TYPE>(ar, m_pData, m_nSize);
    return;
  }
  DWORD_PTR nCount = ar.ReadCount();
  // The elements are read in pieces that double in size, so that a corrupt
  // count in a short stream ends in endOfFile rather than in a huge
  // allocation, while a long array is still copied only a few times.
  if (nCount > static_cast<DWORD_PTR>(INTPTR_MAX / static_cast<INT_PTR>(sizeof(TYPE))))
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  INT_PTR total = static_cast<INT_PTR>(nCount);
  INT_PTR piece = std::max<INT_PTR>(1, 65536 / static_cast<INT_PTR>(sizeof(TYPE)));
  if (total <= piece) {
    SetSize(total, -1);
    SerializeElements<TYPE>(ar, m_pData, m_nSize);
    return;
  }
  RemoveAll();
  for (INT_PTR done = 0; done < total; piece *= 2) {
    INT_PTR n = std::min(piece, total - done);
    SetSize(done + n, -1);
    SerializeElements<TYPE>(ar, m_pData + done, n);
    done += n;
  }
}

// ---------------------------------------------------------------------------
// CList

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
 protected:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }
  INT_PTR GetBlockSize() const { return m_nBlockSize; }

  TYPE& GetHead() { ASSERT(m_pNodeHead); return m_pNodeHead->data; }
  const TYPE& GetHead() const { ASSERT(m_pNodeHead); return m_pNodeHead->data; }
  TYPE& GetTail() { ASSERT(m_pNodeTail); return m_pNodeTail->data; }
  const TYPE& GetTail() const { ASSERT(m_pNodeTail); return m_pNodeTail->data; }

  TYPE RemoveHead();
  TYPE RemoveTail();
  POSITION AddHead(ARG_TYPE newElement);
  POSITION AddTail(ARG_TYPE newElement);
  void AddHead(const CList* pNewList);
  void AddTail(const CList* pNewList);
  void RemoveAll();

  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  TYPE& GetNext(POSITION& rPosition) {
    CNode* n = Node(rPosition);
    rPosition = Pos(n->pNext);
    return n->data;
  }
  const TYPE& GetNext(POSITION& rPosition) const {
    CNode* n = Node(rPosition);
    rPosition = Pos(n->pNext);
    return n->data;
  }
  TYPE& GetPrev(POSITION& rPosition) {
    CNode* n = Node(rPosition);
    rPosition = Pos(n->pPrev);
    return n->data;
  }
  const TYPE& GetPrev(POSITION& rPosition) const {
    CNode* n = Node(rPosition);
    rPosition = Pos(n->pPrev);
    return n->data;
  }
  TYPE& GetAt(POSITION position) { return Node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
  void SetAt(POSITION pos, ARG_TYPE newElement) { Node(pos)->data = newElement; }
  void RemoveAt(POSITION position);

  POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

  // The first element after startAfter (from the head when null) equal to
  // searchValue, or null.
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
  // The nIndex-th element from the head, or null.
  POSITION FindIndex(INT_PTR nIndex) const;

  void Serialize(CArchive& ar) override;

 protected:
  static POSITION Pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
  static CNode* Node(POSITION p) {
    ASSERT(p && p != BEFORE_START_POSITION);
    return reinterpret_cast<CNode*>(p);
  }
  CNode* NewNode(CNode* pPrev, CNode* pNext, ARG_TYPE value);
  void FreeNode(CNode* pNode);

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
  CNode* m_pNodeFree = nullptr;
  zorv_mfc_detail::NodeBlocks m_blocks;
  INT_PTR m_nBlockSize;
};

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* pPrev, CNode* pNext, ARG_TYPE value) {
  if (!m_pNodeFree) {
    // Chain a new block's nodes into the free list.
    CNode* first = static_cast<CNode*>(
        m_blocks.AddBlock(static_cast<size_t>(m_nBlockSize), sizeof(CNode), alignof(CNode)));
    for (INT_PTR i = m_nBlockSize - 1; i >= 0; --i) {
      first[i].pNext = m_pNodeFree;
      m_pNodeFree = &first[i];
    }
  }
  CNode* n = m_pNodeFree;
  CNode* nextFree = n->pNext;
  ::new (static_cast<void*>(&n->data)) TYPE(value);
  m_pNodeFree = nextFree;
  n->pPrev = pPrev;
  n->pNext = pNext;
  ++m_nCount;
  return n;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::FreeNode(CNode* pNode) {
  pNode->data.~TYPE();
  pNode->pNext = m_pNodeFree;
  m_pNodeFree = pNode;
  --m_nCount;
  if (m_nCount == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() {
  for (CNode* n = m_pNodeHead; n; n = n->pNext) n->data.~TYPE();
  m_nCount = 0;
  m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
  m_blocks.Release();
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement) {
  CNode* n = NewNode(nullptr, m_pNodeHead, newElement);
  if (m_pNodeHead)
    m_pNodeHead->pPrev = n;
  else
    m_pNodeTail = n;
  m_pNodeHead = n;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement) {
  CNode* n = NewNode(m_pNodeTail, nullptr, newElement);
  if (m_pNodeTail)
    m_pNodeTail->pNext = n;
  else
    m_pNodeHead = n;
  m_pNodeTail = n;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList* pNewList) {
  if (!pNewList) return;
  // From the tail, so that the order is kept; a list added to itself adds
  // each of its original elements once.
  INT_PTR n = pNewList->m_nCount;
  CNode* node = pNewList->m_pNodeTail;
  for (INT_PTR i = 0; i < n && node; ++i, node = node->pPrev) AddHead(node->data);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList* pNewList) {
  if (!pNewList) return;
  INT_PTR n = pNewList->m_nCount;
  CNode* node = pNewList->m_pNodeHead;
  for (INT_PTR i = 0; i < n && node; ++i, node = node->pNext) AddTail(node->data);
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
  CNode* old = Node(Pos(m_pNodeHead));
  TYPE value(std::move(old->data));
  m_pNodeHead = old->pNext;
  if (m_pNodeHead)
    m_pNodeHead->pPrev = nullptr;
  else
    m_pNodeTail = nullptr;
  FreeNode(old);
  return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
  CNode* old = Node(Pos(m_pNodeTail));
  TYPE value(std::move(old->data));
  m_pNodeTail = old->pPrev;
  if (m_pNodeTail)
    m_pNodeTail->pNext = nullptr;
  else
    m_pNodeHead = nullptr;
  FreeNode(old);
  return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
  CNode* old = Node(position);
  if (old == m_pNodeHead)
    m_pNodeHead = old->pNext;
  else
    old->pPrev->pNext = old->pNext;
  if (old == m_pNodeTail)
    m_pNodeTail = old->pPrev;
  else
    old->pNext->pPrev = old->pPrev;
  FreeNode(old);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
  if (!position) return AddHead(newElement);
  CNode* old = Node(position);
  CNode* n = NewNode(old->pPrev, old, newElement);
  if (old->pPrev)
    old->pPrev->pNext = n;
  else
    m_pNodeHead = n;
  old->pPrev = n;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
  if (!position) return AddTail(newElement);
  CNode* old = Node(position);
  CNode* n = NewNode(old, old->pNext, newElement);
  if (old->pNext)
    old->pNext->pPrev = n;
  else
    m_pNodeTail = n;
  old->pNext = n;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
  CNode* n = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
  for (; n; n = n->pNext)
    if (CompareElements<TYPE, std::remove_cv_t<std::remove_reference_t<ARG_TYPE>>>(&n->data, &searchValue))
      return Pos(n);
  return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
  CNode* n = m_pNodeHead;
  while (nIndex--) n = n->pNext;
  return Pos(n);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
    for (CNode* n = m_pNodeHead; n; n = n->pNext) SerializeElements<TYPE>(ar, &n->data, 1);
    return;
  }
  DWORD_PTR nCount = ar.ReadCount();
  while (nCount--) {
    TYPE value{};
    SerializeElements<TYPE>(ar, &value, 1);
    AddTail(value);
  }
}

// ---------------------------------------------------------------------------
// CMap

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 public:
  struct CPair {
    const KEY key;
    VALUE value;

   protected:
    explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
  };

 protected:
  struct CAssoc : CPair {
    explicit CAssoc(ARG_KEY keyval) : CPair(keyval) {}
    CAssoc* pNext = nullptr;
    UINT nHashValue = 0;
  };

 public:
  explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    UINT nHash;
    CAssoc* a = GetAssocAt(key, nHash);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  const CPair* PLookup(ARG_KEY key) const {
    UINT nHash;
    return GetAssocAt(key, nHash);
  }
  CPair* PLookup(ARG_KEY key) {
    UINT nHash;
    return GetAssocAt(key, nHash);
  }
  // The value of the key, added as a value-initialised value when absent.
  VALUE& operator[](ARG_KEY key);
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key);
  void RemoveAll();

  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;
  const CPair* PGetFirstAssoc() const { return FirstAssoc(); }
  CPair* PGetFirstAssoc() { return FirstAssoc(); }
  const CPair* PGetNextAssoc(const CPair* pAssocRet) const { return NextAssoc(static_cast<const CAssoc*>(pAssocRet)); }
  CPair* PGetNextAssoc(const CPair* pAssocRet) { return NextAssoc(static_cast<const CAssoc*>(pAssocRet)); }

  UINT GetHashTableSize() const { return m_nHashTableSize; }
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

  void Serialize(CArchive& ar) override;

 protected:
  CAssoc* GetAssocAt(ARG_KEY key, UINT& nHash) const;
  CAssoc* NewAssoc(ARG_KEY key);
  void FreeAssoc(CAssoc* pAssoc);
  void Rehash(UINT newSize);
  CAssoc* FirstAssoc() const {
    if (!m_pHashTable) return nullptr;
    for (UINT b = 0; b < m_nHashTableSize; ++b)
      if (m_pHashTable[b]) return m_pHashTable[b];
    return nullptr;
  }
  CAssoc* NextAssoc(const CAssoc* a) const {
    if (!a) return nullptr;
    if (a->pNext) return a->pNext;
    for (UINT b = a->nHashValue % m_nHashTableSize + 1; b < m_nHashTableSize; ++b)
      if (m_pHashTable[b]) return m_pHashTable[b];
    return nullptr;
  }

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;  // free nodes, chained through pNext (raw memory)
  zorv_mfc_detail::NodeBlocks m_blocks;
  INT_PTR m_nBlockSize;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow) {
  if (hashSize == 0) hashSize = 17;
  if (m_nCount > 0) {
    Rehash(hashSize);
    return;
  }
  delete[] m_pHashTable;
  m_pHashTable = nullptr;
  if (bAllocNow) m_pHashTable = new CAssoc*[hashSize]();
  m_nHashTableSize = hashSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Rehash(UINT newSize) {
  CAssoc** table = new CAssoc*[newSize]();
  if (m_pHashTable) {
    for (UINT b = 0; b < m_nHashTableSize; ++b) {
      CAssoc* a = m_pHashTable[b];
      while (a) {
        CAssoc* next = a->pNext;
        UINT nb = a->nHashValue % newSize;
        a->pNext = table[nb];
        table[nb] = a;
        a = next;
      }
    }
  }
  delete[] m_pHashTable;
  m_pHashTable = table;
  m_nHashTableSize = newSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
  if (m_pHashTable) {
    for (UINT b = 0; b < m_nHashTableSize; ++b)
      for (CAssoc* a = m_pHashTable[b]; a;) {
        CAssoc* next = a->pNext;
        a->~CAssoc();
        a = next;
      }
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
  }
  m_nCount = 0;
  m_pFreeList = nullptr;
  m_blocks.Release();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(
    ARG_KEY key, UINT& nHash) const {
  nHash = HashKey<ARG_KEY>(key);
  if (!m_pHashTable) return nullptr;
  for (CAssoc* a = m_pHashTable[nHash % m_nHashTableSize]; a; a = a->pNext)
    if (a->nHashValue == nHash &&
        CompareElements<KEY, std::remove_cv_t<std::remove_reference_t<ARG_KEY>>>(&a->key, &key))
      return a;
  return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewAssoc(ARG_KEY key) {
  if (!m_pFreeList) {
    BYTE* first = static_cast<BYTE*>(
        m_blocks.AddBlock(static_cast<size_t>(m_nBlockSize), sizeof(CAssoc), alignof(CAssoc)));
    for (INT_PTR i = m_nBlockSize - 1; i >= 0; --i) {
      CAssoc** slot = reinterpret_cast<CAssoc**>(first + static_cast<size_t>(i) * sizeof(CAssoc));
      *slot = m_pFreeList;
      m_pFreeList = reinterpret_cast<CAssoc*>(slot);
    }
  }
  void* mem = m_pFreeList;
  CAssoc* nextFree = *reinterpret_cast<CAssoc**>(mem);
  CAssoc* a = ::new (mem) CAssoc(key);
  m_pFreeList = nextFree;
  ++m_nCount;
  return a;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc* pAssoc) {
  pAssoc->~CAssoc();
  *reinterpret_cast<CAssoc**>(static_cast<void*>(pAssoc)) = m_pFreeList;
  m_pFreeList = pAssoc;
  --m_nCount;
  if (m_nCount == 0) RemoveAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
  UINT nHash;
  CAssoc* a = GetAssocAt(key, nHash);
  if (a) return a->value;
  if (!m_pHashTable) InitHashTable(m_nHashTableSize, TRUE);
  if (static_cast<ULONGLONG>(m_nCount) >= 4ull * m_nHashTableSize && m_nHashTableSize < 0x40000000u)
    Rehash(m_nHashTableSize * 4 + 1);
  a = NewAssoc(key);
  a->nHashValue = nHash;
  UINT b = nHash % m_nHashTableSize;
  a->pNext = m_pHashTable[b];
  m_pHashTable[b] = a;
  return a->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
  if (!m_pHashTable) return FALSE;
  UINT nHash = HashKey<ARG_KEY>(key);
  CAssoc** link = &m_pHashTable[nHash % m_nHashTableSize];
  for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
    if (a->nHashValue == nHash &&
        CompareElements<KEY, std::remove_cv_t<std::remove_reference_t<ARG_KEY>>>(&a->key, &key)) {
      *link = a->pNext;
      FreeAssoc(a);
      return TRUE;
    }
  }
  return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
  CAssoc* a = rNextPosition == BEFORE_START_POSITION ? FirstAssoc() : reinterpret_cast<CAssoc*>(rNextPosition);
  ASSERT(a);
  if (!a) {
    rNextPosition = nullptr;
    return;
  }
  rKey = a->key;
  rValue = a->value;
  rNextPosition = reinterpret_cast<POSITION>(NextAssoc(a));
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
    for (CAssoc* a = FirstAssoc(); a; a = NextAssoc(a)) {
      SerializeElements<KEY>(ar, const_cast<KEY*>(&a->key), 1);
      SerializeElements<VALUE>(ar, &a->value, 1);
    }
    return;
  }
  DWORD_PTR nCount = ar.ReadCount();
  while (nCount--) {
    KEY key{};
    VALUE value{};
    SerializeElements<KEY>(ar, &key, 1);
    SerializeElements<VALUE>(ar, &value, 1);
    SetAt(key, value);
  }
}
