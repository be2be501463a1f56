// The document's commands on the document as a whole: Close, Save and Save
// As, the dependent-file report, Regenerate Display, the title and the
// GUI windows. The dialogs of World Info and Generate AVI / Animated GIF
// are the shell's (studio/shell/document_file_dialogs.cpp).
#include <sys/stat.h>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/shell/studio_app.h"

namespace {

bool FileExists(const CString& path) {
  struct stat info;
  return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void FileNameFromPath(CString& out, const char* path) {
  const CString text(path ? path : "");
  const int slash = text.ReverseFind('/'), backslash = text.ReverseFind('\\');
  const int at = slash > backslash ? slash : backslash;
  out = at >= 0 ? text.Mid(at + 1) : text;
}

void CVrmlDoc::OnFileCloseWorld() {
  const bool introWorld = m_bIntroDemo != 0;
  if (!SaveModified()) return;
  // The document is gone after this call.
  OnCloseDocument();
  if (introWorld)
    if (CStudioApp* app = CStudioApp::Get()) app->NewWorld(nullptr);
}

void CVrmlDoc::OnFileSaveWorld() {
  StopLiveModes();
  TerminateSkinEnvelopeEditor();
  EndToolMode(true);
  OnFileSave();
}

void CVrmlDoc::OnFileSaveWorldAs() {
  StopLiveModes();
  TerminateSkinEnvelopeEditor();
  EndToolMode(true);
  CString name = GetPathName();
  if (name.IsEmpty()) {
    // A world never saved: the dialog opens in the last folder with the
    // title as the file name. The name is only proposed, so that a cancelled
    // dialog leaves the document without a path.
    CStudioApp* app = CStudioApp::Get();
    name = (app ? app->m_workDir : CString(".")) + "/" + GetTitle();
  }
  CWinApp* app = AfxGetApp();
  if (!app || !app->DoPromptFileName(name, AFX_IDS_SAVEFILE, 0, FALSE, GetDocTemplate())) return;
  if (!OnSaveDocument(name)) return;
  SetPathName(name);
}

void CVrmlDoc::OnUpdateFileSave(CCmdUI* pCmdUI) {
  if (IsEnvelopeEditing() || g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  SettleCommonCommandState(pCmdUI);
}

CString CVrmlDoc::ListDependentFiles(CNode__* start, const char* heading) {
  const bool wholeWorld = start == nullptr;
  CSceneWalker walker(this, SceneWalkOp::CollectPublishFiles, 0);
  CStringList references(10);
  CObList holders(10);
  walker.m_flags = 0;  // local files are listed as well
  walker.m_map = &references;
  walker.m_list = &holders;
  walker.Walk(start);
  CString text;
  if (heading && *heading) text = CString(heading) + "\r\n";
  text += "   The following is a list of the \n";
  if (wholeWorld) {
    CString title;
    GetTitleBase(title);
    CString line;
    line.Format("   files referenced in %s\r\n\r\n", title.GetString());
    text += line;
  } else {
    text += "   files referenced in the Web3D World that you just Imported.\r\n";
  }
  // A Shape answers for the texture of its appearance: it holds those
  // references in this model.
  struct Section {
    const char* heading;
    int kinds[3];
  };
  static const Section kSections[4] = {
      {"\r\nTexture Files:\r\n", {kNodeImageTexture, kNodeBackground, kNodeShape}},
      {"\r\nAudio Files:\r\n", {kNodeSound, -1, -1}},
      {"\r\nInline Files:\r\n", {kNodeInline, -1, -1}},
      {"\r\nExternProto Files:\r\n", {kNodeGeneric, -1, -1}}};
  bool anyLine = false;
  for (const Section& section : kSections) {
    CString lines;
    POSITION r = references.GetHeadPosition();
    for (POSITION h = holders.GetHeadPosition(); h && r;) {
      auto* node = static_cast<CNode__*>(holders.GetNext(h));
      const CString reference = references.GetNext(r);
      const int kind = node ? node->m_nNodeKind : -1;
      if (kind < 0 || (kind != section.kinds[0] && kind != section.kinds[1] && kind != section.kinds[2])) continue;
      lines += "   " + reference;
      lines += FileExists(ResolveUrl(this, reference.GetString())) ? ":    File is Found" : ":    File is Missing";
      lines += "\r\n";
    }
    if (lines.IsEmpty()) continue;
    anyLine = true;
    text += section.heading;
    text += lines;
  }
  if ((wholeWorld || anyLine) && m_pPanels) m_pPanels->ShowWorldData(text);
  return text;
}

void CVrmlDoc::OnListDependentFiles() { ListDependentFiles(nullptr); }

void CVrmlDoc::OnUpdateListDependentFiles(CCmdUI* pCmdUI) { SettleCommonCommandState(pCmdUI); }

void CVrmlDoc::OnRegenerateDisplay() {
  UpdateSceneBounds(0, 0);
  CSceneWalker walker(this, SceneWalkOp::RegenerateDisplay, 0);
  walker.Walk(m_pRootGroup);
  MarkViewsForFullRedraw(false);
  FindActiveBackground();
  RedrawAllViews(0);
}

void CVrmlDoc::SetTitle(LPCTSTR lpszTitle) {
  CDocument::SetTitle(lpszTitle);
  // The frames' captions and the tree's caption follow the new title.
  if (m_pPanels) m_pPanels->TitleChanged();
}

void CVrmlDoc::CreateSceneTree() {
  if (m_pPanels && !m_pPanels->HasSceneTree()) m_pPanels->OpenSceneTree();
}

void CVrmlDoc::DestroySceneTree() {
  if (m_pPanels) m_pPanels->CloseSceneTree();
}

void CVrmlDoc::OnShowGuiWindows() {
  if (g_nSimulationState != 0) return;
  m_bPropertyPagesShown = m_bPropertyPagesShown ? 0 : 1;
  ArrangeViewWindows();
}

void CVrmlDoc::OnUpdateShowGuiWindows(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(m_bPropertyPagesShown ? 1 : 0);
}
