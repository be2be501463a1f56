// Stands in for the wait cursor of MFC's CCmdTarget (BeginWaitCursor,
// EndWaitCursor): a program-wide count of open waits; the window layer
// installs a handler that shows or hides the busy cursor when the count
// leaves or returns to zero.
#pragma once

#include <functional>

// Called with true when the first wait begins and false when the last ends.
using AfxWaitCursorHandler = std::function<void(bool busy)>;
AfxWaitCursorHandler AfxSetWaitCursorHandler(AfxWaitCursorHandler handler);
// The number of waits begun and not yet ended.
int AfxGetWaitCursorCount();
