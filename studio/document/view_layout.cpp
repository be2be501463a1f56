// Finding a view of a given size, the standard view layouts (four views,
// top and front, side and front, one view) and the number of views. The
// windows themselves are the window layer's; the document decides the
// arrangement and the orientation of each view and asks its panels to carry
// it out.
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"

namespace {

// The frame around a view's client area, added when a frame is resized.
constexpr int kViewFrameBorder = 4;

}  // namespace

CView* CVrmlDoc::GetViewOfSize(int width, int height) {
  if (!m_pPanels || !m_pPanels->ViewAt(0)) return nullptr;
  if (width < 1 || height < 1) return m_pPanels->ViewAt(0);
  int largest = 0;
  long largestSpan = -1;
  for (int i = 0; CView* view = m_pPanels->ViewAt(i); ++i) {
    const CSize size = m_pPanels->ViewClientSize(i);
    if (size.cx >= width && size.cy >= height) return view;
    if (static_cast<long>(size.cx) + size.cy > largestSpan) {
      largestSpan = static_cast<long>(size.cx) + size.cy;
      largest = i;
    }
  }
  m_pPanels->PlaceViewFrame(largest, width + kViewFrameBorder, height + kViewFrameBorder);
  return m_pPanels->ViewAt(largest);
}

void CVrmlDoc::SetStandardLayout(int choice) {
  switch (choice) {
    case 0: m_nLayoutKind = 3; break;
    case 1: m_nLayoutKind = 1; break;
    case 2: m_nLayoutKind = 2; break;
    default: m_nLayoutKind = 0; break;
  }
  if (!m_pPanels) return;
  ArrangeViewWindows();
  const int count = m_pPanels->OrdinaryViewCount();
  if (count <= 0) return;
  std::vector<int> orientations(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    switch (i) {
      case 0:
        // A single view keeps the way it looks.
        orientations[i] = choice == 2 ? kFrontView : m_nLayoutKind != 0 ? kTopView : kKeepViewOrientation;
        break;
      case 1: orientations[i] = choice == 2 ? kRightView : kFrontView; break;
      case 2: orientations[i] = kIsometricView; break;
      case 3: orientations[i] = kRightView; break;
      default: orientations[i] = kKeepViewOrientation; break;
    }
  }
  m_pPanels->ApplyStandardViews(orientations.data(), count);
}

void CVrmlDoc::SetViewCount(int n) {
  if (!m_pPanels) return;
  const int count = m_pPanels->OrdinaryViewCount();
  if (count < n) {
    for (int i = count; i < n; ++i) m_pPanels->OpenWindowOnActiveView();
    return;
  }
  // The views to close are chosen first: closing one renumbers the rest.
  CView* active = m_pPanels->ActiveView();
  std::vector<CView*> surplus;
  for (int i = 0; CView* view = m_pPanels->ViewAt(i); ++i) {
    if (static_cast<int>(surplus.size()) >= count - n) break;
    if (view != active && !m_pPanels->IsEditorView(view)) surplus.push_back(view);
  }
  for (CView* view : surplus) m_pPanels->DestroyViewFrame(view);
}

void CVrmlDoc::OnFourViews() { SetStandardLayout(0); }

void CVrmlDoc::OnTopAndFront() { SetStandardLayout(1); }

void CVrmlDoc::OnSideAndFront() { SetStandardLayout(2); }

void CVrmlDoc::ToggleSingleView() { SetStandardLayout(m_nLayoutKind != 0 ? -1 : 0); }

void CVrmlDoc::OnSingleFrontView() { SetStandardLayout(-1); }

void CVrmlDoc::OnUpdateStandardLayout(CCmdUI* pCmdUI) { SettleCommonCommandState(pCmdUI); }
