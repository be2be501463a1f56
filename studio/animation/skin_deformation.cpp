// Skin deformation as joints move: the records of the skins that follow
// their joints, the binding's validation, the deformation itself and the
// export of a skin in the joints' rest pose.
#include <cstring>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "studio/animation/character_tools.h"
#include "studio/animation/skin_deform.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

// Mesh points are rewritten from a humanoid's stored weights and offsets whenever its joints move.
// CollectDeformableSkins finds the humanoids touched by an animation's node keys, checks each
// binding and makes one record per humanoid; UpdateDeformedSkins then runs DeformSkin for each
// record. The deform mode uses the same path with a temporary animation of its own. The document
// owns the records and that animation, while a record merely points at its skin, humanoid and
// joints. Export poses the skin through a local record, writes it, and puts points and joints
// back.
extern int g_nSimulationState;

CSkinDeformRecord::CSkinDeformRecord(CFaces* skin, CHAnimHumanoid* humanoid) : m_pSkin(skin), m_pHumanoid(humanoid) {
  // The saved points are what ClearSkinDeformRecords can put back. An empty mesh leaves the copy
  // null and the count 0, and restoring is then skipped.
  if (skin && skin->m_points && skin->m_pointCount > 0) {
    m_nPointCount = skin->m_pointCount;
    m_pPointCopy = new double[3 * static_cast<size_t>(m_nPointCount)];
    std::memcpy(m_pPointCopy, skin->m_points, sizeof(double) * 3 * static_cast<size_t>(m_nPointCount));
  }
}

CSkinDeformRecord::~CSkinDeformRecord() {
  // This empties the array of pointers without deleting the joints, which the record does not own.
  m_Joints.RemoveAll();
  delete[] m_pPointCopy;
}

namespace {

void StopSkinDeformation(CVrmlDoc* document) {
  if (document) document->EndDeformSkinMode();
}

struct DeformHookInstaller {
  // The global object's constructor runs during static initialisation, so the hook is set without
  // an explicit call from elsewhere.
  DeformHookInstaller() { GetCreationHooks().stopSkinDeformation = &StopSkinDeformation; }
} g_deformHookInstaller;

}  // namespace

// ---- the binding's validation and the deformation ----

int CHAnimHumanoid::CountJoints() {
  if (!m_pLinkedNode) return 0;
  CSceneWalker walker(static_cast<CVrmlDocData*>(nullptr), SceneWalkOp::CountJoints, 0);
  walker.Walk(m_pLinkedNode);
  return walker.m_result;
}

// Failing a test frees the whole binding as a side effect, so after a null result the humanoid has
// to be bound again. The joint count is taken from the scene as it is now, which catches indices
// left too high by deleted joints.
CFaces* CHAnimHumanoid::GetBoundSkin() {
  CFaces* skin = m_pLinkedNode ? GetSkinMesh() : nullptr;
  bool valid = skin && skinVertexCount != 0 && influenceCount != 0 && influenceCounts && influenceJoints &&
               influenceWeights && influenceOffsets && skin->m_pointCount == skinVertexCount;
  if (valid) {
    const int joints = CountJoints();
    for (int i = 0; i < influenceCount && valid; ++i) valid = influenceJoints[i] >= 0 && influenceJoints[i] < joints;
    // The counts must use up the influences exactly: counts 2, 1 and 3 need an influenceCount of
    // 6. The wider type keeps the sum from overflowing.
    long long total = 0;
    for (int v = 0; v < skinVertexCount; ++v) total += influenceCounts[v];
    valid = valid && total == influenceCount;
  }
  if (valid) return skin;
  DiscardSkinBinding();
  return nullptr;
}

void CHAnimHumanoid::DeformSkin(CSkinDeformRecord* record, bool update) {
  CFaces* skin = record ? record->m_pSkin : nullptr;
  CGroup* transform = skin ? skin->FindTransform() : nullptr;
  if (!skin || !transform || !m_pLinkedNode || !skin->m_points || !influenceCounts || !influenceJoints ||
      !influenceWeights || !influenceOffsets)
    return;
  double start[12];
  // Starting the walk with the inverse of the skin's transform makes each poseMatrix lead from
  // joint space straight to skin-local space, where the mesh points are stored.
  InvertMatrix(transform->m_Matrix, start);
  // The joint list is gathered once per record. Later walks just refresh the poseMatrix of each
  // joint, since passing the array again would append the joints a second time.
  const bool collect = record->m_Joints.GetSize() == 0;
  RunPoseWalk(m_pLinkedNode, start, nullptr, collect ? &record->m_Joints : nullptr);
  const int jointCount = static_cast<int>(record->m_Joints.GetSize());
  const int vertices = skinVertexCount < skin->m_pointCount ? skinVertexCount : skin->m_pointCount;
  int influence = 0;
  for (int v = 0; v < vertices; ++v) {
    double sum[3] = {0, 0, 0};
    const int count = influenceCounts[v];
    for (int k = 0; k < count && influence < influenceCount; ++k, ++influence) {
      const int j = influenceJoints[influence];
      // Joints deleted since the record was made: the influence is skipped
      // rather than reading past the joints.
      if (j < 0 || j >= jointCount) continue;
      const double* m = static_cast<CHAnimJoint*>(record->m_Joints[j])->poseMatrix;
      const double* o = influenceOffsets + 3 * influence;
      const double w = influenceWeights[influence];
      // Elements 0 to 8 hold the three axes one after another, and 9 to 11 the translation. With
      // offset (1, 0, 0) and weight 0.5 on two joints, one at identity and one moved 5 along x,
      // the x sum is 0.5 * 1 + 0.5 * 6 = 3.5. The weights are not normalised here, so they must
      // already add up to 1.
      sum[0] += w * (m[0] * o[0] + m[3] * o[1] + m[6] * o[2] + m[9]);
      sum[1] += w * (m[1] * o[0] + m[4] * o[1] + m[7] * o[2] + m[10]);
      sum[2] += w * (m[2] * o[0] + m[5] * o[1] + m[8] * o[2] + m[11]);
    }
    std::memcpy(skin->m_points + 3 * v, sum, sizeof sum);
  }
  // Export passes false because it needs the points alone, for the time of one write; the drawn
  // arrays then stay as they are.
  if (!update) return;
  CVertexArrayData& drawn = skin->m_vertexArrays;
  if (drawn.m_vertices && drawn.m_cornerMap && drawn.m_cornerMapCapacity >= drawn.m_vertexCount) {
    for (int i = 0; i < drawn.m_vertexCount; ++i) {
      // The corner map names the mesh point behind each drawn vertex. Several drawn vertices may
      // share a point, so the copy runs over the drawn vertices.
      const int p = drawn.m_cornerMap[i];
      if (p < 0 || p >= skin->m_pointCount) continue;
      for (int k = 0; k < 3; ++k) drawn.m_vertices[3 * i + k] = static_cast<float>(skin->m_points[3 * p + k]);
    }
  }
  CNode__::InvalidateOwningShape(skin, 1);
}

// ---- the records ----

CObject* CVrmlDoc::FindSkinDeformRecord(CHAnimHumanoid* humanoid) {
  if (!skinDeformRecords) return nullptr;
  for (POSITION pos = skinDeformRecords->GetHeadPosition(); pos;) {
    auto* record = static_cast<CSkinDeformRecord*>(skinDeformRecords->GetNext(pos));
    if (record->m_pHumanoid == humanoid) return record;
  }
  return nullptr;
}

int CVrmlDoc::CollectDeformableSkins(CNode__* node) {
  if (!node || node->m_nNodeKind != kNodeTProc) return 0;
  auto* animation = static_cast<CTProc*>(node);
  int made = 0;
  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
    CHAnimHumanoid* humanoid = entry ? FindEnclosingHumanoid(entry->m_pNode) : nullptr;
    // An animation may hold keys for many joints of one humanoid; the look-up lets the first of
    // them make the record and the others pass.
    if (!humanoid || !humanoid->m_pLinkedNode || FindSkinDeformRecord(humanoid)) continue;
    CFaces* skin = humanoid->GetBoundSkin();
    if (!skin || !skin->FindTransform()) continue;
    auto* record = new CSkinDeformRecord(skin, humanoid);
    if (!skinDeformRecords) skinDeformRecords = new CObList(10);
    skinDeformRecords->AddTail(record);
    skin->SkinDeforming = 1;
    CNode__::InvalidateOwningShape(skin, 1);
    // This walk is made for its joint list. The matrices it leaves lack the skin's inverse
    // transform, and DeformSkin computes them anew before using them.
    RunPoseWalk(humanoid->m_pLinkedNode, nullptr, nullptr, &record->m_Joints);
    ++made;
  }
  return made;
}

void CVrmlDoc::ClearSkinDeformRecords(bool restore) {
  if (!skinDeformRecords) return;
  while (!skinDeformRecords->IsEmpty()) {
    auto* record = static_cast<CSkinDeformRecord*>(skinDeformRecords->RemoveTail());
    if (CFaces* skin = record->m_pSkin) {
      skin->SkinDeforming = 0;
      // Points are put back only if the mesh still has as many as were saved; otherwise the copy
      // would not fit. Without restore, the skin keeps its last deformed shape.
      if (restore && record->m_pPointCopy && skin->m_points && skin->m_pointCount == record->m_nPointCount)
        std::memcpy(skin->m_points, record->m_pPointCopy, sizeof(double) * 3 * static_cast<size_t>(record->m_nPointCount));
      CNode__::InvalidateOwningShape(skin, 1);
    }
    delete record;
  }
  delete skinDeformRecords;
  skinDeformRecords = nullptr;
}

void CVrmlDoc::UpdateDeformedSkins() {
  if (!skinDeformRecords) return;
  for (POSITION pos = skinDeformRecords->GetHeadPosition(); pos;) {
    auto* record = static_cast<CSkinDeformRecord*>(skinDeformRecords->GetNext(pos));
    if (record->m_pHumanoid) record->m_pHumanoid->DeformSkin(record, true);
  }
}

void CVrmlDoc::StartDeformSkinMode(CHAnimHumanoid* humanoid) {
  EndDeformSkinMode();
  auto* animation = new CTProc;
  CSceneWalker walker(this, SceneWalkOp::AddJointsToAnimation, reinterpret_cast<std::intptr_t>(animation));
  walker.m_flags = 2;
  walker.Walk(humanoid);
  // The walk above has to come first, because the skins are found through the node keys it adds to
  // the animation.
  CollectDeformableSkins(animation);
  deformSkinPoseProc = animation;
}

void CVrmlDoc::EndDeformSkinMode() {
  // Records may also exist without this mode, so they are left alone unless the mode's own
  // animation is present.
  if (!deformSkinPoseProc) return;
  ClearSkinDeformRecords(false);
  delete deformSkinPoseProc;
  deformSkinPoseProc = nullptr;
}

void CVrmlDoc::OnCharacterDeformSkin() {
  if (deformSkinPoseProc) {
    EndDeformSkinMode();
    RedrawAllViews(0);
    return;
  }
  if (CHAnimHumanoid* humanoid = GetCurrentHumanoid()) {
    StartDeformSkinMode(humanoid);
    RedrawAllViews(0);
  }
}

void CVrmlDoc::OnUpdateCharacterDeformSkin(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0 || skinEnvelopeRecord) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->SetCheck(deformSkinPoseProc ? 1 : 0);
  pCmdUI->Enable(deformSkinPoseProc != nullptr || GetCurrentHumanoid() != nullptr);
}

CHAnimJoint* CVrmlDoc::FindOwningJoint(CNode__* node) {
  CGroup* transform = node ? node->GetOwnerGroupTransform() : nullptr;
  while (transform) {
    if (CHAnimJoint* joint = transform->AsHAnimJoint(true)) return joint;
    // The search ends at the humanoid, so a node under it but under no joint has no owner, even if
    // the humanoid itself lies below another joint.
    if (transform->AsHAnimHumanoid(true)) return nullptr;
    CGroup* next = transform->GetOwnerGroupTransform();
    // A transform that names itself as its owner would otherwise keep the loop running forever.
    if (next == transform) break;
    transform = next;
  }
  return nullptr;
}

// ---- export in the rest pose ----

void CSceneWriter::WriteSkinShapeAtRest(CNode__* node) {
  auto* humanoid = dynamic_cast<CHAnimHumanoid*>(m_pSkinnedHumanoid);
  auto* skin = dynamic_cast<CFaces*>(m_pSkinFaceSet);
  if (!node) return;
  if (!humanoid || !skin || !m_pJointList || !skin->m_points) {
    node->Write(this);
    return;
  }
  CSkinDeformRecord record(skin, humanoid);
  std::vector<CHAnimJoint*> joints;
  std::vector<double> saved;
  for (POSITION pos = m_pJointList->GetHeadPosition(); pos;) {
    CHAnimJoint* joint = static_cast<CNode__*>(m_pJointList->GetNext(pos))->AsHAnimJoint(true);
    if (!joint) continue;
    record.m_Joints.Add(joint);
    joints.push_back(joint);
    // Each joint takes 13 doubles. Growing the vector may move it, so the address is taken afresh
    // after the resize.
    saved.resize(13 * joints.size());
    joint->GetTransformRecord(&saved[13 * (joints.size() - 1)]);
    if (m_nHAnimNeutralPose) {
      const double translation[3] = {0, 0, 0}, rotation[4] = {0, 0, 1, 0}, center[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
      joint->SetNodeTransform(translation, rotation, center, scale, 0, 1);
    }
  }
  const int count = skin->m_pointCount;
  std::vector<double> points(skin->m_points, skin->m_points + 3 * static_cast<size_t>(count));
  // The record's joints were filled in above, so DeformSkin keeps that list and does not collect
  // its own. The influence indices therefore refer to the order of m_pJointList.
  humanoid->DeformSkin(&record, false);
  node->Write(this);
  // The points and joint transforms go back after the write, so the open scene does not keep the
  // export pose.
  std::memcpy(skin->m_points, points.data(), sizeof(double) * points.size());
  for (size_t i = 0; i < joints.size(); ++i) joints[i]->SetTransformFromRecord(&saved[13 * i], 4095, 1);
}

void CVrmlDoc::ReleaseCharacterModes() {
  // Unlike ClearSkinDeformRecords, this does not touch the skins: no points are restored and no
  // flags are reset, so it does not depend on the skin nodes still existing.
  if (skinDeformRecords) {
    while (!skinDeformRecords->IsEmpty()) delete skinDeformRecords->RemoveTail();
    delete skinDeformRecords;
    skinDeformRecords = nullptr;
  }
  delete deformSkinPoseProc;
  deformSkinPoseProc = nullptr;
  delete skinEnvelopeRecord;
  skinEnvelopeRecord = nullptr;
}
