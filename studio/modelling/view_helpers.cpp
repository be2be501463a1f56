// Small document-side services of the views and the exporter: a support
// file copied into an export, the 2-D editor frames kept above the other
// child frames, and the keyboard focus handed back to the main 3-D view.
#include "platform/ui/frame.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

BOOL AppendSupportFile(const char* name, FILE* outFile) {
  CStudioApp* app = CStudioApp::Get();
  if (!name || !outFile || !app) return FALSE;
  // The installation's "stf" folder ('/' on Linux where the studio wrote "stf\").
  return AppendTextFile(app->MakeProgramPath(name, "stf"), outFile);
}

void CVrmlDoc::RaiseEditorFrames() { RaiseModalViewFrames(); }

void CVrmlDoc::FocusMainView() {
  // The first ordinary 3-D view: a cross-section or texture-coordinate
  // editor keeps its own focus.
  for (CView* view : AfxGetDocumentViews(this)) {
    if (m_pPanels && m_pPanels->IsEditorView(view)) continue;
    view->SetFocus();
    return;
  }
}
