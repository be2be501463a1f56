// The H-Anim grouping nodes: humanoid, joint, segment and site, each a group
// with the fields of its X3D node and a copier of those fields.
#pragma once

#include "studio/scene/group.h"

class CHAnimSite : public CGroup {
  DECLARE_SERIAL(CHAnimSite)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  void WriteHAnimFields(CSceneWriter* writer, bool after) override;
  void Serialize(CArchive& ar) override;
  CHAnimSite() = default;
  CHAnimSite(const CHAnimSite* source, CNode__* parent, int copyFlags, int extra);
  const char* GetHAnimName() override { return m_strHAnimName.GetString(); }
  int GetTreeImage(int selected) override;
  void CopyHAnimFields(const CHAnimSite& source);
  int SetName(const char* name);

  double m_SiteRotation[4] = {1, 0, 0, 0};
  double m_SiteTranslation[3] = {0, 0, 0};
  double m_SiteCenter[3] = {0, 0, 0};
  double m_SiteScale[3] = {1, 1, 1};
  double m_SiteScaleOrientation[4] = {1, 0, 0, 0};
  CString m_strHAnimName;
  // Where the view last drew the site: its centre plus translation in the
  // world (written by the drawing; neither copied nor stored).
  double m_WorldPosition[3] = {0, 0, 0};
};

class CHAnimJoint : public CGroup {
  DECLARE_SERIAL(CHAnimJoint)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  void WriteHAnimFields(CSceneWriter* writer, bool after) override;
  void Serialize(CArchive& ar) override;
  CHAnimJoint();
  CHAnimJoint(const double* matrix, CNode__* parent, CNode__* linkedNode);
  CHAnimJoint(const CHAnimJoint* source, CNode__* parent, int copyFlags, int extra);
  const char* GetHAnimName() override { return m_strHAnimName.GetString(); }
  int GetTreeImage(int selected) override;
  void CopyHAnimFields(const CHAnimJoint& source);
  int SetName(const char* name);
  int SetLlimit(const double* limit);
  int SetUlimit(const double* limit);
  int SetLimitOrientation(const double* rotation);
  int SetStiffness(const double* stiffness);
  // The transform of the joint's marker; returns whether it changed beyond
  // the edit tolerance, without notifying.
  int SetDisplayTransform(const double* translation, const double* rotation, const double* center,
                          const double* scale);
  int SetDisplayTransformFrom(const CGroup* group);

  double m_Matrix2[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_Matrix3[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::int32_t m_nJointInteger = 0;
  double m_LLimit[3] = {-6.28318530718, -6.28318530718, -6.28318530718};
  double m_ULimit[3] = {6.28318530718, 6.28318530718, 6.28318530718};
  double m_LimitOrientation[4] = {0, 0, 1, 0};
  double m_Stiffness[3] = {0, 0, 0};
  CString m_strHAnimName;
  double m_PoseTranslation[3] = {0, 0, 0};
  double m_PoseRotation[4] = {0, 0, 1, 0};
  double m_PoseScale[3] = {0.1, 0.1, 0.1};
  double m_PoseCenter[3] = {0, 0, 0};
  double m_PoseMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The last pose value is the size of the joint's marker in the views.
  double m_dPoseNumber = 1.0;
  std::int32_t m_Words[4] = {0, 0, 0, 0};
  // Written by the drawing, neither copied nor stored: the joint's centre in
  // the world, and 1 when the joint hangs directly below a humanoid (the
  // start of a chain, drawn without a marker), 0 below another joint.
  double m_WorldPosition[3] = {0, 0, 0};
  std::int32_t m_nEndOfChain = 0;
};

class CHAnimSegment : public CGroup {
  DECLARE_SERIAL(CHAnimSegment)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  void WriteHAnimFields(CSceneWriter* writer, bool after) override;
  void Serialize(CArchive& ar) override;
  CHAnimSegment() = default;
  CHAnimSegment(const CHAnimSegment* source, CNode__* parent, int copyFlags, int extra);
  const char* GetHAnimName() override { return m_strHAnimName.GetString(); }
  int GetTreeImage(int selected) override;
  void CopyHAnimFields(const CHAnimSegment& source);
  int SetName(const char* name);
  int SetCenterOfMass(const double* center);
  int SetMass(double mass);
  int SetMomentsOfInertia(const double* moments);

  double m_CenterOfMass[3] = {0, 0, 0};
  double m_dMass = 0.0;
  double m_MomentsOfInertia[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  CString m_strHAnimName;
};

class CVrmlDoc;

class CHAnimHumanoid : public CGroup {
  DECLARE_SERIAL(CHAnimHumanoid)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  void WriteHAnimFields(CSceneWriter* writer, bool after) override;
  void Serialize(CArchive& ar) override;
  CHAnimHumanoid();
  CHAnimHumanoid(const double* matrix, CNode__* parent, CNode__* linkedNode);
  CHAnimHumanoid(const CHAnimHumanoid* source, CNode__* parent, int copyFlags, int extra);
  ~CHAnimHumanoid() override;
  const char* GetHAnimName() override { return m_strHAnimName.GetString(); }
  int GetTreeImage(int selected) override;
  void CopyHAnimFields(const CHAnimHumanoid& source);
  int SetName(const char* name);
  int SetInfo(const char* info);
  int SetVersion(const char* version);
  int SetNamePrefix(const char* prefix);
  // After an import (studio/document): the children of the inner group
  // that hold Viewpoints are gathered in one new group when there are
  // several.
  void PrepareImported(CVrmlDoc* document);

  CString m_strNamePrefix{"hanim_"};
  std::int32_t m_nSkinEntries = 0;
  std::int32_t m_nSkinIndices = 0;
  std::int32_t* m_pSkinIndices = nullptr;
  std::int32_t* m_pSkinInts = nullptr;
  double* m_pSkinDoubles = nullptr;
  double* m_pSkinVectors = nullptr;  // 3 doubles an entry
  std::uint8_t m_bFlag = 0;
  CString m_strHAnimName;
  CString m_strVersion;
  CString m_strInfo;
  CObList m_NodeLists[4] = {CObList(10), CObList(10), CObList(10), CObList(10)};

 private:
  void FreeSkin();
};
