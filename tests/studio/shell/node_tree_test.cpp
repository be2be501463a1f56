// The node tree window over a document: items and their places, selection
// and picks, keys, drag and drop, scrolling, placement and the context menu.
#include <gtest/gtest.h>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/node_tree_wnd.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// A window that records the keys it gets.
class KeyRecorder : public CWnd {
 public:
  // Returning TRUE marks a message as handled, so a key that reaches this window goes no further
  // and the record is its sole effect. Messages other than WM_KEYDOWN are swallowed without being
  // recorded.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) keys.push_back(static_cast<UINT>(pMsg->wParam));
    return TRUE;
  }
  std::vector<UINT> keys;
};

class NodeTree : public ::testing::Test {
 protected:
  // Starts docked with no tool mode set. A test that wants the floating window sets
  // m_bTreeFloating itself before Open, because the choice of window is made when the tree is
  // shown.
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    TestApp().m_bTreeFloating = 0;
    ToolMode = StickyToolMode = 0;
    doc.BuildDefaultScene();
    host.CreateEx(0, nullptr, "host", WS_POPUP, 0, 0, 400, 600, nullptr);
    windows.m_pParent = &host;
    windows.m_treeArea = CRect(0, 0, 300, 600);
  }
  void TearDown() override {
    // The tool modes are globals that outlive the fixture, so a mode left over here would reach
    // the next test.
    ToolMode = StickyToolMode = 0;
  }
  CGroup* Ground() { return doc.GetGroundGroup(); }
  // A Box shape in its carrier Transform under the parent.
  CShape* AddBox(CNode__* parent, const char* name, double x = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    // Elements 9 to 11 of the 12-element matrix hold the translation, so x goes to element 9 and
    // the rest stays identity.
    matrix[9] = x;
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
    shape->m_strDefName = name;
    // The carrier hooks itself into the parent and takes the shape, so its pointer need not be
    // kept; tests reach it as shape->GetParent(). When the tree is already open, the new shape has
    // no item until InsertNodeItem or AddSubtree is called.
    new CGroup(matrix, parent, shape);
    return shape;
  }
  CGroup* AddGroup(CNode__* parent, const char* name, double x = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    double identity[12];
    SetIdentityMatrix(identity);
    // The named group keeps an identity matrix and starts without a parent; the offset sits on the
    // second, unnamed group that carries it. The result's GetParent() is therefore the carrier,
    // and the children tests add go into the inner group.
    auto* group = new CGroup(identity, nullptr, nullptr);
    group->m_strDefName = name;
    new CGroup(matrix, parent, group);
    return group;
  }
  CSceneTreeDlg* Open() {
    doc.RenumberScene();
    return windows.ShowSceneTree();
  }
  // Node and item point at each other: the node holds the handle, the item's data holds the node.
  // The handle is null for a node without an item, so look it up again after items are removed or
  // moved.
  static HTREEITEM Item(CNode__* n) { return static_cast<HTREEITEM>(n->m_hTreeItem); }
  std::vector<std::string> ChildLabels(CSceneTreeDlg* t, HTREEITEM parent) {
    std::vector<std::string> labels;
    // Walks the direct children in display order, without descending. The names come from the
    // nodes behind the items, not from the item texts, and a leaf gives an empty list.
    for (HTREEITEM i = t->m_tree.GetChildItem(parent); i; i = t->m_tree.GetNextSiblingItem(i))
      labels.push_back(reinterpret_cast<CNode__*>(t->m_tree.GetItemData(i))->m_strDefName.GetString());
    return labels;
  }
  // A point of the item in the dialog's client coordinates.
  CPoint PointOf(CSceneTreeDlg* t, HTREEITEM item) {
    RECT r;
    // TRUE asks for the rectangle of the text alone. The control gives one only for an item that
    // is shown, so its parents have to be expanded before this is called.
    t->m_tree.GetItemRect(item, &r, TRUE);
    CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The dialog's mouse handlers take points in the dialog's own client area while the item's
    // rectangle is in the control's, hence the way through screen coordinates.
    t->m_tree.ClientToScreen(&p);
    t->ScreenToClient(&p);
    return p;
  }
  // Hands the dialog the notification the control would send at the start of a drag, so no real
  // mouse is needed. Tests carry the drag on by calling OnMouseMove and OnLButtonUp themselves.
  // Unlike PointOf, ptDrag stays in the control's client coordinates.
  void BeginDrag(CSceneTreeDlg* t, HTREEITEM item) {
    RECT r;
    t->m_tree.GetItemRect(item, &r, TRUE);
    NMTREEVIEW info{};
    info.hdr = {t->m_tree.GetSafeHwnd(), 1059, TVN_BEGINDRAG};
    info.itemNew.hItem = item;
    info.ptDrag = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    LRESULT result = 1;
    t->OnNotify(1059, &info.hdr, &result);
  }
  ScratchFolder folder;
  CVrmlDoc doc;
  CWnd host;
  // Declared last because it is built on the document; members are destroyed in reverse order, so
  // it also goes before the host window and the document it points to.
  CDocumentWindows windows{&doc};
};

TEST_F(NodeTree, ShapesInTransformsStandUnderTheGroupAndTheFirstLevelIsExpanded) {
  CGroup* parts = AddGroup(Ground(), "Parts");
  CShape* box = AddBox(parts, "Box1");
  AddBox(Ground(), "Box2");
  CSceneTreeDlg* tree = Open();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetTemplateID(), 425u);
  // The root Transform has no item: GROUND is the first root item.
  HTREEITEM ground = tree->m_tree.GetRootItem();
  ASSERT_EQ(reinterpret_cast<CNode__*>(tree->m_tree.GetItemData(ground)), Ground());
  EXPECT_EQ(box->GetParent()->GetParent(), parts);
  // In the scene a carrier stands between Box1 and Parts, but in the tree the box's item hangs
  // directly under that of Parts.
  EXPECT_EQ(tree->m_tree.GetParentItem(Item(box)), Item(parts));
  EXPECT_EQ(tree->m_tree.GetParentItem(Item(parts)), ground);
  EXPECT_EQ(box->GetParent()->m_hTreeItem, nullptr);
  EXPECT_TRUE(tree->m_tree.GetItemState(ground, TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_FALSE(tree->m_tree.GetItemState(Item(parts), TVIS_EXPANDED) & TVIS_EXPANDED);
  int image = 0, selected = 0;
  tree->m_tree.GetItemImage(Item(box), image, selected);
  EXPECT_EQ(image, box->GetTreeImage(0));

  // A user's click on the shape makes the shape current, not its Transform.
  tree->m_tree.Expand(Item(parts), TVE_EXPAND);
  // TVC_BYMOUSE marks the change as the user's, which is what makes the tree pass it on to the
  // document.
  ASSERT_TRUE(tree->m_tree.UserSelect(Item(box), TVC_BYMOUSE));
  EXPECT_EQ(doc.m_pCurrentNode, box);
  // The document's own selection moves the tree's without acting on it.
  CNode__* old = doc.SetCurrentNode(parts);
  (void)old;
  tree->SyncTreeSelection();
  EXPECT_EQ(tree->m_tree.GetSelectedItem(), Item(parts));
}

TEST_F(NodeTree, InsertedNodesLandBetweenTheirSiblings) {
  CShape* a = AddBox(Ground(), "A");
  CShape* c = AddBox(Ground(), "C");
  CSceneTreeDlg* tree = Open();
  // B goes between A and C in the scene, then gets its item.
  CShape* b = AddBox(Ground(), "B");
  CNode__* carrierB = b->GetParent();
  // AddBox put the carrier at the end, giving A, C, B; taking it out and inserting it after A's
  // carrier gives A, B, C. The children are carriers, so A has to be looked up by its parent. The
  // order must be right before InsertNodeItem, which takes the item's place from the scene.
  Ground()->m_Children.RemoveAt(Ground()->m_Children.Find(carrierB));
  Ground()->m_Children.InsertAfter(Ground()->m_Children.Find(a->GetParent()), carrierB);
  ASSERT_TRUE(tree->InsertNodeItem(b));
  EXPECT_EQ(ChildLabels(tree, Item(Ground())), (std::vector<std::string>{"A", "B", "C"}));
  // A node without a preceding sibling item goes first.
  CShape* first = AddBox(Ground(), "First");
  CNode__* carrierFirst = first->GetParent();
  Ground()->m_Children.RemoveAt(Ground()->m_Children.Find(carrierFirst));
  Ground()->m_Children.AddHead(carrierFirst);
  tree->InsertNodeItem(first);
  EXPECT_EQ(ChildLabels(tree, Item(Ground())), (std::vector<std::string>{"First", "A", "B", "C"}));
  // Removing drops the item and the node's handle.
  tree->RemoveNode(c->GetParent());
  EXPECT_EQ(c->m_hTreeItem, nullptr);
  EXPECT_EQ(ChildLabels(tree, Item(Ground())), (std::vector<std::string>{"First", "A", "B"}));
  // Nodes kept out of the tree have no items, nor their subtrees.
  CGroup* hidden = AddGroup(Ground(), "Internal");
  CShape* inside = AddBox(hidden, "Inside");
  // The flag is on the named group, while AddSubtree starts from its unflagged carrier. Inside
  // carries no flag either and is left out because of the group above it.
  hidden->m_nFlags2 |= kNodeFlag2NoTree;
  tree->AddSubtree(hidden->GetParent());
  EXPECT_EQ(hidden->m_hTreeItem, nullptr);
  EXPECT_EQ(inside->m_hTreeItem, nullptr);
}

TEST_F(NodeTree, WhatATransformOfItsOwnHoldsKeepsItsPlaceAmongTheSiblings) {
  // GROUND: Transform T { Inner { Deep } , Second }, Box1, Transform U { Last }
  auto* t = new CGroup;
  t->m_nSubtype = kGroupTransform;
  Ground()->AddChild(t);
  CGroup* inner = AddGroup(t, "Inner");
  AddBox(inner, "Deep");
  AddBox(t, "Second");
  AddBox(Ground(), "Box1");
  auto* u = new CGroup;
  u->m_nSubtype = kGroupTransform;
  Ground()->AddChild(u);
  AddBox(u, "Last");
  CSceneTreeDlg* tree = Open();
  EXPECT_EQ(ChildLabels(tree, Item(Ground())), (std::vector<std::string>{"Inner", "Second", "Box1", "Last"}));
  EXPECT_EQ(ChildLabels(tree, Item(inner)), std::vector<std::string>{"Deep"});
  // Rebuilding one of them puts it back in its place.
  tree->RebuildNodeItems(inner->GetParent());
  EXPECT_EQ(ChildLabels(tree, Item(Ground())), (std::vector<std::string>{"Inner", "Second", "Box1", "Last"}));
}

TEST_F(NodeTree, OpeningAWorldThatHadATreeWindowOpensOne) {
  AddBox(Ground(), "Saved");
  CSceneTreeDlg* tree = Open();
  ASSERT_TRUE(tree);
  const std::string withTree = folder / "with.zvw", without = folder / "without.zvw";
  ASSERT_TRUE(doc.OnSaveDocument(withTree.c_str()));
  tree->OnClose();
  // Closing the window clears the document's flag, so the two files saved around this point differ
  // in whether a tree window was open.
  EXPECT_EQ(doc.m_bTreeWindowOpen, 0);
  ASSERT_TRUE(doc.OnSaveDocument(without.c_str()));
  for (bool had : {true, false}) {
    CVrmlDoc opened;
    CDocumentWindows openedWindows(&opened);
    // The parent is set before the file is opened, because opening it is what creates the tree
    // window; nothing here calls ShowSceneTree.
    openedWindows.m_pParent = &host;
    ASSERT_TRUE(opened.OnOpenDocument((had ? withTree : without).c_str()));
    ASSERT_EQ(openedWindows.GetSceneTree() != nullptr, had);
    if (had) {
      HTREEITEM ground = openedWindows.GetSceneTree()->m_tree.GetRootItem();
      EXPECT_EQ(ChildLabels(openedWindows.GetSceneTree(), ground), std::vector<std::string>{"Saved"});
    }
  }
}

TEST_F(NodeTree, PickingTheWorkingGroupKeepsTheSelection) {
  CGroup* parts = AddGroup(Ground(), "Parts");
  CShape* box = AddBox(Ground(), "Box1");
  CSceneTreeDlg* tree = Open();
  doc.SetCurrentNode(box);
  tree->SyncTreeSelection();
  // In mode 7 a click on a group picks the working group instead of selecting. The tree refuses
  // the selection change, so UserSelect returns false, and the mode falls back to 0 after the one
  // pick.
  ToolMode = 7;
  EXPECT_FALSE(tree->m_tree.UserSelect(Item(parts), TVC_BYMOUSE));
  EXPECT_EQ(doc.m_pWorkingGroup, parts);
  EXPECT_EQ(ToolMode, 0);
  EXPECT_EQ(tree->m_tree.GetSelectedItem(), Item(box));
  EXPECT_EQ(doc.m_pCurrentNode, box);
  int image = 0, selected = 0;
  tree->m_tree.GetItemImage(Item(parts), image, selected);
  EXPECT_EQ(image, 13);
  EXPECT_EQ(selected, 32);
  // Hidden nodes show overlay 1.
  box->SetHidden(1);
  tree->UpdateNodeItem(box);
  // The overlay index sits in bits 8 to 11 of the item state, so overlay 1 is stored as 0x100 and
  // the shift brings it back to 1.
  EXPECT_EQ(tree->m_tree.GetItemState(Item(box), TVIS_OVERLAYMASK) >> 8, 1u);
}

TEST_F(NodeTree, KeysGoToTheViewWhenThereIsOneElseTheTreeActs) {
  CShape* box = AddBox(Ground(), "Box1");
  CSceneTreeDlg* tree = Open();
  doc.SetCurrentNode(box);
  KeyRecorder view;
  view.CreateEx(0, nullptr, "view", WS_POPUP, 0, 0, 50, 50, nullptr);
  // The lambda refers to the local view, so the view has to live for as long as this target is in
  // use.
  tree->m_keyTarget = [&view]() -> CWnd* { return &view; };
  for (UINT key : {static_cast<UINT>(VK_DELETE), static_cast<UINT>('C'), 0x7Au}) {
    MSG msg{tree->m_tree.GetSafeHwnd(), WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_TRUE(tree->PreTranslateMessage(&msg));
  }
  // Arrow keys stay with the tree.
  MSG up{tree->m_tree.GetSafeHwnd(), WM_KEYDOWN, VK_DOWN, 0, 0, {0, 0}};
  EXPECT_FALSE(tree->PreTranslateMessage(&up));
  // The record is read after the message queue has run, so that keys posted to the view have
  // arrived. The box is still current afterwards: Delete went to the view and the tree did not act
  // on it too.
  AfxPumpEvents();
  EXPECT_EQ(view.keys, (std::vector<UINT>{VK_DELETE, 'C', 0x7A}));
  EXPECT_EQ(doc.m_pCurrentNode, box);

  // Without a view the tree's own key handling deletes the current node.
  tree->m_keyTarget = [] { return static_cast<CWnd*>(nullptr); };
  // This takes the second path for keys, the control's own notification, which does not pass
  // through PreTranslateMessage. The result starts at 1 so that the 0 checked below must have been
  // written by the handler.
  NMTVKEYDOWN key{{tree->m_tree.GetSafeHwnd(), 1059, TVN_KEYDOWN}, VK_DELETE, 0};
  LRESULT result = 1;
  tree->OnNotify(1059, &key.hdr, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(doc.m_pCurrentNode, nullptr);
  // GROUND's children are carriers, so a count of 0 shows that the box's carrier went with it.
  EXPECT_EQ(Ground()->m_Children.GetCount(), 0);
}

TEST_F(NodeTree, ControlAtTheDropCopiesElseTheNodeMovesKeepingItsPlace) {
  CGroup* target = AddGroup(Ground(), "Target", 5.0);
  CShape* box = AddBox(Ground(), "Box1", 2.0);
  CSceneTreeDlg* tree = Open();
  tree->m_tree.Expand(Item(target), TVE_EXPAND);
  BeginDrag(tree, Item(box));
  EXPECT_EQ(tree->m_bDragging, 1);
  EXPECT_EQ(doc.m_pCurrentNode, box);
  CPoint over = PointOf(tree, Item(target));
  tree->OnMouseMove(MK_LBUTTON | MK_CONTROL, over);
  EXPECT_EQ(tree->m_hDropTarget, Item(target));
  // The key state passed with the button release asks for a copy: the original keeps its parent,
  // and the copy arrives in the target and becomes current.
  tree->OnLButtonUp(MK_CONTROL, over);
  EXPECT_EQ(tree->m_bDragging, 0);
  EXPECT_EQ(box->GetParent()->GetParent(), Ground());
  ASSERT_EQ(target->m_Children.GetCount(), 1);
  // The target's child is the copy's carrier; ResolveLinkedNode leads from it to the node it
  // carries.
  CNode__* copy = static_cast<CNode__*>(target->m_Children.GetHead())->ResolveLinkedNode();
  EXPECT_NE(copy, box);
  EXPECT_EQ(doc.m_pCurrentNode, copy);

  BeginDrag(tree, Item(box));
  over = PointOf(tree, Item(target));
  tree->OnMouseMove(MK_LBUTTON, over);
  tree->OnLButtonUp(0, over);
  EXPECT_EQ(box->GetParent()->GetParent(), target);
  // The world place stays: the carrier now sits 3 to the left of the target's 5.
  EXPECT_NEAR(static_cast<CGroup*>(box->GetParent())->m_Translation[0], -3.0, 1e-9);
  EXPECT_EQ(tree->m_tree.GetParentItem(Item(box)), Item(target));
}

TEST_F(NodeTree, DraggingFourPixelsAboveTheTopScrollsThreeDoNot) {
  std::vector<CShape*> boxes;
  for (int i = 0; i < 80; ++i) boxes.push_back(AddBox(Ground(), ("Box" + std::to_string(i)).c_str()));
  CSceneTreeDlg* tree = Open();
  tree->MoveWindow(0, 0, 200, 300);
  // Scrolling to the last of 80 boxes leaves rows above the visible part. The assertion on the
  // first visible item makes sure there is something to scroll up to.
  tree->m_tree.EnsureVisible(Item(boxes.back()));
  AfxPumpEvents();
  HTREEITEM first = tree->m_tree.GetFirstVisibleItem();
  ASSERT_NE(first, tree->m_tree.GetRootItem());
  BeginDrag(tree, Item(boxes.back()));
  CPoint top(20, 0);
  tree->m_tree.ClientToScreen(&top);
  tree->ScreenToClient(&top);
  tree->OnMouseMove(MK_LBUTTON, CPoint(top.x, top.y - 3));
  EXPECT_EQ(tree->m_tree.GetFirstVisibleItem(), first);
  tree->OnMouseMove(MK_LBUTTON, CPoint(top.x, top.y - 4));
  // The list moves by exactly one row: the former first item is now second, and the one before it
  // is on top.
  EXPECT_EQ(tree->m_tree.GetFirstVisibleItem(), tree->m_tree.GetPrevVisibleItem(first));
  // A release above the control has no item under it, and the box stays under GROUND.
  tree->OnLButtonUp(0, CPoint(top.x, top.y - 4));
  EXPECT_EQ(boxes.back()->GetParent()->GetParent(), Ground());
}

TEST(NodeTreePlacement, SavedRectanglesAreFittedToTheScreen) {
  const CSize screen(1280, 1024), window(200, 400);
  struct Case {
    CRect saved, expected;
  };
  // Width 2000 is cut to 1900 and the right edge is brought to 1280, so left becomes 1280 - 1900 =
  // -620: the right edge wins over the left. A 20 by 30 rectangle grows to 60 by 80. A negative
  // corner moves to 0, 0 with the size kept. A right edge of 1400 moves back by 120. An empty
  // rectangle gives the window's own 200 by 400 at the left, its bottom 10 above the screen's,
  // 1024 - 10 = 1014.
  const Case cases[] = {
      {CRect(0, 0, 2000, 500), CRect(-620, 0, 1280, 500)},
      {CRect(100, 100, 120, 130), CRect(100, 100, 160, 180)},
      {CRect(-50, -20, 250, 380), CRect(0, 0, 300, 400)},
      {CRect(1200, 900, 1400, 1000), CRect(1080, 900, 1280, 1000)},
      {CRect(10, 10, 10, 10), CRect(0, 614, 200, 1014)},
  };
  for (const Case& c : cases) {
    CRect placed = CSceneTreeDlg::PlaceFloatingRect(c.saved, window, screen);
    EXPECT_EQ(placed, c.expected) << c.saved.left << "," << c.saved.top << "," << c.saved.right << ","
                                  << c.saved.bottom;
  }
  EXPECT_EQ(CSceneTreeDlg::PlaceFloatingRect(CRect(0, 0, 2000, 500), window, screen).Width(), 1900);
}

TEST_F(NodeTree, FloatingTreeComesBackAtItsSavedPlaceAndDocksBack) {
  // A fixed screen size keeps the result independent of the machine. The query is shared by the
  // whole class, so it is reset at the end.
  CSceneTreeDlg::ScreenSizeQuery() = [] { return CSize(1280, 1024); };
  doc.m_TreeWindowRect[0] = 0;
  doc.m_TreeWindowRect[1] = 0;
  doc.m_TreeWindowRect[2] = 2000;
  doc.m_TreeWindowRect[3] = 500;
  TestApp().m_bTreeFloating = 1;
  CSceneTreeDlg* tree = Open();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetTemplateID(), 184u);
  // The placed rectangle is the window's client area on the screen.
  RECT r;
  tree->GetClientRect(&r);
  tree->ClientToScreen(&r);
  EXPECT_EQ(r.right - r.left, 1900);
  EXPECT_EQ(r.right, 1280);
  // Switching changes the template from 184 to 425, so the old pointer is not used again and the
  // window is asked for anew.
  windows.FloatOrDockTree();
  EXPECT_EQ(TestApp().m_bTreeFloating, 0);
  ASSERT_TRUE(windows.GetSceneTree());
  EXPECT_EQ(windows.GetSceneTree()->GetTemplateID(), 425u);
  CSceneTreeDlg::ScreenSizeQuery() = nullptr;
}

TEST_F(NodeTree, ContextMenuCommandsReachTheDocumentDockedOrFloating) {
  CGroup* parts = AddGroup(Ground(), "Parts");
  AddBox(parts, "Inner");
  for (int floating : {0, 1}) {
    TestApp().m_bTreeFloating = floating;
    CSceneTreeDlg* tree = Open();
    ASSERT_TRUE(tree);
    // A responder for each round starts with an empty menu list, so the count of one menu holds
    // both docked and floating.
    CTestResponder responder;
    // Duplicate (a document command) on the clicked node.
    responder.AnswerMenu(33518);
    // Counted anew in each round, since the duplicate from the docked round is still in the scene
    // during the floating one.
    const INT_PTR before = Ground()->m_Children.GetCount();
    CPoint at = PointOf(tree, Item(parts));
    // ShowContextMenu takes a screen point, while PointOf gives one in the dialog.
    tree->ClientToScreen(&at);
    tree->ShowContextMenu(at);
    EXPECT_EQ(Ground()->m_Children.GetCount(), before + 1) << "floating " << floating;
    ASSERT_EQ(responder.Menus().size(), 1u);
    EXPECT_EQ(responder.Menus()[0][0], "Expand All");
    // Expand All is the tree's own.
    responder.AnswerMenu(33049);
    tree->ShowContextMenu(at);
    EXPECT_TRUE(tree->m_tree.GetItemState(Item(parts), TVIS_EXPANDED) & TVIS_EXPANDED);
    doc.SetCurrentNode(nullptr);
    // Closing makes GetSceneTree null, so the next round's Open builds a new window with the other
    // template.
    tree->OnClose();
    EXPECT_EQ(windows.GetSceneTree(), nullptr);
  }
}

}  // namespace
