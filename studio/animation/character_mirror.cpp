// Mirror Character: each left joint takes the mirrored rotation of its right
// partner and the other way round; joints without a partner are reflected in
// place. Only rotations change.
#include <cmath>
#include <array>
#include <cstring>
#include <vector>

#include "studio/animation/character_tools.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

CHAnimJoint* FindJointByHAnimName(const CObList& joints, const char* name) {
  if (!name) return nullptr;
  for (POSITION pos = joints.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(joints.GetNext(pos));
    const char* own = node->GetHAnimName();
    if (own && std::strcmp(own, name) == 0) return node->AsHAnimJoint(true);
  }
  return nullptr;
}

// The first keyed joint that lies inside a humanoid decides. Keys without a node, keys of other
// node kinds and joints outside a humanoid are passed over, and null means that none qualified.
CHAnimHumanoid* CTProc::FindKeyedHumanoid() {
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    CNode__* node = entry ? entry->m_pNode : nullptr;
    if (!node || !node->AsHAnimJoint(false)) continue;
    if (CHAnimHumanoid* humanoid = FindEnclosingHumanoid(node)) return humanoid;
  }
  return nullptr;
}

void CTProc::RemoveUnboundKeyData() {
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the removal, so deleting the remembered position leaves the
    // iteration valid. Null entries are removed as well; deleting null does nothing.
    POSITION here = pos;
    auto* entry = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (entry && entry->m_pNode) continue;
    m_NodeKeys.RemoveAt(here);
    delete entry;
  }
}

namespace {

// The joint's local axes in the humanoid's frame, each normalised.
void JointAxes(CHAnimJoint* joint, CHAnimHumanoid* humanoid, double axes[3][3]) {
  double W[12];
  GetNodeWorldMatrix(joint, W, true, humanoid);
  for (int k = 0; k < 3; ++k) {
    // Row k of the matrix holds local axis k, starting at index 3 * k. Normalising takes out any
    // scale, so that dot products of these axes are plain cosines.
    for (int i = 0; i < 3; ++i) axes[k][i] = W[3 * k + i];
    NormalizeVector(3, axes[k]);
  }
}

}  // namespace

void CVrmlDoc::OnCharacterMirrorCharacter() {
  CHAnimHumanoid* humanoid = nullptr;
  CNode__* animation = GetKeyEditAnimation();
  // While keys are edited the animation decides which character is mirrored, not the selection.
  if (animation && animation->m_nNodeKind == kNodeTProc)
    humanoid = static_cast<CTProc*>(animation)->FindKeyedHumanoid();
  else
    humanoid = GetCurrentHumanoid();
  if (humanoid) MirrorCharacter(humanoid);
}

// Works in three passes that cannot be merged: save the pose, put all joints to rest and pair
// them; measure the local axes; then write the new rotations. A joint's axes depend on its
// parents, so the whole skeleton has to be at rest before the first one is measured.
void CVrmlDoc::MirrorCharacter(CHAnimHumanoid* humanoid) {
  if (!humanoid) return;
  CObList list;
  {
    CSceneWalker walker(this, SceneWalkOp::CollectHAnimJoints, 0);
    walker.m_list = &list;
    walker.Walk(humanoid);
  }
  std::vector<CHAnimJoint*> joints;
  for (POSITION pos = list.GetHeadPosition(); pos;) joints.push_back(static_cast<CHAnimJoint*>(list.GetNext(pos)));
  const int n = static_cast<int>(joints.size());
  if (n == 0) return;

  // In key-edit mode the key editing takes the new rotations up; otherwise
  // each joint's change is an undo step.
  const bool withUndo = GetKeyEditAnimation() == nullptr;
  CNode__* remembered = nullptr;
  if (withUndo) {
    remembered = m_pCurrentNode;
    SetCurrentNode(nullptr);
  }

  std::vector<std::array<double, 4>> saved(n);
  std::vector<int> partner(n, -1);
  // An angle of 0 about the Z axis, which is no rotation.
  const double rest[4] = {0, 0, 1, 0};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) saved[i][k] = joints[i]->m_Rotation[k];
    joints[i]->SetNodeTransform(nullptr, rest, nullptr, nullptr, 0, 1);
    // A right joint may already have been paired from its left partner. Its pose was saved and
    // reset above all the same, as the later passes need both.
    if (partner[i] >= 0) continue;
    CString name = joints[i]->m_strHAnimName;
    if (name.Find("l_") < 0) continue;
    // For example, l_hip looks for r_hip. If no such joint is in the list, the joint stays without
    // a partner.
    name.Replace("l_", "r_");
    CHAnimJoint* other = FindJointByHAnimName(list, name.GetString());
    if (!other || other == joints[i]) continue;
    for (int j = 0; j < n; ++j)
      if (joints[j] == other) {
        partner[i] = j;
        partner[j] = i;
      }
  }

  std::vector<int> mirrorAxis(n, 0);
  std::vector<std::array<int, 3>> correspondence(n, {0, 0, 0});
  for (int i = 0; i < n; ++i) {
    double axes[3][3];
    JointAxes(joints[i], humanoid, axes);
    // Picks the local axis that lies most along the humanoid's X axis, in either direction: X
    // parts of 0.1, -0.98 and 0.2 choose axis 1. On a tie the lower index stays.
    for (int k = 1; k < 3; ++k)
      if (std::fabs(axes[k][0]) > std::fabs(axes[mirrorAxis[i]][0])) mirrorAxis[i] = k;
    if (partner[i] < 0) continue;
    double other[3][3];
    JointAxes(joints[partner[i]], humanoid, other);
    // Partners may have their local axes in a different order, so each axis is matched to the
    // partner's axis pointing the same way. A cosine above 0.9 allows about 25 degrees between
    // them.
    for (int k = 0; k < 3; ++k)
      for (int m = 0; m < 3; ++m)
        if (DotProduct(3, axes[k], other[m]) > 0.9) correspondence[i][k] = m;
  }

  for (int i = 0; i < n; ++i) {
    double R[4];
    if (partner[i] >= 0) {
      const auto& from = saved[partner[i]];
      for (int k = 0; k < 3; ++k) R[k] = from[correspondence[i][k]];
      R[3] = from[3];
      // Mirroring a rotation keeps the part of its axis along the mirror direction and turns the
      // others round. With matching axes and mirror axis 0, a partner at (0.6, 0, 0.8) and angle
      // 0.5 gives (0.6, 0, -0.8) and 0.5.
      for (int k = 0; k < 3; ++k)
        if (k != mirrorAxis[i]) R[k] = -R[k];
    } else {
      for (int k = 0; k < 4; ++k) R[k] = saved[i][k];
      R[mirrorAxis[i]] = -R[mirrorAxis[i]];
    }
    // The joint still stands at rest, so its old rotation is put back first; otherwise undo would
    // return to the rest pose.
    joints[i]->SetNodeTransform(nullptr, saved[i].data(), nullptr, nullptr, 0, 1);
    // The joint's step is kept on the node it carries, as for any Transform.
    CNode__* edited = joints[i]->m_pLinkedNode ? joints[i]->m_pLinkedNode : joints[i];
    if (withUndo) RecordNodeEdit(nullptr, edited);
    // Only the three axis components are normalised; the angle in R[3] stays as it is.
    NormalizeVector(3, R);
    joints[i]->SetNodeTransform(nullptr, R, nullptr, nullptr, 0, 0);
    if (withUndo) RecordNodeEdit(edited, nullptr);
  }
  if (withUndo) SetCurrentNode(remembered);
  RedrawAllViews(0);
}
