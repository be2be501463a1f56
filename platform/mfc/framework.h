// Stands in for the display-free part of MFC's document/view framework:
// CDocument, CDocTemplate and CMultiDocTemplate, CRecentFileList,
// CCommandLineInfo and CWinApp (the one application object, with the
// profile functions over the registry stand-in of platform/win).
//
// What needs a display is asked of the window layer through IFrameworkShell
// (frames and views of a document, the file dialog, the message loop) and of
// each document's views through IDocumentViews. With no shell installed a
// document has no views, file prompts are refused and Run returns at once,
// which is what window-less programs and tests want.
#pragma once

#include "platform/mfc/carchive.h"
#include "platform/mfc/cmdids.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CDocument;
class CDocTemplate;
class CWinApp;
class CView;
class CWnd;

// The views of one document, filled in by the window layer.
class IDocumentViews {
 public:
  virtual ~IDocumentViews() = default;
  // CDocument::UpdateAllViews: every view but pSender gets OnUpdate(lHint, pHint).
  virtual void UpdateAllViews(CDocument* pDocument, CView* pSender, LPARAM lHint, CObject* pHint) = 0;
  // The document's title or modified flag changed (frame captions).
  virtual void OnTitleChanged(CDocument*) {}
  // Asked before the document closes; false keeps it open.
  virtual BOOL CanCloseFrames(CDocument*) { return TRUE; }
  // The document is closing: destroy its frames and views. The interface is
  // not used after this call.
  virtual void CloseAllViews(CDocument* pDocument) = 0;
};

// The window layer's services to the framework.
class IFrameworkShell {
 public:
  virtual ~IFrameworkShell() = default;
  // Makes the frame and views of a new document; null when that fails.
  virtual IDocumentViews* CreateDocumentFrame(CDocTemplate*, CDocument*) { return nullptr; }
  virtual void InitialUpdateFrame(CDocTemplate*, CDocument*, BOOL /*bMakeVisible*/) {}
  // The file dialog; false when the user cancels.
  virtual BOOL PromptFileName(CString& /*fileName*/, UINT /*nIDSTitle*/, DWORD /*lFlags*/, BOOL /*bOpenFileDialog*/,
                              CDocTemplate*) {
    return FALSE;
  }
  // The message loop of CWinApp::Run; its result is the exit code.
  virtual int RunMessageLoop(CWinApp*) { return 0; }
};

// Installs the window layer's shell (null removes it); returns the previous one.
IFrameworkShell* AfxSetFrameworkShell(IFrameworkShell* pShell);
IFrameworkShell* AfxGetFrameworkShell();

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  // Takes the absolute path, sets the title to the file name and (with
  // bAddToMRU) adds the path to the application's recent-file list.
  virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
  void ClearPathName() { m_strPathName.Empty(); }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  // The views, as the window layer attached them (null without views).
  void SetViews(IDocumentViews* pViews) { m_pViews = pViews; }
  IDocumentViews* GetViews() const { return m_pViews; }
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

  // Empties the document and clears the path and the modified flag.
  virtual BOOL OnNewDocument();
  // Reads the file through a loading CArchive and Serialize. On failure the
  // error is reported (ReportSaveLoadException), the contents are deleted and
  // the result is false.
  virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
  // Writes through a storing CArchive and Serialize into a new file beside the
  // target, which replaces the target only when everything was written; on
  // failure the old file is left as it was and the error is reported.
  virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
  // Closes the views, deletes the contents and, with m_bAutoDelete, the document.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // Asks "Save changes to %1?" when modified: false when the user cancels (or
  // saving fails).
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame() { return SaveModified(); }
  virtual void ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving, UINT nIDPDefault);
  // Saves under lpszPathName, or asks for a name when it is null.
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  virtual BOOL DoFileSave();

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  // Command handlers (ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS).
  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

 protected:
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;
  IDocumentViews* m_pViews = nullptr;

  friend class CDocTemplate;
  DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative, yesAlreadyOpen };

  // The document strings are string-table entry nIDResource, fields split at '\n'.
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);
  // Deletes the documents that are still open.
  ~CDocTemplate() override;

  virtual void LoadTemplate();
  virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;
  // Sets the document strings directly (instead of from the string table).
  void SetDocStrings(LPCTSTR lpszDocStrings) { m_strDocStrings = lpszDocStrings; }

  virtual POSITION GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }
  virtual CDocument* GetNextDoc(POSITION& rPos) const {
    return static_cast<CDocument*>(m_docList.GetNext(rPos));
  }
  INT_PTR GetDocumentCount() const { return m_docList.GetCount(); }
  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);

  virtual CDocument* CreateNewDocument();
  // A new document (lpszPathName null) or one read from the file; null when
  // that fails (the failure has been reported).
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE);
  virtual void SetDefaultTitle(CDocument* pDocument);
  virtual Confidence MatchDocType(LPCTSTR lpszPathName, CDocument*& rpDocMatch);
  virtual void CloseAllDocuments(BOOL bEndSession);
  virtual BOOL SaveAllModified();

  UINT GetResourceID() const { return m_nIDResource; }

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CString m_strDocStrings;

 protected:
  CPtrList m_docList;
  UINT m_nUntitledCount = 0;
};

// Many documents at once; new documents are titled "Untitled1", "Untitled2" ...
class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass)
      : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}
  void SetDefaultTitle(CDocument* pDocument) override;
};

// The recent-file list: absolute paths, most recent first, kept in the
// profile section lpszSection as entries lpszEntryFormat ("File%d", from 1).
class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize);
  int GetSize() const { return m_nSize; }
  // The entry at nIndex (empty when unused).
  CString& operator[](int nIndex) { return m_arrNames[nIndex]; }
  const CString& operator[](int nIndex) const { return m_arrNames[nIndex]; }
  int GetCount() const;
  // Puts the path at the top (moving it there when it is listed already).
  void Add(LPCTSTR lpszPathName);
  void Remove(int nIndex);
  void ReadList();
  void WriteList();

  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;

 private:
  int m_nSize;
  CStringArray m_arrNames;
};

class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  CCommandLineInfo() = default;
  // One argument: bFlag when it began with '-' (which is then left out).
  virtual void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;

 protected:
  void ParseParamFlag(LPCTSTR pszParam);
  void ParseParamNotFlag(LPCTSTR pszParam);
  void ParseLast(BOOL bLast);
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // The one application object; it becomes AfxGetApp().
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // Start-up: AfxWinMain calls AfxWinInit, InitApplication, InitInstance and
  // then Run (or ExitInstance when InitInstance fails).
  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  // Saves the standard profile settings; the result is the exit code.
  virtual int ExitInstance();
  // Runs the window layer's message loop (none: returns at once), then ExitInstance.
  virtual int Run();
  virtual BOOL OnIdle(LONG lCount) { return FALSE; }

  // The registry key: the profile moves under "Software\<key>\<profile name>",
  // the profile name being the application name.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  // "Software\<key>\<profile>" (or "Software\<profile>" without a registry
  // key), below HKEY_CURRENT_USER.
  CString GetAppRegistryPath() const;

  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);
  CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
  // A null entry deletes the section; a null value deletes the entry.
  BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  // The bytes in *ppData (allocated with new[], the caller deletes them).
  BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes);
  BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes);

  // The recent-file list of nMaxMRU entries (section "Recent File List").
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(LPCTSTR lpszPathName);

  // Documents.
  void AddDocTemplate(CDocTemplate* pTemplate);
  POSITION GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const { return static_cast<CDocTemplate*>(m_templateList.GetNext(pos)); }
  int GetOpenDocumentCount() const;
  // The open document of that path, or a new one read by the template whose
  // extension matches (the first template otherwise).
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  virtual BOOL SaveAllModified();
  void CloseAllDocuments(BOOL bEndSession);
  virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                CDocTemplate* pTemplate);

  // The command line.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

  // Command handlers (ID_FILE_NEW, ID_FILE_OPEN, the recent files).
  void OnFileNew();
  void OnFileOpen();
  BOOL OnOpenRecentFile(UINT nID);

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_lpCmdLine = "";
  int m_nCmdShow = 1;
  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
  CRecentFileList* m_pRecentFileList = nullptr;
  // The program's arguments as main received them.
  int m_argc = 0;
  char** m_argv = nullptr;

 protected:
  // The texts behind the LPCTSTR members above.
  CString m_strAppName, m_strExeName, m_strProfileName, m_strRegistryKey, m_strCmdLine;
  CPtrList m_templateList;

  friend BOOL AfxWinInit(int argc, char** argv);
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Takes the program's arguments and fills in the application's names.
BOOL AfxWinInit(int argc, char** argv);
// The framework's main: AfxWinInit, InitApplication, InitInstance, Run.
int AfxWinMain(int argc, char** argv);
