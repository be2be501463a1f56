/*
 * Delivers a posted message by calling the callback registered for its window, on the posting
 * thread. Registration and posting share one map under a mutex.
 */
#include "platform/win/window_messages.h"

#include <map>
#include <mutex>

namespace {

struct Posters {
    std::mutex mutex;
    std::map<HWND, WindowMessagePoster> byWindow;
};

Posters& ThePosters()
{
    static Posters posters;
    return posters;
}

} // namespace

void SetWindowMessagePoster(HWND hWnd, WindowMessagePoster poster)
{
    if (!hWnd)
        return;
    Posters& posters = ThePosters();
    std::lock_guard<std::mutex> lock(posters.mutex);
    if (poster)
        posters.byWindow[hWnd] = std::move(poster);
    else
        posters.byWindow.erase(hWnd);
}

BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd)
        return FALSE;
    WindowMessagePoster poster;
    {
        Posters& posters = ThePosters();
        std::lock_guard<std::mutex> lock(posters.mutex);
        const auto it = posters.byWindow.find(hWnd);
        if (it == posters.byWindow.end())
            return FALSE;
        // Copied so that the call below stays valid if the entry is replaced or erased once the
        // lock is released.
        poster = it->second;
    }
    // The poster queues the call; it runs outside the lock so that it may
    // itself post or register.
    poster(Msg, wParam, lParam);
    // TRUE means the poster was called; it returns nothing that could report failure.
    return TRUE;
}
