// The 3-D view window: numbering, activation and painting.
#include "studio/view/vrml_view.h"

#include "platform/ui/gdi.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNCREATE(CVrmlView, CView)

CVrmlView::CVrmlView() {
  if (CStudioApp* app = CStudioApp::Get()) m_nViewNumber = app->NextViewNumber();
}

CVrmlView::~CVrmlView() = default;

CVrmlDoc* CVrmlView::GetDocument() const { return dynamic_cast<CVrmlDoc*>(m_pDocument); }

BOOL CVrmlView::Create(CFrameWnd* pFrame, CCreateContext* pContext) {
  if (!CView::Create(pFrame, pContext)) return FALSE;
  if (auto* child = dynamic_cast<CChildFrame*>(pFrame)) child->m_pView = this;
  return TRUE;
}

void CVrmlView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (CVrmlDoc* doc = GetDocument()) doc->Activate();
}

void CVrmlView::OnActivateView(BOOL bActivate, CView*, CView*) {
  if (!bActivate) return;
  if (CVrmlDoc* doc = GetDocument()) doc->Activate();
}

void CVrmlView::OnDraw(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(176, 176, 176));
  CString text;
  text.Format("View %d", m_nViewNumber);
  if (CVrmlDoc* doc = GetDocument()) text += " - " + doc->GetTitle();
  pDC->SetBkMode(TRANSPARENT);
  pDC->TextOut(6, 6, text);
  m_bDrawnOnce = 1;
}
