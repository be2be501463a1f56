// Stands in for MFC's CCmdTarget, its message maps and CCmdUI: the part of
// command routing that needs no display. A class lists its command handlers
// with DECLARE_MESSAGE_MAP / BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP and the
// ON_COMMAND family; OnCmdMsg finds and calls the handler of a command id,
// searching the class's map and then its bases' maps. The window layer routes
// menu and tool-bar commands through OnCmdMsg and adds its own entry kinds
// (window messages) with signatures from AfxSig_firstWindowSig on.
#pragma once

#include <bit>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

#ifndef WM_COMMAND
#define WM_COMMAND 0x0111
#endif
// Notification codes of command routing.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))

class CCmdTarget;
class CCmdUI;

using AFX_PMSG = void (CCmdTarget::*)();

// Handler signatures of the message-map entries.
enum AfxSig : UINT_PTR {
  AfxSig_end = 0,
  AfxSigCmd_v,       // void Handler()
  AfxSigCmd_b,       // BOOL Handler(UINT nID): ON_COMMAND_EX, FALSE routes on
  AfxSigCmd_RANGE,   // void Handler(UINT nID)
  AfxSigCmdUI,       // void Handler(CCmdUI*)
  AfxSig_firstWindowSig = 100
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;   // WM_COMMAND for commands
  UINT nCode;      // CN_COMMAND or CN_UPDATE_COMMAND_UI
  UINT nID;        // first command id
  UINT nLastID;    // last command id (same as nID for single commands)
  UINT_PTR nSig;   // AfxSig
  AFX_PMSG pfn;    // the handler, cast to the common type
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled instead of calling the handler, to ask whether one exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  AFX_PMSG pmf;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Handles command nID (nCode CN_COMMAND) or updates its user-interface
  // state (nCode CN_UPDATE_COMMAND_UI, pExtra the CCmdUI). True when handled.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
  virtual const AFX_MSGMAP* GetMessageMap() const;

  // The entry of this target's maps for a command, or null.
  static const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* pMap, UINT nID, UINT nCode);

  // The wait cursor (waitcursor.cpp): shown while the count of Begin calls
  // exceeds that of End calls.
  void BeginWaitCursor();
  void EndWaitCursor();

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
};

// The user-interface state of one command (menu item, tool-bar button ...).
// The window layer derives its own kinds; this one keeps the state asked for,
// so that display-free code and tests can read it.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE) {
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
  }
  virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
  virtual void SetRadio(BOOL bOn = TRUE) { m_nCheck = bOn ? 1 : 0; }
  virtual void SetText(LPCTSTR lpszText) { m_strText = lpszText; }
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks the target for the state; disables the command when no one handles
  // it and bDisableIfNoHndler is set. True when an update handler answered.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  UINT m_nIndexMax = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  // The last state set.
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  CString m_strText;
};

namespace zorv_mfc_detail {
template <class C, class F>
using Pmf = F C::*;
// Handlers of every signature are kept as one member-pointer type and turned
// back into their own type before the call.
template <class F>
AFX_PMSG ToPmsg(F f) {
  return std::bit_cast<AFX_PMSG>(f);
}
template <class F>
F FromPmsg(AFX_PMSG f) {
  return std::bit_cast<F>(f);
}
}  // namespace zorv_mfc_detail

#define DECLARE_MESSAGE_MAP()                       \
 protected:                                         \
  static const AFX_MSGMAP* GetThisMessageMap();     \
  const AFX_MSGMAP* GetMessageMap() const override; \
                                                    \
 public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY zorvMessageEntries[] = {
#define END_MESSAGE_MAP()                                                                        \
  {0, 0, 0, 0, AfxSig_end, nullptr}};                                                            \
  static const AFX_MSGMAP zorvMessageMap = {&TheBaseClass::GetThisMessageMap, &zorvMessageEntries[0]}; \
  return &zorvMessageMap;                                                                        \
  }

#define ZORV_MSGMAP_FN(sig, memberFxn)                                 \
  zorv_mfc_detail::ToPmsg(static_cast<zorv_mfc_detail::Pmf<CCmdTarget, sig>>( \
      static_cast<zorv_mfc_detail::Pmf<ThisClass, sig>>(&ThisClass::memberFxn)))

#define ON_COMMAND(id, memberFxn)                                                           \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmd_v,     \
   ZORV_MSGMAP_FN(void(), memberFxn)},
#define ON_COMMAND_EX(id, memberFxn)                                                        \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmd_b,     \
   ZORV_MSGMAP_FN(BOOL(UINT), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                             \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_RANGE, \
   ZORV_MSGMAP_FN(void(UINT), memberFxn)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                          \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_b, \
   ZORV_MSGMAP_FN(BOOL(UINT), memberFxn)},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                 \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmdUI, \
   ZORV_MSGMAP_FN(void(CCmdUI*), memberFxn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                   \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmdUI, \
   ZORV_MSGMAP_FN(void(CCmdUI*), memberFxn)},
