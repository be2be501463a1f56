// The manipulation widget: the three widget scenes of the document (arrows,
// rings and boxes) placed, oriented and drawn around the selected Transform,
// with their drag markers ("Dyn") showing the axis, the turn or the stretch
// of the part being dragged.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Angles in radians: 90, 120 and 180 degrees. The 120-degree turn is used about the diagonals of a
// cube, where it moves one coordinate axis onto another.
constexpr double kQuarterTurn = 1.570796326795;
constexpr double kThirdTurn = 2.0943951023933334;
constexpr double kHalfTurn = 3.14159265359;

// A null root gives null, so lookups can be chained. Passing a marker instead of a whole model as
// the root limits the search to that marker's subtree, which keeps equal names such as "Head" in
// the three widgets apart.
CNode__* FindNamed(CVrmlDoc* doc, CNode__* root, const char* name) {
  if (!root) return nullptr;
  CSceneWalker finder(doc, SceneWalkOp::FindByDefName, 0);
  finder.m_text = name;
  finder.Walk(root);
  return finder.m_found;
}

// Checks the kind before the subtype and answers null for a missing node or one of another type.
// SetTurn, SetPlace and SetShown accept that null, so a widget scene that lacks a part is drawn
// without adjusting it.
CGroup* NamedTransform(CVrmlDoc* doc, CNode__* root, const char* name) {
  CNode__* node = FindNamed(doc, root, name);
  CGroup* group = node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr;
  return group && group->GetGroupSubtype() == kGroupTransform ? group : nullptr;
}

// The geometry of the Shape that the named Transform carries.
CNode__* NamedGeometry(CVrmlDoc* doc, CNode__* root, const char* name, int kind) {
  // Steps from the Transform to its linked node and from a Shape to its geometry, each step taken
  // just when the kind fits. The final kind test is what makes the callers' static_cast to the
  // geometry class valid.
  CNode__* node = FindNamed(doc, root, name);
  if (node && node->m_nNodeKind == kNodeGroup && node->AsGroup()->m_pLinkedNode) node = node->AsGroup()->m_pLinkedNode;
  if (node && node->m_nNodeKind == kNodeShape) node = static_cast<CShape*>(node)->m_pGeometry;
  return node && node->m_nNodeKind == kind ? node : nullptr;
}

void SetShown(CNode__* node, bool shown) {
  if (!node) return;
  if (shown)
    node->m_nFlags &= ~kNodeFlagHidden;
  else
    node->m_nFlags |= kNodeFlagHidden;
}

// The rotation is axis x, y, z and then the angle in radians. The matrix has to be rebuilt after
// the fields are written, because drawing works with the matrix.
void SetTurn(CGroup* group, const double* axisAngle) {
  if (!group) return;
  for (int i = 0; i < 4; ++i) group->m_Rotation[i] = axisAngle[i];
  group->RebuildMatrix();
}

void SetPlace(CGroup* group, const double* at) {
  if (!group) return;
  for (int i = 0; i < 3; ++i) group->m_Translation[i] = at[i];
  group->RebuildMatrix();
}

// The rotation part of the matrix, made orthonormal, without translation.
void RotationPart(const double* m, double* out) {
  // A matrix here is twelve numbers: three axis vectors of three, then the translation in 9 to 11.
  std::memcpy(out, m, 12 * sizeof(double));
  out[9] = out[10] = out[11] = 0;
  OrthonormalizeMatrix(out);
}

// The axis is divided by its length, so it must not be zero; the callers pass fixed non-zero
// directions.
void Normalized(double x, double y, double z, double angle, double* out) {
  const double length = std::sqrt(x * x + y * y + z * z);
  out[0] = x / length, out[1] = y / length, out[2] = z / length, out[3] = angle;
}

}  // namespace

// Gives the axis and angle that carry y onto the wanted axis: 90 degrees about -z takes y to x, 90
// degrees about x takes y to z. Another value, including the -1 of no grabbed axis, leaves the
// arrow along y.
void CVrmlView::WidgetArrowRotation(int axis, double* out) {
  // The arrow is modelled along y.
  if (axis == 0)
    Normalized(0, 0, -1, kQuarterTurn, out);
  else if (axis == 2)
    Normalized(1, 0, 0, kQuarterTurn, out);
  else
    Normalized(0, 1, 0, 0, out);
}

void CVrmlView::WidgetRingRotation(int axis, double angle, double* out) {
  // The ring is modelled about z; a negative turn flips it over.
  const double c = 0.57735;
  const bool negative = angle < 0;
  // A third of a turn about (1,1,1) takes z to x, and the same turn about the opposite diagonal
  // takes z to y. The negative cases take z to -x, -y and -z. Normalized removes the rounding in
  // 0.57735.
  if (axis == 0)
    negative ? Normalized(-c, -c, c, kThirdTurn, out) : Normalized(c, c, c, kThirdTurn, out);
  else if (axis == 1)
    negative ? Normalized(c, -c, c, kThirdTurn, out) : Normalized(-c, -c, -c, kThirdTurn, out);
  else
    negative ? Normalized(1, 0, 0, kHalfTurn, out) : Normalized(0, 0, 1, 0, out);
}

void CVrmlView::DrawWidget(int flags, double size, CNode__* transform) {
  CVrmlDoc* doc = GetDocument();
  if (!doc || m_nViewKind != kViewKind3D || !transform) return;
  // The code below indexes the three models without further tests, so one missing model means that
  // no widget is drawn.
  for (CNode__* widget : doc->m_pWidgetModels)
    if (!widget) return;
  CStudioApp* app = CStudioApp::Get();
  // For example, a size of 8 with a WidgetSize of 1.5 gives a scale of 8 * 0.5 * 1.5 = 6 for one
  // model unit.
  const double scale = size * 0.5 * (app ? app->GetSettingDouble("Config", "WidgetSize", 1.0) : 1.0);
  const int part = doc->m_nGrabbedWidgetPart, axis = doc->m_nGrabbedWidgetAxis;

  // The drag markers of the grabbed part.
  double turn[4];
  CNode__* const* models = doc->m_pWidgetModels;
  if (CGroup* dyn = NamedTransform(doc, models[0], "Dyn")) {
    SetShown(dyn, part == 0 && axis >= 0);
    WidgetArrowRotation(axis, turn);
    SetTurn(dyn, turn);
  }
  if (CGroup* dyn = NamedTransform(doc, models[2], "Dyn")) {
    SetShown(dyn, part == 2 && axis >= 0);
    WidgetArrowRotation(axis, turn);
    SetTurn(dyn, turn);
    // The box rests at 1.5 and the shaft spans from there to the moved head. A ratio of 2 puts the
    // head at 3 and the shaft at 1.5 with depth 1.5; a ratio of 0.5 puts both at 0.75 with depth
    // 0.75. Taking the minimum and maximum keeps the depth from going negative.
    const double ratio = doc->m_dWidgetScaleRatio;
    const double head[3] = {0, 1.5 * ratio, 0};
    SetPlace(NamedTransform(doc, dyn, "Head"), head);
    const double low = std::fmin(1.5, 1.5 * ratio), high = std::fmax(1.5, 1.5 * ratio);
    const double start[3] = {0, low, 0};
    SetPlace(NamedTransform(doc, dyn, "Shaft"), start);
    if (auto* shaft = static_cast<CExtrusion*>(NamedGeometry(doc, dyn, "Shaft", kNodeExtrusion)))
      shaft->SetDepth(high - low);
  }
  if (CGroup* dyn = NamedTransform(doc, models[1], "Dyn")) {
    const double angle = doc->m_dWidgetDragAngle;
    SetShown(dyn, part == 1 && axis >= 0 && std::fabs(angle) > 1e-7);
    WidgetRingRotation(axis, angle, turn);
    SetTurn(dyn, turn);
    // A negative turn flips the ring, which mirrors its angles, so the start is mirrored too. With
    // start 0.5 and drag -0.8 the arc runs from -0.5 over 0.8 and the head sits at 0.3, which
    // reads as 0.5 down to -0.3 in the unflipped ring.
    const double start = angle < 0 ? -doc->m_dWidgetStartAngle : doc->m_dWidgetStartAngle;
    if (auto* arc = static_cast<CRevolution*>(NamedGeometry(doc, dyn, "Rev", kNodeRevolution)))
      arc->SetAngles(start, std::fabs(angle));
    double end[4];
    Normalized(0, 0, 1, std::fabs(angle) + start, end);
    SetTurn(NamedTransform(doc, dyn, "Head"), end);
  }

  // Each widget takes the axes of its edit frame: the world, the parent, the
  // node itself or the working group; the current frame is the parent's.
  double inverseHere[12], here[12];
  // The inverse of the current rotation is put before the frame's axes, so it cancels the rotation
  // already on the stack and the widget ends up with the axes of its edit frame.
  RotationPart(m_modelMatrix, here);
  InvertMatrix(here, inverseHere);
  ZorvDrawGL& gl = DrawGL();
  const bool picking = m_nPickMode != 0;
  CNode__* edited = doc->m_pCurrentNode ? doc->m_pCurrentNode : transform;
  double savedModel[12];
  std::memcpy(savedModel, m_modelMatrix, sizeof savedModel);
  // While a mesh edit group exists, the loop stops after the first model, the arrows.
  const int count = doc->m_pPanels && doc->m_pPanels->MeshEditGroup() ? 1 : 3;
  for (int w = 0; w < count; ++w) {
    double frame[12], axes[12], local[12];
    SetIdentityMatrix(frame);
    doc->GetEditFrame(frame, edited, w, false);
    RotationPart(frame, axes);
    MultiplyMatrices(inverseHere, axes, local);
    OrthonormalizeMatrix(local);
    // The scale goes in after the matrix is made orthonormal, which would otherwise remove it, and
    // leaves the translation alone.
    for (int i = 0; i < 9; ++i) local[i] *= scale;
    gl.PushMatrix();
    MultGLMatrix(local, false);
    MultiplyMatrices(savedModel, local, m_modelMatrix);
    // A pick pass leaves these matrices as the last drawn frame stored them.
    if (!picking) {
      gl.GetFloatv(GL_MODELVIEW_MATRIX, m_widgetModelView[w]);
      std::memcpy(m_widgetWorld[w], m_modelMatrix, sizeof m_widgetWorld[w]);
    }
    models[w]->Draw(this, flags);
    std::memcpy(m_modelMatrix, savedModel, sizeof savedModel);
    gl.PopMatrix();
  }
}

void DrawTransformMarker(CNode__* group, CVrmlView* view, int flags) {
  CGroup* transform = group && group->m_nNodeKind == kNodeGroup ? group->AsGroup() : nullptr;
  CStudioApp* app = CStudioApp::Get();
  if (!transform || !view || !app || !app->GetSettingInt("Config", "WidgetVisible", 0)) return;
  if (view->m_nPickMode != 0 && !(flags & kDrawPickWidgets)) return;
  ZorvDrawGL& gl = DrawGL();
  double savedModel[12];
  std::memcpy(savedModel, view->m_modelMatrix, sizeof savedModel);
  double at[3], world[3];
  // The pivot is in the parent's coordinates, so it is taken to world coordinates with the
  // parent's matrix before the scale is stripped from that matrix below.
  for (int i = 0; i < 3; ++i) at[i] = transform->m_Center[i] + transform->m_Translation[i];
  TransformPoint(savedModel, at, world);
  gl.PushMatrix();
  gl.Translated(at[0], at[1], at[2]);
  float m[16];
  gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
  // Dividing the columns by their length removes the scale of the groups above, so the widget is
  // not stretched with them. An axis collapsed to nearly zero is left as it is instead of being
  // divided by zero.
  for (int c = 0; c < 3; ++c) {
    float* column = m + 4 * c;
    const double length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
    if (length > 1e-20)
      for (int k = 0; k < 3; ++k) column[k] = static_cast<float>(column[k] / length);
  }
  gl.LoadMatrixf(m);
  NormalizeMatrixColumns(view->m_modelMatrix, nullptr);
  for (int i = 0; i < 3; ++i) view->m_modelMatrix[9 + i] = world[i];
  view->DrawWidget(flags, 100 * view->GetPixelSize(nullptr, false), transform);
  std::memcpy(view->m_modelMatrix, savedModel, sizeof savedModel);
  gl.PopMatrix();
}
