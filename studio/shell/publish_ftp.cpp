// Publish To Web: the scene published as by Publish to File, then sent with
// its page and the files it depends on to a web server over FTP.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/mfc/msgbox.h"
#include "platform/net/ftp_client.h"
#include "platform/ui/secret_store.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/publish_file.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/publish_dialogs.h"
#include "studio/shell/studio_app.h"

namespace {

// Runs one upload from the wizard to the result list. PublishToWeb writes the scene, gathers its
// file list and hands both to FtpUpload, which fills the wizard from the stored settings, saves
// what the user finished with, connects and sends the main file before the list. FtpUploadFile
// decides for a single file whether to skip, send or retry it, and adds a line to the shared
// result list that FtpUpload finally shows. The server path must end in a slash before any remote
// name is built, because names are simply appended to it.
constexpr const char* kFtpSection = "Ftp";
constexpr const char* kPasswordName = "Ftp/zggjwykk";
constexpr const char* kDefaultServer = "ftp.example.invalid";

// Kept for the program's lifetime: offered and updated by each wizard run.
int g_bSkipUpToDate = 1;
// Where no secret service answers, the password lives in memory for the run.
std::string& SessionPassword() {
  static std::string password;
  return password;
}

// Asks the secret service first and falls back to the session copy when the service is absent or
// has no entry; before the first StorePassword of a run that copy is empty.
std::string LoadPassword() {
  std::string secret;
  if (AfxSecretStoreAvailable() && AfxLookupSecret(kPasswordName, secret)) return secret;
  return SessionPassword();
}

void StorePassword(const std::string& password) {
  // The session copy is set even when the service exists, so a later failed lookup in the same run
  // still finds the password.
  SessionPassword() = password;
  if (AfxSecretStoreAvailable()) AfxStoreSecret(kPasswordName, password);
}

CString FtpFileNamePart(const CString& path) {
  // Takes the later of the two separators, so mixed paths work: in "a/b\c.png" they are at 1 and
  // 3, giving "c.png". With neither, both searches give -1 and the whole text is returned; a
  // trailing separator gives an empty name.
  const int at = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return at >= 0 ? path.Mid(at + 1) : path;
}

bool FtpLocalFileTime(const CString& path, std::time_t& time) {
  struct stat info {};
  // Folders and other non-regular entries count as missing, and time is then left untouched.
  if (::stat(path.GetString(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  time = info.st_mtime;
  return true;
}

bool FtpEndsWithNoCase(const CString& text, const char* tail) {
  const int n = static_cast<int>(std::strlen(tail));
  return text.GetLength() >= n && text.Right(n).CompareNoCase(tail) == 0;
}

}  // namespace

// Tries the full path first and climbs to the parent only on failure, then creates the folder on
// the way back. For "/a/b/c" with only "/a" present, c and b fail at first, then b and c are made.
// The climb ends at a top-level name (slash at 0 or none) or at depth 10.
bool FtpCreateFolders(CFtpClient& connection, const CString& folder, int depth) {
  if (folder.IsEmpty()) return false;
  if (connection.CreateDirectory(folder.GetString())) return true;
  if (depth >= 10) return false;
  const int slash = folder.ReverseFind('/');
  if (slash <= 0) return false;
  if (!FtpCreateFolders(connection, folder.Left(slash), depth + 1)) return false;
  return connection.CreateDirectory(folder.GetString());
}

bool FtpUploadFile(CFtpClient& connection, const CString& localPath, const CString& remotePath, bool ascii,
                   CStringList& results, bool skipUpToDate) {
  std::time_t localTime = 0;
  // A file that is missing locally returns false without adding a result line.
  if (!FtpLocalFileTime(localPath, localTime)) return false;
  const CString entry = localPath + "===>" + remotePath + "\n";
  std::time_t remoteTime = 0;
  // Skipping needs a remote time strictly later than the local one; equal times, or a remote time
  // that can't be read, lead to an upload.
  if (skipUpToDate && connection.RemoteFileTime(remotePath.GetString(), remoteTime) && remoteTime > localTime) {
    results.AddTail("Skipped: " + entry);
    return true;
  }
  if (!connection.PutFile(localPath.GetString(), remotePath.GetString(), ascii)) {
    const int slash = remotePath.ReverseFind('/');
    // The outcome of the folder creation is not checked, since the second PutFile decides whether
    // the file counts as sent or failed.
    if (slash > 0) FtpCreateFolders(connection, remotePath.Left(slash), 0);
    if (!connection.PutFile(localPath.GetString(), remotePath.GetString(), ascii)) {
      results.AddTail("Failed: " + entry);
      return false;
    }
  }
  results.AddTail(entry);
  return true;
}

void CVrmlDoc::PublishToWeb() {
  StopLiveModes();
  CString title;
  GetTitleBase(title);
  const CString path = GetDocumentFolder() + "/" + title + ".zv3d";
  // The scene has to be written before the upload, which reads it from disk; when publishing
  // fails, no wizard appears.
  if (!PublishScrambledScene(path)) return;
  CStringList files, absolute;
  CollectPublishFiles(this, files, absolute);
  CString page = HtmlWrapperPath(*m_pPublishOptions, path);
  MakeRelativePath(page);
  files.AddTail(page);
  // Only the name is passed, because FtpUpload puts the document folder in front of it again.
  FtpUpload(FtpFileNamePart(path), files, true, nullptr, 0);
}

bool CVrmlDoc::FtpUpload(const CString& mainFile, CStringList& files, bool binary, const char* localFolder, int) {
  CStudioApp* app = CStudioApp::Get();
  CFTPWiz wizard(app ? app->m_pMainWnd : nullptr);
  wizard.m_Info.m_strMainFile = mainFile;
  wizard.m_Info.m_strPassword = LoadPassword().c_str();
  wizard.m_Info.m_strServerPath = app ? app->GetSettingString(kFtpSection, "ftppath", "/usr/www/users/") : CString();
  wizard.m_Info.m_strServer = app ? app->GetSettingString(kFtpSection, "server", kDefaultServer) : CString();
  wizard.m_Info.m_strUser = app ? app->GetSettingString(kFtpSection, "username", "username") : CString();
  wizard.m_Files.m_Files.RemoveAll();
  wizard.m_Files.m_Files.AddTail(&files);
  wizard.m_Files.m_bSkipUpToDate = g_bSkipUpToDate;
  if (wizard.DoModal() != ID_WIZFINISH) return false;

  CString serverPath = wizard.m_Info.m_strServerPath;
  // An empty path becomes "/", and "/www" becomes "/www/". The adjusted form is also what gets
  // stored for the next run.
  if (serverPath.IsEmpty() || serverPath.Right(1) != "/") serverPath += "/";
  StorePassword(wizard.m_Info.m_strPassword.GetString());
  if (app) {
    app->SetSettingString(kFtpSection, "ftppath", serverPath);
    app->SetSettingString(kFtpSection, "server", wizard.m_Info.m_strServer);
    app->SetSettingString(kFtpSection, "username", wizard.m_Info.m_strUser);
  }
  g_bSkipUpToDate = wizard.m_Files.m_bSkipUpToDate;
  const bool skip = g_bSkipUpToDate != 0;
  const CString main = wizard.m_Info.m_strMainFile;
  // The caller's list is replaced by the files left marked in the wizard, so it is changed on
  // return.
  files.RemoveAll();
  files.AddTail(&wizard.m_Files.m_Files);

  auto* progress = new CProgressDlg("FTP Utility", app ? app->m_pMainWnd : nullptr);
  progress->SetStage("Establishing Internet Connection");
  CFtpClient connection("ZorvStudio20", wizard.m_Info.m_strServer.GetString(), wizard.m_Info.m_strUser.GetString(),
                        wizard.m_Info.m_strPassword.GetString());
  progress->SetStage("Establishing FTP Connection");
  if (!connection.Connect()) {
    progress->DestroyWindow();
    AfxMessageBox("Could Not Establish Internet Connection.\nAre you online?", MB_OK);
    return false;
  }
  const CString base = localFolder ? CString(localFolder) : GetDocumentFolder();
  CStringList results;
  progress->SetRange(static_cast<int>(files.GetCount()));
  if (!main.IsEmpty()) {
    progress->SetStage("Pushing: " + main);
    FtpUploadFile(connection, base + "/" + main, serverPath + main, !binary, results, skip);
  }
  for (POSITION pos = files.GetHeadPosition(); pos;) {
    const CString entry = files.GetNext(pos);
    progress->SetStage("Pushing: " + entry);
    progress->Step();
    // Abort is noticed only between files; the main file has already been handled by then, and the
    // results gathered so far are still shown.
    if (progress->IsAborted()) break;
    if (entry.IsEmpty()) continue;
    CString local, remote;
    // A URN entry is looked up by its last part in the base folder: "urn:x:y/brick.jpg" is read
    // from base + "/brick.jpg".
    if (entry.Left(4).CompareNoCase("urn:") == 0) {
      local = base + "/" + FtpFileNamePart(entry);
      remote = serverPath + FtpFileNamePart(entry);
    } else if (!IsAbsolutePath(entry)) {
      local = base + "/" + entry;
      remote = serverPath + entry;
    } else {
      local = entry;
      const CString name = FtpFileNamePart(entry);
      remote = serverPath + (name.IsEmpty() ? entry : name);
    }
    // Only the remote name is converted, after all three cases, so that FtpCreateFolders can split
    // it at '/'.
    remote.Replace('\\', '/');
    const bool ascii = FtpEndsWithNoCase(remote, "html") || FtpEndsWithNoCase(remote, "htm");
    FtpUploadFile(connection, local, remote, ascii, results, skip);
  }
  progress->DestroyWindow();
  if (results.IsEmpty()) return false;
  CString text;
  // Two passes put sent and failed files ahead of the skipped ones; the prefix "Skipped: " is
  // exactly 9 characters long.
  for (POSITION pos = results.GetHeadPosition(); pos;) {
    const CString& line = results.GetNext(pos);
    if (line.Left(9) != "Skipped: ") text += line + "\r\n";
  }
  for (POSITION pos = results.GetHeadPosition(); pos;) {
    const CString& line = results.GetNext(pos);
    if (line.Left(9) == "Skipped: ") text += line + "\r\n";
  }
  CFtpResultsDlg dialog(app ? app->m_pMainWnd : nullptr);
  dialog.m_strResults = text;
  dialog.DoModal();
  return true;
}
