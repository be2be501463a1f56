// The document's material palette, URL resolution and current document.
#include "studio/document/creation_hooks.h"
#include "studio/document/vrml_doc.h"

#include <cmath>
#include <unordered_map>

#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNCREATE(CVrmlDoc, CDocument)

namespace {
CVrmlDoc* g_pLastActivated = nullptr;
ActiveViewDocumentQuery g_activeViewQuery = nullptr;
}  // namespace

CVrmlDoc::CVrmlDoc() : m_pUndoList(new CUndoList(&m_pPanels)) {
  m_nFileMarker = 1;
  m_nFileVersion = kWorldFileVersion;
  m_nUndoSnapshot = 0;
  BuildCircleTable();
  AddDefaultMaterials();
  // The highlight material: made like a palette material, then taken out of
  // the palette again.
  m_pHighlightMaterial = AddPaletteMaterial(0.7, 0.4, 0.4, "tran", FALSE);
  m_Materials.RemoveTail();
  const double transparency = 0.6;
  m_pHighlightMaterial->SetFields(nullptr, nullptr, nullptr, nullptr, nullptr, &transparency, nullptr, nullptr);
  SetUpUtilityModel();
}

CVrmlDoc::~CVrmlDoc() {
  // A simulation of this document ends while its nodes are still there.
  if (GetCreationHooks().endSimulationOf) GetCreationHooks().endSimulationOf(this);
  // The tree and history windows go first, while the nodes and steps they
  // show are still there.
  if (m_pPanels) m_pPanels->DocumentDestroyed();
  // The images that only this document showed leave the cache. A document
  // outside the studio's templates cannot tell which images other documents
  // show, so it leaves the cache alone.
  if (GetDocTemplate()) PurgeUnusedTextureImages();
  ClearUndoHistory();
  DiscardEditSnapshot();
  ReleaseCharacterModes();
  delete m_pPendingPick;
  m_pPendingPick = nullptr;
  ReleaseDocumentFiles();
  delete m_pUndoList;
  m_pUndoList = nullptr;
  ReleasePalette();
  delete m_pHighlightMaterial;
  m_pHighlightMaterial = nullptr;
  ReleaseAppearanceClipboard();
  ReleasePendingEditors();
  if (g_pLastActivated == this) g_pLastActivated = nullptr;
}

BOOL CVrmlDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  m_pLastActiveView = nullptr;
  AddDefaultMaterials();
  BuildDefaultScene();
  // While the start-up's intro demo is pending, the logo world joins the
  // new scene; a missing or unreadable logo leaves the empty scene and turns
  // the demo setting off, silently.
  CStudioApp* app = CStudioApp::Get();
  if (app && app->m_introDemoPending) {
    m_bIntroDemo = 1;
    if (!MergeLogoWorld(app->MakeProgramPath("zorvstudio_logo.zvw", "stf"))) {
      m_bIntroDemo = 0;
      app->m_bIntroDemo = 0;
    }
  }
  if (app && app->avatarArenaPending) {
    app->avatarArenaPending = 0;
    BuildAvatarTestArena();
  }
  NoteActivated();
  // The first draw gives the new document the default layout.
  m_nLayoutRequest = 1;
  m_bLayoutUseDefault = 1;
  return FinishNewDocument();
}

bool CVrmlDoc::MergeLogoWorld(const CString& path) {
  CFile file;
  if (path.IsEmpty() || !file.Open(path.GetString(), CFile::modeRead)) return false;
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = this;
    ar.m_strFileName = path;
    ar.SetOwnershipCheck(TRUE);
    CNode__* root = nullptr;
    try {
      root = MergeWorldArchive(ar, 0x10);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
    return root != nullptr;
  } catch (const CException&) {
    return false;
  }
}

void CVrmlDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) SaveLayoutForWorldFile();
  SerializeWorldFile(ar);
  if (ar.IsLoading()) {
    // The Background to show is that of the world just read.
    FindActiveBackground();
    NoteActivated();
  }
}

void CVrmlDoc::ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving, UINT nIDPDefault) {
  if (!ReportWorldFileException(lpszPathName, e, bSaving))
    CDocument::ReportSaveLoadException(lpszPathName, e, bSaving, nIDPDefault);
}

bool CVrmlDoc::MaterialsEqual(CNode__* a, CNode__* b) {
  auto* x = DYNAMIC_DOWNCAST(CMaterial, a);
  auto* y = DYNAMIC_DOWNCAST(CMaterial, b);
  if (!x || !y) return false;
  auto distance = [](const double* p, const double* q, int n) {
    double d = 0;
    for (int i = 0; i < n; ++i) d += (p[i] - q[i]) * (p[i] - q[i]);
    return std::sqrt(d);
  };
  return distance(&x->m_dAmbientIntensity, &y->m_dAmbientIntensity, 1) < 0.001 &&
         distance(x->m_DiffuseColor, y->m_DiffuseColor, 3) < 0.001 &&
         distance(x->m_EmissiveColor, y->m_EmissiveColor, 3) < 0.001 &&
         distance(&x->m_dShininess, &y->m_dShininess, 1) < 0.001 &&
         distance(x->m_SpecularColor, y->m_SpecularColor, 3) < 0.001 &&
         distance(&x->m_dTransparency, &y->m_dTransparency, 1) < 0.001;
}

void CVrmlDoc::ReplaceMaterial(CNode__* subtree, CNode__* from, CNode__* to) {
  CSceneWalker walker(this, SceneWalkOp::ReplaceMaterial, 0);
  walker.m_param1 = from;
  walker.m_param2 = to;
  walker.Walk(subtree);
}

void CVrmlDoc::ReplaceMaterials(CNode__* subtree, const std::vector<std::pair<CNode__*, CNode__*>>& pairs) {
  if (pairs.empty()) return;
  if (pairs.size() == 1) {
    ReplaceMaterial(subtree, pairs[0].first, pairs[0].second);
    return;
  }
  // The shapes that the replacement walk would visit, each looked at once.
  std::unordered_map<CNode__*, CNode__*> replacement;
  for (const auto& pair : pairs) replacement.emplace(pair.first, pair.second);
  CObList shapes;
  CSceneWalker walker(this, SceneWalkOp::CollectShapes, 0);
  walker.m_list = &shapes;
  walker.Walk(subtree);
  for (POSITION pos = shapes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(shapes.GetNext(pos));
    if (!node->IsKindOf(RUNTIME_CLASS(CShape))) continue;
    CAppearance* appearance = static_cast<CShape*>(node)->m_pAppearance;
    if (!appearance) continue;
    auto it = replacement.find(appearance->m_pMaterial);
    if (it != replacement.end()) appearance->m_pMaterial = static_cast<CMaterial*>(it->second);
  }
}

bool CVrmlDoc::GetMaterialCell(CNode__* material, std::int64_t* cell) {
  auto* m = DYNAMIC_DOWNCAST(CMaterial, material);
  if (!m) return false;
  for (int i = 0; i < 3; ++i) {
    const double step = m->m_DiffuseColor[i] * 500.0;
    if (!std::isfinite(step) || std::fabs(step) > 1e15) return false;
    cell[i] = static_cast<std::int64_t>(std::floor(step));
  }
  return true;
}

void CVrmlDoc::DeleteContents() {
  if (GetCreationHooks().endSimulationOf) GetCreationHooks().endSimulationOf(this);
  // The steps name nodes of the scene that goes: they go with it.
  ClearUndoHistory();
  DiscardEditSnapshot();
  m_SelectionHistory.RemoveAll();
  m_posSelectionHistory = nullptr;
  m_ViewpointList.RemoveAll();
  m_pCopySource = m_pCurrentAnimation = m_pTrackedNode = m_pPreviewNode = m_pHighlightNode = nullptr;
  m_pCurrentBackground = nullptr;
  ReleasePalette();
  m_pCurrentMaterial = nullptr;
  m_pCurrentNode = nullptr;
  m_pWorkingGroup = nullptr;
  ReleaseCharacterModes();
  delete m_pRootGroup;
  m_pRootGroup = nullptr;
}

void CVrmlDoc::ReleasePalette() {
  while (!m_Materials.IsEmpty()) delete m_Materials.RemoveHead();
}

void CVrmlDoc::AddDefaultMaterials() {
  struct Standard {
    const char* name;
    double r, g, b;
  };
  static const Standard kStandard[9] = {
      {"Red", 1, 0, 0},         {"Green", 0, 1, 0},           {"Blue", 0, 0, 1},
      {"Yellow", 1, 1, 0},      {"Cyan", 0, 1, 1},            {"Purple", 0.9176, 0, 0.874},
      {"Rust", 0.69, 0.47, 0.46}, {"Black", 0, 0, 0},         {"White", 1, 1, 1}};
  for (const Standard& s : kStandard) AddPaletteMaterial(s.r, s.g, s.b, s.name, FALSE);
  for (const Standard& s : kStandard) {
    CString name;
    name.Format("Shiny_%s", s.name);
    AddPaletteMaterial(s.r, s.g, s.b, name, TRUE);
  }
}

CMaterial* CVrmlDoc::AddPaletteMaterial(double red, double green, double blue, const char* name, BOOL shiny) {
  const double diffuse[3] = {red, green, blue};
  auto* material = new CMaterial(name, nullptr, diffuse, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (shiny) {
    const double shininess = 0.1;
    material->SetFields(nullptr, nullptr, nullptr, &shininess, diffuse, nullptr, nullptr, nullptr);
  }
  m_Materials.AddTail(material);
  return material;
}

CString CVrmlDoc::ResolveUrl(CVrmlDoc* document, const char* url) {
  CString path(url ? url : "");
  path.Trim();
  if (!path.IsEmpty() && !IsAbsolutePath(path)) {
    // A document without a folder leaves the URL relative rather than making
    // it a path below the file-system root.
    const CString folder = document ? document->GetDocumentFolder() : CString();
    if (!folder.IsEmpty()) path = folder + "/" + path;
  }
  SimplifyPath(path, TRUE);
  return path;
}

CString CVrmlDoc::GetDocumentFolder() const {
  const CString& pathName = GetPathName();
  if (pathName.IsEmpty()) {
    CStudioApp* app = CStudioApp::Get();
    CString folder = app ? app->m_workDir : CString();
    while (folder.GetLength() > 1 && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
      folder.Truncate(folder.GetLength() - 1);
    return folder;
  }
  CString folder, name;
  SplitPath(pathName, folder, name);
  return folder;
}

void CVrmlDoc::NoteActivated() { g_pLastActivated = this; }

CVrmlDoc* GetCurrentDocument() {
  if (g_activeViewQuery) {
    if (CVrmlDoc* document = g_activeViewQuery()) return document;
  }
  return g_pLastActivated;
}

ActiveViewDocumentQuery SetActiveViewDocumentQuery(ActiveViewDocumentQuery query) {
  ActiveViewDocumentQuery previous = g_activeViewQuery;
  g_activeViewQuery = query;
  return previous;
}
