// The browser commands of a running simulation, as the document's message
// map reaches them: walking speed, headlight, drag mode, viewpoints,
// Straighten, snapshot, Create Viewpoint Node, Run, Step, Pause, step size,
// Restart and Terminate; and Select Master beside them.
#include "platform/mfc/cmdtarget.h"
#include "studio/animation/scene_simulator.h"
#include "studio/animation/simulation_dialogs.h"
#include "studio/document/node_matrices.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

// The speed ids run without a gap from 32939 to 32943, and the handlers subtract the first to get
// a speed: 32941 gives 2. An id moved out of this run would break the command and its check mark
// alike.
constexpr UINT kHeadlight = 32938, kSpeedVerySlow = 32939, kSpeedVeryFast = 32943;
constexpr UINT kWalk = 32954, kSlide = 32966, kLook = 32965, kExamine = 33015;
constexpr UINT kPrevious = 32960, kNext = 32961, kCurrent = 32962, kStraighten = 32963, kTerminate = 32964;
constexpr UINT kRun = 32976, kStep = 32977, kPause = 32978, kStepSize = 32979, kRestart = 32984;
constexpr UINT kSnapshot = 33000, kCreateViewpoint = 33166;

// Returns the mode number that SetDragMode stores and UpdateCamera switches on. The callers also
// use the -1 as the test for "not a drag command", so no mode may be negative.
int DragModeOf(UINT id) {
  switch (id) {
    case kWalk: return 0;
    case kSlide: return 1;
    case kLook: return 2;
    case kExamine: return 3;
    default: return -1;
  }
}

}  // namespace

// The dialog works on a copy of the step size, so Cancel leaves the simulation's value as it was.
void CSceneSimulator::EditStepSize() {
  CStepSizeDlg dialog;
  dialog.m_dStepSize = m_dStepSize;
  if (dialog.DoModal() == IDOK) m_dStepSize = dialog.m_dStepSize;
}

void CVrmlDoc::SetWalkSpeedCommand(int speed) {
  if (g_pSceneSimulator) g_pSceneSimulator->SetSpeed(speed);
}

// Speed and drag commands are recognised first by range and by DragModeOf; the rest go through the
// switch. Without a running simulator each command is ignored.
void CVrmlDoc::OnSimulationCommand(UINT id) {
  CSceneSimulator* sim = g_pSceneSimulator;
  if (!sim) return;
  if (id >= kSpeedVerySlow && id <= kSpeedVeryFast) {
    SetWalkSpeedCommand(static_cast<int>(id - kSpeedVerySlow));
    return;
  }
  if (DragModeOf(id) >= 0) {
    sim->SetDragMode(DragModeOf(id));
    return;
  }
  switch (id) {
    case kHeadlight: sim->ToggleHeadlight(); break;
    case kNext: sim->NextViewpoint(1); break;
    case kPrevious: sim->NextViewpoint(-1); break;
    // A step of 0 stays on the same viewpoint and drops the user's own navigation from it.
    case kCurrent: sim->NextViewpoint(0); break;
    case kStraighten: sim->Straighten(); break;
    case kSnapshot: sim->TakeSnapshot(); break;
    case kCreateViewpoint: CreateViewpointAtCamera(); break;
    case kRun: sim->Run(); break;
    case kStep: sim->StepOnce(); break;
    case kPause: sim->Pause(); break;
    case kStepSize:
      // The mode is tested here as well as in the update handler, so a command that comes without
      // a menu update still can't open the dialog in another mode.
      if (sim->m_nMode == CSceneSimulator::kPaused) sim->EditStepSize();
      break;
    case kRestart: sim->Restart(); break;
    case kTerminate: sim->Terminate(); break;
    default: break;
  }
}

// Without a simulator the speed and drag items keep their state, while the headlight, viewpoint
// and clock items are disabled.
void CVrmlDoc::OnUpdateSimulationCommand(CCmdUI* ui) {
  CSceneSimulator* sim = g_pSceneSimulator;
  const UINT id = ui->m_nID;
  if (id >= kSpeedVerySlow && id <= kSpeedVeryFast) {
    if (sim) ui->SetCheck(sim->m_nSpeed == static_cast<int>(id - kSpeedVerySlow) ? 1 : 0);
    return;
  }
  if (DragModeOf(id) >= 0) {
    if (sim) ui->SetCheck(sim->m_nDragMode == DragModeOf(id) ? 1 : 0);
    return;
  }
  switch (id) {
    case kHeadlight: {
      // ToggleHeadlight needs both a live view and a bound info, so the item is enabled under the
      // same two conditions.
      CNode__* info = sim && sim->LiveView() ? sim->GetBoundNavigationInfo() : nullptr;
      ui->Enable(info != nullptr);
      ui->SetCheck(info && sim->GetHeadlightState(info) ? 1 : 0);
      break;
    }
    case kNext:
    case kPrevious:
    case kCurrent:
      ui->Enable(sim && sim->m_pCurrentViewpoint != nullptr);
      break;
    case kRun:
    case kStep:
    case kStepSize:
      ui->Enable(sim && sim->m_nMode == CSceneSimulator::kPaused);
      break;
    case kPause:
      ui->Enable(sim && sim->m_nMode == CSceneSimulator::kStepped);
      break;
    default:
      break;
  }
}

// Returns the new carrier group, or null when no simulation runs, when it belongs to another
// document, or when the creation fails.
CGroup* CVrmlDoc::CreateViewpointAtCamera() {
  CSceneSimulator* sim = g_pSceneSimulator;
  if (!sim || sim->m_pDocument != this) return nullptr;
  // The camera is copied first, so the placing below uses the camera as it stood at the call,
  // whatever the creation changes.
  double camera[12];
  for (int i = 0; i < 12; ++i) camera[i] = sim->m_Camera[i];
  static const double kOrigin[3] = {0, 0, 0};
  CGroup* carrier = CreateViewpoint(kOrigin, nullptr, true);
  if (!carrier) return nullptr;
  CNode__* linked = carrier->m_pLinkedNode;
  if (linked && linked->m_nNodeKind == kNodeViewPoint) {
    // The camera in the working group's frame.
    double place[12];
    CNode__* parent = carrier->GetParent();
    // The carrier's transform is relative to its parent, so the parent's world matrix is taken out
    // of the camera. With a parent moved by 5 along x and a camera at x 7, the carrier gets x 2.
    // Directly under the root the camera matrix serves as it is.
    if (parent && m_pRootGroup && parent != m_pRootGroup) {
      double world[12], inverse[12];
      SetIdentityMatrix(world);
      GetNodeWorldMatrix(parent, world, true, nullptr);
      InvertMatrix(world, inverse);
      MultiplyMatrices(inverse, camera, place);
    } else {
      for (int i = 0; i < 12; ++i) place[i] = camera[i];
    }
    carrier->SetTransformFromMatrix(place, false, 0);
    linked->m_strDefName = "Generated_Viewpoint";
    // Each call gives the same name, so it must be made unique after it is set.
    MakeDefNamesUnique(carrier);
    SetCurrentNode(linked);
  }
  return carrier;
}

void CVrmlDoc::OnSelectMaster() {
  if (g_nSimulationState != 0) return;
  CNode__* current = m_pCurrentNode;
  if (current && current->m_nNodeKind == kNodeRef) {
    CNode__* master = static_cast<CRef*>(current)->m_pTarget;
    if (master) SetCurrentNode(master);
  }
}

void CVrmlDoc::OnUpdateSelectMaster(CCmdUI* ui) {
  if (g_nSimulationState != 0) {
    ui->Enable(FALSE);
    return;
  }
  const bool checked = ToolModeCommandId(ToolMode) == ui->m_nID;
  ui->SetCheck(checked ? 1 : 0);
  ui->Enable(m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeRef);
}
