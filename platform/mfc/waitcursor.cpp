#include "platform/mfc/waitcursor.h"

#include "platform/mfc/cmdtarget.h"

namespace {
AfxWaitCursorHandler& WaitCursorHandlerSlot() {
  static AfxWaitCursorHandler handler;
  return handler;
}
int g_waitCount = 0;
}  // namespace

AfxWaitCursorHandler AfxSetWaitCursorHandler(AfxWaitCursorHandler handler) {
  AfxWaitCursorHandler previous = std::move(WaitCursorHandlerSlot());
  WaitCursorHandlerSlot() = std::move(handler);
  return previous;
}

int AfxGetWaitCursorCount() { return g_waitCount; }

void CCmdTarget::BeginWaitCursor() {
  if (g_waitCount++ == 0 && WaitCursorHandlerSlot()) WaitCursorHandlerSlot()(true);
}

void CCmdTarget::EndWaitCursor() {
  if (g_waitCount <= 0) return;
  if (--g_waitCount == 0 && WaitCursorHandlerSlot()) WaitCursorHandlerSlot()(false);
}
