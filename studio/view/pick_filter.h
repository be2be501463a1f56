// What a pick in the 3-D view may find: the filter object that the callers
// of CVrmlView::PickNode build on their stack.
#pragma once

#include "platform/mfc/cobject.h"

class CNode__;
class CObList;
class CVrmlView;

class CPickFilter : public CObject {
 public:
  CPickFilter();
  // Takes the program's per-kind selection filter (the argument is unused).
  void LoadSettings(CVrmlView* view);

  // The nearest-origin pick: whether LOD items, only vertebra groups,
  // grouping nodes and other nodes are candidates.
  int allowLodItems = 0;
  int vertebraMode = 0;
  int testGroups = 1;
  int testLeaves = 1;
  // Never a candidate / never candidates / the only candidates (not owned).
  CNode__* excludedNode = nullptr;
  CObList* excludedList = nullptr;
  CObList* allowedList = nullptr;
  // Non-zero: only nodes of this kind.
  int requiredKind = 0;
  // 5 triggerable, 8 routable, 9 nothing qualifies.
  int condition = 0;
  // The best squared pixel distance so far and its node (set by the pick).
  double bestDistance = 0;
  CNode__* bestNode = nullptr;
  // One flag per node kind 0..34.
  int pickable[35];
};
