// The splash window.
#include "studio/shell/startup_splash.h"

// Keeps at most one splash window, reached through a static pointer that Show sets and the
// destructor clears. Enable must come before Show, which otherwise does nothing. The timer and
// FilterMessage both end in HideSplashScreen, and destroying the window frees the object.
BOOL CStartupSplash::c_bShowSplashWnd = FALSE;
CStartupSplash* CStartupSplash::c_pSplashWnd = nullptr;

CStartupSplash::~CStartupSplash() {
  if (c_pSplashWnd == this) c_pSplashWnd = nullptr;
}

void CStartupSplash::Enable(BOOL bEnable) { c_bShowSplashWnd = bEnable; }

void CStartupSplash::Show(CWnd* pParentWnd) {
  if (!c_bShowSplashWnd || c_pSplashWnd) return;
  c_pSplashWnd = new CStartupSplash;
  if (!c_pSplashWnd->Create(pParentWnd)) {
    delete c_pSplashWnd;
    c_pSplashWnd = nullptr;
  } else {
    c_pSplashWnd->UpdateWindow();
  }
}

BOOL CStartupSplash::FilterMessage(MSG* pMsg) {
  if (!c_pSplashWnd || !pMsg) return FALSE;
  switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      c_pSplashWnd->HideSplashScreen();
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CStartupSplash::Create(CWnd* pParentWnd) {
  if (!m_bitmap.LoadBitmap(115)) return FALSE;
  BITMAP bm{};
  m_bitmap.GetBitmap(&bm);
  // The window takes the bitmap's own size, so the bitmap has to be loaded and measured first.
  if (!CreateEx(0, nullptr, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, bm.bmWidth, bm.bmHeight, pParentWnd)) return FALSE;
  CenterWindow();
  SetTimer(1, 750);
  return TRUE;
}

void CStartupSplash::HideSplashScreen() {
  // The parent is fetched first because this object no longer exists after DestroyWindow.
  CWnd* parent = GetParent();
  // Destroying the window deletes the object (PostNcDestroy).
  DestroyWindow();
  if (parent) parent->UpdateWindow();
}

void CStartupSplash::OnPaint() {
  CPaintDC dc(this);
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  BITMAP bm{};
  m_bitmap.GetBitmap(&bm);
  CBitmap* old = memory.SelectObject(&m_bitmap);
  dc.BitBlt(0, 0, bm.bmWidth, bm.bmHeight, &memory, 0, 0, SRCCOPY);
  // Puts the previous bitmap back so that m_bitmap is not still selected when the memory context
  // goes away.
  memory.SelectObject(old);
}

void CStartupSplash::OnTimer(UINT_PTR) { HideSplashScreen(); }

void CStartupSplash::PostNcDestroy() { delete this; }
