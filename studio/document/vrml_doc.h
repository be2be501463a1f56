// The studio's document: it owns the scene, the material palette, the
// highlight material and the world-file state (its display-free core,
// CVrmlDocData), opens and saves world files and builds the default scene;
// URL resolution against the document's folder and the current document.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/mfc/geometry.h"
#include "platform/mfc/cmaps.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/framework.h"
#include "studio/document/vrml_doc_data.h"

struct CAnimationImportRun;
class CDocumentPanels;
class CGenericNode;
class CGroup;
class CIsConnect;
class CMaterial;
class CLayoutData;
class CUndoList;
class CUndoRecord;
class CUndoState;
class CNode__;
class CVrmlParse;
class CVrmlView;
class CViewData;
class CSceneWriter;
class CSensor;
class CShape;
class CFaces;
class CGeo;
class CNurbsSurface;
class CCurvePointArray;
class CTexCoordEditorData;
class CTextWizardData;
class CAppearance;
class CGridData;
class RGBImageRec;

class CHAnimHumanoid;
class CHAnimJoint;
class CSkinEnv;

// For each name that clashed during one unique-name pass: the last name of
// its suffix sequence handed out, and how many suffixes that took.
using CUniqueNameResume = std::unordered_map<std::string, std::pair<std::string, int>>;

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


  // ---- classic-encoding import ----
  // Imports a VRML97 or X3D file chosen by its name under the parent (the
  // working group when null); flags 1 detached, 4 quiet. Null on failure.
  CNode__* ImportWeb3DFile(const CString& fileName, CNode__* parent, CString* log, unsigned flags, void* extra);
  CNode__* ImportVrmlFile(const CString& fileName, CNode__* parent, CString* log, unsigned flags, void* extra);
  // ---- passes both importers run over a freshly read subtree ----
  // Moves the children of an import group that holds a Layer2D or Layer3D
  // under the root group and deletes the emptied import group; returns the
  // node that stands for the import afterwards (the group itself when
  // nothing moved, the group the children went to otherwise).
  CNode__* HoistImportedLayers(CNode__* imported);
  // Scene walk 87 over the subtree: every H-Anim humanoid is prepared.
  void PrepareImportedHumanoids(CNode__* node);
  // The per-node fix-up of a freshly read subtree (scene walk 16, each node
  // before its children): the node is brought into the studio's model.
  // True when it made a node: a carrier, or a LOD level and its carrier.
  bool FixImportedNode(CNode__* node);
  bool PostImportFixUp(CNode__* node, void* map) override;
  // Scene walk 87: an imported H-Anim humanoid is prepared.
  void HumanoidStep(CNode__* humanoid) override;
  // ---- studio animations from imported TimeSensor networks ----
  // Turns every TimeSensor below the root into an animation node, with the
  // interpolators it drives into Transforms as key records, the start-up
  // sensor's routes as AutoStart flags and touch routes as behaviour
  // entries; the routes are those below the nodes of the list (the root's
  // when the list is null or empty). Returns the number converted.
  int ConvertImportedAnimations(CNode__* root, CObList* nodes);
  // Appends every complete route below the node, in walk order.
  void CollectCompleteRoutes(CObList& routes, CNode__* node);
  // One TimeSensor of a conversion run (scene walk 156): whether it became
  // an animation node.
  bool ConvertTimeSensor(CGenericNode* timeSensor, CAnimationImportRun* run);
  int TimeSensorStep(CNode__* timeSensor, std::intptr_t run) override;
  // Whether anything but the allowed nodes depends on the node (scene walk
  // 3 from the root).
  bool HasOtherDependents(CNode__* root, CNode__* node, CObList& allowed);
  // The post-pass of both importers over a freshly read subtree: its
  // normalisation (NormalizeImportedTree); returns the subtree.
  CNode__* ConvertImportedReferences(CNode__* subtree);
  // Reshapes a freshly read subtree into the studio's editing form: every
  // object in a carrier Transform of its own, references that the studio's
  // reference node cannot stand for made generic USE nodes, Shapes without
  // geometry dropped, references to Transforms that got a new group moved
  // to it. 1, or 0 when the root itself had to go. May throw CImportError.
  int NormalizeImportedTree(CNode__* root);
  // One node of that pass and, recursively, what it holds; 0 when the
  // caller must remove and delete the node.
  int NormalizeImportedGroup(CNode__* node, CMapPtrToPtr& transforms);
  // Selects a finished import: the selection history always; unless
  // detached, numbering, the tree items and a "Create Node: " undo step.
  void SelectImportedNode(CNode__* node, unsigned flags);
  // Imports an X3D XML file (plain or gzip) under the parent; flags are the
  // import flags (1 detached, 2 second material list, 4 quiet, 8 protos
  // only); the head's "ZorvStudioSource" goes to sourceName when given. The
  // import root, or null when nothing was read.
  CGroup* ImportX3DXmlFile(CString path, CNode__* parent, CString* log, unsigned flags, CString* sourceName);
  // Copies the existing files that the subtree references by relative path
  // from the source folder into the document folder (folders made on the
  // way) when the two differ; a reference that would leave the document
  // folder is skipped.
  void CopyReferencedFiles(CNode__* subtree, const CString& sourceFolder, const CString& documentFolder);
  // Copies one file referenced by relative path from the source folder into
  // the document folder under the same relative name, making its folders,
  // unless a file is there already; an absolute name, a ".." step or a link
  // that would leave the document folder is refused. True when it copied.
  static bool CopyReferencedFile(const CString& sourceFolder, const CString& documentFolder, const CString& reference);
  // ---- dependent files (studio/export) ----
  // A drive-letter or absolute POSIX path inside the document folder
  // (compared without regard to case) loses that folder: 1; else 0.
  int MakeRelativePath(CString& path);
  // The start of a texture or movie file dialog.
  CString& GetTextureBrowsePath(CString& out, bool mediaLibrary, const char* url, bool movie);
  // Makes the references relative where possible, then copies every
  // referenced file into the document folder (or a sub-folder below it) and
  // rewrites the references to the copies.
  void PullDependentFilesLocal(CNode__* root, bool copyMedia, bool useSubFolder, const char* subFolderName);
  // Command 33401: the "Copy External Dependencies" dialog, then the above.
  void OnPullDependentFiles();
  // ---- idle work and scene utilities (studio/export) ----
  // The work of one idle call: PROTO instances whose PROTO was resolved are
  // marked changed, the current node's property pages are refreshed. 0.
  int DoIdleWork();
  // Keeps the undo list short: the sub-steps of one node are joined.
  void CompactUndoSubSteps();
  void ApplyWalk63(CNode__* node, int value);
  void ApplyWalk64(CNode__* node, int value);
  void ApplyWalk94();
  void TrimAnimationKeyData();
  // Scene walk 170: the node-field repair of a generic node.
  void CleanUpGenericNode(CNode__* generic) override;
  // After a world file is read: the catalogue clean-up of generic nodes
  // always; for files of versions 83 to 106 the catalogue's fields and the
  // Shapes' material IS records moved to their Appearance; for 105 to 110
  // the IS records that name an embedded node moved to it; for 83 to 111 the
  // generic ROUTE nodes turned into ROUTE nodes.
  void UpgradeLoadedWorld(CNode__* root) override;
  void GenericCleanUpStep(CNode__* node, int step) override;
  void AssignPendingIsTargets(CNode__* node);
  // A generic "ROUTE" node of an old file replaced, in its place, by a ROUTE
  // node between the nodes its fields name; false when it stays.
  bool ConvertGenericRoute(CNode__* node) override;

  // Starts the outside VRML 1.0 converter; non-zero when it ran.
  int ConvertVrml1File(const char* input, const char* output);
  // One node statement of the classic encoding: the node to attach, or null.
  CNode__* ReadNode(CVrmlParse* reader);
  void ReadImport(CVrmlParse* reader);
  void ReadExport(CVrmlParse* reader);
  void ReadWorldInfo(CVrmlParse* reader);
  // Metadata and ROUTE, the fields every classic node reader falls back on.
  bool ReadCommonField(CVrmlParse* reader, CNode__* node);
  // Reads a url field of a media node: the local path (the last entry that
  // is no http address, else the file name of the address), the remote
  // address and whether there is one.
  void ReadMediaUrl(CVrmlParse* reader, CString& localPath, CString& remoteAddress, int& remoteFlag);

  // Records the document as the last activated one.
  void NoteActivated();

  // ---- file commands ----
  // The recorded path takes the extension "zvw"; the document's folder
  // becomes the application's working folder.
  void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;
  // Ignored while the document shows the start-up logo world.
  void SetModifiedFlag(BOOL bModified = TRUE) override;
  // 33505 "Export X3D or VRML...": the export save dialog, then the export
  // of the scene or the current node's subtree (export_file_commands.cpp).
  void OnFileExport();
  // 33510 "Export Avatar...": the Avatar Options, then a classic export
  // with the avatar preparation.
  void OnExportAvatar();
  // Shows the Avatar Options on the document's avatar settings; true (and
  // the settings taken) when confirmed.
  bool EditAvatarOptions();
  // 33055 "Export Options...": the document's export settings and the X3D
  // header text.
  void OnExportOptions();
  // 32868 "Import X3D or VRML...": the file under the default parent, then
  // the first 3-D view zooms to fit the scene.
  void OnFileImport();
  // 32863 "Merge...": a world file merged into the scene; true when
  // something was merged.
  bool OnFileMerge();
  void OnFileMergeCommand() { OnFileMerge(); }
  // Closes the document; after the start-up logo world a new empty world
  // starts.
  void CloseWorld();
  // Runs one automation line ("Save <path>", "Import <path>", "Export
  // <path>", "Close ", "Exit "): the verb before the first blank, the
  // trimmed argument after it. False when the line's operation failed (a
  // line that is no command does nothing and counts as done).
  BOOL RunQueuedCommand(const CString& line);
  // Converts a .kml or .kmz file with the KML converter and imports its
  // X3D output, without a dialog; false when nothing was imported.
  BOOL ImportKmlFile(const CString& path);
  // ---- Vicon skeleton and motion import (studio/import) ----
  // 33554: the "Vicon Skeleton" file dialog on the document's folder, then
  // the import of the chosen file (studio/shell).
  void OnImportViconSkeleton();
  // A ".vsk" skeleton as a humanoid in the working group, the views fitted
  // and its "Import_" group current with a "Create Node: " step; the group,
  // or null when the file did not load (the reason shown).
  CNode__* ImportViconSkeleton(const CString& path);
  // A ".csv" motion file as the animation of the scene's first humanoid;
  // the animation, or null (and no message) without a humanoid, a header
  // line or data lines.
  CNode__* ImportViconMotion(const CString& path);
  // The "MocapAnimation" of the humanoid from the motion's channels: the
  // names and, per channel, the values of the kept frames (null for a
  // channel no joint takes).
  CNode__* BuildMocapAnimation(CNode__* humanoid, const CString* names, const double* const* values, int channelCount,
                               int frameCount);
  // The first H-Anim humanoid of the scene, or null.
  CNode__* FindFirstHumanoid();
  // Walk 76: every joint's inner group becomes an animated node of the
  // walk's animation with the walk's number of keys.
  void HAnimToolStep(int op, CNode__* node, std::intptr_t arg, int flags) override;

  // CVrmlDocData: the standard palette, material equality within 0.001 and
  // the material replacement of merged shapes.
  void FillStandardPalette() override { AddDefaultMaterials(); }
  bool MaterialsEqual(CNode__* a, CNode__* b) override;
  void ReplaceMaterial(CNode__* subtree, CNode__* from, CNode__* to) override;
  // All pairs in one walk.
  void ReplaceMaterials(CNode__* subtree, const std::vector<std::pair<CNode__*, CNode__*>>& pairs) override;
  // The diffuse colour in steps of 0.002: equal materials differ there by
  // less than 0.001 in each component.
  bool GetMaterialCell(CNode__* material, std::int64_t* cell) override;

  // ---- finders over the scene walker (depth-first, the first match first) ----
  // The first node at or below start (the root when null) of the node kind.
  CNode__* FindFirstNodeOfKind(CNode__* start, int kind);
  // Every generic node of the scene of the type, appended to the list; the
  // first of them, or null.
  CGenericNode* FindGenericNodes(const char* typeName, CObList& list);
  // The generic nodes of the type whose "name" field matches the name (for
  // the type "field" also its "set_" and "_changed" forms): deep, everywhere
  // below start (the root when null); else only in start's node fields.
  CGenericNode* FindNamedGenericNodes(const char* typeName, const char* name, CObList& list, CNode__* start,
                                      bool deep);
  // The first generic node of the type (any type when null) whose field of
  // the name has the value text.
  CGenericNode* FindGenericNodeByField(const char* fieldName, const char* typeName, const char* value);
  // The "ProtoInterface" of the declaration ("ProtoDeclare", else
  // "ExternProtoDeclare") named by the instance's "name" field; the
  // declaration's "ProtoBody" goes to body when asked. Null when none.
  CGenericNode* FindProtoDefinition(CGenericNode* instance, CGenericNode** body);

  // ---- texture images of the shared cache ----
  // Removes the record (every record with null) from the image cache and
  // deletes it, after every open document dropped its textures' pointers to
  // it; its texture name is queued for deletion.
  void ReleaseTextureImages(RGBImageRec* record);
  // Deletes the cached images that no other open document of the template
  // shows; nothing while a temporary root is installed.
  void PurgeUnusedTextureImages();
  // The real root while a temporary one is installed (not owned here).
  CGroup* m_pSavedRootGroup = nullptr;

  // A private material named "tran" (not in the palette), owned.
  CMaterial* m_pHighlightMaterial = nullptr;

  // ---- life cycle ----
  // Opens through the framework. After a successful open (not after a
  // refused version, which leaves the default scene) the first other open
  // document whose ground group has no children is closed and this document
  // is activated. A file that fails opens nothing and closes nothing.
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
  // Stops live modes and ends the tool mode (clearing the current node),
  // then saves through the framework.
  BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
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
  // seconds times the studio's pseudo-random number, "d" and the number of
  // the document made in this process, and "X".
  static CString MakeSnapshotBase();

  CString m_strSnapshotBase = MakeSnapshotBase();
  // The next undo snapshot file number; the files below it are deleted with
  // the document.
  std::int32_t m_nSnapshotCounter = 0;
  // Set when the last open met a file of a version this studio refuses.
  std::int32_t m_bOpenRefused = 0;

  // ---- the scene export (studio/export) ----
  // Writes the scene, or the subtree of root, as X3D XML, X3D classic or
  // VRML97 (export flag bits 0x01 no WorldInfo, 0x02 no gzip, 0x04 gzip,
  // 0x08 avatar, 0x10 classic, 0x20 XML, 0x40 VRML97 nodes, 0x80 X3D nodes,
  // 0x100 no extension nodes); true when no error was counted and the file
  // was written.
  bool ExportScene(const char* path, std::uint32_t flags, CNode__* root);
  void WriteWorldInfo(CSceneWriter* writer);
  // The nodes below (and at) the node that carry the EXPORT mark, outside
  // PROTO declarations (studio/export).
  static void CollectExportedNodes(CNode__* node, CObList& list);
  // The closing texts of an avatar export, after the EXPORT statements.
  void WriteAvatarTail(CSceneWriter* writer);
  // Compresses the file with gzip: a new file beside it renamed over it.
  bool GzipFileInPlace(const char* path);
  // The folder part of the path (without the last separator), or the
  // document's folder when the path has none.
  void GetFolderOfPath(CString& out, const char* path);
  // The document's file name without folder, cut before its first ".";
  // "Untitled" without one.
  void GetTitleBase(CString& out);

  // ---- document operations of the export ----
  int UpdateSceneBounds(int flag1, int flag2);
  CGroup* FitAvatarRoot(double height, bool scale, bool noRotation);
  void ResetRootTransform();
  void ComputeAnimatedChannels(CNode__* root);
  void ReplaceNodeReferences(CNode__* subtree, CNode__* oldNode, CNode__* newNode);
  void ReplaceReferences(CNode__* oldNode, CNode__* newNode);
  void ReplaceReferencesWithUndo(CNode__* oldNode, CNode__* newNode);
  void BuildCircleTable();
  // The circle table: m_nCircleSegments + 1 entries (the last closes the
  // circle); at most 256 segments.
  std::int32_t m_nCircleSegments = 16;
  double m_CircleSin[257] = {};
  double m_CircleCos[257] = {};

  // ---- scene passes that the export runs before writing ----
  void MarkAllNodesChanged(CNode__* start);
  // Clears every animation's triggered flag, then sets it on the animations
  // that a behaviour entry of the list starts or stops (actions 2 and 3).
  void MarkTriggeredAnimations(CNode__* start, CObList& entries);
  // ---- DEF names and name counters ----
  // Makes the node's own name string valid and, with a map, unique in it
  // (a studio material and a generic Material may share one name); enters
  // it into the map. True when the name changed. A pass over many nodes
  // passes one resume table, which remembers for each clashing name the last
  // suffix handed out.
  bool MakeNameUnique(CString& name, CNode__* node, CMapStringToPtr* map, CUniqueNameResume* resume = nullptr);
  // Renames the subtree's (the scene's for null) names that clash with the
  // rest of the scene or each other; the first holder keeps a name.
  bool MakeDefNamesUnique(CNode__* subtree);
  // Recomputes every counter from the names of the scene.
  void RecountNameCounters();
  // Makes humanoid prefixes and H-Anim names unique, then names every
  // H-Anim node after its humanoid's prefix.
  void RenameHAnimNodes(CNode__* start);
  // False when the subtree has no humanoid and no node with an H-Anim name
  // (nothing was renamed and nothing is to be named).
  bool MakeHAnimNamesUnique(CNode__* start);
  // Names the nameless ends of every ROUTE and the nameless Inlines.
  void NameRouteEndsAndInlines(CNode__* start);
  // The first node in walk order at or below start (the root for null)
  // whose DEF name is the name (with prefix: begins with it); the excluded
  // subtree is not searched.
  CNode__* FindNodeByDefName(const char* name, CNode__* excluded, CNode__* start, bool prefix);
  CNode__* FindNodeByDefNameEx(const CString& name, CNode__* excluded, CNode__* start, bool prefix);
  // The first child that a node of the subtree reports with the DEF name.
  CNode__* FindChildNodeByDefName(const char* name, CNode__* excluded, CNode__* start);
  CNode__* FindNamedChild(CNode__* node, const CString& name);
  // The walker's test of FindChildNodeByDefName: whether the node reports a
  // child of the name, which goes to *found (a CNode__**).
  bool MatchesDocTest(CNode__* node, const CString& text, void* found) override;
  void ClearGroupExportMarks(CNode__* start);
  void SetGroupExportMarks(CNode__* start);
  bool SceneHasKeyboardSensor(CNode__* start);
  // Appends the messages of misplaced layering nodes; returns their count.
  int CollectLayerPlacementErrors(CNode__* root, CString& messages);
  // True, with the message, when a Layer2D or Layer3D does not stand at the
  // top of the scene or a LayoutGroup is not inside a Layer2D or LayoutGroup
  // (Transforms and LODs between them are passed through).
  bool CheckLayerPlacement(CNode__* node, CString& message) override;
  // Bit 2: an H-Anim humanoid; bit 4: a NURBS surface or NURBS-based sweep.
  int GetSceneComponentFlags(CNode__* start);
  void CollectNodesOfKind(int kind, CObList& out, CNode__* start);
  void CollectReferenceTargets(CNode__* root, CMapPtrToPtr& map);
  // The walker hook of the DEF-name passes (collect, then rename).
  void RenameWithMap(CNode__* node, void* map) override;
  void NameRoute(CNode__* route) override;
  void AssignDefaultName(CNode__* node) override;


  // ---- current node, views, preview and highlight ----
  // Makes the node (mapped to the nearest selectable node) current and
  // returns the previous current node; closes the old node's edit and opens
  // the new one's. historyMode: 0 normal, 1 after Next, 2 after Previous.
  CNode__* SetCurrentNode(CNode__* node, bool createSheet = false, int historyMode = 0, int spare = 0);
  void RefreshPropertySheet();
  void UpdateViewsForNode(CNode__* node, int hint, int extra = 0);
  void MarkViewsForFullRedraw(bool now);
  void RedrawAllViews(int flags);
  void UpdateStatusBar(const char* text);
  void StartPreview(CNode__* node, int widgetIndex, int axisIndex);
  void EndPreview(bool quiet);
  void RedrawPreviewNode(CNode__* node);
  void SetHighlightNode(CNode__* node, bool quiet);
  void ClearHighlight(bool quiet);
  // Optionally clears the current node, ends the hover preview, discards the
  // pending pick helper and forces tool mode 0.
  void EndToolMode(bool clearCurrent);
  // The only writer of ToolMode and StickyToolMode.
  void SetToolMode(int mode, bool force);
  // Finds the Background to show: the first bound one, else the first.
  CNode__* FindActiveBackground();
  // The number of materials of the own palette.
  std::int32_t GetMaterialCount() const;

  // ---- deletion ----
  // Flags: 1 remove the tree item, 2 forget the node, 4 record for undo,
  // 8 delete the linked node instead. 1 when the node was deleted.
  int DeleteNode(CNode__* node, bool noRedraw, bool quiet, unsigned flags);
  // Removes one dependant's references into the deleted subtree.
  void RemoveDependency(CNode__* dependant, CNode__* deleted, bool quiet);
  void DeleteCurrentNode();
  // Drops every pointer the document holds to the node (or its subtree),
  // or moves them to the replacement.
  void ForgetNode(CNode__* node, CNode__* replacement);
  // Every USE of the old node becomes a USE of the new one and USEs of
  // nodes inside the old node's subtree are cleared, with undo edits.
  void RedirectUses(CNode__* oldNode, CNode__* newNode);

  // ---- selection and hierarchy ----
  // Registers a node that was just created or pasted (numbering, tree
  // items, a "Create Node: " step, the selection history).
  void SelectNode(CNode__* node, bool number = false, bool noUndo = false, bool noHistory = false,
                  bool noTree = false);
  void UpdateSelectionHistory(CNode__* node, int mode);
  bool CanSelectNode(CNode__* node, int purpose = 0);
  void ReparentNode(CNode__* node, CNode__* target, bool keepPlacementOff = false, bool noTreeUpdate = false,
                    bool exactTarget = false);

  // ---- copies and new groups ----
  CNode__* DuplicateNode(CNode__* node, CNode__* target, bool select);
  CNode__* CopyNodeTree(CNode__* node);
  CGroup* CopyCarrierWithNode(CGroup* carrier);
  CNode__* DuplicateSubtree(CNode__* node);
  CGroup* DuplicateLinked(CGroup* transform);
  CGroup* CreateWrappedGroup(CNode__* parent, const double* position, CGroup** transformOut);
  // Moves the current node one place among its siblings (up: 1).
  void ShuffleCurrentNode(int up);

  // ---- node creation at a point (the view calls them for a click) ----
  // Each places the new node in a Transform group of its own at the world
  // point (in the parent's frame; the working group when the parent is
  // null), names it and, unless quiet, selects it with a "Create Node: "
  // step, redraws and makes it current. Each returns the Transform group.
  // Kinds: 1 Box, 2 Sphere, 3 Cone, 4 Cylinder, 29 Text; others make nothing.
  CGroup* CreatePrimitiveAt(int kind, const double* point);
  CGroup* CreateBox(const double* size, CNode__* parent, const double* transform);
  CGroup* CreateSphere(double radius, CNode__* parent, const double* transform);
  CGroup* CreateCone(double radius, double height, CNode__* parent, const double* transform);
  CGroup* CreateCylinder(double radius, double height, CNode__* parent, const double* transform);
  CGroup* CreateText(CNode__* parent, const double* transform);
  CGroup* CreateExtrusion(double depth, CNode__* parent, const double* transform);
  CGroup* CreateRevolution(double startAngle, double sweepAngle, CNode__* parent, const double* transform);
  CGroup* CreateSweep(CNode__* parent, const double* transform);
  CGroup* CreateSculpture(CNode__* parent, const double* transform);
  CGroup* CreateGroup(const double* point, CNode__* parent, bool quiet, int subtype);
  CGroup* CreateSwitch(const double* point);
  // 1 Joint, 2 Segment, 3 Site, 4 Humanoid.
  CGroup* CreateHAnimNode(int kind, const double* point);
  CGroup* CreateSound(const double* point);
  CGroup* CreateLight(const double* point, CNode__* parent, bool quiet);
  CGroup* CreateInline(const double* point);
  CGroup* CreateFog(const double* point);
  CGroup* CreateNavigationInfo(const double* point);
  CGroup* CreateViewpoint(const double* point, CNode__* parent, bool quiet);
  CGroup* CreateSensor(const double* point, CNode__* parent, bool quiet, int sensorType);
  CGroup* CreateBackground(const double* point);
  CGroup* CreateAnimationNode(const double* point, CNode__* parent, bool quiet);
  // The geometry in a Shape with a new Appearance of the current material,
  // in a Transform group of the transform under the parent; the shape gets
  // a default name and the geometry "Geo" + that name. Neither selects nor
  // redraws.
  CGroup* WrapGeometry(CNode__* parent, const double* transform, CNode__* geometry);

  // ---- geometry conversions (geometry_conversions.cpp) ----
  // The Shape's geometry as an indexed face set: a plain face set is
  // returned as it is; any other geometry (a subdivided face set baked) is
  // replaced by the face set of its mesh in one "Edit Node" step. With
  // reuse, a Shape without geometry or holding a face set converts nothing.
  CFaces* ConvertShapeToFaces(CNode__* shape, int reuse);
  CNode__* ConvertShapeToFaces(CNode__* shape) override;
  // An extrusion, sweep or sculpture in NURBS mode replaced by its NURBS
  // surface; else the Shape's existing NURBS surface, or null.
  CNurbsSurface* ConvertShapeToNurbsSurface(CNode__* shape);
  // A group: every Shape below exploded (null). A Shape: its face set split
  // into one Shape per polygon in a new group that takes the Shape's place
  // and references; the new group, or null when nothing was built.
  CGroup* ExplodeIntoFaces(CNode__* node, int keepAsIs);
  // The group of one Shape per polygon of the face set, beside the source
  // Shape's carrier; null (and nothing added) for a polygon with a bad index.
  CGroup* BuildExplodedFaces(CFaces* faces, CShape* shape);

  // ---- face-set tools and boolean commands (studio/modelling) ----
  // Convert To IFS (Ctrl+I), Merge into IFS... and Explode into Faces...,
  // all three through the Indexed Face Set Manager.
  void OnConvertToFaces();
  void OnUpdateConvertToFaces(CCmdUI* pCmdUI);
  void OnMergeIntoFaceSet();
  void OnUpdateMergeIntoFaceSet(CCmdUI* pCmdUI);
  void OnExplodeIntoFaces();
  void OnUpdateExplodeIntoFaces(CCmdUI* pCmdUI);
  // A Shape (unless it holds a plain face set) or every Shape below a Group
  // (after the confirmation) converted to an indexed face set.
  void ConvertNodeToFaces(CNode__* node);
  // The dialog with the initial operation (0 convert, 1 merge, 2 explode) and its dispatch.
  void RunFaceSetManager(int operation, CNode__* node);
  // Every Shape of the group's subtree merged into one face set per bucket;
  // internal: options off, nothing in the scene changes and the caller owns
  // the returned face set. The face set of the last bucket, or null.
  CFaces* MergeIntoFaceSet(CNode__* group, int propagate, int separateByGroup, int separateByAppearance,
                           int internal);
  // A Group: every Shape below exploded (null). A Shape: exploded into
  // polygons (rebuilt without re-triangulation first) or into its own
  // triangles; the new group.
  CGroup* ExplodeNode(CNode__* node, int breakIntoTriangles);
  // Tools > Boolean Operations: Extraction, Intersection and Union.
  void OnBooleanExtraction();
  void OnBooleanIntersection();
  void OnBooleanUnion();
  void OnUpdateBooleanCommand(CCmdUI* pCmdUI);
  // The boolean flow with the dialog's initial operation choice.
  void RunBooleanCommand(int initialChoice);
  void ReplaceShapeGeometry(CShape* shape, CGeo* replacement);

  // ---- modelling commands on the current Shape (studio/modelling) ----
  // Tools > Mirror... (33192): the Mirror dialog on the current Shape.
  void OnMirror();
  void OnUpdateMirror(CCmdUI* pCmdUI);
  // Apply of the Mirror dialog: negate x (Y-Z plane), y (X-Z), z (X-Y).
  // With a node: its geometry made a face set (a conversion is one "Edit
  // Node" step) and mirrored; without one: the mesh editor's selection.
  void ApplyMirror(bool negateX, bool negateY, bool negateZ, bool copy, CNode__* node);
  // Negates the chosen components of the Shape's face set in its own frame
  // (an odd count inverts ccw); no undo step. False when nothing changed.
  bool MirrorFaceSet(CNode__* shape, bool negateX, bool negateY, bool negateZ, bool copy);
  // Tools > Enable Mesh Editor (33231, Ctrl+E) and its context-menu entry
  // (33235): a toggle that converts the Shape's geometry when it must.
  void OnEnableMeshEditor();
  void OnPopupEnableMeshEditor();
  void OnUpdateEnableMeshEditor(CCmdUI* pCmdUI);
  // The main frame closes: a running mesh edit lets go of its face set.
  void StopMeshEditorOnClose();
  // Tools > Convert To Nurbs Surface.
  static constexpr UINT kCmdConvertToNurbsSurface = 33385;
  void OnConvertToNurbsSurface();
  void OnUpdateConvertToNurbsSurface(CCmdUI* pCmdUI);
  // The "ifs edit" commands, forwarded to the edited face set's processor.
  void OnIfsEditCommand(UINT id);
  void OnUpdateIfsEditCommand(CCmdUI* pCmdUI);
  // Tools > ReCenter Group or Shape (33387): the pivot moves to the middle
  // of the contents, which are moved back so nothing moves in the world.
  static constexpr UINT kCmdRecenter = 33387;
  void OnRecenter();
  void OnUpdateRecenter(CCmdUI* pCmdUI);
  void RecenterGroup(CNode__* group);
  void RecenterShape(CNode__* geometry);
  // Every Shape without usable geometry gets a 0.01 Box (export, simulation).
  bool ReplaceInvalidGeometry(CNode__* shape) override;
  // The copies of USE'd appearances, textures and texture transforms whose
  // source is in the pending set (a map of Appearance nodes) are renewed.
  void RefreshAppearanceCopies(CMapPtrToWord* pending);
  // Bits: 1 an H-Anim joint below the node, 2 a Viewpoint, 4 a Shape whose
  // geometry is the given one.
  int ClassifySubtree(CNode__* node, CNode__* geometry);
  // The exporter's reference walk: every node referenced by a reference
  // node, a ROUTE, an animation track, a behaviour entry or a USE is mapped
  // to its referrer.
  void RunPreExportReferenceWalk(CNode__* node, CMapPtrToPtr* referrers = nullptr);
  // The frames of the cross-section and texture-coordinate editors come to
  // the top; the keyboard focus goes back to the main 3-D view.
  void RaiseEditorFrames();
  void FocusMainView();
  // Set while a caller keeps its own undo bracket around a mesh edit: the
  // mesh-editing mode then opens and closes none of its own.
  std::int32_t m_bInEditBracket = 0;
  // A USE of the node (a geometry reference: of the Shape's geometry) at
  // the point; refused with a message when the parent lies inside the
  // node's subtree. Null when nothing was made.
  CGroup* CreateReference(const double* point, CNode__* referenced, CNode__* parent, bool quiet, bool geometryRef);
  CGroup* CreateRef(const double* point, CNode__* referenced, CNode__* parent, bool quiet);
  // Pastes the copy source (or the clipboard file) at the point; as an
  // EXTERNPROTO declaration made of a copied PROTO declaration when asked.
  CNode__* PasteAt(const double* point, CNode__* source, CNode__* parent, bool fromFile, bool asExternProto,
                   const double* transform = nullptr);
  // Adds an empty choice to the Switch or LOD and makes it the active one.
  void AddSwitchChoice(CGroup* group);
  // Deletes the active choice; the active index stays, or moves onto the
  // new last choice.
  void RemoveSwitchChoice(CGroup* group);
  // An "ExternProtoDeclare" made of a PROTO declaration's name and
  // interface, with an empty url, under the parent.
  CNode__* BuildExternProtoDeclaration(CGenericNode* declaration, CNode__* parent);
  // A generic node of the pending type at the click, with its default fields.
  CNode__* CreateOtherNodeAt(const double* point);
  // A generic node of the type (with the catalogue's fields when asked):
  // unattached without a parent, in a generic parent's node field of its
  // containerField, in a new carrier Transform under a grouping parent.
  CNode__* NewGenericNode(CNode__* parent, const char* typeName, bool defaultFields);
  // A new generic node of the type with every field of the catalogue.
  CGenericNode* NewGenericNodeWithDefaults(const char* typeName);
  // Gives the node's fields the catalogue's access codes and appends the
  // catalogue's fields it lacks (all of them with alwaysAdd), each with its
  // default value; "xml:" names are left out.
  void FillGenericFieldsFromCatalog(CNode__* node, bool alwaysAdd);
  // The status-bar hint of a C string (null for none).
  void SetStatusText(const char* text);
  // The status-bar hint as the rules compose it, without showing it.
  CString ComposeStatusText(const char* text);

  // ---- creation commands, tool cursors, support models ----
  void OnToolModeCommand(UINT id);
  // The grouping-node commands (Anchor, Billboard, Screen Group, Collision):
  // the subtype for the next grouping node, then tool mode 17.
  void SetToolModeForGroup(int subtype);
  // Stops animation playback, a running simulation and skin deformation.
  void StopLiveModes();
  // "Bind Skin to Joints" (Character menu): stops the live modes and binds.
  void OnBindSkinToJoints();
  // Empties the list, then appends, in walk order, every H-Anim node of the
  // kind below the node (itself included): 1 or 5 joints, 2 segments,
  // 3 sites.
  void CollectHAnimNodes(CNode__* node, int kind, CObList& list);
  void OnUpdateToolModeCommand(CCmdUI* pCmdUI);
  void OnCreateCadGroup(UINT id);
  // Makes a CAD grouping node of the subtype in the working group's origin.
  CGroup* CreateCADGroup(int subtype);
  // A new group of that subtype in a carrier of its own, under the working
  // group or else under the top of the scene, named, selected and current;
  // null when nothing could be made.
  CGroup* CreateLayeringGroup(int subtype, bool underWorkingGroup);
  void OnCreateLayeringGroup(UINT id);
  // The Create ScreenGroup command.
  static constexpr UINT kCmdCreateScreenGroup = 33488;
  void OnHudWizard();
  void OnUpdateHudWizard(CCmdUI* pCmdUI);
  void OnEditMaterials();
  // Runs the materials dialog with the material to preselect (-1 none);
  // returns the chosen material number.
  int EditMaterials(int preselect);
  // The cursor resource number of the tool mode for the scene tree or a view.
  int GetToolCursorId(bool forTree);
  // The cursor handle of GetToolCursorId, through the window layer's loader.
  HCURSOR GetToolCursor(bool forTree);
  // Builds the utility group, reads the default layout and loads the
  // support models from the "stf" folder (document construction).
  void SetUpUtilityModel();
  // Reads the default window layout (the factory copy when asked).
  void LoadDefaultLayout(CLayoutData* layout, bool factory);
  // A layout file: the user's private copy (in the settings folder), or the
  // installation's "stf" copy.
  static CString DefaultLayoutFilePath(bool privateCopy, const char* name = "defaultLayout2.lyo");
  // Writes the layout as a layout file; false when it could not.
  bool SaveLayoutFile(const CString& path, CLayoutData* layout);
  // Whether a paste has something to paste; the out flags may be null.
  bool CheckNodeClipboard(int* fromProgram, int* fromDocument, int* hasDependencies);

  // ---- tool and transform modes, filters, textures ----
  void OnTransformCommand(UINT id);
  void OnUpdateTransformCommand(CCmdUI* pCmdUI);
  void SetTransformMode(int mode);
  // The manipulator's transform mode: the stored mode (uniform scale for a
  // uniformly scaled target), or the edit mode of the sheet's page when that
  // is a transform mode, turned aside when the current node's transform
  // target has every axis of it locked.
  int GetEffectiveTransformMode();
  // The Texture page's drag mode (6-9) while the sheet shows this document,
  // else 0.
  int GetTextureDragMode();
  // Whether the mode (negative: the sheet's current edit mode) is one that
  // the manipulator drags.
  bool IsTransformPageMode(int mode);
  void OnSelectionFilter(UINT id);
  void ToggleSelectionFilter(int kind);
  void OnCreateOther();
  void OnCreateProtoInstance();
  void OnUpdateCreateOther(CCmdUI* pCmdUI);
  void OnRefreshTextures();
  // Every texture of the scene that shows the image (any image for null)
  // drops it and reads its file again when next drawn.
  void DropTextureImageReferences(RGBImageRec* image);

  // Document state of the creation commands.
  std::int32_t m_nNextGroupSubtype = 0;
  std::int32_t m_nNextSensorType = 0;
  std::int32_t m_bMaterialsDialogOpen = 0;
  // 0 none; 1 modify the window layout; 2 pick the active view.
  std::int32_t m_nLayoutMode = 0;
  // 1 scale, 2 translate, 3 rotate, 22 centre.
  std::int32_t m_nTransformMode = 2;
  CString m_strPendingNodeType;
  // The support models, owned by the utility group; null when missing.
  enum SupportModel {
    kModelViewpoint, kModelPointLight, kModelDirectionalLight, kModelSpotLight, kModelInline, kModelSound,
    kModelAnimation, kModelTouchSensor, kModelProximitySensor, kModelVisibilitySensor, kModelBackground,
    kModelDance, kModelSphereEnvMap, kModelPlane, kModelTranslateWidget, kModelRotateWidget, kModelScaleWidget,
    kSupportModelCount
  };
  CNode__* m_pSupportModels[kSupportModelCount] = {};
  // Translate, rotate and scale widget models.
  CNode__* m_pWidgetModels[3] = {};
  // The number of dance animations in the dance model.
  std::int32_t m_nDanceCount = 0;

  // ---- the manipulation widget's models and the dance model ----
  // Every widget Shape keeps its design-size curve or radius as metadata
  // (run once after the widget models are loaded).
  void StoreWidgetShapeMetadata();
  // Clamps the size to 0.1..50, stores it in the settings and scales the
  // widget Shapes from their design size.
  void SetWidgetSize(double size);
  // The frame in which the widget's handles of the tool (0 translate, 1
  // rotate, 2 scale) stand for the node, by the tool's orientation setting;
  // its origin is the node's translation (origin flag) or translation +
  // centre, in the world.
  void GetEditFrame(double* out, CNode__* node, int tool, bool origin);
  // The widget's commands: show (F6) and orientation (Ctrl+F6); the node
  // constraints of the current node's Transform.
  void OnShowWidget();
  void OnUpdateShowWidget(CCmdUI* pCmdUI);
  void OnWidgetMode();
  void OnEditNodeConstraints();
  void OnUpdateEditNodeConstraints(CCmdUI* pCmdUI);
  // The first node of the widget scene, in walk order, with that DEF name.
  CNode__* FindWidgetPart(CNode__* scene, const char* name);
  // A new identity group under the parent whose linked node is a clone of
  // the group's linked node; null when there is none.
  CGroup* CloneLinkedNodeIntoNewGroup(CNode__* parent, CGroup* group);
  // Interaction > Drag Selected Node...: the dialog's choices, then the
  // groups and the drag sensor built round the node (the sensor, or null
  // when a step failed; what was built stays).
  struct DragWizardChoice {
    int type = 0;       // 0 plane, 1 cylinder, 2 sphere
    int alignment = 0;  // plane X-Y, Y-Z, Z-X; cylinder axis X, Y, Z
    double limits[4] = {0, 0, 0, 0};
    int firstOn = 0, secondOn = 0;
  };
  void OnDragSelectedNode();
  bool RunDragSensorWizardDialog(CNode__* node, DragWizardChoice& choice);
  CSensor* BuildDragSensorStructure(CNode__* node, const DragWizardChoice& choice);
  // Scales the owner group of every four-point textured face set below the
  // selected group to its image's proportions.
  void OnAutoScaleTextureAspect();
  // Images of the scene (studio/view). The thumbnail: a new buffer of
  // width x height x 3 bytes (blue, green, red, bottom row first) that the
  // caller frees with delete[], or null.
  BYTE* RenderThumbnail(int width, int height);
  // The Environment Map Generator on the node: a sphere map (names[0]) or,
  // with cubic set, a cube map (names 0..5); 1 when written, 0 on cancel or
  // failure.
  int GenerateEnvironmentMap(CNode__* node, CString* names, bool* cubic);
  int GenerateCubeMap(CNode__* node, int size, CString* names);
  int GenerateSphereMap(CNode__* node, int size, int divisions, CString* names);
  // Bake Lights Onto Texture on the current Shape or on every face-set Shape
  // of the current group.
  void OnBakeLights();
  void OnUpdateBakeLights(CCmdUI* pCmdUI);
  int BakeShapeLights(CNode__* shape, int width, int height, double intensity, const CString& path);
  bool ScaleToTextureAspect(CNode__* node);
  void GeometryStep(CNode__* geometry) override { ScaleToTextureAspect(geometry); }
  // The axis-aligned orientation (quarter turns of the rotate edit frame)
  // nearest to the node's Transform, in its parent's frame.
  void FindNearestQuarterTurnFrame(CNode__* node, double* out);
  // Puts the rotation record onto the nearest quarter-turn orientation when
  // it is within 0.2 radians (not with Alt or rotation locks).
  bool SnapRotationToQuarterTurns(double* rotation, CNode__* node);
  // Whether the last dragged rotation was snapped (the feedback sounds
  // only when snapping begins).
  bool rotationSnapped = false;
  // Clamps to 0..1; above 0.99 the widget is hidden (unless the visibility
  // is kept) and its materials stay; otherwise it is shown (unless kept)
  // and every widget material but the "White" ones takes the transparency.
  void SetWidgetTransparency(double transparency, bool keepVisibility);
  // The widget settings applied to the freshly loaded widget models.
  void ApplyWidgetSettings();
  // The animation named "dance%d__" with the number in the dance model.
  CNode__* GetDanceAnimation(int number);
  // The number of consecutive dance animations from 0 (stored as the count).
  int CountDanceAnimations();
  // ---- 3-D text (studio/modelling) ----
  // One character's outlines from the letter font selected into the
  // context, appended to the list (see ReadLetterContours).
  int GetLetterContours(HDC dc, unsigned code, double& advance, int quality, CObList& contours, int& fillet,
                        double& filletSize);
  // One "Fillet" sweep per contour along its offset outline under the parent.
  void CreateLetterFillets(CObList& contours, bool front, CNode__* parent, const double* placement, double a,
                           double b, bool straight);
  // The text group of the record's text under the parent (the working group
  // when null); mode 0 final, 1 preview. Null when nothing could be built.
  CGroup* BuildText(CTextWizardData* record, const double* baseMatrix, double* out, CNode__* parent, int mode);
  // One line of letters under the parent, its pen start by the
  // justification of the measured line width (scene units); the line's
  // stored length and the whole text's compression narrow or spread it.
  // The animation node of the whole text (or null) starts the line's and
  // the letters' dances.
  CGroup* BuildTextLine(const CString& line, int lineNumber, HDC dc, double fontHeight, double lineWidth,
                        CTextWizardData* record, CNode__* parent, double lineOffset, CNode__* textAnimation,
                        double compression = 1.0);
  // Every Shape below the node takes the appearance of the source.
  void ApplyAppearanceToShapes(CNode__* node, CAppearance* source);
  // The node or its nearest ancestor that carries a text wizard record.
  CGroup* FindTextGroup(CNode__* node);
  // The text wizard at the point (new text) or on a text group (edit): the
  // font dialog unless skipped, the wizard with its preview in place of the
  // scene, then the text built on Finish. The new text group, or null. In
  // cookie-cutter mode one glyph picked from the installation's fonts is
  // the text, and no font dialog opens.
  CGroup* RunTextWizard(const double* point, CGroup* textGroup, bool skipFontDialog, bool cookieMode = false);
  // Tools > Extruded Shape Wizard: the next click in a view places a
  // cookie-cutter shape (tool mode 38).
  void OnExtrudedShapeWizard();
  // Reopens the wizard on a group that carries a text wizard record.
  void RegenerateText(CGroup* group);
  // Rebuilds the preview text from the open wizard's settings when they
  // changed.
  void UpdateTextWizardPreview(CVrmlView* previewView);
  // Tools > Regenerate 3D Text Wizard...
  void OnRegenerateTextWizard();
  void OnUpdateRegenerateTextWizard(CCmdUI* pCmdUI);
  // While the wizard runs: its sheet (a CTextWizard), the preview text group
  // and the document's own root, which the preview root replaces.
  CObject* m_pTextWizardSheet = nullptr;
  CGroup* m_pPreviewTextGroup = nullptr;
  CGroup* m_pSavedRoot = nullptr;
  void ShapeStep(CNode__* shape, int index, double number) override;

  // Set the first time a property sheet is made for the document.
  std::int32_t m_bPropertySheetCreated = 0;

  // ---- the view windows and the standard layouts ----
  enum StandardViewOrientation { kKeepViewOrientation = -1, kTopView = 0, kFrontView, kRightView, kIsometricView };
  // 0 one view, 1 top and front, 2 side and front, 3 four views.
  std::int32_t m_nLayoutKind = 3;
  // With a width or height below 1 the first view; otherwise the first view
  // at least that large, else the largest view with its frame resized to
  // the size plus its border; null without views.
  CView* GetViewOfSize(int width, int height);
  // 0 four views, 1 top and front, 2 side and front, any other value one view.
  void SetStandardLayout(int choice);
  // One view, or four views when there is one.
  void ToggleSingleView();
  void OnSingleFrontView();
  // Four Views, Top and Front, Side and Front.
  void OnFourViews();
  void OnTopAndFront();
  void OnSideAndFront();
  void OnUpdateStandardLayout(CCmdUI* pCmdUI);
  // Brings the ordinary 3-D views (not the cross-section or texture-
  // coordinate editors) to n: missing ones open as new windows on the
  // active view; surplus ones, in view order and never the active view,
  // lose their frames.
  void SetViewCount(int n);

  // ---- saved window layouts (layout_commands.cpp) ----
  // The current arrangement beside m_nLayoutKind: where the left and right
  // views meet (a fraction of the width), where the upper and lower ones
  // meet, whether the GUI windows (scene tree, property pages) are shown,
  // and the layout's second flag, kept and restored with it.
  double m_dSplitX = 0.5;
  double m_dSplitY = 0.5;
  std::int32_t m_bPropertyPagesShown = 1;
  std::int32_t m_nLayoutSecondFlag = 1;
  // The default layout that new documents take (slot 100), read from the
  // default layout file at construction.
  CLayoutData m_DefaultLayout;
  // Slots 0..5: SaveLayoutInto that slot's record; other values nothing.
  void SaveLayout(int slot);
  // Empties the record, copies the current arrangement into it and appends
  // one view set-up per 3-D view of the document, in view order.
  void SaveLayoutInto(CLayoutData* record);
  // Slots 0..5, or 100 for the default layout: RecallLayoutFrom that record.
  void RecallLayout(int slot);
  // The record's arrangement becomes the current one, the windows follow,
  // and the views take the record's set-ups pairwise (surplus records or
  // views are left alone).
  void RecallLayoutFrom(CLayoutData* record);
  // The view-dependent layer of the view number: among the scene's top-level
  // nodes, the group a Transform carries whose owning view is that number;
  // null when there is none, and for view number 0, which every ordinary
  // group carries.
  CGroup* FindViewLayerGroup(int viewNumber);
  // Every 3-D view updates its background layer; the views that have one
  // and their layers, in view order.
  void CollectViewLayers(std::vector<void*>& views, std::vector<CGroup*>& layers);
  void UpdateAllBackgroundLayers();
  // Slots 0..5 lose their view set-ups; any other value empties all six.
  void ClearLayouts(int slot);
  // The document's windows follow the current arrangement: other documents
  // step back, the ordinary views are brought to the kind's count, the GUI
  // windows shown or hidden, the view frames tiled.
  void ArrangeViewWindows();
  // The scene's viewpoints (kind 14) into m_ViewpointList, in walk order.
  void CollectViewpoints();
  // Writes the layout to the default layout file ("defaultLayout2.lyo");
  // false when it could not be written.
  bool SaveDefaultLayout(CLayoutData* layout);
  // The layout file's content: 1 and 131, then the layout record; on
  // loading the two numbers become the document's file marker and version.
  bool SerializeLayout(CArchive& ar, CLayoutData* layout);
  // The layout request left by a new document or a world file, served at
  // the next draw of a 3-D view: the default layout, or slot 5 (the file's
  // arrangement). True when a layout was recalled.
  bool ServeLayoutRequest();
  // Before a world file is written: slot 5 takes the current arrangement.
  void SaveLayoutForWorldFile();
  void OnSaveLayout(UINT id);
  void OnRecallLayout(UINT id);
  void OnSaveLayoutAsDefault();
  void OnResetOriginalLayout();
  void OnUpdateLayoutCommand(CCmdUI* pCmdUI);

  // ---- animation and H-Anim passes (start null: the root) ----
  // Gesture animations (1-8) lose AutoStart and loop and set their bit in
  // the returned mask; the walking animation loses AutoStart and loops.
  int PrepareGestureAnimations(CNode__* start = nullptr);
  // Behaviour entries on the sensor for the animations of gesture 1-8, the
  // walking animation for 9 (start) and for 10 (stop, action 1).
  void AttachGestureAnimationsToSensor(int gesture, CNode__* sensor, CNode__* start = nullptr);
  // Every animation sorts its keys by time.
  void SortAllAnimationKeys(CNode__* start = nullptr);
  // Whether any node has an H-Anim name.
  bool SceneHasHAnim(CNode__* start = nullptr);

  // ---- edit-mode toggles: Edit Cross Section, Edit Spine, Animation Timeline ----
  void OnEditCrossSection();
  void OnUpdateEditCrossSection(CCmdUI* pCmdUI);
  void OnEditSpine();
  void OnUpdateEditSpine(CCmdUI* pCmdUI);
  void ToggleAnimationTimeline();
  void OnUpdateAnimationTimeline(CCmdUI* pCmdUI);
  // Whether a cross-section editor view edits the Shape's Transform group.
  bool FindShapeCrossSectionView(CNode__* node);
  // The object that an interactive move, rotate or scale of the node
  // changes: the current vertebra of a spine being edited, the key being
  // edited, the mesh editor's working group, else the node's Transform.
  CNode__* GetTransformTarget(CNode__* node);
  // While the current animation node's keys are edited in the property
  // sheet: what the key values apply to; else null.
  CNode__* GetKeyEditTransformTarget();
  // The sweep or sculptured surface of a Shape in Edit Spine state, or null.
  static CNode__* SpineEditSweepOf(CNode__* node);
  int SpineEditCase();

  // ---- undo and redo ----
  // The state the caller fills, or null.
  CUndoState* PushUndoRecord(int image, int selectedImage, int stepKind);
  void RecordNodeCreate(CNode__* node);
  void RecordNodeDelete(CNode__* node);
  void RecordNodeEdit(CNode__* finish, CNode__* begin) override { RecordNodeEdit(finish, begin, false); }
  void RecordNodeEdit(CNode__* finish, CNode__* begin, bool subStep);
  void DiscardEditSnapshot();
  void RecordSkinEditorStep(CNode__* envelopeNode, bool entering);
  CString RecordMeshEditStep(CNode__* faceSet, int stepKind);
  // A detached copy for the edit bracket, and the serial of its place.
  CNode__* CopyNodeForUndo(CNode__* node, std::int32_t* placeSerial);
  void ApplyUndoState(CUndoState* state);
  void Undo();
  void Redo();
  // The common end of Undo and Redo: normal mode, tree and views refreshed.
  void EndReplay();
  bool CanUndo() const;
  bool CanRedo() const;
  void TrimRedoTail();
  void ClearUndoHistory();
  void JumpToHistoryStep(CUndoRecord* step);
  void RestoreNodeAfterUndo(std::int32_t serial);
  // The snapshot file name for the number; a negative number allocates one.
  CString MakeUndoFileName(int number);
  // Numbers the subtree from first; returns the next free number.
  std::int32_t NumberNodes(CNode__* start, std::int32_t first);
  void NumberChildren(CNode__* node, std::int32_t& counter);
  // The part entry of the node (CNode__::GetChildAt) with the number.
  CNode__* FindChildWithNumber(CNode__* node, std::int32_t number);
  CNode__* FindNodeByNumber(std::int32_t number, CNode__* start = nullptr);
  CNode__* FindChildByNumber(std::int32_t number);
  void SaveNodeNumbers(CNode__* start);
  void RestoreNodeNumbers(CNode__* start);
  // Keeps the Redo tolerance switch in step with the list.
  void UpdateRedoSwitch();

  // ---- node files (single-node archives) ----
  // Writes the node (flag 4: the node alone, no header) to a new file.
  bool SaveNodeSubtree(const char* path, int* hasOutsideDependencies, CNode__* node, unsigned flags);
  // Reads a node file (flag 4: one object); the node read, or null.
  CNode__* MergeWorldFile(const char* path, unsigned flags);
  // After a world file merged: unless flags 0x300 say otherwise, the key
  // data trimmed, the H-Anim helpers walk for flags 0x20/0x40, the merged
  // content selected, its files copied here and the textures reloaded; the
  // views redrawn and the active Background found again.
  void FinishWorldMerge(CNode__* root, const char* path, unsigned flags);
  // One object through the archive without a world-file header: loading
  // reads it into node, storing writes node (false without one). The
  // document's file marker and version are 1 and the current version while
  // it goes through.
  bool ArchiveSingleNode(CArchive& ar, CNode__*& node);
  // The mesh editor's state in a file of its own; false when the file
  // cannot be opened or made, or its content is unreadable.
  // Section 0 is the processor's own Serialize; 7 to 11 the mesh editor's sections.
  bool LoadMeshProcessorFile(const char* path, class CMeshProcessor* processor, int section = 0);
  bool SaveMeshProcessorFile(const char* path, class CMeshProcessor* processor, int section = 0);
  // A world archive of the installation's "stf" folder read into the
  // utility group; null when it is missing, empty or unreadable.
  CNode__* LoadIconModel(const char* name);

  // ---- the document's windows (window_commands.cpp) ----
  // 32847 "Float or Dock Tree Window": turns the scene-tree-shown setting
  // over and closes or opens the tree window with it.
  void OnShowSceneTree();
  void OnUpdateShowSceneTree(CCmdUI* pCmdUI);
  // Destroys the tree window and makes it again in the other form.
  void OnFloatOrDockTreeWindow();
  // 33143 "Undo/Redo History": closes an open history window, else opens one.
  void OnUndoHistory();
  void OnUpdateUndoHistory(CCmdUI* pCmdUI);
  // 33545 "Show GUI Windows": the property pages flag turns over, then the
  // windows follow the arrangement.
  void OnShowGuiWindows();
  void OnUpdateShowGuiWindows(CCmdUI* pCmdUI);

  // ---- file and document commands (file_commands.cpp) ----
  // 57602 Close: after the intro world a new world starts.
  void OnFileCloseWorld();
  // 57603 Save and 57604 Save As: live modes stop, the skin envelope editor
  // ends, the tool mode ends, then the framework saves.
  void OnFileSaveWorld();
  void OnFileSaveWorldAs();
  void OnUpdateFileSave(CCmdUI* pCmdUI);
  // 33014 List Dependent Files.
  void OnListDependentFiles();
  void OnUpdateListDependentFiles(CCmdUI* pCmdUI);
  // The dependent-file report of the subtree (the whole world for null),
  // with an optional heading; shown in the "World Data" window when it is
  // for the whole world or lists a file. Returns the report text.
  CString ListDependentFiles(CNode__* start, const char* heading = nullptr);
  // 32999 Generate AVI / Animated GIF.
  void OnGenerateMovie();
  // 33011 World Info: the title and comment, without an undo step or the
  // modified mark.
  void OnWorldInfo();
  void OnUpdateWorldInfo(CCmdUI* pCmdUI);
  // 32822 Regenerate Display.
  void OnRegenerateDisplay();
  // Every view's frame caption is renewed and the tree's caption follows.
  void SetTitle(LPCTSTR lpszTitle) override;
  // The scene tree window of the document: made when there is none;
  // destroyed and forgotten.
  void CreateSceneTree();
  void DestroySceneTree();
  // 33540 "Import Google Earth (.KML/.KMZ)...": the import dialog, then the
  // converter and the import of its scene (kml_import_dlg.cpp).
  void OnImportKml();
  // "Show Preview" of that dialog: converts with the preview options and
  // shows the scene in the previewer.
  void PreviewKml(class CKmlImportDlg* pDialog);

  // ---- publishing (studio/export/publish_file.cpp, studio/shell/publish_commands.cpp) ----
  // Writes the HTML page of a published file; its path, empty when it could
  // not be created.
  CString WriteHtmlWrapper(const char* publishedPath);
  // The whole scene as a scrambled ".zv3d" at the path (through the path
  // with "x" appended, removed afterwards) and its page; false, with
  // neither, when the export failed.
  bool PublishScrambledScene(const char* path);
  // The save dialog of a published file; on a chosen path the scene goes to
  // that path + suffix with the option bits. False (and an empty path) on
  // Cancel.
  bool ChoosePublishFile(CString& path, CNode__* root, std::uint32_t flags, const char* suffix);
  // 33507 Publish Options, 33506 Publish to File, 33045 Publish To Web,
  // 33555 Publish to Ostrela Gallery.
  void OnPublishOptions();
  void OnPublishToFile();
  void PublishToWeb();
  void OnPublishToGallery();
  // The upload wizard and the upload of the main file and the dependent
  // files; true when the results were shown.
  bool FtpUpload(const CString& mainFile, CStringList& files, bool binary, const char* localFolder, int reserved);
  // 33432 Export Other Format, 33431 Import Other Format (the outside
  // converter), 33504 Export Text to Clipboard, 33323 Import Inlines,
  // 33043 Visit our Web Site, 33541 Check for Updates.
  void OnExportOtherFormat();
  void OnImportOtherFormat();
  void OnExportTextToClipboard();
  void OnImportInlines();
  void OnVisitWebSite();
  void OnCheckForUpdates();
  // Exports a preview file beside the document and shows it in the previewer.
  void QuickPreview();
  // An image or movie file dropped at the screen point.
  void ApplyDroppedTexture(const CString& path, int screenX, int screenY, int movie);

  // ---- commands ----
  void OnEditDelete();
  void OnUpdateEditDelete(CCmdUI* pCmdUI);
  void OnEditUndo();
  void OnUpdateEditUndo(CCmdUI* pCmdUI);
  void OnEditRedo();
  void OnUpdateEditRedo(CCmdUI* pCmdUI);
  void OnEditDuplicate();
  void OnUpdateEditDuplicate(CCmdUI* pCmdUI);
  void OnInsertGroupBelow();
  void OnUpdateInsertGroupBelow(CCmdUI* pCmdUI);
  void OnInsertGroupAbove();
  void OnUpdateInsertGroupAbove(CCmdUI* pCmdUI);
  void OnShuffleUp();
  void OnShuffleDown();
  void OnUpdateShuffle(CCmdUI* pCmdUI);

  // ---- selection, clipboards, materials and view services ----
  // Every update handler of the document's commands starts here: disabled
  // while a simulation runs; checked and enabled when the command is the
  // sticky tool mode's. True when the handler is done.
  bool ApplyCommonCommandState(CCmdUI* pCmdUI);
  // Spine, key and envelope editing, the three modes the conditions ask.
  bool IsSpineEditing();
  bool IsKeyEditing();
  bool IsEnvelopeEditing() const { return skinEnvelopeRecord != nullptr; }
  // Whether the mesh editor has a pending sub-edit.
  bool IsMeshEditingBusy();
  // The newest node of the kind (0 any) in the selection history, the
  // current node first; the next such entry goes to second.
  CNode__* GetSelectedNode(CNode__** second = nullptr, int kind = 0);
  void StepHistoryBack();
  void StepHistoryForward();
  void SetWorkingGroup(CNode__* node);
  void ClearSelectionAndToolMode();
  void OnSelectPrevious();
  void OnSelectNext();
  void OnUpdateSelectPrevious(CCmdUI* pCmdUI);
  void OnUpdateSelectNext(CCmdUI* pCmdUI);
  void OnReselect();
  void OnUpdateReselect(CCmdUI* pCmdUI);
  void OnSelectParent();
  void OnUpdateSelectParent(CCmdUI* pCmdUI);
  void OnSetWorkingGroup();
  void OnUpdateSetWorkingGroup(CCmdUI* pCmdUI);
  void OnReparent();
  void OnAbort();
  void OnUpdateAbort(CCmdUI* pCmdUI);
  void OnHideSelected();
  void OnUpdateHideSelected(CCmdUI* pCmdUI);
  void OnShowAll();
  void OnUpdateShowAll(CCmdUI* pCmdUI);
  void OnHideAllButSelected();
  void OnUpdateHideAllButSelected(CCmdUI* pCmdUI);
  void OnLockGroup();
  void OnUpdateLockGroup(CCmdUI* pCmdUI);
  void OnProperties();
  void OnUpdateProperties(CCmdUI* pCmdUI);
  // Copy, Cut, Paste and the reference commands.
  void OnEditCopy();
  void OnUpdateEditCopy(CCmdUI* pCmdUI);
  void OnEditCut();
  // Cut, Delete, Reparent: a current node, no envelope editing, the mesh
  // editor not busy.
  void OnUpdateEditCut(CCmdUI* pCmdUI);
  void OnEditPaste();
  void OnUpdateEditPaste(CCmdUI* pCmdUI);
  void OnCreateReference();
  void OnUpdateCreateReference(CCmdUI* pCmdUI);
  void OnCreateGeometryReference();
  void OnUpdateCreateGeometryReference(CCmdUI* pCmdUI);
  // Writes the current node's subtree to the node clipboard file and puts
  // the marker on the system clipboard.
  void CopyNodeToClipboard();
  // The mesh editor pastes, or the Paste tool mode starts.
  void BeginPaste();
  // The world-file form of a subtree: the header, the palette and one top
  // group that carries the node's place; false when the node is a
  // reference to something outside it.
  bool WriteSubtreeArchive(CArchive& ar, int* hasOutsideDependencies, unsigned flags, CNode__* node);
  // The clipboard marker of this document ("C" or "D" in front).
  CString GetClipboardMarker(bool dependencies) const;
  // The appearance clipboard.
  void OnCopyAppearance();
  void OnUpdateCopyAppearance(CCmdUI* pCmdUI);
  void OnPasteAppearance();
  void OnUpdatePasteAppearance(CCmdUI* pCmdUI);
  void CopyAppearanceOf(CNode__* shape);
  void ReleaseAppearanceClipboard();
  void PasteAppearanceTo(CNode__* node) override;
  // The cross-section clipboard.
  // ---- the 2-D editors: cross-section and texture-coordinate editors ----
  // (cross_section_doc.cpp) The view whose cross-section editor edits the
  // node (the Transform group), and its working curve; null when none.
  CVrmlView* FindCrossSectionView(CNode__* node);
  CCurvePointArray* GetCrossSectionCurve(CNode__* node);
  // The view whose texture-coordinate editor record has that id, or null.
  CVrmlView* FindTexCoordEditorView(int editorId);
  // Brings the node's open editor to the front, else opens a new editor
  // window on a working curve loaded from the node's geometry.
  void OpenCrossSectionEditor(CNode__* node);
  // The node's open editor reloads its curve from the geometry.
  void ReloadCrossSectionCurve(CNode__* node);
  // Writes a working curve back into its geometry (a sculptured surface:
  // into the vertebra, null the current one); unless quiet the Shape is
  // current meanwhile and the views are updated.
  void ApplyCrossSectionCurve(CCurvePointArray* curve, bool quiet, CGroup* vertebra);
  void ApplyCrossSectionCurveOfNode(CNode__* node, bool quiet, CGroup* vertebra);
  // Applies (when asked), makes the Shape current and closes the editor.
  void CloseCrossSectionEditor(CCurvePointArray* curve, CVrmlView* view, bool apply);
  // A new curve-shaped geometry at the clicked world point, under the
  // working group, selected, current and open in the cross-section editor.
  CGroup* CreateExtrusionAt(const double* point);
  CGroup* CreateSculptureAt(const double* point);
  CGroup* CreateSweepAt(const double* point);
  CGroup* CreateRevolutionAt(const double* point);
  // Opens a texture-coordinate editor window on the face set (a Shape's
  // with a loaded current texture image), or brings its window forward.
  // The mesh editor opens its window with its processor, in editing (area
  // tool 0) or generation (1) mode.
  void OpenTexCoordEditor(CFaces* faces, int editorId, int callerValue, class CMeshProcessor* processor = nullptr,
                          int areaTool = 0);
  // What the next new view takes to become a 2-D editor (owned until then).
  CCurvePointArray* m_pPendingEditorCurve = nullptr;
  CTexCoordEditorData* m_pPendingTexEditor = nullptr;
  // The rectangle the last texture-coordinate editor had (left below right
  // when there is one), in the main window's client coordinates.
  CRect m_texEditorRect{0, 0, 0, 0};
  // The grid of the 2-D editors as the last editor left it (made on first
  // use, owned).
  CGridData* Get2DGrid();
  CGridData* m_p2DGrid = nullptr;
  // Drops what the editors left pending (the destructor).
  void ReleasePendingEditors();

  void CopyCrossSection();
  void PasteCrossSection();
  void OnUpdateCopyCrossSection(CCmdUI* pCmdUI);
  void OnUpdatePasteCrossSection(CCmdUI* pCmdUI);
  void CopyCrossSectionFromGeometry(CNode__* node = nullptr);
  void PasteCrossSectionTo(CNode__* node, bool strict);
  void OnCopyAnimationKeys();
  void OnPasteAnimationKeys();
  void OnUpdateAnimationKeys(CCmdUI* pCmdUI);
  // Materials of the palette.
  int DeleteMaterial(CNode__* material);
  // Runs the Material Editor on the library from a list index and returns
  // the index the dialog ends with, OK or Cancel; the index unchanged when
  // no editor is registered (the display-free build).
  int RunMaterialEditor(int index);
  // The LOD/Switch page's items: each change of the group is one undo step.
  // Add: an empty choice, made the current node and the active choice.
  // Delete: the active choice; whichChoice stays, or moves back by one when
  // it would lie past the last choice.
  void AddChoiceItem(CGroup* group);
  void DeleteChoiceItem(CGroup* group);
  bool IsMaterialInUse(CNode__* node, CNode__* material);
  void SetCurrentMaterial(CNode__* material) { m_pCurrentMaterial = material; }
  // Spine-editing targets.
  CNode__* GetKeyEditAnimation();
  int GetSpineKeyEditTargets(CNode__** sweep);
  CNode__* GetSelectedSpineEditSweep();
  CNode__* GetSpineEditSweep();
  // Spine fusion (studio/modelling): keeps every vertebra's transform
  // before a change of the current one (mode 1 relative to the current
  // vertebra, 2 only the scale, else the matrix) and spreads the change to
  // the following vertebrae afterwards (mode 1: delta is the current
  // vertebra's new matrix; 2: three scale factors; 3: nothing; else a
  // translation).
  // After the carrier of a PROTO instance moved: its bound channels are
  // written into the instance's fieldValues; true when one was set.
  bool SyncInstanceFieldValues(CGroup* carrier);
  // Lets the nodes that depend on the changed nodes of the map follow them
  // (the studio's idle time; the map is the application's).
  void PropagateModifiedNodes(CMapPtrToWord& modifiedNodes);
  // The frames of the views in a modal editing state come to the top.
  void RaiseModalViewFrames();
  void SaveSpineTransforms(CNode__* sweep, int mode);
  void FuseSpineTransforms(CNode__* sweep, const double* delta, int mode);
  std::vector<double> m_SpineFusionBuffer;
  // Selection navigation, tree and view commands.
  CNode__* GetChildLinkedNode(CNode__* group, int index);
  CNode__* KeyEditEntryNode();
  void OnSelectFirstChild();
  void OnSelectNextSibling() { SelectSibling(1); }
  void OnSelectPreviousSibling() { SelectSibling(-1); }
  void SelectSibling(int step);
  void OnUpdateSelectFirstChild(CCmdUI* pCmdUI);
  void OnUpdateSelectSibling(CCmdUI* pCmdUI);
  void OnTreeExpandCollapse(UINT id);
  void RefreshTreeItems(CNode__* node, bool itemOnly);
  void RebuildTreeItems(CNode__* node);
  void CopyTransform();
  void PasteTransform(int mask);
  void OnPasteTransformCommand(UINT id);
  // The number of ordinary views; with a list, the views in order.
  int GetViewsInOrder(CPtrList* list);
  void ZoomAllViews(CNode__* node);
  // The document's 3-D views (editor views included), in the order of the
  // document's view list.
  POSITION GetFirstVrmlViewPosition();
  CVrmlView* GetNextVrmlView(POSITION& pos);
  // The ordinary view to work with: the last active one, else the main
  // frame's active one, else the first; null without ordinary views.
  CVrmlView* GetActiveVrmlView();
  // Every ordinary view adapts its grid to the scene extent.
  void FitViewGridsToScene();
  // Shows or hides the history window, the scene tree and the property sheet.
  void SetToolWindowsVisible(bool show);
  // The window layout of browser simulation: every other view is hidden
  // (listed for the way back), the tool windows too, and with a top edge the
  // main window takes the screen below it; leaving shows them again and,
  // with the restore flag, puts the main window back.
  void EnterSimulationLayout(CPtrList* list, CVrmlView* view, CViewData* record, int top);
  void LeaveSimulationLayout(CPtrList* list, CVrmlView* view, CViewData* record, bool restore);
  // The main window's rectangle saved by the simulation layout, and whether
  // one is saved.
  CRect m_savedMainWindowRect;
  bool m_bMainWindowRectSaved = false;
  // The mesh editor page shows the coordinate (null clears its fields).
  void ShowMeshTexCoord(const double* uv);
  // The ordinary 3-D view that was active last (set by the views; only
  // compared, never followed without checking it is still a view).
  CVrmlView* m_pLastActiveView = nullptr;
  // With the list flag, fills the list with the ordinary 3-D views sorted by
  // left x 10000 + top of their window rectangles; their count either way.
  int ListVrmlViewsInScreenOrder(CObList* list, bool fillList);
  // What the views' gestures share: the grabbed part (-1 none, 0 translate,
  // 1 rotate, 2 scale) and axis of the manipulation widget, its drag and
  // start angles, the border state under the cursor (0 none, 1 view border,
  // 2 title bar) and the layout box's insets (left, top, right, bottom); a
  // border drag sets m_dSplitX/m_dSplitY.
  std::int32_t m_nGrabbedWidgetPart = -1;
  std::int32_t m_nGrabbedWidgetAxis = -1;
  double m_dWidgetDragAngle = 0.0;
  double m_dWidgetStartAngle = 0.0;
  // |t1| / |t0| of the widget scale drag under way.
  double m_dWidgetScaleRatio = 1.0;
  std::int32_t m_nBorderState = 0;
  std::int32_t m_layoutInsets[4] = {0, 0, 0, 0};
  CPtrList m_VrmlViewIteration{10};  // not owned
  void OnZoomAllViews();
  // Before a face set's embedded children are replaced: its bound children
  // and every embedded child elsewhere that USEs one of them lose the link.
  void DetachFaceSetUses(CNode__* faceSet);
  CNode__* FindFirstFog();
  CNode__* FindFirstViewpoint();
  CNode__* FindFirstNavigationInfo();
  void OnAnimationTimeFactor();
  // ---- scene simulation (studio/animation) ----
  // "Quick Preview" (Ctrl+F5): ends the live modes, then plays the scene on
  // the real clock; "Debug": the same, paused on the stepped clock.
  void OnQuickPreview();
  void OnDebugScene();
  // The animation wizards (studio/animation): Animate Selected Node and
  // Generate Animated Camera.
  void OnAnimateSelectedNode();
  void OnGenerateAnimatedCamera();
  void OnUpdateAnimationWizards(CCmdUI* pCmdUI);
  void StartQuickPreview();
  // The browser commands of a running simulation (speed, headlight, drag
  // mode, viewpoints, snapshot, Run/Step/Pause, step size, Restart,
  // Terminate) and their states; harmless without a simulation.
  void OnSimulationCommand(UINT id);
  void OnUpdateSimulationCommand(CCmdUI* pCmdUI);
  void SetWalkSpeedCommand(int speed);
  // "Create Viewpoint Node": a viewpoint at the simulation camera.
  CGroup* CreateViewpointAtCamera();
  void OnSelectMaster();
  void OnUpdateSelectMaster(CCmdUI* pCmdUI);
  // The nesting depth of behaviour firings (the indentation of log lines).
  std::int32_t m_nFiringDepth = 0;
  // Simulations of this document that exist.
  std::int32_t m_nRunningSimulations = 0;
  // The viewer's position as the simulation knows it.
  double m_ViewerPosition[3] = {0, 0, 0};
  // The document is the character test arena.
  std::int32_t m_bCharacterArena = 0;

  // ---- H-Anim character tools (studio/animation) ----
  // The humanoid enclosing the current node, or null.
  CHAnimHumanoid* GetCurrentHumanoid();
  // The current humanoid, else the scene's first one in walk order.
  CHAnimHumanoid* FindAnyHumanoid();
  // The skin envelope editor: one record, for one humanoid, while it runs.
  void SetSkinEnvelopeRecord(CSkinEnv* record);
  void StartSkinEnvelopeEditor(CHAnimHumanoid* humanoid);
  void TerminateSkinEnvelopeEditor();
  void ToggleSkinEnvelopeEditor(CHAnimHumanoid* humanoid);
  // The humanoid of the running envelope editor, or null.
  CNode__* SkinEditorHumanoid();
  // The envelope state words of the running editor (saved, or restored).
  void SaveSkinEnvelopeState(CDWordArray& words);
  void RestoreSkinEnvelopeState(CDWordArray& words);
  // 33383, 33384, 33448 and 33351 of the Character menu.
  void OnCharacterEnableSkinEnvelopeEditor();
  void OnUpdateCharacterEnableSkinEnvelopeEditor(CCmdUI* pCmdUI);
  void OnCharacterAutoInitSkinEnvelopes();
  void OnUpdateCharacterAutoInitSkinEnvelopes(CCmdUI* pCmdUI);
  void OnCharacterRebindSkinOffsets();
  void OnUpdateBindSkinToJoints(CCmdUI* pCmdUI);
  // Binds the skin below the humanoid to its joints by their envelopes.
  void BindSkinToJoints();

  // "Deform Skin as Joints Move" (33515): the skins of humanoids that an
  // animation keys follow their joints while the mode is on.
  void OnCharacterDeformSkin();
  void OnUpdateCharacterDeformSkin(CCmdUI* pCmdUI);
  void StartDeformSkinMode(CHAnimHumanoid* humanoid);
  void EndDeformSkinMode();
  // Makes a deform record for every bound humanoid that the animation
  // keys; the number of records made.
  int CollectDeformableSkins(CNode__* animation);
  // Removes every record; with restore each skin gets its points back.
  void ClearSkinDeformRecords(bool restore);
  CObject* FindSkinDeformRecord(CHAnimHumanoid* humanoid);
  void UpdateDeformedSkins();
  // The nearest joint above the node's owner-group Transforms, or null.
  CHAnimJoint* FindOwningJoint(CNode__* node);
  CObList* skinDeformRecords = nullptr;
  CObject* deformSkinPoseProc = nullptr;
  // Before the scene goes: the deform records, the deform mode's animation
  // and the envelope editor's record are dropped, the scene left alone.
  void ReleaseCharacterModes();

  // Scene walk 131: the joint's centre moves into its translation, the walk's
  // argument being the ancestor.
  void JointPlacementStep(CNode__* joint, std::intptr_t arg) override;

  // The whole-character commands: Generate Character Animation (33325),
  // the joint boxes (33339), Copy, Paste and Substitute Character (33330,
  // 33331, 33338), Paste Character Joint Limits (33340) and Create
  // Character (33342).
  void OnCharacterGenerateAnim();
  void OnUpdateCharacterGenerateAnim(CCmdUI* pCmdUI);
  void OnCharacterCreateJointBoxes();
  // Copy and Paste Character Animation (33326, 33327): an animation of a
  // humanoid's joints travels by joint name.
  void OnEditCopyCharacterAnim();
  void OnEditPasteCharacterAnim();
  void OnUpdateEditCharacterAnim(CCmdUI* pCmdUI);
  void OnEditCopyCharacter();
  void OnUpdateEditCopyCharacter(CCmdUI* pCmdUI);
  void OnEditPasteCharacter();
  void OnUpdateEditPasteCharacter(CCmdUI* pCmdUI);
  // Tool mode 43: the clicked world point places the clipboard character.
  void PlacePastedCharacter(const double* worldPoint);
  void OnEditSubstituteCharacter();
  void OnEditPasteCharacterJointLimits();
  void OnCharacterCreateCharacter();
  // Redirects the scene's references into the old character to the new
  // one's joints of the same H-Anim names.
  void RemapCharacterReferences(CHAnimHumanoid* oldHumanoid, CHAnimHumanoid* newHumanoid);
  void CopyJointLimitsByName(CHAnimHumanoid* target, CHAnimHumanoid* source);
  // The character clipboard file loaded into the group (for the load).
  CNode__* LoadCharacterClipboardInto(CGroup* workingGroup);

  // The avatar test arena (33157): the scene saved as the avatar, then a
  // new document built as the arena around it.
  void OnGenerateAvatarTestArena();
  void BuildAvatarTestArena();
  // Every animation of the gesture (9 the walk's start, 10 its stop) gets an
  // entry on the sensor; the number of entries made.
  int ConnectGestureSensor(CNode__* sensor, int gesture);
  static CString GetAvatarArenaFile();

  // Mirror Character (33405).
  void OnCharacterMirrorCharacter();
  void MirrorCharacter(CHAnimHumanoid* humanoid);
  void EditNodeNames(CNode__* node);
  void EditNodeMetadata(CNode__* node);
  // The Tools commands: the file head's component levels and metadata
  // pairs, and the three editors of the current node (nothing without one).
  void OnEditComponentLevels();
  void OnEditHeaderMetadata();
  void OnEditNodeNames();
  void OnEditExportedNodes();
  void OnEditNodeMetadata();
  void OnUpdateCurrentNodeTool(CCmdUI* pCmdUI);
  static constexpr UINT kCmdEditComponentLevels = 33610;
  // Generic ROUTE nodes replaced during the upgrade, deleted after its walk.
  std::vector<CNode__*> m_ReplacedGenericRoutes;
  static constexpr UINT kCmdEditHeaderMetadata = 33611;
  static constexpr UINT kCmdEditNodeNames = 33612;
  static constexpr UINT kCmdEditExportedNodes = 33613;
  static constexpr UINT kCmdEditNodeMetadata = 33614;
  // The tool bar's layout drop-down: 0..3 arrange the views with that
  // layout; its view drop-down: the active view shows the standard view of
  // the index (0 left, 1 front, 2 right, 3 top, 4 bottom, 5 back). Other
  // indexes, and either while a simulation runs, do nothing.
  void OnLayoutDrop(int index);
  void OnViewDrop(int index);
  // The help page of the property page or the node; opened by OpenHelpPage.
  CString GetHelpPageForNode(const char* pageName);
  void ShowHelpForNode(const char* pageName);
  void OpenHelpPage(const char* pageName);
  void OnHelp() { OpenHelpPage(nullptr); }
  bool FontStyleToLogFont(LOGFONT* font, const char* family, int style, double size);

  // The identity of the document in the clipboard marker: a number unique
  // to the document for the program's lifetime.
  static std::uint32_t NextDocumentSerial();
  const std::uint32_t m_nDocumentSerial = NextDocumentSerial();
  // The appearance clipboard: a Shape whose Appearance holds the copies; its
  // material is kept as a reference of its own, cleared when the material
  // is deleted from the palette.
  CShape* m_pAppearanceClipboard = nullptr;  // owned
  CNode__* m_pAppearanceClipboardMaterial = nullptr;
  std::uint8_t m_bAppearanceClipboardFull = 0;
  std::int32_t m_bHideAllButSelected = 0;
  CPtrList m_ViewOrder{10};  // not owned

  // ---- the document's editing state ----
  CDocumentPanels* m_pPanels = nullptr;  // not owned
  std::uint8_t m_bCurrentNodeChanged = 0;
  CObList m_SelectionHistory{10};  // not owned
  POSITION m_posSelectionHistory = nullptr;
  CNode__* m_pCopySource = nullptr;
  CNode__* m_pCurrentAnimation = nullptr;
  // The key clipboard of the animation page: an animation and one of its
  // keys (the animation is looked up in the scene before it is used).
  CNode__* m_pKeyClipboardAnimation = nullptr;
  std::int32_t m_nKeyClipboardKey = -1;
  // Set while the timeline's scrub slider is dragged.
  std::int32_t m_bScrubbing = 0;
  CNode__* m_pTrackedNode = nullptr;
  CObList m_ViewpointList{10};  // not owned
  CNode__* m_pPreviewNode = nullptr;
  std::int32_t m_nPreviewWidget = -1;
  std::int32_t m_nPreviewAxis = -1;
  CNode__* m_pHighlightNode = nullptr;
  std::uint8_t m_bSceneChanged = 0;
  CObject* m_pPendingPick = nullptr;  // owned
  // Set by the edit recorder when an edit was stored that no step records.
  std::int32_t m_bUnrecordedEdit = 0;
  // The undo list, its position, the replay mode (0, 1 undo, 2 redo).
  CUndoList* m_pUndoList;
  POSITION m_posUndo = nullptr;
  std::int32_t m_nUndoMode = 0;
  std::int32_t m_bUndoBusy = 0;
  // The edit-bracket copy (detached, owned) and the serial of its place.
  CNode__* m_pEditSnapshot = nullptr;
  std::int32_t m_nEditSnapshotPlace = 0;
  // Where undo puts an edited node back: its place among the siblings.
  std::int32_t m_nEditSnapshotIndex = -1;

  // ---- external PROTO interfaces, Inline contents, PROTO expansion ----
  // Loads the PROTO that the declaration's urls name (tried in order; "#"
  // names the PROTO, else the file's first): its interface, and unless
  // keepOldBody its body, replace the declaration's. Whether one was found.
  bool LoadExternProtoInterface(CGenericNode* declaration, bool keepOldBody);
  // The loading walk's step for one node: an EXTERNPROTO declaration loads
  // its interface, an Inline its content; others are left alone.
  bool ResolveQueuedNode(CNode__* node);
  void RouteCleanUp(CNode__* node) override;
  // Whether the node is the root or lies below it.
  bool ContainsNode(CNode__* node);
  // Loads every EXTERNPROTO and Inline below the root (the scene for null).
  void RefreshExternalContent(CNode__* root);
  void OnRefreshExternalContent();
  // The idle processing of the application's resolve queue; whether any
  // node was loaded (the views are then redrawn).
  bool ProcessResolveQueue();
  // The PROTO names of a library file, by scanning its lines or by loading it.
  void GetProtoNamesInFile(const char* path, CStringList& names, bool byLoading);
  // The document's path relative to the export path; empty without a path.
  CString GetSourcePathFor(const CString& exportPath);
  // One fieldValue per interface field of the declaration (no value for
  // node-typed fields).
  void AddDefaultFieldValues(CGenericNode* instance, CGenericNode* declaration);
  // Marks every instance of the PROTO for a new expansion.
  void MarkProtoInstancesStale(const CString& protoName);
  // The file a url names, read against the folder of the file that named
  // the node (see external_content.cpp); empty when there is none.
  CString ResolveExternalUrl(CNode__* namer, const CString& url);
  // Imports the file a url names as a detached, temporary scene, unless it
  // is being loaded further up already; the opened path goes out.
  CNode__* ImportExternalFile(CNode__* namer, const CString& url, CString& openedPath);
  // While one lives, the file counts as being loaded: urls are read against
  // its folder and it is not loaded again further down.
  class LoadingFileScope {
   public:
    LoadingFileScope(CVrmlDoc* doc, const CString& path);
    ~LoadingFileScope();
    LoadingFileScope(const LoadingFileScope&) = delete;
    LoadingFileScope& operator=(const LoadingFileScope&) = delete;

   private:
    CVrmlDoc* m_doc;
  };
  std::vector<std::string> m_LoadingFiles;
  // Counts the EXTERNPROTO interfaces and Inline contents loaded.
  int m_nExternalLoads = 0;
  CString m_strLastImportFolder;
  // Marks the subtree internal (and kept out of the scene tree when asked).
  void MarkSubtreeInternal(CNode__* root, bool alsoNoTree);
  // Gives every Shape below the root a copy of its material, kept in the list.
  void CopyExpansionMaterials(CObList& copies, CNode__* root);
  // The interface of the instance's declaration (a "ProtoDeclare", else an
  // "ExternProtoDeclare" of its name); its body goes out.
  CGenericNode* FindProtoDeclarationParts(CGenericNode* instance, CGenericNode** body);
  // The first ancestor (or the node) that is not internal and is a child node.
  CNode__* FindSelectableAncestor(CNode__* node);
  // The node's fields for the route and binding pages: display texts
  // ("event: type {access}", without the braces when compact) and the
  // parallel imported-node names, types, access types and event names.
  // Direction -1 all, 0 senders, 1 receivers. Unless compact, the lists
  // (but the imported names) are emptied first.
  void ListNodeFields(CNode__* node, const char* typeName, CStringList& display, CStringArray& imported,
                      CStringArray& types, CStringArray& access, CStringArray& events, int direction, bool compact);
  bool FindEventFieldType(CNode__* node, const char* typeName, const char* eventName, CString& type, CString& access);
  // Carries a renamed interface field over to the fieldValues and routes of
  // the PROTO's instances and the IS records of its body.
  void RenameProtoField(CGenericNode* declaration, const char* oldName, const char* newName);
  // A "field" node under the parent with name, accessType, type and value.
  CGenericNode* NewFieldDeclaration(CNode__* parent, const char* name, const char* type, const char* access,
                                    const char* value);
  // A "field" node "NewField<n>" of the access type and type last chosen.
  CGenericNode* AddFieldDeclaration(CNode__* parent);
  // A "fieldValue" of the instance ("NewFieldValue" and an empty value by default).
  CGenericNode* AddFieldValueNode(CGenericNode* instance, const char* name, const char* value);
  // What a click in a 3-D view makes in tool modes 46 (Script), 47 and 52
  // (PROTO and EXTERNPROTO declaration), 48 (instance), 49 (ROUTE) and 55
  // (USE): under the working group, selected as a new node and current.
  CNode__* CreateScriptAt(const double* point);
  CNode__* CreateProtoDeclarationAt(const double* point, bool external);
  CNode__* CreateProtoInstanceAt(const double* point);
  CNode__* CreateRouteAt(const double* point);
  CNode__* CreateUseAt(const double* point);
  // Command 33512 "Append fieldValue" (a PROTO instance current) and 33482
  // Add field declaration (a generic node current).
  void OnAppendFieldValue();
  void OnAddFieldDeclaration();
  // Command 33511 Tools > Edit Proto Bindings...: the Proto Binding dialog
  // on the enclosing PROTO declaration; afterwards its instances are rebuilt.
  void OnEditProtoBindings();
  void EditProtoBindings(CNode__* node, CNode__* restore);
  // Command 33536 Tools > Proto Generation Wizard...: the protos collected
  // in the wizard's file dialog (its "Create All Field Values" check kept in
  // the settings) become EXTERNPROTO declarations (a known url reuses its
  // declaration) with one instance each; the number of instances made.
  void OnProtoGenerationWizard();
  int GenerateProtoInstances(const std::vector<CString>& files, bool setAllDefaults);
  DECLARE_MESSAGE_MAP()

 private:
  // The end of OnNewDocument: the intro demo is shown by the first new
  // document only (the application's setting is cleared), a scene that holds
  // only the logo world counts as unmodified, and the document is activated.
  BOOL FinishNewDocument();
  // The destructor's own steps: deletes the undo snapshot files and
  // activates another open document of the same template.
  void ReleaseDocumentFiles();
};

// The generic nodes of the type below start appended to the list: deep,
// anywhere below (start included); else only those held directly in start's
// node fields. The first of them, or null.
CGenericNode* FindGenericNodesBelow(CNode__* start, const char* typeName, CObList& list, bool deep);
// For a reference that points at or into a node being replaced: the node of
// the replacement to point at instead, the replacement's part of the same
// type (or kind) and ordinal, or the first such part when the node has no
// place; the replacement itself when it has none. Null without both.
CNode__* MapIntoReplacement(CNode__* node, CNode__* replacement);

// The part of the path after its last "/" or "\\"; the whole path when it
// has none.
void FileNameFromPath(CString& out, const char* path);
// Changes the name to the next candidate of a unique-name search (attempt
// 0, 1, 2 ...): Box9 -> Box10 style counting, Box99 -> Box910; above 5000
// attempts one random lowercase letter is appended.
void AddUniqueSuffix(CString& name, int attempt);
// The temporary file that carries copied nodes (kind 0), an H-Anim avatar
// (1) or an H-Anim behaviour (2), in the studio's private temporary folder.
CString GetClipboardTempFile(int kind);
// Whether the transform target's three scale factors agree within 1e-7.
bool IsUniformScale(CNode__* target);
// The text of the hover hint of a manipulation widget's axis.
CString AxisDragHint(int operation, int axis);
// The children of a grouping node (its linked node) that show one axis of a
// manipulation widget: while showing, only those whose DEF name ends with
// the axis letter (level 0 "X", 1 "Y", 2 "Z") stay visible; otherwise all
// are made visible.
void ShowLodLevels(CNode__* node, int level, bool show);
// Sets the H-Anim name of a joint, site, humanoid or segment; whether it changed.
bool SetHAnimNodeName(CNode__* node, const char* name);
// Whether a behaviour entry may target the node (the pick filter of trigger
// targets).
bool IsNodeTriggerable(CNode__* node);
// Whether the node can be an end of a ROUTE: not a ROUTE, a reference or a
// USE instance, nor a field or a part of a PROTO declaration.
bool IsRoutableNode(CNode__* node);

// ---- external content and PROTO expansion helpers ----
// The new-field defaults of this run: the field name, access type and type
// last used by the field pages and the field parameters dialog.
extern CString g_lastFieldName;
extern CString g_lastAccessType;
extern CString g_lastFieldType;
// Older names of the last two (an empty text reads as the default).
extern CString& g_strLastFieldAccessType;
extern CString& g_strLastFieldType;
// Advances a name's numeric suffix: none gets "0", a last digit below 9 is
// incremented, a 9 after a digit below 9 carries into it, any other 9
// becomes "10" (newFieldName9 -> newFieldName10).
void IncrementNameSuffix(CString& name);
// The last used field name; with makeUnique its suffix first advances in
// place (the stored default changes).
CString GetLastFieldName(bool makeUnique);
// IS bindings may go from the first access type to the second.
bool CanConnectAccessTypes(const char* first, const char* second);
// Appends an IS record to the node (marked changed).
CIsConnect* AddIsConnectRecord(CNode__* node, const char* nodeField, const char* protoField);
// Takes the record out of the node's list (not deleted); whether it was there.
bool RemoveIsConnect(CNode__* node, CIsConnect* record);
// The node or its nearest generic ancestor whose type (mode 0), DEF name (1)
// or containerField (2) is the text.
CGenericNode* FindGenericAncestor(CNode__* node, const char* text, int mode);
// The node's resolved linked node, or that node's carrier.
CNode__* GetTopCarrier(CNode__* node);
// Appends the node to the application's resolve queue.
void QueueResolve(CNode__* node);
// The PROTO names of a library file by its lines ("PROTO " at a line start).
void ScanProtoNamesInFile(const char* path, CStringList& names);
// 0 translation, 1 rotation, 2 scale, 3 center, -1 otherwise.
int TransformFieldIndex(const char* field);
// Clears the record's sync flag unless its node field is a transform channel.
void CheckTransformSync(CIsConnect* record);
// The channels of the Transform's IS records that are synchronised; with an
// instance only those the instance gives a fieldValue, recorded in its
// carrier's bound bits and names when asked.
int CollectTransformIsMask(CGroup* group, CGenericNode* instance, bool record);
// Writes one interface field's value (the instance's, else the declared
// default) into the copy below the carrier.
void ApplyInterfaceField(CVrmlDoc* doc, CGenericNode* instance, CNode__* copy, CNode__* declaration);
// The value goes to the first node field bound to the PROTO field in walk
// order; whether one was found.
bool ApplyProtoFieldValue(CVrmlDoc* doc, CNode__* root, const char* protoField, CField* value);
bool ApplyIsValueToChildren(CVrmlDoc* doc, CNode__* node, const char* protoField, CField* value);

// The current document: the document of the main frame's active view (asked
// of the window layer through the installed query), else the document that
// was activated last; null when there is none.
CVrmlDoc* GetCurrentDocument();
using ActiveViewDocumentQuery = CVrmlDoc* (*)();
ActiveViewDocumentQuery SetActiveViewDocumentQuery(ActiveViewDocumentQuery query);

// The Spine Fusion choice while a spine is edited: -1 Forward, 0 Off (also
// without a property sheet or a spine being edited), 1 Back.
int GetSpineFusionMode(CVrmlDoc* document = GetCurrentDocument());
// After a grouping node's transform changed from the old matrix to the new
// one: an enclosing PROTO instance updates its bound field values.
void NotifyTransformChanged(CNode__* node, const double* newMatrix, const double* oldMatrix, int mode, int flags,
                            CVrmlDoc* document = GetCurrentDocument());
// The mesh editor page's sphere-of-influence shape slider (0-100); 0 without
// a property sheet or that page.
int GetSphereOfInfluenceShape(CVrmlDoc* document = GetCurrentDocument());

// The mesh editor's state (studio/modelling), each neutral without a node
// property sheet: the face set being edited and the working group of the
// edit (else null); the texture-coordinate mapping (2 generation off, else
// Plane -2, Cylinder -5, Sphere -4, Env Sphere -1, Map Pixel to Vert -3);
// the edit mode (0 no edit, 1 edit mesh, 2 and 3 the sphere of influence
// moving vertices or only the sphere, 4 texture-coordinate generation); the
// display flags (bit 0 Wireframe, bit 1 Solid; 0 without an edit).
CNode__* GetMeshEditNode();
CNode__* GetMeshEditGroup();
int GetTexCoordMappingCode();
int GetMeshEditMode();
int GetMeshDisplayFlags();

// The window layer's Material Editor, registered by one static object.
using MaterialEditorRunner = int (*)(CVrmlDoc* document, int index);
struct MaterialEditorRegistration {
  explicit MaterialEditorRegistration(MaterialEditorRunner runner);
};
