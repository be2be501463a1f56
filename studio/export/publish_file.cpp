// The scrambled scene, its HTML page and the publishing file helpers.
#include "studio/export/publish_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/publish_options.h"
#include "studio/scene/scramble.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

constexpr const char* kPublishSection = "Publish";
constexpr const char* kDefaultPlayerClassId = "5E7D3F21-9C4B-4A8E-B2D6-7F1A0C3E9B54";
constexpr const char* kDefaultPlayerCodebase = "https://www.zorv.example/player/zorvcore.cab";
constexpr const char* kDefaultPlayerVersion = "2,0,0,633";

// Falls back in two cases: there is no application object, or the stored value is empty. An empty
// setting therefore acts like a missing one, and the page does not end up with a blank class id or
// address.
CString PublishSetting(const char* key, const char* fallback) {
  CStudioApp* app = CStudioApp::Get();
  CString value = app ? app->GetSettingString(kPublishSection, key, fallback) : CString(fallback);
  return value.IsEmpty() ? CString(fallback) : value;
}

const char* PageBool(int value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

bool IsPlainFileName(const CString& name) {
  return name.Find('/') < 0 && name.Find('\\') < 0 && name != "." && name != "..";
}

CString GetPlayerClassId() { return PublishSetting("PlayerClassId", kDefaultPlayerClassId); }
CString GetPlayerCodebase() { return PublishSetting("PlayerCodebase", kDefaultPlayerCodebase); }

// Splits at the last separator of either kind before looking for the extension:
// "out/v1.2/scene.zv3d" gives the folder "out/v1.2/" and the page "out/v1.2/scene.html". A null
// path is treated as empty.
CString HtmlWrapperPath(const CPublishOptionsData& options, const char* publishedPath) {
  const CString path = publishedPath ? publishedPath : "";
  const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  CString folder = slash >= 0 ? path.Left(slash) : CString();
  // Left() drops the separator, so it is put back here. For "/a.zv3d" the folder part is empty and
  // the root slash has to be restored, or the page would land in the current directory.
  if (!folder.IsEmpty()) folder += "/";
  else if (slash == 0) folder = "/";
  // WriteHtmlWrapper only warns about a name with a folder in it; this test is what keeps the page
  // beside the published file.
  if (!options.m_strWrapperFileName.IsEmpty() && IsPlainFileName(options.m_strWrapperFileName))
    return folder + options.m_strWrapperFileName;
  CString name = slash >= 0 ? path.Mid(slash + 1) : path;
  const int dot = name.ReverseFind('.');
  if (dot > 0) name = name.Left(dot);
  return folder + name + ".html";
}

// Builds the page in memory and gives each player setting twice, as PARAM elements of the object
// and as attributes of the nested embed. A setting that is added or renamed has to change in both
// blocks, or the two forms disagree.
CString HtmlWrapperText(const CPublishOptionsData& o, const char* fileName) {
  // Only 1 and 2 are tested, so any other code gives the default word, FULL here and HIGH below.
  const char* rmm = o.m_nRightMouseMenu == 1 ? "SHORT" : o.m_nRightMouseMenu == 2 ? "NONE" : "FULL";
  const char* pq = o.m_nPrimitiveQuality == 1 ? "MEDIUM" : o.m_nPrimitiveQuality == 2 ? "LOW" : "HIGH";
  // The unit is appended straight to the number: the default 96 with its flag at 0 gives "96%",
  // and in pixels "96".
  const char* wUnit = o.m_bWidthInPixels ? "" : "%";
  const char* hUnit = o.m_bHeightInPixels ? "" : "%";
  const CString version = o.m_strPlayerVersion.IsEmpty() ? CString(kDefaultPlayerVersion) : o.m_strPlayerVersion;
  const char* src = fileName ? fileName : "";
  CString text, line;
  text += "<HTML>\n<HEAD>\n<TITLE>Zorv Studio</TITLE>\n</HEAD>\n<body>\n<BODY>\n";
  line.Format("<object width=\"%d%s\" height=\"%d%s\"\n", o.m_nObjectWidth, wUnit, o.m_nObjectHeight, hUnit);
  text += line;
  text += " classid=\"clsid:" + GetPlayerClassId() + "\"\n";
  text += " codebase=\"" + GetPlayerCodebase() + "#version=" + version + "\">\n";
  line.Format("  <PARAM name=\"SRC\" VALUE=\"%s\">\n", src);
  text += line;
  line.Format("  <PARAM name=\"DASHBOARD\" VALUE=\"%s\">\n", PageBool(o.m_bDashboard));
  text += line;
  line.Format("  <PARAM name=\"PrimitiveQuality\" value=\"%s\">\n", pq);
  text += line;
  line.Format("  <PARAM name=\"antialias\" value=\"%s\">\n", PageBool(o.m_bAntialias));
  text += line;
  line.Format("  <PARAM name=\"MaxTextureSize\" value=\"%d\">\n", o.m_nMaxTextureSize);
  text += line;
  line.Format("  <PARAM name=\"LoadScreen\" value=\"%s\">\n", PageBool(o.m_bLoadScreen));
  text += line;
  line.Format("  <PARAM name=\"RightMouseMenu\" value=\"%s\">\n", rmm);
  text += line;
  text += "  <embed\n";
  line.Format("   width=\"%d%s\" height=\"%d%s\"\n", o.m_nObjectWidth, wUnit, o.m_nObjectHeight, hUnit);
  text += line;
  line.Format("   SRC=\"%s\"\n", src);
  text += line;
  line.Format("   DASHBOARD=\"%s\"\n", PageBool(o.m_bDashboard));
  text += line;
  line.Format("   PrimitiveQuality=\"%s\"\n", pq);
  text += line;
  line.Format("   antialias=\"%s\"\n", PageBool(o.m_bAntialias));
  text += line;
  line.Format("   MaxTextureSize=\"%d\"\n", o.m_nMaxTextureSize);
  text += line;
  line.Format("   LoadScreen=\"%s\"\n", PageBool(o.m_bLoadScreen));
  text += line;
  line.Format("   RightMouseMenu=\"%s\"\n", rmm);
  text += line;
  text += "  >\n</object> \n</center>\n</BODY>\n</HTML>\n";
  return text;
}

// Returns the path of the page, or an empty string when the document has no publishing options or
// the page could not be written completely.
CString CVrmlDoc::WriteHtmlWrapper(const char* publishedPath) {
  if (!m_pPublishOptions) return CString();
  const CString& wrapper = m_pPublishOptions->m_strWrapperFileName;
  if (!wrapper.IsEmpty() && !IsPlainFileName(wrapper)) {
    // The page stays beside the published file, whatever a world's options say.
    CString message;
    message.Format("Warning: the HTML wrapper name \"%s\" is not a plain file name; the page is named after the "
                   "published file.", wrapper.GetString());
    AfxMessageBox(message, MB_OK);
  }
  const CString page = HtmlWrapperPath(*m_pPublishOptions, publishedPath);
  // Page and scene share a folder, so the page refers to the scene by its file name alone.
  CString name;
  FileNameFromPath(name, publishedPath);
  FILE* file = std::fopen(page.GetString(), "w");
  if (!file) return CString();
  const CString text = HtmlWrapperText(*m_pPublishOptions, name);
  const bool written = std::fwrite(text.GetString(), 1, size_t(text.GetLength()), file) == size_t(text.GetLength());
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered text may reach the disk, and fail, only now. A partial page is removed.
  if (std::fclose(file) != 0 || !written) {
    std::remove(page.GetString());
    return CString();
  }
  return page;
}

// Exports to a temporary file in the target's folder ("scene.zv3d" goes through "scene.zv3dx") and
// scrambles that into the target. True reports that the export succeeded.
bool CVrmlDoc::PublishScrambledScene(const char* path) {
  const CString temporary = CString(path) + "x";
  EndToolMode(true);
  // A failed export may leave part of the temporary file behind, so it is removed on this path
  // too. ScrambleFile has not run yet.
  if (!ExportScene(temporary, 0xA4, nullptr)) {
    DeleteFileAndWait(temporary, true);
    return false;
  }
  ScrambleFile(temporary, path, GetScrambleKey());
  // The temporary file is the input of ScrambleFile, so it can go only after that call.
  DeleteFileAndWait(temporary, true);
  WriteHtmlWrapper(path);
  return true;
}

// Presence means that the file can be opened for reading, so one that exists but cannot be read
// counts as absent.
bool WaitForFileState(const char* path, bool waitForAbsence) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    FILE* file = std::fopen(path, "rb");
    const bool present = file != nullptr;
    if (file) std::fclose(file);
    if (present != waitForAbsence) return true;
    // The limit is checked after the probe, so the file is tested at least once and a state
    // already reached returns without sleeping.
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

bool DeleteFileAndWait(const char* path, bool noWait) {
  if (!path || !*path) return false;
  struct stat info {};
  // lstat does not follow a symbolic link, so for a link the mode of its target stays as it is,
  // and unlink removes the link itself.
  if (::lstat(path, &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
    ::chmod(path, info.st_mode | S_IWUSR);
  ::unlink(path);
  if (noWait) return true;
  return WaitForFileState(path, true);
}

bool GunzipFile(const char* gzipPath, const char* outPath) { return ExpandGzipFile(gzipPath, outPath) != FALSE; }

namespace {

bool IsPublishWebAddress(const CString& text) {
  const int colon = text.Find(':');
  // "C:/maps/a.png" has its colon at index 1 and stays a path; an http address has it at index 4.
  if (colon < 2) return false;  // none, or a drive letter
  const CString scheme = text.Left(colon);
  return scheme.CompareNoCase("http") == 0 || scheme.CompareNoCase("https") == 0 ||
         scheme.CompareNoCase("ftp") == 0 || scheme.CompareNoCase("file") == 0;
}

}  // namespace

void CollectPublishFiles(CVrmlDoc* document, CStringList& relative, CStringList& absolute) {
  if (!document) return;
  CSceneWalker walker(document, SceneWalkOp::CollectPublishFiles, 0);
  CStringList references(10);
  CObList holders(10);
  walker.m_flags = 0;
  walker.m_map = &references;
  walker.m_list = &holders;
  // The walk fills the string list handed over in m_map, so the loop below has to come after it.
  walker.Walk(nullptr);
  for (POSITION pos = references.GetHeadPosition(); pos;) {
    CString text = references.GetNext(pos);
    text.Trim();
    if (text.IsEmpty() || IsPublishWebAddress(text)) continue;
    CStringList& into = IsAbsolutePath(text) ? absolute : relative;
    if (!into.Find(text)) into.AddTail(text);
  }
}
