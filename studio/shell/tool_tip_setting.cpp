/*
 * Forwards messages to a tool tip control unless an existing application object has tips switched
 * off.
 */
#include "platform/ui/tooltip.h"
#include "platform/ui/winmsg.h"
#include "studio/shell/studio_app.h"

void RelayToolTipMessage(CToolTipCtrl* tips, MSG* msg) {
  if (!tips || !msg) return;
  CStudioApp* app = CStudioApp::Get();
  if (app && !app->m_bToolTips) return;
  tips->RelayEvent(msg);
}
