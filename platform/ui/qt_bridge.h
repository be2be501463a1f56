// Window-layer internals shared by its sources (not included by programs):
// the widgets that carry CWnd objects and the helpers between the two.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/ui/cwnd.h"

class CDialog;
class CImageList;

struct ZorvBitmapData {
  QImage image;
};

// The images of a CImageList.
struct ZorvImageListData {
  int cx = 0;
  int cy = 0;
  bool masked = false;
  COLORREF bkColor = 0xFFFFFFFFU;  // CLR_NONE
  std::vector<QImage> images;
  std::map<int, int> overlays;     // overlay number -> image index
  CImageList* owner = nullptr;
  // Image nImage with overlay nOverlay (0: none) drawn over it.
  QImage Compose(int nImage, int nOverlay) const;
};

// Texts between the program (UTF-8 CString) and Qt.
inline QString ToQ(const CString& s) { return QString::fromUtf8(s.GetString(), s.GetLength()); }
inline QString ToQ(LPCTSTR s) { return QString::fromUtf8(s ? s : ""); }
inline CString FromQ(const QString& s) { return CString(s.toUtf8().toStdString()); }

// Window texts with '&' mnemonics as labels show them: "&&" is one '&', a
// single '&' is dropped.
QString StripMnemonic(const QString& text);

class ZorvWindowBridge {
 public:
  // The CWnd that a widget carries, or null.
  static CWnd* WindowOf(const QObject* pObject);
  // The nearest CWnd at or above a widget.
  static CWnd* NearestWindow(const QObject* pObject);
  static void Bind(CWnd* pWnd, QWidget* pWidget);
  static HWND HandleOf(QWidget* pWidget) { return reinterpret_cast<HWND>(pWidget); }
  // Delivers a control notification to the control's dialog.
  static void Notify(CWnd* pControl, UINT nCode);
  static void Scroll(CWnd* pControl, bool bVertical, UINT nSBCode, int nPos);
  static void Paint(CWnd* pWnd);
  static void Timer(CWnd* pWnd, UINT_PTR nID);
  static void Resized(CWnd* pWnd, int cx, int cy);
  // A top-level window moved: OnMove, and for a move the program did not
  // ask for, the user's move until the moves settle (OnExitSizeMove).
  static void Moved(CWnd* pWnd, QWidget* pWidget);
  // A top-level window was maximised: OnMaximizeRequest may take it back.
  static void Maximised(CWnd* pWnd, QWidget* pWidget);
  // Sends a key or mouse message through PreTranslateMessage; true when consumed.
  static bool PreTranslate(QObject* pReceiver, MSG& msg);
  // Hands a mouse event to the capture window or to the layer window that
  // gets it; true when the capture consumed it.
  static bool MouseMessage(QWidget* pWidget, class QMouseEvent* e);
  // Installs the application-wide event filter (once).
  static void InstallEventFilter();
};

// The top-level widget of dialogs.
class ZorvDialogWidget : public QDialog {
 public:
  ZorvDialogWidget(CDialog* pDialog, QWidget* pParent);
  void reject() override;
  void accept() override;
  void Detach() { m_pDialog = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  CDialog* m_pDialog;
};

// A plain widget that paints through its CWnd (pop-up windows, frames).
class ZorvPaintWidget : public QWidget {
 public:
  ZorvPaintWidget(CWnd* pWnd, QWidget* pParent, Qt::WindowFlags flags);
  void Detach() { m_pWnd = nullptr; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  CWnd* m_pWnd;
};

// The widgets of the tree and report-list controls (treectrl.cpp, listctrl.cpp).
QWidget* ZorvMakeTreeWidget(QWidget* pParent, DWORD dwStyle);
QWidget* ZorvMakeListWidget(QWidget* pParent, DWORD dwStyle);
// A push button that its owner draws (controls.cpp).
QWidget* ZorvMakeOwnerDrawButton(QWidget* pParent);
// Builds a dialog's widgets from its template into the dialog widget.
bool ZorvBuildDialogFromTemplate(CDialog& dlg, QWidget* pWidget, UINT nIDTemplate);
// The back buffer of a window drawn into by CClientDC, or null.
QImage* ZorvBackBufferOf(CWnd* pWnd, bool bCreate);
void ZorvDropBackBuffer(CWnd* pWnd);
