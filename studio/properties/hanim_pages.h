// The pages of the H-Anim humanoid, joint, segment and site groups, which
// the sheet shows instead of the group page. The sheet loads and applies
// them; their handlers read the page and ask the sheet to apply.
#pragma once

#include "studio/properties/node_page.h"

class CHAnimHumanoid;
class CHAnimJoint;
class CHAnimSegment;
class CHAnimSite;
class CNode__;
class CNodePropSheet;
class CVrmlDoc;

// What the four pages share: the node and document, and an edit or the
// name box losing the focus reads the page and applies the sheet.
class CHAnimPage : public CNodePage {
  DECLARE_DYNAMIC(CHAnimPage)
 public:
  explicit CHAnimPage(UINT nIDTemplate) : CNodePage(nIDTemplate) {}
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document) {
    m_pNode = node;
    m_pDoc = document;
  }

 protected:
  CNode__* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

class CHumanoidDlg : public CHAnimPage {
  DECLARE_DYNAMIC(CHumanoidDlg)
 public:
  CHumanoidDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void LoadFrom(CHAnimHumanoid* humanoid);
  int ApplyTo(CHAnimHumanoid* humanoid);

  CString m_strInfo;
  CString m_strName;
  CString m_strVersion;
  CString m_strNamingPrefix;
};

class CJointDlg : public CHAnimPage {
  DECLARE_DYNAMIC(CJointDlg)
 public:
  CJointDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadFrom(CHAnimJoint* joint);
  int ApplyTo(CHAnimJoint* joint);

  CString m_strName;
  double m_limitAngle = 0;  // degrees
  double m_lowerLimits[3] = {0, 0, 0};  // degrees
  double m_stiffness[3] = {0, 0, 0};
  double m_upperLimits[3] = {0, 0, 0};  // degrees
  double m_limitAxis[3] = {0, 0, 0};
  double m_markerSize = 0;

 protected:
  void InitPage() override;

 private:
  // The radians each angle was loaded from: unedited angles go back as they were.
  double m_loadedAngle = 0, m_loadedLower[3] = {0, 0, 0}, m_loadedUpper[3] = {0, 0, 0};
};

class CSegmentDlg : public CHAnimPage {
  DECLARE_DYNAMIC(CSegmentDlg)
 public:
  CSegmentDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void LoadFrom(CHAnimSegment* segment);
  int ApplyTo(CHAnimSegment* segment);

  double m_centerOfMass[3] = {0, 0, 0};
  double m_mass = 0;
  double m_moments[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  CString m_strName;

 protected:
  void InitPage() override;
};

class CSiteDlg : public CHAnimPage {
  DECLARE_DYNAMIC(CSiteDlg)
 public:
  CSiteDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  CString m_strName;
};

// What the sheet does for H-Anim groups: give the pages their node and
// load them; apply them (the count of changes).
void LoadHAnimPages(CNodePropSheet* sheet, CNode__* node);
int ApplyHAnimPages(CNodePropSheet* sheet, CNode__* node);
