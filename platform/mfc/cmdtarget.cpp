/*
 * Finds the handler of a command id by scanning the message map of the target's class and then
 * those of its bases. CCmdUI::DoUpdate uses the same search up to twice: first to run an update
 * handler, then, if the enable state was left alone, to ask whether a command handler exists.
 * Handlers are stored under one member-pointer type, so the signature in an entry decides which
 * type the pointer is turned back into before the call.
 */
#include "platform/mfc/cmdtarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map holds only the end marker and names no base map, which is what ends the walk up
  // the chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindCommandEntry(const AFX_MSGMAP* pMap, UINT nID, UINT nCode) {
  // The maps of the class and of its bases, most derived first.
  for (int depth = 0; pMap && depth < 1000; ++depth) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e && e->nSig != AfxSig_end; ++e)
      if (e->nMessage == WM_COMMAND && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
    pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr;
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  const UINT code = static_cast<UINT>(nCode);
  const AFX_MSGMAP* pMap = GetMessageMap();
  // Entries that decline (ON_COMMAND_EX returning FALSE) pass the command on
  // to the next matching entry further up.
  for (int depth = 0; pMap && depth < 1000; ++depth) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e && e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != WM_COMMAND || e->nCode != code || nID < e->nID || nID > e->nLastID) continue;
      if (pHandlerInfo) {
        // A query reports the first matching entry without calling it, so a handler that might
        // decline still counts as found.
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pmf = e->pfn;
        return TRUE;
      }
      switch (e->nSig) {
        case AfxSigCmd_v:
          (this->*zorv_mfc_detail::FromPmsg<void (CCmdTarget::*)()>(e->pfn))();
          return TRUE;
        case AfxSigCmd_b:
          if ((this->*zorv_mfc_detail::FromPmsg<BOOL (CCmdTarget::*)(UINT)>(e->pfn))(nID)) return TRUE;
          continue;
        case AfxSigCmd_RANGE:
          (this->*zorv_mfc_detail::FromPmsg<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
          return TRUE;
        case AfxSigCmdUI: {
          CCmdUI* pCmdUI = static_cast<CCmdUI*>(pExtra);
          if (!pCmdUI) return FALSE;
          // Cleared first, so that only a ContinueRouting call made by this handler turns the
          // result into FALSE.
          pCmdUI->m_bContinueRouting = FALSE;
          (this->*zorv_mfc_detail::FromPmsg<void (CCmdTarget::*)(CCmdUI*)>(e->pfn))(pCmdUI);
          BOOL handled = !pCmdUI->m_bContinueRouting;
          pCmdUI->m_bContinueRouting = FALSE;
          return handled;
        }
        default:
          // Entries of the window layer are not commands of this kind.
          continue;
      }
    }
    pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr;
  }
  return FALSE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
  if (!pTarget) return FALSE;
  m_bEnableChanged = FALSE;
  BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  // Enable sets m_bEnableChanged, so a state the update handler chose is not overridden here.
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info = {nullptr, nullptr};
    if (!pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info)) Enable(FALSE);
  }
  return bResult;
}
