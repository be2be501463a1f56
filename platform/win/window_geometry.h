// Stands in for GetClientRect, ClientToScreen, GetAncestor(GA_ROOT) and
// IsIconic
// (winuser.h) for windows whose owner (the host's window layer) registers
// how to measure them: the client size, the screen position of the client
// origin and the top-level window that holds it.
#pragma once

#include <functional>

#include "platform/mfc/wintypes.h"

#ifndef GA_ROOT
#define GA_ROOT 2
#endif

struct sWindowGeometry {
    int width = 0;
    int height = 0;
    // Screen position of the client area's top-left corner.
    POINT clientOrigin{0, 0};
    // The top-level window that holds the window (the window itself when
    // it is one).
    HWND root = nullptr;
    // Set while the window (or its top-level window) is minimised.
    bool minimised = false;
};

using WindowGeometryQuery = std::function<sWindowGeometry()>;

// Sets how the window is measured; an empty query takes the window out.
// The query may run on any thread that asks.
void SetWindowGeometryQuery(HWND hWnd, WindowGeometryQuery query);
// FALSE (nothing written) for a null or unregistered window; else the
// client rectangle (0, 0, width, height).
BOOL GetClientRect(HWND hWnd, RECT* rect);
// FALSE for a null or unregistered window; else the point moves from client
// to screen coordinates.
BOOL ClientToScreen(HWND hWnd, POINT* point);
// With GA_ROOT the top-level window; null for an unregistered window or
// another flag.
HWND GetAncestor(HWND hWnd, UINT flags);
// IsIconic for the windows measured here: TRUE while the window, or the
// top-level window registered as its root, is minimised; FALSE for an
// unregistered window.
BOOL IsMeasuredWindowIconic(HWND hWnd);
