/*
 * Carries a document through loading, saving, prompting for unsaved changes and closing. A save
 * command passes through DoFileSave and DoSave, which settle the path, to OnSaveDocument, which
 * writes the file. Loading and saving both run Serialize on an archive, and the exceptions they
 * catch become a single message in ReportSaveLoadException. Closing detaches the views first and
 * deletes the document last, if m_bAutoDelete asks for it.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "platform/mfc/framework.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

// The one shell of the process, held but not owned: nothing here deletes it. Setting a new one
// hands back the previous, so a caller can restore it.
std::atomic<IFrameworkShell*> g_shell{nullptr};

CString FormatPrompt(UINT nID, LPCTSTR lpszName) {
  CString text;
  AfxFormatStrings(text, AfxFrameworkString(nID), &lpszName, 1);
  return text;
}

// A new, empty file beside the target (same folder, so that a rename can
// replace the target); its name, or empty when none can be made.
CString MakeSiblingFile(const CString& target) {
  std::filesystem::path t(target.str());
  std::filesystem::path dir = t.parent_path();
  std::random_device rd;
  // Only a name that is already taken leads to another try; any other error, such as a folder
  // without write access, ends the search at once.
  for (int attempt = 0; attempt < 50; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
    // For "/d/a.zvw" this gives a name like "/d/.a.zvw.0012ab34.tmp", with a leading dot so that
    // ordinary listings leave it out.
    std::filesystem::path candidate = dir / ("." + t.filename().string() + suffix);
    // O_EXCL makes the call fail when the name exists, so a file that is already there is never
    // opened or emptied.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The new file keeps the permissions of the file it replaces.
      struct stat st;
      // fchmod is not subject to the umask, so the old mode is carried over exactly. A target that
      // does not exist yet leaves the mode from open.
      if (::stat(target.GetString(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
      ::close(fd);
      return CString(candidate.string());
    }
    if (errno != EEXIST) break;
  }
  return CString();
}

}  // namespace

IFrameworkShell* AfxSetFrameworkShell(IFrameworkShell* pShell) { return g_shell.exchange(pShell); }
IFrameworkShell* AfxGetFrameworkShell() { return g_shell.load(); }

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Covers a document deleted directly, without the template being told; otherwise its list would
  // keep a dangling pointer.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle;
  if (m_pViews) m_pViews->OnTitleChanged(this);
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
  m_strPathName = CFile::FullPath(lpszPathName);
  int slash = m_strPathName.ReverseFind('/');
  // Without a slash ReverseFind gives -1, and Mid(0) takes the whole text. For "/d/a.zvw" the
  // slash is at 2 and the title becomes "a.zvw".
  SetTitle(m_strPathName.Mid(slash + 1));
  if (bAddToMRU) {
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
  }
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  if (m_pViews) m_pViews->UpdateAllViews(this, pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  CFile file;
  CFileException fe;
  // Opened before DeleteContents, so a file that cannot be opened leaves the present contents
  // alone. A failure after that point leaves the document emptied.
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
    ReportSaveLoadException(lpszPathName, &fe, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag();  // dirty while the contents are read
  try {
    // With bNoFlushOnDelete the archive's destructor does not flush while an exception unwinds; on
    // the normal path Close is therefore called explicitly, inside the try.
    CArchive loadArchive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    loadArchive.m_pDocument = this;
    Serialize(loadArchive);
    loadArchive.Close();
    file.Close();
  } catch (const CException& e) {
    file.Abort();
    DeleteContents();
    ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  } catch (const std::bad_alloc&) {
    file.Abort();
    DeleteContents();
    // Wrapped in an MFC exception so that the report can pick the out-of-memory message by class.
    CMemoryException e;
    ReportSaveLoadException(lpszPathName, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
  // The document is written into a new file beside the target, which then
  // replaces the target in one rename: a save that fails half-way leaves the
  // old file as it was. The path of a link is the path of its target.
  CString target = CFile::FullPath(lpszPathName);
  std::error_code ec;
  // canonical fails for a file that does not exist yet, and the path is then used as given.
  // Without this step the rename would replace a link itself instead of the file it points to.
  std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(target.str()), ec);
  if (!ec) target = CString(resolved.string());
  CString temp = target.IsEmpty() ? CString() : MakeSiblingFile(target);
  const bool direct = temp.IsEmpty();  // no folder access: write the target itself

  CFile file;
  CFileException fe;
  // The sibling file already exists and is empty, so modeCreate is needed only when writing the
  // target itself.
  UINT flags = CFile::modeReadWrite | CFile::shareExclusive | (direct ? CFile::modeCreate : 0u);
  if (!file.Open(direct ? target.GetString() : temp.GetString(), flags, &fe)) {
    if (!direct) std::remove(temp.GetString());
    // The message should name the file the user chose, not the temporary one.
    fe.m_strFileName = target;
    ReportSaveLoadException(target, &fe, TRUE, AFX_IDP_INVALID_FILENAME);
    return FALSE;
  }
  file.SetFilePath(target);
  try {
    CArchive saveArchive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    saveArchive.m_pDocument = this;
    Serialize(saveArchive);
    saveArchive.Close();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. EINVAL is what fsync gives for files that do not support syncing, so it
    // does not count as a failure.
    if (::fsync(file.GetDescriptor()) != 0 && errno != EINVAL) CFileException::ThrowErrno(errno, target);
    // Closed before the rename, so that an error on closing still leaves the old file in place.
    file.Close();
    if (!direct && std::rename(temp.GetString(), target.GetString()) != 0) CFileException::ThrowErrno(errno, target);
  } catch (const CException& e) {
    file.Abort();
    std::remove(direct ? target.GetString() : temp.GetString());
    ReportSaveLoadException(target, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  } catch (const std::bad_alloc&) {
    file.Abort();
    std::remove(direct ? target.GetString() : temp.GetString());
    CMemoryException e;
    ReportSaveLoadException(target, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  BOOL bAutoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the views must not delete the document meanwhile
  if (IDocumentViews* views = m_pViews) {
    // Cleared before the views close, so a title change or update made meanwhile does not reach
    // views that are going away.
    m_pViews = nullptr;
    views->CloseAllViews(this);
  }
  m_bAutoDelete = bAutoDelete;
  DeleteContents();
  // Must stay the last step: no member may be touched after it, and callers must treat the
  // document as gone.
  if (m_bAutoDelete) delete this;
}

// TRUE means the caller may go on and close: nothing was modified, the save succeeded, or the user
// declined it. Cancelling the question, or a save that is cancelled or fails, gives FALSE.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName;
  if (name.IsEmpty()) {
    name = m_strTitle;
  } else {
    name = name.Mid(name.ReverseFind('/') + 1);
  }
  switch (AfxMessageBox(FormatPrompt(AFX_IDP_ASK_TO_SAVE, name), MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      return DoFileSave();
    default:
      return TRUE;
  }
}

// Chooses the message by the exception's class and then its cause. A null exception or a cause not
// listed keeps nIDPDefault.
void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving,
                                        UINT nIDPDefault) {
  UINT nIDP = nIDPDefault;
  if (e) {
    if (e->IsKindOf(RUNTIME_CLASS(CUserException))) return;  // already reported
    if (e->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
      // These four causes mean that the data read does not fit the expected format, so the message
      // speaks of the format rather than of the disk.
      switch (static_cast<const CArchiveException*>(e)->m_cause) {
        case CArchiveException::badSchema:
        case CArchiveException::badClass:
        case CArchiveException::badIndex:
        case CArchiveException::endOfFile:
          nIDP = AFX_IDP_FAILED_INVALID_FORMAT;
          break;
        default:
          break;
      }
    } else if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
      switch (static_cast<const CFileException*>(e)->m_cause) {
        case CFileException::fileNotFound:
        case CFileException::badPath:
          nIDP = AFX_IDP_FAILED_INVALID_PATH;
          break;
        case CFileException::diskFull:
          nIDP = AFX_IDP_FAILED_DISK_FULL;
          break;
        case CFileException::accessDenied:
          nIDP = bSaving ? AFX_IDP_FAILED_ACCESS_WRITE : AFX_IDP_FAILED_ACCESS_READ;
          break;
        case CFileException::badSeek:
        case CFileException::genericException:
        case CFileException::tooManyOpenFiles:
        case CFileException::invalidFile:
        case CFileException::hardIO:
        case CFileException::directoryFull:
        case CFileException::endOfFile:
          nIDP = bSaving ? AFX_IDP_FAILED_IO_ERROR_WRITE : AFX_IDP_FAILED_IO_ERROR_READ;
          break;
        default:
          break;
      }
    } else if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
      nIDP = AFX_IDP_FAILED_MEMORY_ALLOC;
    }
  }
  AfxMessageBox(FormatPrompt(nIDP, lpszPathName ? lpszPathName : ""), MB_ICONEXCLAMATION, nIDP);
}

// An empty or null path makes it ask for a name. With bReplace off it writes a copy, and the
// document keeps its own path and title.
BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
  CString newName = lpszPathName ? CString(lpszPathName) : CString();
  if (newName.IsEmpty()) {
    newName = m_strPathName;
    if (bReplace && newName.IsEmpty()) {
      // A document without a path is offered its title plus the first extension: "Sheet1" with
      // ".zvw;.zvx" becomes "Sheet1.zvw". A title that already ends so, in any letter case, is
      // left alone.
      newName = m_strTitle;
      CString ext;
      if (m_pDocTemplate && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty()) {
        int semi = ext.Find(';');
        if (semi >= 0) ext = ext.Left(semi);
        if (newName.Right(ext.GetLength()).CompareNoCase(ext) != 0) newName += ext;
      }
    }
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(newName, bReplace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY, 0, FALSE,
                                       m_pDocTemplate))
      return FALSE;
  }
  if (!OnSaveDocument(newName)) return FALSE;
  // Only after a successful save, so a failed one leaves the document tied to its old path.
  if (bReplace) SetPathName(newName);
  return TRUE;
}

BOOL CDocument::DoFileSave() {
  // A file that has vanished or is read-only leads to the name prompt. The write check matters
  // because OnSaveDocument replaces files by rename, which needs write access to the folder and
  // not to the file.
  if (m_strPathName.IsEmpty() || ::access(m_strPathName.GetString(), F_OK) != 0 ||
      ::access(m_strPathName.GetString(), W_OK) != 0)
    return DoSave(nullptr);
  return DoSave(m_strPathName);
}

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The document's own handlers come first; the template sees only the commands they leave
  // unhandled.
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // May delete this document, so nothing may follow it here.
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }
