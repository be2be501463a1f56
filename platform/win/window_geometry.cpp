/*
 * Answers window-geometry calls from a map of per-window callbacks guarded by one mutex. The calls
 * go through Measure, which finds the callback under the lock, copies it and runs the copy, so
 * each answer is measured afresh and nothing is cached.
 */
#include "platform/win/window_geometry.h"

#include <map>
#include <mutex>

namespace {

struct Queries {
    std::mutex mutex;
    std::map<HWND, WindowGeometryQuery> byWindow;
};

Queries& TheQueries()
{
    // Built on the first call, so registration also works while other files' statics are still
    // being initialised.
    static Queries queries;
    return queries;
}

// Runs the window's query outside the lock; false when there is none.
bool Measure(HWND hWnd, sWindowGeometry* out)
{
    if (!hWnd)
        return false;
    WindowGeometryQuery query;
    {
        Queries& queries = TheQueries();
        std::lock_guard<std::mutex> lock(queries.mutex);
        const auto it = queries.byWindow.find(hWnd);
        if (it == queries.byWindow.end())
            return false;
        // The copy outlives a replaced or erased entry, so a query can still run just after its
        // removal.
        query = it->second;
    }
    *out = query();
    return true;
}

} // namespace

void SetWindowGeometryQuery(HWND hWnd, WindowGeometryQuery query)
{
    if (!hWnd)
        return;
    Queries& queries = TheQueries();
    std::lock_guard<std::mutex> lock(queries.mutex);
    if (query)
        queries.byWindow[hWnd] = std::move(query);
    else
        queries.byWindow.erase(hWnd);
}

BOOL GetClientRect(HWND hWnd, RECT* rect)
{
    sWindowGeometry g;
    if (!rect || !Measure(hWnd, &g))
        return FALSE;
    rect->left = 0;
    rect->top = 0;
    rect->right = g.width;
    rect->bottom = g.height;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* point)
{
    sWindowGeometry g;
    if (!point || !Measure(hWnd, &g))
        return FALSE;
    // With the client origin at (100, 50), the point (5, 7) becomes (105, 57).
    point->x += g.clientOrigin.x;
    point->y += g.clientOrigin.y;
    return TRUE;
}

HWND GetAncestor(HWND hWnd, UINT flags)
{
    sWindowGeometry g;
    if (flags != GA_ROOT || !Measure(hWnd, &g))
        return nullptr;
    return g.root;
}

BOOL IsMeasuredWindowIconic(HWND hWnd)
{
    sWindowGeometry g;
    if (!Measure(hWnd, &g))
        return FALSE;
    if (g.minimised)
        return TRUE;
    // The top-level window is asked about itself when it is registered.
    sWindowGeometry root;
    // A root equal to hWnd was measured above and is not asked twice.
    return g.root && g.root != hWnd && Measure(g.root, &root) && root.minimised ? TRUE : FALSE;
}
