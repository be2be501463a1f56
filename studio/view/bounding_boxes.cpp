// Bounding boxes of every scene node class: the extent the view fits and
// frames, in the coordinates of the node's parent. Most classes widen the
// box they are given; the geometry primitives set it.
#include <algorithm>
#include <cstring>

#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"
#include "studio/view/proto_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// One flag for the whole program, read by groups, lights and viewpoints. It stays on until it is
// switched off, so whoever sets it for one measurement must set it back.
bool g_excludeMarkerBounds = false;

// The low bound of an empty box, with its negative as the high bound. The first real extent
// replaces both: growing by a point at 5 leaves 5 on both sides.
constexpr double kEmptyLow = 1e90;
// Plays the same part for the running boxes of sweeps and sculptures.
constexpr double kSweepEmptyLow = 1e33;

void SetBox(double* boxMin, double* boxMax, double low, double high) {
  for (int i = 0; i < 3; ++i) {
    boxMin[i] = low;
    boxMax[i] = high;
  }
}

// The tiny box of a geometry with nothing to measure.
void SetNoDataBox(double* boxMin, double* boxMax) { SetBox(boxMin, boxMax, -1e-6, 1e-7); }

// Testing one axis is enough for a box that started empty on all three. The tolerance keeps a flat
// box: 0 to 0 is not empty, since 1e-7 lies above 0, while inverted bounds are.
bool EmptyOnX(const double* boxMin, const double* boxMax) { return boxMax[0] + 1e-7 <= boxMin[0]; }

// The stricter test, for CShape: a box inverted on a single axis already counts as empty.
bool EmptyOnAnyAxis(const double* boxMin, const double* boxMax) {
  for (int i = 0; i < 3; ++i)
    if (boxMax[i] + 1e-7 <= boxMin[i]) return true;
  return false;
}

// Markers and the plain groups' own box count only outside fits and
// simulations.
bool MarkersExcluded() { return g_excludeMarkerBounds; }

// Measures a node into an empty box and widens the caller's box with it
// when it is not empty (x test).
void WidenWithMeasured(CNode__* node, double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  if (!node) return;
  // The node gets a box of its own because geometry primitives overwrite the box they are given,
  // which would lose what the caller has gathered so far.
  double lo[3], hi[3];
  SetBox(lo, hi, kEmptyLow, -kEmptyLow);
  node->GetBoundingBox(lo, hi, view, flags);
  if (!EmptyOnX(lo, hi)) GrowBoundingBox(lo, hi, boxMin, boxMax);
}

// The four corners of a section's 2-D box as points (x, 0, -y) through the
// vertebra's matrix, into the running box.
void AddSectionCorners(const C2DData* section, const double* matrix, double* lo, double* hi) {
  // A section stores its minimum and its size, so the far edge is their sum.
  const double xs[2] = {section->m_minX, section->m_minX + section->m_width};
  const double ys[2] = {section->m_minY, section->m_minY + section->m_height};
  for (double x : xs)
    for (double y : ys) {
      // The section lies in the XZ plane with its y pointing to negative z, the same convention as
      // in CExtrusion's box.
      double p[3] = {x, 0, -y}, q[3];
      TransformPoint(matrix, p, q);
      // A single point serves as both the low and the high corner.
      GrowBoundingBox(q, q, lo, hi);
    }
}

}  // namespace

void SetExcludeMarkerBounds(bool on) { g_excludeMarkerBounds = on; }
bool GetExcludeMarkerBounds() { return g_excludeMarkerBounds; }

// ---------------------------------------------------------------- shapes and groups

void CShape::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  // A shape keeps its last measurement in m_BBox, the low corner first and then the high one. Bit
  // 4 of m_nRedrawBits asks for a new one. A text is measured each time, because its extent comes
  // from a substitute that may appear or change without that bit being set.
  bool isText = m_pGeometry && m_pGeometry->m_nNodeKind == kNodeText;
  if (((m_nRedrawBits & 4) || isText) && m_pGeometry) {
    double* lo = m_BBox;
    double* hi = m_BBox + 3;
    SetBox(lo, hi, kEmptyLow, -kEmptyLow);
    m_pGeometry->GetBoundingBox(lo, hi, view, flags);
    // Marks the stored box as current, so later calls reuse it until the bit is set again.
    m_nRedrawBits &= ~4;
    // Geometry that left the box empty, such as a text without its substitute, gets a tiny cube,
    // so that no inverted bounds reach the parent.
    if (EmptyOnAnyAxis(lo, hi)) SetBox(lo, hi, -0.01, 0.01);
  }
  GrowBoundingBox(m_BBox, m_BBox + 3, boxMin, boxMax);
}

// Gathers the children in the group's own coordinates, stores that extent in the group, and then
// hands it to the parent through the group's matrix.
void CGroup::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  double lo[3], hi[3];
  // Transform groups start empty, so only their children count. Other groups start with a tiny
  // cube of their own, unless markers are excluded.
  if (IsTransformGroup() || MarkersExcluded())
    SetBox(lo, hi, kEmptyLow, -kEmptyLow);
  else
    SetBox(lo, hi, -0.01, 0.01);
  // Bit 1 of the flags leaves out the contents of 2D layers and layout groups.
  bool skipChildren = (flags & 1) && (IsLayer2D() || IsLayoutGroup());
  if (!skipChildren) {
    for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(m_Children.GetNext(pos));
      if (!child || IsHiddenInherited(child)) continue;
      child->GetBoundingBox(lo, hi, view, flags);
    }
  }
  // Comes before the empty test, so a group with nothing to measure also has its bounds updated.
  SetBoundsFromExtent(lo, hi);
  // Empty bounds must not reach the matrix: a rotation or a negative scale could turn them into a
  // huge box that looks real.
  if (EmptyOnX(lo, hi)) return;
  double outLo[3], outHi[3];
  // The identity case copies the box and so also spares it rounding.
  if (m_bIdentity) {
    CopyVector(3, lo, outLo);
    CopyVector(3, hi, outHi);
  } else {
    TransformBoundingBox(m_Matrix, lo, hi, outLo, outHi);
  }
  if (!EmptyOnX(outLo, outHi)) GrowBoundingBox(outLo, outHi, boxMin, boxMax);
}

void CRef::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  // A reference met again below itself (one into its own ancestry) would
  // never end, as in the drawing.
  static int depth = 0;
  // Refuses a target that is missing, is the reference itself or contains it. The depth limit
  // stops longer cycles, such as two references that lead to each other through different
  // branches.
  if (!m_pTarget || m_pTarget == this || depth > 32 || IsInSubtreeOf(this, m_pTarget)) return;
  // The counter is shared by nested calls of all references, so each increment needs its
  // decrement; a return between them would use up the limit for good.
  ++depth;
  m_pTarget->GetBoundingBox(boxMin, boxMax, view, flags);
  --depth;
}

// Counts as a fixed cube from -2 to 2 on each axis, and only while markers are not excluded.
void CLight::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  if (MarkersExcluded()) return;
  const double lo[3] = {-2, -2, -2}, hi[3] = {2, 2, 2};
  GrowBoundingBox(lo, hi, boxMin, boxMax);
}

// Uses the same marker cube and the same condition as a light.
void CViewPoint::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  if (MarkersExcluded()) return;
  const double lo[3] = {-2, -2, -2}, hi[3] = {2, 2, 2};
  GrowBoundingBox(lo, hi, boxMin, boxMax);
}

void CInLine::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  if (m_nFlags & kNodeFlagHidden) return;
  // Bit 16 of the view's display flags for this node leaves its content out; without a view only
  // the node's own hidden flag decides.
  if (view && (view->GetNodeDisplayFlags(this) & 16)) return;
  WidenWithMeasured(GetContent(), boxMin, boxMax, view, flags);
}

// Decides by the node's type name. Declarations and interfaces add nothing, an instance adds its
// expansion, and other types add the nodes held in their fields. No matrix is applied, so those
// nodes share the coordinates of this one.
void CGenericNode::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  const CString& type = m_strNodeType;
  if (type == "ProtoBody" || type == "ProtoDeclare" || type == "ProtoInterface") return;
  if (type == "ProtoInstance") {
    // Without a view, or with instances switched off in it, an instance has no extent.
    if (view && view->m_bShowProtoInstances) WidenWithMeasured(EnsureProtoExpansion(this, view, false), boxMin, boxMax, view, flags);
    return;
  }
  // The fields of an external declaration count only when a view is given and shows them.
  if (type == "ExternProtoDeclare" && !(view && view->m_bShowExternProtos)) return;
  // Fields that hold neither a node nor an array of nodes fall through both casts and are skipped.
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    CObject* field = m_Fields.GetNext(pos);
    if (auto* single = dynamic_cast<CNodeField*>(field)) {
      if (single->m_pNode && !IsHiddenInherited(single->m_pNode))
        single->m_pNode->GetBoundingBox(boxMin, boxMax, view, flags);
    } else if (auto* array = dynamic_cast<CNodeArrayField*>(field)) {
      for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i) {
        auto* node = static_cast<CNode__*>(array->m_Nodes.GetAt(i));
        if (node && !IsHiddenInherited(node)) node->GetBoundingBox(boxMin, boxMax, view, flags);
      }
    }
  }
}

// ---------------------------------------------------------------- geometry

void CBox::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  // Sets the box, centred on the origin: a size of 2, 4, 6 gives -1 to 1, -2 to 2 and -3 to 3.
  for (int i = 0; i < 3; ++i) {
    boxMin[i] = -m_size[i] / 2;
    boxMax[i] = m_size[i] / 2;
  }
}

void CSphere::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  SetBox(boxMin, boxMax, -m_radius, m_radius);
}

// The axis is y and the origin lies at half the height, so a height of 4 spans -2 to 2.
void CCone::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  boxMin[0] = boxMin[2] = -m_radius;
  boxMax[0] = boxMax[2] = m_radius;
  boxMin[1] = -m_height / 2;
  boxMax[1] = m_height / 2;
}

void CCylinder::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  boxMin[0] = boxMin[2] = -m_radius;
  boxMax[0] = boxMax[2] = m_radius;
  boxMin[1] = -m_height / 2;
  boxMax[1] = m_height / 2;
}

void CFaces::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  if (m_pointCount < 1 || !m_points) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  // The first point replaces whatever the box held, so the result covers these points alone; the
  // loop then starts at the second.
  CopyVector(3, m_points, boxMin);
  CopyVector(3, m_points, boxMax);
  for (int i = 1; i < m_pointCount; ++i) GrowBoundingBox(m_points + 3 * i, m_points + 3 * i, boxMin, boxMax);
}

void CNurbsSurface::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  int count = m_nurbs ? m_nurbs->GetPointCount() : 0;
  // A missing surface gives a count of 0, so the test ends before m_nurbs is used.
  if (count <= 0 || !m_nurbs->m_points) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  // The control hull is measured, not the evaluated surface.
  double p[3];
  // The control points are stored as floats, while the box functions take doubles.
  FloatsToDoubles(3, m_nurbs->m_points, p);
  CopyVector(3, p, boxMin);
  CopyVector(3, p, boxMax);
  for (int i = 1; i < count; ++i) {
    FloatsToDoubles(3, m_nurbs->m_points + 3 * i, p);
    GrowBoundingBox(p, p, boxMin, boxMax);
  }
}

// The section is drawn out along y from 0 to the depth. Its y becomes negative z, which swaps the
// ends: a section from 1 to 4 spans z from -4 to -1.
void CExtrusion::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  const C2DData* section = m_crossSection;
  if (!section || section->m_pointCount < 1) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  boxMin[0] = section->m_minX;
  boxMin[1] = 0;
  boxMin[2] = -(section->m_minY + section->m_height);
  boxMax[0] = section->m_minX + section->m_width;
  boxMax[1] = m_depth;
  boxMax[2] = -section->m_minY;
}

// The profile turns about the y axis, so its right edge is the radius in both x and z: a left edge
// at 1 and a width of 2 give 3.
void CRevolution::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  const C2DData* section = m_profile;
  if (!section || section->m_pointCount < 1) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  double r = section->m_minX + section->m_width;
  boxMin[0] = boxMin[2] = -r;
  boxMax[0] = boxMax[2] = r;
  boxMin[1] = section->m_minY;
  boxMax[1] = section->m_minY + section->m_height;
}

// Places the one cross-section at each vertebra through its matrix and boxes the corners. An empty
// spine leaves inverted bounds, which CShape replaces with its tiny cube.
void CSweep::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  const C2DData* section = GetCrossSection();
  if (!section || section->m_pointCount < 1) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  double lo[3], hi[3];
  SetBox(lo, hi, kSweepEmptyLow, -kSweepEmptyLow);
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos));
    if (vertebra) AddSectionCorners(section, vertebra->m_Matrix, lo, hi);
  }
  CopyVector(3, lo, boxMin);
  CopyVector(3, hi, boxMax);
}

void CSculpture::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  C2DData* first = m_spine.IsEmpty() ? nullptr : GetVertebraCrossSection(0);
  if (!first || first->m_pointCount < 1) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  double lo[3], hi[3];
  SetBox(lo, hi, kSweepEmptyLow, -kSweepEmptyLow);
  int index = 0;
  // The index advances with the list even past a null vertebra, so each section stays paired with
  // its own vertebra.
  for (POSITION pos = m_spine.GetHeadPosition(); pos; ++index) {
    auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos));
    C2DData* section = GetVertebraCrossSection(index);
    // A vertebra without a section ends the measurement, the box untouched.
    if (!section) return;
    if (vertebra) AddSectionCorners(section, vertebra->m_Matrix, lo, hi);
  }
  CopyVector(3, lo, boxMin);
  CopyVector(3, hi, boxMax);
}

void CGeoRef::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  CGeo* target = GetReferencedGeometry();
  if (target)
    target->GetBoundingBox(boxMin, boxMax, view, flags);
  else
    SetNoDataBox(boxMin, boxMax);
}

// An ElevationGrid spans its grid and its heights; a triangle set its points.
void CElevationGrid::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  // Multiplied in 64 bits, since 50000 by 50000 points exceed an int. The dimensions are also
  // tested one by one, because two negative ones give a positive product.
  const long long count = static_cast<long long>(m_xDimension) * m_zDimension;
  if (m_xDimension < 1 || m_zDimension < 1 || !m_heights || m_heightCount < count) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  double lo = m_heights[0], hi = m_heights[0];
  for (long long i = 1; i < count; ++i) {
    lo = std::min(lo, m_heights[i]);
    hi = std::max(hi, m_heights[i]);
  }
  // A row of n points spans n - 1 gaps: 5 points at a spacing of 2 reach 8. The comparisons with 0
  // below keep the bounds in order for a negative spacing.
  const double x = (m_xDimension - 1) * m_xSpacing, z = (m_zDimension - 1) * m_zSpacing;
  boxMin[0] = std::min(0.0, x), boxMax[0] = std::max(0.0, x);
  boxMin[1] = lo, boxMax[1] = hi;
  boxMin[2] = std::min(0.0, z), boxMax[2] = std::max(0.0, z);
}

void CTriSet::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView*, int) {
  if (m_pointCount < 1 || !m_points) {
    SetNoDataBox(boxMin, boxMax);
    return;
  }
  // Seeded with the first point, as in CFaces, so an earlier content of the box is dropped.
  CopyVector(3, m_points, boxMin);
  CopyVector(3, m_points, boxMax);
  for (int i = 1; i < m_pointCount; ++i) GrowBoundingBox(m_points + 3 * i, m_points + 3 * i, boxMin, boxMax);
}

// A Text measures the substitute its drawing builds; until there is one it
// adds nothing.
void CText::GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) {
  if (m_drawSubstitute) m_drawSubstitute->GetBoundingBox(boxMin, boxMax, view, flags);
}


// ---------------------------------------------------------------- nodes without extent

void CSound::GetBoundingBox(double*, double*, CVrmlView*, int) {}
// An empty body leaves the caller's box as it is; setting even a zero-sized box here would discard
// the extent gathered so far.
void CBackG::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CSensor::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CTProc::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CMetadata::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CFog::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CNavInfo::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CMaterial::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CTextureTransform::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CImageTexture::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CAppearance::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CRoute::GetBoundingBox(double*, double*, CVrmlView*, int) {}
void CWizardData::GetBoundingBox(double*, double*, CVrmlView*, int) {}
