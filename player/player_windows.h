// The player's windows: the view the engine draws into (it turns the
// window's events into calls on the application), the console dialog, the
// tooltip and the dashboard's painting and mouse.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <map>
#include <string>

class cKelvoApp;
class CDashboard1;
class CKvoConsole;
class QPlainTextEdit;
struct sKvoMenu;

// Builds the Qt menu of an engine menu; each action carries its item's id.
void FillPlayerMenu(QMenu* target, const sKvoMenu& menu);
// Shows the menu at the widget's point and answers the chosen id, 0 for none.
unsigned TrackPlayerMenu(QWidget* owner, const sKvoMenu& menu, int x, int y);

// The view: buttons 1, 2 and 4, the wheel in notches of 120, keys,
// characters and the focus go to the application, and a resize resizes the
// device under the world lock.
class CKvoView : public QWidget {
public:
    // The wheel's delta (eighths of a degree) times this gives notches.
    static constexpr float kWheelScale = 0.008333334f;

    void SetApplication(cKelvoApp* app);
    cKelvoApp* GetApplication() const { return m_app; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Tab and Backtab are keys of the world, not a move to another widget.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void ShowCursor();
    void Key(QKeyEvent* e, bool down);

    cKelvoApp* m_app = nullptr;
    std::map<int, int> m_pressed;
};

// The pop-up label of the dashboard's buttons: sized to its text plus
// margins of 2 pixels, keeping its left edge (or its right edge with anchor
// bit 0) and its top.
class CKvoTooltip : public QWidget {
public:
    explicit CKvoTooltip(QWidget* parent = nullptr, int anchor = 0);

    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    // 0: at once; else after the delay.
    void ShowDelayed(int milliseconds);
    void Cancel();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void ShowNow();

    QString m_text;
    int m_anchor;
    QTimer m_timer;
};

// The "Zorv Console" dialog over the console's text; its own timer brings
// in new lines while it is shown.
class CKvoConsoleDialog : public QDialog {
public:
    explicit CKvoConsoleDialog(CKvoConsole* console, QWidget* parent = nullptr);
    ~CKvoConsoleDialog() override;
    QPlainTextEdit* GetEdit() const { return m_edit; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    CKvoConsole* m_console;
    QPlainTextEdit* m_edit;
    QTimer m_timer;
};

// Paints the dashboard (our own four-frame strips) and hands it the mouse;
// every 100 ms the cursor decides the button under it.
class CPlayerDashboardWidget : public QWidget {
public:
    CPlayerDashboardWidget();
    // Null: nothing is painted or handled.
    void SetDashboard(CDashboard1* dashboard);
    CKvoTooltip* GetTooltip() { return &m_tooltip; }
    // The strip of a bitmap as painted (four frames side by side).
    static QImage Strip(int bitmap);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Poll();

    CDashboard1* m_dashboard = nullptr;
    CKvoTooltip m_tooltip;
    QTimer m_hover;
    std::map<int, QImage> m_strips;
};
