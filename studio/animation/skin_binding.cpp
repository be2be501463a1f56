// Binding an H-Anim humanoid's skin to its joints by the joints' envelopes,
// rebinding the offsets to the present pose, and the skin envelope editor
// with its Character menu commands.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "studio/animation/character_tools.h"
#include "studio/animation/skin_deform.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/skin_envelope.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

// Binding spreads each skin point over the joints whose envelopes contain it, stores the result as
// flat arrays on the humanoid, and has RebindSkin fill in the offsets last, because they depend on
// the counts and joint indices. A joint index is a position in the depth-first walk below the
// humanoid, so the walks that bind and the walks that pose must visit the joints in the same
// order. The envelope editor keeps its state in skinEnvelopeRecord, which the document owns; while
// it is set, binding takes its humanoid from that record instead of the current node.
extern int g_nSimulationState;

namespace {

const char kNoSkinMessage[] = "Sorry, you must place an IFS Mesh directly Below the Humanoid Node";
const char kSubdividedMessage[] = "Sorry, your Skin is Subdivided.  Please convert to IFS before Binding Skin to Joints.";

// The joints below the node in their depth-first order.
void CollectJoints(CVrmlDoc* document, CNode__* root, SceneWalkOp op, CObList& joints) {
  CSceneWalker walker(document, op, 0);
  walker.m_list = &joints;
  walker.Walk(root);
}

}  // namespace

// ---- the pose walk ----

void RunPoseWalk(CNode__* root, const double* start, const double* reference, CObArray* joints) {
  if (!root) return;
  CSceneWalker walker(static_cast<CVrmlDocData*>(nullptr), SceneWalkOp::AccumulateJointTransforms, 0);
  // The start matrix is copied into the walker, so the caller's matrix stays unchanged while
  // transforms are multiplied in. Without one, the walk begins from the matrix the walker was
  // built with.
  if (start) std::memcpy(walker.m_matrix, start, sizeof walker.m_matrix);
  double referenceCopy[12];
  if (reference) {
    std::memcpy(referenceCopy, reference, sizeof referenceCopy);
    // The walker keeps a pointer here, not a copy, so referenceCopy has to outlive Walk. That is
    // why it is declared outside this block.
    walker.m_aux = referenceCopy;
  }
  walker.m_collection = joints;
  walker.Walk(root);
}

// ---- the skin and its offsets ----

CFaces* CHAnimHumanoid::GetSkinMesh() {
  CNode__* linked = m_pLinkedNode;
  if (!linked || linked->m_nNodeKind != kNodeGroup) return nullptr;
  auto* group = static_cast<CGroup*>(linked);
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    // A child may stand for another node, so its linked node is preferred and the child itself is
    // the fallback. Just the direct children are examined, and the first mesh in list order wins,
    // whether it is a shape's geometry or a bare face set.
    CNode__* node = child ? child->GetLinkedNode() : nullptr;
    if (!node) node = child;
    if (!node) continue;
    if (node->m_nNodeKind == kNodeShape) {
      CNode__* geometry = static_cast<CShape*>(node)->m_pGeometry;
      if (geometry && geometry->m_nNodeKind == kNodeFaces) return static_cast<CFaces*>(geometry);
    } else if (node->m_nNodeKind == kNodeFaces) {
      return static_cast<CFaces*>(node);
    }
  }
  return nullptr;
}

void CHAnimHumanoid::RebindSkin(CVrmlDoc* /*document*/) {
  CFaces* skin = GetSkinMesh();
  CGroup* transform = skin ? skin->FindTransform() : nullptr;
  if (!skin || !m_pLinkedNode || !transform) return;
  CObArray joints;
  // With the skin's matrix as reference, each poseMatrix becomes inverse(joint) x skin, which
  // carries a skin-local point into the joint's own space. An offset is therefore the point as the
  // joint sees it in the present pose. For a joint moved 2 along x and an unmoved skin, the point
  // (3, 0, 0) gets the offset (1, 0, 0).
  RunPoseWalk(m_pLinkedNode, nullptr, transform->m_Matrix, &joints);
  if (!influenceOffsets && influenceCount > 0) influenceOffsets = new double[3 * static_cast<size_t>(influenceCount)]();
  if (!influenceCounts || !influenceJoints || !influenceOffsets || !skin->m_points) return;
  const int jointCount = static_cast<int>(joints.GetSize());
  int influence = 0;
  for (int v = 0; v < skinVertexCount && v < skin->m_pointCount; ++v) {
    const double* p = skin->m_points + 3 * v;
    // The influences of successive vertices lie end to end, so influence runs on across the outer
    // loop: with counts 2, 1 and 3, vertex 2 owns entries 3 to 5. The second bound keeps counts
    // that add up to too much from running past the arrays.
    for (int k = 0; k < influenceCounts[v] && influence < influenceCount; ++k, ++influence) {
      const int j = influenceJoints[influence];
      // A joint index read from a file can be anything: only a joint that
      // exists gives an offset.
      if (j < 0 || j >= jointCount) continue;
      TransformPoint(static_cast<CHAnimJoint*>(joints[j])->poseMatrix, p, influenceOffsets + 3 * influence);
    }
  }
}

void CHAnimHumanoid::DiscardSkinBinding() {
  // The two counts must drop to zero together with the arrays, since the loops over the binding
  // take their bounds from them.
  FreeSkin();
  influenceCount = 0;
  skinVertexCount = 0;
}

// ---- binding ----

void CVrmlDoc::BindSkinToJoints() {
  StopLiveModes();
  CHAnimHumanoid* humanoid = skinEnvelopeRecord ? (skinEnvelopeRecord->m_pSubject
                                                       ? skinEnvelopeRecord->m_pSubject->AsHAnimHumanoid(false)
                                                       : nullptr)
                                                : GetCurrentHumanoid();
  if (!humanoid) return;
  CFaces* skin = humanoid->GetSkinMesh();
  CGroup* skinTransform = skin ? skin->FindTransform() : nullptr;
  CNode__* linked = humanoid->m_pLinkedNode;
  if (!skin || !skinTransform || !linked) {
    AfxMessageBox(kNoSkinMessage);
    return;
  }
  if (skin->m_subdivisionLevel != 0) {
    AfxMessageBox(kSubdividedMessage);
    return;
  }
  double S[12];
  // S undoes the skin's transform. Starting each joint's chain with it keeps the envelope test in
  // the coordinates in which the mesh points are stored.
  InvertMatrix(skinTransform->m_Matrix, S);

  CObList jointList;
  CollectJoints(this, linked, SceneWalkOp::RemoveJointEnvelopes, jointList);
  std::vector<CHAnimJoint*> joints;
  for (POSITION pos = jointList.GetHeadPosition(); pos;) {
    auto* joint = static_cast<CHAnimJoint*>(jointList.GetNext(pos));
    // The envelope up to date: read back from its shape while the editor
    // shows it, else rebuilt from the joint's fields.
    if (skinEnvelopeRecord)
      skinEnvelopeRecord->RemoveEnvelope(joint, false);
    joint->RebuildEnvelopeMatrix();
    joints.push_back(joint);
  }
  const int n = static_cast<int>(joints.size());
  if (n == 0) return;
  const int pointCount = skin->m_pointCount;
  if (!skin->m_points || pointCount <= 0) return;

  SetCurrentNode(skinEnvelopeRecord ? nullptr : linked);

  // A_j maps a skin-local point into joint j's unit-sphere envelope space.
  std::vector<double> A(12 * static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    double M[12], ME[12];
    std::memcpy(M, S, sizeof M);
    GetNodeWorldMatrix(joints[j], M, false, humanoid);
    // ME carries the unit sphere out to the envelope as it lies in skin space. Its inverse turns
    // the containment test into a plain length below 1, however the envelope is stretched or
    // turned.
    MultiplyMatrices(M, joints[j]->envelopeMatrix, ME);
    InvertMatrix(ME, &A[12 * j]);
  }

  std::vector<int> counts(pointCount), starts(pointCount), dominant(pointCount);
  std::vector<int> influenceJoints;
  std::vector<int> millionths;
  std::vector<double> raw(n);
  std::vector<int> hitJoint(n);
  for (int v = 0; v < pointCount; ++v) {
    const double* p = skin->m_points + 3 * v;
    int hits = 0;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      double q[3];
      TransformPoint(&A[12 * j], p, q);
      const double d = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      // The raw influence falls linearly from 1 at the envelope's centre to 0 at its surface, and
      // a point exactly on the surface does not count. Distances 0.4 and 0.8 give raw values 0.6
      // and 0.2, a sum of 0.8 and shares of 0.75 and 0.25, kept as 750000 and 250000 millionths.
      if (d < 1.0) {
        raw[hits] = 1.0 - d;
        hitJoint[hits] = j;
        sum += raw[hits];
        ++hits;
      }
    }
    starts[v] = static_cast<int>(influenceJoints.size());
    // A point outside all the envelopes, or barely inside one, still gets a single placeholder
    // entry at full weight. It reserves the slot that the next pass overwrites, so the entries of
    // later points need not shift. Until then the zero count marks the point as unbound.
    if (hits == 0 || sum <= 1e-7) {
      counts[v] = 0;
      influenceJoints.push_back(0);
      millionths.push_back(1000000);
      dominant[v] = 0;
      continue;
    }
    counts[v] = hits;
    double best = -1;
    for (int h = 0; h < hits; ++h) {
      const double w = raw[h] / sum;
      influenceJoints.push_back(hitJoint[h]);
      millionths.push_back(static_cast<int>(w * 1000000 + 0.5));
      // The strict comparison lets the first joint in walk order win a tie.
      if (w > best) {
        best = w;
        dominant[v] = hitJoint[h];
      }
    }
  }

  // Unbound vertices take the dominant joint of the nearest bound vertex
  // (by the sum of absolute coordinate differences); a vertex filled in
  // counts as bound for those after it. With none bound, joint 0.
  for (int v = 0; v < pointCount; ++v) {
    if (counts[v] != 0) continue;
    const double* p = skin->m_points + 3 * v;
    int nearest = -1;
    double nearestDistance = 0;
    for (int u = 0; u < pointCount; ++u) {
      if (counts[u] == 0) continue;
      const double d = VectorL1Distance(3, p, skin->m_points + 3 * u);
      if (nearest < 0 || d < nearestDistance) {
        nearest = u;
        nearestDistance = d;
      }
    }
    if (nearest >= 0) dominant[v] = dominant[nearest];
    counts[v] = 1;
    influenceJoints[starts[v]] = dominant[v];
  }

  CNode__* remembered = m_pCurrentNode;
  // The current node is cleared during the change and put back at the end. The two RecordNodeEdit
  // calls bracket the change: the first comes before an array is touched, the second once the
  // offsets are ready.
  SetCurrentNode(nullptr);
  RecordNodeEdit(nullptr, linked);

  const int total = static_cast<int>(influenceJoints.size());
  // The arrays are reused if both sizes match and all four exist. Otherwise they are replaced as a
  // set, so that their lengths agree with the two counts.
  if (humanoid->skinVertexCount != pointCount || humanoid->influenceCount != total || !humanoid->influenceCounts ||
      !humanoid->influenceJoints || !humanoid->influenceWeights || !humanoid->influenceOffsets) {
    humanoid->DiscardSkinBinding();
    humanoid->skinVertexCount = pointCount;
    humanoid->influenceCount = total;
    humanoid->influenceCounts = new std::int32_t[pointCount];
    humanoid->influenceJoints = new std::int32_t[total];
    humanoid->influenceWeights = new double[total];
    humanoid->influenceOffsets = new double[3 * static_cast<size_t>(total)];
  }
  std::memset(humanoid->influenceOffsets, 0, sizeof(double) * 3 * static_cast<size_t>(total));
  for (int v = 0; v < pointCount; ++v) humanoid->influenceCounts[v] = counts[v];
  for (int i = 0; i < total; ++i) {
    humanoid->influenceJoints[i] = influenceJoints[i];
    double w = millionths[i] * 1e-6;
    // A full share becomes exactly 1, and a share that rounded to zero millionths is raised to a
    // tiny positive weight.
    if (w > 0.9999999) w = 1.0;
    if (w < 1e-7) w = 1e-7;
    humanoid->influenceWeights[i] = w;
  }
  // Rounding can move a point's total off 1, and DeformSkin does not correct for that. Three equal
  // shares are stored as 333333 millionths each and add up to 0.999999; dividing by that sum makes
  // each a third again.
  for (int v = 0, i = 0; v < pointCount; ++v) {
    double sum = 0;
    for (int k = 0; k < counts[v]; ++k) sum += humanoid->influenceWeights[i + k];
    if (sum > 0)
      for (int k = 0; k < counts[v]; ++k) humanoid->influenceWeights[i + k] /= sum;
    i += counts[v];
  }

  humanoid->RebindSkin(this);

  linked->SetModified(1);
  RecordNodeEdit(linked, nullptr);
  SetCurrentNode(remembered);
}

// ---- the envelope editor ----

void CVrmlDoc::SetSkinEnvelopeRecord(CSkinEnv* record) {
  // The document owns the record, so replacing it deletes the old one. The comparison keeps a call
  // with the present record from deleting the object that is then stored.
  if (skinEnvelopeRecord != record) delete skinEnvelopeRecord;
  skinEnvelopeRecord = record;
}

CNode__* CVrmlDoc::SkinEditorHumanoid() {
  if (skinEnvelopeRecord) return skinEnvelopeRecord->m_pSubject;
  return m_pPanels ? m_pPanels->SkinEditorHumanoid() : nullptr;
}

void CVrmlDoc::StartSkinEnvelopeEditor(CHAnimHumanoid* humanoid) {
  if (!humanoid) return;
  SetCurrentNode(nullptr);
  auto* record = new CSkinEnv(this, humanoid);
  // The record is installed before the envelopes are added, and the editor step is recorded last,
  // when they are all in place.
  SetSkinEnvelopeRecord(record);
  CObList joints;
  CollectJoints(this, humanoid, SceneWalkOp::CollectHAnimJoints, joints);
  for (POSITION pos = joints.GetHeadPosition(); pos;) record->AddEnvelope(static_cast<CHAnimJoint*>(joints.GetNext(pos)));
  RefreshTreeItems(nullptr, false);
  UpdateStatusBar(nullptr);
  RecordSkinEditorStep(humanoid, true);
}

void CVrmlDoc::TerminateSkinEnvelopeEditor() {
  CSkinEnv* record = skinEnvelopeRecord;
  if (!record) return;
  SetCurrentNode(nullptr);
  // The step is recorded and the envelopes are removed while the record still exists.
  // SetSkinEnvelopeRecord(nullptr) then deletes it, so record must not be used after that call.
  if (record->m_pSubject) RecordSkinEditorStep(record->m_pSubject, false);
  record->RemoveAllEnvelopes();
  SetSkinEnvelopeRecord(nullptr);
  RefreshTreeItems(nullptr, false);
  UpdateStatusBar(nullptr);
}

void CVrmlDoc::ToggleSkinEnvelopeEditor(CHAnimHumanoid* humanoid) {
  if (skinEnvelopeRecord) {
    CNode__* subject = skinEnvelopeRecord->m_pSubject;
    // A null humanoid or a different one ends the session without opening another, so moving the
    // editor to a new humanoid takes two calls.
    if (!subject || !humanoid || subject->AsHAnimHumanoid(false) != humanoid) {
      TerminateSkinEnvelopeEditor();
      return;
    }
    return;  // already editing this humanoid
  }
  if (humanoid) StartSkinEnvelopeEditor(humanoid);
}

void CVrmlDoc::OnCharacterEnableSkinEnvelopeEditor() {
  if (skinEnvelopeRecord) {
    ToggleSkinEnvelopeEditor(nullptr);
  } else {
    // The humanoid is looked up before StopLiveModes, so that a command with nothing to edit
    // leaves the live modes running.
    CHAnimHumanoid* humanoid = GetCurrentHumanoid();
    if (!humanoid) return;
    StopLiveModes();
    ToggleSkinEnvelopeEditor(humanoid);
  }
  if (m_pPanels && m_pPanels->HasPropertySheet()) RefreshPropertySheet();
  RedrawAllViews(0);
}

void CVrmlDoc::OnUpdateCharacterEnableSkinEnvelopeEditor(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  // The open editor is tested first because starting it clears the current node;
  // GetCurrentHumanoid alone could not keep the command enabled for switching the editor off.
  if (skinEnvelopeRecord) {
    pCmdUI->SetCheck(1);
    pCmdUI->Enable(TRUE);
    return;
  }
  pCmdUI->SetCheck(0);
  pCmdUI->Enable(GetCurrentHumanoid() != nullptr);
}

void CVrmlDoc::OnCharacterAutoInitSkinEnvelopes() {
  StopLiveModes();
  if (skinEnvelopeRecord) skinEnvelopeRecord->FitAllEnvelopes();
  RedrawAllViews(0);
}

void CVrmlDoc::OnUpdateCharacterAutoInitSkinEnvelopes(CCmdUI* pCmdUI) {
  pCmdUI->Enable(g_nSimulationState == 0 && skinEnvelopeRecord != nullptr);
}

void CVrmlDoc::OnUpdateBindSkinToJoints(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(skinEnvelopeRecord != nullptr || GetCurrentHumanoid() != nullptr);
}

void CVrmlDoc::OnCharacterRebindSkinOffsets() {
  // Just the offsets are renewed; the weights and the choice of joints stay. The present pose
  // becomes the one in which the skin keeps its present shape.
  if (CHAnimHumanoid* humanoid = GetCurrentHumanoid()) humanoid->RebindSkin(this);
}

// ---- humanoid look-ups ----

CHAnimHumanoid* FindEnclosingHumanoid(CNode__* node) {
  // The climb starts at the node itself and stops at the nearest humanoid. A null node gives null
  // without a special test.
  for (CNode__* n = node; n; n = n->GetParent())
    if (CHAnimHumanoid* humanoid = n->AsHAnimHumanoid(true)) return humanoid;
  return nullptr;
}

CHAnimHumanoid* CVrmlDoc::GetCurrentHumanoid() { return m_pCurrentNode ? FindEnclosingHumanoid(m_pCurrentNode) : nullptr; }

CHAnimHumanoid* CVrmlDoc::FindAnyHumanoid() {
  if (CHAnimHumanoid* humanoid = GetCurrentHumanoid()) return humanoid;
  CNode__* first = FindFirstHumanoid();
  return first ? first->AsHAnimHumanoid(true) : nullptr;
}

void CVrmlDoc::SaveSkinEnvelopeState(CDWordArray& words) {
  if (skinEnvelopeRecord) skinEnvelopeRecord->SaveEnvelopeState(words, false);
}

void CVrmlDoc::RestoreSkinEnvelopeState(CDWordArray& words) {
  if (skinEnvelopeRecord) skinEnvelopeRecord->SaveEnvelopeState(words, true);
}
