// Stands in for PostMessage of keyboard messages: the message is handled
// once the current handler has returned, as if it had been typed in the
// window: the window's and its parents' PreTranslateMessage (and so the
// frame's accelerators) see it.
#pragma once

#include "platform/ui/winmsg.h"

class CWnd;

// FALSE when the window does not exist.
BOOL AfxPostWindowMessage(CWnd* pWnd, const MSG& msg);
