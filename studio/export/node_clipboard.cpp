// The node clipboard's files and the test whether a paste has something to
// paste: the studio's own clipboard text ("TOVIN" and the document's
// identity, "D" in front when the copy has outside dependencies) or the
// document's copy source.
#include "platform/win/temp_files.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/vrml_doc.h"

CString GetClipboardTempFile(int kind) {
  static const char* const kNames[3] = {"wbbtmp.tmp", "wbbtmp_hanim_avatar.tmp", "wbbtmp_hanim_behavior.tmp"};
  if (kind < 0 || kind > 2) kind = 0;
  CString path(ZorvPrivateTempFolder().c_str());
  path += kNames[kind];
  return path;
}

bool CVrmlDoc::CheckNodeClipboard(int* fromProgram, int* fromDocument, int* hasDependencies) {
  int program = 0, document = 0, dependencies = 0;
  CString text;
  if (GetCreationHooks().clipboardText && GetCreationHooks().clipboardText(text) && !text.IsEmpty()) {
    dependencies = text[0] == 'D';
    CString rest = text.Mid(1);
    // The marker names the document by its serial number, never an address.
    document = rest == GetClipboardMarker(false).Mid(1);
    program = rest.Left(5) == "TOVIN";
  }
  if (fromProgram) *fromProgram = program;
  if (fromDocument) *fromDocument = document;
  if (hasDependencies) *hasDependencies = dependencies;
  return program || m_pCopySource != nullptr;
}
