// The application object of Wexlo: removes the studio's start-menu shortcuts
// in InitInstance, silently, and ends without a message loop.
#pragma once

#include "platform/mfc/framework.h"

class CWexloApp : public CWinApp {
 public:
  BOOL InitInstance() override;

  // The shortcuts, in the order in which they are deleted.
  static constexpr const char* kShortcuts[3] = {"Uninstall Zorv Studio 2.0 Beta", "Zorv Studio 2.0 Beta",
                                                "Help on Zorv Studio"};
  // The maker's start-menu folder that holds them.
  static constexpr const char* kMakerFolder = "Ostrela, Inc";

  DECLARE_MESSAGE_MAP()
};
