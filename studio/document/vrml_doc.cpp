// The document's material palette, URL resolution and current document.
#include "studio/document/vrml_doc.h"

#include "studio/scene/appearance.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNCREATE(CVrmlDoc, CDocument)

namespace {
CVrmlDoc* g_pLastActivated = nullptr;
ActiveViewDocumentQuery g_activeViewQuery = nullptr;
}  // namespace

CVrmlDoc::CVrmlDoc() = default;

CVrmlDoc::~CVrmlDoc() {
  ReleasePalette();
  if (g_pLastActivated == this) g_pLastActivated = nullptr;
}

BOOL CVrmlDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  AddDefaultMaterials();
  return TRUE;
}

void CVrmlDoc::DeleteContents() { ReleasePalette(); }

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
