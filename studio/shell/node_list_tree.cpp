/*
 * Turns a listing of depths into tree parents, and opens subtrees with a work list instead of
 * recursion. ParentFor is asked before an insertion and Inserted is told after it, since Inserted
 * supplies the records that ParentFor reads.
 */
#include "studio/shell/node_list_tree.h"

#include <vector>

bool CNodeListTreeBuilder::ParentFor(int depth, HTREEITEM& parent) const {
  parent = TVI_ROOT;
  if (depth < 0 || depth > kMaxDepth) return false;
  for (int d = depth - 1; d >= 0; --d)
    if (m_lastAtDepth[d]) {
      parent = m_lastAtDepth[d];
      break;
    }
  return true;
}

void CNodeListTreeBuilder::Inserted(int depth, HTREEITEM item) {
  if (depth < 0 || depth > kMaxDepth) return;
  m_lastAtDepth[depth] = item;
  // After depths 0, 1, 2, 1, an entry at 3 goes under the second 1.
  for (int d = depth + 1; d <= kMaxDepth; ++d) m_lastAtDepth[d] = nullptr;
}

void ExpandTreeItems(CTreeCtrl& tree, HTREEITEM first, bool siblings) {
  std::vector<HTREEITEM> pending;
  if (siblings) {
    for (HTREEITEM item = first; item; item = tree.GetNextSiblingItem(item)) pending.push_back(item);
  } else if (first) {
    pending.push_back(first);
  }
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    tree.Expand(item, TVE_EXPAND);
    for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
      pending.push_back(child);
  }
}
