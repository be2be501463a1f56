// The X3D XML import: its entry in the document, the import context's life,
// the preparation of the file (gzip, the DOCTYPE naming the installed DTD),
// the DOM document, and the reading of the X3D root, head and Scene.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/mfc/msgbox.h"
#include "platform/win/heap_pages.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/text_cursor.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNCREATE(CXmlParse, CObject)

// The text of a file read whole (the file itself is left as it is) and the
// path read, with room kept in front of the text, so that a piece changed
// near its start is put in place by moving the few bytes before the piece
// instead of the whole text.
class CXmlParse::PreparedText {
 public:
  std::string path;

  PreparedText() = default;
  PreparedText(const PreparedText&) = delete;
  PreparedText& operator=(const PreparedText&) = delete;
  ~PreparedText() { std::free(m_block); }
  const char* data() const { return m_block ? m_block + m_start : ""; }
  size_t size() const { return m_size; }
  std::string_view view() const { return {data(), m_size}; }
  // Room for at least this many more bytes at the end of the text; null
  // when there is no memory for it.
  char* Room(size_t more) {
    if (m_capacity < m_start + m_size + more) {
      size_t capacity = std::max(m_start + m_size + more, 2 * m_capacity);
      void* grown = HeapReallocate(m_block, capacity);
      if (!grown) return nullptr;
      m_block = static_cast<char*>(grown);
      m_capacity = capacity;
    }
    return m_block + m_start + m_size;
  }
  void Grown(size_t more) { m_size += more; }
  // Puts the piece in place of [cut, resume) of the text; false when the
  // room kept in front is too small for it.
  bool Replace(size_t cut, size_t resume, std::string_view piece) {
    const size_t removed = resume - cut;
    if (piece.size() > removed + m_start) return false;
    const size_t start = m_start + removed - piece.size();
    std::memmove(m_block + start, m_block + m_start, cut);
    std::memcpy(m_block + start + cut, piece.data(), piece.size());
    m_start = start;
    m_size = m_size - removed + piece.size();
    return true;
  }
  // Keeps the room in front of a text not read yet.
  void KeepFront(size_t room) {
    if (!m_block && !m_size) m_start = room;
  }

 private:
  char* m_block = nullptr;
  size_t m_capacity = 0;
  size_t m_start = 0;
  size_t m_size = 0;
};

namespace {

// An expanded file may hold at most this many bytes.
constexpr size_t kMaxFileSize = size_t(1) << 30;

// Reads a plain or gzip file whole, with the room in front; false when it
// is damaged or too large. Room for the whole text is made first where the
// file tells its size, so that the text is read into place without being
// copied again as it grows.
bool ReadExpanded(const char* path, size_t front, CXmlParse::PreparedText& text) {
  gzFile in = gzopen(path, "rb");
  if (!in) return false;
  constexpr size_t kStep = 65536;
  text.KeepFront(front);
  text.Room(XmlExpectedFileSize(path, kMaxFileSize) + kStep);
  bool ok = true;
  for (;;) {
    char* room = text.Room(kStep);
    if (!room) {
      ok = false;
      break;
    }
    int n = gzread(in, room, kStep);
    if (n < 0 || text.size() + static_cast<size_t>(n) > kMaxFileSize) {
      ok = false;
      break;
    }
    if (n == 0) break;
    text.Grown(static_cast<size_t>(n));
  }
  int error = Z_OK;
  gzerror(in, &error);
  if (error != Z_OK && error != Z_BUF_ERROR) ok = false;
  if (gzclose(in) != Z_OK) ok = false;
  return ok;
}

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c & 0x80);
}

// Finds the DOCTYPE of the prolog: its offset, or npos when the root element
// (or the end) comes first. Comments and processing instructions are skipped.
size_t FindDoctype(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= text.size()) return std::string_view::npos;
    if (text.compare(lt, 9, "<!DOCTYPE") == 0) return lt;
    if (text.compare(lt, 4, "<!--") == 0) {
      size_t end = text.find("-->", lt + 4);
      if (end == std::string::npos) return std::string::npos;
      i = end + 3;
      continue;
    }
    if (text[lt + 1] == '?') {
      size_t end = text.find("?>", lt + 2);
      if (end == std::string::npos) return std::string::npos;
      i = end + 2;
      continue;
    }
    if (IsNameStart(text[lt + 1])) return std::string::npos;
    i = lt + 1;
  }
  return std::string::npos;
}

// The system literal of a DOCTYPE at start: its offset and length (without
// quotes); false when the DOCTYPE names no external DTD.
bool FindSystemLiteral(std::string_view text, size_t start, size_t& offset, size_t& length) {
  size_t end = text.find_first_of("[>", start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view head = text.substr(start, end - start);
  size_t keyword = head.find("PUBLIC");
  int literals = 2;
  if (keyword == std::string::npos) {
    keyword = head.find("SYSTEM");
    literals = 1;
  }
  if (keyword == std::string::npos) return false;
  size_t p = keyword + 6;
  for (int n = 0; n < literals; ++n) {
    size_t open = head.find_first_of("\"'", p);
    if (open == std::string::npos) return false;
    size_t close = head.find(head[open], open + 1);
    if (close == std::string::npos) return false;
    offset = start + open + 1;
    length = close - open - 1;
    p = close + 1;
  }
  return true;
}

// A scene-walker pass over the subtree with an argument.
int WalkSubtree(CVrmlDoc* document, CNode__* root, SceneWalkOp op, std::intptr_t arg) {
  CSceneWalker walker(document, op, arg);
  return walker.Walk(root);
}

// Whether the generic pass does anything beyond letting kept elements go:
// only a document class that fills in its writer step gives it more work.
bool GenericWriterStepIsEmpty(const CVrmlDoc* document) {
  if (!document) return true;
  constexpr bool inherited =
      std::is_same_v<decltype(&CVrmlDoc::GenericWriterStep), decltype(&CVrmlDocData::GenericWriterStep)>;
  const std::type_info& type = typeid(*document);
  return inherited && (type == typeid(CVrmlDoc) || type == typeid(CVrmlDocData));
}

}  // namespace

CXmlParse::CXmlParse() { m_DefScopes.emplace_back(); }

CXmlParse::CXmlParse(CVrmlDoc* document, unsigned flags) : CXmlParse() {
  m_pDocument = document;
  m_nFlags = flags;
}

CXmlParse::~CXmlParse() {
  SafeRelease(m_pDomDocument);
  m_ProtoBodies.RemoveAll();
  // The import hands its new materials to the palette; what is still here
  // belongs to no one (a failed import).
  while (!m_Materials.IsEmpty()) delete m_Materials.RemoveTail();
}

void CXmlParse::ReportError(const char* text) {
  if (m_bQuiet)
    std::fprintf(stderr, "%s\n", text);
  else
    AfxMessageBox(text);
}

bool CXmlParse::PrepareFile(CString& path, bool& temporary) {
  (void)temporary;
  m_pPrepared.reset();
  FILE* probe = std::fopen(path, "rb");
  if (!probe) {
    CString message;
    message.Format("Error: Could not open File %s", path.GetString());
    ReportError(message);
    return false;
  }
  std::fclose(probe);
  CString dtd = "x3d-3.0.dtd";
  if (CStudioApp* app = CStudioApp::Get()) dtd = app->MakeProgramPath("x3d-3.0.dtd", "stf");
  std::string line = "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"";
  line += dtd.GetString();
  line += "\">";
  auto prepared = std::make_unique<PreparedText>();
  PreparedText& text = *prepared;
  // The room in front holds the longest piece put in: the line and its
  // line break.
  if (!ReadExpanded(path, line.size() + 1, text)) {
    CString message;
    message.Format("Failed to load %s\nThe file's compressed data is damaged or too large.", m_strChosenName.IsEmpty()
                                                                                                 ? path.GetString()
                                                                                                 : m_strChosenName.GetString());
    ReportError(message);
    return false;
  }

  // The text is loaded as it was read but for one piece: the name of the
  // DTD, or the DOCTYPE line, that goes in place of [cut, resume).
  const std::string_view whole = text.view();
  size_t cut = 0, resume = 0;
  std::string piece;
  bool changed = false;
  size_t doctype = FindDoctype(whole);
  if (doctype != std::string_view::npos) {
    size_t offset = 0, length = 0;
    if (FindSystemLiteral(whole, doctype, offset, length) && whole.compare(offset, 4, "http") == 0) {
      // A remote DTD is never fetched: the installed copy stands in for it.
      cut = offset;
      resume = offset + length;
      piece = dtd.GetString();
      changed = true;
    }
  } else {
    size_t at = 0;
    if (whole.compare(0, 5, "<?xml") == 0) {
      size_t end = whole.find("?>");
      if (end != std::string_view::npos) at = end + 2;
    } else if (whole.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      at = 3;
    }
    cut = resume = at;
    piece = at ? "\n" + line : line + "\n";
    m_nInsertedLines = 1;
    changed = true;
  }
  if (changed) text.Replace(cut, resume, piece);
  prepared->path = path.GetString();
  m_pPrepared = std::move(prepared);
  return true;
}

void CXmlParse::SetFileNames(const char* loadPath, const char* chosenName) {
  m_strLoadPath = loadPath;
  m_strChosenName = chosenName;
  m_strSourceFolder = chosenName;
  RemoveFileName(m_strSourceFolder);
  if (m_strSourceFolder == m_strChosenName) m_strSourceFolder.Empty();
}

void CXmlParse::LoadFieldCatalog() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  m_pFieldCatalog = app->GetFieldCatalog(&m_pFieldNames);
}

bool CXmlParse::LoadDocument() {
  LoadFieldCatalog();
  SafeRelease(m_pDomDocument);
  if (CreateXMLDOMDocument(&m_pDomDocument) != S_OK || !m_pDomDocument) {
    ReportError("Failed to CoCreate an instance of an XML DOM\r\nPlease Reinstall Zorv Studio");
    return false;
  }
  if (m_pDomDocument->put_async(VARIANT_FALSE) != S_OK) {
    ReportError("Failed to set async property");
    return false;
  }
  if (m_pDomDocument->put_validateOnParse(m_bValidate ? VARIANT_TRUE : VARIANT_FALSE) != S_OK) {
    ReportError("Failed to set validateOnParse");
    return false;
  }
  if (m_pDomDocument->put_resolveExternals(VARIANT_TRUE) != S_OK) {
    ReportError("Failed to Set resolving externals");
    return false;
  }
  // Whatever DTD the file names, only the installed one is read.
  CString dtd;
  if (CStudioApp* app = CStudioApp::Get()) dtd = app->MakeProgramPath("x3d-3.0.dtd", "stf");
  m_pDomDocument->put_standInDtd(dtd);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // The text the preparation made of this path is loaded as the file would
  // be, and let go of once the tree is built.
  if (m_pPrepared && m_pPrepared->path == m_strLoadPath.GetString())
    m_pDomDocument->loadText(m_pPrepared->data(), m_pPrepared->size(), m_strLoadPath, &ok);
  else
    m_pDomDocument->load(m_strLoadPath, &ok);
  m_pPrepared.reset();
  if (ok != VARIANT_TRUE) {
    std::string reason;
    long line = 0;
    IXMLDOMParseError* error = nullptr;
    if (m_pDomDocument->get_parseError(&error) == S_OK && error) {
      error->get_reason(&reason);
      error->get_line(&line);
      error->Release();
    }
    line -= m_nInsertedLines;
    CString message;
    const char* shown = m_strChosenName.IsEmpty() ? m_strLoadPath.GetString() : m_strChosenName.GetString();
    if (line > 0)
      message.Format("Failed to load %s\n%s\nLine Number %ld", shown, reason.c_str(), line);
    else
      message.Format("Failed to load %s\n%s", shown, reason.c_str());
    ReportError(message);
    return false;
  }
  return true;
}

bool CXmlParse::ReadDocument() {
  if (!m_pDomDocument) return false;
  IXMLDOMNode* documentElement = nullptr;
  if (m_pDomDocument->get_documentElement(&documentElement) != S_OK || !documentElement) return false;

  auto root = std::make_unique<CGroup>();
  // While the file is read the root hangs below a holder Transform, as any
  // group of the scene does; the holder is no part of the result.
  CGroup holder;
  holder.m_nSubtype = 3;
  holder.m_pLinkedNode = root.get();
  root->SetParent(&holder);
  CString title = GetFileNameOfPath(m_strChosenName);
  int dot = title.ReverseFind('.');
  if (dot > 0) title = title.Left(dot);
  root->m_strDefName = CString("Import_") + title;

  bool ok = true;
  try {
    if (IXMLDOMNode* scene = FindScene(documentElement)) {
      struct Release {
        IXMLDOMNode* node;
        ~Release() { node->Release(); }
      } hold{scene};
      ReadSceneChildren(scene, root.get());
    }
  } catch (...) {
    ok = false;
    holder.m_pLinkedNode = nullptr;
    root->SetParent(nullptr);
    documentElement->Release();
    WalkSubtree(m_pDocument, root.get(), SceneWalkOp::GenericPass, 0);
    throw;
  }
  documentElement->Release();
  holder.m_pLinkedNode = nullptr;
  root->SetParent(nullptr);
  // Every generic node lets go of the element it kept while being read.
  if (m_bKeptElements || !GenericWriterStepIsEmpty(m_pDocument))
    WalkSubtree(m_pDocument, root.get(), SceneWalkOp::GenericPass, 0);
  m_pRoot = root.release();
  return ok;
}

IXMLDOMNode* CXmlParse::FindScene(IXMLDOMNode* documentElement) {
  if (GetNodeName(documentElement) != "X3D") return nullptr;
  IXMLDOMNode* scene = nullptr;
  ForEachChild(documentElement, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    CString name = GetNodeName(child);
    if (name == "head") {
      ReadHead(child);
    } else if (name == "Scene") {
      SafeRelease(scene);
      scene = child;
      scene->AddRef();
    }
    return true;
  });
  return scene;
}

void CXmlParse::ReadHead(IXMLDOMNode* head) {
  ForEachChild(head, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT || !m_pDocument) return true;
    CString name = GetNodeName(child);
    IXMLDOMNamedNodeMap* map = nullptr;
    child->get_attributes(&map);
    if (map && name == "meta") {
      CString metaName = GetAttributeText(map, "name"), content = GetAttributeText(map, "content");
      if (!metaName.IsEmpty() || !content.IsEmpty()) {
        if (metaName == "ZorvStudioSource") m_strSourceWorld = content;
        if (metaName != "Tvnthumbnail" && metaName != "ExportTime" && metaName != "ExportDate" &&
            metaName != "ZorvStudioSource") {
          m_pDocument->m_HeaderMetadata.AddTail(metaName);
          m_pDocument->m_HeaderMetadata.AddTail(content);
        }
      }
    } else if (map && name == "component") {
      CString componentName = GetAttributeText(map, "name"), level = GetAttributeText(map, "level");
      if (!componentName.IsEmpty() || !level.IsEmpty()) {
        m_pDocument->m_ComponentLevels.AddTail(componentName);
        m_pDocument->m_ComponentLevels.AddTail(level);
      }
    }
    SafeRelease(map);
    return true;
  });
}

bool CXmlParse::ReadSceneChildren(IXMLDOMNode* element, CNode__* group) {
  CGroup* target = group ? group->AsGroup() : nullptr;
  CGenericNode* generic = group ? group->AsGenericNode() : nullptr;
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    if (CNode__* node = ReadElement(child, group, true)) {
      if (target)
        target->AddChild(node);
      else if (generic)
        generic->AddChildNode(node);
      else
        delete node;
    }
    return true;
  });
  m_pChildrenWalked = element;
  return true;
}

// ---- the import entry ----

CGroup* CVrmlDoc::ImportX3DXmlFile(CString path, CNode__* parent, CString* /*log*/, unsigned flags,
                                   CString* sourceName) {
  CString chosen = path;
  if (flags & kImportDetached) parent = nullptr;
  auto context = std::make_unique<CXmlParse>(this, flags);
  context->m_bQuiet = (flags & kImportQuiet) ? 1 : 0;
  context->m_strChosenName = chosen;
  bool temporary = false;
  CGroup* root = nullptr;
  bool attached = false;
  // Head metas and world info are the document's only until the file was read.
  CStringList savedMetas, savedComponents;
  savedMetas.AddTail(&m_HeaderMetadata);
  savedComponents.AddTail(&m_ComponentLevels);
  CString savedInfo = m_strWorldInfo, savedTitle = m_strWorldTitle;
  auto restore = [&] {
    m_HeaderMetadata.RemoveAll();
    m_HeaderMetadata.AddTail(&savedMetas);
    m_ComponentLevels.RemoveAll();
    m_ComponentLevels.AddTail(&savedComponents);
    m_strWorldInfo = savedInfo;
    m_strWorldTitle = savedTitle;
  };
  try {
    if (context->PrepareFile(path, temporary)) {
      context->SetFileNames(path, chosen);
      context->m_bValidate = 0;
      if (context->LoadDocument() && context->ReadDocument()) root = context->m_pRoot;
      else restore();
    }
    if (root) {
      // The DEF names are let go while the DOM's tree still lies around
      // them: freed after it, their many small blocks each merge into the
      // large free space the tree left, which costs the allocator far more.
      context->ForgetDefNames();
      SafeRelease(context->m_pDomDocument);
      ConvertImportedReferences(root);
      // USE resolution, ROUTE ends through the map of replaced nodes, then
      // the proto-instance normal form.
      CMapPtrToPtr useMap;
      CSceneWalker resolve(this, SceneWalkOp::ImportFixUp, 0);
      resolve.m_map = &useMap;
      const bool fixUpMadeNodes = resolve.Walk(root) != 0;
      CSceneWalker routes(this, SceneWalkOp::ResolveImportPlaceholders, 0);
      routes.m_map = &useMap;
      routes.Walk(root);
      // Only proto declarations and instances change here.
      if (context->m_bReadProtoNodes || !context->m_DeclaredProtos.IsEmpty())
        WalkSubtree(this, root, SceneWalkOp::GenericImportFixUp,
                    reinterpret_cast<std::intptr_t>(static_cast<CGenericNodeVisitor*>(context.get())));
      if (parent) {
        if (CGroup* group = parent->AsGroup())
          group->AddChild(root);
        else
          root->AttachToParent(parent);
        attached = root->GetParent() != nullptr;
      }
      MergeNewMaterials(context->m_Materials, root, (flags & kImportSecondMaterials) ? &m_UtilityMaterials : &m_Materials,
                        false);
      context->m_Materials.RemoveAll();
      FindActiveBackground();
      // The passes before the naming add no nodes unless the fix-up made one
      // or this document's class fills in their steps.
      const bool passesAddNothing = !fixUpMadeNodes &&
                                    CSceneWalker(this, SceneWalkOp::HumanoidPass, 0).ChangesNothing() &&
                                    CSceneWalker(this, SceneWalkOp::ConvertTimeSensors, 0).ChangesNothing();
      // Without an H-Anim node there is nothing to rename.
      if (context->m_bReadHAnimNodes || !passesAddNothing) RenameHAnimNodes(root);
      PrepareImportedHumanoids(root);
      ConvertImportedAnimations(root, nullptr);
      {
        // Inner groups are named below Transforms; the fields of generic
        // nodes hold none unless a group was read below one.
        CSceneWalker names(this, SceneWalkOp::NameInnerGroups, 0);
        names.m_walkFields = context->m_bGroupsInGenericNodes || !passesAddNothing;
        names.Walk(root);
      }
      WalkSubtree(this, root, SceneWalkOp::ShapeImportFixUp, 0);
      if (flags & kImportDetached) {
        WalkSubtree(this, root, SceneWalkOp::MakeFileReferencesRelative, 0);
      } else {
        CopyReferencedFiles(root, context->m_strSourceFolder, GetDocumentFolder());
        ReleaseTextureImages(nullptr);
      }
      SelectImportedNode(root, flags);
      // Unless quiet, the views show the whole scene with the import in it.
      if (!(flags & kImportQuiet)) {
        ZoomAllViews(nullptr);
        FitViewGridsToScene();
      }
      if (sourceName) *sourceName = context->m_strSourceWorld;
      SetModifiedFlag(TRUE);
    }
  } catch (CImportError& error) {
    // A failure of a later pass is shown, and nothing of the file is kept.
    CString message;
    message.Format("Failed to load %s\n%s", chosen.GetString(), error.m_strMessage.GetString());
    context->ReportError(message);
    if (root) ForgetNode(root, nullptr);
    if (root && !attached) delete root;
    else if (root) {
      root->DetachFromParent();
      delete root;
    }
    root = nullptr;
    restore();
  }
  context.reset();
  if (temporary) std::remove(path);
  return root;
}
