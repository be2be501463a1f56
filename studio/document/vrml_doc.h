// The studio's document: it owns the scene, the material palette, the
// highlight material and the world-file state (its display-free core,
// CVrmlDocData), opens and saves world files and builds the default scene;
// URL resolution against the document's folder and the current document.
#pragma once

#include <cstdint>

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

  // ---- file commands ----
  // The recorded path takes the extension "zvw"; the document's folder
  // becomes the application's working folder.
  void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
  // Closes the document; after the start-up logo world a new empty world
  // starts.
  void CloseWorld();
  // Runs one automation line ("Save <path>", "Import <path>", "Export
  // <path>", "Close ", "Exit "): the verb before the first blank, the
  // trimmed argument after it. False when the line's operation failed (a
  // line that is no command does nothing and counts as done).
  BOOL RunQueuedCommand(const CString& line);

  // CVrmlDocData: the standard palette, material equality within 0.001 and
  // the material replacement of merged shapes.
  void FillStandardPalette() override { AddDefaultMaterials(); }
  bool MaterialsEqual(CNode__* a, CNode__* b) override;
  void ReplaceMaterial(CNode__* subtree, CNode__* from, CNode__* to) override;

  // A private material named "tran" (not in the palette), owned.
  CMaterial* m_pHighlightMaterial = nullptr;

  // ---- life cycle ----
  // Opens through the framework. After a successful open (not after a
  // refused version, which leaves the default scene) the first other open
  // document whose ground group has no children is closed and this document
  // is activated. A file that fails opens nothing and closes nothing.
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
  // A refused file leaves the default scene and marks the open as refused.
  void OnWorldRefused() override;
  // Makes the document the studio's current one when it is not already:
  // records it as the last activated document and, when it has a file (its
  // path, or the one being opened), makes the file's folder the process's
  // current directory and the application's working folder.
  void Activate(LPCTSTR lpszOpeningPath = nullptr);
  // The first other open document of the studio whose ground group has no
  // children; null when there is none.
  CVrmlDoc* FindEmptyOtherDocument();
  // The name of undo snapshot file `number`: the snapshot base, the number
  // and ".und".
  CString GetSnapshotFileName(int number) const;
  // The prefix of the undo snapshot file names: the studio's private
  // temporary folder, "s", the process id, "p", the last five digits of the current time in
  // seconds times the studio's pseudo-random number, and "X".
  static CString MakeSnapshotBase();

  CString m_strSnapshotBase = MakeSnapshotBase();
  // The next undo snapshot file number; the files below it are deleted with
  // the document.
  std::int32_t m_nSnapshotCounter = 0;
  // Set when the last open met a file of a version this studio refuses.
  std::int32_t m_bOpenRefused = 0;

 private:
  // The end of OnNewDocument: the intro demo is shown by the first new
  // document only (the application's setting is cleared), a scene that holds
  // only the logo world counts as unmodified, and the document is activated.
  BOOL FinishNewDocument();
  // The destructor's own steps: deletes the undo snapshot files and
  // activates another open document of the same template.
  void ReleaseDocumentFiles();
};

// The current document: the document of the main frame's active view (asked
// of the window layer through the installed query), else the document that
// was activated last; null when there is none.
CVrmlDoc* GetCurrentDocument();
using ActiveViewDocumentQuery = CVrmlDoc* (*)();
ActiveViewDocumentQuery SetActiveViewDocumentQuery(ActiveViewDocumentQuery query);
