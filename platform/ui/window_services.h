// The window layer's minimised-window query and message box (IsIconic and
// MessageBoxA of uiapp.h) as plain entry points for code that is also linked
// into programs without a window layer: the engine's frame loop. They are
// declared weak, so such code tests them for null and uses them only in a
// program that links the window layer (the player, the studio). Any thread
// may call them. This header includes nothing of Qt.
#pragma once

#include "platform/mfc/wintypes.h"

extern "C" {
__attribute__((weak)) BOOL ZorvWindowLayerIsIconic(HWND hWnd);
__attribute__((weak)) int ZorvWindowLayerMessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
}
