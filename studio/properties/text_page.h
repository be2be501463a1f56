// The page of a Text geometry: strings, font, the bitmap-text option of 2-D
// layers and the extruded text. The page writes its geometry itself
// whenever its controls are read.
#pragma once

#include "studio/properties/node_page.h"

class CNode__;
class CNodePropSheet;
class CText;
class CVrmlDoc;

class CTextNodeDlg : public CNodePage {
  DECLARE_DYNAMIC(CTextNodeDlg)
 public:
  CTextNodeDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  void UpdateEnabling();
  CText* GetText() const { return m_pText; }

  CString m_strText;  // lines joined with "\r\n"
  int m_nHorizontalJustify = 0;
  int m_nVerticalJustify = 0;
  CString m_strLanguage;
  double m_maxExtent = 0;
  double m_size = 0;
  CString m_strFamily;
  double m_spacing = 0;
  int m_bBold = 0;
  int m_bItalic = 0;
  int m_bBitmapText = 0;
  double m_pointSize = 0;
  int m_bSolid = 0;
  int m_bExtruded = 0;
  double m_depth = 0;
  int m_bSide = 0;
  int m_bFront = 0;
  int m_bBack = 0;
  // The last reading changed the geometry.
  BYTE m_bChanged = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void ReadAndRedraw();
  void FamilyChosen();

  CText* m_pText = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

// The sheet gives the page its node.
void LoadTextPage(CNodePropSheet* sheet, CNode__* node);
