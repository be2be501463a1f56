// The entries that a node's part and file-reference enumerations fill
// (CNode__::GetChildAt and CNode__::GetRefAt).
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CNode__;
class CVrmlDocData;

// One part of a node: its carrier Transform, the node itself, or an embedded
// or pointed-to sub-node, with its element name and nesting level.
class CNodeListItem : public CObject {
 public:
  // Bit of the flags: list every part, empty optional ones included, and the
  // carrier Transform even where the document would not show it.
  static constexpr std::int32_t kListEveryPart = 2;
  CNodeListItem(CVrmlDocData* document, std::int32_t flags) : m_nFlags(flags), m_pDocument(document) {}

  CNode__* m_pNode = nullptr;
  std::int32_t m_nLevel = 0;
  CString m_strText;
  std::int32_t m_nValue1 = 0;
  std::int32_t m_nValue2 = 0;
  std::int32_t m_nFlags;
  CVrmlDocData* m_pDocument;
};

// One file reference of a node (a URL or a path), read or written back.
class CFileRefItem : public CObject {
 public:
  // Bit of the flags: write the item's text back into the reference.
  static constexpr std::int32_t kWriteBack = 1;
  CFileRefItem(CVrmlDocData* document, std::int32_t flags) : m_nFlags(flags), m_pDocument(document) {}

  CString m_strText;
  CNode__* m_pNode = nullptr;
  std::int32_t m_nFlags;
  CVrmlDocData* m_pDocument;
};
