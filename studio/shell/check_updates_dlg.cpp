// The update check.
#include "studio/shell/check_updates_dlg.h"

#include <cstring>

#include "platform/mfc/msgbox.h"
#include "platform/ui/uiapp.h"
#include "platform/win/folders.h"
#include "studio/shell/file_version_info.h"
#include "studio/shell/studio_app.h"

const char* const CCheckUpdatesDlg::kDefaultUpdateAddress =
    "https://update.ostrela.example/zorvstudio_2_0/version.txt";

namespace {
constexpr size_t kMaxReply = 1028;
}

CCheckUpdatesDlg::CCheckUpdatesDlg(CWnd* pParent) : CDialog(482, pParent) {
  m_fetchOptions.connectTimeoutMs = 5000;
  m_fetchOptions.timeoutMs = 10000;
  m_fetchOptions.maxBytes = 64 * 1024;
  m_fetchOptions.maxRedirects = 3;
  m_fetchOptions.userAgent = "Zorv Studio";
}

CString CCheckUpdatesDlg::GetUpdateAddress() {
  if (CStudioApp* app = CStudioApp::Get())
    return app->GetSettingString("Config", "update_url", kDefaultUpdateAddress);
  return kDefaultUpdateAddress;
}

void CCheckUpdatesDlg::OnOK() {
  m_lastOutcome = RunCheck();
  EndDialog(IDOK);
}

CCheckUpdatesDlg::Outcome CCheckUpdatesDlg::RunCheck() {
  // The own version from the program's version record.
  CString program = m_programPath;
  if (program.IsEmpty()) {
    char path[501] = "";
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return Outcome::NoOwnVersion;
    program = path;
  }
  CFileVersionInfo info;
  if (!info.Read(program)) return Outcome::NoOwnVersion;
  CString own;
  own.Format("%d,%d,%d,%d", info.GetFileVersionPart(3), info.GetFileVersionPart(2), info.GetFileVersionPart(1),
             info.GetFileVersionPart(0));

  UrlFetchResult reply = FetchUrl(GetUpdateAddress().str(), m_fetchOptions);
  std::string text = reply.ok() ? reply.data.substr(0, kMaxReply) : std::string();
  // Text after a zero byte does not count, as it would not in a C string.
  if (size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  if (!reply.ok() || reply.data.size() <= 2) {
    AfxMessageBox("Error: Could not access the internet to check for updates", MB_OK);
    return Outcome::Unreachable;
  }
  std::string address;
  if (IsNewerVersion(text.c_str(), own)) {
    size_t at = text.find("http");
    if (at != std::string::npos) {
      address = text.substr(at);
      if (size_t lf = address.find('\n'); lf != std::string::npos) address.resize(lf);
      if (size_t cr = address.find('\r'); cr != std::string::npos) address.resize(cr);
    }
  }
  // Only a web address is handed to the desktop: never a local file or
  // another kind of address taken from the reply.
  if (!address.empty() && AfxIsWebAddress(address) && AfxOpenWebAddress(address)) return Outcome::UpdateOpened;
  AfxMessageBox("There are no Updates Currently Available", MB_OK | MB_ICONINFORMATION);
  return Outcome::NoUpdate;
}
