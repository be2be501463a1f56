// What the document asks of the windows that show it: the 3-D views, the
// node property sheet, the scene tree, the Undo/Redo History window, the
// status bar and the mesh and skin-envelope editors. The window layer
// installs an implementation in the document; without one (the display-free
// build, tests) every call does nothing and every question answers no.
#pragma once

#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"

class CCurvePointArray;
class CGenericNode;
class CNode__;
class CNodeKeyData;
class CUndoRecord;
class CView;

// The number of ordinary views that a layout kind shows (0 one view, 1 and 2
// two, 3 four).
inline int ViewCountOfLayoutKind(int kind) { return kind == 0 ? 1 : kind == 3 ? 4 : 2; }

class CDocumentPanels {
 public:
  virtual ~CDocumentPanels() = default;
  // The document is being destroyed: its windows close and the panels
  // leave it (and go, when the document owns them).
  virtual void DocumentDestroyed() {}

  // ---- the 3-D views ----
  // Invalidates every view (flag bit 0 leaves texture-coordinate editors out).
  virtual void RedrawAllViews(int /*flags*/) {}
  // Every ordinary view redraws the whole scene at its next paint.
  virtual void MarkViewsForFullRedraw() {}
  // Each texture-coordinate editor redraws with the hint and each ordinary
  // view not in a special mode draws the node with the hint and extra value.
  virtual void DrawNodeInViews(CNode__* /*node*/, int /*hint*/, int /*extra*/) {}
  // Stops the hover timers of all views.
  virtual void StopHoverTimers() {}
  // Closes the views in a special mode whose subject lies inside the subtree
  // and unbinds views bound to a viewpoint inside it.
  virtual void ReleaseViewsOf(CNode__* /*subtree*/) {}

  // ---- the view windows and their arrangement ----
  // The document's views in order (null past the last one).
  virtual CView* ViewAt(int /*index*/) { return nullptr; }
  // The size of a view's client area.
  virtual CSize ViewClientSize(int /*index*/) { return CSize(0, 0); }
  // Moves a view's child frame to 0, 0 and gives it the size, keeping its
  // place in the z-order.
  virtual void PlaceViewFrame(int /*index*/, int /*width*/, int /*height*/) {}
  // Lays the view frames out after the document's layout kind; the document
  // has brought its ordinary 3-D views to the kind's count before, and
  // nothing is placed when the count still differs.
  virtual void ArrangeViewWindows() {}
  // The active view, or null; whether a view is a cross-section or
  // texture-coordinate editor (not an ordinary 3-D view).
  virtual CView* ActiveView() { return nullptr; }
  virtual bool IsEditorView(CView* /*view*/) { return false; }
  // Opens one more window on the active view (the framework's New Window
  // command, 0xE130, with the active view as the one being duplicated).
  virtual void OpenWindowOnActiveView() {}
  // Destroys the view's frame window.
  virtual void DestroyViewFrame(CView* /*view*/) {}
  // Every ordinary 3-D view i (not the cross-section or texture-coordinate
  // editors; i below count) takes the active view's zoom and view matrix as
  // they were before the first change, recomputes its projection, turns to
  // the standard orientation orientations[i] (StandardViewOrientation; -1
  // keeps its own) and updates its camera.
  virtual int OrdinaryViewCount() { return 0; }
  // Brings the frames of the views in a modal editing state (the
  // cross-section and texture-coordinate editors) to the top of the window
  // order, without moving, sizing or activating them.
  virtual void RaiseModalViewFrames() {}
  virtual void ApplyStandardViews(const int* /*orientations*/, int /*count*/) {}

  // ---- the node property sheet ----
  virtual bool HasPropertySheet() { return false; }
  // Destroys the application's property sheet when there is one.
  virtual void DestroyPropertySheet() {}
  // Creates the sheet for the node (null: an empty sheet) as a child of the
  // main frame, or with its own style when it floats, loads the node and
  // makes the main frame active again; a sheet that could not be created is
  // deleted again and the answer is false.
  virtual bool CreatePropertySheet(CNode__* /*node*/) { return false; }
  // The application's floating-sheet setting.
  virtual bool IsPropertySheetFloating() { return false; }
  virtual void SheetApplyToNode(CNode__* /*node*/) {}
  // The document's current node changed: the sheet shows the new one.
  virtual void SheetShowNode(CNode__* /*node*/) {}
  // An undo or redo ended: a page activation it deferred is carried out.
  virtual void SheetRestoreActivePage() {}
  // A page of the sheet got its window: the sheet may need more room.
  virtual void SheetPageMade() {}
  virtual void SheetLoadFromNode() {}
  virtual int SheetActivePageCode() { return 0; }
  // The edit mode of the sheet's active page; -1 without a sheet, or, when
  // thisDocumentOnly, while the sheet shows another document.
  virtual int SheetEditMode(bool /*thisDocumentOnly*/) { return -1; }
  virtual void SheetSetEditMode(int /*pageCode*/) {}
  // The shape whose mesh the sheet's mesh page edits, or null.
  virtual CNode__* SheetMeshEditNode() { return nullptr; }
  virtual void SheetStopMeshEditing() {}
  // The mesh editor deletes its selected elements; false when it has none.
  virtual bool SheetDeleteMeshSelection() { return false; }
  // Shows or hides the mesh editor's tool bar.
  virtual void ShowMeshEditBar(bool /*show*/) {}

  // ---- the edit modes: cross-section editor, Edit Spine, key editing ----
  // Whether a 2-D cross-section editor view edits the shape's Transform group.
  virtual bool HasCrossSectionEditorOf(CNode__* /*shape*/) { return false; }
  // Closes the frame of that cross-section editor view.
  virtual void CloseCrossSectionEditorOf(CNode__* /*shape*/) {}
  // The sheet opens the cross-section editor for the Shape it shows.
  virtual void SheetOpenCrossSectionEditor() {}
  // The sheet's Edit Spine state: 1 or more turns it on, a negative value
  // off, 0 toggles.
  virtual void SheetSetSpineEditing(int /*value*/) {}
  // Makes the animation page active and toggles its timeline (key editing).
  virtual void SheetToggleTimeline() {}
  // The animation node whose keys the animation page edits, or null.
  virtual CNode__* SheetKeyEditAnimation() { return nullptr; }
  // While the animation page edits keys: a scene change since the last
  // capture is stored into the current key (the views ask before they draw
  // the animation's key path).
  virtual void SheetCaptureKeyIfPending() {}
  // The animation page's current animated-node entry while it edits keys.
  virtual CNodeKeyData* SheetKeyEditEntry() { return nullptr; }
  // While the animation page edits keys, makes the entry of the node current.
  virtual void SheetSelectAnimatedNode(CNode__* /*node*/) {}
  // The Spine Fusion choice of the sweep's page, or of the animation page
  // while a spine key is edited: -1 Forward, 0 Off, 1 Back.
  virtual int SheetSpineFusionMode() { return 0; }
  // The mesh editor page's sphere-of-influence shape slider (0-100), 0
  // without that page.
  virtual int SheetSphereOfInfluenceShape() { return 0; }
  // The mesh editor page shows the texture coordinate (u, v), or clears its
  // fields for null; nothing unless that page is active.
  virtual void SheetShowMeshTexCoord(const double* /*uv*/) {}
  // The working curve of an open cross-section editor of the node's
  // Transform group, or null.
  virtual CCurvePointArray* CrossSectionEditorCurveOf(CNode__* /*node*/) { return nullptr; }
  // Non-zero when the animation page edits keys with the spine of an
  // animated sweep or sculptured surface, which goes to *sweep.
  virtual int SheetSpineKeyEditTargets(CNode__** /*sweep*/) { return 0; }
  // What the animation page's key values apply to: the current vertebra of
  // an animated sweep in Edit Spine state, else the Transform group of the
  // animated node of the current key; null when keys are not edited.
  virtual CNode__* SheetKeyEditTarget() { return nullptr; }
  // The editors' state kept in a node around an undo step. The animation
  // page's timeline window: its scroll value and its frame window's screen
  // rectangle (left, top, right, bottom); false when the page has none.
  virtual bool SheetTimelineWindowState(int& /*scroll*/, int* /*frame4*/) { return false; }
  virtual void SheetSetTimelineWindowState(int /*scroll*/, const int* /*frame4*/) {}
  // While the animation page edits keys: the current animated-node index,
  // key index, spine-editing and cross-section-editing flags and current
  // spine-point index, in that order.
  virtual void SheetKeyEditPosition(int* /*values5*/) {}
  virtual void SheetSetKeyEditPosition(const int* /*values5*/) {}
  // The sweep page's current vertebra and spine point.
  virtual void SheetSpinePosition(int& /*vertebra*/, int& /*spinePoint*/) {}
  virtual void SheetSetSpinePosition(int /*vertebra*/, int /*spinePoint*/) {}
  // The multi-texture page's current layer.
  virtual int SheetTextureLayer() { return 0; }
  virtual void SheetSetTextureLayer(int /*layer*/) {}
  // The animation page's own status text; false when it has none.
  virtual bool SheetStatusText(CString& /*text*/) { return false; }
  // The mesh editor: its working group (null when it has none), the
  // texture-transform drag mode of the Texture page (0 none) and its status
  // text (false when no mesh is open).
  virtual CNode__* MeshEditGroup() { return nullptr; }
  virtual int TextureDragMode() { return 0; }
  virtual bool MeshEditorStatusText(CString& /*text*/) { return false; }
  // The running simulation's status text; false when none runs.
  virtual bool SimulationStatusText(CString& /*text*/) { return false; }

  // ---- the scene tree ----
  virtual bool HasSceneTree() { return false; }
  virtual void TreeSelectNode(CNode__* /*node*/) {}
  virtual void TreeRemoveNode(CNode__* /*node*/) {}
  virtual void TreeAddSubtree(CNode__* /*node*/) {}
  // Refreshes the items of the subtree (the whole scene for null).
  virtual void TreeRefreshItems(CNode__* /*node*/, int /*flags*/) {}
  // After a world file was read: the tree window opens when the file said
  // the document had one.
  virtual void ShowSceneTreeIfWanted() {}
  // The document's window commands: whether they are locked (a browser
  // simulation runs), the scene-tree-shown setting and its toggle (the tree
  // window goes or comes with it), and floating or docking the tree.
  virtual bool WindowCommandsLocked() { return false; }
  virtual bool SceneTreeShown() { return false; }
  virtual void ToggleSceneTree() {}
  virtual void FloatOrDockTree() {}
  // Makes the document's scene tree window when it has none; destroys it
  // and forgets it.
  virtual void OpenSceneTree() {}
  virtual void CloseSceneTree() {}
  // The modeless "World Data" window with the text.
  virtual void ShowWorldData(const CString& /*text*/) {}
  // The document's title changed: the view frames renew their captions and
  // the scene tree window's caption becomes the title base.
  virtual void TitleChanged() {}

  // Shows or hides the history window, the scene tree window and the
  // property sheet together.
  virtual void SetToolWindowsVisible(bool /*show*/) {}
  // Closes the scene tree and the history window.
  virtual void CloseToolWindows() {}

  // ---- the Undo/Redo History window ----
  virtual bool HasUndoHistory() { return false; }
  // Closes the window when it is open, else opens it.
  virtual void ToggleUndoHistory() {}
  virtual void HistoryAddStep(CUndoRecord* /*step*/) {}
  virtual void HistoryRemoveStep(CUndoRecord* /*step*/) {}
  // Marks the step as the current one (null: every step undone).
  virtual void HistorySelectStep(CUndoRecord* /*step*/) {}
  virtual void HistoryRefreshStep(CUndoRecord* /*step*/) {}

  // ---- the status bar and the cursor ----
  virtual void ShowStatusText(const CString& /*text*/) {}
  // When the main frame's active view is a 3-D view, it sets the mouse
  // cursor of the current tool mode.
  virtual void SetViewCursorForToolMode() {}

  // ---- the mesh editor and the skin-envelope editor ----
  // Starts the mesh editor on the shape's face set; false when it did not start.
  virtual bool StartMeshEditor(CNode__* /*shape*/) { return false; }
  // Whether the shape's face set has a mesh processor.
  virtual bool HasMeshProcessor(CNode__* /*shape*/) { return false; }
  // Reads a mesh-editor snapshot file of the kind back into the processor.
  virtual bool LoadMeshSnapshot(CNode__* /*shape*/, const CString& /*file*/, int /*kind*/) { return false; }
  // The humanoid of the open skin-envelope editor, or null.
  virtual CNode__* SkinEditorHumanoid() { return nullptr; }
  virtual void TerminateSkinEditor() {}
  // Starts the editor for the humanoid; false when it did not start.
  virtual bool StartSkinEditor(CNode__* /*humanoid*/) { return false; }
  // The envelope state words (saved, or restored from the list).
  virtual void SaveEnvelopeState(CDWordArray& /*words*/, bool /*restore*/) {}

  // ---- the PROTO dialogs ----
  // Runs the Proto Binding dialog modally on the "ProtoDeclare" node, the
  // focus node's item selected first; false when there is no window layer.
  virtual bool RunProtoBindingDialog(CGenericNode* /*declaration*/, CNode__* /*focus*/) { return false; }
  // Runs the Proto Generation Wizard's file dialog from the initial path;
  // true only when its own OK ended it, with the collected "path#proto"
  // references and the "Create All Field Values" flag (in: its start value).
  virtual bool RunProtoWizard(const CString& /*initialPath*/, CStringList& /*entries*/, bool& /*setAll*/) {
    return false;
  }
};
