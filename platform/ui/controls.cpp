// The control classes over their widgets.
#include "platform/ui/controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>

#include "platform/ui/gdi.h"
#include "platform/ui/qt_bridge.h"

// Maps the MFC control calls onto Qt widgets. Each control method casts m_pWidget to the Qt class
// it needs; if that fails, because there is no widget or it is of another kind, the call does
// nothing or returns an error or neutral value. The methods keep no state of their own, since
// text, selection and positions live in the widget. Setters of check marks, lists, sliders and
// scroll bars block the widget's signals, so that changes made by the program do not look like the
// user's, while Click and text replacement let them through.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

// Case-insensitive comparison of ASCII letters, as the list controls sort.
int CompareNoCase(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive); }

bool StartsWithNoCase(const QString& text, const QString& prefix) {
  return text.startsWith(prefix, Qt::CaseInsensitive);
}

// A search over n entries starting after nStartAfter and wrapping round.
template <class Text>
int FindEntry(int n, int nStartAfter, Text textAt, const QString& wanted, bool exact) {
  if (n <= 0) return -1;
  // The entry at nStartAfter is tried last. With five entries and a start of 3 the order is 4, 0,
  // 1, 2, 3; a start of -1, or one out of range, begins at 0. Starting no lower than -1 keeps the
  // remainder below from going negative.
  int start = (nStartAfter < -1 || nStartAfter >= n) ? -1 : nStartAfter;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    QString t = textAt(i);
    // A search by prefix or by whole text, both ignoring case. The first match in the wrapped
    // order wins, so repeating a search from the last hit steps through the matches.
    if (exact ? CompareNoCase(t, wanted) == 0 : StartsWithNoCase(t, wanted)) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- CStatic

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
  if (auto* label = qobject_cast<QLabel*>(m_pWidget)) {
    // The label gets its own pixmap made from the image, so drawing into the bitmap later shows
    // only after another SetBitmap. A handle without an image clears the label.
    if (QImage* image = CBitmap::ImageFromHandle(hBitmap))
      label->setPixmap(QPixmap::fromImage(*image));
    else
      label->clear();
  }
  // Null in every case: callers do not get the previous bitmap back and must keep track of it
  // themselves.
  return nullptr;
}

// ---------------------------------------------------------------- CButton

int CButton::GetCheck() const {
  // Check boxes are tested first because they are QAbstractButtons too, and the general branch
  // below knows only two states.
  if (auto* check = qobject_cast<QCheckBox*>(m_pWidget)) {
    switch (check->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  // A plain push button is not checkable and so reports unchecked.
  if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget))
    return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  if (auto* check = qobject_cast<QCheckBox*>(m_pWidget)) {
    const QSignalBlocker block(check);
    if (nCheck == BST_INDETERMINATE) {
      // The box stays three-state afterwards, even when a later call checks or clears it, so the
      // user's clicks can then reach the indeterminate state as well.
      check->setTristate(true);
      check->setCheckState(Qt::PartiallyChecked);
    } else {
      check->setCheckState(nCheck ? Qt::Checked : Qt::Unchecked);
    }
    return;
  }
  if (auto* radio = qobject_cast<QRadioButton*>(m_pWidget)) {
    const QSignalBlocker block(radio);
    QButtonGroup* group = radio->group();
    // Only clearing needs the detour. Checking a button in an exclusive group works directly, and
    // the group clears the one checked before.
    if (!nCheck && group && group->exclusive()) {
      // An exclusive group cannot be left without a checked button otherwise.
      group->setExclusive(false);
      radio->setChecked(false);
      // Exclusiveness has to come back at once, or the user could check several buttons of the
      // group.
      group->setExclusive(true);
    } else {
      radio->setChecked(nCheck != 0);
    }
  }
}

HBITMAP CButton::SetBitmap(HBITMAP hBitmap) {
  if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
    if (QImage* image = CBitmap::ImageFromHandle(hBitmap)) {
      QPixmap pixmap = QPixmap::fromImage(*image);
      button->setIcon(QIcon(pixmap));
      // Without this Qt would scale the picture down to the style's usual icon size.
      button->setIconSize(pixmap.size());
    } else {
      button->setIcon(QIcon());
    }
  }
  return nullptr;
}

void CButton::Click() {
  if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
    // Signals are left on here: a click from the program is meant to have the same effects as one
    // from the user. A disabled button ignores it.
    if (button->isEnabled()) button->click();
  }
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

namespace {
// A button that paints through its owner (WM_DRAWITEM).
class ZorvOwnerDrawButton : public QAbstractButton {
 public:
  explicit ZorvOwnerDrawButton(QWidget* parent) : QAbstractButton(parent) {}
  // Reports the present size as the wanted one, so the button keeps the size it was given; it has
  // no content of its own to measure.
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    CWnd* control = ZorvWindowBridge::WindowOf(this);
    // The drawing is done by the window that receives the control's notifications. Without a
    // control or such a window nothing is painted.
    CWnd* owner = control ? control->GetNotifyTarget() : nullptr;
    if (!owner) return;
    // Must live until OnDrawItem returns, since the owner draws through its handle.
    CPaintDC dc(control);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(control->GetDlgCtrlID());
    // Each paint asks for the whole button, also when just the focus or pressed state changed, so
    // the owner need not handle partial actions.
    dis.itemAction = ODA_DRAWENTIRE;
    // The states are read at paint time and combined: a checked button held down reports
    // ODS_SELECTED together with ODS_CHECKED.
    if (isDown()) dis.itemState |= ODS_SELECTED;
    if (!isEnabled()) dis.itemState |= ODS_DISABLED;
    if (hasFocus()) dis.itemState |= ODS_FOCUS;
    if (isChecked()) dis.itemState |= ODS_CHECKED;
    dis.hwndItem = control->GetSafeHwnd();
    dis.hDC = dc.GetSafeHdc();
    // In the button's own coordinates, with right and bottom just past the last pixel.
    dis.rcItem = RECT{0, 0, width(), height()};
    owner->OnDrawItem(static_cast<int>(dis.CtlID), &dis);
  }
};
}  // namespace

QWidget* ZorvMakeOwnerDrawButton(QWidget* pParent) {
  auto* button = new ZorvOwnerDrawButton(pParent);
  // Lets the button take the focus by Tab as well as by click, so that the owner can be told of
  // ODS_FOCUS. The parent widget owns the button.
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

// ---------------------------------------------------------------- CEdit

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) {
    const int n = static_cast<int>(line->text().size());
    // A negative start removes the selection whatever the end is. In both branches a negative or
    // too large end means the end of the text, so SetSel(0, -1) selects everything.
    if (nStartChar < 0) {
      line->deselect();
      return;
    }
    int end = (nEndChar < 0 || nEndChar > n) ? n : nEndChar;
    int start = nStartChar > n ? n : nStartChar;
    // Qt wants a length here, not an end. In a text of 5 characters, SetSel(2, 10) gives end 5 and
    // length 3.
    line->setSelection(start, end - start);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    QTextCursor cursor = plain->textCursor();
    // Qt counts a closing paragraph mark even in an empty document, so the last usable position is
    // one less. A line break counts as one position.
    const int n = plain->document()->characterCount() - 1;
    if (nStartChar < 0) {
      cursor.clearSelection();
    } else {
      int start = nStartChar > n ? n : nStartChar;
      int end = (nEndChar < 0 || nEndChar > n) ? n : nEndChar;
      // The first call moves both ends of the selection to the start; the second keeps the anchor
      // there and takes the caret to the end.
      cursor.setPosition(start);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    // textCursor() returned a copy, so the change shows only once it is handed back.
    plain->setTextCursor(cursor);
  }
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  nStartChar = nEndChar = 0;
  if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) {
    if (line->hasSelectedText()) {
      nStartChar = line->selectionStart();
      nEndChar = nStartChar + static_cast<int>(line->selectedText().size());
    } else {
      // Without a selection both values are the caret's position, which callers can recognise by
      // their being equal.
      nStartChar = nEndChar = line->cursorPosition();
    }
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    QTextCursor cursor = plain->textCursor();
    // Qt returns these in ascending order, also when the user selected backwards.
    nStartChar = cursor.selectionStart();
    nEndChar = cursor.selectionEnd();
  }
}

void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL) {
  if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) {
    // Both widgets replace the selected text, or insert at the caret when there is none. Signals
    // are not blocked, so change notices run as for typing.
    line->insert(ToQ(lpszNewText));
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    plain->insertPlainText(ToQ(lpszNewText));
  }
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
  if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) line->setReadOnly(bReadOnly != FALSE);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) plain->setReadOnly(bReadOnly != FALSE);
  else return FALSE;
  return TRUE;
}

void CEdit::LimitText(int nChars) {
  // Zero or less goes back to 32767, Qt's default for a line edit. Multi-line edits are not
  // limited here.
  if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) line->setMaxLength(nChars > 0 ? nChars : 32767);
}

void CEdit::SetTabStops(int cxEachStop) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    int baseX = 0, baseY = 0;
    GetDialogBaseUnits(baseX, baseY);
    // Stops come in dialog units, of which four make one base width, while Qt wants pixels: 16
    // units with a base width of 8 give 32 pixels.
    plain->setTabStopDistance(cxEachStop * baseX / 4.0);
  }
}

void CEdit::ScrollCaret() {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) plain->ensureCursorVisible();
}

int CEdit::GetLineCount() const {
  // Counts paragraphs, so a long line that is wrapped on screen counts once, and an empty text
  // gives 1.
  if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) return plain->document()->blockCount();
  return m_pWidget ? 1 : 0;
}

// ---------------------------------------------------------------- CComboBox

int CComboBox::AddString(LPCTSTR lpszString) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  const QSignalBlocker block(combo);
  QString text = ToQ(lpszString);
  int index = combo->count();
  // The property on the widget decides on sorting. Equal texts are passed over, so a duplicate
  // lands behind the earlier one: "banana" added to "Apple", "Banana", "Pear" gets index 2. This
  // assumes that the entries are already in order.
  if (combo->property("zorvSorted").toBool()) {
    index = 0;
    while (index < combo->count() && CompareNoCase(combo->itemText(index), text) <= 0) ++index;
  }
  // Noted before the insertion because Qt makes the first entry of an empty combo box current by
  // itself. An entry inserted at or before the selected one shifts it: with 2 selected, inserting
  // at 1 makes it 3.
  int selected = combo->currentIndex();
  combo->insertItem(index, text);
  // Adding never changes which entry is selected.
  combo->setCurrentIndex(selected >= index && selected >= 0 ? selected + 1 : selected);
  if (selected < 0) combo->setCurrentIndex(-1);
  return index;
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  const QSignalBlocker block(combo);
  // The position is taken as given, even in a sorted box; a negative or too large one appends.
  int index = (nIndex < 0 || nIndex > combo->count()) ? combo->count() : nIndex;
  int selected = combo->currentIndex();
  combo->insertItem(index, ToQ(lpszString));
  combo->setCurrentIndex(selected >= index && selected >= 0 ? selected + 1 : selected);
  return index;
}

int CComboBox::DeleteString(UINT nIndex) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo || static_cast<int>(nIndex) >= combo->count()) return CB_ERR;
  const QSignalBlocker block(combo);
  combo->removeItem(static_cast<int>(nIndex));
  // Returns how many entries remain, not the index that was removed.
  return combo->count();
}

void CComboBox::ResetContent() {
  if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
    const QSignalBlocker block(combo);
    combo->clear();
    combo->setCurrentIndex(-1);
  }
}

int CComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  return combo->currentIndex() < 0 ? CB_ERR : combo->currentIndex();
}

int CComboBox::SetCurSel(int nSelect) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  const QSignalBlocker block(combo);
  // Passing -1 is the way to clear the selection, and it returns CB_ERR although it has worked.
  // The edit text is emptied too, so that no old entry stays visible.
  if (nSelect < 0 || nSelect >= combo->count()) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(QString());
    return CB_ERR;
  }
  combo->setCurrentIndex(nSelect);
  return nSelect;
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  // Emptied first, so a bad index or missing widget leaves an empty string and not the caller's
  // old text.
  rString.Empty();
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (combo && nIndex >= 0 && nIndex < combo->count()) rString = FromQ(combo->itemText(nIndex));
}

int CComboBox::GetLBText(int nIndex, LPTSTR lpszText) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo || nIndex < 0 || nIndex >= combo->count() || !lpszText) return CB_ERR;
  CString text;
  GetLBText(nIndex, text);
  // Runs up to and including the length so that the closing zero is copied. The buffer must hold
  // GetLBTextLen + 1 bytes; no size is passed in to check against.
  for (int i = 0; i <= text.GetLength(); ++i) lpszText[i] = text.GetString()[i];
  return text.GetLength();
}

int CComboBox::GetLBTextLen(int nIndex) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo || nIndex < 0 || nIndex >= combo->count()) return CB_ERR;
  CString text;
  // Measures the converted string, the same one the buffer version of GetLBText copies, since its
  // length can differ from Qt's character count.
  GetLBText(nIndex, text);
  return text.GetLength();
}

int CComboBox::FindString(int nStartAfter, LPCTSTR lpszString) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  // Matches by prefix, while FindStringExact needs the whole text; both pass FindEntry's -1 on
  // when nothing matches.
  return FindEntry(combo->count(), nStartAfter, [combo](int i) { return combo->itemText(i); }, ToQ(lpszString),
                   false);
}

int CComboBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  return FindEntry(combo->count(), nIndexStart, [combo](int i) { return combo->itemText(i); }, ToQ(lpszFind), true);
}

int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString) {
  int index = FindString(nStartAfter, lpszString);
  // Without a match the present selection stays as it is.
  if (index < 0) return CB_ERR;
  SetCurSel(index);
  return index;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo || nIndex < 0 || nIndex >= combo->count()) return CB_ERR;
  // Kept as a 64-bit number, so a pointer stored as item data comes back whole.
  combo->setItemData(nIndex, QVariant::fromValue<qulonglong>(dwItemData));
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // The error comes back as an ordinary data value, so callers that store such a value have to
  // check the index themselves. An entry whose data was never set gives 0.
  if (!combo || nIndex < 0 || nIndex >= combo->count()) return static_cast<DWORD_PTR>(CB_ERR);
  return static_cast<DWORD_PTR>(combo->itemData(nIndex).toULongLong());
}

void CComboBox::ShowDropDown(BOOL bShowIt) {
  if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
    if (bShowIt) combo->showPopup();
    else combo->hidePopup();
  }
}

// ---------------------------------------------------------------- CListBox

int CListBox::AddString(LPCTSTR lpszItem) {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  const QSignalBlocker block(list);
  QString text = ToQ(lpszItem);
  int index = list->count();
  // Same ordering as in the combo box, with duplicates placed after their equals. The selection
  // needs no repair here, because QListWidget follows its current item when rows move.
  if (list->property("zorvSorted").toBool()) {
    index = 0;
    while (index < list->count() && CompareNoCase(list->item(index)->text(), text) <= 0) ++index;
  }
  list->insertItem(index, text);
  return index;
}

int CListBox::InsertString(int nIndex, LPCTSTR lpszItem) {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  const QSignalBlocker block(list);
  int index = (nIndex < 0 || nIndex > list->count()) ? list->count() : nIndex;
  list->insertItem(index, ToQ(lpszItem));
  return index;
}

int CListBox::DeleteString(UINT nIndex) {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list || static_cast<int>(nIndex) >= list->count()) return LB_ERR;
  const QSignalBlocker block(list);
  // takeItem only detaches the entry and hands over its ownership, so it has to be deleted here.
  delete list->takeItem(static_cast<int>(nIndex));
  return list->count();
}

void CListBox::ResetContent() {
  if (auto* list = qobject_cast<QListWidget*>(m_pWidget)) {
    const QSignalBlocker block(list);
    list->clear();
  }
}

int CListBox::GetCount() const {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  return list ? list->count() : LB_ERR;
}

int CListBox::GetCurSel() const {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  QListWidgetItem* item = list->currentItem();
  // Qt can have a current item, the one with the keyboard focus, that is not selected; that counts
  // as no selection.
  if (!item || !item->isSelected()) return LB_ERR;
  return list->row(item);
}

int CListBox::SetCurSel(int nSelect) {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  const QSignalBlocker block(list);
  if (nSelect < 0 || nSelect >= list->count()) {
    // Selection and current item are separate in Qt, so both are cleared. As with the combo box,
    // -1 clears and returns LB_ERR.
    list->clearSelection();
    list->setCurrentRow(-1);
    return LB_ERR;
  }
  list->setCurrentRow(nSelect);
  return nSelect;
}

void CListBox::GetText(int nIndex, CString& rString) const {
  rString.Empty();
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (list && nIndex >= 0 && nIndex < list->count()) rString = FromQ(list->item(nIndex)->text());
}

int CListBox::GetTextLen(int nIndex) const {
  CString text;
  GetText(nIndex, text);
  // GetText leaves the string empty for a bad index, so the result is then 0, the same as for an
  // empty entry.
  return text.GetLength();
}

int CListBox::FindString(int nStartAfter, LPCTSTR lpszItem) const {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  return FindEntry(list->count(), nStartAfter, [list](int i) { return list->item(i)->text(); }, ToQ(lpszItem), false);
}

int CListBox::FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list) return LB_ERR;
  return FindEntry(list->count(), nIndexStart, [list](int i) { return list->item(i)->text(); }, ToQ(lpszFind), true);
}

int CListBox::SelectString(int nStartAfter, LPCTSTR lpszItem) {
  int index = FindString(nStartAfter, lpszItem);
  if (index < 0) return LB_ERR;
  SetCurSel(index);
  return index;
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list || nIndex < 0 || nIndex >= list->count()) return LB_ERR;
  // Stored under the user role, apart from the text, so sorting and searching do not see it.
  list->item(nIndex)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(dwItemData));
  return 0;
}

DWORD_PTR CListBox::GetItemData(int nIndex) const {
  auto* list = qobject_cast<QListWidget*>(m_pWidget);
  if (!list || nIndex < 0 || nIndex >= list->count()) return static_cast<DWORD_PTR>(LB_ERR);
  return static_cast<DWORD_PTR>(list->item(nIndex)->data(Qt::UserRole).toULongLong());
}

// ---------------------------------------------------------------- sliders, bars

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    // A new range can pull the position with it: a slider at 80 given the range 0 to 50 moves to
    // 50, which would otherwise be reported like a move by the user.
    const QSignalBlocker block(slider);
    slider->setRange(nMin, nMax);
  }
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const {
  nMin = nMax = 0;
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    nMin = slider->minimum();
    nMax = slider->maximum();
  }
}

void CSliderCtrl::SetPos(int nPos) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    const QSignalBlocker block(slider);
    // Qt limits the position to the range, so the range should be set first.
    slider->setValue(nPos);
  }
}

int CSliderCtrl::GetPos() const {
  auto* slider = qobject_cast<QSlider*>(m_pWidget);
  return slider ? slider->value() : 0;
}

void CSliderCtrl::SetTicFreq(int nFreq) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    slider->setTickInterval(nFreq);
    // Setting an interval alone shows no marks; a position for them has to be chosen too.
    slider->setTickPosition(QSlider::TicksBelow);
  }
}

void CSliderCtrl::SetPageSize(int nSize) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) slider->setPageStep(nSize);
}

void CProgressCtrl::SetRange(short nLower, short nUpper) { SetRange32(nLower, nUpper); }

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  if (auto* bar = qobject_cast<QProgressBar*>(m_pWidget)) bar->setRange(nLower, nUpper);
}

int CProgressCtrl::SetPos(int nPos) {
  auto* bar = qobject_cast<QProgressBar*>(m_pWidget);
  if (!bar) return 0;
  // A fresh or reset Qt bar stands one below its minimum, which for the range 0 to 100 is -1; it
  // is reported as 0 here and in GetPos.
  int old = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
  // Unlike a slider, the bar ignores a value outside its range and keeps the old one, unless both
  // limits are 0.
  bar->setValue(nPos);
  return old;
}

int CProgressCtrl::GetPos() const {
  auto* bar = qobject_cast<QProgressBar*>(m_pWidget);
  if (!bar) return 0;
  return bar->value() < bar->minimum() ? bar->minimum() : bar->value();
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL) {
  if (auto* bar = qobject_cast<QScrollBar*>(m_pWidget)) {
    const QSignalBlocker block(bar);
    bar->setRange(nMinPos, nMaxPos);
  }
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const {
  auto* bar = qobject_cast<QScrollBar*>(m_pWidget);
  // Either pointer may be null when the caller wants just one limit. Without a scroll bar both are
  // given as 0.
  if (lpMinPos) *lpMinPos = bar ? bar->minimum() : 0;
  if (lpMaxPos) *lpMaxPos = bar ? bar->maximum() : 0;
}

int CScrollBar::SetScrollPos(int nPos, BOOL) {
  auto* bar = qobject_cast<QScrollBar*>(m_pWidget);
  if (!bar) return 0;
  const QSignalBlocker block(bar);
  // Read before the change, because the previous position is the return value. Qt keeps the new
  // one within the range, so GetScrollPos may differ from nPos.
  int old = bar->value();
  bar->setValue(nPos);
  return old;
}

int CScrollBar::GetScrollPos() const {
  auto* bar = qobject_cast<QScrollBar*>(m_pWidget);
  return bar ? bar->value() : 0;
}
