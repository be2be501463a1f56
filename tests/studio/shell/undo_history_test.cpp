// The Undo/Redo History window over a document's undo list.
#include <gtest/gtest.h>

#include "platform/ui/imagelist.h"
#include "platform/ui/uiapp.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/undo_history_wnd.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Every test gets its own document. The window holder is declared inside each test, so it is
// destroyed before the document it refers to.
class UndoHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    doc.BuildDefaultScene();
  }
  // A step that changes nothing when it is undone or redone.
  CUndoRecord* Step(const char* text, int kind) {
    // The returned state is the step's "before" side. Both sides are set to kUndoNothing, so undo
    // and redo move the position without touching the scene, while the kind passed in still
    // selects the overlay.
    CUndoState* state = doc.PushUndoRecord(3, 4, kind);
    state->m_nKind = kUndoNothing;
    state->m_pRecord->m_After.m_nKind = kUndoNothing;
    state->SetText(text);
    return state->m_pRecord;
  }
  std::vector<std::string> Lines(CUndoHistoryDlg* h) {
    std::vector<std::string> lines;
    // The history is a flat list, so walking the siblings of the root reaches every entry.
    for (HTREEITEM i = h->Tree().GetRootItem(); i; i = h->Tree().GetNextSiblingItem(i))
      lines.push_back(h->Tree().GetItemText(i).GetString());
    return lines;
  }
  std::string Selected(CUndoHistoryDlg* h) { return h->Tree().GetItemText(h->Tree().GetSelectedItem()).GetString(); }
  // Selects the entry and then hands the dialog the notification that a real double click would
  // send. A null step stands for the Start entry, which has no record.
  void DoubleClick(CUndoHistoryDlg* h, CUndoRecord* step) {
    h->Tree().SelectItem(step ? static_cast<HTREEITEM>(step->m_hHistoryItem) : h->GetStartItem());
    NMHDR header{h->Tree().GetSafeHwnd(), 1059, NM_DBLCLK};
    LRESULT result = 1;
    h->OnNotify(1059, &header, &result);
  }
  CVrmlDoc doc;
};

TEST_F(UndoHistory, ANewDocumentShowsOnlyStartSelected) {
  CDocumentWindows windows(&doc);
  CUndoHistoryDlg* history = windows.ShowUndoHistory();
  ASSERT_TRUE(history);
  EXPECT_EQ(Lines(history), std::vector<std::string>{"Start"});
  EXPECT_EQ(Selected(history), "Start");
  // Preset to -1 so that images which were never filled in can't pass.
  int image = -1, selected = -1;
  history->Tree().GetItemImage(history->GetStartItem(), image, selected);
  EXPECT_EQ(image, 89);
  EXPECT_EQ(selected, 90);
}

TEST_F(UndoHistory, DoubleClicksMoveTheUndoPositionStepByStep) {
  CDocumentWindows windows(&doc);
  CUndoRecord* first = Step("Create Node: Box1", 2);
  CUndoRecord* second = Step("Create Node: Box2", 2);
  CUndoRecord* third = Step("Delete: Box1", 3);
  // Opened late: the existing steps are listed, the current one selected.
  CUndoHistoryDlg* history = windows.ShowUndoHistory();
  EXPECT_EQ(Lines(history),
            (std::vector<std::string>{"Start", "Create Node: Box1", "Create Node: Box2", "Delete: Box1"}));
  EXPECT_EQ(Selected(history), "Delete: Box1");
  // Two undos lead from the third step back to the first, and the selection must follow although
  // the window did not cause the move.
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(Selected(history), "Create Node: Box1");
  EXPECT_EQ(doc.m_pUndoList->StepAt(doc.m_posUndo), first);

  // Jumps in both directions: from first two steps forward to third, then back past all three to
  // Start, then two forward to second.
  DoubleClick(history, third);
  EXPECT_EQ(doc.m_pUndoList->StepAt(doc.m_posUndo), third);
  EXPECT_EQ(Selected(history), "Delete: Box1");
  DoubleClick(history, nullptr);
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(Selected(history), "Start");
  DoubleClick(history, second);
  EXPECT_EQ(doc.m_pUndoList->StepAt(doc.m_posUndo), second);

  // Overlays by step kind: 3 shows overlay 1, 2 overlay 2.
  auto overlay = [&](CUndoRecord* s) {
    // The tree keeps the overlay number in bits 8 to 11 of the item state, so 0x0200 shifted right
    // by 8 gives 2.
    return history->Tree().GetItemState(static_cast<HTREEITEM>(s->m_hHistoryItem), TVIS_OVERLAYMASK) >> 8;
  };
  EXPECT_EQ(overlay(third), 1u);
  EXPECT_EQ(overlay(first), 2u);

  // A new step trims the redo tail: its entry goes.
  Step("Rename: Box2", 1);
  // The position stood at second, so pushing the new step dropped third.
  EXPECT_EQ(Lines(history),
            (std::vector<std::string>{"Start", "Create Node: Box1", "Create Node: Box2", "Rename: Box2"}));
  // Kind 1 has no overlay.
  EXPECT_EQ(overlay(doc.m_pUndoList->StepAt(doc.m_posUndo)), 0u);
  // Changing a recorded step's text must reach the open window without listing the steps again.
  second->m_Before.SetText("Create Node: Ball");
  EXPECT_EQ(Lines(history)[2], "Create Node: Ball");
}

TEST_F(UndoHistory, ResizingKeepsTwentyTwoPixelsRightAndBelowAndClosingForgetsTheWindow) {
  CDocumentWindows windows(&doc);
  CUndoHistoryDlg* history = windows.ShowUndoHistory();
  // The second size is smaller than the first, so the tree has to shrink as well.
  for (CSize size : {CSize(460, 560), CSize(400, 480)}) {
    history->MoveWindow(100, 100, size.cx, size.cy);
    // Lets the pending size messages run before anything is measured.
    AfxPumpEvents();
    RECT client, tree;
    history->GetClientRect(&client);
    history->Tree().GetWindowRect(&tree);
    // GetWindowRect answers in screen coordinates; they are converted so that the edges compare
    // with the client area. A client width of 400, for example, would put the tree's right edge at
    // 378.
    history->ScreenToClient(&tree);
    EXPECT_EQ(tree.right, client.right - 22);
    EXPECT_EQ(tree.bottom, client.bottom - 22);
  }
  history->OnClose();
  EXPECT_EQ(windows.GetUndoHistory(), nullptr);
  // The document goes on recording steps without a window.
  Step("After closing", 2);
  // The count of 1 also shows that building the default scene recorded no step.
  EXPECT_EQ(doc.m_pUndoList->GetCount(), 1);
}

}  // namespace
