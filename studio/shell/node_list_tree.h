// Fills a tree control from a node listing (CNode__::GetChildAt), where each
// entry carries its depth: an entry hangs under the last item inserted at a
// smaller depth. Used by the dialogs that show a node's subtree.
#pragma once

#include "platform/ui/treectrl.h"

class CNodeListTreeBuilder {
 public:
  // Entries nested deeper than this are not listed.
  static constexpr int kMaxDepth = 29;

  // The parent an entry at this depth goes under (TVI_ROOT when nothing
  // shallower was inserted); false when the depth is out of range, and the
  // entry is then left out.
  bool ParentFor(int depth, HTREEITEM& parent) const;
  // Records the item just inserted at this depth; deeper records end.
  void Inserted(int depth, HTREEITEM item);

 private:
  HTREEITEM m_lastAtDepth[kMaxDepth + 1] = {};
};

// Expands the item and everything below it; with siblings, also the items
// after it at its level and everything below them.
void ExpandTreeItems(CTreeCtrl& tree, HTREEITEM first, bool siblings);
