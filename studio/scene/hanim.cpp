#include "studio/scene/hanim.h"

#include <cstring>

IMPLEMENT_SERIAL(CHAnimSite, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimJoint, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimSegment, CGroup, 1)
IMPLEMENT_SERIAL(CHAnimHumanoid, CGroup, 1)

namespace {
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
  CopyArray(m_PoseTranslation, s.m_PoseTranslation);
  CopyArray(m_PoseRotation, s.m_PoseRotation);
  CopyArray(m_PoseScale, s.m_PoseScale);
  CopyArray(m_PoseCenter, s.m_PoseCenter);
  CopyArray(m_PoseMatrix, s.m_PoseMatrix);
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
  for (CObList& list : m_NodeLists) list.RemoveAll();
}

void CHAnimHumanoid::FreeSkin() {
  delete[] m_pSkinIndices;
  delete[] m_pSkinInts;
  delete[] m_pSkinDoubles;
  delete[] m_pSkinVectors;
  m_pSkinIndices = m_pSkinInts = nullptr;
  m_pSkinDoubles = m_pSkinVectors = nullptr;
}

void CHAnimHumanoid::CopyHAnimFields(const CHAnimHumanoid& s) {
  m_strHAnimName = s.m_strHAnimName;
  m_strVersion = s.m_strVersion;
  m_strInfo = s.m_strInfo;
  m_strNamePrefix = s.m_strNamePrefix;
  if (m_nSkinEntries != s.m_nSkinEntries || m_nSkinIndices != s.m_nSkinIndices) {
    FreeSkin();
    m_nSkinEntries = s.m_nSkinEntries;
    m_nSkinIndices = s.m_nSkinIndices;
    if (m_nSkinIndices > 0) m_pSkinIndices = new std::int32_t[m_nSkinIndices];
    if (m_nSkinEntries > 0) {
      m_pSkinInts = new std::int32_t[m_nSkinEntries];
      m_pSkinDoubles = new double[m_nSkinEntries];
      m_pSkinVectors = new double[3 * static_cast<size_t>(m_nSkinEntries)];
    }
  }
  if (m_nSkinIndices > 0 && s.m_pSkinIndices)
    std::memcpy(m_pSkinIndices, s.m_pSkinIndices, sizeof(std::int32_t) * m_nSkinIndices);
  if (m_nSkinEntries > 0) {
    if (s.m_pSkinInts) std::memcpy(m_pSkinInts, s.m_pSkinInts, sizeof(std::int32_t) * m_nSkinEntries);
    if (s.m_pSkinDoubles) std::memcpy(m_pSkinDoubles, s.m_pSkinDoubles, sizeof(double) * m_nSkinEntries);
    if (s.m_pSkinVectors) std::memcpy(m_pSkinVectors, s.m_pSkinVectors, sizeof(double) * 3 * m_nSkinEntries);
  }
}
