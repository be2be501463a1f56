// The publishing dialogs: Publish Options (458), the gallery package (501),
// the upload wizard (the server page 150 and the files page 151) with its
// results (341), and the wait of the outside converter (433). Each only
// exchanges values with its controls; the document's publishing commands
// (publish_commands.cpp) fill them and apply them.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/treectrl.h"

class CVrmlDoc;

class CPublishOptionsDlg : public CDialog {
 public:
  explicit CPublishOptionsDlg(CWnd* pParent = nullptr) : CDialog(458, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // The wrapper name can be typed only while the page is generated.
  void OnGenerateWrapper();
  void OnWorldInfo();
  void OnHeaderText();

  int m_bAntialias = 1;
  int m_bLoadScreen = 1;
  int m_bDashboard = 1;
  int m_bGenerateWrapper = 1;
  int m_bPackageDependents = 0;
  CString m_strMaxTextureSize;
  int m_nRightMouseMenu = 0;
  int m_nPrimitiveQuality = 0;
  int m_nWidth = 96;
  int m_nHeight = 96;
  int m_nWidthUnit = 0;   // 0 percent, 1 pixels
  int m_nHeightUnit = 0;
  CString m_strVersion;
  CString m_strWrapperName;
  // Held while the dialog is open; World Info and X3D File Header edit them.
  CString m_strTitle;
  CString m_strComment;
  CString m_strHeader;
  DECLARE_MESSAGE_MAP()
};

class CGalleryDlg : public CDialog {
 public:
  explicit CGalleryDlg(CVrmlDoc* pDoc, CWnd* pParent = nullptr) : CDialog(501, pParent), m_pDoc(pDoc) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnThumbnailChoice();
  void OnBrowse();

  int m_bEncrypt = 0;
  int m_nThumbnail = -1;  // 0 generated, 1 custom, -1 none chosen
  CString m_strThumbnailPath;

 private:
  void EnableCustom();
  CVrmlDoc* m_pDoc;
  DECLARE_MESSAGE_MAP()
};

class CFTPInfoDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CFTPInfoDlg)
 public:
  CFTPInfoDlg() : CPropertyPage(150) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnSetActive() override;
  CString m_strServer;
  CString m_strUser;
  CString m_strPassword;
  CString m_strServerPath;
  CString m_strMainFile;
};

class CFTPFilesDlg : public CPropertyPage {
  DECLARE_DYNAMIC(CFTPFilesDlg)
 public:
  CFTPFilesDlg() : CPropertyPage(151) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  void OnSelectAll() { MarkAll(1); }
  void OnDeselectAll() { MarkAll(0); }
  void OnUploadFile();
  void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblClick(NMHDR* pNMHDR, LRESULT* pResult);

  // The files offered; on Finish only the marked ones.
  CStringList m_Files;
  int m_bSkipUpToDate = 1;

 private:
  void MarkAll(int mark);
  void Mark(HTREEITEM item, int mark);
  CImageList m_images;
  DECLARE_MESSAGE_MAP()
};

class CFTPWiz : public CPropertySheet {
  DECLARE_DYNAMIC(CFTPWiz)
 public:
  explicit CFTPWiz(CWnd* pParent = nullptr);
  CFTPInfoDlg m_Info;
  CFTPFilesDlg m_Files;
};

class CFtpResultsDlg : public CDialog {
 public:
  explicit CFtpResultsDlg(CWnd* pParent = nullptr) : CDialog(341, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  CString m_strResults;
};

// The conversion wait: closed by the converter's "Good" (result flag set)
// or "Failed", or by the user's Abort.
class CTranslateDlg : public CDialog {
 public:
  CTranslateDlg(const char* caption, CWnd* pParent = nullptr) : CDialog(433, pParent), m_strCaption(caption) {}
  BOOL OnInitDialog() override;
  void OnGood();
  void OnFailed();
  BOOL m_bGood = FALSE;
  CString m_strCaption;
  DECLARE_MESSAGE_MAP()
};
