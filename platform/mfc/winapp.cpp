/*
 * Runs the application object of an MFC-style program, from start-up to exit, and keeps its
 * settings in the registry under HKEY_CURRENT_USER. A CWinApp must be constructed before
 * AfxWinMain runs, because AfxWinMain finds it through g_app, fills in names and arguments with
 * AfxWinInit, then calls InitApplication, InitInstance and Run. Opening a file from a menu, the
 * recent list or the command line goes through CWinApp::OpenDocumentFile, which picks the best
 * matching template. CRecentFileList loads and saves through the profile methods, so the registry
 * path must be settled before the list is read.
 */
#include <cstring>
#include <memory>
#include <string>

#include "platform/mfc/framework.h"
#include "platform/win/folders.h"
#include "platform/win/registry.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
END_MESSAGE_MAP()

namespace {

// Null before the first CWinApp is constructed and after that object is destroyed, so the Afx
// accessors below must cope with null.
CWinApp* g_app = nullptr;

// An open registry key that closes itself.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  // A copy would hold the same handle, and both destructors would close it.
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  // Fails when the key is missing instead of creating it, so reading a setting leaves no empty key
  // behind. Deleting needs more than the default read access.
  bool Open(const CString& path, REGSAM access = KEY_READ) {
    return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &m_key) == ERROR_SUCCESS;
  }
  // Opens the key or makes it when missing, so the first write of a setting needs no preparation.
  bool Create(const CString& path) {
    return RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &m_key, nullptr) == ERROR_SUCCESS;
  }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// A null or empty section means the application's own key. With the path Software\Vendor\Demo,
// section "View" gives Software\Vendor\Demo\View.
CString SectionPath(const CWinApp* app, LPCTSTR lpszSection) {
  CString path = app->GetAppRegistryPath();
  if (lpszSection && *lpszSection) {
    path += '\\';
    path += lpszSection;
  }
  return path;
}

CString BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // Only the last extension goes: "/opt/tool.v2.bin" gives "tool.v2". A dot at position 0 is kept,
  // or ".tool" would become an empty name.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return CString(name);
}

}  // namespace

CWinApp* AfxGetApp() { return g_app; }
LPCTSTR AfxGetAppName() { return g_app ? g_app->m_pszAppName : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_strAppName = lpszAppName;
    // The pointer refers to the string's own buffer, so it has to be taken after the string is set
    // and taken again whenever the string changes. The other string and pointer pairs here follow
    // the same rule.
    m_pszAppName = m_strAppName;
  }
  // There is one application object; a second one does not replace it.
  if (!g_app) g_app = this;
}

// The order matters: documents close while their templates still exist, and g_app is cleared last
// so that code run by the earlier steps can still reach the application.
CWinApp::~CWinApp() {
  CloseAllDocuments(TRUE);
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (g_app == this) g_app = nullptr;
}

// Runs after the message loop and also when InitInstance returns FALSE, so the recent file list
// may not exist yet.
int CWinApp::ExitInstance() {
  if (m_pRecentFileList) SaveStdProfileSettings();
  return 0;
}

// Without a shell the loop is skipped, but ExitInstance still runs. A nonzero code from
// ExitInstance wins: loop 3 and exit 0 give 3, loop 3 and exit 5 give 5.
int CWinApp::Run() {
  int code = 0;
  if (IFrameworkShell* shell = AfxGetFrameworkShell()) code = shell->RunMessageLoop(this);
  int exitCode = ExitInstance();
  return exitCode != 0 ? exitCode : code;
}

// Call this before LoadStdProfileSettings: the registry path is built from these members at each
// access, so a later change makes the list load from one key and save to another.
void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_strRegistryKey = lpszRegistryKey;
  m_pszRegistryKey = m_strRegistryKey;
  // The profile name becomes the application name.
  m_strProfileName = m_pszAppName ? m_pszAppName : "";
  m_pszProfileName = m_strProfileName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  SetRegistryKey(key);
}

// Key "Vendor" with profile "Demo" gives Software\Vendor\Demo; without a registry key the result
// is Software\Demo.
CString CWinApp::GetAppRegistryPath() const {
  CString path = "Software";
  if (m_pszRegistryKey && *m_pszRegistryKey) {
    path += '\\';
    path += m_pszRegistryKey;
  }
  if (m_pszProfileName && *m_pszProfileName) {
    path += '\\';
    path += m_pszProfileName;
  }
  return path;
}

// Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF, and the returned UINT turns
// back into -1 when cast to int.
UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  RegKey key;
  if (!lpszEntry || !key.Open(SectionPath(this, lpszSection))) return static_cast<UINT>(nDefault);
  DWORD type = 0, value = 0, size = sizeof value;
  // The size goes in as the buffer's capacity and comes back as the value's length. A value of
  // another type or length counts as absent and yields the default.
  if (RegQueryValueExA(key.get(), lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return static_cast<UINT>(nDefault);
  return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  RegKey key;
  if (!lpszEntry || !key.Create(SectionPath(this, lpszSection))) return FALSE;
  DWORD value = static_cast<DWORD>(nValue);
  return RegSetValueExA(key.get(), lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// Reads in two steps, first the type and size with no buffer, then the text. A REG_EXPAND_SZ value
// is returned as stored, without expanding its variables.
CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  RegKey key;
  if (!lpszEntry || !key.Open(SectionPath(this, lpszSection))) return CString(lpszDefault);
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return CString(lpszDefault);
  CString value;
  if (size > 0) {
    LPTSTR buf = value.GetBuffer(static_cast<int>(size));
    if (RegQueryValueExA(key.get(), lpszEntry, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) !=
        ERROR_SUCCESS) {
      value.ReleaseBuffer(0);
      return CString(lpszDefault);
    }
    // The stored size usually counts the terminator, but registry text may lack one. Searching
    // within size handles both: "abc" stored as 4 or as 3 bytes gives length 3.
    value.ReleaseBuffer(static_cast<int>(strnlen(buf, size)));
  }
  return value;
}

// Does three jobs: a null entry deletes the section, a null value deletes the entry, and otherwise
// the text is stored.
BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  if (!lpszEntry) {
    // The whole section goes.
    RegKey app;
    if (!app.Open(GetAppRegistryPath(), KEY_ALL_ACCESS)) return TRUE;
    LONG r = RegDeleteKeyA(app.get(), lpszSection ? lpszSection : "");
    // Something already missing counts as deleted, so repeating a delete succeeds.
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  }
  if (!lpszValue) {
    RegKey key;
    if (!key.Open(SectionPath(this, lpszSection), KEY_ALL_ACCESS)) return TRUE;
    LONG r = RegDeleteValueA(key.get(), lpszEntry);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  }
  RegKey key;
  if (!key.Create(SectionPath(this, lpszSection))) return FALSE;
  // The length includes the terminator, so "abc" is stored as 4 bytes.
  return RegSetValueExA(key.get(), lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                        static_cast<DWORD>(std::strlen(lpszValue) + 1)) == ERROR_SUCCESS;
}

// On success the caller owns the buffer and must release it with delete[]. Both outputs are
// cleared first, so after a later failure they read null and 0.
BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes) {
  if (!ppData || !pBytes) return FALSE;
  *ppData = nullptr;
  *pBytes = 0;
  RegKey key;
  if (!lpszEntry || !key.Open(SectionPath(this, lpszSection))) return FALSE;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.get(), lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
    return FALSE;
  // An empty value still succeeds, with a non-null pointer and a count of 0. The unique_ptr frees
  // the buffer if the second query fails.
  std::unique_ptr<BYTE[]> data(new BYTE[size ? size : 1]);
  if (RegQueryValueExA(key.get(), lpszEntry, nullptr, &type, data.get(), &size) != ERROR_SUCCESS) return FALSE;
  *ppData = data.release();
  *pBytes = size;
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes) {
  RegKey key;
  if (!lpszEntry || !key.Create(SectionPath(this, lpszSection))) return FALSE;
  return RegSetValueExA(key.get(), lpszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  if (nMaxMRU == 0) return;
  // The menu has command IDs for 16 recent files, so further entries could not be reached.
  if (nMaxMRU > 16) nMaxMRU = 16;
  delete m_pRecentFileList;
  m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
  if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

// The application takes ownership and deletes the template in its destructor. The order of adding
// matters: OnFileNew uses the first template, and equal matches in OpenDocumentFile go to the
// earlier one.
void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  if (pTemplate) m_templateList.AddTail(pTemplate);
}

int CWinApp::GetOpenDocumentCount() const {
  int n = 0;
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) n += static_cast<int>(GetNextDocTemplate(pos)->GetDocumentCount());
  return n;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (!lpszFileName || !*lpszFileName) return nullptr;
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) {
    CDocTemplate* pTemplate = GetNextDocTemplate(pos);
    CDocument* pOpen = nullptr;
    CDocTemplate::Confidence match = pTemplate->MatchDocType(lpszFileName, pOpen);
    // An open document ends the search at once, so the file is not loaded a second time.
    if (match == CDocTemplate::yesAlreadyOpen) return pOpen;
    // The strict comparison keeps the earlier template on a tie, and one that answers noAttempt is
    // not chosen at all.
    if (match > bestMatch) {
      bestMatch = match;
      best = pTemplate;
    }
  }
  return best ? best->OpenDocumentFile(lpszFileName) : nullptr;
}

// Stops at the first template that reports FALSE; those before it have already been handled.
BOOL CWinApp::SaveAllModified() {
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos)
    if (!GetNextDocTemplate(pos)->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  POSITION pos = GetFirstDocTemplatePosition();
  while (pos) GetNextDocTemplate(pos)->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
  IFrameworkShell* shell = AfxGetFrameworkShell();
  // With no shell to ask, the result is the same as if the user had cancelled.
  return shell ? shell->PromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog, pTemplate) : FALSE;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  for (int i = 1; i < m_argc; ++i) {
    LPCTSTR param = m_argv[i] ? m_argv[i] : "";
    // Only '-' starts a flag: on Linux '/' starts an absolute path.
    BOOL bFlag = param[0] == '-' && param[1] != 0;
    // "-pt" is passed on as the flag "pt", while a lone "-" stays an ordinary parameter.
    if (bFlag) ++param;
    rCmdInfo.ParseParam(param, bFlag, i == m_argc - 1);
  }
}

// FALSE tells the caller not to carry on, either because the file did not open or because the
// command has no work here.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // The command is routed first so that a handler in a message map can take it; OnFileNew is
      // called directly only if nobody did.
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return TRUE;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      // Printing, DDE and registration have nothing to do here; like the
      // class library, the program then ends.
      return FALSE;
  }
}

void CWinApp::OnFileNew() {
  POSITION pos = GetFirstDocTemplatePosition();
  if (!pos) return;
  GetNextDocTemplate(pos)->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  CString newName;
  if (!DoPromptFileName(newName, AFX_IDS_OPENFILE, 0, TRUE, nullptr)) return;
  OpenDocumentFile(newName);
}

// FALSE means the command was not handled, and TRUE is returned even when the file fails to open,
// since the entry is then dropped from the list.
BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  int nIndex = static_cast<int>(nID - ID_FILE_MRU_FILE1);
  // The third menu ID gives index 2. An ID below the range wraps in the unsigned subtraction and
  // turns negative in the cast, so the first test rejects it.
  if (nIndex < 0 || nIndex >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[nIndex].IsEmpty()) return FALSE;
  if (!OpenDocumentFile((*m_pRecentFileList)[nIndex])) m_pRecentFileList->Remove(nIndex);
  return TRUE;
}

// The executable name is worked out first because the application and profile names fall back on
// it. A name given to the constructor is kept; otherwise the title resource is tried before the
// executable name.
BOOL AfxWinInit(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  app->m_argc = argc;
  app->m_argv = argv;
  std::string program = ZorvProgramPath();
  if (program.empty() && argc > 0 && argv && argv[0]) program = argv[0];
  app->m_strExeName = BaseName(program);
  app->m_pszExeName = app->m_strExeName;
  if (!app->m_pszAppName) {
    if (!app->m_strAppName.LoadString(AFX_IDS_APP_TITLE)) app->m_strAppName = app->m_strExeName;
    app->m_pszAppName = app->m_strAppName;
  }
  if (!app->m_pszProfileName) {
    app->m_strProfileName = app->m_strExeName;
    app->m_pszProfileName = app->m_strProfileName;
  }
  // Rebuilds one string from the arguments without the program name, quoting those that contain
  // blanks: a.txt and my file.txt become a.txt "my file.txt".
  CString cmdLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) cmdLine += ' ';
    CString arg(argv[i]);
    if (arg.FindOneOf(" \t") >= 0)
      cmdLine += "\"" + arg + "\"";
    else
      cmdLine += arg;
  }
  app->m_strCmdLine = cmdLine;
  app->m_lpCmdLine = app->m_strCmdLine;
  return TRUE;
}

// Returns -1 when start-up fails before InitInstance. If InitInstance returns FALSE, the message
// loop is skipped and ExitInstance supplies the code.
int AfxWinMain(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app || !AfxWinInit(argc, argv)) return -1;
  if (!app->InitApplication()) return -1;
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

// ---------------------------------------------------------------------------
// CRecentFileList

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nSize(nSize > 0 ? nSize : 0) {
  // The array keeps m_nSize slots throughout; an empty string marks an unused one.
  m_arrNames.SetSize(m_nSize);
}

int CRecentFileList::GetCount() const {
  int n = 0;
  for (int i = 0; i < m_nSize; ++i) n += !m_arrNames[i].IsEmpty();
  return n;
}

// Moves a known path to the front or inserts a new one there. From A, B, C, D, adding C gives C,
// A, B, D, and adding E instead gives E, A, B, C.
void CRecentFileList::Add(LPCTSTR lpszPathName) {
  if (!lpszPathName || !*lpszPathName || m_nSize == 0) return;
  // Comparing full paths makes a relative and an absolute name of the same file share one entry.
  CString path = CFile::FullPath(lpszPathName);
  // If the path is not found, the last slot is the one overwritten, which drops the oldest name.
  int found = m_nSize - 1;
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i] == path) {
      found = i;
      break;
    }
  }
  // Runs from the back so that each name is copied before its slot is overwritten.
  for (int i = found; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
  m_arrNames[0] = path;
}

void CRecentFileList::Remove(int nIndex) {
  if (nIndex < 0 || nIndex >= m_nSize) return;
  for (int i = nIndex; i + 1 < m_nSize; ++i) m_arrNames[i] = m_arrNames[i + 1];
  m_arrNames[m_nSize - 1].Empty();
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  for (int i = 0; i < m_nSize; ++i) {
    CString entry;
    // Entry numbers start at 1, so the format File%d gives File1 for slot 0.
    entry.FormatUnchecked(m_strEntryFormat, i + 1);
    m_arrNames[i] = app->GetProfileString(m_strSectionName, entry, "");
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // Deletes the section first, or a list that has become shorter would leave old entries behind.
  app->WriteProfileString(m_strSectionName, nullptr, nullptr);
  for (int i = 0; i < m_nSize; ++i) {
    if (m_arrNames[i].IsEmpty()) continue;
    CString entry;
    entry.FormatUnchecked(m_strEntryFormat, i + 1);
    app->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
  }
}

// ---------------------------------------------------------------------------
// CCommandLineInfo

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast) {
  // ParseLast is called for each parameter but acts only on the last one. With no parameters at
  // all none of this runs, and the members keep their initial values.
  if (bFlag)
    ParseParamFlag(pszParam);
  else
    ParseParamNotFlag(pszParam);
  ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(LPCTSTR pszParam) {
  CString p(pszParam);
  if (p.CompareNoCase("pt") == 0) {
    m_nShellCommand = FilePrintTo;
  } else if (p.CompareNoCase("p") == 0) {
    m_nShellCommand = FilePrint;
  } else if (p.CompareNoCase("Register") == 0 || p.CompareNoCase("Regserver") == 0) {
    m_nShellCommand = AppRegister;
  } else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0) {
    m_nShellCommand = AppUnregister;
  } else if (p.CompareNoCase("dde") == 0) {
    m_nShellCommand = FileDDE;
  } else if (p.CompareNoCase("Embedding") == 0) {
    m_bRunEmbedded = TRUE;
    m_bShowSplash = FALSE;
  } else if (p.CompareNoCase("Automation") == 0) {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  }
}

void CCommandLineInfo::ParseParamNotFlag(LPCTSTR pszParam) {
  // The first plain parameter is the file. After the flag pt the next three fill printer, driver
  // and port in that order; further ones are ignored.
  if (m_strFileName.IsEmpty())
    m_strFileName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
    m_strPrinterName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
    m_strDriverName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
    m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast) {
  if (!bLast) return;
  // Decided only at the end because a flag may follow the file name: "a.txt" alone becomes
  // FileOpen, while "a.txt -p" stays FilePrint.
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}
