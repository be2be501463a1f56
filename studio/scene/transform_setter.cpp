// The transform setter of the grouping nodes: every move, turn, scale and
// pivot change ends here. It applies the node's per-axis locks, the joint
// limits of H-Anim joints, the normal form of rotations and the scale floor,
// and rebuilds the matrix and the identity flag.
#include <cmath>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Changes the placement of grouping nodes, with SetNodeTransform as the one place where a group's
// translation, rotation, center and scale are written. The reset, record, matrix, key and copy
// methods only prepare arguments for it, so locks, limits and normal forms apply alike to all of
// them. Each call ends with a rebuilt matrix and identity flag, and a reported change also marks
// the node modified and calls the change hook. The joint marker has its own, simpler path without
// locks. The lock masks give each axis of each part one bit.
constexpr int kLockTranslation[3] = {1, 2, 4};
constexpr int kLockRotationAxis[3] = {8, 16, 32};
constexpr int kLockScale[3] = {64, 128, 256};
constexpr int kLockCenter[3] = {512, 1024, 2048};

// Locked components keep the current value.
void KeepLocked(const int (&bits)[3], int mask, const double* current, double* value) {
  // With mask 5 (1 + 4) the x and z translations keep their current values and y takes the new
  // one.
  for (int i = 0; i < 3; ++i)
    if (mask & bits[i]) value[i] = current[i];
}

bool IsSweptSurfaceKind(int kind) { return kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture; }

// The cast is unchecked, so the caller must have tested the kind with IsSweptSurfaceKind first.
void MarkNurbsStale(CNode__* geometry) { static_cast<CExtrusion*>(geometry)->m_nurbsStale = 1; }

}  // namespace

// A null argument leaves that part as it is. A nonzero ignoreMask lifts the locks; quiet still
// stores the values and rebuilds the matrix but returns 0 and notifies nobody.
int CGroup::SetNodeTransform(const double* translation, const double* rotation, const double* center,
                             const double* scale, int ignoreMask, int quiet) {
  double change = 0;
  const int mask = ignoreMask ? 0 : m_nConstraintMask;

  if (translation) {
    double t[3];
    CopyVector(3, translation, t);
    KeepLocked(kLockTranslation, mask, m_Translation, t);
    change += CopyVectorMeasured(3, t, m_Translation);
  }

  if (rotation) {
    double r[4];
    CopyVector(4, rotation, r);
    // A locked axis is removed from the rotation axis instead of keeping its old value: (0.6, 0.8,
    // 0) with x locked becomes (0, 0.8, 0), later normalized to (0, 1, 0) with the same angle.
    for (int i = 0; i < 3; ++i)
      if (mask & kLockRotationAxis[i]) r[i] = 0;
    if (CHAnimJoint* joint = AsHAnimJoint(true); joint && JointLimitsEnforced() && NormalizeVector(3, r) > 1e-7) {
      // Clamp the rotation vector (axis times angle) into the joint's limits.
      double v[3];
      // Axis (1, 0, 0) with angle 2 and an upper x limit of 1.5 gives v = (1.5, 0, 0), so the new
      // angle is 1.5. Clamping one axis of a slanted vector also changes its direction.
      for (int i = 0; i < 3; ++i) {
        v[i] = r[i] * r[3];
        if (v[i] > joint->m_ULimit[i]) v[i] = joint->m_ULimit[i];
        if (v[i] < joint->m_LLimit[i]) v[i] = joint->m_LLimit[i];
      }
      CopyVector(3, v, r);
      r[3] = VectorLength(3, v);
    }
    // The second test also normalizes the axis in place, so the stored axis has unit length. A
    // rotation without angle or axis becomes a zero turn about z.
    if (std::fabs(r[3]) < 1e-7 || NormalizeVector(3, r) < 1e-7) {
      r[0] = 0, r[1] = 0, r[2] = 1, r[3] = 0;
    }
    r[3] = WrapAngle2Pi(r[3]);
    // Two null rotations about different axes are the same rotation.
    if (!(std::fabs(r[3]) < 1e-7 && std::fabs(m_Rotation[3]) < 1e-7)) change += CopyVectorMeasured(4, r, m_Rotation);
  }

  if (center) {
    double c[3];
    CopyVector(3, center, c);
    KeepLocked(kLockCenter, mask, m_Center, c);
    change += CopyVectorMeasured(3, c, m_Center);
  }

  if (scale) {
    double s[3];
    CopyVector(3, scale, s);
    KeepLocked(kLockScale, mask, m_Scale, s);
    // Runs after the locks, so kept values pass the floor too. A zero scale would make the matrix
    // impossible to invert.
    AbsWithFloor(3, s, 1e-4);
    change += CopyVectorMeasured(3, s, m_Scale);
  }

  // Rebuilt even when no part changed, because SetTransformFromMatrix alters m_ScaleOrientation
  // before calling here.
  TransformToMatrix(m_Translation, m_Rotation, m_Center, m_Scale, m_ScaleOrientation, m_Matrix);

  int result = 0;
  // The change is summed over all parts. A smaller change is still stored, just not reported.
  if (!quiet && change > GetEditTolerance()) {
    result = 1;
    SetModified(1);
    // The vertebra groups of a swept surface shape the surface.
    if (CNode__* parent = m_pParent) {
      CNode__* geometry = parent->m_nNodeKind == kNodeShape ? parent->GetShapeGeometry() : parent;
      if (geometry && IsSweptSurfaceKind(geometry->m_nNodeKind)) MarkNurbsStale(geometry);
    }
  }

  // Elements 0, 4 and 8 are the diagonal and 9 to 11 the translation; a move of 0.5 along x alone
  // gives off = 0.5 and clears the flag.
  double off = std::fabs(m_Matrix[0] - 1) + std::fabs(m_Matrix[4] - 1) + std::fabs(m_Matrix[8] - 1);
  for (int i : {1, 2, 3, 5, 6, 7, 9, 10, 11}) off += std::fabs(m_Matrix[i]);
  m_bIdentity = off < 1e-7 ? 1 : 0;

  // Called last, so the hook sees the finished matrix and flag.
  if (result && g_pfnTransformChanged) g_pfnTransformChanged(this);
  return result;
}

int CGroup::ResetTransform() {
  static const double kZero[3] = {0, 0, 0}, kRotation[4] = {0, 0, 1, 0}, kOne[3] = {1, 1, 1};
  return SetNodeTransform(kZero, kRotation, kZero, kOne, 0, 0);
}

int CGroup::ResetTransformQuiet() {
  static const double kZero[3] = {0, 0, 0}, kRotation[4] = {0, 0, 1, 0}, kOne[3] = {1, 1, 1};
  return SetNodeTransform(kZero, kRotation, kZero, kOne, 1, 1);
}

void CGroup::ResetAndLockTransform() {
  ResetTransformQuiet();
  // 4095 is the sum of all twelve lock bits. Locking must follow the reset.
  SetConstraintMask(4095, false);
}

int CGroup::SetTransformFromRecord(const double* record, int ignoreMask, int quiet) {
  if (!record) return 0;
  // The record holds 13 numbers: translation at 0, center at 3, scale at 6, rotation at 9.
  return SetNodeTransform(record, record + 9, record + 3, record + 6, ignoreMask, quiet);
}

int CGroup::SetTransformFromMatrix(const double* matrix, bool rotationOnly, int ignoreMask) {
  double m[12];
  CopyVector(12, matrix, m);
  double scale[3];
  // The length of each row is the scale along that axis: (0, 2, 0) gives 2 and leaves (0, 1, 0).
  for (int row = 0; row < 3; ++row) scale[row] = NormalizeVector(3, m + 3 * row);
  // Makes the rows perpendicular while the first keeps its direction, since the axis-angle
  // conversion needs a pure rotation. Any shear is lost.
  CrossProduct(m, m + 3, m + 6);
  NormalizeVector(3, m + 6);
  CrossProduct(m + 6, m, m + 3);
  NormalizeVector(3, m + 3);
  m[9] = m[10] = m[11] = 0;
  double rotation[4];
  MatrixToAxisAngle(rotation, rotation[3], m);
  m_ScaleOrientation[0] = 0, m_ScaleOrientation[1] = 0, m_ScaleOrientation[2] = 1, m_ScaleOrientation[3] = 0;
  if (rotationOnly) return SetNodeTransform(nullptr, rotation, nullptr, nullptr, ignoreMask, 0);
  static const double kZero[3] = {0, 0, 0};
  int result = SetNodeTransform(kZero, rotation, nullptr, scale, ignoreMask, 0);
  // The second step always honours the locks: a locked axis keeps its value.
  double translation[3];
  SubtractVectors(3, matrix + 9, m_Translation, translation);
  // The sum can be 0, 1 or 2, so callers should test for nonzero.
  return result + SetNodeTransform(translation, nullptr, nullptr, nullptr, 0, 0);
}

int CGroup::ApplyKey(const CObject* key) {
  if (!key) return 0;
  auto* k = static_cast<const CKeyData*>(key);
  return SetNodeTransform(k->m_Translation, k->m_Rotation, nullptr, k->m_Scale, 0, 0);
}

int CGroup::CopyTransformOf(CNode__* node) {
  CGroup* source = nullptr;
  // The search starts at the node itself and climbs to the nearest transform or vertebra group.
  for (CNode__* n = node; n && !source; n = n->GetParent()) {
    int subtype = n->GetGroupSubtype();
    if (n->m_nNodeKind == kNodeGroup && (subtype == kGroupTransform || subtype == kGroupVertebra)) source = n->AsGroup();
  }
  if (!source) return 0;
  double t[3], r[4], c[3], s[3];
  CopyVector(3, source->m_Translation, t);
  CopyVector(4, source->m_Rotation, r);
  CopyVector(3, source->m_Center, c);
  CopyVector(3, source->m_Scale, s);
  return SetNodeTransform(t, r, c, s, 0, 0);
}

// ---- the joint's marker ----

int CHAnimJoint::SetDisplayTransform(const double* translation, const double* rotation, const double* center,
                                     const double* scale) {
  double change = 0;
  if (translation) change += CopyVectorMeasured(3, translation, envelopeTranslation);
  if (rotation) change += CopyVectorMeasured(4, rotation, envelopeRotation);
  if (center) change += CopyVectorMeasured(3, center, envelopeCenter);
  if (scale) change += CopyVectorMeasured(3, scale, envelopeRadii);
  RebuildEnvelopeMatrix();
  return change > GetEditTolerance() ? 1 : 0;
}

void CHAnimJoint::RebuildEnvelopeMatrix() {
  double placed[3], radii[3];
  AddVectors(3, envelopeTranslation, m_Center, placed);
  // The floor is applied to a copy; the stored radii stay as given.
  for (int i = 0; i < 3; ++i) radii[i] = envelopeRadii[i] < 1e-7 ? 1e-7 : envelopeRadii[i];
  TransformToMatrix(placed, envelopeRotation, envelopeCenter, radii, nullptr, envelopeMatrix);
}

int CHAnimJoint::SetDisplayTransformFrom(const CGroup* group) {
  if (!group) return 0;
  double translation[3];
  // RebuildEnvelopeMatrix adds the joint center back: a group at x = 5 with a center at 2 is
  // stored as 3 and placed at 5 again.
  SubtractVectors(3, group->m_Translation, m_Center, translation);
  return SetDisplayTransform(translation, group->m_Rotation, group->m_Center, group->m_Scale);
}
