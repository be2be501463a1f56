// The views' share of the document's selection and view services: the list
// of a document's 3-D views with their screen rectangles, zooming one of
// them to fit a node, the main frame's active view, grid fitting, and the
// views and main window as browser simulation lays them out.
#include "platform/ui/frame.h"
#include "platform/ui/screen_metrics.h"
#include "studio/document/selection_services.h"
#include "studio/view/scene_capture.h"
#include "studio/view/vrml_view.h"

void InstallViewSelectionServices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  InstallThumbnailRenderer();
  SelectionServices& services = GetSelectionServices();
  services.listViews = [](CVrmlDoc* document, std::vector<ViewPlace>& out) {
    for (CVrmlView* view : ViewsOfDocument(document)) {
      ViewPlace place;
      place.view = view;
      if (view->GetSafeHwnd()) view->GetWindowRect(&place.rect);
      place.ordinary = view->m_nViewKind != kViewKindCrossSection && view->m_nViewKind != kViewKindTexCoordEditor;
      out.push_back(place);
    }
  };
  services.zoomViewToFit = [](void* view, CNode__* node) { static_cast<CVrmlView*>(view)->ZoomToFit(node); };
  services.frameActiveView = []() -> void* {
    CFrameWnd* frame = AfxGetMainFrame();
    return frame ? dynamic_cast<CVrmlView*>(frame->GetActiveView()) : nullptr;
  };
  services.fitViewGrid = [](void* view) { static_cast<CVrmlView*>(view)->FitGridToScene(); };
  services.listAllViews = [](std::vector<std::pair<CVrmlDoc*, void*>>& out) {
    for (CVrmlView* view : AllVrmlViews()) out.emplace_back(view->GetDocument(), view);
  };
  services.saveViewData = [](void* v, CViewData* record) {
    auto* view = static_cast<CVrmlView*>(v);
    view->SaveViewData(record);
    // The simulation starts without a drag or constraint in progress.
    view->m_nInteractionMode = 0;
    view->m_nRotateSubMode = 0;
    view->m_bConstrainX = view->m_bConstrainY = view->m_bConstrainZ = 0;
    view->m_nMouseKeyFlags = 0;
  };
  services.loadViewData = [](void* view, CViewData* record) {
    static_cast<CVrmlView*>(view)->LoadViewData(record, false, false);
  };
  services.updateBackgroundLayer = [](void* view) { static_cast<CVrmlView*>(view)->UpdateBackgroundLayer(); };
  services.viewLayerId = [](void* view) { return static_cast<CVrmlView*>(view)->m_nLayerId; };
  services.showViewFrame = [](void* v, bool show) {
    auto* view = static_cast<CVrmlView*>(v);
    view->m_bHiddenForSimulation = show ? 0 : 1;
    CWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (frame && frame->GetSafeHwnd()) frame->ShowWindow(show ? SW_SHOW : SW_HIDE);
  };
  services.mainWindowRect = [](CRect& rect) {
    CFrameWnd* frame = AfxGetMainFrame();
    if (!frame || !frame->GetSafeHwnd()) return false;
    frame->GetWindowRect(&rect);
    return true;
  };
  services.moveMainWindow = [](const CRect& rect) {
    // MoveWindow changes neither the Z order nor the activation.
    if (CFrameWnd* frame = AfxGetMainFrame(); frame && frame->GetSafeHwnd())
      frame->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
  };
  services.maximizedSize = [](int& cx, int& cy) { GetMaximizedWindowSize(&cx, &cy); };
}

void CVrmlView::FitGridToScene() {
  if (!m_grid.m_bShowGrid) return;
  double extent = 0;
  for (int i = 0; i < 3; ++i) extent += m_extentMax[i] - m_extentMin[i];
  if (!(extent > 1e-7) || !(extent > 40 * m_grid.m_dSpacing)) return;
  for (int n = 0; n < 10 && extent > 20 * m_grid.m_dSpacing; ++n) {
    m_grid.m_dSpacing *= 10;
    m_grid.UpdateMinorSpacing();
  }
}
