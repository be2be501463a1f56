// Opens the shell's start-up and update dialogs for a person to look at or
// for screenshots:
//
//   dialog_demo tip|update|demo|splash [--shot <file.png>]
//
// With --shot the window is saved as a PNG after it has been shown and the
// program ends. The resources and the tips file come from the source tree;
// the settings go to ZORV_SETTINGS_FILE when that is set.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/uiapp.h"
#include "platform/win/version.h"
#include "studio/shell/check_updates_dlg.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/studio_app.h"
#include "studio/shell/tip_of_day_dlg.h"

ZORV_VERSION_RECORD("Zorv Studio", "Dialog demonstration", "dialog_demo", "dialog_demo")

namespace {

void ShootWhenShown(const std::string& file, bool closeModal) {
  // The splash lives 750 ms: it is taken sooner.
  QTimer::singleShot(closeModal ? 800 : 300, [file, closeModal] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) w = top;
    }
    if (w) {
      // The window with its frame when the display has one.
      QPixmap shot = w->screen() ? w->screen()->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(),
                                                          w->frameGeometry().width(), w->frameGeometry().height())
                                 : QPixmap();
      if (shot.isNull()) shot = w->grab();
      if (!shot.save(QString::fromStdString(file))) std::fprintf(stderr, "could not write %s\n", file.c_str());
      if (closeModal) w->close();
    }
    if (!closeModal) QApplication::quit();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dialog_demo tip|update|demo|splash [--shot <file.png>]\n");
    return 2;
  }
  std::string which = argv[1];
  std::string shot;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shot") == 0) shot = argv[i + 1];

  AfxEnsureUiApplication();
  CStudioApp app;
  app.SetRegistryKey("OstrelaZorvStudio");
  app.m_installDir = ZORV_SOURCE_DIR "/studio/res/top/";
  app.m_bIntroDemo = 1;
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  if (!errors.empty()) std::fputs(errors.c_str(), stderr);
  AfxSetMessageBoxCaption("ZorvStudio");

  if (!shot.empty()) ShootWhenShown(shot, which != "splash");
  if (which == "tip") {
    app.OnTipOfTheDay();
  } else if (which == "update") {
    CCheckUpdatesDlg dlg;
    dlg.DoModal();
  } else if (which == "demo") {
    app.AskIntroDemo();
    std::printf("intro demo setting: %d\n", app.m_bIntroDemo);
  } else if (which == "splash") {
    CStartupSplash::Enable(TRUE);
    CStartupSplash::Show(nullptr);
    if (shot.empty()) QTimer::singleShot(1500, [] { QApplication::quit(); });
    AfxRunEventLoop();
  } else {
    std::fprintf(stderr, "unknown dialog: %s\n", which.c_str());
    return 2;
  }
  return 0;
}
