// The tree control over QTreeWidget.
#include "platform/ui/treectrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"

// Drives a QTreeWidget behind the MFC tree interface and asks or tells the owner window through
// OnNotify. Handles are serial numbers that a map in ZorvTreeData resolves to Qt items, so the
// handle of a deleted item finds nothing. Mouse and key events of the widget go to the control,
// which changes selection, expansion and labels as the owner's answers allow. Item values sit in
// data roles on column 0, and Refresh turns them into icon, font, colours and check mark. The
// owner may delete items inside a notification, so ChangeSelection and EndEditLabelNow look
// handles up again after sending one.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

// Data roles on column 0 of an item. kSerial is the number behind the HTREEITEM and has to equal
// the item's key in ZorvTreeData::items.
enum Role : int {
  kSerial = Qt::UserRole + 1,
  kTreeItemData,
  kTreeItemImage,
  kSelImage,
  kState,  // overlay, state image, bold, drop highlight, cut
};

// The state bits kept under kState. TVIS_EXPANDED and TVIS_SELECTED are left out because Qt holds
// them itself; Describe adds them from the live item, so there is no second copy to fall out of
// step.
constexpr UINT kStoredStates = TVIS_OVERLAYMASK | TVIS_STATEIMAGEMASK | TVIS_BOLD | TVIS_DROPHILITED | TVIS_CUT;

// These predefined handles name positions rather than items, so Item must not look them up.
bool IsSpecial(HTREEITEM h) {
  return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT;
}

class ZorvTreeWidget;

}  // namespace

// The state behind one tree control, held inside its widget and gone with it. The map and the Qt
// tree have to change together: InsertItem adds to both, DeleteItem and DeleteAllItems remove from
// both.
struct ZorvTreeData {
  QTreeWidget* tree = nullptr;
  std::map<ULONG_PTR, QTreeWidgetItem*> items;
  // Starts at 1 because serial 0 would be a null handle. It only counts up, so an old handle does
  // not come to name a newer item.
  ULONG_PTR next = 1;
  // The image lists are not deleted here. Refresh reads this one, so the caller has to keep it
  // alive while it is set.
  CImageList* normal = nullptr;
  CImageList* state = nullptr;
  DWORD style = 0;
  HTREEITEM dropHilite = nullptr;
  // Label editing.
  QLineEdit* editor = nullptr;
  // One CEdit serves the label edits in turn: EditLabel attaches it to the new line editor and
  // EndEditLabelNow detaches it.
  CEdit edit;
  HTREEITEM editing = nullptr;
  // True while EndEditLabelNow runs, so that a focus change or a call from the owner's handler
  // does not end the same edit twice.
  bool ending = false;

  // Gives null for a null, predefined or deleted handle, which is how the control's methods detect
  // a handle they can't use.
  QTreeWidgetItem* Item(HTREEITEM h) const {
    if (!h || IsSpecial(h)) return nullptr;
    auto it = items.find(reinterpret_cast<ULONG_PTR>(h));
    return it == items.end() ? nullptr : it->second;
  }
  static HTREEITEM Handle(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(item->data(0, kSerial).toULongLong()));
  }
  // Takes a whole branch out of the map, children first. It has to run before the item is deleted,
  // because Qt deletes the children along with their parent and the map would keep pointers to
  // them.
  void Forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    if (Handle(item) == dropHilite) dropHilite = nullptr;
    items.erase(static_cast<ULONG_PTR>(item->data(0, kSerial).toULongLong()));
  }
};

namespace {

// The tree widget: mouse and keys go through the control so that its owner
// can refuse selection changes and see drags, clicks and keys.
class ZorvTreeWidget : public QTreeWidget {
 public:
  explicit ZorvTreeWidget(QWidget* parent) : QTreeWidget(parent) { data.tree = this; }
  ZorvTreeData data;
  // Null while no CTreeCtrl is attached to the widget. Presses, double clicks and keys then fall
  // back to Qt's own handling, and moves and releases have no effect.
  CTreeCtrl* Ctrl() const { return dynamic_cast<CTreeCtrl*>(ZorvWindowBridge::WindowOf(this)); }
  using QTreeWidget::indexFromItem;
  using QTreeWidget::itemFromIndex;

 protected:
  // Selects through UserSelect instead of Qt's handler, so that the owner can refuse. A right
  // press only remembers the item, for a right drag or a context menu, and leaves the selection as
  // it is.
  void mousePressEvent(QMouseEvent* e) override {
    CTreeCtrl* ctrl = Ctrl();
    if (!ctrl) return QTreeWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    m_pressItem = nullptr;
    m_dragged = false;
    if (item) {
      const QRect r = visualItemRect(item);
      if (pos.x() < r.left()) {
        // The indent and the expand button.
        if (item->childCount()) ctrl->Expand(ZorvTreeData::Handle(item), TVE_TOGGLE);
        return;
      }
      // The check box zone is the indicator width plus 4 pixels: with r.left() at 40 and an
      // indicator of 16, x from 40 to 59 toggles the box. Returning here leaves m_pressItem null,
      // so no drag can follow and the selection stays.
      if ((item->flags() & Qt::ItemIsUserCheckable) && pos.x() < r.left() + style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4) {
        ctrl->UserChecked(ZorvTreeData::Handle(item));
        return;
      }
    }
    if (e->button() == Qt::LeftButton) {
      // A click on the label of the item that is selected already starts
      // editing it, once the time for a double click has passed.
      m_editPending = item && (ctrl->GetStyle() & TVS_EDITLABELS) &&
                      ZorvTreeData::Handle(item) == ctrl->GetSelectedItem();
      // The selected item was compared before UserSelect runs below, so the click that selects an
      // item does not also open its editor.
      if (m_editPending) {
        const HTREEITEM h = ZorvTreeData::Handle(item);
        // The handle is captured rather than the item pointer, since the item may be deleted
        // before the timer fires. With the widget as context, Qt drops the call if the widget is
        // destroyed first.
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this, h] {
          if (!m_editPending) return;
          m_editPending = false;
          if (CTreeCtrl* c = Ctrl(); c && c->IsItem(h) && c->GetSelectedItem() == h) c->EditLabel(h);
        });
      }
      if (item) ctrl->UserSelect(ZorvTreeData::Handle(item), TVC_BYMOUSE);
      m_pressItem = item;
      m_pressPos = pos;
      // Sent after the selection has been dealt with, and for clicks on empty space too.
      ctrl->NotifySimple(NM_CLICK);
    } else if (e->button() == Qt::RightButton) {
      m_pressItem = item;
      m_pressPos = pos;
    }
  }
  // Reports a drag at most once for a press, as soon as the pointer has moved far enough, counted
  // along both axes together: with a start distance of 10, 6 across and 4 down is enough. Qt's
  // handler is not called, so it starts no drag or selection of its own.
  void mouseMoveEvent(QMouseEvent* e) override {
    CTreeCtrl* ctrl = Ctrl();
    if (!ctrl || !m_pressItem || m_dragged) return;
    if ((e->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragged = true;
    m_editPending = false;
    const bool right = (e->buttons() & Qt::RightButton) != 0;
    // The press position is in viewport coordinates. The owner gets it relative to the control,
    // which is also what HitTest takes.
    const QPoint p = mapFromGlobal(viewport()->mapToGlobal(m_pressPos));
    ctrl->BeginDragFrom(ZorvTreeData::Handle(m_pressItem), POINT{p.x(), p.y()}, right);
  }
  // A right release without a drag sends NM_RCLICK first. Only a zero answer lets the context menu
  // request follow, with the pointer's screen position.
  void mouseReleaseEvent(QMouseEvent* e) override {
    CTreeCtrl* ctrl = Ctrl();
    if (ctrl && e->button() == Qt::RightButton && !m_dragged) {
      NMHDR hdr{};
      if (ctrl->SendNotify(NM_RCLICK, &hdr) == 0) {
        CWnd* target = ctrl->GetNotifyTarget();
        if (target) target->OnContextMenu(ctrl, CPoint(e->globalPosition().toPoint().x(), e->globalPosition().toPoint().y()));
      }
    }
    m_pressItem = nullptr;
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    CTreeCtrl* ctrl = Ctrl();
    if (!ctrl) return QTreeWidget::mouseDoubleClickEvent(e);
    // The first press of the pair may have started the edit timer; clearing the flag makes that
    // timer do nothing.
    m_editPending = false;
    QTreeWidgetItem* item = itemAt(e->position().toPoint());
    NMHDR hdr{};
    // A nonzero answer means that the owner has dealt with the double click, so the branch is not
    // toggled.
    if (ctrl->SendNotify(NM_DBLCLK, &hdr) == 0 && item && item->childCount())
      ctrl->Expand(ZorvTreeData::Handle(item), TVE_TOGGLE);
  }
  // Works in two steps: it translates the Qt key to a virtual key code and tells the owner, then
  // acts on the tree. Vertical keys move the selection, left and right fold or walk the branches,
  // and F2 edits the label.
  void keyPressEvent(QKeyEvent* e) override {
    CTreeCtrl* ctrl = Ctrl();
    if (!ctrl) return QTreeWidget::keyPressEvent(e);
    WORD vk = 0;
    CursorAction action = MoveDown;
    bool move = true;
    switch (e->key()) {
      case Qt::Key_Up: vk = VK_UP; action = MoveUp; break;
      case Qt::Key_Down: vk = VK_DOWN; action = MoveDown; break;
      case Qt::Key_Home: vk = VK_HOME; action = MoveHome; break;
      case Qt::Key_End: vk = VK_END; action = MoveEnd; break;
      case Qt::Key_PageUp: vk = VK_PRIOR; action = MovePageUp; break;
      case Qt::Key_PageDown: vk = VK_NEXT; action = MovePageDown; break;
      case Qt::Key_Left: vk = VK_LEFT; move = false; break;
      case Qt::Key_Right: vk = VK_RIGHT; move = false; break;
      case Qt::Key_Delete: vk = VK_DELETE; move = false; break;
      case Qt::Key_F2: vk = VK_F1 + 1; move = false; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: vk = VK_RETURN; move = false; break;
      case Qt::Key_Menu: {
        // The menu key asks for a context menu as a message first, then the
        // owner gets it at no point (-1, -1), as from the keyboard.
        MSG msg{};
        msg.message = WM_CONTEXTMENU;
        msg.hwnd = ZorvWindowBridge::HandleOf(this);
        msg.lParam = MAKELONG(0xFFFF, 0xFFFF);
        if (!ZorvWindowBridge::PreTranslate(this, msg))
          if (CWnd* target = ctrl->GetNotifyTarget()) target->OnContextMenu(ctrl, CPoint(-1, -1));
        return;
      }
      default:
        // Letters and function keys run consecutively in both numberings, so the offset carries
        // over: Qt::Key_F5 gives VK_F1 + 4. A key outside both ranges leaves vk at 0 and sends no
        // notification.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) vk = static_cast<WORD>('A' + (e->key() - Qt::Key_A));
        else if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F24) vk = static_cast<WORD>(VK_F1 + (e->key() - Qt::Key_F1));
        move = false;
        break;
    }
    if (vk) ctrl->KeyDown(vk);
    // Read after KeyDown, because the owner's handler may have changed the selection or deleted
    // the item.
    HTREEITEM selected = ctrl->GetSelectedItem();
    if (move) {
      // moveCursor only works out the target row. The selection itself changes in UserSelect, once
      // the owner has agreed.
      QModelIndex target = moveCursor(action, e->modifiers());
      if (target.isValid()) ctrl->UserSelect(ZorvTreeData::Handle(itemFromIndex(target)), TVC_BYKEYBOARD);
      return;
    }
    if (vk == VK_LEFT && selected) {
      // An expanded item is collapsed first; the next press then goes to its parent. At a
      // collapsed top-level item the key does nothing but is still used up.
      if (ctrl->GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED)
        ctrl->Expand(selected, TVE_COLLAPSE);
      else if (HTREEITEM parent = ctrl->GetParentItem(selected))
        ctrl->UserSelect(parent, TVC_BYKEYBOARD);
      return;
    }
    if (vk == VK_RIGHT && selected) {
      // The mirror of the left key: a collapsed branch opens first, and the next press goes to its
      // first child.
      if (!(ctrl->GetItemState(selected, TVIS_EXPANDED) & TVIS_EXPANDED) && ctrl->ItemHasChildren(selected))
        ctrl->Expand(selected, TVE_EXPAND);
      else if (HTREEITEM child = ctrl->GetChildItem(selected))
        ctrl->UserSelect(child, TVC_BYKEYBOARD);
      return;
    }
    if (vk == VK_F1 + 1 && selected && (ctrl->GetStyle() & TVS_EDITLABELS)) {
      ctrl->EditLabel(selected);
      return;
    }
    // Keys that the tree has no use for, such as Delete or Return, go on to the parent widget
    // after the owner has been notified.
    e->ignore();
  }

 private:
  QTreeWidgetItem* m_pressItem = nullptr;
  QPoint m_pressPos;
  bool m_dragged = false;
  bool m_editPending = false;
};

// Ends a label edit on Escape.
class EditorKeys : public QObject {
 public:
  // The editor is the Qt parent of this filter, so both are freed together.
  EditorKeys(CTreeCtrl* ctrl, QObject* editor) : QObject(editor), m_ctrl(ctrl) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      m_ctrl->EndEditLabelNow(TRUE);
      // Escape is used up here, so it does not travel on to the editor or its parents.
      return true;
    }
    return false;
  }
  CTreeCtrl* m_ctrl;
};

}  // namespace

CTreeCtrl::CTreeCtrl() = default;
CTreeCtrl::~CTreeCtrl() = default;

// A control without a tree widget gets a shared record whose tree is null. Item lookups then find
// nothing and methods that test the tree give up early, so callers need no check of their own for
// a missing widget.
ZorvTreeData& CTreeCtrl::D() const {
  if (auto* w = dynamic_cast<ZorvTreeWidget*>(m_pWidget)) return w->data;
  static ZorvTreeData none;
  none.tree = nullptr;
  return none;
}

// Builds the widget and switches off the Qt behaviour that the control takes over. The style is
// kept in the data, where GetStyle, InsertItem and BeginDragFrom read it.
QWidget* ZorvMakeTreeWidget(QWidget* pParent, DWORD dwStyle) {
  auto* tree = new ZorvTreeWidget(pParent);
  tree->data.style = dwStyle;
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  // Qt must not open its own item editor: EditLabel places one itself after asking the owner.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setRootIsDecorated((dwStyle & TVS_LINESATROOT) != 0 || (dwStyle & TVS_HASBUTTONS) != 0);
  tree->setItemsExpandable(true);
  // mouseDoubleClickEvent does this instead, so that the owner's answer to NM_DBLCLK can prevent
  // it.
  tree->setExpandsOnDoubleClick(false);
  // GetVisibleCount relies on this too, as it takes the height of the first row for all rows.
  tree->setUniformRowHeights(true);
  // Right clicks go to the owner as NM_RCLICK and then WM_CONTEXTMENU.
  tree->setContextMenuPolicy(Qt::PreventContextMenu);
  // Qt emits this whenever an item becomes expanded, so clicks, keys, Expand and EnsureVisible all
  // report to the owner from this one place. An item that was expanded already gives no signal.
  QObject::connect(tree, &QTreeWidget::itemExpanded, [tree](QTreeWidgetItem* item) {
    NMTREEVIEW nm{};
    nm.action = TVE_EXPAND;
    nm.itemNew.hItem = ZorvTreeData::Handle(item);
    if (CTreeCtrl* ctrl = tree->Ctrl()) ctrl->SendNotify(TVN_ITEMEXPANDED, &nm.hdr);
  });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, [tree](QTreeWidgetItem* item) {
    NMTREEVIEW nm{};
    nm.action = TVE_COLLAPSE;
    nm.itemNew.hItem = ZorvTreeData::Handle(item);
    if (CTreeCtrl* ctrl = tree->Ctrl()) ctrl->SendNotify(TVN_ITEMEXPANDED, &nm.hdr);
  });
  return tree;
}

// Fails if the control has a widget already or the parent has none.
BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (m_pWidget || !pParentWnd || !pParentWnd->GetQWidget()) return FALSE;
  QWidget* tree = ZorvMakeTreeWidget(pParentWnd->GetQWidget(), dwStyle);
  AttachWidget(tree, ZorvCtlKind::Tree, nID, pParentWnd);
  // A RECT excludes its right and bottom edges, so the differences are the size: left 10 and right
  // 110 give a width of 100.
  tree->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (dwStyle & WS_VISIBLE) tree->show();
  pParentWnd->RegisterControl(nID, this);
  return TRUE;
}

DWORD CTreeCtrl::GetStyle() const { return D().style; }

// Fills in the header and returns the owner's answer, or 0 when there is no owner. For most
// requests here 0 means go ahead, but for TVN_ENDLABELEDIT only a nonzero answer keeps the new
// text. Callers pass the header inside a larger structure, which the owner reads according to the
// code.
LRESULT CTreeCtrl::SendNotify(UINT nCode, NMHDR* pHeader) {
  pHeader->hwndFrom = m_hWnd;
  pHeader->idFrom = m_nID;
  pHeader->code = nCode;
  LRESULT result = 0;
  if (CWnd* target = GetNotifyTarget()) target->OnNotify(m_nID, pHeader, &result);
  return result;
}

void CTreeCtrl::NotifySimple(UINT nCode) {
  NMHDR hdr{};
  SendNotify(nCode, &hdr);
}

// ------------------------------------------------------------------ items

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(lpszItem, -1, -1, hParent, hInsertAfter);
}

// Works out the index among the siblings, builds the item with its data roles, and only then puts
// it into the tree and the map. An unknown parent makes the call fail, while an unknown
// hInsertAfter just appends.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  QTreeWidget* tree = D().tree;
  if (!tree || !m_pWidget) return nullptr;
  QTreeWidgetItem* parent = nullptr;
  if (hParent && hParent != TVI_ROOT) {
    parent = D().Item(hParent);
    if (!parent) return nullptr;
  }
  const int count = parent ? parent->childCount() : tree->topLevelItemCount();
  auto childAt = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
  const QString text = ToQ(lpszItem);
  int index = count;
  if (hInsertAfter == TVI_FIRST) {
    index = 0;
  } else if (hInsertAfter == TVI_SORT) {
    // Steps past the siblings whose text is less or equal, ignoring case, so an equal text goes
    // after those present. With Apple and pear there, Banana passes Apple, stops at pear and gets
    // index 1. This relies on the siblings being in order already.
    index = 0;
    while (index < count && QString::compare(childAt(index)->text(0), text, Qt::CaseInsensitive) <= 0) ++index;
  } else if (hInsertAfter && hInsertAfter != TVI_LAST) {
    QTreeWidgetItem* after = D().Item(hInsertAfter);
    // An item that is no child of the parent puts the new one last.
    // Appending after the last child is the common case (a tree filled in
    // order): it needs no search among the siblings.
    if (after && after->parent() == parent)
      index = count > 0 && childAt(count - 1) == after
                  ? count
                  : (parent ? parent->indexOfChild(after) : tree->indexOfTopLevelItem(after)) + 1;
  }
  auto* item = new QTreeWidgetItem;
  // The serial goes into the item and, below, into the map as its key; Handle and Item depend on
  // the two being equal.
  const ULONG_PTR serial = D().next++;
  item->setData(0, kSerial, QVariant::fromValue<qulonglong>(serial));
  item->setData(0, kTreeItemData, QVariant::fromValue<qulonglong>(0));
  item->setData(0, kTreeItemImage, nImage);
  item->setData(0, kSelImage, nSelectedImage);
  item->setData(0, kState, 0u);
  item->setText(0, text);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // State image 1 is the unchecked box and 2 the checked one, as GetCheck and SetCheck use them.
  // The flag is also what mousePressEvent and Refresh test for.
  if (D().style & TVS_CHECKBOXES) {
    flags |= Qt::ItemIsUserCheckable;
    item->setData(0, kState, static_cast<uint>(INDEXTOSTATEIMAGEMASK(1)));
  }
  item->setFlags(flags);
  {
    const QSignalBlocker block(tree);
    if (parent)
      parent->insertChild(index, item);
    else
      tree->insertTopLevelItem(index, item);
  }
  D().items[serial] = item;
  HTREEITEM h = reinterpret_cast<HTREEITEM>(serial);
  // Needs the map entry, because Refresh finds the item by its handle.
  Refresh(h);
  return h;
}

bool CTreeCtrl::IsItem(HTREEITEM hItem) const { return D().Item(hItem) != nullptr; }

// Removes an item with its whole branch; a null handle or TVI_ROOT empties the tree. The steps go
// from the outside in: end a label edit, drop the selection, clear the map, and delete the Qt
// items last.
BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
  QTreeWidget* tree = D().tree;
  if (!tree) return FALSE;
  if (hItem == TVI_ROOT || !hItem) return DeleteAllItems();
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  // The edit is cancelled if the edited item is the one to be deleted or lies below it, which the
  // walk up the parents finds. It happens while the item still exists, so the owner's end-of-edit
  // notification can describe it.
  if (D().editing) {
    QTreeWidgetItem* edited = D().Item(D().editing);
    for (QTreeWidgetItem* p = edited; p; p = p->parent())
      if (p == item) EndEditLabelNow(TRUE);
  }
  const QSignalBlocker block(tree);
  // A selection inside the deleted branch goes with it.
  for (QTreeWidgetItem* p = tree->currentItem(); p; p = p->parent()) {
    // Clearing the current item beforehand keeps Qt from moving it to a neighbour when the row
    // goes. The owner gets no selection notification for this.
    if (p == item) {
      tree->setCurrentItem(nullptr);
      tree->clearSelection();
      break;
    }
  }
  D().Forget(item);
  delete item;
  return TRUE;
}

// The edit ends first, while its item exists. The map and the drop highlight are cleared along
// with the Qt items, as both would otherwise refer to deleted ones.
BOOL CTreeCtrl::DeleteAllItems() {
  QTreeWidget* tree = D().tree;
  if (!tree) return FALSE;
  if (D().editing) EndEditLabelNow(TRUE);
  const QSignalBlocker block(tree);
  tree->clear();
  D().items.clear();
  D().dropHilite = nullptr;
  return TRUE;
}

// Counts the items of all levels, expanded or not, since the map holds one entry for each.
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(D().items.size()); }

HTREEITEM CTreeCtrl::GetRootItem() const {
  QTreeWidget* tree = D().tree;
  return tree && tree->topLevelItemCount() ? ZorvTreeData::Handle(tree->topLevelItem(0)) : nullptr;
}

// A null handle or TVI_ROOT stands for the invisible root, whose first child is the first
// top-level item.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
  if (!hItem || hItem == TVI_ROOT) return GetRootItem();
  QTreeWidgetItem* item = D().Item(hItem);
  return item && item->childCount() ? ZorvTreeData::Handle(item->child(0)) : nullptr;
}

namespace {
// Finds the item's index among its siblings and moves by step, giving null past either end.
// Top-level items have no parent item, so the tree itself is asked for them. The index is searched
// for anew on each call, which adds up when long lists are walked.
QTreeWidgetItem* Sibling(QTreeWidget* tree, QTreeWidgetItem* item, int step) {
  QTreeWidgetItem* parent = item->parent();
  const int index = (parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item)) + step;
  const int count = parent ? parent->childCount() : tree->topLevelItemCount();
  if (index < 0 || index >= count) return nullptr;
  return parent ? parent->child(index) : tree->topLevelItem(index);
}
}  // namespace

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item ? ZorvTreeData::Handle(Sibling(D().tree, item, 1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item ? ZorvTreeData::Handle(Sibling(D().tree, item, -1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  // A top-level item has no parent item, which Handle turns into a null handle.
  return item ? ZorvTreeData::Handle(item->parent()) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const {
  switch (nCode) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(hItem);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(hItem);
    case TVGN_PARENT: return GetParentItem(hItem);
    case TVGN_CHILD: return GetChildItem(hItem);
    case TVGN_FIRSTVISIBLE: return GetFirstVisibleItem();
    case TVGN_NEXTVISIBLE: return GetNextVisibleItem(hItem);
    case TVGN_PREVIOUSVISIBLE: return GetPrevVisibleItem(hItem);
    case TVGN_DROPHILITE: return GetDropHilightItem();
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
  }
}

HTREEITEM CTreeCtrl::GetFirstVisibleItem() const {
  QTreeWidget* tree = D().tree;
  if (!tree) return nullptr;
  // The point lies just inside the top left corner of the viewport. If no item is found there, the
  // first top-level item is given instead.
  QTreeWidgetItem* item = tree->itemAt(QPoint(1, 1));
  if (!item && tree->topLevelItemCount()) item = tree->topLevelItem(0);
  return ZorvTreeData::Handle(item);
}

HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  // itemBelow follows the rows as displayed: it enters expanded branches and skips collapsed ones.
  // The row found may be scrolled out of view.
  return item ? ZorvTreeData::Handle(D().tree->itemBelow(item)) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item ? ZorvTreeData::Handle(D().tree->itemAbove(item)) : nullptr;
}

UINT CTreeCtrl::GetVisibleCount() const {
  QTreeWidget* tree = D().tree;
  if (!tree) return 0;
  // Counts whole rows: a viewport 100 high with rows of 18 gives 5. Without a usable first row the
  // font height plus 2 is taken, which also keeps the divisor above zero.
  int row = tree->topLevelItemCount() ? tree->visualItemRect(tree->topLevelItem(0)).height() : 0;
  if (row <= 0) row = tree->fontMetrics().height() + 2;
  return static_cast<UINT>(tree->viewport()->height() / row);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item && item->childCount() > 0;
}

// ------------------------------------------------------------------ selection

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  QTreeWidget* tree = D().tree;
  if (!tree) return nullptr;
  QTreeWidgetItem* item = tree->currentItem();
  // Qt can have a current item that is not selected, so both are tested.
  return item && item->isSelected() ? ZorvTreeData::Handle(item) : nullptr;
}

namespace {
// Fills a TVITEM for the owner from the stored roles and the live Qt item. With a null or deleted
// handle the parameter and the state stay 0, so it can be called for no selection as well.
void Describe(const ZorvTreeData& data, HTREEITEM h, TVITEM& out) {
  out = TVITEM{};
  out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  out.hItem = h;
  if (QTreeWidgetItem* item = data.Item(h)) {
    out.lParam = static_cast<LPARAM>(item->data(0, kTreeItemData).toULongLong());
    // Joins the stored bits with the two that Qt keeps: a bold item (0x10) that is expanded (0x20)
    // gives 0x30.
    out.state = item->data(0, kState).toUInt() | (item->isExpanded() ? TVIS_EXPANDED : 0) |
                (item->isSelected() ? TVIS_SELECTED : 0);
  }
}
}  // namespace

// The common path of selections by mouse, keyboard and code. It asks with TVN_SELCHANGING, looks
// the item up again, changes the Qt selection and reports with TVN_SELCHANGED. It returns false
// only without a tree or when the owner refuses; a null handle clears the selection.
bool CTreeCtrl::ChangeSelection(HTREEITEM hItem, UINT nAction) {
  QTreeWidget* tree = D().tree;
  if (!tree) return false;
  HTREEITEM old = GetSelectedItem();
  // Selecting the selected item again succeeds without a notification.
  if (old == hItem) return true;
  NMTREEVIEW nm{};
  nm.action = nAction;
  Describe(D(), old, nm.itemOld);
  Describe(D(), hItem, nm.itemNew);
  if (SendNotify(TVN_SELCHANGING, &nm.hdr) != 0) return false;
  // The owner may have deleted items meanwhile.
  QTreeWidgetItem* item = D().Item(hItem);
  {
    // The widget's own signals stay quiet here; the owner hears of the change through the
    // notifications of this method.
    const QSignalBlocker block(tree);
    if (item) {
      tree->setCurrentItem(item);
      item->setSelected(true);
    } else {
      tree->clearSelection();
      tree->setCurrentItem(nullptr);
    }
  }
  // Both items are redrawn because a selected item may show a different image. The old one may
  // have been deleted by the owner, hence the test.
  if (IsItem(old)) Refresh(old);
  if (item) Refresh(hItem);
  // Described again because the states have changed since the first notification. The new item is
  // what is really selected now, which is none if the owner deleted the target.
  Describe(D(), old, nm.itemOld);
  Describe(D(), GetSelectedItem(), nm.itemNew);
  SendNotify(TVN_SELCHANGED, &nm.hdr);
  return true;
}

bool CTreeCtrl::UserSelect(HTREEITEM hItem, UINT nAction) {
  if (hItem && !IsItem(hItem)) return false;
  return ChangeSelection(hItem, nAction);
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
  if (hItem && !IsItem(hItem)) return FALSE;
  return ChangeSelection(hItem, TVC_UNKNOWN) ? TRUE : FALSE;
}

// Moves the drop highlight, of which there is at most one through this method: the old item loses
// its state bit before the new one gets it. A null handle just removes the highlight.
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem) {
  if (hItem && !IsItem(hItem)) return FALSE;
  HTREEITEM old = D().dropHilite;
  D().dropHilite = nullptr;
  if (IsItem(old)) SetItemState(old, 0, TVIS_DROPHILITED);
  if (hItem) SetItemState(hItem, TVIS_DROPHILITED, TVIS_DROPHILITED);
  D().dropHilite = hItem;
  return TRUE;
}

HTREEITEM CTreeCtrl::GetDropHilightItem() const { return D().dropHilite; }

// ------------------------------------------------------------------ item values

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item ? FromQ(item->text(0)) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  item->setText(0, ToQ(lpszItem));
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  QTreeWidgetItem* item = D().Item(hItem);
  return item ? static_cast<DWORD_PTR>(item->data(0, kTreeItemData).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  item->setData(0, kTreeItemData, QVariant::fromValue<qulonglong>(dwData));
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  // Without an image list these are still the stored indexes; the lists matter only to Refresh.
  nImage = item->data(0, kTreeItemImage).toInt();
  nSelectedImage = item->data(0, kSelImage).toInt();
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  item->setData(0, kTreeItemImage, nImage);
  item->setData(0, kSelImage, nSelectedImage);
  Refresh(hItem);
  return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
  TVITEM tv;
  Describe(D(), hItem, tv);
  return IsItem(hItem) ? (tv.state & nStateMask) : 0;
}

// Changes only the bits named in the mask. Stored bits are merged into kState, while expansion and
// selection go through Expand and SelectItem and so notify the owner.
BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  const UINT stored = nStateMask & kStoredStates;
  UINT state = item->data(0, kState).toUInt();
  // For example, state 0x1010 (unchecked, bold) with new state 0x2000 and mask 0xF000 keeps 0x0010
  // and becomes 0x2010 (checked, bold).
  state = (state & ~stored) | (nState & stored);
  item->setData(0, kState, state);
  if (nStateMask & TVIS_EXPANDED) Expand(hItem, (nState & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
  if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED)) SelectItem(hItem);
  if (nStateMask & TVIS_DROPHILITED) D().dropHilite = (nState & TVIS_DROPHILITED) ? hItem : nullptr;
  // Goes by the handle, not by the item pointer above, because the owner may have deleted the item
  // during a notification.
  Refresh(hItem);
  return TRUE;
}

// Fills only the fields that the mask asks for, except that asking for either image fills both.
BOOL CTreeCtrl::GetItem(TVITEM* pItem) const {
  if (!pItem || !IsItem(pItem->hItem)) return FALSE;
  TVITEM tv;
  Describe(D(), pItem->hItem, tv);
  // A state mask of 0 is taken as a request for all bits.
  if (pItem->mask & TVIF_STATE) pItem->state = tv.state & (pItem->stateMask ? pItem->stateMask : 0xFFFFFFFF);
  if (pItem->mask & TVIF_PARAM) pItem->lParam = tv.lParam;
  if (pItem->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) GetItemImage(pItem->hItem, pItem->iImage, pItem->iSelectedImage);
  if ((pItem->mask & TVIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
    CString text = GetItemText(pItem->hItem);
    // Leaves room for the terminating zero: a buffer of 8 gets at most 7 characters, and a longer
    // text is cut.
    int n = text.GetLength() < pItem->cchTextMax - 1 ? text.GetLength() : pItem->cchTextMax - 1;
    for (int i = 0; i < n; ++i) pItem->pszText[i] = text[i];
    pItem->pszText[n] = 0;
  }
  return TRUE;
}

// The state comes last, because setting it can notify the owner, who then finds text, data and
// images up to date.
BOOL CTreeCtrl::SetItem(TVITEM* pItem) {
  if (!pItem || !IsItem(pItem->hItem)) return FALSE;
  if (pItem->mask & TVIF_TEXT) SetItemText(pItem->hItem, pItem->pszText);
  if (pItem->mask & TVIF_PARAM) SetItemData(pItem->hItem, static_cast<DWORD_PTR>(pItem->lParam));
  if (pItem->mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
    // SetItemImage sets both images, so the present pair is read first and only the one named in
    // the mask is replaced.
    int image = 0, selected = 0;
    GetItemImage(pItem->hItem, image, selected);
    if (pItem->mask & TVIF_IMAGE) image = pItem->iImage;
    if (pItem->mask & TVIF_SELECTEDIMAGE) selected = pItem->iSelectedImage;
    SetItemImage(pItem->hItem, image, selected);
  }
  if (pItem->mask & TVIF_STATE) SetItemState(pItem->hItem, pItem->state, pItem->stateMask);
  return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const {
  // The state image index sits in bits 12 to 15: 0x2000 >> 12 is 2, the checked box.
  return ((GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) == 2) ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck) {
  return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
}

void CTreeCtrl::UserChecked(HTREEITEM hItem) {
  if (!IsItem(hItem)) return;
  // The box changes before NM_CLICK is sent, so an owner that calls GetCheck in its handler reads
  // the new value.
  SetCheck(hItem, !GetCheck(hItem));
  NMHDR hdr{};
  SendNotify(NM_CLICK, &hdr);
}

// Derives the look of an item from its stored values and its selection. Nothing does this
// automatically: it has to be called after a change of state bits, images or selection, or the
// display keeps the old look.
void CTreeCtrl::Refresh(HTREEITEM hItem) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return;
  const UINT state = item->data(0, kState).toUInt();
  const bool selected = item->isSelected();
  const int image = (selected ? item->data(0, kSelImage) : item->data(0, kTreeItemImage)).toInt();
  // The overlay index sits in bits 8 to 11, so 0x0200 gives overlay 2.
  const int overlay = static_cast<int>((state & TVIS_OVERLAYMASK) >> 8);
  ZorvImageListData* images = D().normal ? D().normal->GetData() : nullptr;
  QImage picture = images ? images->Compose(image, overlay) : QImage();
  // The item keeps its own copy of the composed picture, so a later change inside the image list
  // shows only after another Refresh.
  item->setIcon(0, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
  if (D().tree && images) D().tree->setIconSize(QSize(images->cx, images->cy));
  QFont font = item->font(0);
  font.setBold((state & TVIS_BOLD) != 0);
  item->setFont(0, font);
  if (D().tree) {
    const QPalette pal = D().tree->palette();
    if (state & TVIS_DROPHILITED) {
      item->setBackground(0, pal.highlight());
      item->setForeground(0, pal.highlightedText());
    } else {
      // An empty brush gives the colours back to the widget's defaults.
      item->setBackground(0, QBrush());
      item->setForeground(0, QBrush());
    }
  }
  if (item->flags() & Qt::ItemIsUserCheckable) {
    // Qt draws the box from its own check state, which just mirrors the stored state image. The
    // stored bits are the ones that count.
    const UINT stateImage = (state & TVIS_STATEIMAGEMASK) >> 12;
    item->setCheckState(0, stateImage == 2 ? Qt::Checked : Qt::Unchecked);
  }
}

// ------------------------------------------------------------------ layout

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  bool expand = nCode == TVE_EXPAND || (nCode == TVE_TOGGLE && !item->isExpanded());
  // Only the three plain codes are accepted. For these the call gives TRUE even if the item was in
  // the wanted state already.
  if (nCode != TVE_EXPAND && nCode != TVE_COLLAPSE && nCode != TVE_TOGGLE) return FALSE;
  item->setExpanded(expand);
  return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  // Opens the ancestors but not the item itself. Each one that was collapsed sends
  // TVN_ITEMEXPANDED to the owner.
  for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
  D().tree->scrollToItem(item);
  return TRUE;
}

// Null or TVI_ROOT starts at the top level. Handles stay valid, because sorting moves the Qt items
// without replacing them.
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) {
  QTreeWidget* tree = D().tree;
  if (!tree) return FALSE;
  if (!hItem || hItem == TVI_ROOT) {
    tree->sortItems(0, Qt::AscendingOrder);
    return TRUE;
  }
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item) return FALSE;
  item->sortChildren(0, Qt::AscendingOrder);
  return TRUE;
}

// Gives the rectangle relative to the control, not to the viewport. It fails for an item without a
// place on display, such as one in a collapsed branch.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item || !lpRect) return FALSE;
  QTreeWidget* tree = D().tree;
  QRect r = tree->visualItemRect(item);
  if (!r.isValid()) return FALSE;
  // The whole row is wanted. QRect includes its right edge, so in a viewport 200 wide that edge is
  // 199 and the width 200; the RECT below is built from the width and so excludes its edge.
  if (!bTextOnly) r.setLeft(0), r.setRight(tree->viewport()->width() - 1);
  const QPoint topLeft = tree->viewport()->mapTo(tree, r.topLeft());
  *lpRect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + r.width(), topLeft.y() + r.height()};
  return TRUE;
}

// Translates the point to the viewport, finds the row and then tells the part of the row by x
// alone. TVHT_NOWHERE remains if there is no row at that height.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  UINT flags = TVHT_NOWHERE;
  HTREEITEM found = nullptr;
  QTreeWidget* tree = D().tree;
  if (tree) {
    const QPoint vp = tree->viewport()->mapFrom(tree, QPoint(pt.x, pt.y));
    if (vp.y() < 0) {
      flags = TVHT_ABOVE;
    } else if (vp.y() >= tree->viewport()->height()) {
      flags = TVHT_BELOW;
    } else if (QTreeWidgetItem* item = tree->itemAt(vp)) {
      found = ZorvTreeData::Handle(item);
      const QRect r = tree->visualItemRect(item);
      // Example: r.left() 40, an icon 16 wide and a text of 50 pixels. The icon zone then runs
      // from 40 to 59, the label from 60 to 115, and the rest of the row lies to the right. Left
      // of 40 is the button, if the item has children and x is within one indentation, or else the
      // indent.
      const int icon = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
      const int text = tree->fontMetrics().horizontalAdvance(item->text(0)) + 6;
      if (vp.x() < r.left())
        flags = item->childCount() && vp.x() >= r.left() - tree->indentation() ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
      else if (vp.x() < r.left() + icon)
        flags = TVHT_ONITEMICON;
      else if (vp.x() < r.left() + icon + text)
        flags = TVHT_ONITEMLABEL;
      else
        flags = TVHT_ONITEMRIGHT;
    }
  }
  if (pFlags) *pFlags = flags;
  return found;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const {
  if (!pHitTestInfo) return nullptr;
  pHitTestInfo->hItem = HitTest(CPoint(pHitTestInfo->pt.x, pHitTestInfo->pt.y), &pHitTestInfo->flags);
  return pHitTestInfo->hItem;
}

// Returns the previous list without deleting it, so it stays the caller's to free.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  CImageList*& slot = nImageListType == TVSIL_STATE ? D().state : D().normal;
  CImageList* old = slot;
  slot = pImageList;
  // Items carry their own composed icons, so each has to be rebuilt from the new list.
  for (auto& [serial, item] : D().items) Refresh(reinterpret_cast<HTREEITEM>(serial));
  return old;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
  return nImageListType == TVSIL_STATE ? D().state : D().normal;
}

// ------------------------------------------------------------------ label editing

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item || !D().tree) return nullptr;
  // An edit in progress is ended and offered for saving first. The owner's handler may delete the
  // new item on that occasion, so it is looked up again.
  if (D().editing) EndEditLabelNow(FALSE);
  item = D().Item(hItem);
  if (!item) return nullptr;
  NMTVDISPINFO di{};
  Describe(D(), hItem, di.item);
  CString text = GetItemText(hItem);
  di.item.pszText = const_cast<LPTSTR>(text.GetString());
  // A nonzero answer refuses the edit, and no editor has been created by then.
  if (SendNotify(TVN_BEGINLABELEDIT, &di.hdr) != 0) return nullptr;
  QTreeWidget* tree = D().tree;
  tree->scrollToItem(item);
  QRect r = tree->visualItemRect(item);
  const int icon = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
  auto* editor = new QLineEdit(item->text(0), tree->viewport());
  // The editor covers the label beside the icon but is at least 80 pixels wide: an item rectangle
  // of 60 with 20 for the icon would leave only 40.
  editor->setGeometry(r.left() + icon, r.top(), qMax(80, r.width() - icon), r.height());
  editor->installEventFilter(new EditorKeys(this, editor));
  D().editor = editor;
  D().editing = hItem;
  D().edit.AttachWidget(editor, ZorvCtlKind::Edit, 0, this);
  QObject::connect(editor, &QLineEdit::returnPressed, [this] { EndEditLabelNow(FALSE); });
  // This comes on loss of focus as well as after Return. After Return the edit has ended already
  // and the editor pointer is null, so the test avoids a second end.
  QObject::connect(editor, &QLineEdit::editingFinished, [this] {
    if (D().editor && !D().ending) EndEditLabelNow(FALSE);
  });
  editor->selectAll();
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  return &D().edit;
}

CEdit* CTreeCtrl::GetEditControl() const { return D().editor ? &D().edit : nullptr; }

// Ends the edit in progress, if there is one, with TRUE for cancel. The edit state is cleared and
// the editor hidden before the owner is asked, so its handler finds no edit running.
BOOL CTreeCtrl::EndEditLabelNow(BOOL fCancelWithoutSave) {
  if (!D().editor || D().ending) return FALSE;
  D().ending = true;
  QLineEdit* editor = D().editor;
  HTREEITEM hItem = D().editing;
  CString text = FromQ(editor->text());
  NMTVDISPINFO di{};
  Describe(D(), hItem, di.item);
  di.item.mask |= TVIF_TEXT;
  // A null text tells the owner that the edit was cancelled. Otherwise the pointer refers to the
  // local string, which lasts until this method returns.
  di.item.pszText = fCancelWithoutSave ? nullptr : const_cast<LPTSTR>(text.GetString());
  D().editor = nullptr;
  D().editing = nullptr;
  D().edit.DetachWidget();
  editor->hide();
  // Deleted later because this can run inside a signal or key event of the editor itself.
  editor->deleteLater();
  const LRESULT keep = SendNotify(TVN_ENDLABELEDIT, &di.hdr);
  // The new label is stored only on a nonzero answer. An owner that does not answer
  // TVN_ENDLABELEDIT keeps the old text, and the item must still exist after its handler.
  if (!fCancelWithoutSave && keep && IsItem(hItem)) SetItemText(hItem, text);
  D().ending = false;
  // Hands the keyboard back to the tree, so that arrow keys work on after the edit.
  if (D().tree) D().tree->setFocus(Qt::OtherFocusReason);
  return TRUE;
}

// ------------------------------------------------------------------ drag

void CTreeCtrl::BeginDragFrom(HTREEITEM hItem, POINT pt, bool bRight) {
  // Only reports the start of a drag; moving and dropping are up to the owner. TVS_DISABLEDRAGDROP
  // suppresses the report.
  if (!IsItem(hItem) || (D().style & TVS_DISABLEDRAGDROP)) return;
  NMTREEVIEW nm{};
  Describe(D(), hItem, nm.itemNew);
  nm.ptDrag = pt;
  SendNotify(bRight ? TVN_BEGINRDRAG : TVN_BEGINDRAG, &nm.hdr);
}

// Draws icon and label side by side on a transparent picture and returns it as the one image of a
// new list. The control does not keep the list, so the caller has to free it.
CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem) {
  QTreeWidgetItem* item = D().Item(hItem);
  if (!item || !D().tree) return nullptr;
  QTreeWidget* tree = D().tree;
  const QFontMetrics metrics(tree->font());
  const QSize icon = item->icon(0).isNull() ? QSize(0, 0) : tree->iconSize();
  // An icon 16 wide and a text of 40 give 16 + 4 + 40 + 4 = 64. Without an icon its gap goes too,
  // leaving 44.
  const int width = icon.width() + (icon.width() ? 4 : 0) + metrics.horizontalAdvance(item->text(0)) + 4;
  const int height = qMax(icon.height(), metrics.height()) + 2;
  auto* list = new CImageList;
  list->Create(width, height, ILC_COLOR32 | ILC_MASK, 1, 0);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Centred vertically: with a picture 20 high, an icon of 16 starts at 2.
  if (icon.width()) p.drawPixmap(0, (height - icon.height()) / 2, item->icon(0).pixmap(icon));
  p.setPen(tree->palette().text().color());
  p.setFont(tree->font());
  p.drawText(QRect(icon.width() + (icon.width() ? 4 : 0), 0, width, height), Qt::AlignVCenter | Qt::AlignLeft,
             item->text(0));
  // The painter has to finish before the picture is copied into the list.
  p.end();
  list->GetData()->images.push_back(image);
  return list;
}

// The owner's answer is ignored, so the tree goes on to act on the key in either case.
void CTreeCtrl::KeyDown(WORD wVKey) {
  NMTVKEYDOWN nm{};
  nm.wVKey = wVKey;
  SendNotify(TVN_KEYDOWN, &nm.hdr);
}
