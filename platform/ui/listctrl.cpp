// The report list over QTreeWidget (flat, with a header).
#include "platform/ui/listctrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include <vector>

#include "platform/ui/qt_bridge.h"

// Shows a report list through a Qt tree widget whose top-level items are the rows. Texts, item
// data, image numbers and check marks live in the tree items, while styles, the image list and the
// last known state of each row live in a record inside the widget, which the methods reach through
// R(). A change of selection or check, by the user or by a setter, ends in SyncStates, which
// compares the rows with their remembered states and sends LVN_ITEMCHANGED for the differences.
// Remembered states are indexed by row, so code that adds or removes rows must change both.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {
// Both roles are stored on column 0. The image number is kept beside the icon so that SetImageList
// can redraw the rows from another list.
enum : int { kData = Qt::UserRole + 1, kImage };

}  // namespace

// The states last reported, to send LVN_ITEMCHANGED with old and new states.
struct ZorvListData {
  // Null only in the fallback record that R() returns when there is no list widget; methods test
  // it before touching rows.
  QTreeWidget* list = nullptr;
  std::vector<UINT> states;
  // While set, SyncStates still records the new states but sends nothing.
  bool quiet = false;
  DWORD style = LVS_REPORT;
  DWORD exStyle = 0;
  // Borrowed, not owned: SetItemImage reads through it, so the image list must outlive its use
  // here.
  CImageList* small = nullptr;
};

namespace {

class ZorvListWidget : public QTreeWidget {
 public:
  explicit ZorvListWidget(QWidget* parent) : QTreeWidget(parent) { data.list = this; }
  ZorvListData data;
  // Looked up anew at each event; null when the widget is not bound to a CListCtrl, and then
  // nothing is sent.
  CListCtrl* Ctrl() const { return dynamic_cast<CListCtrl*>(ZorvWindowBridge::WindowOf(this)); }

 protected:
  // The base class runs first, so Qt has handled the click before the owner hears of it. A double
  // click on empty space reports row -1.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeWidget::mouseDoubleClickEvent(e);
    if (CListCtrl* ctrl = Ctrl()) {
      QTreeWidgetItem* item = itemAt(e->position().toPoint());
      ctrl->NotifyItem(NM_DBLCLK, item ? indexOfTopLevelItem(item) : -1, 0, 0, 0, 0);
    }
  }
  // Every button but the right one counts as NM_CLICK. Qt delivers a release after each press, so
  // a double click reaches the owner as NM_CLICK, NM_DBLCLK, NM_CLICK.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTreeWidget::mouseReleaseEvent(e);
    if (CListCtrl* ctrl = Ctrl()) {
      QTreeWidgetItem* item = itemAt(e->position().toPoint());
      const int row = item ? indexOfTopLevelItem(item) : -1;
      if (e->button() != Qt::RightButton) {
        ctrl->NotifyItem(NM_CLICK, row, 0, 0, 0, 0);
      } else if (ctrl->NotifyItem(NM_RCLICK, row, 0, 0, 0, 0) == 0) {
        // Unless the owner took the click, it hears of a context menu.
        if (CWnd* target = ctrl->GetNotifyTarget()) {
          // The context menu gets screen coordinates, unlike the hit test above, which uses a
          // position within the viewport.
          const QPoint p = e->globalPosition().toPoint();
          target->OnContextMenu(ctrl, CPoint(p.x(), p.y()));
        }
      }
    }
  }
};
}  // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

// The record belongs to the widget and dies with it. The fallback is static because a reference to
// it is returned.
ZorvListData& CListCtrl::R() const {
  if (auto* w = dynamic_cast<ZorvListWidget*>(m_pWidget)) return w->data;
  static ZorvListData none;
  none.list = nullptr;
  return none;
}

DWORD CListCtrl::GetExtendedStyle() const { return R().exStyle; }
DWORD CListCtrl::GetStyle() const { return R().style; }

// Fails if a widget is already attached or the parent has none. The Qt parent owns the new widget.
// The rectangle holds edges, not a size: {10, 20, 110, 70} gives a list of 100 by 50 at (10, 20).
BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (m_pWidget || !pParentWnd || !pParentWnd->GetQWidget()) return FALSE;
  QWidget* list = ZorvMakeListWidget(pParentWnd->GetQWidget(), dwStyle);
  AttachWidget(list, ZorvCtlKind::ListView, nID, pParentWnd);
  list->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (dwStyle & WS_VISIBLE) list->show();
  pParentWnd->RegisterControl(nID, this);
  return TRUE;
}

// Needs no CListCtrl yet: the signal handlers look the control up when they fire, so the widget
// can be built first and attached later.
QWidget* ZorvMakeListWidget(QWidget* pParent, DWORD dwStyle) {
  auto* list = new ZorvListWidget(pParent);
  list->data.style = dwStyle | LVS_REPORT;
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  // Keeps Qt from raising context menu events of its own or passing them to the parent; the
  // right-button release handler reports the menu instead.
  list->setContextMenuPolicy(Qt::PreventContextMenu);
  list->setColumnCount(0);
  list->setHeaderHidden((dwStyle & LVS_NOCOLUMNHEADER) != 0);
  // Otherwise Qt would widen the last column to fill the view, whatever width was set for it.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsClickable(true);
  list->setSelectionMode((dwStyle & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QObject::connect(list, &QTreeWidget::itemSelectionChanged, [list] {
    if (CListCtrl* ctrl = list->Ctrl()) ctrl->SyncStates();
  });
  // Fires for any data change of an item, but the check box sits on column 0, so other columns are
  // ignored. A change that leaves the state alone makes SyncStates find no difference.
  QObject::connect(list, &QTreeWidget::itemChanged, [list](QTreeWidgetItem*, int column) {
    if (CListCtrl* ctrl = list->Ctrl(); ctrl && column == 0) ctrl->SyncStates();
  });
  QObject::connect(list->header(), &QHeaderView::sectionClicked, [list](int column) {
    if (CListCtrl* ctrl = list->Ctrl()) ctrl->NotifyItem(LVN_COLUMNCLICK, -1, column, 0, 0, 0);
  });
  return list;
}

// Delivery is synchronous, so the header may live on the caller's stack. The result stays 0 when
// there is no target or the handler leaves it alone.
LRESULT CListCtrl::SendNotify(UINT nCode, NMHDR* pHeader) {
  pHeader->hwndFrom = m_hWnd;
  pHeader->idFrom = m_nID;
  pHeader->code = nCode;
  LRESULT result = 0;
  if (CWnd* target = GetNotifyTarget()) target->OnNotify(m_nID, pHeader, &result);
  return result;
}

// The item data travels along in lParam; row -1 (no item) carries 0. The fields not set here stay
// zero.
LRESULT CListCtrl::NotifyItem(UINT nCode, int nItem, int nSubItem, UINT uNew, UINT uOld, UINT uChanged) {
  NMITEMACTIVATE nm{};
  nm.iItem = nItem;
  nm.iSubItem = nSubItem;
  nm.uNewState = uNew;
  nm.uOldState = uOld;
  nm.uChanged = uChanged;
  nm.lParam = nItem >= 0 ? static_cast<LPARAM>(GetItemData(nItem)) : 0;
  return SendNotify(nCode, &nm.hdr);
}

namespace {
// Packs a row's live state into LVIS_ bits. The check box is a state image number in bits 12 to
// 15: 1 for unchecked, 2 for checked. A selected, focused and checked row gives 0x0002 | 0x0001 |
// 0x2000 = 0x2003.
UINT StateOf(const QTreeWidgetItem* item, bool checks) {
  UINT state = item->isSelected() ? LVIS_SELECTED : 0;
  if (item->treeWidget() && item->treeWidget()->currentItem() == item) state |= LVIS_FOCUSED;
  if (checks) state |= INDEXTOSTATEIMAGEMASK(item->checkState(0) == Qt::Checked ? 2 : 1);
  return state;
}
}  // namespace

void CListCtrl::SyncStates() {
  QTreeWidget* list = R().list;
  if (!list) return;
  const bool checks = (R().exStyle & LVS_EX_CHECKBOXES) != 0;
  auto& states = R().states;
  // Rows without a remembered state start from 0.
  states.resize(static_cast<size_t>(list->topLevelItemCount()), 0);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const UINT now = StateOf(list->topLevelItem(i), checks);
    const UINT before = states[static_cast<size_t>(i)];
    // Recorded before the notification goes out, so a handler that changes the list and comes back
    // into this method does not have the same change reported twice.
    states[static_cast<size_t>(i)] = now;
    // Ticking an unselected, unfocused row gives old state 0x1000 and new state 0x2000.
    if (now != before && !R().quiet) NotifyItem(LVN_ITEMCHANGED, i, 0, now, before, LVIF_STATE);
  }
}

// A negative or too large nCol appends. The last parameter is ignored: a sub-item number is simply
// the column's index.
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int) {
  QTreeWidget* list = R().list;
  if (!list) return -1;
  const int count = list->columnCount();
  const int index = (nCol < 0 || nCol > count) ? count : nCol;
  QTreeWidgetItem* header = list->headerItem();
  QStringList titles;
  for (int i = 0; i < count; ++i) titles << header->text(i);
  titles.insert(index, StripMnemonic(ToQ(lpszColumnHeading)));
  list->setColumnCount(count + 1);
  list->setHeaderLabels(titles);
  // The rows' texts move with their columns.
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    // Runs from the right so that no text is overwritten before it has moved. With three columns
    // and index 1, column 3 takes the text of 2, then 2 takes that of 1, and 1 is blanked.
    for (int c = count; c > index; --c) item->setText(c, item->text(c - 1));
    if (index > 0 || count == 0) item->setText(index, QString());
  }
  Qt::Alignment align = nFormat == LVCFMT_RIGHT ? Qt::AlignRight : nFormat == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
  header->setTextAlignment(index, align | Qt::AlignVCenter);
  // The default of -1 leaves Qt's own width.
  if (nWidth > 0) list->setColumnWidth(index, nWidth);
  return index;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
  QTreeWidget* list = R().list;
  if (!list || nCol < 0 || nCol >= list->columnCount()) return FALSE;
  const int count = list->columnCount();
  QStringList titles;
  for (int i = 0; i < count; ++i)
    if (i != nCol) titles << list->headerItem()->text(i);
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    // Only texts shift, from left to right: deleting column 1 of 4 copies 2 to 1 and 3 to 2, and
    // the last column is then dropped. Item data, image and check mark stay on column 0.
    for (int c = nCol; c + 1 < count; ++c) item->setText(c, item->text(c + 1));
  }
  list->setColumnCount(count - 1);
  list->setHeaderLabels(titles);
  return TRUE;
}

int CListCtrl::GetColumnCount() const { return R().list ? R().list->columnCount() : 0; }

BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
  QTreeWidget* list = R().list;
  if (!list || nCol < 0 || nCol >= list->columnCount()) return FALSE;
  // Any negative width asks Qt to fit the column to its contents.
  if (cx < 0)
    list->resizeColumnToContents(nCol);
  else
    list->setColumnWidth(nCol, cx);
  return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const {
  QTreeWidget* list = R().list;
  return list && nCol >= 0 && nCol < list->columnCount() ? list->columnWidth(nCol) : 0;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(nItem, lpszItem, -1); }

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  QTreeWidget* list = R().list;
  if (!list) return -1;
  // A row needs at least one column to hold its text.
  if (list->columnCount() == 0) list->setColumnCount(1);
  const int count = list->topLevelItemCount();
  const int index = (nItem < 0 || nItem > count) ? count : nItem;
  auto* item = new QTreeWidgetItem;
  item->setText(0, ToQ(lpszItem));
  item->setData(0, kData, QVariant::fromValue<qulonglong>(0));
  item->setData(0, kImage, nImage);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (R().exStyle & LVS_EX_CHECKBOXES) flags |= Qt::ItemIsUserCheckable;
  item->setFlags(flags);
  // Inserting a row is not a state change, so nothing may be reported until its remembered state
  // is in place.
  R().quiet = true;
  {
    const QSignalBlocker block(list);
    if (R().exStyle & LVS_EX_CHECKBOXES) item->setCheckState(0, Qt::Unchecked);
    list->insertTopLevelItem(index, item);
  }
  // Inserted at the same index as the row, so the states behind it move along. Otherwise the next
  // SyncStates would compare the later rows with their neighbours' states and report changes that
  // never happened.
  R().states.insert(R().states.begin() + index, StateOf(item, (R().exStyle & LVS_EX_CHECKBOXES) != 0));
  R().quiet = false;
  // The icon is made last, since SetItemImage finds the item by its row.
  SetItemImage(index, nImage);
  return index;
}

BOOL CListCtrl::DeleteItem(int nItem) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return FALSE;
  R().quiet = true;
  {
    const QSignalBlocker block(list);
    // Taking the item out of the tree passes its ownership here, so it must be deleted. Whatever
    // the item data refers to is left to the caller.
    delete list->takeTopLevelItem(nItem);
  }
  if (nItem < static_cast<int>(R().states.size())) R().states.erase(R().states.begin() + nItem);
  R().quiet = false;
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  QTreeWidget* list = R().list;
  if (!list) return FALSE;
  const QSignalBlocker block(list);
  // Removes the rows only; the columns and their titles stay.
  list->clear();
  R().states.clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const { return R().list ? R().list->topLevelItemCount() : 0; }

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount() || nSubItem < 0) return FALSE;
  if (nSubItem >= list->columnCount() && nSubItem > 0) return FALSE;
  // Setting a text raises itemChanged, which must not lead to a state comparison.
  const QSignalBlocker block(list);
  list->topLevelItem(nItem)->setText(nSubItem, ToQ(lpszText));
  return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount() || nSubItem < 0) return CString();
  return FromQ(list->topLevelItem(nItem)->text(nSubItem));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return FALSE;
  const QSignalBlocker block(list);
  list->topLevelItem(nItem)->setData(0, kData, QVariant::fromValue<qulonglong>(dwData));
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return 0;
  return static_cast<DWORD_PTR>(list->topLevelItem(nItem)->data(0, kData).toULongLong());
}

// Linear search; with duplicates the first row wins. New rows have data 0, so looking for 0 finds
// the first row whose data was never set.
int CListCtrl::FindItemByData(DWORD_PTR dwData) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemData(i) == dwData) return i;
  return -1;
}

BOOL CListCtrl::SetItemImage(int nItem, int nImage) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return FALSE;
  const QSignalBlocker block(list);
  QTreeWidgetItem* item = list->topLevelItem(nItem);
  // Stored even when no image list is set yet, so that a later SetImageList can draw it.
  item->setData(0, kImage, nImage);
  ZorvImageListData* images = R().small ? R().small->GetData() : nullptr;
  QImage picture = images ? images->Compose(nImage, 0) : QImage();
  item->setIcon(0, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
  // The icon size holds for the whole widget, not for this row alone.
  if (images) list->setIconSize(QSize(images->cx, images->cy));
  return TRUE;
}

// Replaces all extended styles rather than adding to them, and returns the former ones.
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
  DWORD old = R().exStyle;
  R().exStyle = dwNewStyle;
  QTreeWidget* list = R().list;
  if (!list) return old;
  const bool checks = (dwNewStyle & LVS_EX_CHECKBOXES) != 0;
  R().quiet = true;
  {
    const QSignalBlocker block(list);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      Qt::ItemFlags flags = item->flags();
      item->setFlags(checks ? (flags | Qt::ItemIsUserCheckable) : (flags & ~Qt::ItemIsUserCheckable));
      // Only when check boxes are newly switched on; if they were on already, the rows keep their
      // marks.
      if (checks && !(old & LVS_EX_CHECKBOXES)) item->setCheckState(0, Qt::Unchecked);
      // Qt draws a box as long as an item has a check state, so clearing the flag alone would
      // leave it visible.
      if (!checks) item->setData(0, Qt::CheckStateRole, QVariant());
    }
  }
  list->setAllColumnsShowFocus((dwNewStyle & LVS_EX_FULLROWSELECT) != 0);
  // Runs while still quiet: the step from no box (0) to unchecked (0x1000) is recorded for each
  // row but not reported.
  SyncStates();
  R().quiet = false;
  return old;
}

// FALSE also when the row does not exist or the list has no check boxes.
BOOL CListCtrl::GetCheck(int nItem) const {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount() || !(R().exStyle & LVS_EX_CHECKBOXES)) return FALSE;
  return list->topLevelItem(nItem)->checkState(0) == Qt::Checked;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount() || !(R().exStyle & LVS_EX_CHECKBOXES)) return FALSE;
  {
    const QSignalBlocker block(list);
    list->topLevelItem(nItem)->setCheckState(0, fCheck ? Qt::Checked : Qt::Unchecked);
  }
  // As on Windows, setting the check from the program is reported too.
  SyncStates();
  return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return 0;
  return StateOf(list->topLevelItem(nItem), (R().exStyle & LVS_EX_CHECKBOXES) != 0) & nMask;
}

// Row -1 applies the change to all rows. nMask chooses which state bits are touched.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  QTreeWidget* list = R().list;
  if (!list || nItem < -1 || nItem >= list->topLevelItemCount()) return FALSE;
  {
    const QSignalBlocker block(list);
    for (int i = (nItem < 0 ? 0 : nItem); i < (nItem < 0 ? list->topLevelItemCount() : nItem + 1); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      if (nMask & LVIS_SELECTED) {
        // Drops the old selection first, so that a single-selection list ends with at most one
        // selected row.
        if ((nState & LVIS_SELECTED) && list->selectionMode() == QAbstractItemView::SingleSelection)
          list->clearSelection();
        item->setSelected((nState & LVIS_SELECTED) != 0);
      }
      if ((nMask & LVIS_FOCUSED) && (nState & LVIS_FOCUSED))
        list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
      // 0x2000 shifted by 12 is 2 and checks the row; any other image number, such as 1 from
      // 0x1000, unchecks it.
      if ((nMask & LVIS_STATEIMAGEMASK) && (R().exStyle & LVS_EX_CHECKBOXES))
        item->setCheckState(0, ((nState & LVIS_STATEIMAGEMASK) >> 12) == 2 ? Qt::Checked : Qt::Unchecked);
    }
  }
  // One comparison after all rows are set, so handlers see the final states.
  SyncStates();
  return TRUE;
}

UINT CListCtrl::GetSelectedCount() const {
  QTreeWidget* list = R().list;
  return list ? static_cast<UINT>(list->selectedItems().size()) : 0;
}

// Looks strictly after nItem. With both flags a row must be selected and focused; with LVNI_ALL
// the next row is returned.
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
  QTreeWidget* list = R().list;
  if (!list) return -1;
  for (int i = nItem + 1; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if ((nFlags & LVNI_SELECTED) && !item->isSelected()) continue;
    if ((nFlags & LVNI_FOCUSED) && list->currentItem() != item) continue;
    return i;
  }
  return -1;
}

// A position is the row number plus one, because null must mean the end: row 0 becomes 1.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  const int first = GetNextItem(-1, LVNI_SELECTED);
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(first + 1));
}

// Returns the row in pos and moves pos to the next selected one. With rows 2 and 5 selected, pos
// goes 3, 6, null. It holds a row number, so inserting or deleting rows during the walk shifts
// what it refers to.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  const int item = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  const int next = GetNextItem(item, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
  return item;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
  QTreeWidget* list = R().list;
  if (!list || nItem < 0 || nItem >= list->topLevelItemCount()) return FALSE;
  list->scrollToItem(list->topLevelItem(nItem));
  return TRUE;
}

// State image lists are not kept; the other types share one slot. The rows are redrawn from their
// stored image numbers. The former list is returned, not deleted.
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  CImageList* old = R().small;
  if (nImageListType == LVSIL_STATE) return nullptr;
  R().small = pImageList;
  for (int i = 0; i < GetItemCount(); ++i)
    SetItemImage(i, R().list->topLevelItem(i)->data(0, kImage).toInt());
  return old;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return nImageListType == LVSIL_STATE ? nullptr : R().small;
}
