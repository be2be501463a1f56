// The records through which a node lists its X3D parts (CNodeListItem, filled
// by CNode__::GetChildAt) and its file references (CFileRefItem, filled or
// written back by CNode__::GetRefAt).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CNode__;
class CIsConnect;
class CVrmlDocData;

// Bit of CNodeListItem::m_nFlags: list every part, the optional empty ones
// too, and the carrier Transform even where the document would not show it.
constexpr std::int32_t kListEveryPart = 2;

class CNodeListItem : public CObject {
 public:
  static constexpr std::int32_t kListEveryPart = ::kListEveryPart;
  CNodeListItem(CVrmlDocData* document, std::int32_t flags) : m_nFlags(flags), m_pDocument(document) {}
  CNodeListItem(const CNodeListItem& source) = default;
  CNodeListItem& operator=(const CNodeListItem& source) = default;

  CString GetText() const { return m_strText; }
  // The DEF name of the entry's node, or an empty text without a node.
  CString GetNodeName() const;
  // Fills node, level and text of the entry.
  void Set(CNode__* node, std::int32_t level, const char* text) {
    m_pNode = node;
    m_nLevel = level;
    m_strText = text;
  }

  CNode__* m_pNode = nullptr;
  std::int32_t m_nLevel = 0;
  CString m_strText;
  // Kept for the tree dialogs; the part enumeration leaves them alone.
  CIsConnect* m_pBinding = nullptr;
  void* m_hTreeItem = nullptr;
  std::int32_t m_nFlags = 0;
  CVrmlDocData* m_pDocument = nullptr;
  // When set, the enumeration appends every entry's node here, in order,
  // and finds none: a caller that visits every part lists them in one call
  // instead of one call per index.
  std::vector<CNode__*>* m_pCollected = nullptr;
};

// Bit of CFileRefItem::m_nFlags: write the item's text back into the reference.
constexpr std::int32_t kRefWriteBack = 1;

class CFileRefItem : public CObject {
 public:
  static constexpr std::int32_t kWriteBack = kRefWriteBack;
  CFileRefItem(CVrmlDocData* document, std::int32_t flags) : m_nFlags(flags), m_pDocument(document) {}

  CString m_strText;
  CNode__* m_pNode = nullptr;
  std::int32_t m_nFlags = 0;
  CVrmlDocData* m_pDocument = nullptr;
};
