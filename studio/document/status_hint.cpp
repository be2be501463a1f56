// The status-bar hint: layout and demo prompts, the running simulation's,
// the skin-envelope editor's, the prompt of the tool mode that waits for its
// click, the spine being edited, the previewed and selected nodes, the
// property sheet's and mesh editor's texts, "Ready", and the hint of a
// hovered widget axis. The main frame shows the text through the document's
// panels.
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"

namespace {

// The prompt of a tool mode; null for modes without one.
const char* ToolModePrompt(int mode, int groupSubtype) {
  // The subtype matters only in mode 17: subtype 8 there gives the Collision prompt, and a subtype
  // without its own case, such as 5, gives the plain Group one.
  switch (mode) {
    case 1: return "Pick first corner of the zoom rectangle";
    case 2: return "Click in the a view to start dynamic rotation";
    case 7: return "Select the new Working Group";
    case 11: return "Place the new box";
    case 12: return "Place the new cylinder";
    case 13: return "Place the new cone";
    case 14: return "Place the new sphere";
    case 15: return "Place the new extrusion";
    case 16: return "Place the new revolution";
    case 17:
      switch (groupSubtype) {
        case 1: return "Place the new Anchor Node";
        case 2: return "Place the new Billboard Node";
        case 8: return "Place the new Collision Node";
        case 12: return "Place the new ScreenGroup Node";
        default: return "Place the new Group Node";
      }
    case 18: return "Place the new InLine node";
    case 19: return "Place the new group";
    case 20: return "Place the new sound node";
    case 21: return "Place the new light node";
    case 22: return "Place a Reference to the Clipboard Contents";
    case 23:
    case 53: return "Place a copy of the Clipboard Contents";
    case 24: return "Place the new swept surface";
    case 25: return "Place the new sculpted surface";
    case 26:
    case 44: return "Place the new sensor node";
    case 27: return "Place the new animation node";
    case 28: return "Select the node that you want to Animate";
    case 29:
      return "Select the Node that gets Triggered (Animation, Sound, Light, Switch, Viewpoint, Group, or Backgrond)";
    case 30: return "Place the new LOD node";
    case 31: return "Place the new background node";
    case 32: return "Click and Drag to Pan View";
    case 33: return "Pick the new origin location for the 2D Cross Section";
    case 34:
    case 45: return "Place new Text";
    case 38: return "Place new Cookie Cutter Shape";
    case 39: case 40: case 41: case 42: return "Place the new H-Anim Node";
    case 43: return "Place a copy of the H-Anim Avatar from the Clipboard";
    case 46: return "Place the new Script Node";
    case 47:
    case 52: return "Place the new ProtoDeclaration";
    case 48: return "Place the new ProtoInstance Node";
    case 49: return "Place the new ROUTE";
    case 50: return "Place the new Node";
    case 51: return "Select the Node that sends or receives the Route";
    case 54: return "Place a Reference to the Geometry in the Clipboard";
    case 55: return "Place the new USE of a Node";
    case 56: return "Select the Node that will be Used";
    // Null, not an empty string: ComposeStatusText tests the pointer, and without a prompt its
    // text stays empty so that the later sources get their turn.
    default: return nullptr;
  }
}

// The place of a vertebra in the sweep's spine; -1 when it is not there.
int VertebraIndex(CSweep* sweep, CNode__* vertebra) {
  // The step in the loop header runs after GetNext has moved on, so the index still belongs to the
  // node just compared. Places count from 0: the third vertebra of the spine gives 2.
  int index = 0;
  for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos; ++index)
    if (sweep->m_spine.GetNext(pos) == vertebra) return index;
  return -1;
}

}  // namespace

// The last choice of each chain takes every other value, so an unexpected operation reads as
// scaling and an unexpected axis as Z. Operation 1 with axis 2 gives "Click and Drag to Rotate
// about the Z axis".
CString AxisDragHint(int operation, int axis) {
  const char* what = operation == 0 ? "Translate along the" : operation == 1 ? "Rotate about the" : "Scale along the";
  const char* name = axis == 0 ? "X" : axis == 1 ? "Y" : "Z";
  CString text;
  text.Format("Click and Drag to %s %s axis", what, name);
  return text;
}

// The order of the tests is the priority of the sources: the first one with something to say wins.
// Layout modes and the demo return at once; the envelope, tool and preview texts are gathered in
// one string; the caller's text counts only when that string is empty, and the selection or
// "Ready" comes last.
CString CVrmlDoc::ComposeStatusText(const char* given) {
  if (m_nLayoutMode == 1) return "Click and Drag to Modify Window Layout";
  if (m_nLayoutMode == 2) return "Click to active View";
  if (m_bIntroDemo) return "Press Any Key to Terminate Demo.  Drag Cursor to walk around";
  CString text;
  // On a false answer the same string is used further down, so whatever the panels wrote into it
  // before refusing would pass for a prompt.
  if (g_nSimulationState == 2 && m_pPanels && m_pPanels->SimulationStatusText(text)) return text;
  if (skinEnvelopeRecord) {
    if (m_pCurrentNode)
      text = "Edit Envelope to Assign Mesh Vertices to Joints: Selected Envelope: " + GetNodeLabel(m_pCurrentNode);
    else
      text = "Select and Edit Envelopes to Assign Mesh Vertices to Joints";
  } else if (const char* prompt = ToolModePrompt(ToolMode, m_nNextGroupSubtype)) {
    text = prompt;
  }
  // Looked up once for two uses: naming a previewed vertebra here, and the current vertebra near
  // the end when nothing is previewed.
  auto* spineSweep = static_cast<CSweep*>(SpineEditSweepOf(m_pCurrentNode));
  // A widget index of 0 or more means that a widget axis is hovered; that case waits for
  // AxisDragHint below.
  if (m_pPreviewNode && m_nPreviewWidget < 0) {
    if (spineSweep) {
      // Format replaces the string, so during spine editing a tool prompt gives way to the
      // vertebra text, whereas the other branch appends to it.
      text.Format("%s:  Editing Spine. Previewed Vertebra # %d", GetNodeLabel(m_pCurrentNode).GetString(),
                  static_cast<int>(VertebraIndex(spineSweep, m_pPreviewNode)));
    } else {
      // With mode 11 this yields "Place the new box;  Previewed Node: " and the label.
      if (!text.IsEmpty()) text += ";  ";
      text += "Previewed Node: " + GetNodeLabel(m_pPreviewNode);
    }
  }
  if (!text.IsEmpty()) return text;
  // An empty string counts as no text, just like null, and leaves the choice to the sources below.
  if (given && *given) return given;
  // The widget index serves as the operation, in the order of the widget models: 0 translate, 1
  // rotate, 2 scale.
  if (m_nPreviewWidget >= 0) return AxisDragHint(m_nPreviewWidget, m_nPreviewAxis);
  const bool sheet = m_pPanels && m_pPanels->HasPropertySheet();
  if (sheet && m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeTProc && m_pPanels->SheetStatusText(text))
    return text;
  if (spineSweep) {
    text.Format("%s:  Editing Vertebra # %d", GetNodeLabel(m_pCurrentNode).GetString(),
                spineSweep->GetCurrentVertebraIndex());
    return text;
  }
  if (m_pPanels && m_pPanels->SheetMeshEditNode() && m_pPanels->MeshEditorStatusText(text)) return text;
  if (m_pCurrentNode) return "Selected Node: " + GetNodeLabel(m_pCurrentNode);
  return "Ready";
}

// The given text is not stored. It competes in this one composition, and the next update without
// it goes back to the document's own state. Without panels nothing is composed.
void CVrmlDoc::UpdateStatusBar(const char* text) {
  if (m_pPanels) m_pPanels->ShowStatusText(ComposeStatusText(text));
}

void CVrmlDoc::SetStatusText(const char* text) { UpdateStatusBar(text); }
