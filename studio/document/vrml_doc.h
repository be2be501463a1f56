// The studio document CVrmlDoc: here the least of it that the scene model's
// part enumeration needs (the carrier-Transform rule and the root group).
#pragma once

#include "platform/mfc/framework.h"

class CNode__;
class CGroup;

class CVrmlDoc : public CDocument {
 public:
  // Whether the node stands in a carrier Transform that the studio shows
  // merged with it.
  bool HasCarrierTransform(CNode__* node);

  CGroup* m_pRootGroup = nullptr;  // the scene's root group, owned elsewhere
};
