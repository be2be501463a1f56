// The splash picture shown while the main frame is created: a pop-up window
// with bitmap 115 that goes away after 750 ms or at the first key press or
// mouse click (which it consumes).
#pragma once

#include "platform/ui/cwnd.h"
#include "platform/ui/gdi.h"

class CStartupSplash : public CWnd {
 public:
  static void Enable(BOOL bEnable);
  // Creates the splash when it is enabled and none exists.
  static void Show(CWnd* pParentWnd);
  // Hides the splash on input messages and consumes them; FALSE otherwise.
  static BOOL FilterMessage(MSG* pMsg);
  // The splash window that exists, or null.
  static CStartupSplash* Current() { return c_pSplashWnd; }

  void OnPaint() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void PostNcDestroy() override;

 protected:
  CStartupSplash() = default;
  ~CStartupSplash() override;
  BOOL Create(CWnd* pParentWnd);
  void HideSplashScreen();

  CBitmap m_bitmap;
  static BOOL c_bShowSplashWnd;
  static CStartupSplash* c_pSplashWnd;
};
