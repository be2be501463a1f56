// Helpers of the part and reference enumerations (CNode__::GetChildAt and
// CNode__::GetRefAt): each call lists the node's entries in order and fills
// the item with the one at the asked index.
#pragma once

#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"

class CPartList {
 public:
  CPartList(int wanted, CNodeListItem* item) : m_nWanted(wanted), m_pItem(item) {}
  // Counts one entry; fills the item when it is the asked one.
  bool Add(CNode__* node, int level, const char* text);
  // The carrier Transform (when listed) and the node's own entry; returns
  // the level of the node's own entry.
  int AddCarrierAndSelf(CNode__* node);
  bool IsFound() const;
  // Whether the next entry counted is the asked one, so that a caller can
  // leave an entry's element name unmade when it is not.
  bool IsWanted() const { return !m_bFound && !m_pItem->m_pCollected && m_nCount == m_nWanted; }
  std::int32_t Flags() const { return m_pItem->m_nFlags; }

 private:
  int m_nWanted;
  int m_nCount = 0;
  bool m_bFound = false;
  CNodeListItem* m_pItem;
};

class CRefList {
 public:
  CRefList(int wanted, CFileRefItem* item) : m_nWanted(wanted), m_pItem(item) {}
  // Counts one reference (an empty one only when skipEmpty is false); when it
  // is the asked one, reads it into the item or writes the item's text into
  // it, and returns true.
  bool Add(CString& reference, CNode__* owner, bool skipEmpty = true);
  // The entry of the local file that the node's URL was resolved to.
  bool AddLocalFile(CNode__* node, const CString& url);
  bool IsFound() const { return m_bFound; }

 private:
  int m_nWanted;
  int m_nCount = 0;
  bool m_bFound = false;
  CFileRefItem* m_pItem;
};
