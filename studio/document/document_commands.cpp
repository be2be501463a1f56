// The document's message map for its editing commands (Delete, Undo, Redo,
// Duplicate, Insert Group Below and Above, Shuffle Up and Down, the Create
// commands and their tool modes, the CAD groups, the HUD wizard, Edit
// Materials, the transform modes, the selection filters, Refresh Textures)
// and the state handlers of Delete, Duplicate, the group inserts and Shuffle.
#include "platform/mfc/cmdtarget.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"

namespace {

// Connects command ids to CVrmlDoc members and decides when a few of them are available. Most of
// the code is one message map, and many of its handlers have their bodies elsewhere. MFC looks an
// id up twice over: an ON_COMMAND entry runs the command, while an ON_UPDATE_COMMAND_UI entry sets
// the state of its menu item or button. The update handlers below the map read the shared members
// m_pCurrentNode and m_pSkinEnvelopeEditor and change neither. Except for Shuffle, they let
// SettleCommonCommandState answer first and apply their own test only when it returns false.
constexpr UINT kCmdDelete = 32784;
// Undo and Redo carry the values of MFC's standard ids ID_EDIT_UNDO and ID_EDIT_REDO (0xE12B and
// 0xE12C), so the framework's stock menu items and accelerators reach the document. Each id named
// in this block is used twice in the map, once for the command and once for its state; the
// constant keeps the two entries in step.
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdRedo = 57644;
// Duplicate and the two group inserts hold consecutive ids, 33518 to 33520, but each is mapped
// singly because each has its own command handler, which receives no id.
constexpr UINT kCmdDuplicate = 33518;
// Above has the lower id although the map lists Below first. Swapping the two values would make
// each menu item run the other insert.
constexpr UINT kCmdInsertGroupAbove = 33519;
constexpr UINT kCmdInsertGroupBelow = 33520;
// The two Shuffle ids have separate command handlers but share OnUpdateShuffle, so both items are
// enabled and disabled together.
constexpr UINT kCmdShuffleUp = 33494;
constexpr UINT kCmdShuffleDown = 33495;

}  // namespace

// An id that matches no entry here is passed on to the map of CDocument, and within the map the
// first matching entry wins, so a new range must not cover an id that is handled further down. A
// range entry passes the id to its handler. That is why so many ranges have equal ends, such as
// 32777 to 32777: scattered ids can all reach OnToolModeCommand, which learns from its argument
// which one was chosen. Plain ON_COMMAND handlers take no argument. A command without an update
// entry, such as 32877, is enabled by MFC simply because a handler exists.
BEGIN_MESSAGE_MAP(CVrmlDoc, CDocument)
ON_COMMAND(kCmdDelete, OnEditDelete)
ON_COMMAND(33401, OnPullDependentFiles)
ON_COMMAND(33351, OnBindSkinToJoints)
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
ON_COMMAND_RANGE(32777, 32777, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32777, 32777, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32778, 32778, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32778, 32778, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32779, 32779, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32779, 32779, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32780, 32780, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32780, 32780, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32781, 32781, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32781, 32781, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33006, 33006, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33006, 33006, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33465, 33465, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33465, 33465, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32889, 32889, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32889, 32889, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32829, 32829, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32829, 32829, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32830, 32830, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32830, 32830, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33434, 33434, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33434, 33434, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33442, 33442, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33442, 33442, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33443, 33443, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33443, 33443, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33444, 33444, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33444, 33444, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33445, 33445, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33445, 33445, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32885, 32885, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32885, 32885, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32832, 32832, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32832, 32832, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32834, 32834, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32834, 32834, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33183, 33183, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33183, 33183, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33185, 33185, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33185, 33185, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33308, 33308, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33308, 33308, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33309, 33309, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33309, 33309, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33310, 33310, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33310, 33310, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33311, 33311, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33311, 33311, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32871, 32871, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32871, 32871, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32869, 32869, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32869, 32869, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32796, 32796, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32796, 32796, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32787, 32787, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(32787, 32787, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33462, 33462, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33462, 33462, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33522, 33522, OnToolModeCommand)
ON_UPDATE_COMMAND_UI_RANGE(33522, 33522, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(33547, 33550, OnCreateCadGroup)
ON_COMMAND_RANGE(33485, 33488, OnCreateLayeringGroup)
ON_COMMAND(kCmdEditComponentLevels, OnEditComponentLevels)
ON_COMMAND(kCmdEditHeaderMetadata, OnEditHeaderMetadata)
ON_COMMAND(kCmdEditNodeNames, OnEditNodeNames)
ON_COMMAND(kCmdEditExportedNodes, OnEditExportedNodes)
ON_COMMAND(kCmdEditNodeMetadata, OnEditNodeMetadata)
ON_UPDATE_COMMAND_UI_RANGE(kCmdEditNodeNames, kCmdEditNodeMetadata, OnUpdateCurrentNodeTool)
ON_UPDATE_COMMAND_UI_RANGE(33547, 33550, OnUpdateToolModeCommand)
ON_COMMAND(33347, OnHudWizard)
ON_UPDATE_COMMAND_UI(33347, OnUpdateHudWizard)
ON_COMMAND(32786, OnEditMaterials)
ON_UPDATE_COMMAND_UI(32786, OnUpdateToolModeCommand)
ON_COMMAND_RANGE(32874, 32876, OnTransformCommand)
ON_UPDATE_COMMAND_UI_RANGE(32874, 32876, OnUpdateTransformCommand)
ON_COMMAND_RANGE(33402, 33402, OnTransformCommand)
ON_UPDATE_COMMAND_UI_RANGE(33402, 33402, OnUpdateTransformCommand)
ON_COMMAND_RANGE(32841, 32843, OnSelectionFilter)
ON_COMMAND_RANGE(32845, 32845, OnSelectionFilter)
ON_COMMAND(33464, OnCreateOther)
ON_UPDATE_COMMAND_UI(33464, OnUpdateCreateOther)
ON_COMMAND(32877, OnRefreshTextures)
// Selection, hierarchy, clipboard and view commands.
ON_COMMAND(32993, OnSelectPrevious)
ON_UPDATE_COMMAND_UI(32993, OnUpdateSelectPrevious)
ON_COMMAND(32992, OnSelectNext)
ON_UPDATE_COMMAND_UI(32992, OnUpdateSelectNext)
ON_COMMAND(32851, OnReselect)
ON_UPDATE_COMMAND_UI(32851, OnUpdateReselect)
ON_COMMAND(32850, OnSelectParent)
ON_UPDATE_COMMAND_UI(32850, OnUpdateSelectParent)
ON_COMMAND(32854, OnSetWorkingGroup)
ON_UPDATE_COMMAND_UI(32854, OnUpdateSetWorkingGroup)
ON_COMMAND(32828, OnReparent)
ON_UPDATE_COMMAND_UI(32828, OnUpdateEditCut)
ON_COMMAND(32849, OnAbort)
ON_UPDATE_COMMAND_UI(32849, OnUpdateAbort)
ON_COMMAND(32857, OnHideSelected)
ON_UPDATE_COMMAND_UI(32857, OnUpdateHideSelected)
ON_COMMAND(32856, OnShowAll)
ON_UPDATE_COMMAND_UI(32856, OnUpdateShowAll)
ON_COMMAND(33224, OnHideAllButSelected)
ON_UPDATE_COMMAND_UI(33224, OnUpdateHideAllButSelected)
ON_COMMAND(33429, OnLockGroup)
ON_UPDATE_COMMAND_UI(33429, OnUpdateLockGroup)
ON_COMMAND(32862, OnProperties)
ON_UPDATE_COMMAND_UI(32862, OnUpdateProperties)
ON_COMMAND(57634, OnEditCopy)
ON_UPDATE_COMMAND_UI(57634, OnUpdateEditCopy)
ON_COMMAND(57635, OnEditCut)
ON_UPDATE_COMMAND_UI(57635, OnUpdateEditCut)
ON_COMMAND(32837, OnEditPaste)
ON_UPDATE_COMMAND_UI(32837, OnUpdateEditPaste)
ON_COMMAND(32946, OnCreateReference)
ON_UPDATE_COMMAND_UI(32946, OnUpdateCreateReference)
ON_COMMAND(33539, OnCreateGeometryReference)
ON_UPDATE_COMMAND_UI(33539, OnUpdateCreateGeometryReference)
ON_COMMAND(33153, OnCopyAppearance)
ON_UPDATE_COMMAND_UI(33153, OnUpdateCopyAppearance)
ON_COMMAND(33154, OnPasteAppearance)
ON_UPDATE_COMMAND_UI(33154, OnUpdatePasteAppearance)
ON_COMMAND(32994, CopyCrossSection)
ON_UPDATE_COMMAND_UI(32994, OnUpdateCopyCrossSection)
ON_COMMAND(32995, PasteCrossSection)
ON_UPDATE_COMMAND_UI(32995, OnUpdatePasteCrossSection)
ON_COMMAND(33012, OnCopyAnimationKeys)
ON_UPDATE_COMMAND_UI(33012, OnUpdateAnimationKeys)
ON_COMMAND(33013, OnPasteAnimationKeys)
ON_UPDATE_COMMAND_UI(33013, OnUpdateAnimationKeys)
ON_COMMAND(32986, OnSelectFirstChild)
ON_UPDATE_COMMAND_UI(32986, OnUpdateSelectFirstChild)
ON_COMMAND(32987, OnSelectNextSibling)
ON_UPDATE_COMMAND_UI(32987, OnUpdateSelectSibling)
ON_COMMAND(32988, OnSelectPreviousSibling)
ON_UPDATE_COMMAND_UI(32988, OnUpdateSelectSibling)
ON_COMMAND_RANGE(33049, 33052, OnTreeExpandCollapse)
ON_COMMAND_RANGE(32911, 32912, OnPasteTransformCommand)
ON_UPDATE_COMMAND_UI_RANGE(32911, 32912, OnUpdateEditCopy)
ON_COMMAND_RANGE(33214, 33216, OnPasteTransformCommand)
ON_UPDATE_COMMAND_UI_RANGE(33214, 33216, OnUpdateEditCopy)
ON_COMMAND(33559, OnZoomAllViews)
ON_COMMAND(32925, OnAnimationTimeFactor)
ON_COMMAND(32899, OnQuickPreview)
ON_COMMAND(33123, OnDebugScene)
ON_COMMAND(32930, OnHelp)
ON_COMMAND(32917, OnEditCrossSection)
ON_UPDATE_COMMAND_UI(32917, OnUpdateEditCrossSection)
ON_COMMAND(32873, OnEditSpine)
ON_UPDATE_COMMAND_UI(32873, OnUpdateEditSpine)
ON_COMMAND(32919, ToggleAnimationTimeline)
ON_UPDATE_COMMAND_UI(32919, OnUpdateAnimationTimeline)
// The document's windows (window_commands.cpp).
ON_COMMAND(32847, OnShowSceneTree)
ON_UPDATE_COMMAND_UI(32847, OnUpdateShowSceneTree)
ON_COMMAND(33143, OnUndoHistory)
ON_UPDATE_COMMAND_UI(33143, OnUpdateUndoHistory)
ON_COMMAND(33540, OnImportKml)
ON_COMMAND(33554, OnImportViconSkeleton)
// The export file commands (export_file_commands.cpp).
ON_COMMAND(33505, OnFileExport)
ON_COMMAND(33510, OnExportAvatar)
ON_COMMAND(33055, OnExportOptions)
ON_COMMAND(32868, OnFileImport)
ON_COMMAND(32863, OnFileMergeCommand)
// The standard layouts: Single Front View.
ON_COMMAND(33140, OnSingleFrontView)
ON_UPDATE_COMMAND_UI(33140, OnUpdateStandardLayout)
ON_COMMAND(33008, OnFourViews)
ON_UPDATE_COMMAND_UI(33008, OnUpdateStandardLayout)
ON_COMMAND(33038, OnTopAndFront)
ON_UPDATE_COMMAND_UI(33038, OnUpdateStandardLayout)
ON_COMMAND(33037, OnSideAndFront)
ON_UPDATE_COMMAND_UI(33037, OnUpdateStandardLayout)
// The saved layouts (layout_commands.cpp).
ON_COMMAND_RANGE(33032, 33036, OnSaveLayout)
ON_UPDATE_COMMAND_UI_RANGE(33032, 33036, OnUpdateLayoutCommand)
ON_COMMAND_RANGE(33027, 33031, OnRecallLayout)
ON_UPDATE_COMMAND_UI_RANGE(33027, 33031, OnUpdateLayoutCommand)
ON_COMMAND(33600, OnSaveLayoutAsDefault)
ON_UPDATE_COMMAND_UI(33600, OnUpdateLayoutCommand)
ON_COMMAND(33601, OnResetOriginalLayout)
ON_UPDATE_COMMAND_UI(33601, OnUpdateLayoutCommand)
ON_COMMAND(33545, OnShowGuiWindows)
ON_UPDATE_COMMAND_UI(33545, OnUpdateShowGuiWindows)
// The file and document commands (file_commands.cpp, the shell's dialogs).
ON_COMMAND(57602, OnFileCloseWorld)
ON_COMMAND(57603, OnFileSaveWorld)
ON_UPDATE_COMMAND_UI(57603, OnUpdateFileSave)
ON_COMMAND(57604, OnFileSaveWorldAs)
ON_UPDATE_COMMAND_UI(57604, OnUpdateFileSave)
ON_COMMAND(33014, OnListDependentFiles)
ON_UPDATE_COMMAND_UI(33014, OnUpdateListDependentFiles)
ON_COMMAND(32999, OnGenerateMovie)
ON_UPDATE_COMMAND_UI(32999, OnUpdateFileSave)
ON_COMMAND(33011, OnWorldInfo)
ON_UPDATE_COMMAND_UI(33011, OnUpdateWorldInfo)
ON_COMMAND(32822, OnRegenerateDisplay)
END_MESSAGE_MAP()

void CVrmlDoc::OnEditDelete() { DeleteCurrentNode(); }

// Delete, Duplicate and the group inserts: the common state first; then
// they need a current node and no skin-envelope editor.
void CVrmlDoc::OnUpdateEditDelete(CCmdUI* pCmdUI) {
  // A true result means the state of the item is already decided. Returning at once matters,
  // because the Enable call below would overwrite it.
  if (SettleCommonCommandState(pCmdUI)) return;
  // Both conditions must hold: with a node selected and no editor open the item is enabled; with
  // the same node and an open skin-envelope editor, or with no node at all, it is disabled. MFC
  // also asks the update handler before it routes a menu or accelerator command, so this test
  // guards the command as well as its appearance. It runs often, so it should stay cheap and free
  // of side effects.
  pCmdUI->Enable(m_pCurrentNode && !m_pSkinEnvelopeEditor);
}

// Forwarding keeps the two rules identical, so a condition added to OnUpdateEditDelete applies to
// Duplicate too. The pCmdUI passed on still describes the Duplicate item, so it is that item which
// gets enabled or disabled.
void CVrmlDoc::OnUpdateEditDuplicate(CCmdUI* pCmdUI) { OnUpdateEditDelete(pCmdUI); }

// Uses the rule of Delete plus one more condition, so it repeats the tests instead of forwarding:
// a second Enable call after OnUpdateEditDelete could undo a state that the common step had
// settled.
void CVrmlDoc::OnUpdateInsertGroupBelow(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  // The order of the operands matters: the null test on m_pCurrentNode comes first, and
  // short-circuiting keeps CanAddChild from being called without a node. A current node that
  // answers false here leaves the item disabled even when no editor is open.
  pCmdUI->Enable(m_pCurrentNode && !m_pSkinEnvelopeEditor &&
                 m_pCurrentNode->CanAddChild());
}

// The counterpart of OnUpdateInsertGroupBelow: inserting above depends on what lies over the
// current node, not on whether that node accepts children. A node that cannot take a child can
// therefore still have this command enabled.
void CVrmlDoc::OnUpdateInsertGroupAbove(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  // The pointer from GetParentSkippingTransform serves only as a yes or no. When it is null, there
  // is no parent to hold the new group and the item is disabled. As in the handler for Below, the
  // node test must stay in front of the call.
  pCmdUI->Enable(m_pCurrentNode && !m_pSkinEnvelopeEditor &&
                 m_pCurrentNode->GetParentSkippingTransform());
}

// Unlike the handlers above, this one does not consult SettleCommonCommandState or the
// skin-envelope editor; a current node is the sole condition. The position among the siblings is
// not tested either, so both items stay enabled for a first or last child, and the state says
// nothing about whether a move in that direction is possible.
void CVrmlDoc::OnUpdateShuffle(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pCurrentNode != nullptr); }
