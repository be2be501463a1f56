// The views' share of the document's selection and view services: the list
// of a document's 3-D views with their screen rectangles, and zooming one
// of them to fit a node.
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
}
