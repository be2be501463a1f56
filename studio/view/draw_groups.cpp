// The scene walk through the grouping nodes: transforms, scoped lights,
// group icons, selection outlines and the placement of Layout groups,
// ScreenGroups and Billboards; and the nodes that only forward the drawing
// (USE references, generic nodes).
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/pick_names.h"
#include "studio/view/proto_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// The matrices hold three numbers per column, with the translation in column 3. The length of one
// of the first three columns is the scale along that axis.
double ColumnLength(const double* m, int column) {
  const double* c = m + 3 * column;
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// The rotation (axis, angle) of an orthonormal 3x3 part, column by column.
void RotationOfMatrix(const double* m, double* rotation) {
  // m[col*3 + row]
  auto at = [&](int row, int col) { return m[col * 3 + row]; };
  // The trace of a rotation is 1 + 2 * cos(angle): a quarter turn has trace 1, so cosine 0.
  // Rounding can push the cosine just past 1 or -1, where acos would give NaN, hence the clamping.
  double trace = at(0, 0) + at(1, 1) + at(2, 2);
  double cosine = (trace - 1) / 2;
  if (cosine > 1) cosine = 1;
  if (cosine < -1) cosine = -1;
  double angle = std::acos(cosine);
  // These differences give the axis times 2 * sin(angle). They vanish both for no turn and for a
  // half turn, so the two cases are told apart by the angle below.
  double axis[3] = {at(2, 1) - at(1, 2), at(0, 2) - at(2, 0), at(1, 0) - at(0, 1)};
  double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (length < 1e-9) {
    if (angle < 1e-6) {
      rotation[0] = 0, rotation[1] = 1, rotation[2] = 0, rotation[3] = 0;
      return;
    }
    // A half turn: the axis from the largest diagonal entry.
    int i = at(0, 0) >= at(1, 1) && at(0, 0) >= at(2, 2) ? 0 : (at(1, 1) >= at(2, 2) ? 1 : 2);
    // For a half turn the matrix is twice the axis times its transpose, minus the identity. Adding
    // 1 on the diagonal and halving column i gives the axis times its own component i. For a turn
    // about z the diagonal is -1, -1, 1, so i = 2 and v = (0, 0, 1). The largest diagonal entry
    // belongs to the largest component, which keeps v well away from zero length.
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = (k == i ? at(i, i) + 1 : at(k, i)) / 2;
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) rotation[k] = l > 0 ? v[k] / l : (k == 1);
    rotation[3] = angle;
    return;
  }
  for (int k = 0; k < 3; ++k) rotation[k] = axis[k] / length;
  rotation[3] = angle;
}

// Writes the light through out only when it returns true; a null child or a light of another type
// gives false.
bool IsCarrierOfDirectionalLight(CNode__* child, CLight** out) {
  CNode__* linked = child ? child->GetLinkedNode() : nullptr;
  if (!linked || linked->m_nNodeKind != kNodeLight) return false;
  auto* light = static_cast<CLight*>(linked);
  if (light->m_nLightType != kLightDirectional) return false;
  *out = light;
  return true;
}

// How deep the walk is inside a part drawn whole under isolation: while it
// is above 0 the children are drawn without asking the isolation test.
int g_nIsolatedDepth = 0;

// Whether the node is the other node or lies above it.
bool IsAtOrAbove(const CNode__* node, CNode__* other) {
  for (CNode__* n = other; n; n = n->GetParent())
    if (n == node) return true;
  return false;
}

}  // namespace

// Returns 1 to skip the node, 0 to draw it while its own children are still tested, and -1 to draw
// it whole. CGroup::Draw turns -1 into a raised g_nIsolatedDepth for the time of that child's
// drawing.
int GetIsolationVisibility(CVrmlDoc* doc, CNode__* node) {
  if (!node) return 0;
  CNode__* current = doc ? doc->m_pCurrentNode : nullptr;
  if (current && doc->m_bHideAllButSelected) {
    if (current->m_nNodeKind == kNodeTProc) {
      // An animation stands for the nodes it animates.
      auto* animation = static_cast<CTProc*>(current);
      // The first key record that concerns this node decides the answer. Records without a node
      // are passed over, and a node that no record touches is hidden.
      for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;) {
        auto* record = dynamic_cast<CNodeKeyData*>(static_cast<CObject*>(animation->m_NodeKeys.GetNext(pos)));
        CNode__* animated = record ? record->m_pNode : nullptr;
        if (!animated) continue;
        if (animated->GetParent() == node) return -1;
        if (IsAtOrAbove(node, animated)) return 0;
      }
      return 1;
    }
    // The mesh editor's own marker groups stay visible during an edit.
    if (doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode()) {
      // Walking up from the node keeps everything below a marked group visible as well.
      for (CNode__* n = node; n; n = n->GetParent()) {
        CGroup* group = n->m_nNodeKind == kNodeGroup ? n->AsGroup() : nullptr;
        if (group && (group->m_nOptions & 128)) return 0;
      }
    }
    // The parent must be tested first: it also lies above the current node, so the next test would
    // answer 0 and the part would never be drawn whole.
    if (current->GetParent() == node) return -1;
    if (IsAtOrAbove(node, current)) return 0;
    return 1;
  }
  if (node->m_nFlags & kNodeFlagHidden) return 1;
  if (g_nSimulationState == 2 && node->m_nNodeKind == kNodeGroup && (node->AsGroup()->m_nOptions & 1)) return 1;
  return 0;
}

// Works out the transform of the groups that depend on the view; other subtypes are left alone.
// CGroup::Draw calls it before multiplying in the group's own matrix, so m_modelMatrix is still
// that of the parent.
void CGroup::UpdatePlacement(CVrmlView* view, bool selected) {
  if (!view) return;
  const double zero[3] = {0, 0, 0};
  const double noRotation[4] = {0, 1, 0, 0};
  switch (m_nSubtype) {
    case kGroupScreenGroup: {
      double scale[3] = {1, 1, 1};
      const double* m = view->m_modelMatrix;
      if (view->m_bOrthographic) {
        for (int i = 0; i < 3; ++i) {
          double l = ColumnLength(m, i);
          // Makes one unit of the group one pixel wide: a parent scale of 2 at 10 pixels per unit
          // gives 0.05, and 0.05 * 2 * 10 = 1. A collapsed column keeps scale 1 instead of
          // dividing by zero.
          scale[i] = l <= 1e-7 ? 1.0 : 1.0 / (l * view->m_dPixelsPerUnit);
        }
      } else {
        int width = view->m_viewport[2], height = view->m_viewport[3];
        if (width < 2 || height < 2) return;
        double d = VectorDistance(3, view->m_eye, view->m_workOrigin);
        // The world size of one pixel at distance d. A field of view of 60 degrees, d = 10 and a
        // width of 500 give 2 * 0.5 * 10 / 500 = 0.02. Depth has no pixel size of its own and
        // takes the mean of both.
        double px = 2 * std::sin(view->m_dHFov / 2) * d / width;
        double py = 2 * std::sin(view->m_dVFov / 2) * d / height;
        double wanted[3] = {px, py, (px + py) / 2};
        for (int i = 0; i < 3; ++i) {
          double l = ColumnLength(m, i);
          scale[i] = wanted[i] / (l <= 1e-7 ? 1.0 : l);
        }
      }
      SetNodeTransform(zero, noRotation, zero, scale, 0, 1);
      break;
    }
    case kGroupBillboard: {
      double m[12];
      // Takes the group's parent space into view space. Scaling is divided out of the columns
      // next, because the transpose is the inverse only for a pure rotation.
      MultiplyMatrices(view->m_viewMatrix, view->m_modelMatrix, m);
      for (int i = 0; i < 3; ++i) {
        double l = ColumnLength(m, i);
        if (l > 1e-12)
          for (int k = 0; k < 3; ++k) m[3 * i + k] /= l;
      }
      // The inverse of a rotation is its transpose.
      double inverse[9];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) inverse[c * 3 + r] = m[r * 3 + c];
      double rotation[4];
      RotationOfMatrix(inverse, rotation);
      const double one[3] = {1, 1, 1};
      // This rotation cancels the one accumulated from the parents and the view, which leaves the
      // group's axes parallel to those of the screen.
      SetNodeTransform(zero, rotation, zero, one, 0, 1);
      break;
    }
    case kGroupLayoutGroup: {
      CGroup* parent = FindLayoutParent();
      if (!parent) return;
      const CGroupSettings& outer = parent->GetExtra();
      CGroupSettings& extra = Extra();
      // Entries 0 and 1 of a layout region are its size in world units, entries 2 and 3 the same
      // size in pixels. A parent region that is still empty or tiny leaves the transform as it was
      // and keeps the divisions below away from zero.
      const double Sx = outer.m_LayoutRegion[0], Sy = outer.m_LayoutRegion[1];
      const double Wp = outer.m_LayoutRegion[2], Hp = outer.m_LayoutRegion[3];
      if (!(Wp > 1.1 && Hp > 1.1 && Sx > 1e-7 && Sy > 1e-7)) return;
      // Units 1 is a fraction of the parent region, 2 is pixels, anything else is taken as world
      // units. With S = 4 and P = 800, a fraction of 0.5 gives 2 and 200 pixels give 1.
      auto toWorld = [](double v, int units, double S, double P) {
        return units == 1 ? v * S : units == 2 ? v * S / P : v;
      };
      const double w = toWorld(extra.m_Size[0], extra.m_SizeUnits[0], Sx, Wp), h = toWorld(extra.m_Size[1], extra.m_SizeUnits[1], Sy, Hp);
      const double ox = toWorld(extra.m_Offset[0], extra.m_OffsetUnits[0], Sx, Wp);
      const double oy = toWorld(extra.m_Offset[1], extra.m_OffsetUnits[1], Sy, Hp);
      // Positions are measured from the middle of the region. A size of 1 in a region of 4 gives
      // -1.5 for alignment 0, 1.5 for 2, and 0 for the rest.
      auto align = [](int a, double size, double region) {
        return a == 0 ? (size - region) / 2 : a == 2 ? (region - size) / 2 : 0.0;
      };
      const double tx = align(extra.m_Align[0], w, Sx) + ox, ty = align(extra.m_Align[1], h, Sy) + oy;
      double x = 1, y = 1;
      // The height of a pixel divided by its width, in world units. A region of 4 by 3 shown on
      // 800 by 600 pixels gives 0.75 / 0.75 = 1.
      const double r = (Sy / Sx) / (Hp / Wp);
      // Mode 1 makes one unit one pixel, mode 2 makes one unit the group's full size, and other
      // values leave the scale at 1. Mode 3 does not come here: it follows the other axis.
      auto direct = [&](int mode, double own, double perPixel, double* out) {
        if (mode == 1) *out = perPixel;
        else if (mode == 2) *out = own;
        else *out = 1;
      };
      // With both axes in mode 3 the smaller side sets the scale, and r corrects the other axis
      // for pixels that are not square.
      if (extra.m_ScaleMode[0] == 3 && extra.m_ScaleMode[1] == 3) {
        if (w < h) {
          x = w;
          y = r * w;
        } else {
          y = h;
          x = h / r;
        }
      } else {
        // The axes with a scale of their own come first, because a mode 3 axis is derived from the
        // finished value of the other one.
        if (extra.m_ScaleMode[0] != 3) direct(extra.m_ScaleMode[0], w, Sx / Wp, &x);
        if (extra.m_ScaleMode[1] != 3) direct(extra.m_ScaleMode[1], h, Sy / Hp, &y);
        if (extra.m_ScaleMode[0] == 3) x = y / r;
        if (extra.m_ScaleMode[1] == 3) y = r * x;
      }
      const double translation[3] = {tx, ty, 0};
      const double scale[3] = {x, y, (x + y) / 2};
      SetNodeTransform(translation, noRotation, zero, scale, 0, 1);
      // Layout groups further down read this region as their parent's, so it has to be set before
      // the children are drawn. The world size is divided by the scale because they measure in
      // scaled units: w = 2 with x = 0.5 gives 4. The pixel size does not depend on the scale.
      extra.m_LayoutRegion[0] = w / x;
      extra.m_LayoutRegion[1] = h / y;
      extra.m_LayoutRegion[2] = w * Wp / Sx;
      extra.m_LayoutRegion[3] = h * Hp / Sy;
      // The frame is given in the parent's coordinates, as the group's new transform is not
      // applied yet.
      if (selected)
        view->DrawLayerFrame(static_cast<float>(tx - w / 2), static_cast<float>(ty - h / 2),
                             static_cast<float>(tx + w / 2), static_cast<float>(ty + h / 2));
      break;
    }
    default:
      break;
  }
}

// The search starts at the parent, so a layout group does not find itself. Null means there is no
// enclosing region.
CGroup* CGroup::FindLayoutParent() {
  for (CNode__* p = GetParent(); p; p = p->GetParent())
    if (p->IsLayer2D() || p->IsLayoutGroup()) return p->AsGroup();
  return nullptr;
}

// Places the group, draws its own marks in the parent's space, then applies its matrix, switches
// on its lights and walks the children. The matrices, light count, highlight depth and icon flag
// of the view are put back afterwards, so that the next sibling starts from the parent's state.
void CGroup::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  if ((m_nFlags & kNodeFlagHidden) || (view->GetNodeDisplayFlags(this) & 0x10)) return;
  ZorvDrawGL& gl = DrawGL();
  CVrmlDoc* doc = view->GetDocument();
  const bool picking = view->m_nPickMode != 0;
  const bool is3D = view->m_nViewKind == kViewKind3D;

  // Only the outermost wireframe group switches lighting off and remembers it. A nested one finds
  // m_bUnlit set, so it does not switch lighting on again too early.
  bool setUnlit = false;
  if (!view->m_bUnlit && ((m_nFlags & kNodeFlagWireframe) || view->m_bWireframe)) {
    view->m_bUnlit = 1;
    gl.Disable(GL_LIGHTING);
    setUnlit = true;
  }
  // A humanoid open in the mesh editor draws as the editor's picture: no
  // icons or picking names of its own below it.
  const int savedDrawingIcon = view->m_bDrawingIcon;
  if (AsHAnimHumanoid(true) && doc && doc->m_pPanels && doc->m_pPanels->MeshEditGroup() == this)
    view->m_bDrawingIcon = 1;
  const bool selected = doc && doc->m_pCurrentNode == this && !(flags & kDrawOutline) && !picking;
  UpdatePlacement(view, selected);

  // H-Anim joints and sites: where they stand in the world; a joint below
  // another joint shows its centre as an octahedron.
  if (CHAnimJoint* joint = AsHAnimJoint(true)) {
    TransformPoint(view->m_modelMatrix, m_Center, joint->m_WorldPosition);
    // Becomes 1 when the walk up meets a humanoid before another joint, which makes this the
    // topmost joint of its chain. Such a joint gets no marker.
    joint->m_nEndOfChain = 0;
    for (CNode__* p = GetParent(); p; p = p->GetParent()) {
      if (p->AsHAnimJoint(true)) break;
      if (p->AsHAnimHumanoid(true)) {
        joint->m_nEndOfChain = 1;
        break;
      }
    }
    if (joint->m_nEndOfChain != 1 && g_nSimulationState != 2) {
      double at[3];
      // The group's matrix is not applied at this point, so its translation has to be added by
      // hand.
      AddVectors(3, m_Center, m_Translation, at);
      if (picking) gl.PushName(PickNameOf(this));
      view->DrawOctahedronMarker(flags, joint->m_dPoseNumber, at);
      if (picking) gl.PopName();
    }
  } else if (auto* site = dynamic_cast<CHAnimSite*>(this)) {
    double at[3];
    AddVectors(3, m_Center, m_Translation, at);
    TransformPoint(view->m_modelMatrix, at, site->m_WorldPosition);
  }

  // The group's icon, an axis triad: for the current node with "Show if
  // Selected", for a vertebra, or for every group with "Always show Icon";
  // never for a carrier, a layer or a choice's inner group.
  const bool current = doc && doc->m_pCurrentNode == this;
  if (is3D && !m_pLinkedNode && !IsLayeringGroup() && !view->m_bDrawingIcon && m_nSubtype != kGroupLODLevel &&
      (view->m_bAlwaysShowIcons || (current && view->m_nShowIfSelected) || m_nSubtype == kGroupVertebra)) {
    const double savedScale = view->m_dIconScale;
    if (view->m_nRefDepth == 0 && doc && doc->m_pWorkingGroup == this) view->m_dIconScale *= 1.5;
    gl.PushMatrix();
    // Scaling the three axis columns to unit length takes the accumulated scale out of the icon,
    // while the fourth column keeps its position. Columns of length near 0 are left alone to avoid
    // a division by zero.
    float m[16];
    gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int c = 0; c < 3; ++c) {
      float* column = m + 4 * c;
      const double length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
      if (length > 1e-20)
        for (int k = 0; k < 3; ++k) column[k] = static_cast<float>(column[k] / length);
    }
    gl.LoadMatrixf(m);
    view->DrawAxisTriad(m_Matrix, flags | kDrawGroupIcon, 30 * view->GetPixelSize(nullptr, true));
    gl.PopMatrix();
    view->m_dIconScale = savedScale;
    // A vertebra not under the pointer outlines its section and the spine
    // lines near it on the view's DC.
    auto* sweep = dynamic_cast<CSweep*>(GetParent());
    if (m_nSubtype == kGroupVertebra && m_nPreviewMark != 4 && sweep) {
      // The loop still raises index once after the match, so it is lowered again below: a match on
      // the third entry leaves the loop with 3 and becomes 2.
      int index = 0;
      bool found = false;
      for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos && !found; ++index)
        found = sweep->m_spine.GetNext(pos) == this;
      if (found) {
        --index;
        DrawVertebraSectionsGdi(sweep, view, flags, index);
        const int savedMark = m_nPreviewMark;
        m_nPreviewMark = 0;
        DrawSpineLinesGdi(sweep, view, flags, index);
        m_nPreviewMark = savedMark;
      }
    }
  }

  if (!(flags & kDrawOwnMarksOnly)) {
    // Transform. Plain groups carry no transform of their own; a Billboard's
    // rotation was just placed and is kept.
    const bool keepsTransform = m_nSubtype == kGroupTransform || IsLayeringGroup() || m_nSubtype == kGroupBillboard;
    if (!m_bIdentity && !keepsTransform) ResetTransform();
    // An identity group needs no matrix work of its own, except under an inherited appearance.
    const bool pushes = !m_bIdentity || view->m_inherited.m_pAppearance;
    double savedModel[12], savedInverse[12], savedView[12], savedInherited[12];
    const bool inverseToo = (flags & kDrawOutline) && !view->m_bOrthographic;
    if (pushes) {
      std::memcpy(savedModel, view->m_modelMatrix, sizeof savedModel);
      double product[12];
      // The parent's matrix stands on the left, so a point passes through the group's own matrix
      // first.
      MultiplyMatrices(view->m_modelMatrix, m_Matrix, product);
      std::memcpy(view->m_modelMatrix, product, sizeof product);
      if (inverseToo) {
        std::memcpy(savedInverse, view->m_modelInverse, sizeof savedInverse);
        InvertMatrix(view->m_modelMatrix, view->m_modelInverse);
      }
      if (is3D) {
        // The restoring code tests m_pAppearance again. The children must therefore leave it as
        // they found it, or PushMatrix and PopMatrix no longer pair up.
        if (!view->m_inherited.m_pAppearance) {
          gl.PushMatrix();
          MultGLMatrix(m_Matrix, false);
        } else {
          std::memcpy(savedInherited, view->m_inherited.m_matrix, sizeof savedInherited);
          double inherited[12];
          MultiplyMatrices(view->m_inherited.m_matrix, m_Matrix, inherited);
          std::memcpy(view->m_inherited.m_matrix, inherited, sizeof inherited);
        }
      } else {
        // Views of other kinds carry the group's transform in m_viewMatrix instead of the GL
        // matrix stack.
        std::memcpy(savedView, view->m_viewMatrix, sizeof savedView);
        double product2[12];
        MultiplyMatrices(view->m_viewMatrix, m_Matrix, product2);
        std::memcpy(view->m_viewMatrix, product2, sizeof product2);
      }
    }
    // Picking names: the linked node's number from the pick-name registry,
    // never a pointer.
    const bool pushName = is3D && m_nSubtype == kGroupTransform && (view->m_nPickMode == 1 || view->m_nPickMode == 2) &&
                          !view->m_bDrawingIcon && m_pLinkedNode;
    if (pushName) gl.PushName(PickNameOf(m_pLinkedNode));
    // While the simulation runs an LOD shows the level for the viewer's
    // distance.
    if (m_nSubtype == kGroupLOD && g_nSimulationState == 2) UpdateLodLevel(view->m_eye, view->m_modelMatrix);

    // Scoped directional lights light this group's children only.
    const int savedLights = view->m_nSceneLights;
    if (is3D && !picking && m_nSubtype != kGroupTransform) {
      // The lights need a pass of their own before the children are drawn: a light late in the
      // list must also shine on the siblings ahead of it.
      for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
        auto* child = static_cast<CNode__*>(m_Children.GetNext(pos));
        CLight* light = nullptr;
        if (!IsCarrierOfDirectionalLight(child, &light) || (child->m_nFlags & kNodeFlagHidden)) continue;
        // Offset 6 is the start of the third column. A headlight takes it from the view matrix and
        // so turns with the viewer, other lights take it from their carrier.
        const double* direction = light->m_bIsHeadlight ? view->m_viewMatrix + 6 : child->AsGroup()->m_Matrix + 6;
        // The carrier's third column points towards the light: it shines
        // along the carrier's -z.
        double d[3] = {direction[0], direction[1], direction[2]};
        view->SetupLight(light, &view->m_nSceneLights, d);
      }
    }
    const int savedHighlight = view->m_nGroupHighlightDepth;
    // Any display flag on the group raises the depth for its whole subtree; the saved value is put
    // back after the children.
    if (!m_pLinkedNode && view->GetNodeDisplayFlags(this)) ++view->m_nGroupHighlightDepth;

    // Children. Isolation is asked at groups that are no Transform, until
    // the walk is inside a part drawn whole.
    const bool askIsolation = m_nSubtype != kGroupTransform && g_nIsolatedDepth == 0;
    int index = 0;
    for (POSITION pos = m_Children.GetHeadPosition(); pos; ++index) {
      auto* child = static_cast<CNode__*>(m_Children.GetNext(pos));
      if (!child) continue;
      const int isolation = askIsolation ? GetIsolationVisibility(doc, child) : 0;
      if (isolation == 1) continue;
      if (m_nSubtype == kGroupCADLayer && m_pVisible && index < m_nVisibleCount && m_pVisible[index] == 0) continue;
      // The carrier and the node it stands for can be hidden separately, and either one is enough
      // to skip the child.
      CNode__* resolved = child->ResolveLinkedNode();
      if ((child->m_nFlags & kNodeFlagHidden) || (resolved->m_nFlags & kNodeFlagHidden) ||
          (view->GetNodeDisplayFlags(resolved) & 0x10))
        continue;
      if (g_nSimulationState == 2 && child->AsGroup() && (child->AsGroup()->m_nOptions & 1)) continue;
      // Raised only around this one child, so that its siblings are still tested. Both steps must
      // stay paired, because the counter is shared by the whole walk.
      if (isolation == -1) ++g_nIsolatedDepth;
      child->Draw(view, flags);
      if (isolation == -1) --g_nIsolatedDepth;
      // The current and the highlighted node are outlined once, with their
      // carrier: the carrier's own walk does not outline its node again (a
      // second XOR outline would wipe out the first).
      if (!(flags & (kDrawOutline | kDrawOverlay)) && view->m_nRefDepth == 0 && doc && is3D && !picking &&
          child != m_pLinkedNode) {
        CNode__* highlight = doc->m_pHighlightNode;
        const bool joint = child->AsHAnimJoint(true) != nullptr;
        const bool outline = resolved == doc->m_pCurrentNode || (highlight && resolved == highlight) ||
                             (!joint && (child == doc->m_pCurrentNode || (highlight && child == highlight)));
        // DrawSelectionOutline draws the child again with kDrawOutline set. The flag test above
        // then fails inside that pass, which keeps outlines from starting further outlines.
        if (outline) DrawSelectionOutline(child, view, flags);
      }
      // The widget of the selected node, at its carrier.
      if (!(flags & kDrawOutline) && view->m_nRefDepth == 0 && doc && is3D && child->AsGroup() &&
          child->AsGroup()->m_pLinkedNode && !(doc->m_pPanels && doc->m_pPanels->MeshEditGroup()) &&
          !doc->GetSpineEditSweep() && resolved->m_nNodeKind != kNodeTProc &&
          (resolved == doc->m_pCurrentNode || (doc->m_pHighlightNode && resolved == doc->m_pHighlightNode)) &&
          doc->HasCarrierTransform(resolved))
        DrawTransformMarker(child, view, flags);
    }

    view->m_nGroupHighlightDepth = savedHighlight;
    // Switches off only the lights added by this group. The count is one more than the last
    // light's number: a count of 3 disables GL_LIGHT2.
    while (view->m_nSceneLights > savedLights && view->m_nSceneLights >= 1 && view->m_nSceneLights <= 7) {
      gl.Disable(GL_LIGHT0 + view->m_nSceneLights - 1);
      --view->m_nSceneLights;
    }
    // Needed as well because the loop stops without reaching the saved count when the number is
    // outside 1 to 7.
    view->m_nSceneLights = savedLights;
    if (pushName) gl.PopName();
    if (pushes) {
      std::memcpy(view->m_modelMatrix, savedModel, sizeof savedModel);
      if (inverseToo) std::memcpy(view->m_modelInverse, savedInverse, sizeof savedInverse);
      if (is3D) {
        if (!view->m_inherited.m_pAppearance)
          gl.PopMatrix();
        else
          std::memcpy(view->m_inherited.m_matrix, savedInherited, sizeof savedInherited);
      } else {
        std::memcpy(view->m_viewMatrix, savedView, sizeof savedView);
      }
    }
  }
  view->m_bDrawingIcon = savedDrawingIcon;
  if (setUnlit) {
    view->m_bUnlit = 0;
    view->SetLightingState();
  }
}

// Draws the node a second time in white with XOR, which inverts the colour bits already there: a
// channel of 0x30 becomes 0xCF. Lighting is off because shading would change the white and with it
// the inversion.
void DrawSelectionOutline(CNode__* node, CVrmlView* view, int flags) {
  if (!node || !view) return;
  ZorvDrawGL& gl = DrawGL();
  SetMaterialColor(1, 1, 1);
  gl.Color3d(1, 1, 1);
  gl.Disable(GL_LIGHTING);
  gl.Enable(GL_COLOR_LOGIC_OP);
  gl.LogicOp(GL_XOR);
  gl.LineWidth(1.0f);
  node->Draw(view, flags | kDrawOutline);
  view->SetLightingState();
  gl.Disable(GL_COLOR_LOGIC_OP);
}

void CRef::Draw(CVrmlView* view, int flags) {
  if (!view || (m_nFlags & kNodeFlagHidden) || !view->m_bShowReferences) return;
  int display = view->GetNodeDisplayFlags(this);
  if (display & 0x10) return;
  // m_pTarget wins over m_pUseTarget when both are set. With neither, or with the reference itself
  // as target, nothing is drawn.
  CNode__* target = m_pTarget ? m_pTarget : m_pUseTarget;
  if (!target || target == this) return;
  // A reference met again below itself would never end.
  if (view->m_nRefDepth > 32) return;
  const int savedFlags = view->m_nRefFlags;
  CNode__* savedTop = view->m_pRefTop;
  if (display) view->m_bUseRefFlags = 1;
  // Groups below take a depth above 0 as the sign to leave out selection outlines and transform
  // widgets. The limit is tested before this step, so depths 0 to 32 still draw, which allows 33
  // nested references.
  ++view->m_nRefDepth;
  view->m_pRefTop = target;
  view->m_nRefFlags = display;
  target->Draw(view, flags);
  view->m_bUseRefFlags = 0;
  view->m_pRefTop = savedTop;
  view->m_nRefFlags = savedFlags;
  --view->m_nRefDepth;
}

// An instance is drawn through its expansion, and a ProtoBody too while m_nProtoBodyMode is 0.
// Node types not handled by name fall through to the field walk, which draws the nodes held in
// their fields.
void CGenericNode::Draw(CVrmlView* view, int flags) {
  if (!view || (m_nFlags & kNodeFlagHidden) || (view->GetNodeDisplayFlags(this) & 0x10)) return;
  const CString& type = m_strNodeType;
  if (type == "ProtoInterface") return;
  if (type == "ProtoInstance") {
    if (view->m_bShowProtoInstances)
      if (CNode__* expansion = EnsureProtoExpansion(this, view, false)) expansion->Draw(view, flags);
    return;
  }
  if (type == "ProtoDeclare" && view->m_nProtoBodyMode == 2) return;
  if (type == "ExternProtoDeclare" && !view->m_bShowExternProtos) return;
  if (type == "ProtoBody" && view->m_nProtoBodyMode == 0) {
    // The built node, with the declared defaults, stands for it.
    if (CNode__* expansion = EnsureProtoExpansion(this, view, true)) expansion->Draw(view, flags);
    return;
  }
  // Empty fields and fields that point back to this node are skipped; the latter would recurse
  // without end.
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
    if (auto* single = dynamic_cast<CNodeField*>(field)) {
      if (single->m_pNode && single->m_pNode != this) single->m_pNode->Draw(view, flags);
    } else if (auto* many = dynamic_cast<CNodeArrayField*>(field)) {
      for (INT_PTR i = 0; i < many->m_Nodes.GetSize(); ++i)
        if (auto* node = dynamic_cast<CNode__*>(many->m_Nodes.GetAt(i)); node && node != this) node->Draw(view, flags);
    }
  }
}

// ---- what the studio loads or builds for a node: PROTO expansions, Inline content ----

CNode__* EnsureProtoExpansion(CGenericNode* node, CVrmlView* view, bool declarationMode) {
  // Builds the expansion on first use and again after m_bProtoChanged is set. A failed build is
  // remembered, so it is not repeated at every redraw until the prototype changes. The result can
  // be null, which callers have to test.
  if (!node) return nullptr;
  const bool stale = node->m_bProtoChanged != 0;
  if (stale || (!node->GetChildNode() && !node->m_bExpansionFailed)) {
    // Without a view the current document is used. If there is none either, no flag is touched and
    // the next call tries again.
    CVrmlDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) doc = GetCurrentDocument();
    if (doc) {
      node->BuildProtoExpansion(doc, declarationMode);
      node->m_bExpansionFailed = node->GetChildNode() ? 0 : 1;
      node->m_bProtoChanged = 0;
    }
  }
  return node->GetChildNode();
}

// The Inline's own hidden state and display flags are tested before GetContent is called; without
// content nothing is drawn.
void CInLine::Draw(CVrmlView* view, int flags) {
  if (!view || (m_nFlags & kNodeFlagHidden)) return;
  if (view->GetNodeDisplayFlags(this) & 0x10) return;
  if (CNode__* content = GetContent()) content->Draw(view, flags);
}
