// The studio's small window helpers that the display-free code declares
// (studio/scene/studio_utils.h): the clipboard text and the wizard buttons.
#include <cstring>

#include "platform/mfc/framework.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/propsheet.h"
#include "studio/scene/studio_utils.h"

BOOL CopyTextToClipboard(const char* text) {
  if (!text) return FALSE;
  const size_t length = std::strlen(text);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 2);
  if (!memory) return FALSE;
  char* bytes = static_cast<char*>(GlobalLock(memory));
  std::memcpy(bytes, text, length + 1);
  GlobalUnlock(memory);
  CWinApp* app = AfxGetApp();
  CWnd* owner = app ? app->m_pMainWnd : nullptr;
  // A clipboard that another part of the program holds open is a failure
  // too: the text did not get there.
  if (!OpenClipboard(owner ? owner->GetSafeHwnd() : nullptr)) {
    GlobalFree(memory);
    return FALSE;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
  CloseClipboard();
  return TRUE;
}

void ShowWizardButtons(BOOL isFirst, BOOL isLast, CPropertySheet* sheet) {
  if (!sheet) return;
  CWnd* next = sheet->GetDlgItem(ID_WIZNEXT);
  CWnd* finish = sheet->GetDlgItem(ID_WIZFINISH);
  CWnd* back = sheet->GetDlgItem(ID_WIZBACK);
  CWnd* apply = sheet->GetDlgItem(ID_APPLY_NOW);
  CWnd* shown = isLast ? finish : next;
  CWnd* hidden = isLast ? next : finish;
  if (hidden) hidden->ShowWindow(SW_HIDE);
  if (shown) {
    shown->ShowWindow(SW_SHOW);
    shown->EnableWindow(TRUE);
  }
  if (back) back->EnableWindow(!isFirst);
  if (apply) {
    apply->ShowWindow(SW_SHOW);
    apply->EnableWindow(TRUE);
  }
}
