// The automation command queue's lines.
#include "platform/mfc/cfile.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

bool EndsWithNoCase(const CString& text, const char* suffix) {
  const CString s(suffix);
  return text.GetLength() >= s.GetLength() && text.Right(s.GetLength()).CompareNoCase(s) == 0;
}

}  // namespace

BOOL CVrmlDoc::RunQueuedCommand(const CString& line) {
  const int blank = line.Find(' ');
  if (blank <= 0) return TRUE;
  const CString verb = line.Left(blank);
  CString argument = line.Mid(blank + 1);
  argument.Trim();
  if (verb == "Export") {
    // XML for ".x3d" (any case), X3D classic otherwise; never compressed.
    // The document's own gzip and file-type settings do not apply here.
    const bool xml = EndsWithNoCase(argument, ".x3d");
    return ExportScene(argument, xml ? 0xA2u : 0x92u, nullptr) ? TRUE : FALSE;
  }
  if (verb == "Save") {
    SetPathName(argument, FALSE);
    SetModifiedFlag(TRUE);
    if (!OnSaveDocument(argument)) return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
  }
  if (verb == "Close") {
    CloseWorld();
    return TRUE;
  }
  if (verb == "Exit") {
    // The standard application-exit command, run at once.
    if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(ID_APP_EXIT, CN_COMMAND, nullptr, nullptr);
    return TRUE;
  }
  if (verb == "Import") {
    // A world imported into the start-up logo world is the user's work: the
    // document stops being the logo world, so the import and later changes
    // count (closing asks to save them).
    m_bIntroDemo = 0;
    const bool kml = EndsWithNoCase(argument, ".kml") || EndsWithNoCase(argument, ".kmz");
    if (kml) return ImportKmlFile(argument);
    // Under the default parent, post-processing on; the reader reports its own errors.
    return ImportWeb3DFile(argument, nullptr, nullptr, 0, nullptr) ? TRUE : FALSE;
  }
  return TRUE;
}
