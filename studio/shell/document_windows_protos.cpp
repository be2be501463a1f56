// The document's PROTO dialogs: the Proto Binding dialog and the Proto
// Generation Wizard's file dialog.
#include "studio/properties/proto_binding_dlg.h"
#include "studio/shell/document_windows.h"

bool CDocumentWindows::RunProtoBindingDialog(CGenericNode* declaration, CNode__* focus) {
  if (!declaration || !m_pDoc) return false;
  CProtoBindingDlg dialog(declaration, m_pDoc, focus, Parent());
  dialog.DoModal();
  return true;
}

bool CDocumentWindows::RunProtoWizard(const CString&, CStringList&, bool&) { return false; }
