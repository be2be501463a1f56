// main_window_shot <out.png>: starts the studio as the program does (a
// scratch settings file, a test responder answering its dialogs), lets the
// main window lay itself out, photographs it and closes it. Run under
// xvfb-run to see the window as a desktop shows it.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/win/process_init.h"
#include "platform/win/version.h"
#include "studio/shell/studio_app.h"

ZORV_VERSION_RECORD("Zorv Studio", "Main window photograph", "main_window_shot", "main_window_shot");

namespace {
CStudioApp theApp;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: main_window_shot <out.png>\n");
    return 2;
  }
  const std::string out = argv[1];
  char pattern[] = "/tmp/zorv-shot-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const std::string scratch = pattern;
  setenv("ZORV_SETTINGS_FILE", (scratch + "/settings.ini").c_str(), 1);
  ZorvInitProcess();
  CTestResponder responder;
  char* args[] = {argv[0], nullptr};
  // The staged installation's support files.
  theApp.SetSettingString("Install", "installdir", ZORV_STAGE_DIR);
  if (!AfxWinInit(1, args) || !theApp.InitInstance()) {
    std::fprintf(stderr, "The studio did not start\n");
    return 1;
  }
  int result = 0;
  QTimer::singleShot(1500, [&] {
    CFrameWnd* frame = AfxGetMainFrame();
    QWidget* w = frame ? frame->GetQWidget() : nullptr;
    if (!w || !w->grab().save(QString::fromStdString(out))) {
      std::fprintf(stderr, "No picture of the main window\n");
      result = 1;
    }
    if (frame) frame->OnClose();
  });
  const int code = theApp.Run();
  std::filesystem::remove_all(scratch);
  return result ? result : code;
}
