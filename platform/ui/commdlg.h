// Stands in for the common dialogs: CFileDialog (open and save, with the
// Windows filter strings "Text (*.txt)|*.txt|All Files (*.*)|*.*||" and extra
// option controls from a child template), CColorDialog and CFontDialog.
// They are CDialog objects: while a test responder is installed, DoModal
// shows the dialog's own window (the extra controls of a file dialog, or an
// empty one) and hands it to the test's script (ExpectDialog with the child
// template's id, or 0), which picks the answer with SetChosenPath,
// SetCurrentColor or SetCurrentFont and presses IDOK or IDCANCEL.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/templ.h"
#include "platform/ui/cdialog.h"

#define MAKEINTRESOURCE(i) (reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// File dialog flags.
#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCTSTR lpstrFilter;
  DWORD nFilterIndex;  // 1-based
  LPTSTR lpstrFile;
  DWORD nMaxFile;
  LPTSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCTSTR lpstrInitialDir;
  LPCTSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCTSTR lpstrDefExt;
  LPCTSTR lpTemplateName;
};

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  ~CFileDialog() override;

  INT_PTR DoModal() override;
  void OnOK() override;

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
  // Multiple selection (OFN_ALLOWMULTISELECT).
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;

  // Notifications while the dialog is shown.
  virtual void OnFileNameChange();
  virtual void OnFolderChange();
  virtual void OnTypeChange();
  // TRUE refuses the chosen name (the dialog stays open).
  virtual BOOL OnFileNameOK();

  // The path that the dialog would return now (while it is shown).
  CString GetCurrentPath() const { return m_current; }
  // Chooses a file as a person would, for test scripts: the name (or names)
  // becomes the current one and OnFileNameChange runs.
  void SetChosenPath(LPCTSTR lpszPath);
  void SetChosenPaths(const std::vector<CString>& paths);
  // Chooses filter nIndex (1-based) and runs OnTypeChange.
  void SelectFilter(DWORD nIndex);
  // Puts the name (without folder) into the dialog's file name box, as
  // SetDlgItemText on its control 1152 does: the current path keeps its
  // folder and takes the name.
  void SetFileNameText(LPCTSTR lpszName);

  // The filters of lpstrFilter as (description, patterns) pairs.
  static std::vector<std::pair<CString, CString>> ParseFilter(LPCTSTR lpszFilter);

  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

 protected:
  CString m_strFilter;
  CString m_strDefExt;
  CString m_strInitialDir;
  char m_szFileName[4096] = {};
  char m_szFileTitle[260] = {};

 private:
  INT_PTR RunDesktopDialog();
  void StoreResult(const std::vector<CString>& paths);
  CString WithDefaultExt(const CString& path) const;
  CString m_current;
  void* m_pDesktopBox = nullptr;  // the desktop's dialog while it is shown
  std::vector<CString> m_chosen;
  std::vector<CString> m_results;
};

// Colour dialog flags.
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
};

class CColorDialog : public CDialog {
  DECLARE_DYNAMIC(CColorDialog)
 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
  // The colour shown now; test scripts pick a colour with it.
  void SetCurrentColor(COLORREF clr) { m_current = clr; }
  COLORREF GetCurrentColor() const { return m_current; }
  void OnOK() override;
  // The sixteen custom colours kept for the run.
  static COLORREF* GetSavedCustomColors();
  CHOOSECOLOR m_cc{};

 private:
  COLORREF m_current = 0;
};

// Font dialog flags.
#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_NOVECTORFONTS 0x00000800
#define CF_FORCEFONTEXIST 0x00010000
#define CF_TTONLY 0x00040000
#define CF_NOVERTFONTS 0x01000000
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1

// LOGFONT and LPLOGFONT come from platform/mfc/wintypes.h.

struct CHOOSEFONT {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONT* lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
};

class CFontDialog : public CDialog {
  DECLARE_DYNAMIC(CFontDialog)
 public:
  explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                       class CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
  INT_PTR DoModal() override;
  void OnOK() override;
  void GetCurrentFont(LPLOGFONT lplf) const;
  CString GetFaceName() const { return CString(m_lf.lfFaceName); }
  int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
  COLORREF GetColor() const { return m_cf.rgbColors; }
  int GetWeight() const { return static_cast<int>(m_lf.lfWeight); }
  BOOL IsBold() const { return m_lf.lfWeight >= 700; }
  BOOL IsItalic() const { return m_lf.lfItalic != 0; }
  BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
  BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
  // The font shown now (point size in tenths); test scripts pick one with it.
  void SetCurrentFont(const LOGFONT& lf, int nPointSizeTenths);

  CHOOSEFONT m_cf{};
  LOGFONT m_lf{};

 private:
  LOGFONT m_currentLf{};
  int m_currentSize = 0;
};
