// What the document asks of the windows that show it: the 3-D views, the
// node property sheet, the scene tree, the Undo/Redo History window, the
// status bar and the mesh and skin-envelope editors. The window layer
// installs an implementation in the document; without one (the display-free
// build, tests) every call does nothing and every question answers no.
#pragma once

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cstring.h"

class CNode__;
class CUndoRecord;

class CDocumentPanels {
 public:
  virtual ~CDocumentPanels() = default;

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

  // ---- the node property sheet ----
  virtual bool HasPropertySheet() { return false; }
  // Creates the sheet for the node; false when it could not be created.
  virtual bool CreatePropertySheet(CNode__* /*node*/) { return false; }
  virtual void SheetApplyToNode(CNode__* /*node*/) {}
  virtual void SheetLoadFromNode() {}
  virtual int SheetActivePageCode() { return 0; }
  virtual void SheetSetEditMode(int /*pageCode*/) {}
  // The shape whose mesh the sheet's mesh page edits, or null.
  virtual CNode__* SheetMeshEditNode() { return nullptr; }
  virtual void SheetStopMeshEditing() {}
  // The mesh editor deletes its selected elements; false when it has none.
  virtual bool SheetDeleteMeshSelection() { return false; }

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

  // ---- the Undo/Redo History window ----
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
};
