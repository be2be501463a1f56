// The document's PROTO dialogs: the Proto Binding dialog and the Proto
// Generation Wizard's file dialog.
#include "platform/ui/commdlg.h"
#include "studio/properties/extern_proto_dlgs.h"
#include "studio/properties/proto_binding_dlg.h"
#include "studio/shell/document_windows.h"

// True says only that the dialog was run; how the user closed it is not reported.
bool CDocumentWindows::RunProtoBindingDialog(CGenericNode* declaration, CNode__* focus) {
  if (!declaration || !m_pDoc) return false;
  CProtoBindingDlg dialog(declaration, m_pDoc, focus, Parent());
  dialog.DoModal();
  return true;
}

bool CDocumentWindows::RunProtoWizard(const CString& initialPath, CStringList& entries, bool& setAll) {
  // Emptied before any exit, so a cancelled run leaves an empty list and never the caller's old
  // entries.
  entries.RemoveAll();
  if (!m_pDoc) return false;
  CProtoWizDlg dialog(m_pDoc, TRUE, "x3d", initialPath, OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                      "All Web3D Files|*.x3d;*.wrl;*.x3dv|X3D Files (*.x3d)|*.x3d|VRML World Files (*.wrl)|*.wrl||",
                      Parent());
  // setAll works both ways: it presets the dialog's option here and takes the user's choice back
  // only after acceptance, so cancelling keeps the caller's value.
  dialog.m_bCreateAllFieldValues = setAll ? TRUE : FALSE;
  dialog.DoModal();
  if (!dialog.IsAccepted()) return false;
  for (const CString& entry : dialog.GetCollected()) entries.AddTail(entry);
  setAll = dialog.m_bCreateAllFieldValues != FALSE;
  return true;
}
