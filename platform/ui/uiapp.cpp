// The Qt application, message boxes, the message hook and web addresses.
#include "platform/ui/uiapp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/mfc/msgbox.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/window_services.h"
#include "platform/win/process_init.h"

namespace {

// Keeps the window layer's process-wide state in function-local statics and turns message box
// requests into an answer id. AfxEnsureUiApplication registers ShowMessageBox as the handler, so
// AfxMessageBox calls and interface-thread MessageBoxA calls both end in ShowBox, which asks a
// test responder first, then checks for headless running, and shows a real box last.
// ZorvNoteWindowState records minimised windows under a lock, and IsIconic reads that record.
CString& Caption() {
  static CString caption = "Zorv Studio";
  return caption;
}

AfxPreTranslateHook& Hook() {
  static AfxPreTranslateHook hook;
  return hook;
}

// The buttons of a box of each MB_ type, left to right.
struct BoxButtons {
  // Slots from count onwards hold 0 and must not be read as button ids.
  int ids[3];
  int count;
};
// The mask drops icon and default-button bits first: MB_YESNO | MB_ICONQUESTION still yields IDYES
// and IDNO with a count of 2. A type without its own case, MB_OK among them, gets a single OK
// button.
BoxButtons ButtonsOf(UINT nType) {
  switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 3};
    default: return {{IDOK, 0, 0}, 1};
  }
}

QString ButtonText(int id) {
  switch (id) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("&Abort");
    case IDRETRY: return QStringLiteral("&Retry");
    case IDIGNORE: return QStringLiteral("&Ignore");
    case IDYES: return QStringLiteral("&Yes");
    case IDNO: return QStringLiteral("&No");
    case IDTRYAGAIN: return QStringLiteral("&Try Again");
    case IDCONTINUE: return QStringLiteral("&Continue");
    default: return QString();
  }
}

int ShowBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
  CString text(lpszText);
  // Comes before the headless check, so a scripted answer wins even on the offscreen platform. The
  // AfxIsHeadless call that follows also creates the application, which must exist before
  // QMessageBox is constructed.
  if (CTestResponder* responder = CTestResponder::Current()) return responder->RunMessageBox(text, nType);
  if (AfxIsHeadless()) {
    // Nobody could answer: report on stderr and take the default button.
    std::fprintf(stderr, "[message box] %s\n", text.GetString());
    return AfxDefaultMessageBoxAnswer(nType);
  }
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(ToQ(lpszCaption));
  box.setText(ToQ(text));
  switch (nType & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  BoxButtons buttons = ButtonsOf(nType);
  QPushButton* made[3] = {};
  // The shared role says nothing about the answer; made[i] and buttons.ids[i] correspond by index,
  // and that pairing is what turns a click into an id.
  for (int i = 0; i < buttons.count; ++i)
    made[i] = box.addButton(ButtonText(buttons.ids[i]), QMessageBox::AcceptRole);
  int def = AfxDefaultMessageBoxAnswer(nType);
  for (int i = 0; i < buttons.count; ++i) {
    if (buttons.ids[i] == def) box.setDefaultButton(made[i]);
    // A lone button also serves as the escape button, so Escape can dismiss a plain OK box.
    if (buttons.ids[i] == IDCANCEL || (buttons.count == 1)) box.setEscapeButton(made[i]);
  }
  box.exec();
  // The result of exec is ignored because for custom buttons it doesn't carry the MB_ answer; the
  // clicked pointer is matched instead.
  for (int i = 0; i < buttons.count; ++i)
    if (box.clickedButton() == made[i]) return buttons.ids[i];
  // Closed by the window frame: the cancel answer when there is one.
  for (int i = 0; i < buttons.count; ++i)
    if (buttons.ids[i] == IDCANCEL) return IDCANCEL;
  return buttons.ids[0];
}

int ShowMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  return ShowBox(lpszText, AfxGetMessageBoxCaption(), nType);
}

// The top-level windows that are minimised now, kept for other threads.
struct Minimised {
  std::mutex mutex;
  // Guarded by mutex. The pointers are lookup keys and are not dereferenced through the set.
  std::set<const QWidget*> windows;
};

Minimised& TheMinimised() {
  static Minimised m;
  return m;
}

}  // namespace

// Null and child widgets are ignored. Reads the widget before taking the lock, so it belongs on
// the interface thread.
void ZorvNoteWindowState(QWidget* pWidget) {
  if (!pWidget || !pWidget->isWindow()) return;
  const bool minimised = pWidget->isMinimized();
  std::lock_guard lock(TheMinimised().mutex);
  if (minimised) {
    // insert reports true just for a new entry, so repeated calls while the window stays minimised
    // add no further connection.
    if (TheMinimised().windows.insert(pWidget).second)
      QObject::connect(pWidget, &QObject::destroyed, [pWidget] {
        std::lock_guard inner(TheMinimised().mutex);
        // Without this, a later widget allocated at the same address would be reported as
        // minimised.
        TheMinimised().windows.erase(pWidget);
      });
  } else {
    TheMinimised().windows.erase(pWidget);
  }
}

// The handle is compared as an address and the widget itself is not touched, which lets other
// threads ask. An unrecorded handle gives FALSE.
BOOL IsIconic(HWND hWnd) {
  if (!hWnd) return FALSE;
  std::lock_guard lock(TheMinimised().mutex);
  return TheMinimised().windows.count(reinterpret_cast<const QWidget*>(hWnd)) ? TRUE : FALSE;
}

int MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  const char* text = lpText ? lpText : "";
  const char* caption = lpCaption ? lpCaption : "Error";
  // The instance test guards the thread() call. With no application yet, even the main thread
  // takes the path below: stderr and the default answer, with nothing queued.
  if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    return ShowBox(text, caption, uType);
  // Another thread never waits for the interface thread: the box is shown
  // there when it next runs, and the caller goes on with the default answer.
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  if (QCoreApplication::instance()) {
    // The strings are captured as copies because the caller's buffers may be gone when the queued
    // call runs. The answer from that later box is discarded.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [t = std::string(text), c = std::string(caption), uType] { ShowBox(t.c_str(), c.c_str(), uType); },
        Qt::QueuedConnection);
  }
  return AfxDefaultMessageBoxAnswer(uType);
}

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

// This definition gives the weak declaration a non-null address, which is what callers test for.
BOOL ZorvWindowLayerIsIconic(HWND hWnd) { return IsIconic(hWnd); }

int ZorvWindowLayerMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

void AfxEnsureUiApplication() {
  static std::once_flag once;
  // Nothing run inside this callback may call AfxEnsureUiApplication, since re-entering call_once
  // on the same flag can deadlock. An application made elsewhere is kept, but the handler and
  // event filter are still installed.
  std::call_once(once, [] {
    if (!QApplication::instance()) {
      // Static because QApplication keeps referring to argc and argv for as long as it lives.
      static int argc = 1;
      static char name[] = "zorv";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      // The application object switches the C library to the user's locale;
      // numbers are read and written in the C locale all the same.
      ZorvInitProcess();
    }
    AfxSetMessageBoxHandler(ShowMessageBox);
    ZorvWindowBridge::InstallEventFilter();
  });
}

bool AfxIsHeadless() {
  // The platform name is empty until the application exists, so creation has to come first.
  AfxEnsureUiApplication();
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void AfxSetMessageBoxCaption(LPCTSTR lpszCaption) { Caption() = lpszCaption; }
CString AfxGetMessageBoxCaption() { return Caption(); }

// Returns the previous hook so that the caller can put it back; passing an empty function removes
// the hook.
AfxPreTranslateHook AfxSetPreTranslateHook(AfxPreTranslateHook hook) {
  AfxPreTranslateHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

BOOL ZorvCallPreTranslateHook(MSG* pMsg) {
  if (!Hook()) return FALSE;
  return Hook()(pMsg);
}

int AfxRunEventLoop() {
  AfxEnsureUiApplication();
  return QApplication::exec();
}

// The code becomes the return value of AfxRunEventLoop. Does nothing when there is no application.
void AfxQuitEventLoop(int nExitCode) {
  if (QCoreApplication::instance()) QCoreApplication::exit(nExitCode);
}

void AfxPumpEvents() {
  AfxEnsureUiApplication();
  QCoreApplication::processEvents();
}

bool AfxIsWebAddress(const std::string& url) {
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  const QString scheme = parsed.scheme().toLower();
  // An upper-case HTTP scheme passes after lower-casing, while file or mailto stops here.
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !parsed.host().isEmpty();
}

bool AfxOpenWebAddress(const std::string& url) {
  // Checked before the responder, so a refused address is not recorded either.
  if (!AfxIsWebAddress(url)) return false;
  if (CTestResponder* responder = CTestResponder::Current()) {
    responder->RecordUrl(url);
    return true;
  }
  AfxEnsureUiApplication();
  if (AfxIsHeadless()) {
    std::fprintf(stderr, "[open web address] %s\n", url.c_str());
    return true;
  }
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}
