// The main frame's browser launching: online help pages, the support mail
// link and the help system choice.
#include <cstring>

#include "platform/ui/shell_open.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/options_dlg.h"
#include "studio/shell/studio_app.h"

namespace {
const char kDefaultHelpBase[] = "https://help.ostrela.com/zorvstudio/index.php/";
const char kDefaultSupportAddress[] = "support@ostrela.com";
}  // namespace

CString CMainFrame::GetHelpBaseAddress() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->GetSettingString("Config", "HelpBaseUrl", kDefaultHelpBase) : CString(kDefaultHelpBase);
}

CString CMainFrame::GetSupportMailLink() {
  CStudioApp* app = CStudioApp::Get();
  CString address = app ? app->GetSettingString("Config", "SupportAddress", kDefaultSupportAddress)
                        : CString(kDefaultSupportAddress);
  return "mailto:" + address + "?subject=Zorv Studio";
}

void CMainFrame::OpenHelpPage(LPCTSTR lpszPage) {
  CString name = lpszPage ? lpszPage : "";
  CString page;
  const int dot = name.Find('.');
  if (dot > 0) page = name.Left(dot);
  const CString address = GetHelpBaseAddress() + page;
  // The base is a setting: only a web address is opened (a local file that
  // it names opens nothing), although ShellOpenFile opens local files too.
  if (IsWebOrMailAddress(address.GetString())) ShellOpenFile(address.GetString(), nullptr);
}

void* CMainFrame::ConnectBrowser(LPCTSTR /*lpszTopic*/) { return nullptr; }

void CMainFrame::SendBrowserRequest(LPCTSTR lpszTopic, LPCTSTR lpszItem) {
  if (ConnectBrowser(lpszTopic)) return;
  if (lpszTopic && lpszItem && std::strcmp(lpszTopic, "WWW_OpenURL") == 0 && IsWebOrMailAddress(lpszItem))
    ShellOpenFile(lpszItem, nullptr);
}

void CMainFrame::OnEmailSupport() { SendBrowserRequest("WWW_OpenURL", GetSupportMailLink().GetString()); }

void CMainFrame::OnHelpSystem() {
  CHelpSystemDlg dialog(this);
  dialog.m_bForceAlternative = m_nHelpSystem;
  if (dialog.DoModal() != IDOK) return;
  m_nHelpSystem = dialog.m_bForceAlternative;
  if (CStudioApp* app = CStudioApp::Get()) app->SetSettingInt("Config", "helpsystem", m_nHelpSystem);
}
