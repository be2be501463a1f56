// The document's life cycle around the world file: the end of a new
// document, activation, replacing an empty document when a file is opened,
// the undo snapshot file names and the clean-up of a closing document.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/mfc/cfile.h"
#include "platform/win/temp_files.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

CString CVrmlDoc::MakeSnapshotBase() {
  CString digits;
  digits.Format("%d", static_cast<int>(std::floor(static_cast<double>(std::time(nullptr)) * PseudoRandom())));
  if (digits.GetLength() > 5) digits = digits.Right(5);
  CString base(ZorvPrivateTempFolder().c_str());
  // The process id marks the files of a running studio, which the start-up
  // sweep of stale snapshots leaves alone.
  base.AppendFormat("s%dp", static_cast<int>(::getpid()));
  base += digits;
  // Documents made in the same second stay apart.
  static int documents = 0;
  base.AppendFormat("d%d", ++documents);
  base += "X";
  return base;
}

CString CVrmlDoc::GetSnapshotFileName(int number) const {
  CString name;
  name.Format("%s%d.und", m_strSnapshotBase.GetString(), number);
  return name;
}

BOOL CVrmlDoc::FinishNewDocument() {
  // Only the first document shows the logo world. The lasting demo setting
  // (m_bIntroDemo, saved at exit) is the user's and stays as it is.
  if (CStudioApp* app = CStudioApp::Get()) app->m_introDemoPending = 0;
  if (m_bIntroDemo) CDocument::SetModifiedFlag(FALSE);
  Activate();
  return TRUE;
}

void CVrmlDoc::Activate(LPCTSTR lpszOpeningPath) {
  NoteActivated();
  CString folder;
  if (!GetPathName().IsEmpty()) {
    folder = GetDocumentFolder();
  } else if (lpszOpeningPath && *lpszOpeningPath) {
    CString name;
    SplitPath(CFile::FullPath(lpszOpeningPath), folder, name);
  }
  if (folder.IsEmpty() || ::chdir(folder.GetString()) != 0) return;
  if (CStudioApp* app = CStudioApp::Get()) app->m_workDir = folder;
}

void CVrmlDoc::OnWorldRefused() {
  m_bOpenRefused = 1;
  CVrmlDocData::OnWorldRefused();
}

CVrmlDoc* CVrmlDoc::FindEmptyOtherDocument() {
  auto emptyOther = [this](CDocument* doc) -> CVrmlDoc* {
    auto* other = DYNAMIC_DOWNCAST(CVrmlDoc, doc);
    if (!other || other == this) return nullptr;
    CGroup* ground = other->GetGroundGroup();
    return ground && ground->m_Children.IsEmpty() ? other : nullptr;
  };
  auto search = [&](CDocTemplate* tmpl) -> CVrmlDoc* {
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;)
      if (CVrmlDoc* found = emptyOther(tmpl->GetNextDoc(pos))) return found;
    return nullptr;
  };
  if (CWinApp* app = AfxGetApp()) {
    for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;)
      if (CVrmlDoc* found = search(app->GetNextDocTemplate(pos))) return found;
  }
  if (CDocTemplate* own = GetDocTemplate()) return search(own);
  return nullptr;
}

BOOL CVrmlDoc::OnOpenDocument(LPCTSTR lpszPathName) {
  // A file command first stops live modes and ends the tool mode.
  StopLiveModes();
  EndToolMode(true);
  m_bOpenRefused = 0;
  // The file brings its own layouts; the first draw recalls its arrangement.
  ClearLayouts(-1);
  m_bLayoutUseDefault = 0;
  if (!CDocument::OnOpenDocument(lpszPathName)) return FALSE;
  if (m_bOpenRefused) return TRUE;
  // The closing happens only once the whole file was read, so that a file
  // that fails late never costs the user an open document.
  if (CVrmlDoc* empty = FindEmptyOtherDocument()) empty->OnCloseDocument();
  Activate(lpszPathName);
  if (m_pPanels) m_pPanels->ShowSceneTreeIfWanted();
  return TRUE;
}

BOOL CVrmlDoc::OnSaveDocument(LPCTSTR lpszPathName) {
  StopLiveModes();
  EndToolMode(true);
  return CDocument::OnSaveDocument(lpszPathName);
}

void CVrmlDoc::ReleaseDocumentFiles() {
  for (int i = 0; i < m_nSnapshotCounter; ++i) std::remove(GetSnapshotFileName(i).GetString());
  if (CDocTemplate* tmpl = GetDocTemplate()) {
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
      auto* other = DYNAMIC_DOWNCAST(CVrmlDoc, tmpl->GetNextDoc(pos));
      if (other && other != this) {
        other->Activate();
        break;
      }
    }
  }
}

void CVrmlDoc::CloseWorld() {
  const bool logoWorld = m_bIntroDemo != 0;
  OnCloseDocument();
  // After the start-up logo world the studio starts an empty one.
  if (logoWorld) {
    if (CStudioApp* app = CStudioApp::Get()) app->NewWorld(nullptr);
  }
}
