/*
 * Constructs, copies and cleans up the H-Anim nodes that extend CGroup. Each CopyHAnimFields
 * carries only the fields of its own class, so it can also run on an existing node without
 * touching the group part or the children. The humanoid additionally owns raw skin arrays, whose
 * lengths follow two counts that must change together with them. Joints and humanoids are made as
 * Transform groups, and CGroup's destructor relies on that subtype to unlink them from a parent
 * group.
 */
#include "studio/scene/hanim.h"

#include <cstring>

IMPLEMENT_SERIAL(CHAnimSite, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimJoint, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimSegment, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimHumanoid, CGroup, 1)

namespace {
// N is deduced from both arrays, so a copy between arrays of different lengths does not compile.
template <typename T, size_t N>
void CopyArray(T (&dst)[N], const T (&src)[N]) {
  for (size_t i = 0; i < N; ++i) dst[i] = src[i];
}
}  // namespace

// The copy constructors copy the group part (with the children) and then the
// H-Anim fields.
CHAnimSite::CHAnimSite(const CHAnimSite* source, CNode__* parent, int copyFlags, int)
    : CGroup(source, parent, copyFlags) {
  CopyHAnimFields(*source);
}

void CHAnimSite::CopyHAnimFields(const CHAnimSite& s) {
  CopyArray(m_SiteTranslation, s.m_SiteTranslation);
  CopyArray(m_SiteRotation, s.m_SiteRotation);
  CopyArray(m_SiteScale, s.m_SiteScale);
  CopyArray(m_SiteCenter, s.m_SiteCenter);
  CopyArray(m_SiteScaleOrientation, s.m_SiteScaleOrientation);
  m_strHAnimName = s.m_strHAnimName;
}

CHAnimJoint::CHAnimJoint() { m_nSubtype = kGroupTransform; }

CHAnimJoint::CHAnimJoint(const double* matrix, CNode__* parent, CNode__* linkedNode)
    : CGroup(matrix, parent, linkedNode) {
  // The group constructor sets this subtype only when there is a linked node; a joint needs it
  // without one too.
  m_nSubtype = kGroupTransform;
}

CHAnimJoint::CHAnimJoint(const CHAnimJoint* source, CNode__* parent, int copyFlags, int)
    : CGroup(source, parent, copyFlags) {
  CopyHAnimFields(*source);
}

void CHAnimJoint::CopyHAnimFields(const CHAnimJoint& s) {
  m_strHAnimName = s.m_strHAnimName;
  CopyArray(m_LLimit, s.m_LLimit);
  CopyArray(m_ULimit, s.m_ULimit);
  CopyArray(m_Stiffness, s.m_Stiffness);
  CopyArray(m_LimitOrientation, s.m_LimitOrientation);
  CopyArray(envelopeTranslation, s.envelopeTranslation);
  CopyArray(envelopeRotation, s.envelopeRotation);
  CopyArray(envelopeRadii, s.envelopeRadii);
  CopyArray(envelopeCenter, s.envelopeCenter);
  // The matrix is copied rather than rebuilt, so it matches the envelope fields exactly as far as
  // the source's did.
  CopyArray(envelopeMatrix, s.envelopeMatrix);
  m_dPoseNumber = s.m_dPoseNumber;
  m_nJointInteger = s.m_nJointInteger;
  CopyArray(m_Matrix2, s.m_Matrix2);
  CopyArray(m_Matrix3, s.m_Matrix3);
}

CHAnimSegment::CHAnimSegment(const CHAnimSegment* source, CNode__* parent, int copyFlags, int)
    : CGroup(source, parent, copyFlags) {
  CopyHAnimFields(*source);
}

void CHAnimSegment::CopyHAnimFields(const CHAnimSegment& s) {
  m_strHAnimName = s.m_strHAnimName;
  CopyArray(m_CenterOfMass, s.m_CenterOfMass);
  m_dMass = s.m_dMass;
  CopyArray(m_MomentsOfInertia, s.m_MomentsOfInertia);
}

CHAnimHumanoid::CHAnimHumanoid() { m_nSubtype = kGroupTransform; }

CHAnimHumanoid::CHAnimHumanoid(const double* matrix, CNode__* parent, CNode__* linkedNode)
    : CGroup(matrix, parent, linkedNode) {
  m_nSubtype = kGroupTransform;
}

CHAnimHumanoid::CHAnimHumanoid(const CHAnimHumanoid* source, CNode__* parent, int copyFlags, int)
    : CGroup(source, parent, copyFlags) {
  CopyHAnimFields(*source);
}

CHAnimHumanoid::~CHAnimHumanoid() {
  FreeSkin();
  // Emptying a list drops the pointers only; the nodes in it are not deleted here.
  for (CObList& list : m_NodeLists) list.RemoveAll();
}

// Frees the four arrays and nulls the pointers, so a second call does nothing. The two counts keep
// their old values, and a caller that goes on using the humanoid has to set them itself.
void CHAnimHumanoid::FreeSkin() {
  delete[] influenceCounts;
  delete[] influenceJoints;
  delete[] influenceWeights;
  delete[] influenceOffsets;
  influenceCounts = influenceJoints = nullptr;
  influenceWeights = influenceOffsets = nullptr;
}

void CHAnimHumanoid::CopyHAnimFields(const CHAnimHumanoid& s) {
  m_strHAnimName = s.m_strHAnimName;
  m_strVersion = s.m_strVersion;
  m_strInfo = s.m_strInfo;
  m_strNamePrefix = s.m_strNamePrefix;
  // Equal counts reuse the present arrays, which relies on counts and arrays having been set
  // together.
  if (influenceCount != s.influenceCount || skinVertexCount != s.skinVertexCount) {
    FreeSkin();
    influenceCount = s.influenceCount;
    skinVertexCount = s.skinVertexCount;
    if (skinVertexCount > 0) influenceCounts = new std::int32_t[skinVertexCount];
    if (influenceCount > 0) {
      influenceJoints = new std::int32_t[influenceCount];
      influenceWeights = new double[influenceCount];
      // An offset is three doubles, so 250 influences need 750 entries. The cast makes the
      // multiplication run in size_t instead of 32-bit int.
      influenceOffsets = new double[3 * static_cast<size_t>(influenceCount)];
    }
  }
  if (skinVertexCount > 0 && s.influenceCounts)
    std::memcpy(influenceCounts, s.influenceCounts, sizeof(std::int32_t) * skinVertexCount);
  if (influenceCount > 0) {
    // The entries are joint indexes, not pointers, so a plain copy refers to the joints below
    // whichever humanoid holds it.
    if (s.influenceJoints) std::memcpy(influenceJoints, s.influenceJoints, sizeof(std::int32_t) * influenceCount);
    if (s.influenceWeights) std::memcpy(influenceWeights, s.influenceWeights, sizeof(double) * influenceCount);
    if (s.influenceOffsets) std::memcpy(influenceOffsets, s.influenceOffsets, sizeof(double) * 3 * influenceCount);
  }
}
