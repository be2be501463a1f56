// Document commands on the current Shape's geometry: Mirror, Enable Mesh
// Editor with its confirmations and conversions, Convert To Nurbs Surface,
// the "ifs edit" commands forwarded to the mesh processor, and the mesh
// editor's state as the rest of the studio asks for it.
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/ifs_edit_dlg.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"

namespace {

// Carries out the document's commands on the geometry of the current Shape and answers questions
// about the mesh editor's state. The property sheet holds that state, so the queries go through it
// and fall back to fixed values when there is none. Commands that need a face set or NURBS surface
// convert the geometry first and then read it again from the Shape, since conversion may replace
// it. Editing commands go to the CMeshProcessor of the geometry in edit, apart from a few that
// belong to the sheet or its mesh page.
CNodePropSheet* PropertySheet() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_pPropSheet : nullptr;
}

// Returns null unless the node is a Shape that has geometry, so callers can use m_pGeometry
// without another test.
CShape* CurrentShapeWithGeometry(CNode__* node) {
  if (!node || node->m_nNodeKind != kNodeShape) return nullptr;
  auto* shape = static_cast<CShape*>(node);
  return shape->m_pGeometry ? shape : nullptr;
}

// True for an extrusion, sweep or sculpture with a surface type other than 0. It looks only at the
// type and does not tell whether the NURBS record is current.
bool IsNurbsExtrusion(CNode__* geometry) {
  if (!geometry) return false;
  const int kind = geometry->m_nNodeKind;
  return (kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture) &&
         static_cast<CExtrusion*>(geometry)->m_surfaceType != 0;
}

// The processor of the face set in edit, or null without an edit.
CMeshProcessor* EditProcessor() {
  // The edit node may be the Shape or the geometry itself, so a Shape is first replaced by its
  // geometry.
  CNode__* node = GetMeshEditNode();
  if (node && node->m_nNodeKind == kNodeShape) node = static_cast<CShape*>(node)->m_pGeometry;
  auto* geometry = node ? dynamic_cast<CGeo*>(node) : nullptr;
  return geometry ? geometry->m_meshProcessor : nullptr;
}

// The "ifs edit" command ids.
enum : UINT {
  kCmdTexCoordEditor = 33286, kCmdSphereOfInfluence = 33287, kCmdPopFace = 33288, kCmdRemoveVertex = 33289,
  kCmdDeleteAdjacent = 33290, kCmdDeleteSelected = 33291, kCmdRefineAll = 33292, kCmdRefineAdjacent = 33293,
  kCmdRefineSelectedEdges = 33294, kCmdRefineSelectedTriangles = 33295, kCmdRefineInSphere = 33296,
  kCmdDeselectAll = 33297, kCmdIncreaseSubdivisions = 33298, kCmdDecreaseSubdivisions = 33299,
  kCmdBreakAway = 33312, kCmdCopySelected = 33313, kCmdCopyIntoNew = 33314, kCmdFillGaps = 33315,
  kCmdCreateTriangle = 33316, kCmdForcePlanar = 33317, kCmdMergeCoplanar = 33355, kCmdTurnEdge = 33359,
  kCmdMergeIgnoringAttributes = 33377, kCmdMergeKeepingAttributes = 33378, kCmdSelectAllVertices = 33381,
  kCmdTexCoordGeneration = 33382, kCmdInvertSelected = 33403, kCmdMirrorSelected = 33404
};

}  // namespace

// ------------------------------------------------------------ editor state

CNode__* GetMeshEditNode() {
  // A non-null result is also this file's test for an edit in progress.
  CNodePropSheet* sheet = PropertySheet();
  return sheet ? sheet->IsMeshEditing() : nullptr;
}

CNode__* GetMeshEditGroup() {
  if (!PropertySheet()) return nullptr;
  CVrmlDoc* doc = GetCurrentDocument();
  return doc && doc->m_pPanels ? doc->m_pPanels->MeshEditGroup() : nullptr;
}

int GetTexCoordMappingCode() {
  CNodePropSheet* sheet = PropertySheet();
  // Without a property sheet the code is 2, not 0 as in the neighbouring queries.
  return sheet ? sheet->GetTexGenMode() : 2;
}

int GetMeshEditMode() {
  CNodePropSheet* sheet = PropertySheet();
  return sheet ? sheet->GetMeshEditMode() : 0;
}

int GetMeshDisplayFlags() {
  CNodePropSheet* sheet = PropertySheet();
  // The sheet's flags count only during an edit; otherwise they read as 0.
  return sheet && sheet->IsMeshEditing() ? sheet->GetMeshDisplayFlags() : 0;
}

// ------------------------------------------------------------------ Mirror

void CVrmlDoc::OnMirror() {
  CShape* shape = CurrentShapeWithGeometry(m_pCurrentNode);
  if (!shape) return;
  StopLiveModes();
  CMirrorDlg dialog(this, shape);
  // Mirroring in a plane negates the axis perpendicular to it: YZ negates x, XZ negates y and XY
  // negates z. The arguments must therefore keep this order.
  dialog.m_applyMirror = [](CVrmlDoc* doc, CMirrorDlg& values, CNode__* node) {
    if (doc)
      doc->ApplyMirror(values.m_bMirrorYZ != 0, values.m_bMirrorXZ != 0, values.m_bMirrorXY != 0, values.m_bCopy != 0,
                       node);
  };
  dialog.DoModal();
}

void CVrmlDoc::OnUpdateMirror(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(!IsEnvelopeEditing() && CurrentShapeWithGeometry(m_pCurrentNode) != nullptr);
}

void CVrmlDoc::ApplyMirror(bool negateX, bool negateY, bool negateZ, bool copy, CNode__* node) {
  if (!node) {
    // The mesh editor's selected triangles.
    if (CMeshProcessor* processor = EditProcessor()) {
      const int axes[3] = {negateX ? 1 : 0, negateY ? 1 : 0, negateZ ? 1 : 0};
      processor->MirrorSelectedTriangles(axes, copy ? 1 : 0);
    }
    // A null node ends here even when no edit is running, so the current Shape is never mirrored
    // in its place.
    return;
  }
  CShape* shape = CurrentShapeWithGeometry(node);
  if (!shape) return;
  // An existing face set is used as it is, any other geometry converted.
  if (!ConvertShapeToFaces(shape, 1)) return;
  // The Shape is passed on, not its geometry, because the conversion above may have put a new face
  // set in it.
  MirrorFaceSet(shape, negateX, negateY, negateZ, copy);
}

bool CVrmlDoc::MirrorFaceSet(CNode__* node, bool negateX, bool negateY, bool negateZ, bool /*copy*/) {
  CShape* shape = CurrentShapeWithGeometry(node);
  // Works only on a face set; for other geometry, or with no axis chosen, it returns false and
  // changes nothing.
  if (!shape || shape->m_pGeometry->m_nNodeKind != kNodeFaces) return false;
  if (!negateX && !negateY && !negateZ) return false;
  auto* faces = static_cast<CFaces*>(shape->m_pGeometry);
  const bool negate[3] = {negateX, negateY, negateZ};
  auto mirror = [&](double* values, int count) {
    // Counts are in triples, and a null array is passed over, so a face set without normals needs
    // no special case. With x and y negated, (1, 2, 3) becomes (-1, -2, 3).
    for (int i = 0; values && i < count; ++i)
      for (int k = 0; k < 3; ++k)
        if (negate[k]) values[3 * i + k] = -values[3 * i + k];
  };
  mirror(faces->m_points, faces->m_pointCount);
  // Given normals are mirrored with the points, or the lighting would show
  // the faces as they were.
  mirror(faces->m_normals, faces->m_normalCount);
  const int planes = (negateX ? 1 : 0) + (negateY ? 1 : 0) + (negateZ ? 1 : 0);
  // An odd number of reflections reverses the winding of the faces, so the ccw flag is flipped to
  // keep the same side in front. Two reflections amount to a half turn and leave it alone.
  if (planes % 2 == 1) faces->SetCcw(faces->m_ccw ? 0 : 1);
  // The coordinates were changed in place, so the mesh has to be marked stale and the Shape's
  // caches dropped before the views are redrawn.
  faces->m_meshStale = 1;
  faces->SetModified(1);
  shape->InvalidateCaches();
  RefreshPropertySheet();
  RedrawAllViews(0);
  return true;
}

// ------------------------------------------------------ Enable Mesh Editor

void CVrmlDoc::OnEnableMeshEditor() {
  CNodePropSheet* sheet = PropertySheet();
  // The command is a toggle: during an edit it only stops the editor, whatever node is current.
  if (GetMeshEditNode()) {
    if (sheet) sheet->StopMeshEditing();
    return;
  }
  StopLiveModes();
  CShape* shape = CurrentShapeWithGeometry(m_pCurrentNode);
  if (!shape) return;
  CNode__* geometry = shape->m_pGeometry;
  const int kind = geometry->m_nNodeKind;
  CString type, question;
  geometry->GetTypeName(type, 0);
  // Tested before the node kind, because a NURBS extrusion still has the kind of an extrusion and
  // would otherwise be turned into a face set.
  if (IsNurbsExtrusion(geometry)) {
    question.Format("This operation will convert your %s Node into a NurbsSurface.\nShall we proceed?",
                    type.GetString());
    // Declining leaves the geometry as it is. The tool mode is ended only after consent and before
    // the conversion replaces what it may be working on.
    if (AfxMessageBox(question, MB_YESNO) != IDYES) return;
    EndToolMode(false);
    ConvertShapeToNurbsSurface(shape);
  } else if (kind != kNodeFaces && kind != kNodeNurbsSurface) {
    question.Format("This operation will convert your %s Node into an IFS\nShall we proceed?", type.GetString());
    if (AfxMessageBox(question, MB_YESNO) != IDYES) return;
    EndToolMode(false);
    ConvertShapeToFaces(shape, 1);
  }
  // A geometry that gave no mesh stays as it was: there is nothing to edit.
  if (!shape->m_pGeometry ||
      (shape->m_pGeometry->m_nNodeKind != kNodeFaces && shape->m_pGeometry->m_nNodeKind != kNodeNurbsSurface))
    return;
  SetCurrentNode(shape, true);
  // The sheet is fetched again here, after the conversion and the change of current node, instead
  // of relying on the pointer from the top.
  if ((sheet = PropertySheet())) sheet->StartMeshEditing();
  RedrawAllViews(0);
}

void CVrmlDoc::OnPopupEnableMeshEditor() {
  // Unlike the menu command, this one does nothing without a current Shape that has geometry, not
  // even stop a running edit.
  if (!CurrentShapeWithGeometry(m_pCurrentNode)) return;
  if (GetMeshEditNode()) {
    if (CNodePropSheet* sheet = PropertySheet()) sheet->StopMeshEditing();
    return;
  }
  StopLiveModes();
  OnEnableMeshEditor();
}

void CVrmlDoc::OnUpdateEnableMeshEditor(CCmdUI* pCmdUI) {
  // When the common rules have already settled the item's state, nothing here may override it.
  if (SettleCommonCommandState(pCmdUI)) return;
  // The menu item also waits for the skin envelope editor to end.
  const bool envelopeBlocks = pCmdUI->m_nID != 33235 && IsEnvelopeEditing();
  pCmdUI->Enable(!envelopeBlocks && CurrentShapeWithGeometry(m_pCurrentNode) != nullptr);
  // The check mark shows a running edit, which the same command would then stop.
  pCmdUI->SetCheck(GetMeshEditNode() ? 1 : 0);
}

void CVrmlDoc::StopMeshEditorOnClose() {
  if (!GetMeshEditNode()) return;
  if (CNodePropSheet* sheet = PropertySheet()) sheet->StopMeshEditing();
}

// ------------------------------------------------- Convert To Nurbs Surface

void CVrmlDoc::OnConvertToNurbsSurface() {
  CShape* shape = CurrentShapeWithGeometry(m_pCurrentNode);
  // Converts without the question that Enable Mesh Editor asks, and only for NURBS extrusions.
  if (!shape || !IsNurbsExtrusion(shape->m_pGeometry)) return;
  StopLiveModes();
  ConvertShapeToNurbsSurface(shape);
}

void CVrmlDoc::OnUpdateConvertToNurbsSurface(CCmdUI* pCmdUI) {
  // Unavailable as long as the simulation state is anything but 0.
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  CShape* shape = CurrentShapeWithGeometry(m_pCurrentNode);
  pCmdUI->Enable(shape && IsNurbsExtrusion(shape->m_pGeometry));
}

// ------------------------------------------------------- "ifs edit" items

void CVrmlDoc::OnIfsEditCommand(UINT id) {
  // Subdivision steps go to the property sheet and so do not need a mesh processor. Increase
  // passes 1 and decrease passes -1.
  if (id == kCmdIncreaseSubdivisions || id == kCmdDecreaseSubdivisions) {
    if (CNodePropSheet* sheet = PropertySheet()) sheet->StepSubdivisions(id == kCmdIncreaseSubdivisions ? 1 : -1);
    return;
  }
  if (id == kCmdTexCoordEditor || id == kCmdSphereOfInfluence) {
    // The mesh page's own toggles.
    CNodePropSheet* sheet = PropertySheet();
    // The cast gives null when the page is absent or of another type, and the command is then
    // dropped.
    if (auto* page = sheet ? dynamic_cast<CIFSEditDlg*>(sheet->Page(kPageIFSEdit)) : nullptr) {
      if (id == kCmdTexCoordEditor)
        page->ToggleTexCoordEditor();
      else
        page->ToggleSphereOfInfluence();
    }
    return;
  }
  CMeshProcessor* processor = EditProcessor();
  // From here on every command works on the geometry in edit, and without one it is ignored.
  if (!processor) return;
  switch (id) {
    // The argument chooses what is refined: 0 everything, 1 adjacent triangles, 2 selected edges,
    // 3 the sphere, 4 selected triangles. These numbers do not follow the order of the command
    // ids.
    case kCmdRefineAll: processor->Refine(0); break;
    case kCmdRefineAdjacent: processor->Refine(1); break;
    case kCmdRefineSelectedEdges: processor->Refine(2); break;
    case kCmdRefineInSphere: processor->Refine(3); break;
    case kCmdRefineSelectedTriangles: processor->Refine(4); break;
    case kCmdDeselectAll: processor->DeselectAll(); break;
    case kCmdSelectAllVertices: processor->SelectAll(0); break;
    case kCmdCopySelected: processor->CopySelectedTriangles(0); break;
    case kCmdForcePlanar: processor->ForcePlanar(); break;
    // Delete and pop each serve two commands through their argument: 1 deletes adjacent triangles
    // and 0 the selected ones, while PopFaces takes 1 for breaking away.
    case kCmdDeleteAdjacent: processor->DeleteTriangles(1); break;
    case kCmdDeleteSelected: processor->DeleteTriangles(0); break;
    case kCmdPopFace: processor->PopFaces(0); break;
    case kCmdBreakAway: processor->PopFaces(1); break;
    case kCmdRemoveVertex: processor->RemoveSelectedVertices(); break;
    case kCmdTurnEdge: processor->TurnEdges(); break;
    case kCmdInvertSelected: processor->InvertSelectedTriangles(); break;
    case kCmdMirrorSelected: processor->OpenMirrorDialog(); break;
    case kCmdCopyIntoNew: processor->CopyIntoNewFaceSet(); break;
    case kCmdFillGaps: processor->FillGaps(); break;
    case kCmdCreateTriangle: processor->CreateTriangle(); break;
    case kCmdMergeCoplanar: processor->MergeCoplanarFaces(); break;
    // The argument 1 merges vertices at the same place whatever their attributes, 0 keeps the
    // attributes in account.
    case kCmdMergeIgnoringAttributes: processor->MergeCollocatedVertices(1); break;
    case kCmdMergeKeepingAttributes: processor->MergeCollocatedVertices(0); break;
    case kCmdTexCoordGeneration: processor->ToggleTexGen(); break;
    default: break;
  }
}

void CVrmlDoc::OnUpdateIfsEditCommand(CCmdUI* pCmdUI) {
  // With an edit running the processor decides the state of each item; without one they are all
  // disabled.
  if (CMeshProcessor* processor = EditProcessor())
    processor->OnUpdateCommand(pCmdUI);
  else
    pCmdUI->Enable(FALSE);
}
