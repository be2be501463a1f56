// The window layer's message-map entries, on top of the command maps of
// CCmdTarget (platform/mfc/cmdtarget.h): control notifications keyed by
// control id and notification code, as the framework routes them through
// OnCmdMsg, and WM_NOTIFY entries. A class declares DECLARE_MESSAGE_MAP() and
// defines its table in one source file:
//
//   BEGIN_MESSAGE_MAP(CTipOfDayDlg, CDialog)
//     ON_BN_CLICKED(1002, OnNextTip)
//     ON_EN_KILLFOCUS(1008, OnKillFocusHeight)
//   END_MESSAGE_MAP()
//
// Window messages with a fixed handler (paint, timer, size, scroll ...) are
// virtual members of CWnd that the window layer calls directly; their ON_WM_
// entries are kept so that tables read as they always have.
#pragma once

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/wintypes.h"
#include "platform/ui/winmsg.h"

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// Notifications that the common controls share (WM_NOTIFY codes).
#define NM_CLICK (static_cast<UINT>(-2))
#define NM_DBLCLK (static_cast<UINT>(-3))
#define NM_RETURN (static_cast<UINT>(-4))
#define NM_RCLICK (static_cast<UINT>(-5))
// A state image number (1 to 15) in the state bits of a tree or list item.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)

// The window layer's entry kinds.
enum : UINT_PTR {
  AfxSigWnd_marker = AfxSig_firstWindowSig,  // an ON_WM_ entry: the handler is a virtual member
  AfxSigWnd_notify,                          // void (NMHDR*, LRESULT*)
};

#define afx_msg

#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmd_v, ZORV_MSGMAP_FN(void(), memberFxn)},
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                             \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_RANGE, \
   ZORV_MSGMAP_FN(void(UINT), memberFxn)},
#define ON_NOTIFY(code, id, memberFxn)                                                            \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSigWnd_notify, \
   ZORV_MSGMAP_FN(void(NMHDR*, LRESULT*), memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)

#define ZORV_ON_WM(msg) {static_cast<UINT>(msg), 0, 0, 0, AfxSigWnd_marker, nullptr},
#define ON_WM_PAINT() ZORV_ON_WM(WM_PAINT)
#define ON_WM_TIMER() ZORV_ON_WM(WM_TIMER)
#define ON_WM_SIZE() ZORV_ON_WM(WM_SIZE)
#define ON_WM_DESTROY() ZORV_ON_WM(WM_DESTROY)
#define ON_WM_CLOSE() ZORV_ON_WM(WM_CLOSE)
#define ON_WM_CREATE() ZORV_ON_WM(WM_CREATE)
#define ON_WM_HSCROLL() ZORV_ON_WM(WM_HSCROLL)
#define ON_WM_VSCROLL() ZORV_ON_WM(WM_VSCROLL)
#define ON_WM_ERASEBKGND() ZORV_ON_WM(WM_ERASEBKGND)
#define ON_WM_CTLCOLOR() ZORV_ON_WM(WM_CTLCOLORSTATIC)
#define ON_WM_LBUTTONDOWN() ZORV_ON_WM(WM_LBUTTONDOWN)
#define ON_WM_KEYDOWN() ZORV_ON_WM(WM_KEYDOWN)
