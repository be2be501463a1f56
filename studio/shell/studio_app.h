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
class CWnd;

class CStudioApp : public CWinApp {
  DECLARE_DYNAMIC(CStudioApp)
 public:
  CStudioApp();
  ~CStudioApp() override;

  // The application object, or null when there is none.
  static CStudioApp* Get();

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
  CString m_installDir;        // ends in '/' when not empty
  CString m_workDir;
  CNodePropSheet* m_pPropSheet = nullptr;
  int m_mediaMode = 0;
  int m_bIntroDemo = 0;
  int m_bToolTips = 1;
  int m_bWorldFromCommandLine = 0;
  BYTE m_bBatch = 0;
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
