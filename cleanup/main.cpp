// Wexlo: removes the studio's start-menu shortcuts after an uninstall.
#include "cleanup/wexlo_app.h"
#include "platform/win/process_init.h"

CWexloApp theApp;

int main(int argc, char** argv) {
  ZorvInitProcess();
  return AfxWinMain(argc, argv);
}
