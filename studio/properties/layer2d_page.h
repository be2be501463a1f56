// The page of the layering groups: Layer2D, Layer3D and LayoutGroup. It
// edits the layer type, the Layer3D's automatic orientation and the layout
// (alignment, size and offset with their units, scale modes), marks a
// misplaced layer in its title and shows where the layout falls on the
// screen. The page writes its node itself whenever its controls are read.
#pragma once

#include <memory>

#include "platform/ui/cwnd.h"
#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CGroup;
class CNode__;
class CNodePropSheet;
class CVrmlDoc;

// The small window beside the alignment radios that draws the layout's
// rectangle on a screen.
class CLayoutPreview : public CWnd {
 public:
  void OnPaint() override;
  // The layout's box on a preview of the given client size (left, top,
  // right, bottom), for the reference screen size.
  static CRect LayoutBox(CGroup* group, int width, int height, double referenceWidth, double referenceHeight);

  CGroup* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;

 private:
  std::unique_ptr<CBitmap> m_pBuffer;
};

class CLayer2DDlg : public CNodePage {
  DECLARE_DYNAMIC(CLayer2DDlg)
 public:
  CLayer2DDlg();
  ~CLayer2DDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);

  double m_offset[2] = {0, 0};  // horizontal, vertical
  double m_width = 0;
  double m_height = 0;
  int m_nLayerType = -1;
  int m_offsetUnits[2] = {-1, -1};
  int m_nWidthUnits = -1;
  int m_nHeightUnits = -1;
  int m_scaleMode[2] = {-1, -1};
  CString m_strTitle = "Layer2D";
  int m_bAutoOrient = 0;
  int m_nHorizontalAlign = -1;
  int m_nVerticalAlign = -1;
  BYTE m_bChanged = 0;
  CString m_strPlacementMessage;
  BYTE m_bMisplaced = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void LayOutControls();
  void FillLists();
  void CheckPlacement();
  void ReadAndRedraw();

  CGroup* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CGroup* m_pOwner = nullptr;
  BYTE m_bAutoOrientGroup = 0, m_bLayoutGroup = 0, m_bLayerTypeGroup = 0;
  BYTE m_bRelayoutPending = 0;
  std::unique_ptr<CLayoutPreview> m_pPreview;
};

// The sheet gives the page its node.
void LoadLayerPage(CNodePropSheet* sheet, CNode__* node);
