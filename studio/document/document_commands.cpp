// The document's message map for its editing commands (Delete, Undo, Redo,
// Duplicate, Insert Group Below and Above, Shuffle Up and Down) and the
// state handlers of Delete, Duplicate, the group inserts and Shuffle.
#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"

namespace {

constexpr UINT kCmdDelete = 32784;
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdRedo = 57644;
constexpr UINT kCmdDuplicate = 33518;
constexpr UINT kCmdInsertGroupAbove = 33519;
constexpr UINT kCmdInsertGroupBelow = 33520;
constexpr UINT kCmdShuffleUp = 33494;
constexpr UINT kCmdShuffleDown = 33495;

}  // namespace

BEGIN_MESSAGE_MAP(CVrmlDoc, CDocument)
ON_COMMAND(kCmdDelete, OnEditDelete)
ON_UPDATE_COMMAND_UI(kCmdDelete, OnUpdateEditDelete)
ON_COMMAND(kCmdUndo, OnEditUndo)
ON_UPDATE_COMMAND_UI(kCmdUndo, OnUpdateEditUndo)
ON_COMMAND(kCmdRedo, OnEditRedo)
ON_UPDATE_COMMAND_UI(kCmdRedo, OnUpdateEditRedo)
ON_COMMAND(kCmdDuplicate, OnEditDuplicate)
ON_UPDATE_COMMAND_UI(kCmdDuplicate, OnUpdateEditDuplicate)
ON_COMMAND(kCmdInsertGroupBelow, OnInsertGroupBelow)
ON_UPDATE_COMMAND_UI(kCmdInsertGroupBelow, OnUpdateInsertGroupBelow)
ON_COMMAND(kCmdInsertGroupAbove, OnInsertGroupAbove)
ON_UPDATE_COMMAND_UI(kCmdInsertGroupAbove, OnUpdateInsertGroupAbove)
ON_COMMAND(kCmdShuffleUp, OnShuffleUp)
ON_UPDATE_COMMAND_UI(kCmdShuffleUp, OnUpdateShuffle)
ON_COMMAND(kCmdShuffleDown, OnShuffleDown)
ON_UPDATE_COMMAND_UI(kCmdShuffleDown, OnUpdateShuffle)
END_MESSAGE_MAP()

void CVrmlDoc::OnEditDelete() { DeleteCurrentNode(); }

// Delete, Duplicate and the group inserts: disabled while a simulation runs;
// otherwise they need a current node and no skin-envelope editor.
void CVrmlDoc::OnUpdateEditDelete(CCmdUI* pCmdUI) {
  pCmdUI->Enable(g_nSimulationState == 0 && m_pCurrentNode && !m_pSkinEnvelopeEditor);
}

void CVrmlDoc::OnUpdateEditDuplicate(CCmdUI* pCmdUI) { OnUpdateEditDelete(pCmdUI); }

void CVrmlDoc::OnUpdateInsertGroupBelow(CCmdUI* pCmdUI) {
  pCmdUI->Enable(g_nSimulationState == 0 && m_pCurrentNode && !m_pSkinEnvelopeEditor &&
                 m_pCurrentNode->CanAddChild());
}

void CVrmlDoc::OnUpdateInsertGroupAbove(CCmdUI* pCmdUI) {
  pCmdUI->Enable(g_nSimulationState == 0 && m_pCurrentNode && !m_pSkinEnvelopeEditor &&
                 m_pCurrentNode->GetParentSkippingTransform());
}

void CVrmlDoc::OnUpdateShuffle(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pCurrentNode != nullptr); }
