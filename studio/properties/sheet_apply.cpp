// Bringing the pages of the node property sheet back into the shown node
// through the node setters, and the sheet operations that change the
// node's transform directly: quarter turns and the orientation snap.
//
// A page shows its numbers rounded for display and keeps the rounded value.
// A number that still equals the rounded form of the node's value was not
// edited: the node keeps its own value, and a setter whose values are all
// unedited is not called (setters tidy what they store: a zero size becomes
// 1e-4), so that selecting a node and leaving it never changes it.
#include <cmath>
#include <cstring>

#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/background_pages.h"
#include "studio/properties/environment_pages.h"
#include "studio/properties/extrusion_pages.h"
#include "studio/properties/general_pages.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/group_pages.h"
#include "studio/properties/hanim_pages.h"
#include "studio/properties/material_page.h"
#include "studio/properties/mesh_pages.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/properties/primitive_pages.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/node_tree_wnd.h"

namespace {

// The page shows the rotation angle in degrees while the node holds radians. A trip through both
// factors need not return the same bits, so an unedited angle is never converted back.
constexpr double kDegreesPerRadian = 57.29577951308;
constexpr double kRadiansPerDegree = 0.017453292519944003;

// The page's number, or the node's own value when the page shows that value
// unedited.
double Kept(double page, double node) {
  // RoundForDisplay changes its argument in place, so it works on a copy and the node's exact
  // value stays available for the return.
  double shown = node;
  RoundForDisplay(shown);
  // The page's number went through the control's text: equal within what
  // that text keeps.
  const double scale = std::fabs(shown) > 1 ? std::fabs(shown) : 1;
  // The tolerance grows with the number but never falls below 1e-12. For a shown 250 it is
  // 2.5e-10: a page value of 250 returns the node's own value, 250.5 returns 250.5.
  return std::fabs(page - shown) <= 1e-12 * scale ? node : page;
}

bool Unedited(double page, double node) { return Kept(page, node) == node; }

bool Differs(const double* a, const double* b, int n) {
  // Exact comparison is enough here, because Kept returns the node's own bits for an unedited
  // number.
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return true;
  return false;
}

// The solid flag of a geometry, stored directly when it differs.
template <typename Geometry>
int ApplySolid(Geometry* geometry, int solid) {
  // Answers 1 for a change and 0 for none, so callers can add it to their count. As no setter is
  // involved, the modified mark and the invalidation of the owning shape have to be made here.
  if (geometry->m_solid == solid) return 0;
  geometry->m_solid = solid;
  geometry->SetModified(1);
  CNode__::InvalidateOwningShape(geometry, 1);
  return 1;
}

}  // namespace

void CNodePropSheet::RedrawViews() {
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

int CNodePropSheet::ApplyMaterialPage(CNode__* shape) {
  // The texture and multi-texture pages, when they come, are applied with
  // the material page; the material page alone already gives the material.
  auto* page = dynamic_cast<CMatDlg*>(m_pages[kPageMat]);
  // AsShape is tested first because the static_cast below checks nothing.
  if (!page || !shape || !shape->AsShape()) return 0;
  return page->ApplyMaterial(static_cast<CShape*>(shape));
}

int CNodePropSheet::ApplyTransformAndGeneral(CNode__* transformNode, CNode__* node) {
  // Callers pass a null node to mean the shown one. The transform values go to transformNode,
  // while name, hidden and wireframe go to node, so either half can apply without the other.
  if (!node) node = m_pNode ? m_pNode : transformNode ? transformNode->GetLinkedNode() : nullptr;
  if (!transformNode && !node) return 0;
  int changes = 0;

  CTransformAllDlg* page = TransformPage();
  if (page && transformNode && transformNode->IsTransformGroup()) {
    CGroup* group = transformNode->AsGroup();
    // Three bits for each group: translation 0 to 2, rotation 3 to 5, scale 6 to 8, center 9 to
    // 11. Locks on the second translation and the first center number give 2 + 512 = 514. With
    // uniform scale the first scale lock sets all three scale bits, 448.
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
      if (page->m_translationLock[i]) mask |= 1 << i;
      if (page->m_rotationLock[i]) mask |= 1 << (3 + i);
      if (page->m_centerLock[i]) mask |= 1 << (9 + i);
      if (page->m_bUniform ? page->m_scaleLock[0] : page->m_scaleLock[i]) mask |= 1 << (6 + i);
    }
    // The mask is stored on every apply and is not part of the change count, so a lock alone
    // causes no redraw from ApplyToNode.
    group->SetConstraintMask(mask, false);

    double translation[3], center[3], scale[3], rotation[4];
    for (int i = 0; i < 3; ++i) {
      translation[i] = Kept(page->m_translation[i], group->m_Translation[i]);
      center[i] = Kept(page->m_center[i], group->m_Center[i]);
      scale[i] = Kept(page->m_scale[i], group->m_Scale[i]);
      rotation[i] = Kept(page->m_axis[i], group->m_Rotation[i]);
    }
    if (page->m_bUniform) {
      // Uniform mode must not level a node that nobody edited: a scale of 1, 2, 3 stays so while
      // the page still shows it. Once any of the three numbers is edited, the second and third
      // follow the first, so 4 in the first gives 4, 4, 4.
      const bool untouched = Unedited(page->m_scale[0], group->m_Scale[0]) &&
                             Unedited(page->m_scale[1], group->m_Scale[1]) &&
                             Unedited(page->m_scale[2], group->m_Scale[2]);
      if (!untouched) scale[1] = scale[2] = scale[0];
    }
    const double nodeDegrees = group->m_Rotation[3] * kDegreesPerRadian;
    // The comparison is made in degrees, the form the page shows. An edited 180 is stored as about
    // 3.14159; otherwise the node's own radians are kept.
    rotation[3] = Unedited(page->m_angle, nodeDegrees) ? group->m_Rotation[3] : page->m_angle * kRadiansPerDegree;

    // A transform that the page leaves as it is goes without the setter,
    // which would tidy values that nobody edited (a rotation without axis).
    bool edited = false;
    for (int i = 0; i < 3; ++i)
      edited = edited || translation[i] != group->m_Translation[i] || center[i] != group->m_Center[i] ||
               scale[i] != group->m_Scale[i] || rotation[i] != group->m_Rotation[i];
    edited = edited || rotation[3] != group->m_Rotation[3];
    double before[12];
    // Copied before the setter runs, because NotifyTransformChanged takes the old matrix together
    // with the new one.
    std::memcpy(before, group->m_Matrix, sizeof before);
    const int changed = edited ? group->SetNodeTransform(translation, rotation, center, scale, 0, 0) : 0;
    if (changed) NotifyTransformChanged(node, group->m_Matrix, before, 0, 0, m_pDoc);
    changes += changed;
    if (changed && node && node->m_nNodeKind == kNodeLight && m_pDoc) m_pDoc->MarkViewsForFullRedraw(false);
  }

  CGenDlg* gen = GenPage();
  // Name, visibility and wireframe are left alone during mesh editing and while the skin editor is
  // active; the transform above is applied even then.
  if (gen && node && !IsMeshEditInProgress() && !SkinEditorActive()) {
    int renamed = 0;
    if (gen->m_bNameEditable && gen->m_strName != node->m_strDefName) renamed = node->SetDefName(gen->m_strName);
    const int hidden = node->SetHidden(gen->m_bHide);
    const int wireframe = node->SetWireframe(gen->m_bWireframe);
    gen->SetModified(FALSE);
    changes += renamed + hidden + wireframe;
    // A changed name or hidden state updates the node's tree item. A wireframe change counts as a
    // change but does not touch the tree.
    if ((renamed || hidden) && m_pDoc)
      if (auto* windows = dynamic_cast<CDocumentWindows*>(m_pDoc->m_pPanels))
        if (CSceneTreeDlg* tree = windows->GetSceneTree()) tree->UpdateNodeItem(node);
  }
  return changes;
}

int CNodePropSheet::ApplyPrimitive() {
  CNode__* geometry = ShapeGeometry();
  int changes = 0;
  switch (m_nPageSetCode) {
    case 1: {
      auto* box = dynamic_cast<CBox*>(geometry);
      CBoxDlg* page = BoxPage();
      // -1 means that the page set does not fit the geometry or the page is absent, and makes
      // ApplyToNode stop before it applies anything else. Page sets without a primitive answer 0
      // instead, and the apply goes on.
      if (!box || !page) return -1;
      const double size[3] = {Kept(page->m_width, box->m_size[0]), Kept(page->m_height, box->m_size[1]),
                              Kept(page->m_depth, box->m_size[2])};
      // The setter takes all three sizes at once. If only the width of a 2, 2, 2 box is edited to
      // 3, it gets 3, 2, 2, with the node's exact values for the other two.
      if (Differs(size, box->m_size, 3)) changes += box->SetSize(size[0], size[1], size[2]);
      changes += ApplySolid(box, page->m_solid);
      break;
    }
    case 2: {
      auto* sphere = dynamic_cast<CSphere*>(geometry);
      CSphereDlg* page = SpherePage();
      if (!sphere || !page) return -1;
      if (page->m_latitudeSides != sphere->m_latitudeSides || page->m_longitudeSides != sphere->m_longitudeSides)
        changes += sphere->SetSubdivisions(page->m_latitudeSides, page->m_longitudeSides);
      const double radius = Kept(page->m_radius, sphere->m_radius);
      if (radius != sphere->m_radius) changes += sphere->SetRadius(radius);
      changes += ApplySolid(sphere, page->m_solid);
      break;
    }
    case 3: {
      auto* cone = dynamic_cast<CCone*>(geometry);
      CConeDlg* page = ConePage();
      if (!cone || !page) return -1;
      if (page->m_sides != cone->m_sides) changes += cone->SetSides(page->m_sides);
      changes += ApplySolid(cone, page->m_solid);
      const int parts = (page->m_showSides ? kGeoPartSide : 0) + (page->m_showBottom ? kGeoPartBottom : 0);
      // Only the side and bottom bits are compared, so any other bit in the cone's parts does not
      // pass for an edit.
      if (parts != (cone->m_parts & (kGeoPartSide | kGeoPartBottom))) changes += cone->SetParts(parts);
      const double hr[2] = {Kept(page->m_height, cone->m_height), Kept(page->m_radius, cone->m_radius)};
      const double now[2] = {cone->m_height, cone->m_radius};
      if (Differs(hr, now, 2)) changes += cone->SetHeightRadius(hr[0], hr[1]);
      break;
    }
    case 4: {
      auto* cylinder = dynamic_cast<CCylinder*>(geometry);
      CCylinderDlg* page = CylinderPage();
      if (!cylinder || !page) return -1;
      if (page->m_sides != cylinder->m_sides) changes += cylinder->SetSides(page->m_sides);
      changes += ApplySolid(cylinder, page->m_solid);
      const int parts = (page->m_showTop ? kGeoPartTop : 0) + (page->m_showBottom ? kGeoPartBottom : 0) +
                        (page->m_showSides ? kGeoPartSide : 0);
      if (parts != cylinder->m_parts) changes += cylinder->SetParts(parts);
      // Both arrays hold height first and radius second, the order in which the setter takes them.
      const double hr[2] = {Kept(page->m_height, cylinder->m_height), Kept(page->m_radius, cylinder->m_radius)};
      const double now[2] = {cylinder->m_height, cylinder->m_radius};
      if (Differs(hr, now, 2)) changes += cylinder->SetHeightRadius(hr[0], hr[1]);
      break;
    }
    default:
      return 0;
  }
  return changes;
}

void CNodePropSheet::ApplyToNode(CNode__* node) {
  if (!node) node = m_pNode;
  // Only the shown node takes the pages' values.
  if (!node || node != m_pNode || m_bUpdating) return;
  // Comes before any page member is read, since the code below works from the members and not from
  // the controls.
  SyncActivePage(true);
  const int code = m_nPageSetCode;
  int changes = 0;
  if (node->AsShape()) {
    if (!ShapeGeometry()) return;
    const int primitive = ApplyPrimitive();
    // Leaving here also skips the transform, general and material pages and the redraw.
    if (primitive < 0) return;
    changes += primitive;
    if (code == 5 || code == 6 || code == 8) changes += ApplyExtrusionPages(this, ShapeGeometry());
    if (code == 9 || code == 27) changes += ApplyMeshPages(this, ShapeGeometry());
    // The null node becomes the shown shape inside, while the transform values go to the shape's
    // parent.
    changes += ApplyTransformAndGeneral(ShapeParent(), nullptr);
    changes += ApplyMaterialPage(node);
    for (NodePageSlot slot : {kPageBox, kPageCone, kPageCylinder})
      if (m_pages[slot]) m_pages[slot]->SetModified(FALSE);
  } else {
    switch (code) {
      // For these page sets nothing is applied here, not even the transform and general pages.
      case 7: case 10: case 12: case 21: case 22: case 25: case 26: case 30: return;
      default: break;
    }
    // Page set 19 finds its transform through the animation target, so the node is passed along
    // for its name and flags. The other sets use the transform found from the node itself.
    if (code == 19) changes += ApplyTransformAndGeneral(AnimationTransformTarget(this, node), node);
    else changes += ApplyTransformAndGeneral(node->FindTransform(), nullptr);
    if (code == 11) changes += ApplyGroupingPages(this, node) + ApplyHAnimPages(this, node);
    if (code == 14 || code == 16 || code == 17 || code == 23 || code == 24) changes += ApplyEnvironmentPages(this, node);
    if (code == 19) changes += ApplyAnimationPage(this, node) + ApplyTriggerPage(this, node);
    if (code == 20) changes += ApplyBackgroundPages(this, node);
    if (code == 15) changes += ApplyInLinePage(this, node);
    if ((code >= 14 && code <= 20) || code == 23 || code == 24 || code == 31) SyncActivePage(false);
  }
  // The views are redrawn once for all pages, and only when some setter reported a change.
  if (changes != 0) RedrawViews();
}

// ---------------------------------------------------------------- turns

void CNodePropSheet::RotateQuarterTurn(int k) {
  CNode__* target = m_pDoc && m_pNode ? m_pDoc->GetTransformTarget(m_pNode) : nullptr;
  CGroup* group = target ? target->AsGroup() : nullptr;
  if (!group) return;
  if (k < 0 || k > 5) k = 0;
  double turn[12], result[12];
  // Half of k picks the axis and its lowest bit the sense: 3 turns about axis 1 with +1, 4 about
  // axis 2 with -1. A k outside 0 to 5 acts as 0, axis 0 with -1.
  MakeQuarterTurn(k / 2, k % 2 ? 1 : -1, turn);
  MultiplyMatrices(group->m_Matrix, turn, result);
  group->SetTransformFromMatrix(result, false, 0);
  RedrawViews();
  // The pages must be reloaded after the turn. With the old numbers still in them, the next
  // ApplyToNode would take each one for an edit and put the old rotation back.
  LoadFromNode();
}

void CNodePropSheet::AlignOrientation(int k) {
  CNode__* target = m_pDoc && m_pNode ? m_pDoc->GetTransformTarget(m_pNode) : nullptr;
  CGroup* group = target ? target->AsGroup() : nullptr;
  if (!group) return;
  // The reference frame: the world frame of the target's parent.
  double world[12], parentWorld[12], frame[12];
  GetNodeWorldMatrix(group, world, true, nullptr);
  // The identity stays in place when the target has no parent, so the frame is then the world
  // itself.
  SetIdentityMatrix(parentWorld);
  if (CNode__* parent = group->GetParent()) GetNodeWorldMatrix(parent, parentWorld, true, nullptr);
  std::memcpy(frame, parentWorld, sizeof frame);
  NormalizeMatrixColumns(frame, nullptr);
  // Elements 9 to 11 are the translation. With it cleared and the columns at unit length, the
  // frame holds directions only.
  frame[9] = frame[10] = frame[11] = 0;

  double chosen[12];
  if (k >= 1) {
    // Row by row, for k from 1 to 6: the parent's own axes, a half turn about y, quarter turns
    // about y by +90 and -90 degrees, and quarter turns about x by -90 and +90. A k above 6 falls
    // back to the first.
    static const double kFixed[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},   {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0, 1, 0, -1, 0, 0},
        {0, 0, -1, 0, 1, 0, 1, 0, 0},  {1, 0, 0, 0, 0, 1, 0, -1, 0},  {1, 0, 0, 0, 0, -1, 0, 1, 0}};
    double r[12] = {0};
    std::memcpy(r, kFixed[k > 6 ? 0 : k - 1], 9 * sizeof(double));
    MultiplyMatrices(frame, r, chosen);
  } else {
    double orientation[12];
    std::memcpy(orientation, world, sizeof orientation);
    // The target's scale is taken out, so that the distance below measures direction alone.
    NormalizeMatrixColumns(orientation, nullptr);
    // Two matrices with unit columns are at most the root of 12 apart, about 3.46, so with finite
    // numbers the first candidate always beats this start value and fills the chosen matrix.
    double best = 999999.9;
    double turns[4][12];
    SetIdentityMatrix(turns[0]);
    MakeQuarterTurn(1, 1, turns[1]);
    MultiplyMatrices(turns[1], turns[1], turns[2]);
    MultiplyMatrices(turns[2], turns[1], turns[3]);
    double xturns[4][12];
    SetIdentityMatrix(xturns[0]);
    MakeQuarterTurn(0, 1, xturns[1]);
    MultiplyMatrices(xturns[1], xturns[1], xturns[2]);
    MultiplyMatrices(xturns[2], xturns[1], xturns[3]);
    // Quarter turns about y, x and y again reach all 24 orientations along the axes. The 64
    // combinations repeat some of them; the strict comparison keeps the first of equal ones.
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 4; ++c) {
          double candidate[12];
          MultiplyMatrices4(frame, turns[a], xturns[b], turns[c], candidate);
          double distance = 0;
          for (int i = 0; i < 9; ++i) distance += (candidate[i] - orientation[i]) * (candidate[i] - orientation[i]);
          distance = std::sqrt(distance);
          if (distance < best) {
            best = distance;
            std::memcpy(chosen, candidate, sizeof chosen);
          }
        }
  }
  // Into the parent's frame, with the target's own column lengths.
  double inverse[12], local[12], lengths[3], unused[3];
  // The inverse is taken from the full parent matrix and not from the frame, so the parent's scale
  // enters the local matrix. The normalization that follows removes it again before the lengths
  // are put on.
  InvertMatrix(parentWorld, inverse);
  double worldCopy[12];
  std::memcpy(worldCopy, world, sizeof worldCopy);
  NormalizeMatrixColumns(worldCopy, lengths);
  MultiplyMatrices(inverse, chosen, local);
  NormalizeMatrixColumns(local, unused);
  // A column lies at indices col, col + 3 and col + 6, so a first length of 2 doubles elements 0,
  // 3 and 6.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) local[3 * row + col] *= lengths[col];
  // The chosen matrix has no translation, so elements 9 to 11 of the local one do not hold the
  // target's position. The flag is true here and false in RotateQuarterTurn, whose matrix still
  // carries the position.
  group->SetTransformFromMatrix(local, true, 0);
  RedrawViews();
  LoadFromNode();
}

// ---------------------------------------------------------------- spine points

void CNodePropSheet::SelectSpinePoint(int, CNode__*) {
  // Spine points are edited on the sweep page.
  if (!m_pages[kPageSweep] && !m_pages[kPageTProc]) return;
}

void CNodePropSheet::InsertSpinePoint(int) {
  if (!m_pages[kPageSweep]) return;
}

void CNodePropSheet::DeleteSpinePoint() {
  if (!m_pages[kPageSweep]) return;
}
