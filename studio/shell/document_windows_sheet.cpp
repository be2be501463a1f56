// The node property sheet as the document reaches it: one sheet for the
// application (CStudioApp::m_pPropSheet), a child of the main frame placed
// against the right edge of the MDI client.
#include <algorithm>

#include <QMdiArea>
#include <QWidget>

#include "platform/ui/frame.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/studio_app.h"

namespace {

CNodePropSheet* Sheet() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_pPropSheet : nullptr;
}

}  // namespace

bool CDocumentWindows::HasPropertySheet() { return Sheet() != nullptr; }

bool CDocumentWindows::CreatePropertySheet(CNode__* node) {
  CStudioApp* app = CStudioApp::Get();
  CMainFrame* frame = CMainFrame::Get();
  if (!app || !frame || !frame->GetSafeHwnd() || app->m_pPropSheet) return false;
  auto* sheet = new CNodePropSheet(frame);
  app->m_pPropSheet = sheet;
  if (!sheet->Create(frame, WS_CHILD, 0)) {
    app->m_pPropSheet = nullptr;
    delete sheet;
    return false;
  }
  sheet->SetNode(node, m_pDoc);
  // Placed, and the views make room for it.
  PlaceViewFramesBySheet();
  return true;
}

void CDocumentWindows::SheetApplyToNode(CNode__* node) {
  if (CNodePropSheet* sheet = Sheet(); sheet && sheet->GetDocument() == m_pDoc) sheet->ApplyToNode(node);
}

void CDocumentWindows::SheetShowNode(CNode__* node) {
  CNodePropSheet* sheet = Sheet();
  if (!sheet) return;
  sheet->SetNode(node, m_pDoc);
  SheetPageMade();
}

void CDocumentWindows::SheetPageMade() {
  // A page that wants a wider sheet than it has: the views make room again.
  CNodePropSheet* sheet = Sheet();
  QWidget* sheetWidget = sheet ? sheet->GetQWidget() : nullptr;
  if (!sheetWidget || sheet->GetDocument() != m_pDoc || sheetWidget->isWindow() || !sheetWidget->isVisible() ||
      sheetWidget->sizeHint().width() <= sheetWidget->width())
    return;
  PlaceViewFramesBySheet();
}

void CDocumentWindows::SheetRestoreActivePage() {
  if (CNodePropSheet* sheet = Sheet(); sheet && sheet->GetDocument() == m_pDoc) sheet->RestoreActivePage();
}

void CDocumentWindows::SheetLoadFromNode() {
  CNodePropSheet* sheet = Sheet();
  if (!sheet || !m_pDoc) return;
  // The current node may have been replaced (an undo puts a copy back):
  // the sheet then takes the node that is current now.
  if (sheet->GetDocument() != m_pDoc || sheet->GetShownNode() != m_pDoc->m_pCurrentNode)
    sheet->SetNode(m_pDoc->m_pCurrentNode, m_pDoc);
  else
    sheet->LoadFromNode();
}

int CDocumentWindows::SheetActivePageCode() {
  CNodePropSheet* sheet = Sheet();
  return sheet ? sheet->GetActivePageCode() : 0;
}

int CDocumentWindows::SheetEditMode(bool thisDocumentOnly) {
  CNodePropSheet* sheet = Sheet();
  if (!sheet || (thisDocumentOnly && sheet->GetDocument() != m_pDoc)) return -1;
  return sheet->GetActivePageEditMode();
}

void CDocumentWindows::SheetSetEditMode(int pageCode) {
  if (CNodePropSheet* sheet = Sheet()) sheet->SetEditMode(pageCode);
}

int CDocumentWindows::PlacePropertySheet() {
  CNodePropSheet* sheet = Sheet();
  CMainFrame* frame = CMainFrame::Get();
  if (!sheet || !sheet->GetSafeHwnd() || !frame) return 0;
  QMdiArea* area = frame->GetMDIArea();
  QWidget* sheetWidget = sheet->GetQWidget();
  QWidget* parent = sheetWidget ? sheetWidget->parentWidget() : nullptr;
  if (!area || !parent) return 0;
  const QPoint topLeft = area->mapTo(parent, QPoint(0, 0));
  // As wide as its widest page wants (a page that came later may want more
  // than the sheet had); it does not shrink when a narrower page set comes.
  int width = std::max(sheetWidget->width() < 40 ? 0 : sheetWidget->width(), sheetWidget->sizeHint().width());
  // The views keep at least a third of the area.
  if (width > area->width() * 2 / 3) width = area->width() * 2 / 3;
  sheet->MoveWindow(topLeft.x() + area->width() - width, topLeft.y(), width, area->height());
  sheet->ShowWindow(SW_SHOW);
  sheetWidget->raise();
  return width;
}

void CDocumentWindows::ClosePropertySheet() {
  CNodePropSheet* sheet = Sheet();
  if (!sheet || sheet->GetDocument() != m_pDoc) return;
  if (sheet->GetSafeHwnd())
    sheet->DestroyWindow();  // PostNcDestroy deletes it and clears the application's pointer
  else if (CStudioApp* app = CStudioApp::Get()) {
    app->m_pPropSheet = nullptr;
    delete sheet;
  }
}
