// The document's publishing commands: Publish Options, Publish to File,
// Publish to Ostrela Gallery; and the commands that hand the scene to
// programs outside the studio: the outside converter, the previewer, the
// scene's text on the clipboard, the web-site and update commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/frame.h"
#include "platform/ui/shell_open.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/world_header.h"
#include "studio/export/dependent_files.h"
#include "studio/export/file_paths.h"
#include "studio/export/kml_import.h"
#include "studio/export/publish_file.h"
#include "studio/export/publish_options.h"
#include "studio/modelling/run_program.h"
#include "studio/scene/scramble.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/studio_utils.h"
#include "studio/scene/texture_images.h"
#include "studio/shell/check_updates_dlg.h"
#include "studio/shell/drop_texture.h"
#include "studio/shell/publish_dialogs.h"
#include "studio/shell/studio_app.h"
#include "studio/view/image_writers.h"

namespace {

// Turns the open document into files for use elsewhere: a scrambled scene, a zipped gallery
// package, a file for the converter or previewer, or clipboard text. Most commands follow one
// path: end the running tool, export the scene beside the document, hand the file on, then delete
// what was only a working copy. The helpers at the top deal with settings, copying, thumbnails and
// the clipboard. Names are built from the document's folder and title, so working files can
// collide with the user's own; the gallery command moves those aside first and restores them on
// leaving.
constexpr char kPublishFilter[] = "Zorv3D Animation (*.zv3d)|*.zv3d||";
constexpr char kDefaultGalleryUpload[] = "https://gallery.zorv.example/upload.php";
constexpr char kDefaultWebSite[] = "https://www.zorv.example/";

CWnd* PublishMainWindow() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_pMainWnd : nullptr;
}

// Accepts regular files only: an empty path, a folder or a path that cannot be examined counts as
// absent.
bool PublishFileExists(const CString& path) {
  struct stat info {};
  return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

// A setting that is stored but empty also yields the fallback, so the caller gets the built-in
// address rather than an empty one.
CString PublishAddressSetting(const char* key, const char* fallback) {
  CStudioApp* app = CStudioApp::Get();
  CString value = app ? app->GetSettingString("Publish", key, fallback) : CString(fallback);
  return value.IsEmpty() ? CString(fallback) : value;
}

// Copies in blocks of 16384 bytes; a file of 40000 bytes takes two full blocks and one of 7232. An
// existing target is overwritten.
bool PublishCopyFile(const CString& from, const CString& to) {
  FILE* in = std::fopen(from.GetString(), "rb");
  if (!in) return false;
  FILE* out = std::fopen(to.GetString(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  char buffer[16384];
  size_t got = 0;
  bool ok = true;
  while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, got, out) == got;
  std::fclose(in);
  // Closing comes first in the condition so that the file is closed even after a failed write. It
  // also flushes the last buffered bytes, so an error there makes the copy fail.
  return std::fclose(out) == 0 && ok;
}

// The thumbnail of the scene as a JPEG: rendered when the view layer can,
// else the installation's stand-in picture.
bool WriteSceneThumbnail(CVrmlDoc* doc, const CString& path) {
  std::vector<BYTE> rgb;
  const int side = kThumbnailSize;
  if (RenderWorldThumbnail(doc, side, side, rgb)) {
    // Exchanges the first and third byte of each pixel, because the rendered picture has the
    // opposite channel order to the one handed to the JPEG writer. The bound i + 2 keeps an
    // incomplete last pixel from being touched.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return WriteJpegFile(path, rgb.data(), side, side);
  }
  RGBImageRec* image = LoadWorldThumbnail(nullptr);
  // At least three components are needed because the loop below reads p[0] to p[2]. Deleting a
  // null image is harmless, so one branch serves all three failures.
  if (!image || !image->m_pData || image->m_nComponents < 3) {
    delete image;
    return false;
  }
  const int w = image->m_nWidth, h = image->m_nHeight, n = image->m_nComponents;
  std::vector<BYTE> bgr(static_cast<size_t>(w) * h * 3);
  // Repacks the pixels to three bytes each and drops further components. With four components,
  // pixel 2 is read from offset 8 and written at offset 6.
  for (int i = 0; i < w * h; ++i) {
    const BYTE* p = image->m_pData + static_cast<size_t>(i) * n;
    BYTE* q = bgr.data() + static_cast<size_t>(i) * 3;
    // Pictures with this flag already have the writer's channel order and are copied straight; the
    // others get their first and third bytes exchanged.
    if (image->m_bThumbnail) {
      q[0] = p[0], q[1] = p[1], q[2] = p[2];
    } else {
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  }
  delete image;
  return WriteJpegFile(path, bgr.data(), w, h);
}

// Moves an existing file out of the way (beside it, under a new name) and
// puts it back when it goes, over whatever the command left there.
class GalleryFileSetAside {
 public:
  // Does nothing for an empty path or a missing file; the destructor then finds m_kept empty and
  // leaves the path alone.
  explicit GalleryFileSetAside(const CString& path) : m_path(path) {
    if (m_path.IsEmpty() || !PublishFileExists(m_path)) return;
    std::string kept = std::string(m_path.GetString()) + ".keptXXXXXX";
    // mkstemp creates an empty file to reserve a unique name, and the rename then replaces it. The
    // name is in the same folder, so the rename stays within one file system.
    const int fd = ::mkstemp(kept.data());
    if (fd < 0) return;
    ::close(fd);
    if (std::rename(m_path.GetString(), kept.c_str()) == 0)
      m_kept = kept.c_str();
    else
      ::unlink(kept.c_str());
  }
  ~GalleryFileSetAside() {
    if (m_kept.IsEmpty()) return;
    ::unlink(m_path.GetString());
    std::rename(m_kept.GetString(), m_path.GetString());
  }
  // Not copyable, since two objects holding the same kept name would both try to restore it.
  GalleryFileSetAside(const GalleryFileSetAside&) = delete;
  GalleryFileSetAside& operator=(const GalleryFileSetAside&) = delete;

 private:
  CString m_path, m_kept;
};

}  // namespace

bool PutTextOnClipboard(const CString& text) {
  // GHND clears the block, so the one extra byte is the terminating null that CF_TEXT needs: five
  // characters take six bytes.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(text.GetLength()) + 1);
  if (!block) return false;
  if (auto* bytes = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(bytes, text.GetString(), static_cast<size_t>(text.GetLength()));
    GlobalUnlock(block);
  }
  CWnd* main = PublishMainWindow();
  if (!OpenClipboard(main ? main->GetSafeHwnd() : nullptr)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the block, so it is freed here only on failure.
  const bool put = SetClipboardData(CF_TEXT, block) != nullptr;
  if (!put) GlobalFree(block);
  CloseClipboard();
  return put;
}

// The result tells whether the file could be opened and read, not whether the clipboard took the
// text. Lines longer than 499 characters arrive in pieces and are joined again by the appending.
bool CopyFileTextToClipboard(const char* path) {
  if (!path || !PublishFileExists(path)) return false;
  FILE* in = std::fopen(path, "r");
  if (!in) return false;
  CString text;
  char line[500];
  while (std::fgets(line, sizeof line, in)) text += line;
  std::fclose(in);
  PutTextOnClipboard(text);
  return true;
}

// --------------------------------------------------------- Publish Options

void CVrmlDoc::OnPublishOptions() {
  // The title and comment belong to the document and the header to the application's settings; the
  // options record only carries them to the dialog and back. Both owners are updated after OK, so
  // Cancel leaves them as they were.
  CStudioApp* app = CStudioApp::Get();
  CPublishOptionsData& options = *m_pPublishOptions;
  options.m_strX3DHeader = app ? app->GetX3DHeader(TRUE, FALSE) : CString();
  options.m_strWorldTitle = m_strWorldTitle;
  options.m_strWorldComment = m_strWorldInfo;
  CPublishOptionsDlg dialog(PublishMainWindow());
  options.ToDialog(dialog);
  if (dialog.DoModal() != IDOK) return;
  options.FromDialog(dialog);
  m_strWorldTitle = options.m_strWorldTitle;
  m_strWorldInfo = options.m_strWorldComment;
  if (app) app->SetSettingText("Config", "x3dheader", options.m_strX3DHeader);
}

// ---------------------------------------------------------- Publish to File

bool CVrmlDoc::ChoosePublishFile(CString& path, CNode__* root, std::uint32_t flags, const char* suffix) {
  // The path tells the caller what happened: empty means the user chose nothing, while a path with
  // a false result means the export failed.
  path.Empty();
  CString title;
  GetTitleBase(title);
  CFileDialog dialog(FALSE, "zv3d", GetDocumentFolder() + "/" + title + ".zv3d",
                     OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT, kPublishFilter, PublishMainWindow());
  if (dialog.DoModal() != IDOK) return false;
  path = dialog.GetPathName();
  if (path.IsEmpty()) return false;
  // Comes after the dialog, so cancelling does not end the current tool.
  EndToolMode(true);
  return ExportScene(path + (suffix ? suffix : ""), flags, root);
}

void CVrmlDoc::OnPublishToFile() {
  StopLiveModes();
  CString path;
  // The plain scene goes to a temporary name first: for "world.zv3d" the export writes
  // "world.zv3dx", which is then scrambled into "world.zv3d".
  const bool exported = ChoosePublishFile(path, nullptr, 0xA4, "x");
  if (path.IsEmpty()) return;
  const CString temporary = path + "x";
  if (exported) ScrambleFile(temporary, path, GetScrambleKey());
  // Runs after a failed export too, so that a partly written temporary file does not stay behind.
  DeleteFileAndWait(temporary, true);
  WriteHtmlWrapper(path);
}

// ------------------------------------------------ Publish to Ostrela Gallery

void CVrmlDoc::OnPublishToGallery() {
  StopLiveModes();
  CGalleryDlg dialog(this, PublishMainWindow());
  if (dialog.DoModal() != IDOK) return;
  const CString folder = GetDocumentFolder() + "/";
  CString title;
  GetTitleBase(title);
  const CString model = folder + "model.x3d", scrambled = folder + "model.zv3d", thumb = folder + "thumb.jpg";
  const CString package = folder + title + ".xip";
  // A custom picture only when it is an existing ".jpg"; the generated one
  // otherwise.
  CString custom = dialog.m_strThumbnailPath;
  custom.Trim();
  // A relative picture path is taken from the document's folder, which is the form the dialog's
  // browse button tries to store.
  if (!custom.IsEmpty() && custom[0] != '/') custom = folder + custom;
  const bool useCustom = dialog.m_nThumbnail > 0 && !dialog.m_strThumbnailPath.IsEmpty() &&
                         custom.Right(3).CompareNoCase("jpg") == 0 && PublishFileExists(custom);
  // A custom picture that is itself the folder's "thumb.jpg" is the user's:
  // it is packed as it is and kept.
  std::error_code same;
  // Compares the files themselves, so another spelling of the path or a link is recognised too.
  // The error_code form returns false instead of throwing when "thumb.jpg" does not exist.
  const bool customIsThumb = useCustom && std::filesystem::equivalent(custom.GetString(), thumb.GetString(), same);
  // Files of the user's that bear the working names are set aside for the
  // command and put back afterwards.
  GalleryFileSetAside keepModel(model), keepScrambled(scrambled), keepThumb(customIsThumb ? CString() : thumb);
  EndToolMode(true);
  if (!ExportScene(model, 0xA4, nullptr)) return;
  CString content = model;
  if (dialog.m_bEncrypt) {
    ScrambleFile(model, scrambled, GetScrambleKey());
    // Only the scrambled copy goes into the package, so the plain one is removed as soon as it has
    // been used.
    DeleteFileAndWait(model, true);
    content = scrambled;
  }
  if (!customIsThumb) {
    ::unlink(thumb.GetString());
    if (useCustom)
      PublishCopyFile(custom, thumb);
    else
      WriteSceneThumbnail(this, thumb);
  }

  // The full paths stay in thumb and content for the deletions at the end; these copies become the
  // names stored in the package.
  CString thumbEntry = thumb, contentEntry = content;
  MakeRelativePath(thumbEntry);
  MakeRelativePath(contentEntry);
  CStringList files, absolute;
  files.AddTail(contentEntry);
  files.AddTail(thumbEntry);
  CStringList relative;
  // Splits the scene's dependent files into relative ones, which join the package, and absolute
  // ones, which are only reported. The warning does not stop the command.
  CollectPublishFiles(this, relative, absolute);
  files.AddTail(&relative);
  if (!absolute.IsEmpty()) {
    CString warning = "Warning:  The following files have Absolute Paths, and will not be uploaded:";
    for (POSITION pos = absolute.GetHeadPosition(); pos;) warning += "\r\n" + absolute.GetNext(pos);
    AfxMessageBox(warning, MB_OK);
  }
  // The entries are read from the document's folder.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is remembered here and put back
  // right after zipping, whether or not the zip succeeded.
  const bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  const bool inFolder = ::chdir(GetDocumentFolder().GetString()) == 0;
  const bool zipped = inFolder && ZipFileList(package, files);
  if (haveCwd && inFolder && ::chdir(cwd) != 0) std::perror("chdir");
  // The upload page opens only when the package was made and its path is on the clipboard, ready
  // to paste into the page. The package itself is not deleted.
  if (zipped && PutTextOnClipboard(package)) ShellOpenFile(PublishAddressSetting("GalleryUploadUrl", kDefaultGalleryUpload), nullptr);
  DeleteFileAndWait(content, true);
  if (!customIsThumb) DeleteFileAndWait(thumb, true);
}

// ------------------------------------------------- the outside converter

namespace {

std::vector<std::string> ConverterCommand(const char* mode, const CString& path) {
  CStudioApp* app = CStudioApp::Get();
  const CString install = app ? app->m_installDir : CString();
  // The folder and program name are joined without a separator, so m_installDir has to end in "/".
  // The command is a list of separate arguments, so spaces in the path need no quoting.
  return {std::string(install.GetString()) + "accutrans/accutrans", mode, std::string(path.GetString())};
}

// Starts the converter; when it cannot be started the user is told which
// program is missing (rather than nothing happening).
bool StartConverter(const std::vector<std::string>& command, const CString& folder) {
  if (RunProgram(command, folder.IsEmpty() ? nullptr : folder.GetString(), TRUE, TRUE)) return true;
  CString message;
  message.Format("Sorry, the format converter could not be started:\n%s", command[0].c_str());
  AfxMessageBox(message, MB_OK);
  return false;
}

}  // namespace

void CVrmlDoc::OnExportOtherFormat() {
  StopLiveModes();
  CString title;
  GetTitleBase(title);
  const CString path = GetDocumentFolder() + "/" + title + "_export.wrl";
  const int mirror = m_Export.m_nMirrorSites;
  // Mirror sites are switched off for this export only. The old value is put back before the
  // result is tested, so a failed export does not lose the user's setting.
  m_Export.m_nMirrorSites = 0;
  const bool exported = ExportScene(path, 0x152, nullptr);
  m_Export.m_nMirrorSites = mirror;
  if (!exported) return;
  if (!StartConverter(ConverterCommand("-x", path), GetDocumentFolder())) return;
  // Keeps the command waiting until the user closes the dialog. Its answer is not needed here, as
  // nothing is read back.
  CTranslateDlg wait("Export...", PublishMainWindow());
  wait.DoModal();
}

void CVrmlDoc::OnImportOtherFormat() {
  StopLiveModes();
  CString title;
  GetTitleBase(title);
  const CString path = GetDocumentFolder() + "/" + title + "_import.wrl";
  // Removes the result of an earlier import, so that the file read below can only come from this
  // run of the converter.
  DeleteFileAndWait(path, true);
  if (!StartConverter(ConverterCommand("-i", path), GetDocumentFolder())) return;
  CTranslateDlg wait("Import...", PublishMainWindow());
  wait.DoModal();
  // The converter's own result is not examined; the user's answer in the dialog decides whether
  // the file is read.
  if (!wait.m_bGood) return;
  if (CNode__* group = ImportWeb3DFile(path, nullptr, nullptr, 0, nullptr))
    PullDependentFilesLocal(group, false, false, nullptr);
}

// ----------------------------------------------------------- the previewer

void CVrmlDoc::QuickPreview() {
  CString title;
  GetTitleBase(title);
  // The suffix keeps the preview apart from the saved world: "house" becomes "house_preview" plus
  // the extension of the default file type. The file is left in place for the previewer to read.
  const CString path = GetDocumentFolder() + "/" + title + "_preview" + GetFileTypeExtension(m_Export.m_nDefaultFileType);
  EndToolMode(true);
  if (!ExportScene(path, 0x02, nullptr)) return;
  CString folder;
  GetFolderOfPath(folder, path);
  LaunchPreviewer(path, folder);
}

// ------------------------------------------------ Export Text to Clipboard

namespace {

// Creates a new empty file "cbtmp" + six characters + the extension in the
// folder (ending in "/"), never an existing one; its path, or empty.
CString UniqueClipboardFile(const CString& folder, const CString& extension) {
  std::string pattern = std::string(folder.GetString()) + "cbtmpXXXXXX" + extension.GetString();
  // The second argument is the length of the fixed ending, so that mkstemps finds the six X
  // characters before it: for ".wrl" it is 4.
  const int fd = ::mkstemps(pattern.data(), extension.GetLength());
  if (fd < 0) return CString();
  ::close(fd);
  return CString(pattern.c_str());
}

}  // namespace

void CVrmlDoc::OnExportTextToClipboard() {
  // Read before the tool mode ends, so that the export gets the node that was current when the
  // command began; the last line makes it current again.
  CNode__* remembered = m_pCurrentNode;
  EndToolMode(true);
  // A name of its own beside the world (so that the files the scene names
  // are not copied anywhere), else in the private folder.
  const CString extension = GetFileTypeExtension(m_Export.m_nDefaultFileType);
  CString path = UniqueClipboardFile(GetDocumentFolder() + "/", extension);
  // The second attempt serves documents whose folder cannot take a new file, such as a read-only
  // one.
  if (path.IsEmpty()) path = UniqueClipboardFile(CString(ZorvPrivateTempFolder().c_str()), extension);
  if (path.IsEmpty()) return;
  ExportScene(path, 0x03, remembered);
  CopyFileTextToClipboard(path);
  DeleteFileAndWait(path, true);
  m_pCurrentNode = remembered;
}

// ------------------------------------------------------ the small commands

void CVrmlDoc::OnImportInlines() {
  StopLiveModes();
  ListDependentFiles(nullptr);
}

void CVrmlDoc::OnVisitWebSite() { ShellOpenFile(PublishAddressSetting("WebSiteUrl", kDefaultWebSite), nullptr); }

void CVrmlDoc::OnCheckForUpdates() {
  CCheckUpdatesDlg dialog(PublishMainWindow());
  dialog.DoModal();
}

void CVrmlDoc::ApplyDroppedTexture(const CString& path, int screenX, int screenY, int movie) {
  DropTextureFile(this, path, screenX, screenY, movie);
}
