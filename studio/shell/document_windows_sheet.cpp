// The node property sheet as the document reaches it: one sheet for the
// application (CStudioApp::m_pPropSheet), a child of the main frame placed
// against the right edge of the MDI client.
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
  PlacePropertySheet();
  return true;
}

void CDocumentWindows::SheetApplyToNode(CNode__* node) {
  if (CNodePropSheet* sheet = Sheet(); sheet && sheet->GetDocument() == m_pDoc) sheet->ApplyToNode(node);
}

void CDocumentWindows::SheetShowNode(CNode__* node) {
  if (CNodePropSheet* sheet = Sheet()) sheet->SetNode(node, m_pDoc);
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
  int width = sheetWidget->width();
  if (width < 40) width = sheetWidget->sizeHint().width();
  if (width > area->width() / 2) width = area->width() / 2;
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
