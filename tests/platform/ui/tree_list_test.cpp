// Tree and report-list controls: stable item handles, placement, selection
// notifications that the owner may refuse, images with overlays, check boxes,
// label editing, drag start with the mouse capture, keys; report rows with
// columns and check boxes; owner-drawn buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "platform/ui/cdialog.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/treectrl.h"
#include "platform/ui/uiapp.h"

namespace {

// Tests the tree, list, image list and owner-drawn button by calling their methods and by sending
// Qt mouse and key events to the widgets beneath them. Run opens a CTreeDlg, whose DoDataExchange
// ties its member controls to the template, and calls the test body while the dialog is shown.
// Notifications reach the dialog through its message map and are recorded in its members. The body
// reads those records and sets m_refuse or m_keepLabel to choose the dialog's next answer. The
// last two tests do without Run: one cuts a bitmap into an image list, the other places a tree in
// a dialog of its own.
const char kTreeListTemplates[] =
    "dialog 500 \"Tree\" sizing\n"
    "  tree 1059 buttons lines linesatroot editlabels width=120 height=120\n"
    "  tree 1060 checkboxes\n"
    "  listctrl 600 width=150\n"
    "  button 700 ownerdraw width=20 height=20\n"
    "end\n";

class CSwatchButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(200, 0, 0));
    ++m_draws;
  }
  int m_draws = 0;
};

class CTreeDlg : public CDialog {
 public:
  CTreeDlg() : CDialog(500) {}
  CTreeCtrl m_tree;
  CListCtrl m_list;
  CSwatchButton m_swatch;
  // Holds both the changing and the changed codes in order of arrival, while m_actions gets an
  // entry only for changing. The two lists therefore do not share indexes.
  std::vector<UINT> m_codes;
  std::vector<UINT> m_actions;
  // Null refuses nothing. The handler tests for null first, because a change to no item carries a
  // null handle too and would otherwise match.
  HTREEITEM m_refuse = nullptr;
  // Returned from TVN_ENDLABELEDIT: TRUE lets the tree take the new text, FALSE leaves the old
  // one.
  LRESULT m_keepLabel = TRUE;
  bool m_labelCancelled = false;
  CString m_newLabel;
  HTREEITEM m_dragged = nullptr;
  std::vector<CPoint> m_moves;
  int m_ups = 0;
  WORD m_key = 0;
  std::vector<NMLISTVIEW> m_listChanges;
  std::function<void()> m_onTest;

  // Ties three of the four controls to members. The check-box tree 1060 has no member and is
  // fetched with GetDlgItem where it is needed.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, 1059, m_tree);
    DDX_Control(pDX, 600, m_list);
    DDX_Control(pDX, 700, m_swatch);
  }
  void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* nm = reinterpret_cast<NMTREEVIEW*>(pNMHDR);
    m_codes.push_back(pNMHDR->code);
    m_actions.push_back(nm->action);
    *pResult = (m_refuse && nm->itemNew.hItem == m_refuse) ? 1 : 0;
  }
  void OnSelChanged(NMHDR* pNMHDR, LRESULT*) { m_codes.push_back(pNMHDR->code); }
  // Zero lets the edit begin; a nonzero result would refuse it.
  void OnBeginLabel(NMHDR*, LRESULT* pResult) { *pResult = 0; }
  void OnEndLabel(NMHDR* pNMHDR, LRESULT* pResult) {
    auto* di = reinterpret_cast<NMTVDISPINFO*>(pNMHDR);
    // A null text is how a cancelled edit is reported. In that case m_newLabel keeps the text of
    // the last edit that was not cancelled.
    m_labelCancelled = di->item.pszText == nullptr;
    if (di->item.pszText) m_newLabel = di->item.pszText;
    *pResult = m_keepLabel;
  }
  void OnBeginDrag(NMHDR* pNMHDR, LRESULT*) {
    m_dragged = reinterpret_cast<NMTREEVIEW*>(pNMHDR)->itemNew.hItem;
    // From here on the mouse belongs to the dialog, so moves over the tree arrive in OnMouseMove
    // until OnLButtonUp releases the capture.
    SetCapture();
  }
  void OnTreeKey(NMHDR* pNMHDR, LRESULT*) { m_key = reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey; }
  // Stores a copy of the structure, since the pointer is good only during the notification.
  void OnListChanged(NMHDR* pNMHDR, LRESULT*) { m_listChanges.push_back(*reinterpret_cast<NMLISTVIEW*>(pNMHDR)); }
  void OnMouseMove(UINT, CPoint point) override {
    // Moves outside a drag are ignored, so m_moves holds nothing but what arrived under the
    // capture.
    if (GetCapture() == this) m_moves.push_back(point);
  }
  void OnContextMenu(CWnd* pWnd, CPoint) override { m_menuFrom.push_back(pWnd); }
  std::vector<CWnd*> m_menuFrom;
  void OnLButtonUp(UINT, CPoint) override {
    if (GetCapture() == this) {
      ++m_ups;
      ReleaseCapture();
    }
  }
  DECLARE_MESSAGE_MAP()
};

// The tree entries name 1059 alone, so selecting or checking items in tree 1060 leaves the records
// as they were.
BEGIN_MESSAGE_MAP(CTreeDlg, CDialog)
  ON_NOTIFY(TVN_SELCHANGING, 1059, OnSelChanging)
  ON_NOTIFY(TVN_SELCHANGED, 1059, OnSelChanged)
  ON_NOTIFY(TVN_BEGINLABELEDIT, 1059, OnBeginLabel)
  ON_NOTIFY(TVN_ENDLABELEDIT, 1059, OnEndLabel)
  ON_NOTIFY(TVN_BEGINDRAG, 1059, OnBeginDrag)
  ON_NOTIFY(TVN_KEYDOWN, 1059, OnTreeKey)
  ON_NOTIFY(LVN_ITEMCHANGED, 600, OnListChanged)
END_MESSAGE_MAP()

class TreeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxEnsureUiApplication();
    std::string errors;
    ASSERT_EQ(AfxParseDialogTemplates(kTreeListTemplates, "tree.dlg", "", &errors), 1) << errors;
  }
  // Runs body inside the shown dialog.
  void Run(const std::function<void(CTreeDlg&)>& body) {
    CTreeDlg dlg;
    // The callback receives a plain CDialog, but the body needs the recorded members, so it is
    // handed dlg itself. The captured reference stays good because DoModal returns before dlg goes
    // out of scope.
    responder.ExpectDialog(500, [&](CDialog&) { body(dlg); });
    dlg.DoModal();
  }
  CTestResponder responder;
};

QTreeWidget* TreeWidget(CTreeCtrl& tree) { return static_cast<QTreeWidget*>(tree.GetQWidget()); }

// sendEvent delivers at once, so the effect can be checked on the next line. For a release,
// buttons is what is still held afterwards, hence NoButton; for a move, button is NoButton and
// buttons holds the pressed one.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// A strip of three 16-pixel cells: red, green, and a blue dot on white
// (white is the mask colour, so the third cell is a dot on nothing).
void MakeStrip(CBitmap& strip) {
  ASSERT_TRUE(strip.CreateBitmap(48, 16));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&strip);
  dc.FillSolidRect(0, 0, 16, 16, RGB(255, 0, 0));
  dc.FillSolidRect(16, 0, 16, 16, RGB(0, 255, 0));
  dc.FillSolidRect(32, 0, 16, 16, RGB(255, 255, 255));
  // The dot covers 0 to 3 in both directions of its cell, so pixel (1,1) lies on it and pixel
  // (10,10) on the masked white.
  dc.FillSolidRect(32, 0, 4, 4, RGB(0, 0, 255));
  // Takes the bitmap out of the device context before it is added to an image list. The cast picks
  // the bitmap overload, which a bare null would not.
  dc.SelectObject(static_cast<CBitmap*>(nullptr));
}

}  // namespace

TEST_F(TreeListTest, HandlesStayValidAndNeverNameAnotherItem) {
  Run([](CTreeDlg& dlg) {
    CTreeCtrl& tree = dlg.m_tree;
    HTREEITEM root = tree.InsertItem("Start");
    HTREEITEM a = tree.InsertItem("a", root);
    HTREEITEM c = tree.InsertItem("c", root);
    HTREEITEM b = tree.InsertItem("b", root, a);       // after a
    HTREEITEM first = tree.InsertItem("0", root, TVI_FIRST);
    EXPECT_EQ(tree.GetChildItem(root), first);
    EXPECT_EQ(tree.GetNextSiblingItem(first), a);
    EXPECT_EQ(tree.GetNextSiblingItem(a), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), c);
    EXPECT_EQ(tree.GetPrevSiblingItem(c), b);
    EXPECT_EQ(tree.GetParentItem(b), root);
    EXPECT_EQ(tree.GetParentItem(root), nullptr);
    HTREEITEM grand = tree.InsertItem("deep", b);
    tree.SetItemData(b, 77);
    // Start, a, c, b, 0 and deep make six. Deleting b takes deep with it and leaves four.
    EXPECT_EQ(tree.GetCount(), 6u);
    ASSERT_TRUE(tree.DeleteItem(b));  // with its child
    EXPECT_FALSE(tree.IsItem(b));
    EXPECT_FALSE(tree.IsItem(grand));
    // The data was 77, but a handle whose item is gone reads as 0 and refuses changes, and the
    // item inserted afterwards must not get either of the two old handles.
    EXPECT_EQ(tree.GetItemData(b), 0u);
    EXPECT_FALSE(tree.SetItemText(b, "x"));
    EXPECT_EQ(tree.GetCount(), 4u);
    HTREEITEM again = tree.InsertItem("again", root, a);
    EXPECT_NE(again, b);
    EXPECT_NE(again, grand);
    EXPECT_STREQ(tree.GetItemText(tree.GetNextSiblingItem(a)), "again");
    // Inserting after an item of another parent puts the item last.
    HTREEITEM other = tree.InsertItem("other");
    // The item named as predecessor is a root item, not a child of root, so the new item goes
    // behind c, the last child.
    HTREEITEM last = tree.InsertItem("last", root, other);
    EXPECT_EQ(tree.GetNextSiblingItem(c), last);
    EXPECT_EQ(tree.GetNextSiblingItem(root), other);
    // Expanding a root item shows its children as visible items.
    EXPECT_EQ(tree.GetNextVisibleItem(root), other);
    tree.Expand(root, TVE_EXPAND);
    EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(tree.GetNextVisibleItem(root), first);
    tree.DeleteAllItems();
    EXPECT_FALSE(tree.IsItem(root));
    EXPECT_EQ(tree.GetRootItem(), nullptr);
  });
}

TEST_F(TreeListTest, SelectionNotificationsReachTheOwnerWhoMayRefuse) {
  Run([](CTreeDlg& dlg) {
    CTreeCtrl& tree = dlg.m_tree;
    HTREEITEM a = tree.InsertItem("a");
    HTREEITEM b = tree.InsertItem("b");
    ASSERT_TRUE(tree.SelectItem(a));
    EXPECT_EQ(tree.GetSelectedItem(), a);
    ASSERT_EQ(dlg.m_codes.size(), 2u);
    EXPECT_EQ(dlg.m_codes[0], TVN_SELCHANGING);
    EXPECT_EQ(dlg.m_codes[1], TVN_SELCHANGED);
    // A selection made by the program reports TVC_UNKNOWN; the mouse and the keyboard have codes
    // of their own, checked below.
    EXPECT_EQ(dlg.m_actions[0], static_cast<UINT>(TVC_UNKNOWN));
    // A click on b that the owner refuses leaves a selected.
    dlg.m_refuse = b;
    QTreeWidget* w = TreeWidget(tree);
    RECT rb;
    ASSERT_TRUE(tree.GetItemRect(b, &rb, TRUE));
    // GetItemRect answers in the tree's coordinates, but Qt delivers mouse events to the viewport,
    // so the point is converted.
    const QPoint pb = w->viewport()->mapFrom(w, QPoint(rb.left + 3, (rb.top + rb.bottom) / 2));
    SendMouse(w->viewport(), QEvent::MouseButtonPress, pb, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w->viewport(), QEvent::MouseButtonRelease, pb, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(dlg.m_actions.back(), static_cast<UINT>(TVC_BYMOUSE));
    // The last code is still the question: a refused change sends no TVN_SELCHANGED.
    EXPECT_EQ(dlg.m_codes.back(), TVN_SELCHANGING);
    // Allowed: the click selects b; the Down key then finds no item below.
    dlg.m_refuse = nullptr;
    SendMouse(w->viewport(), QEvent::MouseButtonPress, pb, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w->viewport(), QEvent::MouseButtonRelease, pb, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.GetSelectedItem(), b);
    // Up moves the selection from b back to a. The one key press is seen twice by the owner, as
    // TVN_KEYDOWN in m_key and as a selection change by keyboard.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(dlg.m_actions.back(), static_cast<UINT>(TVC_BYKEYBOARD));
    EXPECT_EQ(dlg.m_key, VK_UP);
    ASSERT_TRUE(tree.SelectItem(nullptr));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    // A right click asks the owner for its context menu, once.
    SendMouse(w->viewport(), QEvent::MouseButtonPress, pb, Qt::RightButton, Qt::RightButton);
    SendMouse(w->viewport(), QEvent::MouseButtonRelease, pb, Qt::RightButton, Qt::NoButton);
    ASSERT_EQ(dlg.m_menuFrom.size(), 1u);
    EXPECT_EQ(dlg.m_menuFrom[0], &tree);
    QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QApplication::sendEvent(w, &menuKey);
    EXPECT_EQ(dlg.m_menuFrom.size(), 2u);
    // Deleting the selected item leaves no selection.
    tree.SelectItem(b);
    tree.DeleteItem(b);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  });
}

TEST_F(TreeListTest, ImagesCarryTheirOverlayAndCheckBoxesTheirState) {
  CBitmap strip;
  MakeStrip(strip);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 0));
  ASSERT_EQ(images.Add(&strip, RGB(255, 255, 255)), 0);
  ASSERT_EQ(images.GetImageCount(), 3);
  // Makes image 2, the blue dot, overlay number 1. Items refer to the overlay number, not to the
  // image index.
  ASSERT_TRUE(images.SetOverlayImage(2, 1));
  Run([&](CTreeDlg& dlg) {
    CTreeCtrl& tree = dlg.m_tree;
    tree.SetImageList(&images, TVSIL_NORMAL);
    // Image 0, red, is for the normal state and image 1, green, for the selected one.
    HTREEITEM item = tree.InsertItem("shape", 0, 1);
    HTREEITEM other = tree.InsertItem("other", 0, 1);
    auto iconPixel = [&](QPoint p) {
      return TreeWidget(tree)->topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(p);
    };
    EXPECT_EQ(iconPixel({1, 1}), QColor(255, 0, 0));
    // The third argument limits the change to the overlay bits, so the other state bits stay.
    // Passing 0 with the same mask removes the overlay again.
    tree.SetItemState(item, INDEXTOOVERLAYMASK(1), TVIS_OVERLAYMASK);
    EXPECT_EQ(tree.GetItemState(item, TVIS_OVERLAYMASK), static_cast<UINT>(INDEXTOOVERLAYMASK(1)));
    EXPECT_EQ(iconPixel({1, 1}), QColor(0, 0, 255));   // the overlay's dot
    EXPECT_EQ(iconPixel({10, 10}), QColor(255, 0, 0));  // the image shows through
    tree.SelectItem(item);
    EXPECT_EQ(iconPixel({10, 10}), QColor(0, 255, 0));  // the selected image
    // Selecting another item returns this one to its red image; otherwise the last check would
    // find green.
    tree.SelectItem(other);
    tree.SetItemState(item, 0, TVIS_OVERLAYMASK);
    EXPECT_EQ(iconPixel({1, 1}), QColor(255, 0, 0));

    // The check-box tree of the same dialog.
    auto* checks = static_cast<CTreeCtrl*>(dlg.GetDlgItem(1060));
    ASSERT_NE(checks, nullptr);
    HTREEITEM c = checks->InsertItem("walk");
    EXPECT_FALSE(checks->GetCheck(c));
    checks->SetCheck(c, TRUE);
    EXPECT_TRUE(checks->GetCheck(c));
    // State images count from 1: 1 is an empty box and 2 a checked one.
    EXPECT_EQ(checks->GetItemState(c, TVIS_STATEIMAGEMASK), static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)));
    auto* w = static_cast<QTreeWidget*>(checks->GetQWidget());
    EXPECT_EQ(w->topLevelItem(0)->checkState(0), Qt::Checked);
    // A click on the box clears it.
    const QRect r = w->visualItemRect(w->topLevelItem(0));
    // The press alone toggles the box; no release is sent.
    SendMouse(w->viewport(), QEvent::MouseButtonPress, QPoint(r.left() + 3, r.center().y()), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_FALSE(checks->GetCheck(c));
  });
}

TEST_F(TreeListTest, LabelEditingAsksTheOwnerToKeepTheText) {
  Run([](CTreeDlg& dlg) {
    CTreeCtrl& tree = dlg.m_tree;
    HTREEITEM item = tree.InsertItem("Box");
    CEdit* edit = tree.EditLabel(item);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(tree.GetEditControl(), edit);
    CString text;
    edit->GetWindowText(text);
    EXPECT_STREQ(text, "Box");
    edit->SetWindowText("Cone");
    // FALSE means do not cancel: the owner is asked, and its TRUE lets "Cone" into the item.
    ASSERT_TRUE(tree.EndEditLabelNow(FALSE));
    EXPECT_STREQ(dlg.m_newLabel, "Cone");
    EXPECT_STREQ(tree.GetItemText(item), "Cone");
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    // The owner refuses the next text.
    dlg.m_keepLabel = FALSE;
    tree.EditLabel(item)->SetWindowText("Sphere");
    tree.EndEditLabelNow(FALSE);
    EXPECT_STREQ(tree.GetItemText(item), "Cone");
    // Escape cancels.
    dlg.m_keepLabel = TRUE;
    edit = tree.EditLabel(item);
    edit->SetWindowText("Torus");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(edit->GetQWidget(), &escape);
    EXPECT_TRUE(dlg.m_labelCancelled);
    EXPECT_STREQ(tree.GetItemText(item), "Cone");
    // A click on the selected item's label starts an edit once the time for
    // a double click has passed (waited for, not timed).
    tree.SelectItem(item);
    QTreeWidget* w = TreeWidget(tree);
    const QRect r = w->visualItemRect(w->topLevelItem(0));
    const QPoint onLabel(r.left() + 8, r.center().y());
    SendMouse(w->viewport(), QEvent::MouseButtonPress, onLabel, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w->viewport(), QEvent::MouseButtonRelease, onLabel, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    // Events must be handled while waiting, or the edit could never open. The loop stops as soon
    // as it does; 5000 ms is only the limit after which the check below fails.
    QElapsedTimer waited;
    waited.start();
    while (!tree.GetEditControl() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(tree.GetEditControl(), nullptr);
    tree.EndEditLabelNow(TRUE);
    // Deleting the item ends its edit.
    tree.EditLabel(item);
    tree.DeleteItem(item);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
  });
}

TEST_F(TreeListTest, ADragStartsWithTheItemAndTheCaptureGetsTheMouse) {
  Run([](CTreeDlg& dlg) {
    CTreeCtrl& tree = dlg.m_tree;
    HTREEITEM a = tree.InsertItem("a");
    tree.InsertItem("b");
    QTreeWidget* w = TreeWidget(tree);
    const QRect r = w->visualItemRect(w->topLevelItem(0));
    const QPoint start(r.left() + 3, r.center().y());
    SendMouse(w->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w->viewport(), QEvent::MouseMove, start + QPoint(0, 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg.m_dragged, nullptr);  // not far enough yet
    SendMouse(w->viewport(), QEvent::MouseMove, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    // The item reported is the one that was pressed, wherever the pointer has moved since.
    EXPECT_EQ(dlg.m_dragged, a);
    EXPECT_EQ(CWnd::GetCapture(), &dlg);
    // CreateDragImage hands over a new list that the caller must delete, so it is held by a
    // unique_ptr.
    std::unique_ptr<CImageList> image(tree.CreateDragImage(a));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageCount(), 1);
    ASSERT_TRUE(image->BeginDrag(0, CPoint(0, 0)));
    EXPECT_TRUE(CImageList::DragEnter(&tree, CPoint(5, 5)));
    // With the capture, moves and the release go to the dialog.
    const QPoint over = start + QPoint(10, 30);
    SendMouse(w->viewport(), QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    // Exactly one move: the one that started the drag does not count, because the capture was set
    // while it was being handled. The point arrives in the dialog's coordinates although the event
    // went to the tree's viewport.
    ASSERT_EQ(dlg.m_moves.size(), 1u);
    const QPoint expected = dlg.GetQWidget()->mapFromGlobal(w->viewport()->mapToGlobal(over));
    EXPECT_EQ(dlg.m_moves[0].x, expected.x());
    EXPECT_EQ(dlg.m_moves[0].y, expected.y());
    SendMouse(w->viewport(), QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dlg.m_ups, 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    CImageList::DragLeave(&tree);
    CImageList::EndDrag();
    EXPECT_FALSE(CImageList::IsDragging());
    // Hit tests in the tree's own coordinates.
    UINT flags = 0;
    RECT rect;
    tree.GetItemRect(a, &rect, TRUE);
    EXPECT_EQ(tree.HitTest(CPoint(rect.left + 2, (rect.top + rect.bottom) / 2), &flags), a);
    EXPECT_TRUE(flags & TVHT_ONITEM);
    EXPECT_EQ(tree.HitTest(CPoint(5, -10), &flags), nullptr);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ABOVE));
  });
}

TEST_F(TreeListTest, ReportRowsWithColumnsSelectionAndCheckBoxes) {
  Run([](CTreeDlg& dlg) {
    CListCtrl& list = dlg.m_list;
    EXPECT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(list.InsertColumn(1, "Type", LVCFMT_LEFT, 60), 1);
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 3; ++i) {
      CString name;
      name.Format("node%d", i);
      int row = list.InsertItem(i, name);
      list.SetItemText(row, 1, i == 1 ? "Shape" : "Group");
      list.SetItemData(row, static_cast<DWORD_PTR>(100 + i));
    }
    // Inserting at row 0 moves the others down with their data: node1, stored with 101, goes from
    // row 1 to row 2.
    EXPECT_EQ(list.InsertItem(0, "top"), 0);
    EXPECT_EQ(list.GetItemCount(), 4);
    EXPECT_STREQ(list.GetItemText(2, 1), "Shape");
    EXPECT_EQ(list.FindItemByData(101), 2);
    // A column put in front moves the texts.
    list.InsertColumn(0, "#", LVCFMT_RIGHT, 20);
    EXPECT_STREQ(list.GetItemText(2, 2), "Shape");
    EXPECT_STREQ(list.GetItemText(2, 1), "node1");
    list.DeleteColumn(0);
    EXPECT_STREQ(list.GetItemText(2, 0), "node1");
    // Drops what filling the list may have recorded, so the count below belongs to SetCheck alone.
    dlg.m_listChanges.clear();
    ASSERT_TRUE(list.SetCheck(2, TRUE));
    EXPECT_TRUE(list.GetCheck(2));
    ASSERT_EQ(dlg.m_listChanges.size(), 1u);
    EXPECT_EQ(dlg.m_listChanges[0].iItem, 2);
    EXPECT_EQ(dlg.m_listChanges[0].uNewState & LVIS_STATEIMAGEMASK, static_cast<UINT>(INDEXTOSTATEIMAGEMASK(2)));
    EXPECT_EQ(dlg.m_listChanges[0].uOldState & LVIS_STATEIMAGEMASK, static_cast<UINT>(INDEXTOSTATEIMAGEMASK(1)));
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
    POSITION pos = list.GetFirstSelectedItemPosition();
    ASSERT_NE(pos, nullptr);
    // GetNextSelectedItem returns the current row and moves pos on by reference; pos becomes null
    // after the last selected row.
    EXPECT_EQ(list.GetNextSelectedItem(pos), 3);
    EXPECT_EQ(pos, nullptr);
    EXPECT_TRUE(list.DeleteItem(0));
    // The selection belongs to the row, not to its number: with row 0 gone, the selected row 3 is
    // now row 2.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_FALSE(list.SetItemText(9, 0, "x"));
  });
}

TEST_F(TreeListTest, OwnerDrawnButtonsDrawThroughTheirClass) {
  Run([](CTreeDlg& dlg) {
    QWidget* button = dlg.m_swatch.GetQWidget();
    ASSERT_NE(button, nullptr);
    // grab paints the button into a pixmap right away, so DrawItem has run at least once by the
    // next line. Earlier paints may add to the count, hence no exact number.
    QImage shot = button->grab().toImage();
    EXPECT_GE(dlg.m_swatch.m_draws, 1);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(200, 0, 0));
  });
}

TEST(ImageList, BitmapResourceCutIntoCellsWithAMaskColour) {
  AfxEnsureUiApplication();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage strip(16 * 4 + 5, 16, QImage::Format_RGB32);  // a partial cell at the end is left out
  strip.fill(Qt::white);
  // The dot in cell i sits at (8,8) of that cell with red 10 * i, so each image can be told apart:
  // the one at index 2 must show 20.
  for (int i = 0; i < 4; ++i) strip.setPixelColor(16 * i + 8, 8, QColor(10 * i, 0, 0));
  ASSERT_TRUE(strip.save(dir.filePath("icons.bmp")));
  std::string errors;
  // The bitmap's file name is relative and is looked up in the directory given here.
  AfxParseDialogTemplates("bitmap 185 \"icons.bmp\"\n", "icons.dlg", dir.path().toStdString(), &errors);
  ASSERT_TRUE(errors.empty()) << errors;
  CImageList list;
  ASSERT_TRUE(list.Create(185, 16, 0, RGB(255, 255, 255)));
  EXPECT_EQ(list.GetImageCount(), 4);
  int cx = 0, cy = 0;
  ASSERT_TRUE(list.GetImageSize(cx, cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  const QImage& third = list.GetData()->images[2];
  EXPECT_EQ(qAlpha(third.pixel(0, 0)), 0);  // white is transparent
  EXPECT_EQ(third.pixelColor(8, 8), QColor(20, 0, 0));
  EXPECT_TRUE(list.SetOverlayImage(3, 1));
  // The four images have indexes 0 to 3, so 4 is out of range.
  EXPECT_FALSE(list.SetOverlayImage(4, 2));  // no such image
  EXPECT_FALSE(list.SetOverlayImage(0, 16));  // overlays are 1 to 15
  EXPECT_EQ(list.GetOverlayImage(1), 3);
  EXPECT_TRUE(list.Remove(0));
  EXPECT_EQ(list.GetImageCount(), 3);
  CImageList missing;
  EXPECT_FALSE(missing.Create(999, 16, 0, RGB(255, 255, 255)));
  EXPECT_EQ(missing.GetImageCount(), 0);
}

namespace {
// Places its tree itself on every size change, as the tree windows do.
class CPlacedTreeDlg : public CDialog {
 public:
  CPlacedTreeDlg() : CDialog(510) {}
  void OnSize(UINT, int cx, int cy) override {
    // The tree may not exist yet when a size arrives, hence the test. The height leaves 18 above
    // and 5 below, 23 in all; the width leaves 5 on both sides.
    if (CWnd* tree = GetDlgItem(1059)) tree->MoveWindow(5, 18, cx - 10, cy - 23);
  }
};
}  // namespace

TEST(PlacedControls, AControlThatTheProgramPlacesStaysWhereItWasPut) {
  AfxEnsureUiApplication();
  std::string errors;
  ASSERT_EQ(AfxParseDialogTemplates("dialog 510 \"Node Tree\" sizing\n  tree 1059 width=100 height=80\n"
                                    "  static 10 \"status\"\nend\n",
                                    "placed.dlg", "", &errors),
            1)
      << errors;
  CTestResponder responder;
  CPlacedTreeDlg dlg;
  responder.ExpectDialog(510, [](CDialog& d) {
    d.MoveWindow(0, 0, 300, 260);
    QApplication::processEvents();
    CWnd* tree = d.GetDlgItem(1059);
    RECT r;
    tree->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, while the values to compare with are relative
    // to the dialog's client area.
    d.ScreenToClient(&r);
    RECT client;
    d.GetClientRect(&client);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 18);
    EXPECT_EQ(r.right - r.left, client.right - 10);
    // The layout's next pass (a label that changes its text) leaves it there.
    d.SetDlgItemText(10, "a much longer status text than before");
    // Forces the layout to run now, so the check does not depend on when Qt would have done it.
    d.GetQWidget()->layout()->activate();
    QApplication::processEvents();
    RECT after;
    tree->GetWindowRect(&after);
    d.ScreenToClient(&after);
    EXPECT_EQ(after.left, 5);
    EXPECT_EQ(after.top, 18);
    EXPECT_EQ(after.bottom - after.top, client.bottom - 23);
    d.PressButton(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}
