// The Tip of the Day dialog.
#include "studio/shell/tip_of_day_dlg.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "platform/mfc/msgbox.h"
#include "platform/mfc/geometry.h"
#include "platform/ui/ddx.h"
#include "platform/ui/gdi.h"
#include "studio/shell/studio_app.h"

namespace {
const char kSection[] = "Tip";
const char kIntStartup[] = "StartUp";
const char kIntFilePos[] = "FilePos";
const char kTimeStamp[] = "TimeStamp";
constexpr int kMaxTip = 1000;  // a tip line holds at most 999 characters

CString LoadText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// The change time of the file as ctime writes it, without the line end.
CString ChangeTimeOf(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return CString();
  char buffer[64] = "";
  time_t t = st.st_mtime;
  if (!ctime_r(&t, buffer)) return CString();
  CString text(buffer);
  text.TrimRight();
  return text;
}

CWinApp* App() { return AfxGetApp(); }
}  // namespace

BEGIN_MESSAGE_MAP(CTipOfDayDlg, CDialog)
  ON_BN_CLICKED(1002, OnNextTip)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CString CTipOfDayDlg::TipsFilePath() {
  CStudioApp* app = CStudioApp::Get();
  CString path;
  path.Format("%stips.txt", app ? app->m_installDir.GetString() : "");
  return path;
}

CTipOfDayDlg::CTipOfDayDlg(CWnd* pParent) : CDialog(117, pParent) {
  CWinApp* app = App();
  m_bStartup = app ? !app->GetProfileInt(kSection, kIntStartup, 0) : 1;
  UINT position = app ? app->GetProfileInt(kSection, kIntFilePos, 0) : 0;

  CString path = TipsFilePath();
  m_pStream = std::fopen(path, "r");
  if (!m_pStream) {
    m_strTip = LoadText(121);
    return;
  }
  // A changed tips file starts again at its first tip.
  CString stamp = ChangeTimeOf(path);
  CString stored = app ? app->GetProfileString(kSection, kTimeStamp, nullptr) : CString();
  if (stamp != stored) {
    position = 0;
    if (app) app->WriteProfileString(kSection, kTimeStamp, stamp);
  }
  if (std::fseek(m_pStream, static_cast<long>(position), SEEK_SET) != 0) {
    AfxMessageBox(LoadText(122));
  } else {
    GetNextTipString(m_strTip);
  }
}

CTipOfDayDlg::~CTipOfDayDlg() {
  if (m_pStream) {
    long position = std::ftell(m_pStream);
    if (CWinApp* app = App()) app->WriteProfileInt(kSection, kIntFilePos, position < 0 ? 0 : static_cast<int>(position));
    std::fclose(m_pStream);
    m_pStream = nullptr;
  }
}

void CTipOfDayDlg::GetNextTipString(CString& strNext) {
  char buffer[kMaxTip];
  bool rewound = false;
  strNext.Empty();
  while (m_pStream) {
    if (!std::fgets(buffer, sizeof buffer, m_pStream)) {
      // The end of the file: start again at the top, but only once per tip,
      // so that a file without any tip does not keep the dialog reading.
      if (rewound) return;
      rewound = true;
      if (std::fseek(m_pStream, 0, SEEK_SET) != 0) {
        AfxMessageBox(LoadText(122));
        return;
      }
      continue;
    }
    const char first = buffer[0];
    if (first == ' ' || first == '\t' || first == '\n' || first == '\r' || first == ';') continue;
    strNext = buffer;
    strNext.TrimRight("\r\n");
    return;
  }
}

BOOL CTipOfDayDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without a tips file (or without a tip in it) there is no next tip.
  if (!m_pStream || m_strTip.IsEmpty())
    if (CWnd* next = GetDlgItem(1002)) next->EnableWindow(FALSE);
  return TRUE;
}

void CTipOfDayDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1001, m_bStartup);
  DDX_Text(pDX, 1004, m_strTip);
}

void CTipOfDayDlg::OnNextTip() {
  GetNextTipString(m_strTip);
  UpdateData(FALSE);
}

void CTipOfDayDlg::OnOK() {
  CDialog::OnOK();
  if (CWinApp* app = App()) app->WriteProfileInt(kSection, kIntStartup, !m_bStartup);
}

void CTipOfDayDlg::OnPaint() {
  CPaintDC dc(this);
  CWnd* frame = GetDlgItem(1000);
  if (!frame) return;
  CRect rect;
  frame->GetWindowRect(&rect);
  ScreenToClient(&rect);
  // The white tip area with the bulb at its left top and the heading beside it.
  dc.FillSolidRect(&rect, RGB(255, 255, 255));
  CBitmap bulb;
  BITMAP info{};
  int headingLeft = rect.left + 8;
  int lineHeight = 24;
  if (bulb.LoadBitmap(116) && bulb.GetBitmap(&info)) {
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* old = memory.SelectObject(&bulb);
    dc.BitBlt(rect.left, rect.top, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
    headingLeft = rect.left + info.bmWidth;
    lineHeight = info.bmHeight;
  }
  CFont heading;
  heading.CreatePointFont(140, "Times New Roman");
  heading.m_weight = FW_BOLD;
  CFont* oldFont = dc.SelectObject(&heading);
  dc.SetBkMode(TRANSPARENT);
  CRect line(headingLeft, rect.top, rect.right, rect.top + lineHeight);
  dc.DrawText(LoadText(120), &line, DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  dc.SelectObject(oldFont);
}
