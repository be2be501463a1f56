// The animation page's key editing as the document reaches it: through the
// application's property sheet, while it shows this document.
#include "studio/animation/tproc_page.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/studio_app.h"

namespace {

// Null covers three cases alike: no application object, no sheet, or a sheet showing another
// document. The document test matters because the sheet is shared, so without it one document's
// calls would act on another document's animation page.
CTProcDlg* PageOf(CVrmlDoc* doc) {
  CStudioApp* app = CStudioApp::Get();
  CNodePropSheet* sheet = app ? app->m_pPropSheet : nullptr;
  if (!sheet || sheet->GetDocument() != doc) return nullptr;
  return FindAnimationPage(sheet);
}

// The page while it edits keys.
CTProcDlg* EditingPage(CVrmlDoc* doc) {
  CTProcDlg* page = PageOf(doc);
  return page && page->IsEditMode() ? page : nullptr;
}

}  // namespace

// Goes to the sheet instead of through EditingPage, which yields null until key editing is on and
// so could never be used to switch it on.
void CDocumentWindows::SheetToggleTimeline() {
  CStudioApp* app = CStudioApp::Get();
  if (app && app->m_pPropSheet && app->m_pPropSheet->GetDocument() == m_pDoc) app->m_pPropSheet->ToggleKeyEditing();
}

CNode__* CDocumentWindows::SheetKeyEditAnimation() {
  CTProcDlg* page = EditingPage(m_pDoc);
  return page ? page->GetAnimation() : nullptr;
}

CNodeKeyData* CDocumentWindows::SheetKeyEditEntry() {
  CTProcDlg* page = EditingPage(m_pDoc);
  return page ? page->CurrentEntry() : nullptr;
}

void CDocumentWindows::SheetCaptureKeyIfPending() {
  if (CTProcDlg* page = EditingPage(m_pDoc)) page->CaptureIfPending();
}

void CDocumentWindows::SheetSelectAnimatedNode(CNode__* node) {
  if (CTProcDlg* page = EditingPage(m_pDoc)) page->SelectEntryOfNode(node);
}

CNode__* CDocumentWindows::SheetKeyEditTarget() {
  CTProcDlg* page = EditingPage(m_pDoc);
  return page ? page->GetEditTarget() : nullptr;
}

// False can mean two things: with no page editing keys, text is left as it was; with an empty
// status, text has already been overwritten.
bool CDocumentWindows::SheetStatusText(CString& text) {
  CTProcDlg* page = EditingPage(m_pDoc);
  if (!page) return false;
  text = page->FormatEditStatus();
  return !text.IsEmpty();
}

// The array needs room for five ints. The order of the first four is the one
// SheetSetKeyEditPosition reads back. Without an editing page nothing is written, so the caller's
// own values stay.
void CDocumentWindows::SheetKeyEditPosition(int* values5) {
  CTProcDlg* page = EditingPage(m_pDoc);
  if (!page || !values5) return;
  values5[0] = page->m_nodeIndex;
  values5[1] = page->m_keyIndex;
  values5[2] = page->m_editSpine;
  values5[3] = page->m_editCrossSection;
  values5[4] = 0;
}

// Uses PageOf, so a position can be set while the page is not in edit mode, although reading one
// requires that mode. The fifth value is ignored.
void CDocumentWindows::SheetSetKeyEditPosition(const int* values5) {
  CTProcDlg* page = PageOf(m_pDoc);
  if (page && values5) page->SetKeyEditState(values5[0], values5[1], values5[2], values5[3]);
}
