// The manipulation widget's commands (show, mode), node constraints, the
// Drag Selected Node wizard's scene building and the texture-aspect
// scaling of four-point face sets.
#include <cmath>
#include <cstring>

#include "platform/mfc/cmdtarget.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/drag_sensor_wizard_dlg.h"
#include "studio/shell/studio_app.h"

namespace {

// The inner group of a carrier that CreateGroup made.
CGroup* InnerGroupOf(CGroup* carrier) {
  CNode__* inner = carrier ? carrier->GetLinkedNode() : nullptr;
  return inner && inner->m_nNodeKind == kNodeGroup ? inner->AsGroup() : nullptr;
}

// Gives null for a null carrier as well as for one whose linked node is of another class, so a
// single test covers every failed creation.
CSensor* SensorOf(CGroup* carrier) {
  return carrier ? dynamic_cast<CSensor*>(carrier->GetLinkedNode()) : nullptr;
}

// The rotation of a transform group as a 3x4 matrix.
void RotationMatrixOf(const CGroup* group, double* out) {
  // Entries 0 to 8 hold the turn and 9 to 11 the translation, which is cleared so that products
  // with this matrix combine turns alone.
  RotationToMatrix(group->m_Rotation, out);
  out[9] = out[10] = out[11] = 0;
}

}  // namespace

// ---------------------------------------------------------------- widget

void CVrmlDoc::OnShowWidget() {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return;
  // A missing entry counts as hidden, so the first use of the command shows the widget.
  app->SetSettingInt("Config", "WidgetVisible", app->GetSettingInt("Config", "WidgetVisible", 0) ? 0 : 1);
  RedrawAllViews(0);
}

void CVrmlDoc::OnWidgetMode() {
  CStudioApp* app = CStudioApp::Get();
  if (app && app->GetSettingInt("Config", "WidgetVisible", 0)) {
    // The value steps through 0, 1, 2, 3 and back to 0; a missing entry counts as 1, so the first
    // step stores 2. GetEditFrame reads it: 1 takes the parent's axes, 2 the node's own, 3 the
    // working group's, and 0 leaves the world axes.
    int orientation = app->GetSettingInt("Config", "WidgetOrientation", 1) + 1;
    if (orientation > 3) orientation = 0;
    // The working group as the whole scene is no frame of its own.
    if (orientation == 3 && m_pRootGroup && m_pWorkingGroup == m_pRootGroup->GetLinkedNode()) orientation = 0;
    app->SetSettingInt("Config", "WidgetOrientation", orientation);
  }
  RedrawAllViews(0);
}

void CVrmlDoc::OnUpdateShowWidget(CCmdUI* pCmdUI) {
  CStudioApp* app = CStudioApp::Get();
  if (pCmdUI) pCmdUI->SetCheck(app && app->GetSettingInt("Config", "WidgetVisible", 0) ? 1 : 0);
}

void CVrmlDoc::OnEditNodeConstraints() {
  CNode__* node = m_pCurrentNode;
  if (!node || !node->FindTransform()) return;
  if (EditNodeConstraints(this, node, nullptr)) RefreshPropertySheet();
}

void CVrmlDoc::OnUpdateEditNodeConstraints(CCmdUI* pCmdUI) {
  if (pCmdUI) pCmdUI->Enable(m_pCurrentNode && m_pCurrentNode->FindTransform() ? TRUE : FALSE);
}

CNode__* CVrmlDoc::FindWidgetPart(CNode__* scene, const char* name) {
  if (!scene || !name) return nullptr;
  CSceneWalker finder(this, SceneWalkOp::FindByDefName, 0);
  finder.m_text = name;
  finder.Walk(scene);
  return finder.m_found;
}

// Only the linked node is cloned. The new carrier starts from the identity matrix, so the
// placement held by the source carrier is not passed on.
CGroup* CVrmlDoc::CloneLinkedNodeIntoNewGroup(CNode__* parent, CGroup* group) {
  CNode__* linked = group ? group->GetLinkedNode() : nullptr;
  if (!linked || !parent) return nullptr;
  CNode__* clone = CloneNode(linked, nullptr, 0);
  if (!clone) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  return new CGroup(identity, parent, clone);
}

// ---------------------------------------------------------------- drag wizard

bool CVrmlDoc::RunDragSensorWizardDialog(CNode__* node, DragWizardChoice& choice) {
  // The choice is filled only after OK; on a cancel the caller's values stay as they were.
  CDragSensorWizardDlg dialog(GetNodeLabel(node), nullptr);
  if (dialog.DoModal() != IDOK) return false;
  choice.type = dialog.m_kind;
  choice.alignment = dialog.m_alignment;
  choice.limits[0] = dialog.m_min1;
  choice.limits[1] = dialog.m_max1;
  choice.limits[2] = dialog.m_min2;
  choice.limits[3] = dialog.m_max2;
  choice.firstOn = dialog.m_limit1;
  choice.secondOn = dialog.m_limit2;
  return true;
}

void CVrmlDoc::OnDragSelectedNode() {
  CNode__* node = GetSelectedNode(nullptr, 0);
  if (!node || !node->GetOwnerGroup()) return;
  DragWizardChoice choice;
  if (!RunDragSensorWizardDialog(node, choice)) return;
  BuildDragSensorStructure(node, choice);
}

// Puts a new outer group in the place of the node, moves the node below it and adds the sensor
// beside it. The outer carrier takes over the node's transform T, turned by the alignment M, while
// the node keeps only the inverse of M, so its orientation stays T * M * inverse(M) = T. A null
// result can come after some groups were already made; these steps are not rolled back here.
CSensor* CVrmlDoc::BuildDragSensorStructure(CNode__* node, const DragWizardChoice& choice) {
  CGroup* owner = node ? node->GetOwnerGroup() : nullptr;
  if (!owner) return nullptr;
  const double origin[3] = {0, 0, 0};
  CNode__* remembered = m_pCurrentNode ? m_pCurrentNode : node;
  SetCurrentNode(nullptr);

  // A node that is no group is first wrapped in a group of its own.
  CNode__* dragged = node;
  if (node->m_nNodeKind != kNodeGroup) {
    CGroup* inner = InnerGroupOf(CreateGroup(origin, owner, true, 0));
    if (!inner) return nullptr;
    inner->m_strDefName = "DragWizGrp";
    SelectNode(inner, true);
    // The reparenting stands between two RecordNodeEdit calls, the first with the node as second
    // argument, the last with it as first. Every move in this method keeps this pairing.
    RecordNodeEdit(nullptr, remembered);
    ReparentNode(remembered, inner);
    RecordNodeEdit(remembered, nullptr);
    dragged = inner;
  }
  CGroup* transform = dragged->FindTransform();
  if (!transform) return nullptr;
  CGroup* parent = dragged->GetOwnerGroup();
  if (!parent) return nullptr;
  EndToolMode(true);

  // The alignment turns the sensor's plane or axis: M on the outer carrier,
  // its inverse on the node's own transform.
  double m[12];
  SetIdentityMatrix(m);
  bool rotated = false;
  const int type = choice.type, alignment = choice.alignment;
  // With right-handed turns and the right factor applied first, alignment 1 carries X to Y, Y to Z
  // and Z to X, so the XY plane becomes the YZ plane. Alignment 2 is the opposite cycle and gives
  // the ZX plane. The order of the factors matters, since quarter turns about different axes do
  // not commute.
  if (type == 0 && alignment == 1) {
    double ry[12], rz[12];
    MakeQuarterTurn(1, 1, ry);
    MakeQuarterTurn(2, 1, rz);
    MultiplyMatrices(ry, rz, m);
    rotated = true;
  } else if (type == 0 && alignment == 2) {
    double rz[12], ry[12];
    MakeQuarterTurn(2, -1, rz);
    MakeQuarterTurn(1, -1, ry);
    MultiplyMatrices(rz, ry, m);
    rotated = true;
  } else if (type == 1 && alignment == 0) {
    // Under the same convention this lays the Y axis along the X line; the turn about X below lays
    // it along the Z line. Type 1 with alignment 1, and type 2, keep the identity.
    MakeQuarterTurn(2, 1, m);
    rotated = true;
  } else if (type == 1 && alignment == 2) {
    MakeQuarterTurn(0, -1, m);
    rotated = true;
  }
  double inverse[12];
  InvertMatrix(m, inverse);

  CGroup* outerCarrier = CreateGroup(origin, parent, true, 0);
  CGroup* outer = InnerGroupOf(outerCarrier);
  if (!outer) return nullptr;
  outer->m_strDefName = "DragWizardGroup";
  // The transform must be copied before either branch below resets it, or the node's placement
  // would be lost.
  outerCarrier->CopyTransformOf(transform);
  if (rotated) {
    double current[12], turned[12], record[4];
    RotationMatrixOf(outerCarrier, current);
    // M is the right factor, so it turns the axes within the node's own frame and not about the
    // parent's axes.
    MultiplyMatrices(current, m, turned);
    MatrixToRotation(record, turned);
    outerCarrier->SetNodeTransform(nullptr, record, nullptr, nullptr, 1, 1);
  }
  SelectNode(outer, true);

  CNode__* target = dragged;
  if (rotated) {
    // The extra group is what the sensor will move. It stands in the turned frame with no
    // transform of its own, and the node inside it carries the inverse turn, so dragging follows
    // the turned axes while the node looks unturned.
    CGroup* alignCarrier = CreateGroup(origin, outer, true, 0);
    CGroup* align = InnerGroupOf(alignCarrier);
    if (!align) return nullptr;
    align->m_strDefName = "DragWizardGroupAlign";
    alignCarrier->ResetTransformQuiet();
    SelectNode(align, true);
    RecordNodeEdit(nullptr, dragged);
    ReparentNode(dragged, align);
    transform->ResetTransformQuiet();
    double record[4];
    MatrixToRotation(record, inverse);
    transform->SetNodeTransform(nullptr, record, nullptr, nullptr, 1, 1);
    RecordNodeEdit(dragged, nullptr);
    target = align;
  } else {
    RecordNodeEdit(nullptr, dragged);
    ReparentNode(dragged, outer);
    transform->ResetTransformQuiet();
    RecordNodeEdit(dragged, nullptr);
  }

  // The sensor goes into the outer group beside the target and not inside it, so its own frame
  // does not move along with what it drags.
  CGroup* sensorCarrier = CreateSensor(origin, outer, true, type + 4);
  CSensor* sensor = SensorOf(sensorCarrier);
  if (!sensor) return nullptr;
  sensorCarrier->ResetTransformQuiet();
  sensor->m_strDefName = "DragWizardSensor";
  sensor->SetSensorType(type + 4);
  sensor->AddTrigger(target, 0, 0);
  sensor->SetTriggerEvent(0, 0);
  sensor->SetTriggerAction(0, type == 0 ? 0 : 1);

  // A maximum below the minimum means no clamping for VRML drag sensors, hence the pairs 0, -1.
  // Type 0 can use both pairs, type 1 only the first and type 2 none: type 0 with a first range of
  // -2 to 3 and the second off ends as -2, 3, 0, -1.
  double limits[4] = {0.0, -1.0, 0.0, -1.0};
  sensor->m_bFirstLimit = sensor->m_bSecondLimit = 0;
  if (choice.firstOn && type != 2) {
    sensor->m_bFirstLimit = 1;
    limits[0] = choice.limits[0];
    limits[1] = choice.limits[1];
  }
  if (choice.secondOn && type == 0) {
    sensor->m_bSecondLimit = 1;
    limits[2] = choice.limits[2];
    limits[3] = choice.limits[3];
  }
  sensor->m_dFirstMin = limits[0];
  sensor->m_dFirstMax = limits[1];
  sensor->m_dSecondMin = limits[2];
  sensor->m_dSecondMax = limits[3];
  sensor->SetModified(1);
  SelectNode(sensor, true);
  SetCurrentNode(sensor);
  RedrawAllViews(0);
  return sensor;
}

// ---------------------------------------------------------------- texture aspect

void CVrmlDoc::OnAutoScaleTextureAspect() {
  CNode__* group = GetSelectedNode(nullptr, 0);
  if (!group || group->m_nNodeKind != kNodeGroup) return;
  SetCurrentNode(nullptr);
  CSceneWalker walker(this, SceneWalkOp::GeometryPass, 0);
  walker.Walk(group);
  RedrawAllViews(0);
}

// Takes either a shape or its face set. All tests come before the first RecordNodeEdit, so a false
// result leaves the node unchanged and no edit record half open.
bool CVrmlDoc::ScaleToTextureAspect(CNode__* node) {
  if (!node) return false;
  CFaces* faces = nullptr;
  if (auto* carrier = dynamic_cast<CShape*>(node)) faces = dynamic_cast<CFaces*>(carrier->GetShapeGeometry());
  else faces = dynamic_cast<CFaces*>(node);
  if (!faces || faces->m_pointCount != 4) return false;
  auto* shape = dynamic_cast<CShape*>(faces->GetParent());
  if (!shape) return false;
  CAppearance* appearance = shape->GetEffectiveAppearance();
  CImageTexture* texture = appearance ? appearance->GetFirstTexture() : nullptr;
  RGBImageRec* image = texture ? texture->m_pImage : nullptr;
  if (!image || image->m_nSourceWidth <= 0 || image->m_nSourceHeight <= 0) return false;
  // The longer side keeps scale 1 and the other shrinks: an image 512 wide and 256 high gives r =
  // 0.5 and scale (1, 0.5, 1), one 256 wide and 512 high gives r = 2 and scale (0.5, 1, 1).
  const double r = static_cast<double>(image->m_nSourceHeight) / image->m_nSourceWidth;
  CGroup* owner = shape->GetOwnerGroup();
  CGroup* transform = owner ? owner->FindTransform() : nullptr;
  if (!owner || !transform) return false;
  RecordNodeEdit(nullptr, owner);
  double scale[3] = {1, 1, 1};
  if (r > 1) scale[0] = 1 / r;
  else scale[1] = r;
  transform->SetNodeTransform(nullptr, nullptr, nullptr, scale, 0, 0);
  RecordNodeEdit(owner, nullptr);
  return true;
}
