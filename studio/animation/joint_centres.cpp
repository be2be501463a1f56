// Moving an H-Anim joint's centre into its translation.
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"

void CHAnimJoint::MoveCenterToTranslation(CNode__* ancestor) {
  double C[3];
  CopyVector(3, m_Center, C);
  SetConstraintBits(0x1 | 0x2 | 0x4, false);
  CNode__* linked = ResolveLinkedNode();
  double W[12];
  GetNodeWorldMatrix(linked ? linked : this, W, true, ancestor);
  // Takes the matrix's translation part, W[9] to W[11], off the old centre: centre (1, 2, 3) with
  // W at (1, 0, 0) gives (0, 2, 3). The centre itself then becomes zero.
  const double translation[3] = {C[0] - W[9], C[1] - W[10], C[2] - W[11]};
  const double center[3] = {0, 0, 0};
  SetNodeTransform(translation, nullptr, center, nullptr, 0, 0);
}

// The integer argument carries the ancestor's pointer; a null node or one that is no joint is
// skipped.
void CVrmlDoc::JointPlacementStep(CNode__* joint, std::intptr_t arg) {
  if (CHAnimJoint* j = joint ? joint->AsHAnimJoint(true) : nullptr) j->MoveCenterToTranslation(reinterpret_cast<CNode__*>(arg));
}
