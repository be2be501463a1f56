// The document's Vicon skeleton command: the file dialog, then the import.
#include "platform/ui/commdlg.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

void CVrmlDoc::OnImportViconSkeleton() {
  StopLiveModes();
  EndToolMode(false);
  CStudioApp* app = CStudioApp::Get();
  CFileDialog dialog(TRUE, "vsk", GetDocumentFolder() + "/*.vsk", OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     "Vicon Skeleton|*.vsk||", app ? app->m_pMainWnd : nullptr);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (!path.IsEmpty()) ImportViconSkeleton(path);
}
