// The two pages that almost every node shows: the General page (DEF name,
// parent name, Hide) and the transform page, which edits the Transform group
// that carries the node (translation, axis-angle rotation in degrees, scale,
// pivot centre, a lock per axis of each, and the 3-D drag mode).
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CNode__;
class CVrmlDoc;

class CGenDlg : public CNodePage {
  DECLARE_DYNAMIC(CGenDlg)
 public:
  CGenDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  void SetNameEditable(bool editable);

  CString m_strName;
  CString m_strParent;
  int m_bHide = 0;
  int m_bWireframe = 0;
  BYTE m_bNameEditable = 1;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;
};

class CTransformAllDlg : public CNodePage {
  DECLARE_DYNAMIC(CTransformAllDlg)
 public:
  CTransformAllDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  // The drag mode from an edit mode (1 scale, 2 translate, 3 rotate, 22
  // pivot); shows the values when it changed.
  void SetMode(int editMode);
  // Enables the controls after the locks and the uniform flag; 1 when it ran.
  int RefreshControls();
  CNode__* GetNode() const { return m_pNode; }

  // The sixteen bound buttons: the four drag-mode radios, then the locks.
  CButton m_buttons[16];
  double m_translation[3] = {0, 0, 0};
  int m_translationLock[3] = {0, 0, 0};
  double m_center[3] = {0, 0, 0};
  int m_centerLock[3] = {0, 0, 0};
  double m_scale[3] = {1.0, 1.0, 1.0};
  int m_scaleLock[3] = {0, 0, 0};
  int m_bUniform = 0;
  double m_axis[3] = {0, 0, 0};
  double m_angle = 0;
  int m_rotationLock[3] = {0, 0, 0};
  int m_nDragMode = 0;
  CBitmap m_bitmaps[5];

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

 private:
  // Reads the controls, applies the sheet, reloads it and shows the values.
  void ApplyAndReload();
  // Reads the controls, sets the values, shows them and applies the sheet.
  void ZeroValues(double* values, const int* axes, int count, double value);
  void ZeroRotation();
  void ChooseDragMode(int editMode);

  CNode__* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};
