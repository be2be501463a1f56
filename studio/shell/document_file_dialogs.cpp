// The document commands that ask through a dialog: World Info (the world's
// title and comment) and Generate AVI / Animated GIF (the movie's file).
#include "studio/animation/scene_simulator.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/frame.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/world_windows.h"

void CVrmlDoc::OnWorldInfo() {
  CWorldInfoDlg dialog(AfxGetMainFrame());
  dialog.m_strTitle = m_strWorldTitle;
  dialog.m_strComment = m_strWorldInfo;
  if (dialog.DoModal() != IDOK) return;
  // Neither an undo step nor the modified mark: the texts are the world's
  // description, not its scene.
  m_strWorldTitle = dialog.m_strTitle;
  m_strWorldInfo = dialog.m_strComment;
}

void CVrmlDoc::OnUpdateWorldInfo(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(!IsEnvelopeEditing());
}

void CVrmlDoc::OnGenerateMovie() {
  StopLiveModes();
  CString title;
  GetTitleBase(title);
  CFileDialog dialog(FALSE, "avi", title, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                     "Animated GIF File (*.gif)|*.gif|Windows Video Files (*.avi)|*.avi||", AfxGetMainFrame());
  if (dialog.DoModal() != IDOK) return;
  EndToolMode(true);
  // The recording simulation asks for its parameters and writes the file;
  // a cancelled or failed set-up leaves nothing running.
  auto* simulation = new CSceneSimulator(this, CSceneSimulator::kStepped, dialog.GetPathName().GetString(), 0,
                                         nullptr, nullptr, 0.0, false);
  if (simulation->m_bFailedToOpen) delete simulation;
}
