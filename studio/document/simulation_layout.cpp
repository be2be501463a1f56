// The window layout of browser simulation: while a world runs as in a web
// browser, only the simulated view is shown, the tool windows are hidden,
// and the main window may take the screen below a given top edge; leaving
// the mode shows everything again.
#include <algorithm>

#include "studio/document/document_panels.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"

void CVrmlDoc::EnterSimulationLayout(CPtrList* list, CVrmlView* view, CViewData* record, int top) {
  SelectionServices& services = GetSelectionServices();
  if (view && record && (top == 0 || !m_bMainWindowRectSaved) && services.saveViewData)
    services.saveViewData(view, record);
  // Every other view of this document and every view of the others.
  std::vector<std::pair<CVrmlDoc*, void*>> views;
  if (services.listAllViews) services.listAllViews(views);
  std::vector<CVrmlDoc*> others;
  for (const auto& [document, other] : views) {
    if (!other || other == view) continue;
    if (list && !list->Find(other)) list->AddTail(other);
    if (document && document != this && std::find(others.begin(), others.end(), document) == others.end())
      others.push_back(document);
  }
  for (CVrmlDoc* document : others)
    if (document->m_pPanels) document->m_pPanels->CloseToolWindows();
  if (list && services.showViewFrame)
    for (POSITION pos = list->GetHeadPosition(); pos;) services.showViewFrame(list->GetNext(pos), false);
  SetToolWindowsVisible(false);
  // The main window below the top edge, with 10 pixels to spare.
  if (top != 0 && !m_bMainWindowRectSaved && services.mainWindowRect && services.moveMainWindow) {
    CRect rect;
    if (!services.mainWindowRect(rect)) return;
    m_savedMainWindowRect = rect;
    m_bMainWindowRectSaved = true;
    int cx = 1024, cy = 768;
    if (services.maximizedSize) services.maximizedSize(cx, cy);
    services.moveMainWindow(CRect(0, top, cx - 10, top + (cy - 10 - top)));
  }
}

void CVrmlDoc::LeaveSimulationLayout(CPtrList* list, CVrmlView* view, CViewData* record, bool restore) {
  SelectionServices& services = GetSelectionServices();
  if (view && record && services.loadViewData) services.loadViewData(view, record);
  if (list && services.showViewFrame)
    for (POSITION pos = list->GetHeadPosition(); pos;) services.showViewFrame(list->GetNext(pos), true);
  SetToolWindowsVisible(true);
  if (restore && m_bMainWindowRectSaved) {
    if (services.moveMainWindow) services.moveMainWindow(m_savedMainWindowRect);
    CRect rect;
    if (services.mainWindowRect && services.mainWindowRect(rect)) m_savedMainWindowRect = rect;
    m_bMainWindowRectSaved = false;
  }
}
