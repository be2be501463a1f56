// Property sheets, their pages and the tab control.
#include "platform/ui/propsheet.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

#include <cstdio>

#include "platform/mfc/strtable.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/uiapp.h"

// A sheet keeps plain pointers to its pages in m_pages and never deletes them; tab i of m_tab
// stands for page i, so both change together. MakeWindow builds the tab bar, the page stack and,
// for a modal sheet, the buttons. A page's window is made when ActivatePage first shows it. Clicks
// reach OnCommand, which checks and applies pages before EndDialog records the result. Teardown
// goes in order: the pages' windows, the tab control, then the sheet's widget.
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The window of a sheet: a dialog whose Escape, Enter and close box go to the
// sheet's buttons.
class ZorvSheetWidget : public QDialog {
 public:
  ZorvSheetWidget(CPropertySheet* pSheet, QWidget* pParent, bool bChild)
      : QDialog(pParent, bChild ? Qt::Widget : Qt::Dialog), m_pSheet(pSheet), m_bChild(bChild) {
    // QDialog makes a window of a widget given no window type: a child
    // sheet stands inside its parent.
    if (bChild && pParent) {
      setWindowFlags(Qt::Widget);
      setAutoFillBackground(true);
    }
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  }
  // Called before the widget is deleted, so that reject and closeEvent find null instead of a
  // sheet that is going away.
  void Detach() { m_pSheet = nullptr; }
  // Does not call QDialog::reject, which would hide the dialog without asking the pages. A child
  // sheet, or one without a Cancel button, ignores Escape.
  void reject() override {
    if (m_pSheet && !m_bChild && m_pSheet->GetDlgItem(IDCANCEL)) m_pSheet->PressButton(PSBTN_CANCEL);
  }
  // Empty because QDialog::accept would close the dialog past ApplyPages; OK has to arrive as a
  // button click.
  void accept() override {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The event is refused in each case, so Qt does not close the window itself; the sheet does it
    // when Cancel goes through. A modeless sheet has no buttons and gets OnClose instead.
    e->ignore();
    if (!m_pSheet) return;
    if (m_pSheet->GetDlgItem(IDCANCEL))
      m_pSheet->PressButton(PSBTN_CANCEL);
    else
      m_pSheet->OnClose();
  }
  void resizeEvent(QResizeEvent*) override { ZorvWindowBridge::Resized(m_pSheet, width(), height()); }

 private:
  CPropertySheet* m_pSheet;
  bool m_bChild;
};

// The window of a page inside the sheet.
class ZorvPageWidget : public QWidget {
 public:
  ZorvPageWidget(CPropertyPage* pPage, QWidget* pParent) : QWidget(pParent), m_pPage(pPage) {}
  void Detach() { m_pPage = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override { ZorvWindowBridge::Paint(m_pPage); }
  void resizeEvent(QResizeEvent*) override { ZorvWindowBridge::Resized(m_pPage, width(), height()); }

 private:
  CPropertyPage* m_pPage;
};

}  // namespace

// ------------------------------------------------------------------ CTabCtrl

namespace {
// Null when the widget is null or not a tab bar, which is why the callers test the result before
// use.
QTabBar* BarOf(QWidget* w) { return qobject_cast<QTabBar*>(w); }
}  // namespace

// The list is kept by pointer and read again at later refreshes, so it must outlive its use here.
CImageList* CTabCtrl::SetImageList(CImageList* pImageList) {
  CImageList* old = m_pImageList;
  m_pImageList = pImageList;
  RefreshIcons();
  return old;
}

void CTabCtrl::RefreshIcons() {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar) return;
  ZorvImageListData* data = m_pImageList ? m_pImageList->GetData() : nullptr;
  if (data) bar->setIconSize(QSize(data->cx, data->cy));
  for (int i = 0; i < bar->count(); ++i) {
    // m_images runs parallel to the tabs but may be shorter; a tab past its end counts as having
    // no image, -1.
    int image = i < static_cast<int>(m_images.size()) ? m_images[static_cast<size_t>(i)] : -1;
    QImage picture = data ? data->Compose(image, 0) : QImage();
    // An empty icon is set too, so that an icon from an earlier list disappears.
    bar->setTabIcon(i, picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
  }
}

int CTabCtrl::GetItemCount() const {
  QTabBar* bar = BarOf(m_pWidget);
  return bar ? bar->count() : 0;
}

BOOL CTabCtrl::GetItem(int nItem, TCITEM* pItem) const {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar || !pItem || nItem < 0 || nItem >= bar->count()) return FALSE;
  if (pItem->mask & TCIF_IMAGE)
    pItem->iImage = nItem < static_cast<int>(m_images.size()) ? m_images[static_cast<size_t>(nItem)] : -1;
  if ((pItem->mask & TCIF_TEXT) && pItem->pszText && pItem->cchTextMax > 0) {
    CString text = FromQ(bar->tabText(nItem));
    // One place is kept for the end mark: with cchTextMax 5 and "Colours" n is 4, so "Colo" is
    // copied and the zero goes to index 4.
    int n = text.GetLength() < pItem->cchTextMax - 1 ? text.GetLength() : pItem->cchTextMax - 1;
    for (int i = 0; i < n; ++i) pItem->pszText[i] = text[i];
    pItem->pszText[n] = 0;
  }
  // A tab whose data was never set reads as 0.
  if (pItem->mask & TCIF_PARAM) pItem->lParam = static_cast<LPARAM>(bar->tabData(nItem).toLongLong());
  return TRUE;
}

BOOL CTabCtrl::SetItem(int nItem, TCITEM* pItem) {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar || !pItem || nItem < 0 || nItem >= bar->count()) return FALSE;
  if (pItem->mask & TCIF_TEXT) bar->setTabText(nItem, StripMnemonic(ToQ(pItem->pszText)));
  if (pItem->mask & TCIF_PARAM) bar->setTabData(nItem, QVariant::fromValue<qlonglong>(pItem->lParam));
  if (pItem->mask & TCIF_IMAGE) {
    // Grown to the number of tabs before the write, with -1 for the tabs in between, so that index
    // nItem exists.
    if (static_cast<int>(m_images.size()) < bar->count()) m_images.resize(static_cast<size_t>(bar->count()), -1);
    m_images[static_cast<size_t>(nItem)] = pItem->iImage;
    RefreshIcons();
  }
  return TRUE;
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar) return -1;
  // QTabBar makes the first tab current and would signal it; blocked, so that activating a page
  // stays with the caller.
  const QSignalBlocker block(bar);
  // A negative index or one past the end appends.
  int index = (nItem < 0 || nItem > bar->count()) ? bar->count() : nItem;
  index = bar->insertTab(index, StripMnemonic(ToQ(lpszItem)));
  // Padded to the count before this insertion, so that begin() + index is valid: with three old
  // tabs and no images it becomes 3 long, and index 3 can still be inserted.
  if (static_cast<int>(m_images.size()) < bar->count() - 1) m_images.resize(static_cast<size_t>(bar->count() - 1), -1);
  m_images.insert(m_images.begin() + index, nImage);
  RefreshIcons();
  return index;
}

BOOL CTabCtrl::DeleteItem(int nItem) {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar || nItem < 0 || nItem >= bar->count()) return FALSE;
  // Removing the current tab makes the bar choose another. The signal is held back because
  // RemovePage picks the next page itself.
  const QSignalBlocker block(bar);
  bar->removeTab(nItem);
  if (nItem < static_cast<int>(m_images.size())) m_images.erase(m_images.begin() + nItem);
  return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar) return FALSE;
  const QSignalBlocker block(bar);
  while (bar->count()) bar->removeTab(0);
  m_images.clear();
  return TRUE;
}

BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar || !lpRect || nItem < 0 || nItem >= bar->count()) return FALSE;
  // A RECT's right and bottom are exclusive, while QRect::right() is left + width - 1. A tab at 10
  // that is 60 wide therefore gives right 70, not 69.
  QRect r = bar->tabRect(nItem);
  *lpRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

int CTabCtrl::GetCurSel() const {
  QTabBar* bar = BarOf(m_pWidget);
  return bar ? bar->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int nItem) {
  QTabBar* bar = BarOf(m_pWidget);
  if (!bar || nItem < 0 || nItem >= bar->count()) return -1;
  int old = bar->currentIndex();
  // ActivatePage calls this before it updates m_nActive; an unblocked signal would reach
  // OnTabClicked and start the same activation again.
  const QSignalBlocker block(bar);
  bar->setCurrentIndex(nItem);
  return old;
}

namespace {
// Each call replaces the whole style sheet, so padding and minimum width must be passed together.
// The vertical padding comes first, as in CSS.
void StyleTabs(QTabBar* bar, CSize padding, int minWidth) {
  if (!bar) return;
  bar->setStyleSheet(QStringLiteral("QTabBar::tab { padding: %1px %2px; min-width: %3px; }")
                         .arg(padding.cy)
                         .arg(padding.cx)
                         .arg(minWidth));
}
}  // namespace

CSize CTabCtrl::SetPadding(CSize size) {
  CSize old = m_padding;
  m_padding = size;
  StyleTabs(BarOf(m_pWidget), m_padding, m_minWidth);
  return old;
}

int CTabCtrl::SetMinTabWidth(int cx) {
  int old = m_minWidth;
  // A negative width counts as 0, meaning no minimum.
  m_minWidth = cx < 0 ? 0 : cx;
  StyleTabs(BarOf(m_pWidget), m_padding, m_minWidth);
  return old;
}

void CTabCtrl::SetToolTips(CToolTipCtrl* pWndTip) { m_pToolTips = pWndTip; }

// Returns FALSE in every case: the message is only relayed and still goes on to its normal
// handling.
BOOL CTabCtrl::PreTranslateMessage(MSG* pMsg) {
  // The tab control shows its tips itself: it relays to its tool-tip control.
  if (m_pToolTips && pMsg) m_pToolTips->RelayEvent(pMsg);
  return FALSE;
}

// ------------------------------------------------------------------ CPropertyPage

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}

CPropertyPage::~CPropertyPage() {
  // Leaves the sheet first, so that m_pages holds no pointer to a destroyed page. The block below
  // deletes a window that is still attached after that.
  if (m_pSheet) m_pSheet->RemovePage(this);
  if (m_pWidget) {
    QWidget* widget = m_pWidget;
    if (auto* pw = dynamic_cast<ZorvPageWidget*>(widget)) pw->Detach();
    DetachWidget();
    delete widget;
  }
}

// The first source that is set wins: the title in m_psp, then the caption string resource, then
// the caption of the dialog template, else an empty string.
CString CPropertyPage::GetPageCaption() const {
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) return CString(m_psp.pszTitle);
  if (m_nIDCaption) {
    CString text;
    if (text.LoadString(m_nIDCaption)) return text;
  }
  if (const ZorvDialogTemplate* tmpl = AfxFindDialogTemplate(m_nIDTemplate)) return tmpl->caption;
  return CString();
}

BOOL CPropertyPage::CreatePageWindow(CPropertySheet* pSheet, QWidget* pHost) {
  // Calling it again is harmless: an existing window is kept and OnInitDialog does not run twice.
  if (m_pWidget) return TRUE;
  auto* widget = new ZorvPageWidget(this, pHost);
  AttachWidget(widget, ZorvCtlKind::Window, m_nIDTemplate, pSheet);
  // A missing template is only reported; the page then stays empty but still counts as created.
  if (!ZorvBuildDialogFromTemplate(*this, widget, m_nIDTemplate))
    std::fprintf(stderr, "Property page template %u is missing\n", m_nIDTemplate);
  widget->adjustSize();
  // Makes the first OnSetActive skip its UpdateData(FALSE), as OnInitDialog runs just before it.
  m_bFirstSetActive = true;
  OnInitDialog();
  return TRUE;
}

BOOL CPropertyPage::DestroyWindow() {
  if (!m_pWidget) return FALSE;
  QWidget* widget = m_pWidget;
  if (auto* pw = dynamic_cast<ZorvPageWidget*>(widget)) pw->Detach();
  // Out of the sheet at once; the widget itself goes later.
  if (auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget())) stack->removeWidget(widget);
  widget->hide();
  // Without a parent it is no longer deleted along with the sheet's widget, which may go before
  // this one does.
  widget->setParent(nullptr);
  return CDialog::DestroyWindow();
}

// Later activations refill the controls from the page's members, so changes made to them meanwhile
// show up.
BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive)
    m_bFirstSetActive = false;
  else
    UpdateData(FALSE);
  return TRUE;
}

// FALSE keeps the page active: ActivatePage, ApplyPages, GoWizard and Finish all stop on it. A
// page without a window has no entries to check.
BOOL CPropertyPage::OnKillActive() {
  if (!m_pWidget) return TRUE;
  return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
// The result steers GoWizard: 0 goes to the neighbouring page, -1 stays, and another value is the
// template id of the page to show.
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
// FALSE keeps the wizard open.
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

void CPropertyPage::SetModified(BOOL bChanged) {
  // The flag is kept even without a sheet; MakeWindow ends by looking at the flags of all pages,
  // so an early call still counts.
  m_bModified = bChanged != FALSE;
  if (m_pSheet) m_pSheet->OnPageModified();
}

void CPropertyPage::CancelToClose() {
  if (!m_pSheet) return;
  if (CWnd* ok = m_pSheet->GetDlgItem(IDOK)) ok->SetWindowText("Close");
  if (CWnd* cancel = m_pSheet->GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
}

// ------------------------------------------------------------------ CPropertySheet

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pParentWndForSheet(pParentWnd) {
  m_strCaption.LoadString(nIDCaption);
  // Until there is a window, nStartPage serves as the active page; ActivatePage and GetActiveIndex
  // use it so too.
  m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWndForSheet(pParentWnd) {
  m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() {
  if (m_pWidget) {
    DestroyPages();
    // The tab bar is a child of the sheet's widget and is deleted with it, so m_tab lets go of it
    // first.
    m_tab.DetachWidget();
    QWidget* widget = m_pWidget;
    if (auto* sw = dynamic_cast<ZorvSheetWidget*>(widget)) sw->Detach();
    DetachWidget();
    delete widget;
  }
  // Pages may outlive the sheet; their destructors would otherwise call RemovePage on a destroyed
  // object.
  for (CPropertyPage* page : m_pages) page->m_pSheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
  // Null and a page already in this sheet are ignored, so GetPageIndex stays unambiguous.
  if (!pPage || GetPageIndex(pPage) >= 0) return;
  m_pages.push_back(pPage);
  pPage->m_pSheet = this;
  // Before the window exists the page is only listed; MakeWindow adds the tabs later. The first
  // page of an empty open sheet becomes active at once.
  if (m_pWidget) {
    AddTab(pPage);
    if (m_nActive < 0) ActivatePage(0, false);
  }
}

// The page must already be in m_pages, since its index there becomes the tab's index.
void CPropertySheet::AddTab(CPropertyPage* pPage) { m_tab.InsertItem(GetPageIndex(pPage), pPage->GetPageCaption()); }

void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

// Takes the page out of the list and the tabs and destroys its window; the page object stays with
// its owner. The page is not asked through OnKillActive.
void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
  const bool wasActive = nPage == m_nActive;
  m_pages.erase(m_pages.begin() + nPage);
  if (m_pWidget) m_tab.DeleteItem(nPage);
  page->m_pSheet = nullptr;
  if (page->GetSafeHwnd()) page->DestroyWindow();
  if (wasActive) {
    // Reset first, or ActivatePage could take the new page for the active one and return early.
    // With three pages, removing active page 1 activates the one that moved to 1; removing active
    // page 2 activates page 1.
    m_nActive = -1;
    if (m_pWidget && !m_pages.empty()) ActivatePage(nPage < GetPageCount() ? nPage : GetPageCount() - 1, false);
  } else if (m_nActive > nPage) {
    // The active page moved down by one: with page 2 active, removing page 0 leaves it at 1.
    --m_nActive;
  }
  // The removed page may have been the only modified one, so the Apply button is set anew.
  if (m_pWidget) OnPageModified();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  if (nPage < 0 || nPage >= GetPageCount()) return nullptr;
  return m_pages[static_cast<size_t>(nPage)];
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i] == pPage) return static_cast<int>(i);
  return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  if (!m_pWidget) return GetPage(static_cast<int>(m_psh.nStartPage));
  return GetPage(m_nActive);
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_pWidget) return static_cast<int>(m_psh.nStartPage);
  return m_nActive;
}

BOOL CPropertySheet::SetActivePage(int nPage) { return ActivatePage(nPage, true); }

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) { return ActivatePage(GetPageIndex(pPage), true); }

// With bAskActive the page being left is asked first and can refuse. Callers pass false when it
// was already asked, is gone, or must give way to a page that failed to apply.
BOOL CPropertySheet::ActivatePage(int nPage, bool bAskActive) {
  if (nPage < 0 || nPage >= GetPageCount()) return FALSE;
  if (!m_pWidget) {
    // Only remembered; MakeWindow opens the sheet on this page.
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  if (nPage == m_nActive) return TRUE;
  CPropertyPage* old = GetPage(m_nActive);
  if (bAskActive && old && old->GetSafeHwnd() && !old->OnKillActive()) {
    // A click has already moved the bar to the new tab, so it is put back on the page that stays.
    m_tab.SetCurSel(m_nActive);
    return FALSE;
  }
  CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
  const bool made = !page->GetSafeHwnd();
  // Made on first showing only, so pages the user never opens have no window, and ApplyPages and
  // Cancel skip them.
  if (made) page->CreatePageWindow(this, m_pStack);
  auto* stack = static_cast<QStackedWidget*>(m_pStack);
  if (QWidget* w = page->GetQWidget()) {
    if (stack->indexOf(w) < 0) stack->addWidget(w);
    stack->setCurrentWidget(w);
    w->show();
  }
  // A shown sheet grows to a larger page made now (its own window only: a
  // child sheet is placed by its parent).
  if (made && m_pWidget->isWindow() && m_pWidget->isVisible())
    m_pWidget->resize(m_pWidget->size().expandedTo(m_pWidget->sizeHint()));
  m_tab.SetCurSel(nPage);
  // Set before OnSetActive, so that a page calling GetActiveIndex or SetWizardButtons from there
  // acts on the new state.
  m_nActive = nPage;
  page->OnSetActive();
  return TRUE;
}

void CPropertySheet::OnTabClicked(int nTab) {
  if (nTab != m_nActive) ActivatePage(nTab, true);
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT) {
  m_strCaption = lpszText;
  if (m_pWidget) m_pWidget->setWindowTitle(ToQ(m_strCaption));
}

// Has to come before the window is made, since MakeWindow lays out the tabs and buttons once.
void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

CButton* CPropertySheet::Button(int nID) const { return dynamic_cast<CButton*>(GetDlgItem(nID)); }

void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
  CButton* back = Button(ID_WIZBACK);
  CButton* next = Button(ID_WIZNEXT);
  CButton* finish = Button(ID_WIZFINISH);
  if (back) back->EnableWindow((dwFlags & PSWIZB_BACK) != 0);
  // Next and Finish are shown in turn, never both. PSWIZB_BACK | PSWIZB_FINISH enables Back, hides
  // Next and shows Finish enabled; PSWIZB_DISABLEDFINISH alone shows Finish greyed.
  const bool showFinish = (dwFlags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  if (next) {
    next->ShowWindow(showFinish ? SW_HIDE : SW_SHOW);
    next->EnableWindow((dwFlags & PSWIZB_NEXT) != 0);
  }
  if (finish) {
    finish->ShowWindow(showFinish ? SW_SHOW : SW_HIDE);
    finish->EnableWindow((dwFlags & PSWIZB_FINISH) != 0);
  }
  // The one that is shown becomes the default button, so Enter presses it.
  if (auto* b = qobject_cast<QPushButton*>(showFinish ? (finish ? finish->GetQWidget() : nullptr)
                                                      : (next ? next->GetQWidget() : nullptr)))
    b->setDefault(true);
}

// Leaves Finish as the only step button, shown and enabled whatever SetWizardButtons chose before.
void CPropertySheet::SetFinishText(LPCTSTR lpszText) {
  if (CButton* finish = Button(ID_WIZFINISH)) {
    finish->SetWindowText(lpszText);
    finish->ShowWindow(SW_SHOW);
    finish->EnableWindow(TRUE);
  }
  if (CButton* next = Button(ID_WIZNEXT)) next->ShowWindow(SW_HIDE);
  if (CButton* back = Button(ID_WIZBACK)) back->ShowWindow(SW_HIDE);
}

BOOL CPropertySheet::MakeWindow(CWnd* pParentWnd, bool bModal, bool bChild) {
  AfxEnsureUiApplication();
  // A sheet has at most one window at a time; DoModal then returns -1 and Create FALSE.
  if (m_pWidget) return FALSE;
  QWidget* parent = pParentWnd ? pParentWnd->GetQWidget() : nullptr;
  auto* widget = new ZorvSheetWidget(this, parent, bChild);
  m_bModal = bModal;
  // Cleared before any handler runs: a page or OnInitDialog may call EndDialog during the build,
  // and DoModal then skips exec.
  m_bEnded = false;
  m_nResult = -1;
  AttachWidget(widget, ZorvCtlKind::Window, 0, pParentWnd);
  widget->setWindowTitle(ToQ(m_strCaption));

  auto* layout = new QVBoxLayout(widget);
  auto* bar = new QTabBar(widget);
  layout->setSpacing(0);
  bar->setExpanding(false);
  bar->setUsesScrollButtons(true);
  bar->setDrawBase(true);
  m_tab.AttachWidget(bar, ZorvCtlKind::Tab, AFX_IDC_TAB_CONTROL, this);
  RegisterControl(AFX_IDC_TAB_CONTROL, &m_tab);
  layout->addWidget(bar);
  auto* stack = new QStackedWidget(widget);
  m_pStack = stack;
  layout->addWidget(stack, 1);
  // Changes made through m_tab block this signal, so what arrives here is the user's choice of a
  // tab.
  QObject::connect(bar, &QTabBar::currentChanged, [this](int index) { OnTabClicked(index); });

  m_bHasButtons = bModal;
  if (!IsWizard()) {
    // The pages stand in a panel under their tabs.
    stack->setFrameShape(QFrame::StyledPanel);
  } else {
    // The tabs are hidden but kept, so page and tab indexes still match in a wizard.
    bar->hide();
    auto* line = new QFrame(widget);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
  }
  if (m_bHasButtons) {
    layout->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    struct ButtonDef {
      int id;
      const char* text;
      bool shown;
    };
    // Buttons that are not shown are created as well, so that Button finds them and
    // SetWizardButtons can swap Next and Finish later.
    std::vector<ButtonDef> defs;
    if (IsWizard())
      defs = {{ID_WIZBACK, "< &Back", true}, {ID_WIZNEXT, "&Next >", true}, {ID_WIZFINISH, "Finish", false},
              {IDOK, "OK", false},           {IDCANCEL, "Cancel", true},    {ID_APPLY_NOW, "&Apply", false},
              {IDHELP, "Help", false}};
    else
      defs = {{IDOK, "OK", true},
              {IDCANCEL, "Cancel", true},
              {ID_APPLY_NOW, "&Apply", (m_psh.dwFlags & PSH_NOAPPLYNOW) == 0},
              {IDHELP, "Help", (m_psh.dwFlags & PSH_HASHELP) != 0}};
    int baseX = 6, baseY = 13;
    GetDialogBaseUnits(baseX, baseY);
    for (const ButtonDef& d : defs) {
      auto* button = new QPushButton(QString::fromUtf8(d.text), widget);
      // Otherwise a focused button would take over as default in a QDialog and Enter would press
      // it.
      button->setAutoDefault(false);
      // A width of 50 dialog units, each a quarter of the base width: with the starting value 6
      // that is 50 * 6 / 4 = 75 pixels.
      button->setMinimumWidth(50 * baseX / 4);
      row->addWidget(button);
      if (!d.shown) button->hide();
      auto control = std::make_unique<CButton>();
      control->AttachWidget(button, ZorvCtlKind::Button, static_cast<UINT>(d.id), this);
      // Registered before AdoptControl takes it over, because control is empty after the move.
      RegisterControl(static_cast<UINT>(d.id), control.get());
      AdoptControl(std::move(control));
      QObject::connect(button, &QPushButton::clicked,
                       [button] { ZorvWindowBridge::Notify(ZorvWindowBridge::WindowOf(button), BN_CLICKED); });
    }
    layout->addLayout(row);
    if (IsWizard()) {
      // Done before the first page is activated, so that a page's OnSetActive can still change the
      // choice.
      SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    } else if (auto* ok = qobject_cast<QPushButton*>(Button(IDOK)->GetQWidget())) {
      ok->setDefault(true);
    }
    if (CButton* apply = Button(ID_APPLY_NOW)) apply->EnableWindow(FALSE);
  }
  for (CPropertyPage* page : m_pages) AddTab(page);
  m_nActive = -1;
  int start = static_cast<int>(m_psh.nStartPage);
  // A start index past the last page falls back to 0. Without pages ActivatePage refuses it and
  // m_nActive stays -1.
  if (start >= GetPageCount()) start = 0;
  ActivatePage(start, false);
  OnInitDialog();
  // Comes last because pages may have called SetModified while being set up.
  OnPageModified();
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

// Runs the sheet in one of three ways: a test responder drives it, a headless run cancels it, or
// exec waits for the user. The window is destroyed afterwards, but the pages stay listed, so their
// members can be read and DoModal called again.
INT_PTR CPropertySheet::DoModal() {
  if (!MakeWindow(m_pParentWndForSheet, true, false)) return -1;
  auto* widget = static_cast<ZorvSheetWidget*>(m_pWidget);
  widget->adjustSize();
  if (CTestResponder* responder = CTestResponder::Current()) {
    widget->show();
    responder->RunSheet(*this);
  } else if (AfxIsHeadless()) {
    std::fprintf(stderr, "[property sheet \"%s\"] shown without a responder; cancelled\n", m_strCaption.GetString());
    if (!m_bEnded) EndDialog(IDCANCEL);
  } else if (!m_bEnded) {
    widget->setModal(true);
    CenterWindow(m_pParentWndForSheet);
    widget->exec();
    // exec can also return without a button having ended the sheet; that counts as Cancel.
    if (!m_bEnded) EndDialog(IDCANCEL);
  }
  // Copied before the teardown, whose handlers could still change m_nResult.
  const int result = m_nResult;
  // A handler may have destroyed the window already, in which case there is nothing left to take
  // down.
  if (m_pWidget) {
    DestroyPages();
    m_tab.DetachWidget();
    QWidget* w = m_pWidget;
    static_cast<ZorvSheetWidget*>(w)->Detach();
    // Runs while the widget is still attached, so a handler can still reach the sheet's window.
    OnDestroy();
    DetachWidget();
    w->hide();
    delete w;
  }
  m_pStack = nullptr;
  m_bModal = false;
  return result;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD) {
  // The style -1 has every bit set, WS_CHILD included, so it is tested first; it stands for a
  // visible window of its own.
  const bool child = dwStyle != static_cast<DWORD>(-1) && (dwStyle & WS_CHILD) != 0;
  if (!MakeWindow(pParentWnd, false, child)) return FALSE;
  m_pWidget->adjustSize();
  if (dwStyle == static_cast<DWORD>(-1) || (dwStyle & WS_VISIBLE)) m_pWidget->show();
  return TRUE;
}

void CPropertySheet::EndDialog(int nEndID) {
  // Stored before the window test, so the result is kept even without a window.
  m_nResult = nEndID;
  m_bEnded = true;
  if (!m_pWidget) return;
  auto* widget = static_cast<ZorvSheetWidget*>(m_pWidget);
  // done() ends exec and leaves the teardown to DoModal. A modeless sheet is only hidden; its
  // window stays until DestroyWindow or the destructor.
  if (m_bModal)
    widget->done(nEndID);
  else
    widget->hide();
}

// Destroys only the windows; the pages stay in m_pages and get new windows when the sheet is
// opened again.
void CPropertySheet::DestroyPages() {
  for (CPropertyPage* page : m_pages)
    if (page->GetSafeHwnd()) page->DestroyWindow();
  m_nActive = -1;
}

BOOL CPropertySheet::DestroyWindow() {
  if (!m_pWidget) return FALSE;
  DestroyPages();
  // Must precede CWnd::DestroyWindow, since the tab bar goes with the sheet's widget.
  m_tab.DetachWidget();
  m_pStack = nullptr;
  if (auto* sw = dynamic_cast<ZorvSheetWidget*>(m_pWidget)) sw->Detach();
  return CWnd::DestroyWindow();
}

CTabCtrl* CPropertySheet::GetTabControl() const {
  return m_tab.GetSafeHwnd() ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

bool CPropertySheet::AnyPageModified() const {
  for (CPropertyPage* page : m_pages)
    if (page->IsModified()) return true;
  return false;
}

void CPropertySheet::OnPageModified() {
  if (CButton* apply = Button(ID_APPLY_NOW)) apply->EnableWindow(AnyPageModified());
}

// Checks the active page, then applies every page that has a window, in order. If pages 0 and 2
// are open and 2 refuses, page 0 stays applied, page 2 is brought forward and the result is false,
// which keeps the sheet open on OK.
bool CPropertySheet::ApplyPages() {
  CPropertyPage* active = GetPage(m_nActive);
  if (active && !active->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    if (!page->GetSafeHwnd()) continue;
    if (!page->OnApply()) {
      ActivatePage(i, false);
      return false;
    }
  }
  // Cleared only once all pages have applied; after a refusal the flags stay, and with them the
  // Apply button.
  for (CPropertyPage* page : m_pages) page->m_bModified = false;
  OnPageModified();
  return true;
}

// Only the active page can refuse. After that each page with a window gets OnReset, even one that
// was not modified.
void CPropertySheet::Cancel() {
  CPropertyPage* active = GetPage(m_nActive);
  if (active && !active->OnQueryCancel()) return;
  for (CPropertyPage* page : m_pages)
    if (page->GetSafeHwnd()) page->OnReset();
  EndDialog(IDCANCEL);
}

void CPropertySheet::GoWizard(bool bNext) {
  CPropertyPage* page = GetPage(m_nActive);
  if (!page) return;
  // Going forward, this runs before OnKillActive has read the controls, so the page's members may
  // still hold older values here.
  const LRESULT r = bNext ? page->OnWizardNext() : page->OnWizardBack();
  if (r == -1) return;
  int target = -1;
  if (r == 0) {
    // Back on page 0 gives -1 and Next on the last page gives the page count; both are turned down
    // by the range test below.
    target = m_nActive + (bNext ? 1 : -1);
  } else {
    // Looks for the page by template id; without a match target stays -1 and the wizard does not
    // move.
    for (int i = 0; i < GetPageCount(); ++i)
      if (static_cast<LRESULT>(m_pages[static_cast<size_t>(i)]->GetTemplateID()) == r) target = i;
  }
  if (target < 0 || target >= GetPageCount()) return;
  // Going forward checks the page's entries first.
  if (bNext && !page->OnKillActive()) return;
  // Not asked again: going forward the page has just agreed, and going back its entries are left
  // unchecked.
  ActivatePage(target, false);
}

// Acts as the user would, so a missing, disabled or hidden button gives FALSE. TRUE means it was
// clicked, not that the sheet closed, since a page can still refuse.
BOOL CPropertySheet::PressButton(int nButton) {
  int id = 0;
  switch (nButton) {
    case PSBTN_BACK: id = ID_WIZBACK; break;
    case PSBTN_NEXT: id = ID_WIZNEXT; break;
    case PSBTN_FINISH: id = ID_WIZFINISH; break;
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_APPLYNOW: id = ID_APPLY_NOW; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    case PSBTN_HELP: id = IDHELP; break;
    default: return FALSE;
  }
  CButton* button = Button(id);
  // isHidden tells whether the button itself was hidden, so a button also works while the sheet is
  // not yet on screen.
  if (!button || !button->IsWindowEnabled() || button->GetQWidget()->isHidden()) return FALSE;
  button->Click();
  return TRUE;
}

BOOL CPropertySheet::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case IDOK:
        if (ApplyPages()) EndDialog(IDOK);
        return TRUE;
      case IDCANCEL:
        Cancel();
        return TRUE;
      case ID_APPLY_NOW:
        // Applies like OK but leaves the sheet open, whatever the result.
        ApplyPages();
        return TRUE;
      case ID_WIZBACK:
        GoWizard(false);
        return TRUE;
      case ID_WIZNEXT:
        GoWizard(true);
        return TRUE;
      case ID_WIZFINISH: {
        CPropertyPage* page = GetPage(m_nActive);
        // The last page's entries are checked and read before OnWizardFinish, so that handler sees
        // current values.
        if (page && !page->OnKillActive()) return TRUE;
        // A finished wizard returns ID_WIZFINISH from DoModal, not IDOK, and the pages get no
        // OnApply.
        if (!page || page->OnWizardFinish()) EndDialog(ID_WIZFINISH);
        return TRUE;
      }
      default: break;
    }
  }
  // Help and codes other than a click are left to the base class.
  return CWnd::OnCommand(nID, nCode);
}
