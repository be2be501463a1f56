// The two pages of a Background node: the face images with the panorama
// choice and the initially-bound flag, and the sky and ground colour
// gradients with their key graph. Both write the node themselves whenever
// their controls are read; the sheet's apply takes only the bound flag.
#pragma once

#include <memory>

#include "platform/ui/gdi.h"
#include "studio/animation/time_ruler.h"
#include "studio/properties/node_page.h"

class CBackG;
class CNode__;
class CNodePropSheet;
class CVrmlDoc;

class CBackGDlg : public CNodePage {
  DECLARE_DYNAMIC(CBackGDlg)
 public:
  CBackGDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  CBackG* GetNode() const { return m_pNode; }
  // The panorama list's entry i (0 "Random") chosen.
  void ChoosePanorama(int entry);
  // Stores a chosen image path for the current face, in the form the world
  // keeps it (media-library urn, relative to the document).
  void StoreBrowsedFace(const CString& path);

  CString m_strAdditionalUrl;
  CString m_strImageUrl;
  int m_nFace = 0;  // 0 front, 1 back, 2 right, 3 left, 4 top, 5 bottom
  int m_bUseAdditionalUrl = 0;
  int m_nPanorama = -1;
  int m_bBoundInitially = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void Browse();

  CBackG* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CBitmap m_browseBitmap;
};

class CBackGDlg2 : public CNodePage, public CBackGradientPage {
  DECLARE_DYNAMIC(CBackGDlg2)
 public:
  CBackGDlg2();
  ~CBackGDlg2() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  // Also gives the key graph its links. An empty sky or ground list shows
  // one black key at angle 0, made in the node once a colour is stored.
  void SetNode(CNode__* node, CVrmlDoc* document);

  // The key graph's side.
  int SelectedList() const override { return m_nGround; }
  int SelectedKey() const override { return m_nKey; }
  void SelectKey(int ground, int index) override;
  void PickKeyColor() override;

  void FillList();
  void UpdateControls();
  void AddKey();
  void DeleteKey();
  // Next (+1) or previous (-1) key, wrapping round.
  void StepKey(int step);
  int KeyCount() const;
  CBackGradientCtrl* KeyGraph() const { return m_pGraph.get(); }

  double m_angle = 0;  // degrees
  int m_nGround = 0;
  double m_color[3] = {0, 0, 0};
  int m_nKey = 0;
  int m_bDragging = 0;
  int m_bSettingSliders = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void StoreKey(COLORREF colour, double radians);
  void RepaintGraph();

  CBackG* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CBitmap m_previousBitmap, m_nextBitmap;
  std::unique_ptr<CBackGradientCtrl> m_pGraph;
};

// What the sheet does for a Background: give both pages their node; apply
// the bound flag of the face page.
void LoadBackgroundPages(CNodePropSheet* sheet, CNode__* node);
int ApplyBackgroundPages(CNodePropSheet* sheet, CNode__* node);
