// The Create commands that set a tool mode for the next click, the CAD
// grouping commands that create at once, the HUD wizard, Edit Materials,
// the transform-mode commands, the selection filters, Create Other, Create
// Proto Instance, Refresh Textures, and the cursor of each tool mode.
#include <cmath>

#include "platform/mfc/msgbox.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

CreationHooks& GetCreationHooks() {
  static CreationHooks hooks;
  return hooks;
}

int* GetSelectionFilterFlags() {
  static int flags[kNodeKindCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  return flags;
}

namespace {

// One tool-mode command: its mode, the group subtype or sensor type it sets
// first (-1 none) and whether live modes stop first.
struct ToolModeCommand {
  unsigned id;
  int mode;
  int groupSubtype;
  int sensorType;
  bool stopLive;
};

constexpr ToolModeCommand kToolModeCommands[] = {
    {32777, 11, -1, -1, false},  // Create Box
    {32778, 12, -1, -1, false},  // Create Cylinder
    {32779, 13, -1, -1, false},  // Create Cone
    {32780, 14, -1, -1, false},  // Create Sphere
    {32781, 17, 0, -1, false},   // Create Group
    {33006, 34, -1, -1, false},  // Extruded 3D Text Wizard...
    {33465, 45, -1, -1, false},  // Create Text Node
    {32889, 30, -1, -1, false},  // Create Switch or LOD
    {32829, 19, -1, -1, false},  // Create Viewpoint
    {32830, 18, -1, -1, false},  // Create Inline
    {33434, 44, -1, -1, false},  // Create Drag Sensor
    {33442, 26, -1, 0, false},   // Create Touch Sensor
    {33443, 26, -1, 2, false},   // Create Proximity Sensor
    {33444, 26, -1, 1, false},   // Create Visibility Sensor
    {33445, 26, -1, 3, false},   // Create Keyboard Sensor
    {32885, 27, -1, -1, false},  // Create Animation
    {32832, 20, -1, -1, false},  // Create Sound
    {32834, 21, -1, -1, false},  // Create Light
    {33183, 36, -1, -1, false},  // Create Fog
    {33185, 35, -1, -1, false},  // Create Navigation Info
    {33308, 39, -1, -1, false},  // Create Humanoid
    {33309, 40, -1, -1, false},  // Create Joint
    {33310, 41, -1, -1, false},  // Create Segment
    {33311, 42, -1, -1, false},  // Create Site
    {32871, 25, -1, -1, false},  // Create Sculptured Surface or Nurbs
    {32869, 24, -1, -1, false},  // Create Swept Extrusion or Nurbs
    {32796, 15, -1, -1, false},  // Create Extrusion
    {32787, 16, -1, -1, false},  // Create Revolution
    {33462, 48, -1, -1, false},  // Create Proto Instance
    {33481, 46, -1, -1, false},  // Create Script
    {33461, 47, -1, -1, false},  // Create Proto Declaration
    {33521, 52, -1, -1, false},  // Create Extern Proto Declaration
    {33463, 49, -1, -1, false},  // Create ROUTE
    {33543, 55, -1, -1, false},  // Create USE
    {33522, 53, -1, -1, true},   // Paste Extern Proto Declaration
};

const ToolModeCommand* FindToolModeCommand(unsigned id) {
  for (const ToolModeCommand& command : kToolModeCommands)
    if (command.id == id) return &command;
  return nullptr;
}

constexpr unsigned kCmdEditMaterials = 32786;

// The cursor resource of a tool mode with an entry of its own; 0 for none.
int ToolModeCursor(int mode) {
  switch (mode) {
    case 1: return 157;
    case 2: return 156;
    case 7: return 180;
    case 11: return 170;
    case 12: return 171;
    case 13: return 172;
    case 14: return 173;
    case 15: return 174;
    case 16: return 175;
    case 17: case 30: return 160;
    case 18: return 176;
    case 19: return 177;
    case 20: return 178;
    case 21: return 179;
    case 22: case 54: case 55: return 187;
    case 23: case 43: case 53: return 186;
    case 24: return 195;
    case 25: return 196;
    case 26: case 44: return 200;
    case 27: return 201;
    case 28: return 1109;
    case 29: case 56: return 223;
    case 31: return 235;
    case 32: return 242;
    case 33: return 274;
    case 34: case 45: return 275;
    case 35: return 318;
    case 36: return 319;
    case 37: return 325;
    case 38: return 329;
    case 39: case 40: case 41: case 42: return 358;
    case 46: return 467;
    case 47: case 48: case 50: case 52: return 468;
    case 49: case 51: return 466;
    default: return 0;
  }
}

}  // namespace

// ---- tool-mode commands ----

void CVrmlDoc::OnToolModeCommand(UINT id) {
  const ToolModeCommand* command = FindToolModeCommand(id);
  if (!command) return;
  if (command->stopLive) StopLiveModes();
  if (command->groupSubtype >= 0) m_nNextGroupSubtype = command->groupSubtype;
  if (command->sensorType >= 0) m_nNextSensorType = command->sensorType;
  SetToolMode(command->mode, false);
}

void CVrmlDoc::SetToolModeForGroup(int subtype) {
  m_nNextGroupSubtype = subtype;
  SetToolMode(17, false);
}

// The view's creation rule: disabled while a simulation or the skin-envelope
// editor runs; checked (and enabled) when it is the sticky mode's command.
void CVrmlDoc::OnUpdateToolModeCommand(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0 || skinEnvelopeRecord) {
    pCmdUI->Enable(FALSE);
    return;
  }
  const bool sticky = StickyToolMode != 0 && ToolModeCommandId(StickyToolMode) == pCmdUI->m_nID;
  pCmdUI->SetCheck(sticky ? 1 : 0);
  pCmdUI->Enable(TRUE);
}

void CVrmlDoc::StopLiveModes() {
  CreationHooks& hooks = GetCreationHooks();
  if (hooks.closePlaybackWindow) hooks.closePlaybackWindow();
  if (hooks.endSimulation && g_nSimulationState != 0) hooks.endSimulation();
  if (hooks.stopSkinDeformation) hooks.stopSkinDeformation(this);
}

void CVrmlDoc::OnBindSkinToJoints() {
  StopLiveModes();
  BindSkinToJoints();
}

// ---- CAD groups ----

CGroup* CVrmlDoc::CreateLayeringGroup(int subtype, bool underWorkingGroup) {
  CNode__* parent = underWorkingGroup ? m_pWorkingGroup : (m_pRootGroup ? m_pRootGroup->ResolveLinkedNode() : nullptr);
  if (!parent) return nullptr;
  const double origin[3] = {0, 0, 0};
  SetCurrentNode(nullptr);
  CGroup* carrier = nullptr;
  CGroup* group = NewCarrierWithGroup(parent, origin, &carrier);
  if (!group) return nullptr;
  group->m_nSubtype = subtype;
  AssignDefaultName(group);
  SelectNode(group, true);
  SetCurrentNode(group);
  return group;
}

CGroup* CVrmlDoc::CreateCADGroup(int subtype) { return CreateLayeringGroup(subtype, true); }

// Layering groups always go to the top of the scene, whatever the working
// group is.
void CVrmlDoc::OnCreateLayeringGroup(UINT id) {
  switch (id) {
    case 33485: CreateLayeringGroup(kGroupLayer2D, false); break;
    case 33486: CreateLayeringGroup(kGroupLayer3D, false); break;
    case 33487: CreateLayeringGroup(kGroupLayoutGroup, false); break;
    case kCmdCreateScreenGroup: CreateLayeringGroup(kGroupScreenGroup, false); break;
    default: break;
  }
}

void CVrmlDoc::OnCreateCadGroup(UINT id) {
  switch (id) {
    case 33547: CreateCADGroup(kGroupCADAssembly); break;
    case 33548: CreateCADGroup(kGroupCADLayer); break;
    case 33549: CreateCADGroup(kGroupCADPart); break;
    case 33550: CreateCADGroup(kGroupCADFace); break;
    default: break;
  }
}

// ---- HUD wizard ----

void CVrmlDoc::OnHudWizard() {
  const CString question =
      "This Wizard will create a HUD, ( Heads Up Display )\r\n"
      "It will create four simple shapes that will move along with the Viewer.\r\n"
      "These shapes have Touch Sensors attached to them, which you can hook up to\r\n"
      "your scene.  And, you insert your own HUD geometry and sensors inside the HUD group.\r\n";
  if (AfxMessageBox(question.GetString(), MB_OKCANCEL) != IDOK) return;
  CStudioApp* app = CStudioApp::Get();
  const CString path = app ? app->MakeProgramPath("the_hud.lzm", "stf") : CString("stf/the_hud.lzm");
  MergeWorldFile(path.GetString(), 16);
}

void CVrmlDoc::OnUpdateHudWizard(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(skinEnvelopeRecord == nullptr);
}

// ---- Edit Materials ----

int CVrmlDoc::EditMaterials(int preselect) {
  CNode__* current = m_pCurrentNode;
  if (current) RecordNodeEdit(current, nullptr, false);
  m_bMaterialsDialogOpen = 1;
  EndPreview(false);
  SetToolMode(0, false);
  int chosen = preselect;
  if (GetCreationHooks().runMaterialsDialog) chosen = GetCreationHooks().runMaterialsDialog(this, preselect);
  m_bMaterialsDialogOpen = 0;
  if (m_pCurrentNode) RecordNodeEdit(nullptr, m_pCurrentNode, false);
  return chosen;
}

void CVrmlDoc::OnEditMaterials() { EditMaterials(-1); }

// ---- tool cursors ----

int CVrmlDoc::GetToolCursorId(bool forTree) {
  int mode = ToolMode;
  if (forTree && mode != 1 && mode != 32 && mode != 33) mode = 0;
  if (!forTree && mode == 33) mode = 0;
  if (int id = ToolModeCursor(mode)) return id;
  if (!forTree) {
    switch (GetEffectiveTransformMode()) {
      case 1: case 5: return 194;
      case 3: return 193;
      case 10: return 204;
      case 11: return 205;
      case 12: return 206;
      case 13: return 207;
      case 22: return 1285;
      default: break;
    }
  }
  return 192;
}

HCURSOR CVrmlDoc::GetToolCursor(bool forTree) {
  const int id = GetToolCursorId(forTree);
  return GetCreationHooks().loadCursor ? GetCreationHooks().loadCursor(id) : nullptr;
}

// ---- transform modes ----

void CVrmlDoc::SetTransformMode(int mode) {
  const bool changed = m_nTransformMode != mode;
  m_nTransformMode = mode;
  if (m_pCurrentNode && m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetSetEditMode(mode);
  if (changed) RedrawAllViews(0);
}

// A scale is uniform when its three factors agree within 1e-7.
bool IsUniformScale(CNode__* target) {
  CGroup* group = target ? target->AsGroup() : nullptr;
  if (!group) return false;
  const double* s = group->m_Scale;
  return std::fabs(s[2] - s[1]) + std::fabs(s[0] - s[1]) < 1e-7;
}

int CVrmlDoc::GetTextureDragMode() {
  const int mode = m_pPanels ? m_pPanels->SheetEditMode(true) : -1;
  return mode >= 6 && mode <= 9 ? mode : 0;
}

bool CVrmlDoc::IsTransformPageMode(int mode) {
  if (mode < 0 && m_pPanels && m_pPanels->HasPropertySheet()) mode = m_pPanels->SheetEditMode(false);
  switch (mode) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9:
    case 10: case 11: case 12: case 13: case 14: case 22:
      return true;
    default:
      return false;
  }
}

// The stored mode, or the transform mode of the sheet's page, turned aside
// when the target has locked every axis of it: a locked translation rotates,
// a locked rotation translates, a locked scale translates or rotates; what
// has nothing free keeps its mode.
int CVrmlDoc::GetEffectiveTransformMode() {
  if (!m_pCurrentNode) return 0;
  CNode__* target = GetTransformTarget(m_pCurrentNode);
  CGroup* group = target ? target->AsGroup() : nullptr;
  int mode = m_nTransformMode;
  if (mode == 1 && group && IsUniformScale(group)) mode = 5;
  if (m_pPanels) {
    const int pageMode = m_pPanels->SheetEditMode(true);
    if (pageMode >= 0 && IsTransformPageMode(pageMode)) mode = pageMode;
  }
  if (!group) return mode;
  const int mask = group->m_nConstraintMask;
  const bool translationFree = (mask & 0x7) != 0x7;
  const bool rotationFree = (mask & 0x38) != 0x38;
  const bool scaleFree = (mask & 0x1C0) != 0x1C0;
  if (mode == 2) {
    if (translationFree) return 2;
    mode = 3;
  }
  if (mode == 3) {
    if (rotationFree) return 3;
    if (translationFree) return 2;
    mode = IsUniformScale(group) ? 5 : 1;
  }
  if (mode == 1 || mode == 5) {
    if (scaleFree) return mode;
    if (translationFree) return 2;
    if (!rotationFree) return mode;
    return 3;
  }
  return mode;
}

void CVrmlDoc::OnTransformCommand(UINT id) {
  switch (id) {
    case 32874: SetTransformMode(2); break;
    case 32875: SetTransformMode(3); break;
    case 32876: SetTransformMode(1); break;
    case 33402: SetTransformMode(22); break;
    default: break;
  }
}

void CVrmlDoc::OnUpdateTransformCommand(CCmdUI* pCmdUI) {
  // Without a current node the buttons show the mode a drag will start in.
  const int mode = m_pCurrentNode ? GetEffectiveTransformMode() : m_nTransformMode;
  switch (pCmdUI->m_nID) {
    case 32874: pCmdUI->SetCheck(mode == 2); break;
    case 32875: pCmdUI->SetCheck(mode == 3); break;
    case 32876: pCmdUI->SetCheck(mode == 1 || mode == 5); break;
    case 33402:
      pCmdUI->Enable(!(m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeTProc));
      pCmdUI->SetCheck(mode == 22);
      break;
    default: break;
  }
}

// ---- selection filters ----

void CVrmlDoc::ToggleSelectionFilter(int kind) {
  if (kind < 0 || kind >= kNodeKindCount) return;
  int& flag = GetSelectionFilterFlags()[kind];
  flag = flag ? 0 : 1;
  if (m_pPanels) m_pPanels->TreeRefreshItems(nullptr, 0);
}

void CVrmlDoc::OnSelectionFilter(UINT id) {
  switch (id) {
    case 32841: ToggleSelectionFilter(kNodeShape); break;
    case 32842: ToggleSelectionFilter(kNodeGroup); break;
    case 32843: ToggleSelectionFilter(kNodeRef); break;
    case 32845: ToggleSelectionFilter(kNodeLight); break;
    default: break;
  }
}

// ---- Create Other, Create Proto Instance ----

void CVrmlDoc::OnCreateOther() {
  CString typeName;
  if (!GetCreationHooks().askNodeType || !GetCreationHooks().askNodeType(typeName)) return;
  typeName.Trim();
  if (typeName.IsEmpty()) return;
  m_strPendingNodeType = typeName;
  SetToolMode(50, false);
}

void CVrmlDoc::OnCreateProtoInstance() { SetToolMode(48, false); }

void CVrmlDoc::OnUpdateCreateOther(CCmdUI* pCmdUI) { OnUpdateToolModeCommand(pCmdUI); }

// ---- textures ----

void CVrmlDoc::OnRefreshTextures() {
  ReleaseTextureImages(nullptr);
  RedrawAllViews(0);
}

void CVrmlDoc::DropTextureImageReferences(RGBImageRec* image) {
  CSceneWalker walker(this, SceneWalkOp::ReloadTextures, 0);
  walker.m_map = image;
  walker.Walk(nullptr);
}
