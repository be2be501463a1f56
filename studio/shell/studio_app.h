// The studio's application object CStudioApp: the one holder of the
// program-wide services that the studio's windows reach through AfxGetApp():
// the installation and working folders, the tool-tip and intro-demo settings,
// the settings functions over the settings store, and the start-up dialogs.
// Its start-up sequence (InitInstance) comes with the application shell.
#pragma once

#include "platform/mfc/cmaps.h"
#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/framework.h"
#include "studio/shell/field_catalog.h"

class CNodePropSheet;
class CSound;
class CToolTipCtrl;
struct MSG;
class CView;
class CVrmlDoc;
class CWnd;

class CStudioApp : public CWinApp {
  DECLARE_DYNAMIC(CStudioApp)
 public:
  CStudioApp();
  ~CStudioApp() override;

  // The application object, or null when there is none.
  static CStudioApp* Get();

  // ---- start-up, idle work and exit ----
  BOOL InitInstance() override;
  // Stores the lasting Config values (not in a batch run); the exit status
  // is non-zero when a batch line failed.
  int ExitInstance() override;
  // The framework's idle processing, then the first pending deferred job;
  // the queued commands all run in one call.
  BOOL OnIdle(LONG lCount) override;
  CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
  // Turns the command line into the shell command and the queued automation
  // lines: a Web3D or KML file is imported into a new world ("-qa" first: the
  // batch round trip, with the outputs beside the input); any other file is
  // opened as a world. Relative paths are made absolute against the current
  // folder. Sets m_bBatch and m_bWorldFromCommandLine.
  void PrepareCommandLine(CCommandLineInfo& cmdInfo, int argc, char** argv);
  // Deletes the stale undo snapshot files ("s*.und") of the folder when the
  // last start lies more than a day back, sparing those of a studio that
  // still runs; returns the number deleted.
  static int DeleteStaleUndoFiles(const CString& folder, long lastTime, long now);

  // ---- services for the rest of the studio ----
  // With a view: the intro-demo question, the tip, and its frame closes;
  // then File New.
  void NewWorld(CView* pView);
  void RequestIdleUpdate(CVrmlDoc* pDoc);
  void RequestIdleRelayout(CVrmlDoc* pDoc);
  void RequestIdleFocus(CVrmlDoc* pDoc);
  void RequestIdleFocusView(CView* pView);
  void NoteNodeModified(CObject* pNode);
  void CancelProtoResolve(CObject* pNode) {
    if (POSITION pos = m_protoResolveQueue.Find(pNode)) m_protoResolveQueue.RemoveAt(pos);
  }
  // The view counter: returns it and counts on (first value 1).
  int NextViewNumber() { return m_nextViewNumber++; }
  void PlayPopSound(BOOL bSuppress);
  void ReleaseSounds();
  // m_installDir, "tmp/", the name made of letters and digits, "_42x42.jpg".
  CString GetIconThumbnailPath(LPCTSTR lpszName);
  // The thumbnail cache file of an image file, named by the same rule in the
  // private temporary folder.
  static CString GetThumbnailCachePath(LPCTSTR lpszPath);
  // The media library folders and panoramas named by the settings store.
  void RegisterMediaLibrary();
  // Help: a command id's page (HELP_CONTEXT), else the default page.
  void WinHelp(DWORD_PTR dwData, UINT nCmd = 1);
  // The help page of a command id, or null.
  static const char* HelpPageOfCommand(UINT nID);
  void ShowHelpPage(LPCTSTR lpszPage);
  // The page the last help request asked for (empty: the default page).
  CString m_strLastHelpPage;
  // Tiles the document's frames and focuses its view (until the document
  // lays out its own windows).
  void ArrangeDocumentViews(CVrmlDoc* pDoc);
  // The result of a batch line (failures make the exit status non-zero).
  void NoteBatchResult(BOOL bOk) {
    if (!bOk) ++m_nBatchFailures;
  }
  int m_nBatchFailures = 0;
  // InitInstance failed (the exit status is then non-zero).
  int m_bStartFailed = 0;

  // ---- commands ----
  void OnFileNew();
  void OnFileOpen();
  // The world-file dialog of Open, Save and Save As: the studio's file
  // dialog on the name, with the world-file filters.
  BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                        CDocTemplate* pTemplate) override;
  void OnAppAbout();
  void OnAppExit();
  void OnToggleIntroDemo();
  void OnUpdateToggleIntroDemo(CCmdUI* pCmdUI);
  void OnToggleToolTips();
  void OnUpdateToggleToolTips(CCmdUI* pCmdUI);
  void OnOpenGLOptions();

  // ---- settings (the settings store, keyed as the registry was) ----
  // Section below "Software\Ostrela, Inc.\zorvstudio_2_0\" (or the older
  // "...\zorvstudio\" with bOlderKey); the stored text or the default when
  // the value is missing or 400 bytes or more.
  CString GetSettingString(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszDefault, BOOL bOlderKey = FALSE);
  int GetSettingInt(LPCTSTR lpszSection, LPCTSTR lpszKey, int nDefault);
  double GetSettingDouble(LPCTSTR lpszSection, LPCTSTR lpszKey, double dDefault);
  // The setters return FALSE when the store could not be written (reported
  // once per run on stderr).
  BOOL SetSettingString(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszText, BOOL bOlderKey = FALSE);
  BOOL SetSettingInt(LPCTSTR lpszSection, LPCTSTR lpszKey, int nValue);
  BOOL SetSettingDouble(LPCTSTR lpszSection, LPCTSTR lpszKey, double dValue);
  // A multi-line text: the count under "N"+key, the trimmed non-empty lines
  // under key+index. Returns the number of lines stored.
  int SetSettingText(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszText);
  CString GetSettingText(LPCTSTR lpszSection, LPCTSTR lpszKey, BOOL bCrLf);
  // m_installDir, the folder, '/' and the file name.
  CString MakeProgramPath(LPCTSTR lpszFileName, LPCTSTR lpszFolder);
  // The world-thumbnail folder (made when missing); empty without an install folder.
  CString GetThumbnailFolder();

  // ---- start-up dialogs ----
  // The Tip of the Day dialog, unless a world came from the command line or
  // the tips are switched off ("Tip" "StartUp" = 1).
  void ShowStartupTip();
  // The Tip of the Day command: the dialog in every case.
  void OnTipOfTheDay();
  // While the intro demo is on: the "Show Demo?" question; OK stores the
  // inverse of its check box in m_bIntroDemo.
  void AskIntroDemo();

  // ---- change bookkeeping that the scene's change notification feeds ----
  // Enters a PROTO name in the table of changed or known PROTO names (the
  // instances of that PROTO are refreshed on the next idle call).
  void RegisterProtoName(LPCTSTR lpszName);
  // Sets the appearance-change flag and enters the Appearance node in the
  // changed-appearance table with value 0.
  void MarkAppearanceChanged(CObject* pAppearance);
  int m_bAppearanceChanged = 0;
  CMapPtrToWord m_changedAppearances;
  CMapStringToPtr m_protoNames;
  // Queues a node (a PROTO or EXTERNPROTO declaration, an Inline) whose
  // definition or world is loaded on the next idle call; queued once.
  void QueueProtoResolve(CObject* pNode) {
    if (pNode && !m_protoResolveQueue.Find(pNode)) m_protoResolveQueue.AddTail(pNode);
  }
  CObList m_protoResolveQueue;
  // The names of the background panoramas below "panoramas" in m_installDir.
  CStringArray m_panoramaNames;

  // ---- node and field catalogue (built on first use from the "stf" files) ----
  // The field-types map ("node:field" to "type" or "type:access code"),
  // building the catalogue first while it is empty; the optional outs receive
  // the node-fields map and the defaults map.
  CMapStringToString* GetFieldCatalog(CMapStringToOb** ppNodeFields = nullptr, CMapStringToString** ppDefaults = nullptr);
  // The default value text of the node's field, or an empty text.
  CString GetFieldDefault(LPCTSTR lpszNode, LPCTSTR lpszField);
  // The text that starts every exported X3D XML file: the edited header of the
  // settings, or the built-in one (always with bBuiltIn).
  CString GetX3DHeader(BOOL bCrLf, BOOL bBuiltIn);
  CNodeFieldMap m_nodeFields;
  CMapStringToString m_fieldTypes;
  CMapStringToString m_fieldDefaults;

  // ---- members that other parts of the studio read and write ----
  int m_introDemoPending = 0;
  // Set by Generate Avatar Test Arena: the next new document is the arena.
  int avatarArenaPending = 0;
  CString m_installDir;        // ends in '/' when not empty
  CString m_workDir;
  CNodePropSheet* m_pPropSheet = nullptr;
  int m_mediaMode = 0;
  int m_bIntroDemo = 0;
  int m_bToolTips = 1;
  int m_bWorldFromCommandLine = 0;
  BYTE m_bBatch = 0;
  CStringList m_commandQueue;
  CWnd* m_pFocusWnd = nullptr;
  int m_bTreeFloating = 0;
  // Whether documents show their scene tree window (command 32847).
  int m_bSceneTreeShown = 1;
  // The next child frame keeps its caption (set by the document before it
  // opens another window of itself); the in-editor simulation frame flag.
  int m_bKeepCaptionRequest[2] = {0, 0};
  int m_bSimulationFrame = 0;
  int m_nextViewNumber = 1;
  BYTE m_bRedrawOnIdle = 0;
  BYTE m_bRelayoutDock = 0;
  CView* m_pPendingFocusView = nullptr;
  CVrmlDoc* m_pPendingRelayoutDoc = nullptr;
  CVrmlDoc* m_pPendingFocusDoc = nullptr;
  // A new view becomes the 2-D editor its document holds pending.
  int m_bPendingSectionEditor = 0;
  int m_bPendingTexCoordEditor = 0;
  // The start-up tip waits until the queued commands of the command line
  // have run (the import shows behind it).
  BYTE m_bTipAfterQueue = 0;
  // A document opened without saved view set-ups: its views are fitted to
  // the scene once its windows have been laid out.
  CVrmlDoc* m_pFitViewsDoc = nullptr;
  // Asks for that fit (and the layout before it) on the next idle call.
  void RequestFitViewsAfterLayout(CVrmlDoc* pDoc);
  BYTE m_bModifiedNodes = 0;
  CMapPtrToWord m_modifiedNodes;
  CObList* m_pSounds = nullptr;
  CSound* m_pPopSound = nullptr;
  int m_oglSwitches[6] = {1, 1, 1, 1, 1, 1};
  // The media library: folders and URN prefixes.
  CString m_mediaTexturesFolder, m_mediaUrn, m_texturesUrn, m_mediaSoundsFolder, m_soundsUrn;

  DECLARE_MESSAGE_MAP()
};

// The settings of the studio live below these keys (HKEY_LOCAL_MACHINE).
extern const char* const kStudioSettingsPrefix;       // "Software\Ostrela, Inc.\zorvstudio_2_0\"
extern const char* const kStudioOlderSettingsPrefix;  // "Software\Ostrela, Inc.\zorvstudio\"

// The settings store primitives. ReadRegistryString fills a buffer of 400
// bytes and returns 1, or 0 when the key or value is missing or the value is
// 400 bytes or more.
int ReadRegistryString(LPCTSTR lpszKeyPath, LPCTSTR lpszValueName, char* pBuffer400);
// Writes into an existing key (the unnamed value when lpszValueName is null);
// 0 when the key cannot be opened or the value not written.
int WriteRegistryString(LPCTSTR lpszKeyPath, LPCTSTR lpszValueName, LPCTSTR lpszText);
// Writes below prefix + section, creating the key when the first write fails.
int SetRegistryString(LPCTSTR lpszPrefix, LPCTSTR lpszSection, LPCTSTR lpszValueName, LPCTSTR lpszText);

// Whether the file name (any case) is one the import reads: X3D XML
// (".x3d", ".x3dz", ".x3d.gz", ".xml"), VRML97 and X3D classic (".wrl",
// ".wrz", ".wrl.gz", ".x3dv", ".x3dvz", ".x3dv.gz") or KML (".kml", ".kmz").
bool IsImportExtension(const CString& path);

// The tool-tip setting of the property pages and dialogs: each hands the
// messages it pre-translates to its tool-tip control through this, which
// passes them on only while the application's setting ("Enable Tool Tips",
// m_bToolTips) is on, so that with it off no page or dialog shows tips.
// Without an application object the setting counts as on.
void RelayToolTipMessage(CToolTipCtrl* tips, MSG* msg);
