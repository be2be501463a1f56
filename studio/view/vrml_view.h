// The studio's 3-D view window: one per child frame, numbered by the
// application, showing its document. Until the view's OpenGL drawing cycle
// exists it paints its frame and its number, and it makes its document the
// current one when it becomes active.
#pragma once

#include "platform/ui/frame.h"

class CVrmlDoc;

class CVrmlView : public CView {
  DECLARE_DYNCREATE(CVrmlView)
 public:
  CVrmlView();
  ~CVrmlView() override;

  CVrmlDoc* GetDocument() const;
  BOOL Create(CFrameWnd* pFrame, CCreateContext* pContext) override;
  void OnInitialUpdate() override;
  void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
  void OnDraw(CDC* pDC) override;
  // Sets the frame's title while the view is in a modal state or a
  // simulation runs; false leaves the title to the frame.
  bool UpdateFrameTitle() { return false; }

  // The view's number (1, 2, ... in the order the views were made).
  int m_nViewNumber = 0;
  // Set by the first paint.
  BYTE m_bDrawnOnce = 0;
};
