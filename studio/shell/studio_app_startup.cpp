// The application's start-up (command line, settings, document template,
// main frame, stale undo files, media library), its idle handler with the
// deferred jobs and the automation queue, its commands and its exit.
#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/mfc/cfile.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/frame.h"
#include "platform/ui/screen_metrics.h"
#include "platform/ui/uiapp.h"
#include "platform/win/folders.h"
#include "platform/win/process_init.h"
#include "platform/ui/dialog_template.h"
#include "platform/win/temp_files.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/please_wait_dlg.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/copy_dependencies_dlg.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/node_type_dlg.h"
#include "studio/shell/options_dlg.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/studio_app.h"

#include "platform/ui/commdlg.h"
#include "studio/view/vrml_view.h"
#include "studio/view/image_file_dlg.h"

BEGIN_MESSAGE_MAP(CStudioApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
  ON_COMMAND(32990, OnToggleIntroDemo)
  ON_UPDATE_COMMAND_UI(32990, OnUpdateToggleIntroDemo)
  ON_COMMAND(33176, OnToggleToolTips)
  ON_UPDATE_COMMAND_UI(33176, OnUpdateToggleToolTips)
  ON_COMMAND(33048, OnTipOfTheDay)
  ON_COMMAND(118, OnTipOfTheDay)
  ON_COMMAND(33282, OnOpenGLOptions)
END_MESSAGE_MAP()

namespace {

bool EndsWithNoCase(const CString& text, const char* suffix) {
  CString s(suffix);
  return text.GetLength() >= s.GetLength() && text.Right(s.GetLength()).CompareNoCase(s) == 0;
}

// The current document through the main frame's active view.
CVrmlDoc* ActiveViewDocument() {
  CFrameWnd* frame = AfxGetMainFrame();
  CView* view = frame ? frame->GetActiveView() : nullptr;
  return view ? dynamic_cast<CVrmlDoc*>(view->GetDocument()) : nullptr;
}

// A batch run has nobody to answer: each box goes to stderr and is answered
// with its default button.
int BatchMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
  std::fprintf(stderr, "%s\n", lpszText ? lpszText : "");
  return AfxDefaultMessageBoxAnswer(nType);
}

}  // namespace

bool IsImportExtension(const CString& path) {
  for (const char* ext : {".x3d", ".x3dz", ".x3d.gz", ".xml", ".wrl", ".wrz", ".wrl.gz", ".x3dv", ".x3dvz",
                          ".x3dv.gz", ".kml", ".kmz"})
    if (EndsWithNoCase(path, ext)) return true;
  return false;
}

void CStudioApp::PrepareCommandLine(CCommandLineInfo& cmdInfo, int argc, char** argv) {
  if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen) return;
  // Relative names are files of the start folder, whatever "lastpath" does
  // to the current folder later.
  const CString file = CFile::FullPath(cmdInfo.m_strFileName);
  if (!IsImportExtension(file)) {
    cmdInfo.m_strFileName = file;
    m_bWorldFromCommandLine = 1;
    return;
  }
  cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
  m_commandQueue.AddTail("Import " + file);
  if (argc > 2 && argv && argv[1] && CString(argv[1]) == "-qa") {
    m_bBatch = 1;
    // The dots of the file name become "_io_", so that the outputs lie
    // beside the input.
    CString folder, name;
    SplitPath(file, folder, name);
    name.Replace(".", "_io_");
    const CString base = folder.IsEmpty() ? name : folder + "/" + name;
    m_commandQueue.RemoveAll();
    m_commandQueue.AddTail("Save " + base + ".zvw");
    m_commandQueue.AddTail("Import " + file);
    m_commandQueue.AddTail("Export " + base + ".x3d");
    m_commandQueue.AddTail("Export " + base + ".x3dv");
    m_commandQueue.AddTail("Save " + base + ".zvw");
    m_commandQueue.AddTail("Exit ");
  }
  cmdInfo.m_strFileName.Empty();
}

int CStudioApp::DeleteStaleUndoFiles(const CString& folder, long lastTime, long now) {
  if (lastTime == 0 || now - lastTime <= 86400) return 0;
  DIR* dir = ::opendir(folder.IsEmpty() ? "." : folder.GetString());
  if (!dir) return 0;
  int deleted = 0;
  CString prefix = folder;
  if (!prefix.IsEmpty() && prefix.Right(1) != "/") prefix += "/";
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (::fnmatch("s*.und", name, 0) != 0) continue;
    const CString path = prefix + name;
    struct stat st{};
    if (::stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A snapshot base names the process that writes it ("s<pid>p..."):
    // the files of a studio that still runs stay.
    char* end = nullptr;
    const long pid = std::strtol(name + 1, &end, 10);
    if (end && *end == 'p' && pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
      continue;
    if (std::remove(path.GetString()) == 0) ++deleted;
  }
  ::closedir(dir);
  return deleted;
}

BOOL CStudioApp::InitInstance() {
  AfxInstallFrameShell();
  // The Qt application has been made: numbers stay in the C locale.
  ZorvInitProcess();
  AfxSetMessageBoxCaption("Zorv Studio");
  // The installation folder: the setting when there is one, else the
  // program's own folder (which is never written).
  m_installDir = GetSettingString("Install", "installdir", "");
  if (m_installDir.IsEmpty()) m_installDir = ZorvInstallFolder().c_str();
  if (!m_installDir.IsEmpty() && m_installDir.Right(1) != "/" && m_installDir.Right(1) != "\\") m_installDir += "/";
  AfxLoadResourceFolder(m_installDir + "stf");
  InstallCreationUiHooks();
  InstallSelectionUiHooks();
  InstallCopyDependenciesHook();
  InstallPleaseWaitHooks();

  // 1-2. The command line.
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  PrepareCommandLine(cmdInfo, m_argc, m_argv);
  if (m_bBatch) AfxSetMessageBoxHandler(BatchMessageBox);
  // The splash screen sees every input message first.
  AfxSetPreTranslateHook([](MSG* pMsg) { return CStartupSplash::FilterMessage(pMsg); });
  // 3. The splash screen only when a person is there to see it.
  CStartupSplash::Enable(cmdInfo.m_bShowSplash && !m_bBatch && !AfxIsHeadless());
  // 4. Sockets need no start-up here.
  // 5. The OpenGL switches, fixed for the run.
  static const char* const kOglKeys[6] = {"useogl_display_list",   "useogl_texture_ob",     "useogl_vert_array",
                                          "useogl_compiled_vert_array", "useogl_correct_texture", "useogl_smooth_textures"};
  for (int i = 0; i < 6; ++i) m_oglSwitches[i] = GetSettingInt("OpenGL", kOglKeys[i], 1);
  // 6. The framework's profile.
  SetRegistryKey("OstrelaZorvStudio");
  LoadStdProfileSettings(4);
  // 7. The document template.
  auto* tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
  tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
  AddDocTemplate(tmpl);
  SetActiveViewDocumentQuery(&ActiveViewDocument);
  // 8. The working folder.
  CString lastPath = GetSettingString("Config", "lastpath", "");
  if (!lastPath.IsEmpty() && !m_bBatch) {
    m_workDir = lastPath;
    CString dir = lastPath;
    if (dir.Right(1) == ":") dir += "/";
    if (::chdir(dir.GetString()) != 0) {
      // A folder that is gone leaves the start folder current.
    }
  } else {
    char cwd[256] = {0};
    if (::getcwd(cwd, sizeof cwd)) m_workDir = cwd;
  }
  // 9. Intro demo and tool tips; a batch shows no intro demo. A file named
  // on the command line takes the intro demo's place: the first document is
  // that world, or the empty world that receives the import (the setting
  // itself stays).
  m_bIntroDemo = m_bBatch ? 0 : GetSettingInt("Config", "demo_mode", 1);
  const bool fileOnCommandLine = m_bWorldFromCommandLine || !m_commandQueue.IsEmpty();
  m_introDemoPending = fileOnCommandLine ? 0 : m_bIntroDemo;
  m_bToolTips = GetSettingInt("Config", "tool_tips", 1);
  // 10. The main frame.
  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr)) {
    delete frame;
    m_bStartFailed = 1;
    return FALSE;
  }
  m_pMainWnd = frame;
  frame->DragAcceptFiles();
  // 12. Stale undo files of earlier runs.
  const long now = static_cast<long>(std::time(nullptr));
  DeleteStaleUndoFiles(ZorvPrivateTempFolder().c_str(), GetSettingInt("Config", "lasttime", 0), now);
  SetSettingInt("Config", "lasttime", static_cast<int>(now));
  // 13. The first document, or the world of the command line. The first new
  // document takes the pending intro demo; the tip waits when it did.
  const int introDemoPending = m_introDemoPending;
  if (!ProcessShellCommand(cmdInfo)) {
    // The world of the command line did not open (its message has been
    // shown): the studio does not start, and says so in its exit status.
    m_bStartFailed = 1;
    frame->DestroyWindow();
    return FALSE;
  }
  // 14. The media library.
  RegisterMediaLibrary();
  // 15. The window, over the screen's available area (where a desktop puts
  // a new main window that asks for no place of its own).
  int left = 0, top = 0, width = 0, height = 0;
  GetScreenWorkArea(&left, &top, &width, &height);
  frame->MoveWindow(left, top, width, height);
  frame->ShowWindow(SW_SHOWNORMAL);
  frame->UpdateWindow();
  frame->InitialBarLayout();
  // The first document's windows are laid out before the queued commands
  // run, so that an import is fitted to the views as they will stay.
  if (CVrmlDoc* doc = GetCurrentDocument()) {
    ArrangeDocumentViews(doc);
    if (!m_commandQueue.IsEmpty()) RequestIdleUpdate(doc);
    // The intro demo's logo world, which keeps no view set-ups, shows whole.
    if (doc->m_bIntroDemo) RequestFitViewsAfterLayout(doc);
  }
  // 16. The help system setting.
  frame->m_nHelpSystem = GetSettingInt("Config", "helpsystem", 0);
  // 17-18. The tip of the day (never in a batch, which nobody watches). With
  // queued commands it waits until they have run.
  if (!introDemoPending && !m_bBatch) {
    if (m_commandQueue.IsEmpty())
      ShowStartupTip();
    else
      m_bTipAfterQueue = 1;
  }
  m_introDemoPending = 0;
  // 19. The sound list with the feedback sound.
  m_pSounds = new CObList(10);
  m_pPopSound = new CSound;
  m_pSounds->AddTail(m_pPopSound);
  m_pPopSound->m_strUrl = m_installDir + "stf/pop.wav";
  m_pPopSound->m_bLoop = 0;
  m_pPopSound->m_bStartWithSimulation = 0;
  m_pPopSound->m_dIntensity = 0.4;
  return TRUE;
}

int CStudioApp::ExitInstance() {
  // A batch run leaves the user's lasting settings as they were.
  if (!m_bBatch) {
    SetSettingInt("Config", "demo_mode", m_bIntroDemo);
    SetSettingInt("Config", "tool_tips", m_bToolTips);
    SetSettingString("Config", "lastpath", m_workDir);
  }
  ReleaseSounds();
  int code = CWinApp::ExitInstance();
  if (m_bStartFailed) return 1;
  if (m_nBatchFailures) {
    std::fprintf(stderr, "%d automation line(s) failed\n", m_nBatchFailures);
    return 1;
  }
  return code;
}

CDocument* CStudioApp::OpenDocumentFile(LPCTSTR lpszFileName) { return CWinApp::OpenDocumentFile(lpszFileName); }

void CStudioApp::OnFileNew() { CWinApp::OnFileNew(); }

void CStudioApp::OnFileOpen() {
  CString name = m_workDir + "/*.zvw";
  if (!DoPromptFileName(name, AFX_IDS_OPENFILE, 0, TRUE, nullptr)) return;
  OpenDocumentFile(name);
}

BOOL CStudioApp::DoPromptFileName(CString& fileName, UINT, DWORD lFlags, BOOL bOpenFileDialog, CDocTemplate*) {
  // World files are chosen with their stored thumbnails in view.
  CImageFileDlg dialog(bOpenFileDialog, "zvw", fileName,
                       lFlags | OFN_HIDEREADONLY | (bOpenFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT),
                       "Zorv Studio World File (*.zvw)|*.zvw|Tovin3D World File (*.tvx)|*.tvx||", m_pMainWnd, TRUE);
  if (dialog.DoModal() != IDOK) return FALSE;
  fileName = dialog.GetPathName();
  return !fileName.IsEmpty();
}

void CStudioApp::OnAppAbout() {
  AfxMessageBox("Zorv Studio 2.0\nAuthoring studio for interactive 3-D worlds.", MB_OK | MB_ICONINFORMATION);
}

void CStudioApp::OnAppExit() {
  // In a batch run the exit never asks about unsaved changes.
  if (m_bBatch) {
    for (POSITION tp = GetFirstDocTemplatePosition(); tp;) {
      CDocTemplate* t = GetNextDocTemplate(tp);
      for (POSITION dp = t->GetFirstDocPosition(); dp;) t->GetNextDoc(dp)->SetModifiedFlag(FALSE);
    }
  }
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnClose();
}

void CStudioApp::OnToggleIntroDemo() { m_bIntroDemo = !m_bIntroDemo; }
void CStudioApp::OnUpdateToggleIntroDemo(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bIntroDemo ? 1 : 0); }
void CStudioApp::OnToggleToolTips() { m_bToolTips = !m_bToolTips; }
void CStudioApp::OnUpdateToggleToolTips(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bToolTips ? 1 : 0); }

void CStudioApp::OnOpenGLOptions() {
  // The stored switches (the running program keeps its start-up values) and
  // what the 3-D view found when it made its OpenGL context.
  static const char* const kKeys[6] = {"useogl_display_list",   "useogl_texture_ob",     "useogl_vert_array",
                                       "useogl_compiled_vert_array", "useogl_correct_texture",
                                       "useogl_smooth_textures"};
  COpenGLOptionsDlg dialog(m_pMainWnd);
  int* values[6] = {&dialog.m_bDisplayLists,        &dialog.m_bTextureObjects,       &dialog.m_bVertexArrays,
                    &dialog.m_bCompiledVertexArrays, &dialog.m_bPerspectiveTextures, &dialog.m_bSmoothTextures};
  for (int i = 0; i < 6; ++i) *values[i] = GetSettingInt("OpenGL", kKeys[i], 1);
  const CViewGLInfo& info = GetViewGLInfo();
  dialog.m_strExtensions = info.m_strInfo;
  dialog.m_bTextureObjectsAvailable = info.m_bTextureObjectsAvailable;
  dialog.m_bVertexArraysAvailable = info.m_bVertexArraysAvailable;
  dialog.m_bCompiledArraysAvailable = info.m_bCompiledArraysAvailable;
  if (dialog.DoModal() != IDOK) return;
  for (int i = 0; i < 6; ++i) SetSettingInt("OpenGL", kKeys[i], *values[i]);
}

BOOL CStudioApp::OnIdle(LONG lCount) {
  BOOL result = CWinApp::OnIdle(lCount);
  const bool queued = !m_commandQueue.IsEmpty();
  if (m_pPendingRelayoutDoc) {
    CVrmlDoc* doc = m_pPendingRelayoutDoc;
    // A floating tree dragged onto the tree area docks.
    const bool dock = m_bRelayoutDock && m_bTreeFloating;
    m_bRelayoutDock = 0;
    if (dock) doc->OnFloatOrDockTreeWindow();
    m_pPendingRelayoutDoc = m_pPendingFocusDoc = nullptr;
    ArrangeDocumentViews(doc);
    // A world opened without view set-ups shows all of its scene.
    if (doc == m_pFitViewsDoc) {
      m_pFitViewsDoc = nullptr;
      doc->ZoomAllViews(nullptr);
      doc->FitViewGridsToScene();
    }
  } else if (m_pPendingFocusDoc) {
    CVrmlDoc* doc = m_pPendingFocusDoc;
    m_pPendingRelayoutDoc = m_pPendingFocusDoc = nullptr;
    doc->FocusMainView();
  } else if (m_pPendingFocusView) {
    CView* view = m_pPendingFocusView;
    m_pPendingFocusView = nullptr;
    view->SetFocus();
  } else if (m_pFocusWnd) {
    CWnd* wnd = m_pFocusWnd;
    m_pFocusWnd = nullptr;
    wnd->SetFocus();
  } else if (m_bModifiedNodes && GetCurrentDocument()) {
    GetCurrentDocument()->PropagateModifiedNodes(m_modifiedNodes);
    m_bModifiedNodes = 0;
    m_modifiedNodes.RemoveAll();
  } else if (!m_commandQueue.IsEmpty()) {
    while (!m_commandQueue.IsEmpty()) {
      const CString line = m_commandQueue.RemoveHead();
      if (CVrmlDoc* doc = GetCurrentDocument()) {
        NoteBatchResult(doc->RunQueuedCommand(line));
      } else if (m_bBatch) {
        // Nothing can run without a document (an Exit still ends the run).
        std::fprintf(stderr, "No document for the automation line \"%s\"\n", line.GetString());
        if (line != "Exit ") NoteBatchResult(FALSE);
      }
      if (!m_pMainWnd) break;
    }
    // A batch run never outlives its queue.
    if (m_bBatch && m_pMainWnd) OnAppExit();
    // The start-up tip shows over what the commands made, once this idle
    // call has returned.
    if (m_bTipAfterQueue && m_pMainWnd) {
      m_bTipAfterQueue = 0;
      AfxPostCall([this] { ShowStartupTip(); });
    }
    return FALSE;
  }
  // A deferred job ran ahead of queued commands: they run in the next call.
  if (queued) result = TRUE;
  // A running scene simulation steps once per idle call.
  if (g_pfnSimulationIdle && g_pfnSimulationIdle()) result = TRUE;
  if (CVrmlDoc* doc = GetCurrentDocument()) {
    if (m_bRedrawOnIdle) {
      m_bRedrawOnIdle = 0;
      doc->UpdateAllViews(nullptr);
    }
    // The document's idle work drains the PROTO refresh table; queued
    // EXTERNPROTO declarations and Inlines load.
    doc->DoIdleWork();
    doc->ProcessResolveQueue();
    // Copies of USE'd appearances follow their changed sources, once for
    // every change since the last idle call.
    if (m_bAppearanceChanged) {
      m_bAppearanceChanged = 0;
      doc->RefreshAppearanceCopies(&m_changedAppearances);
      m_changedAppearances.RemoveAll();
    }
  }
  return result;
}

void CStudioApp::ArrangeDocumentViews(CVrmlDoc* doc) {
  // A docked tree keeps its own area; the view frames share the rest.
  CDocumentWindows::UpdateTreeReserve();
  if (auto* windows = dynamic_cast<CDocumentWindows*>(doc->m_pPanels)) windows->PlaceDockedTree();
  // Until the document lays out its own windows, its frames are tiled.
  if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd)) frame->MDITile();
  for (CView* view : AfxGetDocumentViews(doc)) {
    view->SetFocus();
    break;
  }
}

void CStudioApp::NewWorld(CView* pView) {
  if (pView) {
    AskIntroDemo();
    ShowStartupTip();
    if (auto* child = dynamic_cast<CMDIChildWnd*>(pView->GetParentFrame())) child->MDIDestroy();
  }
  OnFileNew();
}

void CStudioApp::RequestIdleUpdate(CVrmlDoc* pDoc) { m_pPendingRelayoutDoc = pDoc; }

void CStudioApp::RequestFitViewsAfterLayout(CVrmlDoc* pDoc) {
  m_pFitViewsDoc = pDoc;
  if (pDoc) RequestIdleUpdate(pDoc);
}

void CStudioApp::RequestIdleRelayout(CVrmlDoc* pDoc) {
  m_pPendingRelayoutDoc = pDoc;
  m_bRelayoutDock = 1;
}

void CStudioApp::RequestIdleFocus(CVrmlDoc* pDoc) { m_pPendingFocusDoc = pDoc; }

void CStudioApp::RequestIdleFocusView(CView* pView) { m_pPendingFocusView = pView; }

void CStudioApp::NoteNodeModified(CObject* pNode) {
  if (!pNode) return;
  m_modifiedNodes.SetAt(pNode, 0);
  m_bModifiedNodes = 1;
}

void CStudioApp::PlayPopSound(BOOL bSuppress) {
  // Sound playback comes with the simulator; the feedback sound is silent.
  if (!m_pSounds || !m_pPopSound || bSuppress) return;
}

void CStudioApp::ReleaseSounds() {
  if (!m_pSounds) return;
  for (POSITION pos = m_pSounds->GetHeadPosition(); pos;) delete m_pSounds->GetNext(pos);
  delete m_pSounds;
  m_pSounds = nullptr;
  m_pPopSound = nullptr;
}

CString CStudioApp::GetIconThumbnailPath(LPCTSTR lpszName) { return GetThumbnailCachePath(lpszName); }

CString CStudioApp::GetThumbnailCachePath(LPCTSTR lpszName) {
  CString name(lpszName ? lpszName : "");
  name.MakeLower();
  CString out;
  for (int i = 0; i < name.GetLength(); ++i) {
    const char c = name[i];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      const auto v = static_cast<signed char>(c);
      out += static_cast<char>('a' + v % 26);
    }
  }
  // The private folder holds the thumbnails: the installation is never written.
  CString folder(ZorvPrivateTempFolder().c_str());
  if (!folder.IsEmpty() && folder.Right(1) != "/") folder += "/";
  return folder + out + "_42x42.jpg";
}

void CStudioApp::RegisterMediaLibrary() {
  m_mediaUrn = "urn:web3d:media:";
  m_texturesUrn = "urn:web3d:media:textures\\";
  m_soundsUrn = "urn:web3d:media:sounds\\";
  char buffer[400] = {0};
  if (!ReadRegistryString("SOFTWARE\\WEB3D\\PROTOCOLS\\urn\\web3d\\media", "default", buffer)) return;
  CString library(buffer);
  // A library that still waits for its folder to be set has none here (the
  // store is only read).
  if (library.GetLength() >= 7 && library.Left(7).CompareNoCase("needset") == 0) return;
  if (library.IsEmpty()) return;
  library.Replace("\\", "/");
  if (library.Right(1) == "/") library = library.Left(library.GetLength() - 1);
  m_mediaTexturesFolder = library + "/textures/";
  m_mediaSoundsFolder = library + "/sounds/";
  const CString panoramas = m_mediaTexturesFolder + "panoramas/";
  DIR* dir = ::opendir(panoramas.GetString());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    CString name(entry->d_name);
    if (name.GetLength() <= 8 || name.Right(8) != "left.jpg") continue;
    struct stat st{};
    if (::stat((panoramas + name).GetString(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    m_panoramaNames.Add(name.Left(name.GetLength() - 8));
  }
  ::closedir(dir);
}

void CStudioApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  const char* page = nCmd == 1 ? HelpPageOfCommand(static_cast<UINT>(dwData & 0xFFFF)) : nullptr;
  ShowHelpPage(page);
}

void CStudioApp::ShowHelpPage(LPCTSTR lpszPage) {
  m_strLastHelpPage = lpszPage ? lpszPage : "";
  if (!GetCurrentDocument()) return;
  if (m_bBatch) {
    std::fprintf(stderr, "[help] %s\n", m_strLastHelpPage.GetString());
    return;
  }
  CMainFrame::OpenHelpPage(lpszPage);
}
