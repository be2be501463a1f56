// The MDI child frame of a 3-D view (captionless and borderless unless it
// was asked for as a captioned window) and the image pop-up menu, whose items
// are 24-pixel cells of one bitmap strip.
#pragma once

#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"

class CVrmlView;

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  CChildFrame();
  // Keeps the caption (without minimise and maximise boxes) while the
  // application asks for it, else removes caption and borders; clears the
  // application's keep-caption requests.
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void OnWindowPosChanged() override;

  CVrmlView* m_pView = nullptr;
  BYTE m_bKeepsCaption = 0;
  // The style the frame was created with (after the caption rule).
  DWORD m_dwCreatedStyle = 0;
};

class CImageMenu : public CMenu {
 public:
  // An owner-drawn item per command, in order; the strip and the commands
  // are not owned.
  CImageMenu(CBitmap* pStrip, const UINT* pCommands, int nCount);
  ~CImageMenu() override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  CBitmap* m_pStrip;
  int m_nCount;
  int m_cx = 24;
  int m_cy = 24;
  const UINT* m_pCommands;
};
