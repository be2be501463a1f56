// The path rules of the file commands and the document path that every save
// passes through.
#include "studio/export/file_paths.h"

#include <unistd.h>

#include <algorithm>

#include "platform/mfc/cfile.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

// Settles the ending of a file path, and lets the working folder follow the document. SetPathName
// runs the path through ForceExtension before the base class stores it, then changes into its
// folder and records that in m_workDir, where the KML import later starts its converter. The other
// two functions translate between export type numbers and name endings.
bool ForceExtension(CString& path, const char* ext) {
  const CString dotted = CString(".") + ext;
  if (path.GetLength() > 4 && path.Right(dotted.GetLength()) == dotted) return false;
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  const int dot = path.ReverseFind('.');
  // A dot in a folder name or at the start of the name is no extension: "/m.v1/up" has slash 5 and
  // dot 2, so ".zvw" is appended.
  if (dot > slash + 1)
    path = path.Left(dot + 1) + ext;
  else
    path += dotted;
  return true;
}

const char* GetFileTypeExtension(int fileType) {
  if (fileType == 1) return ".x3dv";
  if (fileType == 2) return ".wrl";
  return ".x3d";
}

int FileTypeOfExportPath(const CString& path) {
  if (path.GetLength() >= 3 && path.Right(3).CompareNoCase("wrl") == 0) return 2;
  if (path.GetLength() >= 4 && path.Right(4).CompareNoCase("x3dv") == 0) return 1;
  return 0;
}

void CVrmlDoc::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  CString path = CFile::FullPath(lpszPathName ? lpszPathName : "");
  ForceExtension(path, "zvw");
  CDocument::SetPathName(path, bAddToMRU);
  // The working folder follows the document.
  const int slash = path.ReverseFind('/');
  if (slash <= 0) return;
  const CString folder = path.Left(slash);
  // When the change fails, m_workDir keeps its old value too, so it doesn't name a folder that
  // could not be entered.
  if (::chdir(folder.GetString()) != 0) return;
  if (CStudioApp* app = CStudioApp::Get()) app->m_workDir = folder;
}

void CVrmlDoc::SetModifiedFlag(BOOL bModified) {
  // The start-up logo world never counts as changed.
  if (m_bIntroDemo) return;
  CDocument::SetModifiedFlag(bModified);
}
