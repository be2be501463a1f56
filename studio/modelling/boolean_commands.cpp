// Tools > Boolean Operations: Extraction, Intersection and Union of the last
// two selected Shapes, through the Boolean Operation dialog and the mesh
// processor's boolean engine.
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// The dialog's output choice, kept while the studio runs.
int g_booleanOutput = 0;

}  // namespace

void CVrmlDoc::OnBooleanExtraction() { RunBooleanCommand(0); }
void CVrmlDoc::OnBooleanIntersection() { RunBooleanCommand(2); }
void CVrmlDoc::OnBooleanUnion() { RunBooleanCommand(3); }

void CVrmlDoc::OnUpdateBooleanCommand(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(!IsEnvelopeEditing());
}

void CVrmlDoc::RunBooleanCommand(int initialChoice) {
  StopLiveModes();
  EndToolMode(false);
  CNode__* second = nullptr;
  CNode__* node1 = GetSelectedNode(&second, kNodeShape);
  CNode__* node2 = second;
  // The current node is also the newest entry of the selection history: the
  // second operand is the newest other Shape selected before it.
  if (node1 && node2 == node1 && node1 == m_pCurrentNode) {
    node2 = nullptr;
    for (POSITION pos = m_SelectionHistory.GetTailPosition(); pos;) {
      auto* entry = static_cast<CNode__*>(m_SelectionHistory.GetPrev(pos));
      if (entry && entry != node1 && entry->m_nNodeKind == kNodeShape) {
        node2 = entry;
        break;
      }
    }
  }
  if (!node1 || !node2 || node1 == node2 || node1->m_nNodeKind != kNodeShape || node2->m_nNodeKind != kNodeShape) {
    AfxMessageBox("The Boolean Operator will work on the last two Shape Nodes\nthat have been seletected.");
    return;
  }
  CBooleanDlg dialog;
  dialog.m_operation = initialChoice;
  dialog.m_output = g_booleanOutput;
  dialog.m_node1Label = GetNodeLabel(node1);
  dialog.m_node2Label = GetNodeLabel(node2);
  if (dialog.DoModal() != IDOK) return;
  g_booleanOutput = dialog.m_output;
  CNode__* a = node1;
  CNode__* b = node2;
  int operation = 0, output = dialog.m_output;
  switch (dialog.m_operation) {
    case 0:  // node 1 cuts node 2: the output refers to the exchanged operands
      a = node2;
      b = node1;
      if (output == 1 || output == 2) output = 3 - output;
      break;
    case 1:
      break;
    case 2:
      operation = 2;
      break;
    default:
      operation = 1;
      break;
  }
  EndToolMode(true);
  CFaces* facesA = ConvertShapeToFaces(a, 0);
  CFaces* facesB = ConvertShapeToFaces(b, 0);
  if (!facesA || !facesB) return;
  BeginWaitCursor();
  int result = 0;
  {
    CMeshProcessor processor(this);
    result = processor.RunBooleanOperation(facesA, facesB, operation, output);
  }
  if (result) {
    RedrawAllViews(0);
    SetCurrentNode(output == 2 ? b : a);
  } else {
    AfxMessageBox("Could Not Perform Boolean Operation");
  }
  EndWaitCursor();
}
