// Wexlo: removes the studio's start-menu shortcuts after an uninstall.
#include "cleanup/wexlo_app.h"

CWexloApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
