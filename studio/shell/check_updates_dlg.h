// The Check for Updates dialog: compares the studio's own file version with
// the version text of the maker's update service and opens the download page
// that the text names when the published version is newer.
#pragma once

#include "platform/net/url_fetch.h"
#include "platform/ui/cdialog.h"

class CCheckUpdatesDlg : public CDialog {
 public:
  explicit CCheckUpdatesDlg(CWnd* pParent = nullptr);

  // "Check for Updates Now": runs the check, then closes the dialog.
  void OnOK() override;

  // What one check found (for the report and for tests).
  enum class Outcome { NoOwnVersion, Unreachable, UpdateOpened, NoUpdate };
  Outcome RunCheck();
  Outcome m_lastOutcome = Outcome::NoUpdate;

  // The address of the version text: Config "update_url", https by default.
  static CString GetUpdateAddress();
  // The program whose version is compared (the running program by default).
  CString m_programPath;
  // Time-outs and size limit of the fetch: short, so that an unreachable
  // service never holds the window for long.
  UrlFetchOptions m_fetchOptions;

  static const char* const kDefaultUpdateAddress;
};
