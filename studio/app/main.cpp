// ZorvStudio20: the studio's program. The one application object lives for
// the whole run; the framework's main starts it and runs its message loop
// until the main frame closes.
#include "platform/mfc/framework.h"
#include "platform/win/process_init.h"
#include "platform/win/version.h"
#include "studio/shell/studio_app.h"

ZORV_VERSION_RECORD("Zorv Studio", "Zorv Studio 3-D world editor", "ZorvStudio20", "ZorvStudio20");

namespace {
CStudioApp theApp;
}

int main(int argc, char** argv) {
  ZorvInitProcess();
  return AfxWinMain(argc, argv);
}
