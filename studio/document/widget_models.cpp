// The manipulation widget's own geometry: each widget Shape remembers its
// design-size curve or radius as metadata, so that a new widget size scales
// the geometry from that design size and never from an earlier scaling; the
// widget transparency goes to every widget material except the white ones.
// Also the dance model's animations, which the text wizard offers.
#include <cmath>
#include <cstring>

#include "platform/ui/cwnd.h"
#include "studio/document/node_matrices.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

namespace {

// The shape steps of the widget walks (walks 175 and 176).
constexpr int kWidgetScaleStep = 175;
constexpr int kWidgetMetadataStep = 176;

// Shapes are divided by the size, so a larger number makes a smaller widget: 0.1 enlarges the
// design size ten times and 50 shrinks it to a fiftieth.
constexpr double kWidgetSizeMin = 0.1;
constexpr double kWidgetSizeMax = 50.0;

// The curve whose design size is kept: a revolution's profile or the cross
// section of an extrusion, swept extrusion or sculptured surface; null for
// other geometry. *centre is the value the scaling keeps fixed in x.
C2DData* WidgetCurve(CNode__* geometry, double* centre) {
  if (!geometry) return nullptr;
  switch (geometry->m_nNodeKind) {
    case kNodeRevolution:
      *centre = 1.0;
      return static_cast<CRevolution*>(geometry)->GetProfile();
    case kNodeExtrusion:
    case kNodeSweep:
    case kNodeSculpture:
      *centre = 0.0;
      // One cast serves all three kinds, so sweep and sculpture nodes must stay derived from
      // CExtrusion.
      return static_cast<CExtrusion*>(geometry)->GetCrossSection();
    default:
      return nullptr;
  }
}

// Returns the address of the field itself, so that the scaling can write the new radius through
// it.
double* RadiusOf(CNode__* geometry) {
  if (!geometry) return nullptr;
  if (geometry->m_nNodeKind == kNodeCone) return &static_cast<CCone*>(geometry)->m_radius;
  if (geometry->m_nNodeKind == kNodeCylinder) return &static_cast<CCylinder*>(geometry)->m_radius;
  return nullptr;
}

// Sets only the link up to the parent. The caller still has to add the node to the parent's
// members or store it in the shape.
CMetadata* NewMetadata(int type, CNode__* parent) {
  auto* metadata = new CMetadata;
  metadata->m_nMetadataType = type;
  metadata->m_pParent = parent;
  return metadata;
}

// A curve is kept as a set holding the point count and then x and y of each point in turn, so 3
// points give 7 members; a cone or cylinder is kept as one double. ApplyWidgetShapeScale reads
// this same layout, so the two must change together.
void StoreShapeDesignSize(CShape* shape) {
  CNode__* geometry = shape->m_pGeometry;
  double centre = 0.0;
  CMetadata* stored = nullptr;
  if (C2DData* curve = WidgetCurve(geometry, &centre); curve && curve->m_pointCount >= 1) {
    stored = NewMetadata(kMetadataSet, shape);
    stored->m_strName = "Set";
    CMetadata* count = NewMetadata(kMetadataInteger, stored);
    count->m_strName = "Count";
    count->m_nIntValue = curve->m_pointCount;
    stored->m_Members.AddTail(count);
    for (int i = 0; i < curve->m_pointCount; ++i)
      for (double value : {curve->GetX(i), curve->GetY(i)}) {
        CMetadata* coordinate = NewMetadata(kMetadataDouble, stored);
        coordinate->m_dDoubleValue = value;
        stored->m_Members.AddTail(coordinate);
      }
  } else if (double* radius = RadiusOf(geometry); radius && *radius > -0.1) {
    stored = NewMetadata(kMetadataDouble, shape);
    stored->m_dDoubleValue = *radius;
  }
  // Geometry with neither a curve nor a usable radius leaves here, and the shape keeps the
  // metadata it had.
  if (!stored) return;
  delete shape->m_pMetadata;  // a model's own metadata gives way to the design size
  shape->m_pMetadata = stored;
}

void ApplyWidgetShapeScale(CShape* shape, double size) {
  CNode__* geometry = shape->m_pGeometry;
  auto* stored = shape->m_pMetadata && shape->m_pMetadata->m_nNodeKind == kNodeMetadata
                     ? static_cast<CMetadata*>(shape->m_pMetadata)
                     : nullptr;
  if (!stored || size <= 0.0) return;
  double centre = 0.0;
  if (C2DData* curve = WidgetCurve(geometry, &centre); curve && curve->m_pointCount >= 1) {
    const int n = curve->m_pointCount;
    // The set must fit the present curve: n points need 2 * n + 1 members and a stored count of n.
    // Otherwise the curve is left as it is, since the values would land on the wrong points.
    if (stored->m_nMetadataType != kMetadataSet || stored->m_Members.GetCount() != 2 * n + 1) return;
    POSITION pos = stored->m_Members.GetHeadPosition();
    auto* count = static_cast<CMetadata*>(stored->m_Members.GetNext(pos));
    if (!count || count->m_nIntValue != n) return;
    for (int i = 0; i < n && pos; ++i) {
      const double x = static_cast<CMetadata*>(stored->m_Members.GetNext(pos))->m_dDoubleValue;
      const double y = pos ? static_cast<CMetadata*>(stored->m_Members.GetNext(pos))->m_dDoubleValue : 0.0;
      // Scales the distance from the centre. For a revolution with centre 1, a stored x of 1.2 at
      // size 2 becomes 0.2 / 2 + 1 = 1.1; y is scaled about 0.
      curve->m_points[2 * i] = (x - centre) / size + centre;
      curve->m_points[2 * i + 1] = y / size;
    }
    // Re-measure the scaled curve in the order it has.
    const std::int32_t keep = curve->m_keepOrientation;
    // The flag is raised just for the call that measures the curve again, then put back, so the
    // curve's own setting survives.
    curve->m_keepOrientation = 1;
    curve->SetCrossSection(nullptr);
    curve->m_keepOrientation = keep;
    CNode__::InvalidateOwningShape(geometry, 1);
    return;
  }
  if (double* radius = RadiusOf(geometry)) {
    if (stored->m_nMetadataType != kMetadataDouble || stored->m_dDoubleValue <= 1e-7) return;
    const double scaled = stored->m_dDoubleValue / size;
    // A radius that is already right causes no modification mark and no invalidation, so applying
    // the same size again is cheap.
    if (std::abs(scaled - *radius) <= 1e-7) return;
    *radius = scaled;
    geometry->SetModified(1);
    CNode__::InvalidateOwningShape(geometry, 1);
    CNode__::InvalidateOwningShape(shape, 1);
  }
}

// Writes a widget setting only when it changes, so that applying the stored
// settings to a new document writes nothing.
void StoreSetting(CStudioApp* app, const char* key, double value) {
  // Both values are compared as text with six decimals, so 0.4 and 0.4000001 count as equal. A
  // missing entry reads as -1, which lies outside the ranges of size and transparency, so it is
  // written the first time.
  CString text, stored;
  text.Format("%f", value);
  stored.Format("%f", app->GetSettingDouble("Config", key, -1.0));
  if (text != stored) app->SetSettingDouble("Config", key, value);
}

void StoreSetting(CStudioApp* app, const char* key, int value) {
  if (app->GetSettingInt("Config", key, -1) != value) app->SetSettingInt("Config", key, value);
}

}  // namespace

// The index chooses the work done on each shape a walk brings here; the number matters only to the
// scaling step.
void CVrmlDoc::ShapeStep(CNode__* shape, int index, double number) {
  if (!shape || shape->m_nNodeKind != kNodeShape) return;
  if (index == kWidgetMetadataStep)
    StoreShapeDesignSize(static_cast<CShape*>(shape));
  else if (index == kWidgetScaleStep)
    ApplyWidgetShapeScale(static_cast<CShape*>(shape), number);
}

// Must run while the models still have their design size. It replaces what was stored before, so a
// call after SetWidgetSize would make the scaled size the new design size.
void CVrmlDoc::StoreWidgetShapeMetadata() {
  for (CNode__* widget : m_pWidgetModels) {
    if (!widget) continue;
    CSceneWalker walker(this, SceneWalkOp::ShapePass, 0);
    walker.m_index = kWidgetMetadataStep;
    walker.Walk(widget);
  }
}

// The size is clamped before it is stored, so the setting and the geometry agree: a request for 80
// stores and applies 50.
void CVrmlDoc::SetWidgetSize(double size) {
  if (size >= kWidgetSizeMax) size = kWidgetSizeMax;
  if (size <= kWidgetSizeMin) size = kWidgetSizeMin;
  if (CStudioApp* app = CStudioApp::Get()) StoreSetting(app, "WidgetSize", size);
  for (CNode__* widget : m_pWidgetModels) {
    if (!widget) continue;
    CSceneWalker walker(this, SceneWalkOp::ShapeNumberPass, 0);
    walker.m_index = kWidgetScaleStep;
    walker.m_number = size;
    walker.Walk(widget);
  }
}

// Values are clamped to 0 to 1 and then drawn to the ends: 0.995 is stored as 1 and 0.005 as 0.
// Unless keepVisibility is set, the call also switches the widget off at the transparent end and
// on for all other values.
void CVrmlDoc::SetWidgetTransparency(double transparency, bool keepVisibility) {
  CStudioApp* app = CStudioApp::Get();
  double t = transparency < 0.0 ? 0.0 : transparency > 1.0 ? 1.0 : transparency;
  if (t > 0.99) {
    // A fully transparent widget is hidden instead; its materials stay.
    if (app) {
      if (!keepVisibility) StoreSetting(app, "WidgetVisible", 0);
      StoreSetting(app, "WidgetTransparency", 1.0);
    }
    return;
  }
  if (t < 0.01) t = 0.0;
  if (app) {
    if (!keepVisibility) StoreSetting(app, "WidgetVisible", 1);
    StoreSetting(app, "WidgetTransparency", t);
  }
  for (CNode__* widget : m_pWidgetModels) {
    if (!widget) continue;
    CSceneWalker walker(this, SceneWalkOp::SetTransparency, 0);
    walker.m_number = t;
    walker.m_text = "White";
    walker.Walk(widget);
  }
}

void CVrmlDoc::ApplyWidgetSettings() {
  CStudioApp* app = CStudioApp::Get();
  // The design sizes are kept before the first scaling.
  StoreWidgetShapeMetadata();
  SetWidgetSize(app ? app->GetSettingDouble("Config", "WidgetSize", 1.0) : 1.0);
  // Visibility is kept here, because applying a stored transparency of 0.4 would otherwise show a
  // widget that the user had switched off.
  SetWidgetTransparency(app ? app->GetSettingDouble("Config", "WidgetTransparency", 0.4) : 0.4, true);
}

// Number 3 looks for the name "dance3__". A node of that name but of another kind counts as not
// found.
CNode__* CVrmlDoc::GetDanceAnimation(int number) {
  CNode__* dance = m_pSupportModels[kModelDance];
  if (!dance || number < 0) return nullptr;
  CString name;
  name.Format("dance%d__", number);
  CSceneWalker finder(this, SceneWalkOp::FindByDefName, 0);
  finder.m_text = name;
  finder.Walk(dance);
  CNode__* found = finder.m_found;
  return found && found->m_nNodeKind == kNodeTProc ? found : nullptr;
}

// Counts upwards from 0 and stops at the first gap, so animations 0, 1 and 3 give 2. Each number
// costs its own search of the model.
int CVrmlDoc::CountDanceAnimations() {
  int count = 0;
  while (GetDanceAnimation(count)) ++count;
  return m_nDanceCount = count;
}

// ---------------------------------------------------------------- edit frame and rotation snap

void CVrmlDoc::GetEditFrame(double* out, CNode__* node, int tool, bool origin) {
  // For a null node the output is not written at all, so the caller must not rely on it then.
  if (!node) return;
  CNode__* parent = node->GetParentSkippingTransform();
  SetIdentityMatrix(out);
  CStudioApp* app = CStudioApp::Get();
  const int orientation = app ? app->GetSettingInt("Config", "WidgetOrientation", 1) : 1;
  (void)tool;
  // When the chosen frame has no node to take it from, such as a missing parent, the identity set
  // above remains and the axes are those of the world.
  if (orientation == 1 && parent)
    GetNodeWorldMatrix(parent, out, true, nullptr);
  else if (orientation == 2)
    GetNodeWorldMatrix(node, out, true, nullptr);
  else if (orientation == 3 && m_pWorkingGroup)
    GetNodeWorldMatrix(m_pWorkingGroup, out, true, nullptr);
  // The chosen frame gives only the axes; the position comes from the node. Translation (1, 0, 0)
  // with centre (0, 2, 0) gives the point (1, 2, 0) in the parent's frame, or (1, 0, 0) when
  // origin is set, and is then taken to world coordinates.
  out[9] = out[10] = out[11] = 0;
  CGroup* transform = node->FindTransform();
  if (parent && transform) {
    double place[3];
    for (int i = 0; i < 3; ++i) place[i] = transform->m_Translation[i] + (origin ? 0 : transform->m_Center[i]);
    double world[12];
    GetNodeWorldMatrix(parent, world, true, nullptr);
    TransformPoint(world, place, out + 9);
  }
}

// Tries the edit frame under every combination of quarter turns, keeps the one closest to the
// node's present world orientation and returns it relative to the parent of the transform. Without
// a transform the result is the identity.
void CVrmlDoc::FindNearestQuarterTurnFrame(CNode__* node, double* out) {
  SetIdentityMatrix(out);
  CGroup* transform = node ? node->FindTransform() : nullptr;
  if (!transform) return;
  double frame[12], parent[12], world[12], lengths[3];
  GetEditFrame(frame, node, 1, false);
  SetIdentityMatrix(parent);
  if (CNode__* above = transform->GetParent()) GetNodeWorldMatrix(above, parent, true, nullptr);
  GetNodeWorldMatrix(transform, world, true, nullptr);
  // Unit columns let the distance below measure orientation alone; the removed lengths are kept
  // and put back at the end.
  NormalizeMatrixColumns(world, lengths);
  double qx[12], qy[12];
  MakeQuarterTurn(0, 1, qx);
  MakeQuarterTurn(1, 1, qy);
  double best[12];
  std::memcpy(best, frame, sizeof best);
  double bestDistance = 999999.9;
  double ya[12];
  std::memcpy(ya, frame, sizeof ya);
  // Four steps each about Y, X and Y again give 64 candidates, which reach all 24 right-angled
  // orientations, some more than once. The strict comparison keeps the first of equal ones.
  for (int a = 0; a < 4; ++a) {
    double xb[12];
    std::memcpy(xb, ya, sizeof xb);
    for (int b = 0; b < 4; ++b) {
      double yc[12];
      std::memcpy(yc, xb, sizeof yc);
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        // Only the nine rotation entries are compared, so the position of the frame has no
        // influence.
        for (int i = 0; i < 9; ++i) sum += (yc[i] - world[i]) * (yc[i] - world[i]);
        const double distance = std::sqrt(sum);
        if (distance < bestDistance) {
          bestDistance = distance;
          std::memcpy(best, yc, sizeof best);
        }
        double next[12];
        MultiplyMatrices(yc, qy, next);
        std::memcpy(yc, next, sizeof next);
      }
      double next[12];
      MultiplyMatrices(xb, qx, next);
      std::memcpy(xb, next, sizeof next);
    }
    double next[12];
    MultiplyMatrices(ya, qy, next);
    std::memcpy(ya, next, sizeof next);
  }
  double inverse[12], local[12];
  // The best candidate is a world orientation; the inverse of the parent's matrix turns it into
  // one that can serve as the node's own rotation.
  InvertMatrix(parent, inverse);
  MultiplyMatrices(inverse, best, local);
  NormalizeMatrixColumns(local, nullptr);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) local[3 * k + i] *= lengths[k];
  std::memcpy(out, local, sizeof local);
}

// Replaces the dragged rotation by the nearest right-angled one when the two are close, and
// returns true only then. The candidate is chosen from the node's present orientation, not from
// the rotation passed in.
bool CVrmlDoc::SnapRotationToQuarterTurns(double* rotation, CNode__* node) {
  CGroup* transform = node ? node->FindTransform() : nullptr;
  if (transform && (transform->m_nConstraintMask & 0x38)) return false;
  // Holding Alt suspends the snapping, so any angle can be reached.
  if ((GetKeyState(VK_MENU) & 0x8000) || !rotation || !node) return false;
  double nearest[12], snapped[4], snappedMatrix[12], inverse[12], dragged[12], difference[12];
  FindNearestQuarterTurnFrame(node, nearest);
  // FindNearestQuarterTurnFrame puts column lengths back into its result; they must go before a
  // rotation is read from it.
  NormalizeMatrixColumns(nearest, nullptr);
  MatrixToRotation(snapped, nearest);
  RotationToMatrix(snapped, snappedMatrix);
  InvertMatrix(snappedMatrix, inverse);
  RotationToMatrix(rotation, dragged);
  // This product is the turn that leads from the snapped to the dragged orientation, so its angle
  // alone tells how far apart they are. The limit of 0.2 radians is about 11.5 degrees.
  MultiplyMatrices(inverse, dragged, difference);
  double axis[3], angle = 0;
  MatrixToAxisAngle(axis, angle, difference);
  const bool snap = std::fabs(angle) < 0.2;
  if (snap) {
    for (int i = 0; i < 4; ++i) rotation[i] = snapped[i];
    // The sound marks the moment of snapping: while the rotation stays snapped from call to call
    // it is not repeated.
    if (!rotationSnapped)
      if (CStudioApp* app = CStudioApp::Get()) app->PlayPopSound(FALSE);
  }
  rotationSnapped = snap;
  return snap;
}
