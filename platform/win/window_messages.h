// Stands in for PostMessage (winuser.h): a message posted to a window runs
// later on the thread that owns the window. The owner registers, for each
// of its windows, how a posted message reaches its thread (its event loop);
// PostMessage hands the message there and returns at once.
#pragma once

#include <functional>

#include "platform/mfc/wintypes.h"

#ifndef WM_USER
#define WM_USER 0x0400
#endif

using WindowMessagePoster = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

// Sets the poster of the window; an empty one takes the window out.
void SetWindowMessagePoster(HWND hWnd, WindowMessagePoster poster);
// FALSE when the window is null or has no poster (nothing is posted).
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
