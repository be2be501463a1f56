/*
 * Places, finds, fits and removes the ellipsoids drawn around a skeleton's joints. Work starts
 * from the joint's linked group, whose last child is taken as the envelope when its shape has the
 * right name; removing, fitting and saving look it up again this way and skip a joint that has
 * none. AddEnvelope enters the joint in m_Joints, and the loops over all joints run on that list.
 * ComputeFit works out a placement without changing a node, FitEnvelope applies it, and
 * RemoveEnvelope hands the current placement back to the joint.
 */
#include "studio/modelling/skin_envelope.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(CSkinEnv, CObject, 1)

namespace {

CGroup* LinkedGroupOf(CHAnimJoint* joint) {
  CNode__* linked = joint ? joint->m_pLinkedNode : nullptr;
  return linked && linked->m_nNodeKind == kNodeGroup ? linked->AsGroup() : nullptr;
}

// Looks at the tail alone, so a child appended after the envelope hides it from every lookup here.
CGroup* EnvelopeTransformOf(CGroup* group) {
  if (!group || group->m_Children.IsEmpty()) return nullptr;
  auto* last = static_cast<CNode__*>(group->m_Children.GetTail());
  return last && last->m_nNodeKind == kNodeGroup ? last->AsGroup() : nullptr;
}

}  // namespace

CSkinEnv::~CSkinEnv() { m_Joints.RemoveAll(); }

CNode__* CSkinEnv::FindEnvelopeShape(CHAnimJoint* joint) {
  CGroup* transform = EnvelopeTransformOf(LinkedGroupOf(joint));
  CNode__* shape = transform ? transform->m_pLinkedNode : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape) return nullptr;
  return shape->m_strDefName.Left(9) == "Envelope_" ? shape : nullptr;
}

bool CSkinEnv::FindEnvelope(CHAnimJoint* joint, CGroup** transform, CNode__** shape) {
  if (transform) *transform = nullptr;
  CNode__* found = FindEnvelopeShape(joint);
  // Filled even when no transform is found, so callers must go by the return value and not by a
  // non-null shape.
  if (shape) *shape = found;
  CNode__* carrier = found ? found->FindTransform() : nullptr;
  CGroup* group = carrier ? carrier->AsGroup() : nullptr;
  if (transform) *transform = group;
  return found && group;
}

void CSkinEnv::AddEnvelope(CHAnimJoint* joint) {
  CGroup* group = LinkedGroupOf(joint);
  if (!group || !m_pDoc) return;
  double identity[12];
  SetIdentityMatrix(identity);
  CGroup* transform = m_pDoc->CreateSphere(1.0, group, identity);
  CNode__* shape = transform ? transform->m_pLinkedNode : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  double translation[3];
  // The joint stores the offset relative to its centre, so the centre is added back: an offset of
  // 0.2 at a centre of 1.0 places the sphere at 1.2.
  for (int i = 0; i < 3; ++i) translation[i] = joint->envelopeTranslation[i] + joint->m_Center[i];
  transform->SetNodeTransform(translation, joint->envelopeRotation, joint->envelopeCenter, joint->envelopeRadii, 0, 0);
  // Without this prefix FindEnvelopeShape would not recognise the new shape.
  shape->SetDefName("Envelope_" + joint->m_strDefName);
  m_pDoc->SelectNode(shape, false, true);
  m_Joints.AddTail(joint);
  auto* theShape = static_cast<CShape*>(shape);
  if (theShape->m_pAppearance && m_pDoc->m_pEnvelopeMaterial)
    theShape->m_pAppearance->SetMaterial(m_pDoc->m_pEnvelopeMaterial);
}

void CSkinEnv::RemoveEnvelope(CHAnimJoint* joint, bool detach) {
  CGroup* group = LinkedGroupOf(joint);
  CGroup* transform = nullptr;
  if (!group || !FindEnvelope(joint, &transform, nullptr)) return;
  // The joint keeps the envelope's placement.
  if (joint->SetDisplayTransformFrom(transform)) joint->SetModified(1);
  if (!detach) return;
  // The envelope was found through the tail, so the tail is the entry to take out. It leaves the
  // child list and loses its parent before the document deletes it.
  group->m_Children.RemoveTail();
  transform->SetParent(nullptr);
  if (m_pDoc) m_pDoc->DeleteNode(transform, true, true, 1 | 2);
}

void CSkinEnv::RemoveAllEnvelopes() {
  if (m_pDoc) m_pDoc->SetCurrentNode(nullptr, true);
  // m_Joints itself is not emptied; a second call finds no envelopes and passes over the joints.
  for (POSITION pos = m_Joints.GetHeadPosition(); pos;) RemoveEnvelope(static_cast<CHAnimJoint*>(m_Joints.GetNext(pos)));
}

void CSkinEnv::FitAllEnvelopes() {
  if (m_pDoc) m_pDoc->SetCurrentNode(nullptr, true);
  for (POSITION pos = m_Joints.GetHeadPosition(); pos;) FitEnvelope(static_cast<CHAnimJoint*>(m_Joints.GetNext(pos)));
}

bool CSkinEnv::ComputeFit(CHAnimJoint* joint, double* t, double* r, double* c, double* s) {
  CGroup* group = LinkedGroupOf(joint);
  if (!group || !FindEnvelope(joint, nullptr, nullptr)) return false;
  // The starting placement: a tiny sphere at the origin with no turn. The early returns below hand
  // it out wholly or in part.
  for (int i = 0; i < 3; ++i) {
    t[i] = 0;
    c[i] = 0;
    s[i] = 0.001;
  }
  r[0] = 0, r[1] = 0, r[2] = 1, r[3] = 0;
  if (joint->m_nEndOfChain) return true;  // a root joint keeps the start

  std::vector<CHAnimJoint*> children;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    if (CHAnimJoint* child = static_cast<CNode__*>(group->m_Children.GetNext(pos))->AsHAnimJoint(true))
      children.push_back(child);

  const double* c0 = joint->m_Center;
  if (children.empty()) {
    // A leaf: at the joint's centre, sized after the parent joint's envelope.
    for (int i = 0; i < 3; ++i) t[i] = c0[i];
    // The climb passes over plain groups and stops at the nearest joint or at the humanoid, so a
    // parent is not sought outside the skeleton.
    CNode__* up = joint->GetParent();
    while (up && !up->AsHAnimHumanoid(true) && !up->AsHAnimJoint(true)) up = up->GetParent();
    CGroup* parentEnvelope = nullptr;
    if (CHAnimJoint* parent = up ? up->AsHAnimJoint(true) : nullptr; parent && FindEnvelope(parent, &parentEnvelope, nullptr)) {
      // Follows the parent's thickness and not its length: cross scales of 0.75 and 0.6 give a
      // sphere of radius 0.9.
      const double size = 1.2 * std::max(parentEnvelope->m_Scale[1], parentEnvelope->m_Scale[2]);
      for (int i = 0; i < 3; ++i) s[i] = size;
    }
    return true;
  }

  const int n = static_cast<int>(children.size());
  std::vector<std::array<double, 3>> pivots(n);
  double mean[3] = {0, 0, 0}, all[3] = {c0[0], c0[1], c0[2]};
  for (int k = 0; k < n; ++k) {
    // A child's centre is given in the child's own frame; its matrix brings it into the frame
    // shared with c0.
    TransformPoint(children[k]->m_Matrix, children[k]->m_Center, pivots[k].data());
    for (int i = 0; i < 3; ++i) {
      mean[i] += pivots[k][i] / n;
      all[i] += pivots[k][i];
    }
  }
  for (int i = 0; i < 3; ++i) all[i] /= n + 1;
  double x[3] = {mean[0] - c0[0], mean[1] - c0[1], mean[2] - c0[2]};
  const double L = VectorLength(3, x);
  // Children that sit on the joint give no direction to align with, so the starting placement
  // stands.
  if (L < 1e-7) return true;
  for (double& v : x) v /= L;
  double y[3] = {0, 0, 0}, z[3];
  if (n >= 2) {
    for (int i = 0; i < 3; ++i) {
      t[i] = (c0[i] + mean[i]) / 2;
      // With several children the second axis runs between the first two pivots; further children
      // count only through the mean.
      y[i] = pivots[0][i] - pivots[1][i];
    }
    const double W = VectorLength(3, y);
    s[0] = 0.75 * L, s[1] = 0.75 * W, s[2] = 0.375 * L;
  } else {
    // For one child this is the midpoint of the bone. With the joint at the origin and the child
    // at (0, 2, 0), the centre is (0, 1, 0), L is 2 and the scale is (1.5, 0.75, 0.75), so the
    // sphere reaches 0.5 past both ends.
    for (int i = 0; i < 3; ++i) t[i] = all[i];
    // The coordinate axis least aligned with the bone is chosen, so the cross product below cannot
    // vanish.
    int axis = 0;
    for (int i = 1; i < 3; ++i)
      if (std::fabs(x[i]) < std::fabs(x[axis])) axis = i;
    y[axis] = 1;
    s[0] = 0.75 * L, s[1] = 0.375 * L, s[2] = 0.375 * L;
  }
  CrossProduct(x, y, z);
  NormalizeVector(3, z);
  // y was only a rough direction; taking it again from z and x makes the three axes perpendicular,
  // as a rotation needs.
  CrossProduct(z, x, y);
  NormalizeVector(3, y);
  const double m[12] = {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2], 0, 0, 0};
  MatrixToRotation(r, m);
  return true;
}

void CSkinEnv::FitEnvelope(CHAnimJoint* joint) {
  double t[3], r[4], c[3], s[3];
  if (!ComputeFit(joint, t, r, c, s)) return;
  CGroup* transform = nullptr;
  CNode__* shape = nullptr;
  FindEnvelope(joint, &transform, &shape);
  // The two calls bracket the change, with the shape as second argument before it and as first
  // after it; the edit must stay between them.
  if (m_pDoc) m_pDoc->RecordNodeEdit(nullptr, shape);
  transform->SetNodeTransform(t, r, c, s, 0, 0);
  if (m_pDoc) m_pDoc->RecordNodeEdit(shape, nullptr);
}

void CSkinEnv::SaveEnvelopeState(CDWordArray& words, bool restore) {
  if (restore && words.GetSize() != 3 * m_Joints.GetCount()) return;
  if (!restore) words.RemoveAll();
  INT_PTR at = 0;
  for (POSITION pos = m_Joints.GetHeadPosition(); pos;) {
    auto* joint = static_cast<CHAnimJoint*>(m_Joints.GetNext(pos));
    CGroup* transform = nullptr;
    CNode__* shape = nullptr;
    // A joint without an envelope adds no words. Two listed joints with one envelope save 3 words,
    // and a restore, which expects 6, then does nothing.
    if (!FindEnvelope(joint, &transform, &shape)) continue;
    CNode__* geometry = shape->GetShapeGeometry();
    if (!geometry) continue;
    CNode__* nodes[3] = {transform, shape, geometry};
    for (CNode__* node : nodes) {
      if (restore) {
        if (at >= words.GetSize()) return;
        node->m_nSerial = static_cast<std::int32_t>(words[at++]);
      } else {
        words.Add(static_cast<DWORD>(node->m_nSerial));
      }
    }
  }
}
