// The window layer's process-wide services: the Qt application object that
// every window needs (made on first use), the message boxes behind
// AfxMessageBox, the hook through which the application object sees every
// keyboard and mouse message first, and opening web addresses in the
// desktop's browser.
#pragma once

#include <functional>
#include <string>

#include "platform/mfc/cstring.h"
#include "platform/ui/winmsg.h"

// Makes the Qt application when there is none yet and installs the layer's
// message boxes as AfxMessageBox's handler. Safe to call any number of times.
void AfxEnsureUiApplication();

// Whether the layer runs without a display that a person sees (the offscreen
// platform of the tests): modal windows never wait there.
bool AfxIsHeadless();

// The caption of message boxes (the application's name).
void AfxSetMessageBoxCaption(LPCTSTR lpszCaption);
CString AfxGetMessageBoxCaption();

// The application-level message hook: it sees every keyboard and mouse
// message before the windows do; TRUE consumes the message.
using AfxPreTranslateHook = std::function<BOOL(MSG* pMsg)>;
AfxPreTranslateHook AfxSetPreTranslateHook(AfxPreTranslateHook hook);

// Runs the program's event loop until AfxQuitEventLoop (the demo program).
int AfxRunEventLoop();
void AfxQuitEventLoop(int nExitCode = 0);
// Handles the events that are waiting, without blocking.
void AfxPumpEvents();

// Opens a web address in the desktop's browser. Only http: and https:
// addresses are opened; anything else (local files, other schemes) is refused
// and false is returned. While a test responder is installed the address is
// recorded instead of opened.
bool AfxOpenWebAddress(const std::string& url);
// Whether the text is an http: or https: address with a host.
bool AfxIsWebAddress(const std::string& url);

// Stand in for the Win32 message box and minimised-window query, for code
// that runs on any thread (the engine's frame loop). On the interface thread
// MessageBoxA shows the box as AfxMessageBox does, with its own caption; on
// another thread it shows it later on the interface thread and returns the
// box's default answer at once. IsIconic answers from what the interface
// thread last saw of the window.
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);
BOOL IsIconic(HWND hWnd);
