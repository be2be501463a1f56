// The studio's document: it owns the scene and the material palette. This
// declaration holds what the scene model needs of it so far: the palette with
// its standard materials, URL resolution against the document's folder and
// the current document.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/framework.h"

class CMaterial;

class CVrmlDoc : public CDocument {
  DECLARE_DYNCREATE(CVrmlDoc)
 public:
  CVrmlDoc();
  // Deletes every material of the palette and forgets the document as the
  // current one.
  ~CVrmlDoc() override;

  // Empties the document and fills the palette with the standard materials.
  BOOL OnNewDocument() override;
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

  CObList m_Materials{10};  // the material palette: CMaterial, owned
};

// The current document: the document of the main frame's active view (asked
// of the window layer through the installed query), else the document that
// was activated last; null when there is none.
CVrmlDoc* GetCurrentDocument();
using ActiveViewDocumentQuery = CVrmlDoc* (*)();
ActiveViewDocumentQuery SetActiveViewDocumentQuery(ActiveViewDocumentQuery query);
