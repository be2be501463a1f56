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
  // envelopeMatrix from the other envelope fields: translation = centre +
  // envelopeTranslation, each radius at least 1e-7, no scale orientation.
  void RebuildEnvelopeMatrix();
  // Joint centre into translation: the centre moves into the translation
  // (less the accumulated translation relative to the ancestor), the centre
  // becomes 0 and the translation locks are cleared.
  void MoveCenterToTranslation(CNode__* ancestor);

  double m_Matrix2[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double m_Matrix3[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::int32_t m_nJointInteger = 0;
  double m_LLimit[3] = {-6.28318530718, -6.28318530718, -6.28318530718};
  double m_ULimit[3] = {6.28318530718, 6.28318530718, 6.28318530718};
  double m_LimitOrientation[4] = {0, 0, 1, 0};
  double m_Stiffness[3] = {0, 0, 0};
  CString m_strHAnimName;
  double envelopeTranslation[3] = {0, 0, 0};
  double envelopeRotation[4] = {0, 0, 1, 0};
  double envelopeRadii[3] = {0.1, 0.1, 0.1};
  double envelopeCenter[3] = {0, 0, 0};
  double envelopeMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The last pose value is the size of the joint's marker in the views.
  double m_dPoseNumber = 1.0;
  std::int32_t m_Words[4] = {0, 0, 0, 0};
  // Written by the drawing, neither copied nor stored: the joint's centre in
  // the world, and 1 when the joint hangs directly below a humanoid (the
  // start of a chain, drawn without a marker), 0 below another joint.
  double m_WorldPosition[3] = {0, 0, 0};
  std::int32_t m_nEndOfChain = 0;
  // Scratch of the pose walk (neither copied nor stored): the accumulated
  // matrix at the joint, or inverse(accumulated) x the walk's reference.
  double poseMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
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
class CFaces;
class CSkinDeformRecord;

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

  // ---- the skin (studio/animation) ----
  // The face set directly below the humanoid's linked group (a child that
  // is one, or whose linked node is a Shape with one), or null.
  CFaces* GetSkinMesh();
  // Recomputes every influence's offset from the joints' present pose,
  // weights untouched.
  void RebindSkin(CVrmlDoc* document);
  // The skin when the binding fits it, else null with the binding dropped.
  CFaces* GetBoundSkin();
  int CountJoints();
  // The skin points from the influences and the record's joints; with
  // update the drawn vertices follow.
  void DeformSkin(CSkinDeformRecord* record, bool update);
  // Frees the binding's arrays and zeroes both counts.
  void DiscardSkinBinding();
  // The H-Anim node of the name below the humanoid, or null.
  CGroup* FindHAnimNodeByName(const char* name);

  CString m_strNamePrefix{"hanim_"};
  // The skin binding. Vertex v owns influenceCounts[v] consecutive
  // influences, after those of the vertices before it; each influence has a
  // joint index (in the joints' depth-first order below the linked group),
  // a weight (a vertex's weights sum to 1) and the vertex in that joint's
  // frame at bind time.
  std::int32_t influenceCount = 0;
  std::int32_t skinVertexCount = 0;
  std::int32_t* influenceCounts = nullptr;
  std::int32_t* influenceJoints = nullptr;
  double* influenceWeights = nullptr;
  double* influenceOffsets = nullptr;  // 3 doubles an entry
  std::uint8_t m_bFlag = 0;
  CString m_strHAnimName;
  CString m_strVersion;
  CString m_strInfo;
  CObList m_NodeLists[4] = {CObList(10), CObList(10), CObList(10), CObList(10)};

 private:
  void FreeSkin();
};
