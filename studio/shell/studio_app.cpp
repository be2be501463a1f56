// The application object and its start-up dialogs.
#include "studio/shell/studio_app.h"

#include "platform/ui/cdialog.h"
#include "studio/shell/intro_demo_dlg.h"
#include "studio/shell/tip_of_day_dlg.h"

IMPLEMENT_DYNAMIC(CStudioApp, CWinApp)

CStudioApp::CStudioApp() : CWinApp(nullptr) {}

CStudioApp::~CStudioApp() = default;

CStudioApp* CStudioApp::Get() { return dynamic_cast<CStudioApp*>(AfxGetApp()); }

void CStudioApp::RegisterProtoName(LPCTSTR lpszName) {
  if (lpszName) m_protoNames.SetAt(lpszName, nullptr);
}

void CStudioApp::MarkAppearanceChanged(CObject* pAppearance) {
  m_bAppearanceChanged = 1;
  if (pAppearance) m_changedAppearances.SetAt(pAppearance, 0);
}

void CStudioApp::ShowStartupTip() {
  if (m_bWorldFromCommandLine) return;
  if (GetProfileInt("Tip", "StartUp", 0) != 0) return;
  CTipOfDayDlg dlg;
  dlg.DoModal();
}

void CStudioApp::OnTipOfTheDay() {
  CTipOfDayDlg dlg;
  dlg.DoModal();
}

void CStudioApp::AskIntroDemo() {
  if (!m_bIntroDemo) return;
  CIntroDemoDlg dlg;
  if (dlg.DoModal() == IDOK) m_bIntroDemo = dlg.m_bDoNotShow ? 0 : 1;
}
