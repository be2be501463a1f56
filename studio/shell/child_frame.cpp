// The child frame of a 3-D view and the image pop-up menu.
#include "studio/shell/child_frame.h"

#include "platform/ui/controls.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

CChildFrame::CChildFrame() = default;

BOOL CChildFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  CStudioApp* app = CStudioApp::Get();
  // Either request flag, or the simulation frame, makes this frame keep its caption; only the
  // minimize and maximize boxes are then removed.
  const bool keep = app && (app->m_bSimulationFrame || app->m_bKeepCaptionRequest[0] || app->m_bKeepCaptionRequest[1]);
  if (keep) {
    m_bKeepsCaption = 1;
    dwDefaultStyle &= ~static_cast<DWORD>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  } else {
    dwDefaultStyle &= ~static_cast<DWORD>(0x00CF0000);
  }
  // The requests count for one frame only, so they are cleared once read; m_bKeepsCaption holds
  // the answer for this frame's later use.
  if (app) app->m_bKeepCaptionRequest[0] = app->m_bKeepCaptionRequest[1] = 0;
  m_dwCreatedStyle = dwDefaultStyle;
  return CMDIChildWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (auto* view = dynamic_cast<CVrmlView*>(GetActiveView())) {
    // A nonzero result means that the view has dealt with the title, so the default title is not
    // set over it.
    if (view->UpdateFrameTitle()) return;
  }
  CMDIChildWnd::OnUpdateFrameTitle(bAddToTitle);
}

void CChildFrame::OnWindowPosChanged() {
  // Views in a modal editing state stay on top of the laid-out frames.
  CStudioApp* app = CStudioApp::Get();
  if ((app && app->m_bSimulationFrame) || m_bKeepsCaption) return;
  CView* view = GetActiveView();
  auto* doc = view ? dynamic_cast<CVrmlDoc*>(view->GetDocument()) : nullptr;
  if (doc) doc->RaiseModalViewFrames();
}

// The strip and the command array are kept as pointers, not copied, and DrawItem reads both, so
// they must outlive the menu.
CImageMenu::CImageMenu(CBitmap* pStrip, const UINT* pCommands, int nCount)
    : m_pStrip(pStrip), m_nCount(nCount), m_pCommands(pCommands) {
  CreatePopupMenu();
  for (int i = 0; i < nCount; ++i) AppendMenu(MF_OWNERDRAW, pCommands[i], nullptr);
}

CImageMenu::~CImageMenu() { DestroyMenu(); }

void CImageMenu::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  lpMeasureItemStruct->itemWidth = static_cast<UINT>(m_cx);
  lpMeasureItemStruct->itemHeight = static_cast<UINT>(m_cy);
}

void CImageMenu::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  int index = -1;
  // The item's row is found from its command id; if an id occurs twice, the last one wins.
  for (int i = 0; i < m_nCount; ++i)
    if (m_pCommands[i] == lpDrawItemStruct->itemID) index = i;
  if (index < 0 || !m_pStrip) return;
  CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
  if (!dc) return;
  CDC source;
  source.CreateCompatibleDC(dc);
  CBitmap* old = source.SelectObject(m_pStrip);
  // The pictures lie side by side in the strip but one below the other in the menu. With cells of
  // 32 by 20, item 2 is taken from x 64 and drawn at y 40.
  dc->BitBlt(0, m_cy * index, m_cx, m_cy, &source, m_cx * index, 0, SRCCOPY);
  // The strip must be released from this device context before the context is destroyed, as a
  // bitmap can be selected into only one at a time.
  source.SelectObject(old);
}
