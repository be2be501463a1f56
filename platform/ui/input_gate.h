// Stands in for a long operation's look into the thread's message queue for
// a left-button press on one window (PeekMessage with a window filter): the
// pending events are delivered, while all user input is swallowed, so that
// nothing but that one press can act during the operation.
#pragma once

class CWnd;

// Delivers the pending events; true when a left-button press on the window
// (or a child of it) was among the swallowed input.
bool AfxDeliverEventsWatchingPress(CWnd* pWatched);
