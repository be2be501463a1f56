// The studio's document: it owns the scene, the material palette, the
// highlight material and the world-file state (its display-free core,
// CVrmlDocData), opens and saves world files and builds the default scene;
// URL resolution against the document's folder and the current document.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/framework.h"
#include "studio/document/vrml_doc_data.h"

class CMaterial;

class CVrmlDoc : public CDocument, public CVrmlDocData {
  DECLARE_DYNCREATE(CVrmlDoc)
 public:
  CVrmlDoc();
  // Deletes every material of the palette and forgets the document as the
  // current one.
  ~CVrmlDoc() override;

  // Empties the document, fills the palette with the standard materials and
  // builds the default scene (the root Transform and "GROUND").
  BOOL OnNewDocument() override;
  // Merges the intro demo's logo world below the ground group; false when
  // it is missing or unreadable.
  bool MergeLogoWorld(const CString& path);
  // The world file (saving and opening).
  void Serialize(CArchive& ar) override;
  // Errors of a world file's archive are shown with their own text, which
  // names the file; other failures as the framework reports them.
  void ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving, UINT nIDPDefault) override;
  void DeleteContents() override;

  // Appends the eighteen standard materials: "Red" to "White", then their
  // shiny forms "Shiny_Red" to "Shiny_White".
  void AddDefaultMaterials();
  // A new material with the DEF name and diffuse colour (all else default);
  // a shiny one has shininess 0.1 and the same colour as specular colour.
  // Appended to the end of the palette.
  CMaterial* AddPaletteMaterial(double red, double green, double blue, const char* name, BOOL shiny);
  // Deletes every material of the palette.
  void ReleasePalette();

  // The path of a URL: trimmed; an empty or absolute URL stays as it is, a
  // relative one is put behind the document's folder; the result simplified.
  static CString ResolveUrl(CVrmlDoc* document, const char* url);
  // The folder of the document's path without the trailing separator; empty
  // when the path has no folder; the application's working folder when the
  // document has no path yet.
  CString GetDocumentFolder() const;

  // Records the document as the last activated one.
  void NoteActivated();

  // CVrmlDocData: the standard palette, material equality within 0.001 and
  // the material replacement of merged shapes.
  void FillStandardPalette() override { AddDefaultMaterials(); }
  bool MaterialsEqual(CNode__* a, CNode__* b) override;
  void ReplaceMaterial(CNode__* subtree, CNode__* from, CNode__* to) override;

  // A private material named "tran" (not in the palette), owned.
  CMaterial* m_pHighlightMaterial = nullptr;
};

// The current document: the document of the main frame's active view (asked
// of the window layer through the installed query), else the document that
// was activated last; null when there is none.
CVrmlDoc* GetCurrentDocument();
using ActiveViewDocumentQuery = CVrmlDoc* (*)();
ActiveViewDocumentQuery SetActiveViewDocumentQuery(ActiveViewDocumentQuery query);
