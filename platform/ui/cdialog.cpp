// CDialog: modal and modeless dialogs from templates.
#include "platform/ui/cdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>

#include <cstdio>

#include "platform/mfc/exception.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

// Runs dialogs whose Qt widget hands OK, cancel, close, paint and resize events to the CDialog
// that made it. DoModal and Create both build the window through CreateFromTemplate, which ends by
// calling OnInitDialog. EndDialog records the result and leaves exec() or hides the window; after
// a modal run DoModal takes the result and then destroys the window, while the object lives on.
// OnInitDialog may already end the dialog, so m_bEnded is tested before anything is shown.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// ------------------------------------------------------------------ widget

ZorvDialogWidget::ZorvDialogWidget(CDialog* pDialog, QWidget* pParent) : QDialog(pParent), m_pDialog(pDialog) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void ZorvDialogWidget::reject() {
  // Escape and the window's close box: the dialog's cancel handling decides.
  if (m_pDialog) m_pDialog->OnCommand(IDCANCEL, BN_CLICKED);
}

// QDialog's own accept() is not called, so the window stays open when OnOK fails its data check;
// EndDialog closes it.
void ZorvDialogWidget::accept() {
  if (m_pDialog) m_pDialog->OnCommand(IDOK, BN_CLICKED);
}

void ZorvDialogWidget::paintEvent(QPaintEvent*) { ZorvWindowBridge::Paint(m_pDialog); }

void ZorvDialogWidget::resizeEvent(QResizeEvent*) { ZorvWindowBridge::Resized(m_pDialog, width(), height()); }

void ZorvDialogWidget::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps Qt from closing the window itself; an OnCancel override can thus keep
  // the dialog open.
  e->ignore();
  if (m_pDialog) m_pDialog->OnCommand(IDCANCEL, BN_CLICKED);
}

// ------------------------------------------------------------------ CDialog

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWndForDialog(pParentWnd) {}

// Detach comes before the delete, so that the widget is cut off from this object first. The local
// pointer keeps the widget reachable after DetachWidget.
CDialog::~CDialog() {
  if (m_pWidget) {
    QWidget* widget = m_pWidget;
    if (auto* dw = dynamic_cast<ZorvDialogWidget*>(widget)) dw->Detach();
    DetachWidget();
    delete widget;
  }
}

// Fails while a window exists, so one object has at most one window at a time. TRUE means only
// that the window was built: OnInitDialog may have ended the dialog already.
BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd, bool bModal) {
  AfxEnsureUiApplication();
  if (m_pWidget) return FALSE;
  QWidget* parent = pParentWnd ? pParentWnd->GetQWidget() : nullptr;
  auto* widget = new ZorvDialogWidget(this, parent);
  // The state is reset before OnInitDialog runs, so that an object can be shown again and an
  // EndDialog call made in OnInitDialog is not overwritten.
  m_bModal = bModal;
  m_bEnded = false;
  m_nModalResult = -1;
  AttachWidget(widget, ZorvCtlKind::Window, m_nIDTemplate, pParentWnd);
  // Even where an empty window is allowed, an id that has a template is still built from it.
  const bool empty = m_bAllowEmptyTemplate && (m_nIDTemplate == 0 || !AfxFindDialogTemplate(m_nIDTemplate));
  if (!empty && !ZorvBuildDialogFromTemplate(*this, widget, m_nIDTemplate)) {
    std::fprintf(stderr, "Dialog template %u is missing\n", m_nIDTemplate);
    widget->Detach();
    DetachWidget();
    delete widget;
    return FALSE;
  }
  if (const ZorvDialogTemplate* tmpl = empty ? nullptr : AfxFindDialogTemplate(m_nIDTemplate)) {
    // "child": a window inside its parent without caption (a docked pane);
    // "maximizebox": a caption with a maximise box.
    if (tmpl->options.count("child") && parent) widget->setWindowFlags(Qt::Widget);
    if (tmpl->options.count("maximizebox")) widget->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  }
  widget->adjustSize();
  if (!OnInitDialog()) {
    // FALSE: the dialog has set the focus itself.
  }
  return TRUE;
}

INT_PTR CDialog::DoModal() {
  if (!CreateFromTemplate(m_pParentWndForDialog, true)) return -1;
  auto* widget = static_cast<ZorvDialogWidget*>(m_pWidget);
  if (CTestResponder* responder = CTestResponder::Current()) {
    if (!m_bEnded) {
      widget->show();
      responder->RunDialog(*this);
    }
  } else if (AfxIsHeadless()) {
    // Nobody can answer a dialog here: it ends at once as cancelled.
    std::fprintf(stderr, "[dialog %u] shown without a responder; cancelled\n", m_nIDTemplate);
    // Goes through EndDialog so that the result is IDCANCEL and not the initial -1.
    if (!m_bEnded) EndDialog(IDCANCEL);
  } else if (!m_bEnded) {
    widget->setModal(true);
    widget->show();
    CenterWindow(m_pParentWndForDialog);
    widget->exec();
    // exec() can also return without EndDialog, for instance when the window is hidden; that
    // counts as cancel.
    if (!m_bEnded) EndDialog(IDCANCEL);
  }
  // Taken before the window goes, because OnDestroy runs in between and may be overridden.
  int result = m_nModalResult;
  DestroyModalWindow();
  return result;
}

void CDialog::DestroyModalWindow() {
  // The window goes; the object stays for the caller to read its members.
  if (m_pWidget) {
    QWidget* w = m_pWidget;
    if (auto* dw = dynamic_cast<ZorvDialogWidget*>(w)) dw->Detach();
    // OnDestroy runs while the widget is still attached, so a handler can still reach the window.
    OnDestroy();
    DetachWidget();
    w->hide();
    delete w;
  }
  m_bModal = false;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  if (!CreateFromTemplate(pParentWnd, false)) return FALSE;
  if (!m_bEnded) m_pWidget->show();
  return TRUE;
}

// Without a window only the result and the flag are stored. A modeless dialog is just hidden: its
// widget remains until DestroyWindow or the destructor.
void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  m_bEnded = true;
  if (!m_pWidget) return;
  auto* widget = static_cast<ZorvDialogWidget*>(m_pWidget);
  if (m_bModal) {
    // Leaves exec(); the window is destroyed by DoModal.
    widget->done(nResult);
  } else {
    widget->hide();
  }
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// When UpdateData fails, the dialog stays open for the user to correct the entry.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE moves the controls' values into the members, FALSE the members into the controls. A
// CUserException from DoDataExchange means a failed check and gives FALSE; other exceptions pass
// to the caller.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const CUserException&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::MapDialogRect(LPRECT lpRect) const {
  if (!lpRect) return;
  int baseX = 0, baseY = 0;
  GetDialogBaseUnits(baseX, baseY);
  // Four horizontal units make one base width and eight vertical units one base height. With a
  // base of 6 by 13, x = 10 gives 60 / 4 = 15 and y = 10 gives 130 / 8 = 16. Multiplying first
  // keeps the fraction of the base until the final division.
  lpRect->left = lpRect->left * baseX / 4;
  lpRect->right = lpRect->right * baseX / 4;
  lpRect->top = lpRect->top * baseY / 8;
  lpRect->bottom = lpRect->bottom * baseY / 8;
}

void CDialog::NextDlgCtrl() const {
  if (m_pWidget)
    if (QWidget* f = QApplication::focusWidget()) f->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

void CDialog::PrevDlgCtrl() const {
  if (m_pWidget)
    if (QWidget* f = QApplication::focusWidget()) f->previousInFocusChain()->setFocus(Qt::BacktabFocusReason);
}

// Each push button is set or cleared, so an id that matches none leaves the dialog's buttons
// without a default.
void CDialog::SetDefID(UINT nID) {
  for (CWnd* c : GetControlsInOrder()) {
    if (auto* b = qobject_cast<QPushButton*>(c->GetQWidget())) b->setDefault(static_cast<UINT>(c->GetDlgCtrlID()) == nID);
  }
}

void CDialog::PressButton(int nID) {
  CWnd* w = GetDlgItem(nID);
  if (auto* b = dynamic_cast<CButton*>(w)) {
    // A disabled button swallows the press, even for IDOK or IDCANCEL; the fallback below is only
    // for ids without a button.
    if (b->IsWindowEnabled()) b->Click();
    return;
  }
  // The standard ids answer even without a button of their own.
  if (nID == IDOK || nID == IDCANCEL) OnCommand(static_cast<UINT>(nID), BN_CLICKED);
}

BOOL CDialog::DestroyWindow() {
  if (!m_pWidget) return FALSE;
  if (auto* dw = dynamic_cast<ZorvDialogWidget*>(m_pWidget)) dw->Detach();
  return CWnd::DestroyWindow();
}

void AfxGetDialogBaseUnits(int& baseX, int& baseY) {
  // The application object must exist before fonts can be measured.
  AfxEnsureUiApplication();
  CWnd probe;
  probe.GetDialogBaseUnits(baseX, baseY);
}
