// The document's commands for its own windows: the scene tree window and
// the Undo/Redo History window. The windows themselves belong to the shell,
// which the document reaches through its panels. Also the settings of the
// manipulation widget that its options dialog changes.
#include <algorithm>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

void CVrmlDoc::OnShowSceneTree() {
  if (!m_pPanels || m_pPanels->WindowCommandsLocked()) return;
  m_pPanels->ToggleSceneTree();
  ArrangeViewWindows();
}

void CVrmlDoc::OnUpdateShowSceneTree(CCmdUI* pCmdUI) {
  const bool locked = !m_pPanels || m_pPanels->WindowCommandsLocked();
  pCmdUI->Enable(!locked);
  pCmdUI->SetCheck(!locked && m_pPanels->SceneTreeShown() ? 1 : 0);
}

void CVrmlDoc::OnFloatOrDockTreeWindow() {
  if (!m_pPanels || m_pPanels->WindowCommandsLocked()) return;
  m_pPanels->FloatOrDockTree();
}

void CVrmlDoc::OnUndoHistory() {
  if (!m_pPanels || m_pPanels->WindowCommandsLocked()) return;
  m_pPanels->ToggleUndoHistory();
}

void CVrmlDoc::OnUpdateUndoHistory(CCmdUI* pCmdUI) {
  pCmdUI->SetCheck(m_pPanels && m_pPanels->HasUndoHistory() ? 1 : 0);
}
