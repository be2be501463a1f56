// External PROTO interfaces and Inline contents: the loading walk's step that
// runs after every import, the idle processing of the resolve queue, Refresh
// External Content, and the PROTO name listing of library files.
//
// A url is read against the folder of the file that names it: the file
// being imported (the loading stack's top), the file an enclosing Inline's
// content or EXTERNPROTO body came from, else the file of the last import
// and the document's folder. A file that is being loaded further up the
// loading stack is not loaded again, so a world that inlines itself (or a
// library chain that leads back) ends.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

namespace fs = std::filesystem;

// How deep Inline contents and libraries may nest.
constexpr size_t kMaxLoadingDepth = 12;

// Numbers the temporary files of ScanProtoNamesInFile, so that each packed file scanned in this
// process is expanded under a name of its own.
int g_nScanCounter = 0;

// Gives the folder without a trailing separator. An empty path or a bare file name gives an empty
// text, which the folder search in ResolveExternalUrl skips.
CString FolderOfFile(const CString& path) {
  if (path.IsEmpty()) return CString();
  std::error_code error;
  fs::path p(path.GetString());
  return CString(p.parent_path().string().c_str());
}

// Brings a path to one absolute spelling, so that the loading stack can be searched by plain text
// comparison. weakly_canonical also accepts a path whose last parts do not exist; if it reports an
// error, the path comes back as given.
std::string Canonical(const std::string& path) {
  std::error_code error;
  fs::path p = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : p.string();
}

// A folder of that name does not count, and an error from the file system reads as "not there"
// instead of throwing.
bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

// The local file a url names: "file:" prefixes dropped, "%20" decoded; an
// empty text for urls of other schemes (the studio reads no network).
std::string LocalPartOfUrl(CString url) {
  url.Trim();
  std::string text = url.GetString();
  if (text.rfind("file://", 0) == 0) text = text.substr(7);
  else if (text.rfind("file:", 0) == 0) text = text.substr(5);
  else if (text.find("://") != std::string::npos || text.rfind("urn:", 0) == 0) return std::string();
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // In "a%20b.wrl" the match is at index 1: one blank is appended, i goes to 3, and the loop's
    // own step lands on the "b" at 4.
    if (text.compare(i, 3, "%20") == 0) {
      decoded += ' ';
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The Inline whose content holds the node, or the EXTERNPROTO declaration
// whose loaded body or interface holds it (the node itself not counted).
CNode__* FindExternalOwner(CNode__* node) {
  // Climbs one link at a time, so the nearest owner wins when contents are nested. "at" stays one
  // step below "parent", because an Inline counts only if the climb came up through its derived
  // node. A declaration without a local file has nothing loaded and is passed over.
  for (CNode__* at = node; at && at->GetParent(); at = at->GetParent()) {
    CNode__* parent = at->GetParent();
    if (parent->m_nNodeKind == kNodeInline && parent->GetDerivedNode() == at) return parent;
    if (CGenericNode* g = parent->AsGenericNodeOfType("ExternProtoDeclare"); g && !g->GetLocalFile().IsEmpty())
      return parent;
  }
  return nullptr;
}

// Keeps what a detached import changes in the document besides its nodes
// and gives it back: the header lists, the world's title and info, the
// selection history.
class DocumentStateKeeper {
 public:
  // The history is copied out entry by entry besides its position, because a POSITION is valid
  // only as long as its list element exists.
  explicit DocumentStateKeeper(CVrmlDoc* doc) : m_doc(doc) {
    m_metas.AddTail(&doc->m_HeaderMetadata);
    m_components.AddTail(&doc->m_ComponentLevels);
    m_info = doc->m_strWorldInfo;
    m_title = doc->m_strWorldTitle;
    for (POSITION pos = doc->m_SelectionHistory.GetHeadPosition(); pos;)
      m_history.push_back(doc->m_SelectionHistory.GetNext(pos));
    m_historyPosition = doc->m_posSelectionHistory;
    m_current = doc->m_pCurrentNode;
  }
  ~DocumentStateKeeper() {
    m_doc->m_HeaderMetadata.RemoveAll();
    m_doc->m_HeaderMetadata.AddTail(&m_metas);
    m_doc->m_ComponentLevels.RemoveAll();
    m_doc->m_ComponentLevels.AddTail(&m_components);
    m_doc->m_strWorldInfo = m_info;
    m_doc->m_strWorldTitle = m_title;
    // A changed count means that the import touched the history. The list is then rebuilt from the
    // copy, and since the saved position belonged to elements that are now gone, it becomes null.
    if (m_doc->m_SelectionHistory.GetCount() != static_cast<INT_PTR>(m_history.size())) {
      m_doc->m_SelectionHistory.RemoveAll();
      for (CObject* node : m_history) m_doc->m_SelectionHistory.AddTail(node);
      m_doc->m_posSelectionHistory = nullptr;
    } else {
      m_doc->m_posSelectionHistory = m_historyPosition;
    }
    // The pointer is put back directly, without SetCurrentNode, so that no selection change is
    // started for a detached import.
    m_doc->m_pCurrentNode = m_current;
  }
  // The destructor writes the saved state back, so a copy would restore it a second time, at a
  // later moment.
  DocumentStateKeeper(const DocumentStateKeeper&) = delete;
  DocumentStateKeeper& operator=(const DocumentStateKeeper&) = delete;

 private:
  CVrmlDoc* m_doc;
  CStringList m_metas, m_components;
  CString m_info, m_title;
  std::vector<CObject*> m_history;
  POSITION m_historyPosition;
  CNode__* m_current;
};

// Accepts any node of a detached scene and climbs to its top, so that wrapping groups are freed
// too. Whatever should survive must be removed from its parent first, as LoadExternProtoInterface
// does with the body and the interface.
void DeleteTemporaryScene(CVrmlDoc* doc, CNode__* node) {
  if (!node) return;
  CNode__* top = node;
  while (top->GetParent()) top = top->GetParent();
  doc->ForgetNode(top, nullptr);
  delete top;
}

}  // namespace

// Follows the node's link first and then prefers the transform group found from there; without
// one, the linked node itself is the result. Null means that there was no node or that the link
// led nowhere.
CNode__* GetTopCarrier(CNode__* node) {
  if (!node) return nullptr;
  CNode__* linked = node->ResolveLinkedNode();
  if (!linked) return nullptr;
  if (CGroup* carrier = linked->FindTransform()) return carrier;
  return linked;
}

// ---------------------------------------------------------------- loading files

CVrmlDoc::LoadingFileScope::LoadingFileScope(CVrmlDoc* doc, const CString& path) : m_doc(doc) {
  // The canonical spelling goes on the stack because ImportExternalFile compares its own canonical
  // path with these entries. The last import folder changes as well, and the destructor does not
  // put it back; callers that start nested loads save and restore it themselves.
  doc->m_LoadingFiles.push_back(Canonical(path.GetString()));
  doc->m_strLastImportFolder = FolderOfFile(CString(doc->m_LoadingFiles.back().c_str()));
}

// Removes the last entry whatever it is, so scopes must end in the reverse order of their
// creation.
CVrmlDoc::LoadingFileScope::~LoadingFileScope() { m_doc->m_LoadingFiles.pop_back(); }

// An absolute path is returned without a look at the disk; a relative one must name an existing
// file in one of the folders, and the first hit wins. An empty result means that the url is not
// local or that no folder has the file.
CString CVrmlDoc::ResolveExternalUrl(CNode__* namer, const CString& url) {
  const std::string local = LocalPartOfUrl(url);
  if (local.empty()) return CString();
  if (fs::path(local).is_absolute()) return CString(local.c_str());
  std::vector<CString> folders;
  if (CNode__* owner = FindExternalOwner(namer)) folders.push_back(FolderOfFile(owner->GetLocalFile()));
  if (!m_LoadingFiles.empty()) folders.push_back(FolderOfFile(CString(m_LoadingFiles.back().c_str())));
  if (!m_strLastImportFolder.IsEmpty()) folders.push_back(m_strLastImportFolder);
  folders.push_back(GetDocumentFolder());
  for (const CString& folder : folders) {
    if (folder.IsEmpty()) continue;
    // The normal form removes dot steps: folder "/w/a" with "../b.wrl" gives "/w/b.wrl".
    std::string candidate = (fs::path(folder.GetString()) / local).lexically_normal().string();
    if (FileExists(candidate)) return CString(candidate.c_str());
  }
  return CString();
}

// The scene returned is detached and belongs to the caller, who must adopt it or pass it to
// DeleteTemporaryScene. Null covers an unresolved url, too deep a nesting, a file already being
// loaded and a failed import; openedPath is empty in each of these cases.
CNode__* CVrmlDoc::ImportExternalFile(CNode__* namer, const CString& url, CString& openedPath) {
  openedPath.Empty();
  const CString path = ResolveExternalUrl(namer, url);
  if (path.IsEmpty()) return nullptr;
  const std::string canonical = Canonical(path.GetString());
  // With twelve files on the stack a thirteenth is refused. This also bounds long chains in which
  // no file repeats.
  if (m_LoadingFiles.size() >= kMaxLoadingDepth) return nullptr;
  for (const std::string& loading : m_LoadingFiles)
    if (loading == canonical) return nullptr;
  CNode__* top = nullptr;
  {
    // Both guards end with this block: the stack entry is popped first, then the document's lists
    // and current node are restored, before the caller gets the scene.
    DocumentStateKeeper keep(this);
    LoadingFileScope scope(this, path);
    // Read after the scope has set it, so this is the folder of the file being loaded. Writing it
    // back undoes the changes that nested loads make during the import.
    const CString savedFolder = m_strLastImportFolder;
    top = ImportWeb3DFile(path, nullptr, nullptr, 7, nullptr);
    m_strLastImportFolder = savedFolder;
  }
  if (top) {
    openedPath = CString(canonical.c_str());
    ++m_nExternalLoads;
  }
  return top;
}

// ---------------------------------------------------------------- EXTERNPROTO

bool CVrmlDoc::LoadExternProtoInterface(CGenericNode* decl, bool keepOldBody) {
  if (!decl) return false;
  CField* urlField = decl->FindField("url");
  // The cast to CStringArrayField below relies on this check of the field's kind.
  if (!urlField || urlField->m_nKind != 11) return false;
  BeginWaitCursor();
  // A local guard, so that the wait cursor ends on every way out of the function.
  struct WaitEnd {
    CVrmlDoc* doc;
    ~WaitEnd() { doc->EndWaitCursor(); }
  } waitEnd{this};
  // The texts first: the import below may not change the field, but the
  // list is read whole before anything is loaded.
  CStringArray urls;
  urls.Copy(static_cast<CStringArrayField*>(urlField)->m_Values);
  bool found = false;
  // The urls are alternatives tried in order. A file that cannot be loaded, or that loads without
  // a matching PROTO, just leads to the next one.
  for (INT_PTR i = 0; i < urls.GetSize() && !found; ++i) {
    CString text = urls[i];
    CString file = text, protoName;
    // "lib.wrl#Door" splits into the file "lib.wrl" and the name "Door". A text such as "#Door"
    // leaves no file name and is skipped.
    if (int hash = text.Find('#'); hash >= 0) {
      file = text.Left(hash);
      protoName = text.Mid(hash + 1);
    }
    if (file.IsEmpty()) continue;
    CString opened;
    CNode__* scene = ImportExternalFile(decl, file, opened);
    if (!scene) continue;
    CObList candidates;
    CGenericNode* proto = protoName.IsEmpty()
                              ? FindGenericNodesBelow(scene, "ProtoDeclare", candidates, true)
                              : FindNamedGenericNodes("ProtoDeclare", protoName, candidates, scene, true);
    if (proto) {
      found = true;
      CGenericNode* newInterface = proto->FindChildOfType("ProtoInterface", false);
      CGenericNode* newBody = proto->FindChildOfType("ProtoBody", false);
      if (CGenericNode* oldBody = decl->FindChildOfType("ProtoBody", false)) {
        decl->RemoveChildNode(oldBody);
        ForgetNode(oldBody, nullptr);
        delete oldBody;
      }
      if (newBody && !keepOldBody) {
        // Removed from its old parent before it is adopted; otherwise deleting the temporary scene
        // at the end of the pass would free a body that the declaration still holds.
        proto->RemoveChildNode(newBody);
        // A field of its own: the world file leaves out fields that hold
        // internal nodes, and the interface must not share it.
        newBody->m_strContainerField = "ProtoBody";
        decl->AddChildNode(newBody);
        MarkSubtreeInternal(newBody, false);
      }
      if (CGenericNode* oldInterface = decl->FindChildOfType("ProtoInterface", false)) {
        decl->RemoveChildNode(oldInterface);
        ForgetNode(oldInterface, nullptr);
        delete oldInterface;
      }
      if (newInterface) {
        proto->RemoveChildNode(newInterface);
        decl->AddChildNode(newInterface);
        // Nodes that the interface's fields hold as default values are marked internal like the
        // body. They need their own pass because they hang below the interface, outside the body's
        // subtree.
        CObList fields;
        FindGenericNodesBelow(newInterface, "field", fields, false);
        for (POSITION pos = fields.GetHeadPosition(); pos;) {
          auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
          field->m_nGenericFlags |= 2;
          CObList held;
          field->CollectChildren(held, true);
          for (POSITION at = held.GetHeadPosition(); at;) MarkSubtreeInternal(static_cast<CNode__*>(held.GetNext(at)), false);
        }
      }
      if (!keepOldBody) {
        const CString name = decl->GetFieldValueText("name");
        if (!name.IsEmpty())
          if (CStudioApp* app = CStudioApp::Get()) app->RegisterProtoName(name);
        // FindExternalOwner recognises a loaded declaration by this path, so relative urls inside
        // the body are from now on read against the library's folder.
        decl->SetLocalFile(opened);
        decl->m_nGenericFlags |= 1;
        // Only a declaration that already has a tree item has rows to rebuild.
        if (decl->m_hTreeItem) RebuildTreeItems(decl);
      }
      // The loaded nodes take numbers of the document: copies of the body
      // find their references' counterparts by them.
      m_nNextSerial = NumberSubtree(decl, m_nNextSerial);
      // The views drew the old expansion of every instance.
      decl->MarkEnclosingProtosChanged(true);
      MarkProtoInstancesStale(decl->GetFieldValueText("name"));
    }
    // Runs whether or not a PROTO was found. The parts taken over are detached by now, so this
    // frees just the rest of the library's scene.
    DeleteTemporaryScene(this, scene);
  }
  return found;
}

// Only sets a flag on each instance of that name; nothing is expanded again here.
void CVrmlDoc::MarkProtoInstancesStale(const CString& protoName) {
  if (protoName.IsEmpty()) return;
  CObList instances;
  FindNamedGenericNodes("ProtoInstance", protoName, instances, nullptr, true);
  for (POSITION pos = instances.GetHeadPosition(); pos;) {
    auto* instance = static_cast<CGenericNode*>(instances.GetNext(pos));
    instance->m_bProtoChanged = 1;
  }
}

// ---------------------------------------------------------------- Inline

bool CInLine::LoadContent(CVrmlDoc* doc) {
  // The old content goes before the new file is tried, so a failed reload leaves the Inline empty,
  // without exported names or a local file. The link is cleared before the delete so that the
  // Inline never points at freed nodes.
  if (CNode__* old = GetDerivedNode()) {
    SetDerivedNode(nullptr);
    old->SetParent(nullptr);
    if (doc) doc->ForgetNode(old, nullptr);
    delete old;
  }
  m_ExportedNodes.RemoveAll();
  SetLocalFile(CString());
  if (!doc || m_strUrl.IsEmpty()) return false;
  CString opened;
  CNode__* scene = doc->ImportExternalFile(this, m_strUrl, opened);
  if (!scene) return false;
  CNode__* top = GetTopCarrier(scene);
  while (top && top->GetParent()) top = top->GetParent();
  // Only a group can serve as content. The check comes before the Inline is changed, so the
  // imported scene can still be deleted as a whole.
  if (!top || top->m_nNodeKind != kNodeGroup) {
    DeleteTemporaryScene(doc, scene);
    return false;
  }
  // The local file and both links must be set before the nested refresh below: FindExternalOwner
  // uses them to find the folder against which the content's own urls are read.
  SetLocalFile(opened);
  SetDerivedNode(top);
  top->SetParent(this);
  // The content's own external parts, read against its folder; the file
  // counts as being loaded meanwhile.
  {
    // The import's own scope has already ended, so the file is put back on the stack. Without
    // that, the repeat and depth checks in ImportExternalFile would not see it, and a world that
    // inlines itself would not be stopped.
    CVrmlDoc::LoadingFileScope scope(doc, opened);
    const CString savedFolder = doc->m_strLastImportFolder;
    doc->RefreshExternalContent(top);
    doc->m_strLastImportFolder = savedFolder;
  }
  // Marking and numbering wait until the nested parts are loaded, so that they cover those nodes
  // too. NumberSubtree returns the next free serial, which the document keeps.
  doc->MarkSubtreeInternal(top, true);
  doc->m_nNextSerial = doc->NumberSubtree(top, doc->m_nNextSerial);
  CObList exported;
  CVrmlDoc::CollectExportedNodes(top, exported);
  for (POSITION pos = exported.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(exported.GetNext(pos));
    CString type;
    node->GetTypeName(type, 1);
    if (type.IsEmpty() || node->m_strDefName.IsEmpty()) continue;
    // The list holds three texts per node: type, DEF name and export name. A node lacking a type
    // or a DEF name is skipped whole, which keeps the triples aligned for a reader that steps by
    // three.
    m_ExportedNodes.AddTail(type);
    m_ExportedNodes.AddTail(node->m_strDefName);
    m_ExportedNodes.AddTail(node->GetExportName());
  }
  InvalidateOwningShape(this, 1);
  return true;
}

// ---------------------------------------------------------------- the queue and the walk

bool CVrmlDoc::ResolveQueuedNode(CNode__* node) {
  if (!node) return true;
  if (CGenericNode* g = node->AsGenericNodeOfType("ExternProtoDeclare")) {
    LoadExternProtoInterface(g, false);
    // Set whatever the load returned, so a declaration whose file is missing also counts as
    // resolved.
    g->m_nResolved = 1;
  } else if (node->m_nNodeKind == kNodeInline) {
    if (auto* inl = dynamic_cast<CInLine*>(node)) {
      inl->LoadContent(this);
      if (CStudioApp* app = CStudioApp::Get()) app->CancelProtoResolve(inl);
      RefreshPropertySheet();
    }
  }
  return true;
}

void CVrmlDoc::RouteCleanUp(CNode__* node) {
  // The loading walk: every EXTERNPROTO and Inline met is loaded now, so it
  // leaves the idle queue.
  if (!node) return;
  if (node->AsGenericNodeOfType("ExternProtoDeclare") || node->m_nNodeKind == kNodeInline) {
    // Taken off the queue first, because ResolveQueuedNode does this itself only for an Inline,
    // not for a declaration.
    if (CStudioApp* app = CStudioApp::Get()) app->CancelProtoResolve(node);
    ResolveQueuedNode(node);
  }
}

// The node's address is handed to the walk as a number to look for and is not followed here, so
// ProcessResolveQueue can ask about an entry before using it.
bool CVrmlDoc::ContainsNode(CNode__* node) {
  if (!node || !m_pRootGroup) return false;
  if (node == m_pRootGroup) return true;
  CSceneWalker walker(this, SceneWalkOp::FindNodeWithoutRefs, reinterpret_cast<std::intptr_t>(node));
  return walker.Walk(m_pRootGroup) != 0;
}

// A null root stands for the whole scene; LoadContent passes the top of new content to treat that
// part alone.
void CVrmlDoc::RefreshExternalContent(CNode__* root) {
  CSceneWalker walker(this, SceneWalkOp::RouteCleanUp, 0);
  walker.Walk(root ? root : static_cast<CNode__*>(m_pRootGroup));
}

void CVrmlDoc::OnRefreshExternalContent() {
  RefreshExternalContent(nullptr);
  RedrawAllViews(0);
}

bool CVrmlDoc::ProcessResolveQueue() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return false;
  bool resolved = false;
  while (!app->m_protoResolveQueue.IsEmpty()) {
    // Entries leave from the tail, so the one at the end of the queue is loaded first. Each is
    // removed before it is resolved, and the emptiness test is repeated every time because a load
    // may change the queue.
    auto* node = static_cast<CNode__*>(app->m_protoResolveQueue.RemoveTail());
    // Membership is checked before the node is used. An entry that is not in this scene is dropped
    // unresolved and does not cause a redraw.
    if (ContainsNode(node)) {
      ResolveQueuedNode(node);
      resolved = true;
    }
  }
  if (resolved) RedrawAllViews(0);
  return resolved;
}

void QueueResolve(CNode__* node) {
  if (!node) return;
  if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(node);
}

// ---------------------------------------------------------------- PROTO names of files

void ScanProtoNamesInFile(const char* path, CStringList& names) {
  // Reads the text line by line without building nodes, and appends to the list without clearing
  // it. A file that cannot be opened adds nothing.
  if (!path || !*path) return;
  FILE* file = std::fopen(path, "rb");
  if (!file) return;
  unsigned char magic[2] = {0, 0};
  const size_t got = std::fread(magic, 1, 2, file);
  std::string expanded;
  // These two bytes open every gzip file. Such a file is expanded to a temporary one, since the
  // scan below needs plain text; any other file is rewound, because the test consumed its first
  // bytes.
  if (got == 2 && magic[0] == 0x1F && magic[1] == 0x8B) {
    std::fclose(file);
    char name[64];
    std::snprintf(name, sizeof name, "tmp_y%d.tmp", g_nScanCounter++);
    expanded = ZorvPrivateTempFolder() + name;
    file = ExpandGzipFile(path, expanded.c_str()) ? std::fopen(expanded.c_str(), "rb") : nullptr;
    if (!file) {
      std::remove(expanded.c_str());
      return;
    }
  } else {
    std::rewind(file);
  }
  char line[401];
  bool first = true;
  while (std::fgets(line, sizeof line, file)) {
    if (first) {
      first = false;
      // The first line must be a VRML 2 or X3D header, otherwise the scan stops with no names. It
      // is never searched for a PROTO itself.
      if (std::strncmp(line, "#VRML V2", 8) != 0 && std::strncmp(line, "#X3D", 4) != 0) break;
      continue;
    }
    // Only a PROTO at the very start of a line counts; an EXTERNPROTO or an indented declaration
    // does not match.
    if (std::strncmp(line, "PROTO ", 6) != 0) continue;
    const char* p = line + 6;
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && static_cast<unsigned char>(*end) > ' ' && !std::strchr("{[}]", *end)) ++end;
    if (end > p) names.AddTail(CString(std::string(p, end).c_str()));
  }
  std::fclose(file);
  if (!expanded.empty()) std::remove(expanded.c_str());
}

// The quick way scans the text; loading imports the whole file and so also finds declarations that
// do not begin a line, at the price of a temporary scene.
void CVrmlDoc::GetProtoNamesInFile(const char* path, CStringList& names, bool byLoading) {
  if (!byLoading) {
    ScanProtoNamesInFile(path, names);
    return;
  }
  if (!path || !*path) return;
  CNode__* scene = nullptr;
  {
    // The block restores the document's state before the temporary scene is deleted, so that the
    // current node does not point into it.
    DocumentStateKeeper keep(this);
    scene = ImportWeb3DFile(path, nullptr, nullptr, 15, nullptr);
  }
  if (!scene) return;
  CObList declarations;
  FindGenericNodesBelow(scene, "ProtoDeclare", declarations, true);
  for (POSITION pos = declarations.GetHeadPosition(); pos;)
    names.AddTail(static_cast<CGenericNode*>(declarations.GetNext(pos))->GetFieldValueText("name"));
  DeleteTemporaryScene(this, scene);
}

CString CVrmlDoc::GetSourcePathFor(const CString& exportPath) {
  const CString& own = GetPathName();
  if (own.IsEmpty()) return CString();
  CString target = exportPath;
  // A relative export path is taken to lie in the work folder. Trailing separators are cut first,
  // so "/work/" and "out.wrl" join as "/work/out.wrl". A document that was never saved has no path
  // and gets an empty result above.
  if (!fs::path(target.GetString()).is_absolute()) {
    CStudioApp* app = CStudioApp::Get();
    CString folder = app ? app->m_workDir : CString();
    while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
      folder.Truncate(folder.GetLength() - 1);
    target = folder + "/" + target;
  }
  return ::MakeRelativePath(target, own);
}

void CVrmlDoc::AddDefaultFieldValues(CGenericNode* instance, CGenericNode* decl) {
  if (!instance || !decl) return;
  CGenericNode* iface = decl->FindChildOfType("ProtoInterface", false);
  if (!iface) return;
  CObList fields;
  FindGenericNodesBelow(iface, "field", fields, false);
  for (POSITION pos = fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
    const CString type = field->GetFieldValueText("type");
    // Fields of node type are added with a null text, since their default is held as child nodes
    // and not as a value string. For the others the pointer is into "value", which must live until
    // the call returns.
    const bool nodeTyped = type == "SFNode" || type == "MFNode";
    const CString value = field->GetFieldValueText("value");
    AddFieldValueNode(instance, field->GetFieldValueText("name"), nodeTyped ? nullptr : value.GetString());
  }
}
