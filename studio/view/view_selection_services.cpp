// The views' share of the document's selection and view services: the list
// of a document's 3-D views with their screen rectangles, and zooming one
// of them to fit a node.
#include "platform/ui/frame.h"
#include "studio/document/selection_services.h"
#include "studio/view/vrml_view.h"

void InstallViewSelectionServices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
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
