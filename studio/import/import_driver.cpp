// The import dispatcher and the classic-encoding import driver.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/collections.h"
#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/skin_rebuild.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/modelling/run_program.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

bool EndsWithNoCase(const CString& text, const char* suffix) {
  int n = static_cast<int>(std::strlen(suffix));
  if (text.GetLength() < n) return false;
  return text.Right(n).CompareNoCase(suffix) == 0;
}

// Removes a file when it goes out of scope.
struct TempFile {
  std::string path;
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

int g_nGzipCounter = 0;
int g_nVrml1Counter = 0;

// The please-wait window of one import: opened when the window layer can
// show one and the import is not quiet; its pauses let the user read it.
struct PleaseWait {
  void* window = nullptr;
  PleaseWait(bool quiet, const CString& fileName) {
    if (quiet || !g_pfnOpenPleaseWaitWindow) return;
    CString title;
    title.Format("Importing Web3D file: %s", fileName.GetString());
    window = g_pfnOpenPleaseWaitWindow(title);
  }
  ~PleaseWait() { Close(); }
  void Say(const char* text) const {
    if (window && g_pfnSetProgressWindowText) g_pfnSetProgressWindowText(window, text);
  }
  void Pause() const {
    if (window) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  void Close() {
    if (window && g_pfnClosePleaseWaitWindow) g_pfnClosePleaseWaitWindow(window);
    window = nullptr;
  }
};

// The values of fields given twice that held nodes: every reference of the
// imported tree to their nodes is dropped, then they are deleted.
void DropSetAsideValues(CVrmlDoc* document, CVrmlParse& reader, CNode__* tree) {
  while (!reader.m_SetAside.IsEmpty()) {
    CObject* value = reader.m_SetAside.RemoveHead();
    std::vector<CNode__*> nodes;
    ForEachNodeHeld(value, [&nodes](CNode__* node) { nodes.push_back(node); });
    if (!nodes.empty()) {
      // USE targets and route ends.
      for (CNode__* node : nodes) {
        CSceneWalker drop(document, SceneWalkOp::RedirectUsesQuiet, reinterpret_cast<std::intptr_t>(node));
        drop.m_node = nullptr;
        drop.Walk(tree);
      }
      // Reference nodes (a USE of a whole node) stand for nothing, as an
      // unresolved USE.
      CObList references;
      document->CollectNodesOfKind(kNodeRef, references, tree);
      for (POSITION pos = references.GetHeadPosition(); pos;) {
        auto* node = static_cast<CNode__*>(references.GetNext(pos));
        if (!node->IsKindOf(RUNTIME_CLASS(CRef))) continue;
        auto* reference = static_cast<CRef*>(node);
        for (CNode__* top : nodes)
          if (reference->m_pTarget && CNode__::IsInSubtreeOf(reference->m_pTarget, top)) reference->m_pTarget = nullptr;
      }
    }
    delete value;
  }
}

}  // namespace

bool ReadTextLine(char*& line, int& capacity, FILE* stream) {
  if (!line) {
    capacity = 100;
    line = new char[capacity + 2];
  }
  int length = 0;
  int c;
  bool any = false;
  while ((c = std::fgetc(stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (length + 3 >= capacity) {
      auto* grown = new char[capacity * 2 + 2];
      std::memcpy(grown, line, length);
      delete[] line;
      line = grown;
      capacity *= 2;
    }
    line[length++] = static_cast<char>(c);
  }
  line[length] = '\0';
  return any;
}

int CVrmlDoc::ConvertVrml1File(const char* input, const char* output) {
  if (!input || !output) return 0;
  if (FILE* probe = std::fopen(input, "rb")) std::fclose(probe);
  else return 0;
  std::remove(output);
  // The converter "vrml1tovrml2" is an outside program looked for in the
  // installation folder; it is not part of this system. It gets the two
  // paths as its own arguments (no shell) and is waited for, boundedly.
  CStudioApp* app = CStudioApp::Get();
  if (!app || app->m_installDir.IsEmpty()) return 0;
  const std::vector<std::string> commandLine = {std::string(app->m_installDir.GetString()) + "vrml1tovrml2", input,
                                                output};
  DWORD exitCode = STILL_ACTIVE;
  if (!RunProgram(commandLine, nullptr, FALSE, FALSE, &exitCode)) return 0;
  // A converter that failed, or still runs after the wait, gives no world,
  // even when it left a file behind.
  if (exitCode != 0) {
    std::remove(output);
    return 0;
  }
  FILE* result = std::fopen(output, "rb");
  if (!result) return 0;
  std::fclose(result);
  return 1;
}

CNode__* CVrmlDoc::ImportWeb3DFile(const CString& fileName, CNode__* parent, CString* log, unsigned flags, void* extra) {
  if (fileName.GetLength() <= 3) return nullptr;
  if (!parent) parent = m_pWorkingGroup;
  // Compressed classic names go to the classic reader too: gzip is told by
  // its magic bytes, not the name.
  bool classic = EndsWithNoCase(fileName, "wrl") || EndsWithNoCase(fileName, "wrz") ||
                 EndsWithNoCase(fileName, "3dv") || EndsWithNoCase(fileName, ".wrl.gz") ||
                 EndsWithNoCase(fileName, ".x3dv.gz") || EndsWithNoCase(fileName, ".x3dvz");
  CNode__* result = nullptr;
  if (classic) {
    result = ImportVrmlFile(fileName, parent, log, flags, extra);
  } else {
    result = ImportX3DXmlFile(fileName, parent, log, flags, nullptr);
  }
  if (!(flags & 1)) {
    // External prototypes and Inline contents load here (they re-enter
    // this dispatcher detached); without a result the whole scene is
    // looked at.
    const int loadsBefore = m_nExternalLoads;
    {
      LoadingFileScope loading(this, fileName);
      CSceneWalker loader(this, SceneWalkOp::RouteCleanUp, 0);
      loader.Walk(result ? result : static_cast<CNode__*>(m_pRootGroup));
    }
    // Loaded contents widen the scene the views were fitted to.
    if (result && !(flags & 4) && m_nExternalLoads != loadsBefore) {
      ZoomAllViews(nullptr);
      FitViewGridsToScene();
    }
    result = HoistImportedLayers(result);
  }
  return result;
}

CNode__* CVrmlDoc::ImportVrmlFile(const CString& fileName, CNode__* parent, CString* log, unsigned flags, void*) {
  if (flags & 1) parent = nullptr;
  else if (!parent) parent = m_pWorkingGroup;
  CString folder = fileName;
  RemoveFileName(folder);
  CString baseName = GetFileNameOfPath(fileName);

  FILE* file = std::fopen(fileName, "rb");
  if (!file) {
    if (!(flags & 4)) {
      CString message;
      message.Format("Error: Could not open File %s", fileName.GetString());
      AfxMessageBox(message);
    }
    return nullptr;
  }
  TempFile gunzipped;
  TempFile converted;
  unsigned char magic[2] = {0, 0};
  size_t got = std::fread(magic, 1, 2, file);
  std::rewind(file);
  if (got == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
    std::fclose(file);
    char name[64];
    std::snprintf(name, sizeof name, "tmpung%d.wrl", g_nGzipCounter++);
    gunzipped.path = ZorvPrivateTempFolder() + name;
    file = nullptr;
    if (ExpandGzipFile(fileName, gunzipped.path.c_str())) file = std::fopen(gunzipped.path.c_str(), "rb");
    if (!file) {
      AfxMessageBox("Error\nCould not Ungzip File");
      return nullptr;
    }
  }
  char* line = nullptr;
  int capacity = 0;
  std::unique_ptr<char*, void (*)(char**)> lineOwner(&line, [](char** p) { delete[] *p; });
  ReadTextLine(line, capacity, file);
  size_t len = std::strlen(line);
  if (len && line[len - 1] == '\r') line[len - 1] = '\0';
  if (std::strncmp(line, "#VRML V1", 8) == 0) {
    // A VRML 1.0 world is converted to VRML97 by the outside converter
    // into a file of the private temporary folder, which is read instead.
    std::fclose(file);
    file = nullptr;
    const std::string source = gunzipped.path.empty() ? std::string(fileName.GetString()) : gunzipped.path;
    char name[64];
    std::snprintf(name, sizeof name, "tmp22a%d.wrl", g_nVrml1Counter++);
    converted.path = ZorvPrivateTempFolder() + name;
    if (ConvertVrml1File(source.c_str(), converted.path.c_str())) file = std::fopen(converted.path.c_str(), "rb");
    if (!file) {
      AfxMessageBox("Error\nCould not Convert VRML 1 file");
      return nullptr;
    }
    ReadTextLine(line, capacity, file);
    len = std::strlen(line);
    if (len && line[len - 1] == '\r') line[len - 1] = '\0';
  }
  if (!((std::strncmp(line, "#VRML V2", 8) == 0 || std::strncmp(line, "#X3D", 4) == 0) && std::strstr(line, "utf8"))) {
    std::fclose(file);
    CString message;
    message.Format("Error\nIllegal File Format\n%s", line);
    AfxMessageBox(message);
    return nullptr;
  }

  // The please-wait window and its pauses exist only where the window
  // layer can show one and the import is not quiet.
  PleaseWait wait(flags & 4, fileName);
  BeginWaitCursor();
  struct WaitCursorEnd {
    CVrmlDoc* doc;
    ~WaitCursorEnd() { doc->EndWaitCursor(); }
  } waitCursorEnd{this};
  wait.Say("Reading File");
  wait.Pause();

  // The rest of the file in one read, behind room for the opening words;
  // its lines are cut and moved down in place into the reader's text, which
  // no line outgrows (a line gives at most its bytes and a line feed), so
  // the file's bytes are held once.
  constexpr size_t kOpening = 32;
  static const char kChildren[] = "children [";
  static const char kClosing[] = "]} eof";
  std::string text(kOpening, ' ');
  {
    const long here = std::ftell(file);
    long size = -1;
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      size = std::ftell(file);
      if (std::fseek(file, here, SEEK_SET) != 0) size = -1;
    }
    if (size > here) text.reserve(kOpening + static_cast<size_t>(size - here) + sizeof kClosing + 1);
    std::vector<char> chunk(1 << 16);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) text.append(chunk.data(), n);
  }
  std::fclose(file);
  const size_t rawEnd = text.size();
  std::memcpy(text.data(), kChildren, sizeof kChildren - 1);
  size_t out = sizeof kChildren - 1;
  std::vector<int> lineStarts{0};
  CStringList metas;
  bool inQuote = false;
  int metaLine = 0;
  try {
    for (size_t at = kOpening; at < rawEnd;) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = rawEnd;
      text[end] = '\0';
      char* line = text.data() + at;
      at = end + 1;
      lineStarts.push_back(static_cast<int>(out));
      ++metaLine;
      if (std::strncmp(line, "PROFILE", 7) == 0 || std::strncmp(line, "COMPONENT", 9) == 0) continue;
      if (std::strncmp(line, "META ", 5) == 0) {
        char* cursor = line + 5;
        SkipSeparatorsChecked(cursor, false);
        CString name = ReadQuotedString(cursor);
        CString content = ReadQuotedString(cursor);
        if (name != "Tvnthumbnail" && name != "ExportTime" && name != "ExportDate" && name != "ZorvStudioSource") {
          metas.AddTail(name);
          metas.AddTail(content);
        }
        continue;
      }
      // The line up to a comment sign outside quotes.
      // Runs of characters other than quotes, comment signs and backslashes
      // are stepped over whole: each of them only becomes the previous one.
      char previous = ' ';
      const char* p = line;
      for (;;) {
        const char* run = p + std::strcspn(p, "\"#\\");
        if (run != p) previous = run[-1];
        p = run;
        if (!*p) break;
        if (*p == '"' && previous != '\\') inQuote = !inQuote;
        if (*p == '#' && !inQuote) break;
        previous = (previous == '\\' && *p == '\\') ? ' ' : *p;
        ++p;
      }
      // The kept part moves down (never past where the line began).
      const size_t kept = static_cast<size_t>(p - line);
      std::memmove(text.data() + out, line, kept);
      out += kept;
      text[out++] = '\n';
    }
  } catch (CImportError& error) {
    CString message;
    message.Format("ERROR reading %s\n%s\nLine Number %d\n", fileName.GetString(), error.m_strMessage.GetString(),
                   metaLine + 1);
    wait.Close();
    AfxMessageBox(message);
    return nullptr;
  }
  text.resize(out);
  wait.Pause();
  text += kClosing;
  // The reader's buffer is the text itself, with its terminating zero.
  const int textLength = static_cast<int>(text.size());
  text.push_back('\0');

  CVrmlParse reader;
  reader.m_strFolder = folder;
  reader.m_pText = text.data();
  reader.m_pCursor = text.data();
  reader.m_nTextLength = textLength;
  reader.m_pDocument = this;
  reader.m_pProgressWindow = wait.window;
  reader.m_strLog = CString("Zorv Studio VRML 97 Import: ") + fileName + "\n\n";
  wait.Say("Preprocessing Data");
  // A script-driven skin is rebuilt from the text before it is parsed.
  FindGeneratedSkinArrays(text.data(), &reader);

  CString savedInfo = m_strWorldInfo, savedTitle = m_strWorldTitle;
  const int paletteBefore = static_cast<int>(m_Materials.GetCount());
  auto group = std::make_unique<CGroup>();
  group->m_strDefName = CString("Import_") + baseName;
  reader.m_pImportGroup = group.get();
  bool attached = false;
  try {
    wait.Say("Parsing Data");
    // The text is the body of a children field: "children [" ... "]}".
    reader.m_nGroupSubtype = 0;
    group->ReadVrml(&reader);

    wait.Say("Postprocessing Data");
    if (reader.m_bSkinFound) {
      CGroup* importGroup = group.get();
      if (BuildHumanoidFromSkin(&reader, importGroup)) KeepReferencedSkinLeftovers(&reader, importGroup);
      AddWalkTerminator(&reader, importGroup);
    }
    while (!reader.m_Deferred.IsEmpty()) group->AddChild(static_cast<CNode__*>(reader.m_Deferred.RemoveHead()));
    DropSetAsideValues(this, reader, group.get());
    ConvertImportedReferences(group.get());
    // USE resolution and the fix-up of every node, then the placeholders
    // those replaced, through one map.
    CMapPtrToPtr useMap;
    // The passes below look for kinds of node; the reader tells which kinds
    // it made. A rebuilt skin, a fix-up that made a node, or a document
    // class whose animation step acts, may make any, and then every pass runs.
    bool anyKind = reader.m_bSkinFound;
    {
      CSceneWalker fixUp(this, SceneWalkOp::ImportFixUp, 0);
      fixUp.m_map = &useMap;
      if (fixUp.Walk(group.get())) anyKind = true;
      // The walk visits nothing when no placeholder was replaced.
      CSceneWalker placeholders(this, SceneWalkOp::ResolveImportPlaceholders, 0);
      placeholders.m_map = &useMap;
      placeholders.Walk(group.get());
    }
    if (parent) {
      if (CGroup* target = parent->AsGroup())
        target->AddChild(group.get());
      else
        group->AttachToParent(parent);
      attached = group->GetParent() != nullptr;
    }
    // The materials read join the document's palette: equal ones are shared.
    // Only a name can make a node of the file reference a material; when
    // none stood for one, the tree is not searched for references to them.
    MergeNewMaterials(reader.m_Materials, group.get(), &m_Materials, false, reader.m_bMaterialNamed || anyKind);
    reader.m_Materials.RemoveAll();
    // H-Anim names exist only on H-Anim nodes.
    if (reader.m_bHAnimRead || anyKind) RenameHAnimNodes(group.get());
    // What the passes above made point into the nodes that the skin
    // rebuild took out stays in the scene.
    if (reader.m_bSkinFound) KeepReferencedSkinLeftovers(&reader, group.get());
    {
      // The routes are collected under the import group.
      if (!CSceneWalker(this, SceneWalkOp::ConvertTimeSensors, 0).ChangesNothing()) anyKind = true;
      CObList noNodes(1);
      ConvertImportedAnimations(group.get(), &noNodes);
    }
    if (reader.m_bSkinFound) {
      ConfigureGestureAnimations(&reader, group.get());
      DeleteSkinLeftovers(&reader);
    }
    {
      // Only plain groups are named (the import group has its name).
      if (reader.m_bPlainGroupRead || anyKind) {
        CSceneWalker names(this, SceneWalkOp::NameInnerGroups, 0);
        names.Walk(group.get());
      }
      CSceneWalker shapes(this, SceneWalkOp::ShapeImportFixUp, 0);
      shapes.Walk(group.get());
    }
    ReleaseTextureImages(nullptr);
    FindActiveBackground();
  } catch (CImportError& error) {
    wait.Close();
    m_strWorldInfo = savedInfo;
    m_strWorldTitle = savedTitle;
    while (!reader.m_Deferred.IsEmpty()) delete static_cast<CNode__*>(reader.m_Deferred.RemoveHead());
    DeleteSkinLeftovers(&reader);
    if (attached) group->DetachFromParent();
    ForgetNode(group.get(), nullptr);
    group.reset();
    while (!reader.m_Materials.IsEmpty()) delete static_cast<CNode__*>(reader.m_Materials.RemoveHead());
    // Materials that already joined the palette belonged to the import only.
    while (static_cast<int>(m_Materials.GetCount()) > paletteBefore) delete static_cast<CNode__*>(m_Materials.RemoveTail());
    CString message;
    int position = static_cast<int>(reader.m_pCursor - reader.m_pText);
    message.Format("ERROR reading %s\n%s\nLine Number %d\n", fileName.GetString(), error.m_strMessage.GetString(),
                   LineNumberOf(lineStarts, position));
    AfxMessageBox(message);
    return nullptr;
  }
  wait.Close();
  // Unless quiet, the views show the whole scene with the import in it.
  if (!(flags & 4)) {
    ZoomAllViews(nullptr);
    FitViewGridsToScene();
  }
  for (POSITION pos = metas.GetHeadPosition(); pos;) m_HeaderMetadata.AddTail(metas.GetNext(pos));
  CGroup* result = group.release();
  // File references are kept relative to the document's folder.
  {
    CSceneWalker relative(this, SceneWalkOp::MakeFileReferencesRelative, 0);
    relative.Walk(result);
  }
  if (log) {
    *log = reader.m_nLogCount < 1 ? CString() : reader.m_strLog;
  } else {
    PrepareImportedHumanoids(result);
    SelectImportedNode(result, flags);
  }
  SetModifiedFlag(TRUE);
  return result;
}
