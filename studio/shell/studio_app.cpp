// The application object and its start-up dialogs.
#include "studio/shell/studio_app.h"

#include <typeinfo>

#include "platform/ui/cdialog.h"
#include "studio/shell/intro_demo_dlg.h"
#include "studio/shell/tip_of_day_dlg.h"

IMPLEMENT_DYNAMIC(CStudioApp, CWinApp)

CStudioApp::CStudioApp() : CWinApp(nullptr) {}

CStudioApp::~CStudioApp() = default;

// The import asks for the application object a score of times per node it
// reads. The cast's result depends only on the object and its dynamic type,
// so each thread keeps the last object, its type and the result, and casts
// again only when one of them differs (a type differs while the object is
// being made or destroyed, and a new object may take an old one's address).
CStudioApp* CStudioApp::Get() {
  CWinApp* app = AfxGetApp();
  if (!app) return nullptr;
  struct LastCast {
    const CWinApp* app = nullptr;
    const std::type_info* type = nullptr;
    CStudioApp* result = nullptr;
  };
  thread_local LastCast last;
  const std::type_info* type = &typeid(*app);
  if (last.app != app || last.type != type) last = {app, type, dynamic_cast<CStudioApp*>(app)};
  return last.result;
}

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
