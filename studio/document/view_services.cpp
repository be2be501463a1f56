// The document's 3-D views as the commands see them (iteration, the view to
// work with, fitting their grids), the tool windows shown together, and the
// questions the mesh editor page answers for the modelling tools.
#include <algorithm>

#include "studio/document/document_panels.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"

namespace {

// The list is empty when no listViews service is set, so callers then end up with null, a count of
// zero or nothing to do.
std::vector<ViewPlace> ListViews(CVrmlDoc* document) {
  std::vector<ViewPlace> views;
  if (GetSelectionServices().listViews) GetSelectionServices().listViews(document, views);
  return views;
}

// The ordinary view of the list that is the given one, or null.
CVrmlView* OrdinaryAmong(const std::vector<ViewPlace>& views, const void* view) {
  if (!view) return nullptr;
  for (const ViewPlace& place : views)
    if (place.view == view && place.ordinary) return static_cast<CVrmlView*>(place.view);
  return nullptr;
}

}  // namespace

// Takes a fresh snapshot of the views, ordinary or not, into a list the document owns. Starting a
// second iteration empties that list, so a position from an earlier one must not be used
// afterwards.
POSITION CVrmlDoc::GetFirstVrmlViewPosition() {
  m_VrmlViewIteration.RemoveAll();
  for (const ViewPlace& place : ListViews(this))
    if (place.view) m_VrmlViewIteration.AddTail(place.view);
  return m_VrmlViewIteration.GetHeadPosition();
}

CVrmlView* CVrmlDoc::GetNextVrmlView(POSITION& pos) {
  return pos ? static_cast<CVrmlView*>(m_VrmlViewIteration.GetNext(pos)) : nullptr;
}

// Prefers the last active view, then the frame's active view, then the first ordinary view listed.
// The remembered pointer is only compared with the listed views, so one that is no longer listed
// is passed over without being dereferenced.
CVrmlView* CVrmlDoc::GetActiveVrmlView() {
  const std::vector<ViewPlace> views = ListViews(this);
  if (CVrmlView* view = OrdinaryAmong(views, m_pLastActiveView)) return view;
  if (GetSelectionServices().frameActiveView)
    if (CVrmlView* view = OrdinaryAmong(views, GetSelectionServices().frameActiveView())) return view;
  for (const ViewPlace& place : views)
    if (place.ordinary && place.view) return static_cast<CVrmlView*>(place.view);
  return nullptr;
}

// The count is returned even when no list is filled; a given list is appended to, not emptied
// first.
int CVrmlDoc::ListVrmlViewsInScreenOrder(CObList* list, bool fillList) {
  std::vector<ViewPlace> ordinary;
  for (const ViewPlace& place : ListViews(this))
    if (place.ordinary && place.view) ordinary.push_back(place);
  if (fillList && list) {
    // Sorts by left edge, then by top: a view at left 0, top 500 has key 500 and precedes one at
    // left 600, top 0 with key 6000000. The wide type keeps the product from overflowing.
    std::stable_sort(ordinary.begin(), ordinary.end(), [](const ViewPlace& a, const ViewPlace& b) {
      return static_cast<long long>(a.rect.left) * 10000 + a.rect.top <
             static_cast<long long>(b.rect.left) * 10000 + b.rect.top;
    });
    for (const ViewPlace& place : ordinary) list->AddTail(static_cast<CObject*>(place.view));
  }
  return static_cast<int>(ordinary.size());
}

void CVrmlDoc::FitViewGridsToScene() {
  if (!GetSelectionServices().fitViewGrid) return;
  for (const ViewPlace& place : ListViews(this))
    if (place.ordinary && place.view) GetSelectionServices().fitViewGrid(place.view);
}

void CVrmlDoc::SetToolWindowsVisible(bool show) {
  if (m_pPanels) m_pPanels->SetToolWindowsVisible(show);
}

void CVrmlDoc::ShowMeshTexCoord(const double* uv) {
  if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetShowMeshTexCoord(uv);
}

// The sheet's value is held to 0 to 100, so -5 gives 0 and 250 gives 100; without a document,
// panels or property sheet the result is 0.
int GetSphereOfInfluenceShape(CVrmlDoc* document) {
  if (!document || !document->m_pPanels || !document->m_pPanels->HasPropertySheet()) return 0;
  const int value = document->m_pPanels->SheetSphereOfInfluenceShape();
  return value < 0 ? 0 : (value > 100 ? 100 : value);
}
