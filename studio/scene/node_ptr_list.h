// A list of nodes that the world file stores as one record (a saved node
// subtree and its dependants, clipboards, merged and support worlds). The
// list does not own its nodes; whoever fills it decides.
#pragma once

#include "platform/mfc/coblist.h"

class CNodePtrList : public CObList {
 public:
  explicit CNodePtrList(INT_PTR nBlockSize = 10) : CObList(nBlockSize) {}
  // Stores the nodes to keep (see the record), or reads nodes and appends
  // them; on reading the caller owns what was appended, even after a failure.
  void Serialize(CArchive& ar) override;
};
