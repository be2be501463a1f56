// The please-wait window and the readers' hooks to it.
#include "studio/shell/please_wait_dlg.h"

#include "platform/ui/uiapp.h"
#include "studio/import/vrml_parse.h"
#include "studio/shell/studio_app.h"

// Shows a modeless progress window by creating it in the constructor, so callers must test for a
// window handle afterwards. The installed hooks pass it to the readers as an opaque pointer, null
// when nothing was opened, and the update and close hooks accept that null. Closing destroys the
// window before deleting the object.
CPleaseWaitDlg::CPleaseWaitDlg(CWnd* pParent) : CDialog(288, pParent) {
  if (Create(288, pParent)) {
    SetDlgItemText(1207, m_strText);
    ShowWindow(SW_SHOW);
    UpdateWindow();
  }
}

void CPleaseWaitDlg::SetProgressWindowText(LPCTSTR lpszText) {
  m_strText = lpszText ? lpszText : "";
  if (!GetSafeHwnd()) return;
  SetDlgItemText(1207, m_strText);
  // Paints at once, since a busy reader may not return to the message loop for a while.
  if (CWnd* line = GetDlgItem(1207)) line->UpdateWindow();
}

void InstallPleaseWaitHooks() {
  // The caption stays the window's own whatever the reader asks for.
  g_pfnOpenPleaseWaitWindow = [](const char*) -> void* {
    CStudioApp* app = CStudioApp::Get();
    if (AfxIsHeadless() || !app || app->m_bBatch) return nullptr;
    auto* window = new CPleaseWaitDlg(app->m_pMainWnd);
    if (!window->GetSafeHwnd()) {
      delete window;
      return nullptr;
    }
    return window;
  };
  g_pfnSetProgressWindowText = [](void* window, const char* text) {
    if (window) static_cast<CPleaseWaitDlg*>(window)->SetProgressWindowText(text);
  };
  g_pfnClosePleaseWaitWindow = [](void* window) {
    auto* dialog = static_cast<CPleaseWaitDlg*>(window);
    if (!dialog) return;
    dialog->DestroyWindow();
    delete dialog;
  };
}
