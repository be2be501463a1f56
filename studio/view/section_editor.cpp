// The cross-section editor's work on its curve (view kind 2): extents,
// normalising and moving the whole section, finding, inserting and deleting
// points, closing, turning, reversing, the Mirror/Scale/Rot values, the
// shadow switches and the point modes of the editor's commands.
#include <cmath>
#include <utility>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/view/vrml_view.h"

#include "studio/document/tool_mode.h"

namespace {

// Edits a cross section as a working curve of parallel x and y arrays held by the view. Mouse
// presses pick, insert, delete or move a point according to the curve's point mode, drags move the
// current point, and the release finishes an insertion. Inserting, deleting and closing on a
// sculptured surface go through one helper that repeats the edit in every vertebra's section,
// while other curves are changed in place. Whole-curve commands rewrite the arrays directly.
// Handing the curve to the document is a separate step, the apply command.
double SquaredDistance(double ax, double ay, double bx, double by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

// The cross section (or revolution profile) of the geometry the curve's
// owner carries: its Shape's geometry, or the linked node itself.
C2DData* OwnerSection(const CCurvePointArray* curve) {
  // Goes from curve to owner to linked node, and through a Shape to its geometry; a gap anywhere
  // on the way gives null.
  CNode__* node = curve && curve->m_pOwner ? curve->m_pOwner->m_pLinkedNode : nullptr;
  if (node && node->m_nNodeKind == kNodeShape) node = static_cast<CShape*>(node)->m_pGeometry;
  if (!node) return nullptr;
  switch (node->m_nNodeKind) {
    case kNodeRevolution: return static_cast<CRevolution*>(node)->GetProfile();
    case kNodeExtrusion:
    case kNodeSweep:
    case kNodeSculpture: return static_cast<CExtrusion*>(node)->GetCrossSection();
    default: return nullptr;
  }
}

// The sculptured surface the curve's owner carries, or null.
CSculpture* OwnerSculpture(const CCurvePointArray* curve) {
  CNode__* node = curve && curve->m_pOwner ? curve->m_pOwner->m_pLinkedNode : nullptr;
  if (node && node->m_nNodeKind == kNodeShape) node = static_cast<CShape*>(node)->m_pGeometry;
  return node && node->m_nNodeKind == kNodeSculpture ? static_cast<CSculpture*>(node) : nullptr;
}

// Stores the curve as the section's points and returns nonzero when the section reversed their
// order. The record points into the curve's own arrays, so these must not be resized before the
// call ends.
int WriteCurveInto(const CCurvePointArray& curve, C2DData* section, double creaseAngle) {
  C2DPointsRecord record;
  record.xs = curve.m_x.data();
  record.ys = curve.m_y.data();
  record.count = curve.GetCount();
  section->m_creaseAngle = creaseAngle;
  int reversed = 0;
  section->SetCrossSection(&record, &reversed);
  return reversed;
}

// A point edit of a sculptured surface reaches the section of every
// vertebra: the working curve goes into the current vertebra's section,
// then each section is loaded into the curve, edited and written back, and
// the current one is loaded again. The edit is told whether the section is
// the current one; the answer is whether the current section was turned
// counter-clockwise when written. Nothing without a sculptured surface
// with a current vertebra (the answer is then -1).
template <typename Edit>
int EditEveryVertebra(CVrmlView* view, Edit edit) {
  CCurvePointArray* c = view->m_pCrossSection;
  CSculpture* sculpture = OwnerSculpture(c);
  CGroup* current = sculpture ? sculpture->GetCurrentVertebra() : nullptr;
  auto* currentSection = current ? static_cast<C2DData*>(current->m_pCrossSection) : nullptr;
  // Callers take -1 as the sign to edit the working curve themselves.
  if (!currentSection) return -1;
  CVrmlDoc* doc = view->GetDocument();
  CNode__* shape = c->m_pOwner->m_pLinkedNode;
  const bool spineEdit = doc && doc->GetSelectedSpineEditSweep() == sculpture;
  // While this surface's spine is being edited, the views get the same notice before and after the
  // change.
  if (spineEdit) doc->UpdateViewsForNode(shape, 18);
  // The loop below reuses the working curve for each section in turn, so edits not yet stored
  // would be lost without this write.
  WriteCurveInto(*c, currentSection, sculpture->m_creaseAngle);
  int currentReversed = 0;
  for (POSITION pos = sculpture->m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CGroup*>(sculpture->m_spine.GetNext(pos));
    auto* section = vertebra ? static_cast<C2DData*>(vertebra->m_pCrossSection) : nullptr;
    if (!section) continue;
    section->GetCurvePoints(*c);
    edit(*c, vertebra == current);
    const int reversed = WriteCurveInto(*c, section, sculpture->m_creaseAngle);
    if (vertebra == current) currentReversed = reversed;
  }
  sculpture->ReprocessCrossSection();
  // After the loop the curve holds the last vertebra's points, not the current one's.
  currentSection->GetCurvePoints(*c);
  if (spineEdit) doc->UpdateViewsForNode(shape, 18);
  return currentReversed;
}

}  // namespace

void CVrmlView::ToggleCrossSectionFlag(int bits) {
  if (!m_pCrossSection) return;
  // Exclusive or flips the given bits and leaves the other shadow switches as they are.
  m_pCrossSection->m_nShadowFlags ^= bits;
  if (GetQWidget()) Invalidate(TRUE);
}

void CVrmlView::ComputeSectionExtents() {
  const int n = m_pCrossSection ? m_pCrossSection->GetCount() : 0;
  // A single point or none has no size, so a fixed box of -2 to 2 is used.
  if (n < 2) {
    for (int i = 0; i < 3; ++i) m_extentMin[i] = -2, m_extentMax[i] = 2;
    return;
  }
  double xmin = m_pCrossSection->m_x[0], xmax = xmin, ymin = m_pCrossSection->m_y[0], ymax = ymin;
  for (int i = 1; i < n; ++i) {
    xmin = std::fmin(xmin, m_pCrossSection->m_x[i]), xmax = std::fmax(xmax, m_pCrossSection->m_x[i]);
    ymin = std::fmin(ymin, m_pCrossSection->m_y[i]), ymax = std::fmax(ymax, m_pCrossSection->m_y[i]);
  }
  // One margin serves both directions, so even a flat curve gets room around it: 4 wide and 2 high
  // gives 1.8 on each side.
  const double margin = 0.3 * ((xmax - xmin) + (ymax - ymin));
  m_extentMin[0] = xmin - margin, m_extentMin[1] = ymin - margin, m_extentMin[2] = -2;
  m_extentMax[0] = xmax + margin, m_extentMax[1] = ymax + margin, m_extentMax[2] = 2;
}

// Axis 0 makes the height 1, any other value the width. Both coordinates are divided by the same
// extent, which keeps the proportions: 8 wide and 4 high becomes 2 by 1 for axis 0.
void CVrmlView::NormalizeSection(int axis) {
  if (!m_pCrossSection || m_pCrossSection->GetCount() < 3) return;
  const std::vector<double>& values = axis == 0 ? m_pCrossSection->m_y : m_pCrossSection->m_x;
  double low = values[0], high = values[0];
  for (double v : values) low = std::fmin(low, v), high = std::fmax(high, v);
  const double extent = high - low;
  // A curve that is flat in the measured direction is left as it is instead of being divided by
  // almost zero.
  if (extent > 1e-7) {
    for (double& x : m_pCrossSection->m_x) x /= extent;
    for (double& y : m_pCrossSection->m_y) y /= extent;
  }
  RedrawView();
}

// The offset is subtracted, so the point at the offset becomes the origin.
void CVrmlView::TranslateSection(const double* offset) {
  if (!m_pCrossSection || !offset) return;
  for (double& x : m_pCrossSection->m_x) x -= offset[0];
  for (double& y : m_pCrossSection->m_y) y -= offset[1];
  RedrawView();
}

// Returns the index of the point nearest to a screen position, or -1. The record receives its x,
// its y and the squared distance in world units; side receives 1 when a new point belongs after it
// and -1 when before. On equal distances the lower index wins.
int CVrmlView::FindSectionPoint(int x, int y, int* side, double* record, int excluded) {
  CCurvePointArray* c = m_pCrossSection;
  const int n = c ? c->GetCount() : 0;
  if (n == 0) return -1;
  double p[3];
  ScreenToWorld(x, y, p);
  int best = -1;
  double bestDistance = 0;
  for (int i = 0; i < n; ++i) {
    if (i == excluded) continue;
    const double d = SquaredDistance(p[0], p[1], c->m_x[i], c->m_y[i]);
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  if (best < 0) return -1;
  // When the nearest point is next to the excluded one the search fails; it does not go on to the
  // next nearest.
  if (excluded >= 0 && std::abs(best - excluded) < 2) return -1;
  if (record) record[0] = c->m_x[best], record[1] = c->m_y[best], record[2] = bestDistance;
  if (side) {
    // At either end, the click is compared with the length of the end segment. With points at x 0
    // and 10, a click at 8 is nearest to the last point and within the segment, so it goes before;
    // a click at 12 goes after.
    auto distance = [&](int a, double bx, double by) { return SquaredDistance(c->m_x[a], c->m_y[a], bx, by); };
    if (n == 1) {
      *side = -1;
    } else if (best == n - 1) {
      *side = distance(n - 2, p[0], p[1]) <= distance(n - 2, c->m_x[n - 1], c->m_y[n - 1]) ? -1 : 1;
    } else if (best == 0) {
      *side = distance(1, p[0], p[1]) <= distance(1, c->m_x[0], c->m_y[0]) ? 1 : -1;
    } else {
      // Coinciding points give a zero vector here, which avoids a division by zero.
      auto unit = [](double vx, double vy, double* out) {
        const double length = std::hypot(vx, vy);
        out[0] = length > 0 ? vx / length : 0, out[1] = length > 0 ? vy / length : 0;
      };
      // At an inner point the unit vectors to both neighbours are compared with the one to the
      // click; the larger dot product marks the segment it leans towards, and a tie means before.
      double u[2], v[2], w[2];
      const double px = c->m_x[best], py = c->m_y[best];
      unit(c->m_x[best - 1] - px, c->m_y[best - 1] - py, u);
      unit(c->m_x[best + 1] - px, c->m_y[best + 1] - py, v);
      unit(p[0] - px, p[1] - py, w);
      *side = u[0] * w[0] + u[1] * w[1] < v[0] * w[0] + v[1] * w[1] ? 1 : -1;
    }
  }
  return best;
}

// Inserts the position before the given index, or at the end when the index is out of range, and
// returns where the point ended up.
int CVrmlView::InsertSectionPoint(int x, int y, int index) {
  if (!m_pCrossSection) return -1;
  double p[3];
  ScreenToWorld(x, y, p);
  // A sculptured surface takes the point into every vertebra's section.
  int at = index;
  // An index too large for a shorter section appends the point there instead.
  const int reversed = EditEveryVertebra(this, [&](CCurvePointArray& c, bool) {
    const int n = c.GetCount();
    const int i = index < 0 || index > n ? n : index;
    c.m_x.insert(c.m_x.begin() + i, p[0]);
    c.m_y.insert(c.m_y.begin() + i, p[1]);
    at = i;
  });
  if (reversed >= 0) {
    // Tells the end of the drag to carry the point's final position to the other vertebrae.
    m_pCrossSection->m_bInserted = 1;
    // A section that was turned round counts from the other end: with 6 points, index 2 becomes 3.
    return reversed ? m_pCrossSection->GetCount() - 1 - at : at;
  }
  CCurvePointArray& c = *m_pCrossSection;
  const int n = c.GetCount();
  if (index < 0 || index > n) index = n;
  c.m_x.insert(c.m_x.begin() + index, p[0]);
  c.m_y.insert(c.m_y.begin() + index, p[1]);
  return index;
}

// Removes the point at the curve's current index, which the caller has to set first; an index out
// of range does nothing.
void CVrmlView::DeleteSectionPoint() {
  if (!m_pCrossSection) return;
  CCurvePointArray& c = *m_pCrossSection;
  const int i = c.m_nCurrentIndex;
  if (i < 0 || i >= c.GetCount()) return;
  if (EditEveryVertebra(this, [i](CCurvePointArray& curve, bool) {
        // Sections may differ in length, and one without this index keeps its points.
        if (i >= curve.GetCount()) return;
        curve.m_x.erase(curve.m_x.begin() + i);
        curve.m_y.erase(curve.m_y.begin() + i);
      }) >= 0)
    return;
  c.m_x.erase(c.m_x.begin() + i);
  c.m_y.erase(c.m_y.begin() + i);
}

// The order matters: shift, mirror, rotate about the origin, then scale. With dx 1, 90 degrees and
// scaleY 3, the point (1, 0) moves to (2, 0), turns to (0, 2) and ends at (0, 6).
void CVrmlView::ApplyCrossSectionTransform(double dx, double dy, bool mirrorX, bool mirrorY, double degrees,
                                           double scaleX, double scaleY, double scale) {
  if (!m_pCrossSection) return;
  const double a = degrees * 0.017453292519944003, ca = std::cos(a), sa = std::sin(a);
  CCurvePointArray& c = *m_pCrossSection;
  for (int i = 0; i < c.GetCount(); ++i) {
    double x = c.m_x[i] + dx, y = c.m_y[i] + dy;
    if (mirrorX) x = -x;
    if (mirrorY) y = -y;
    c.m_x[i] = (ca * x - sa * y) * scaleX * scale;
    c.m_y[i] = (sa * x + ca * y) * scaleY * scale;
  }
  RedrawView();
}

void CVrmlView::OnSectionClose() {
  if (!m_pCrossSection || m_pCrossSection->m_bLocked) return;
  CCurvePointArray& c = *m_pCrossSection;
  const int n = c.GetCount();
  if (n == 0) return;
  const bool sameY = std::fabs(c.m_y[0] - c.m_y[n - 1]) <= 1e-7;
  // Refuses when first and last point already coincide. With fewer than three points an equal y is
  // enough to refuse, which covers the single point.
  if (sameY && (n < 3 || std::fabs(c.m_x[0] - c.m_x[n - 1]) <= 1e-7)) {
    AfxMessageBox("SORRY, Can not Close", MB_OK);
    return;
  }
  // A negative answer means no sculptured surface took the edit, so the working curve is closed
  // instead.
  if (EditEveryVertebra(this, [](CCurvePointArray& curve, bool) {
        if (curve.GetCount() > 0) curve.AddPoint(curve.m_x[0], curve.m_y[0]);
      }) < 0)
    c.Add(c.m_x[0], c.m_y[0]);
  RedrawView();
}

void CVrmlView::OnSectionRotate90() {
  if (!m_pCrossSection || m_pCrossSection->GetCount() <= 2) return;
  CCurvePointArray& c = *m_pCrossSection;
  for (int i = 0; i < c.GetCount(); ++i) {
    // The old x is kept because the next line overwrites it before y needs it: (2, 1) becomes (-1,
    // 2).
    const double x = c.m_x[i];
    c.m_x[i] = -c.m_y[i];
    c.m_y[i] = x;
  }
  RedrawView();
}

void CVrmlView::OnSectionReverse() {
  if (!m_pCrossSection) return;
  CCurvePointArray& c = *m_pCrossSection;
  const int n = c.GetCount();
  // Swapping pairs from the ends inwards leaves the middle point of an odd count in place; 5
  // points need 2 swaps.
  for (int i = 0; i < n / 2; ++i) {
    std::swap(c.m_x[i], c.m_x[n - 1 - i]);
    std::swap(c.m_y[i], c.m_y[n - 1 - i]);
  }
}

void CVrmlView::OnUpdateSectionReverse(CCmdUI* cmd) {
  // Looks at the section stored in the geometry, not at the working curve.
  const C2DData* section = OwnerSection(m_pCrossSection);
  cmd->Enable(m_nViewKind == kViewKindCrossSection && section && section->m_pointCount > 0);
}

void CVrmlView::OnSectionNormalizeHeight() {
  if (g_nSimulationState == 0 && m_nViewKind == kViewKindCrossSection) NormalizeSection(0);
}

void CVrmlView::OnSectionNormalizeWidth() {
  if (g_nSimulationState == 0 && m_nViewKind == kViewKindCrossSection) NormalizeSection(1);
}

namespace {
// Maps a command to its point mode; 0 means the command is none of these, and the setter then
// keeps the mode it had.
int PointModeOf(UINT id) {
  switch (id) {
    case 32788: return 1;
    case 32793: return 2;
    case 32790: return 3;
    case 32789: return 4;
    default: return 0;
  }
}
}  // namespace

void CVrmlView::OnSectionPointMode(UINT id) {
  if (m_pCrossSection && PointModeOf(id)) m_pCrossSection->m_nPointMode = PointModeOf(id);
}

void CVrmlView::OnUpdateSectionPointMode(CCmdUI* cmd) {
  const int mode = PointModeOf(cmd->m_nID);
  // Moving keeps the point count, so a locked curve allows it.
  cmd->Enable(m_pCrossSection && (mode == 4 || !m_pCrossSection->m_bLocked));
  cmd->SetCheck(m_pCrossSection && m_pCrossSection->m_nPointMode == mode ? 1 : 0);
}

// Command 33396 flips bit 1 and needs at least two points on the section clipboard. The others
// flip bit 2 or 4 and need a Shape with a sculptured surface.
void CVrmlView::OnSectionShadow(UINT id) {
  if (id == 33396) {
    if (m_pCrossSection && CrossSectionClipboard().GetCount() > 1) ToggleCrossSectionFlag(1);
  } else if (CShape* shape = m_pCrossSection && m_pCrossSection->m_pOwner
                                    ? dynamic_cast<CShape*>(m_pCrossSection->m_pOwner->m_pLinkedNode)
                                    : nullptr;
             shape && shape->m_pGeometry && shape->m_pGeometry->m_nNodeKind == kNodeSculpture) {
    ToggleCrossSectionFlag(id == 33395 ? 2 : 4);
  }
}

void CVrmlView::OnUpdateSectionShadow(CCmdUI* cmd) {
  if (cmd->m_nID == 33396) {
    cmd->Enable(m_pCrossSection && CrossSectionClipboard().GetCount() > 1);
    cmd->SetCheck(m_pCrossSection && (m_pCrossSection->m_nShadowFlags & 1) ? 1 : 0);
    return;
  }
  auto* shape = m_pCrossSection && m_pCrossSection->m_pOwner
                    ? dynamic_cast<CShape*>(m_pCrossSection->m_pOwner->m_pLinkedNode)
                    : nullptr;
  cmd->Enable(shape && shape->m_pGeometry && shape->m_pGeometry->m_nNodeKind == kNodeSculpture);
  // The bits must agree with those flipped by the command handler, or the check mark shows another
  // switch.
  const int bit = cmd->m_nID == 33395 ? 2 : 4;
  cmd->SetCheck(m_pCrossSection && (m_pCrossSection->m_nShadowFlags & bit) ? 1 : 0);
}

// ---------------------------------------------------------------- point editing with the mouse

bool CVrmlView::SnapSectionPointToGrid(double* point) {
  // The spacing is a divisor below, so zero or less counts as no grid. False leaves the point
  // untouched, and the caller may then snap to another point.
  if (!point || !m_grid.m_bSnapToGrid || m_grid.m_dSpacing <= 0) return false;
  const double s = m_grid.m_dSpacing;
  for (int i = 0; i < 2; ++i) {
    const double c = point[i] / s;
    // Rounds halves away from zero, alike on both sides: with spacing 0.5, 1.3 goes to 1.5 and
    // -1.3 to -1.5.
    point[i] = (c > 0 ? std::trunc(c + 0.5) : std::trunc(c - 0.5)) * s;
  }
  return true;
}

void CVrmlView::MoveSectionPoint(int index, int x, int y, int eraseFlags, int drawFlags) {
  (void)eraseFlags;
  CCurvePointArray* c = m_pCrossSection;
  // An index equal to the count is let through because it appends a point further down.
  if (!c || index < 0 || index > c->GetCount() || (drawFlags & 0x20)) return;
  double p[3];
  ScreenToWorld(x, y, p);
  // Holding Ctrl turns off both kinds of snapping; otherwise the grid has precedence over other
  // points.
  if (!(m_nMouseKeyFlags & MK_CONTROL)) {
    if (!SnapSectionPointToGrid(p)) {
      // Onto another point (not a neighbour) closer than 10 pixels.
      double record[3];
      // The record holds a squared distance in world units: 0.04 at 40 pixels per unit is 64,
      // below 100, so the point snaps.
      if (FindSectionPoint(x, y, nullptr, record, index) >= 0 &&
          record[2] * m_dPixelsPerUnit * m_dPixelsPerUnit < 100)
        p[0] = record[0], p[1] = record[1];
    }
  }
  if (index == c->GetCount()) {
    c->Add(p[0], p[1]);
  } else {
    c->m_x[index] = p[0];
    c->m_y[index] = p[1];
  }
}

// Modes 1 and 2 insert a point, 3 deletes the nearest and 4 moves it. Inserting and moving leave
// the point current and set the interaction mode; deleting does not.
void CVrmlView::SectionButtonDown(int x, int y) {
  CCurvePointArray* c = m_pCrossSection;
  if (!c) return;
  switch (c->m_nPointMode) {
    case 1: {
      if (c->m_bLocked) return;
      int side = 0;
      int i = FindSectionPoint(x, y, &side, nullptr, -1);
      if (i < 0) return;
      // Insertion places a point before its index, so going after the nearest one needs the next
      // index.
      if (side > 0) ++i;
      c->m_nCurrentIndex = InsertSectionPoint(x, y, i);
      m_nInteractionMode = 6;
      break;
    }
    case 2: {
      if (c->m_bLocked) return;
      double p[3];
      ScreenToWorld(x, y, p);
      const int n = c->GetCount();
      // Extends the curve at the nearer end: -1 appends, 0 puts the point in front. Equal
      // distances append.
      int at = -1;
      if (n >= 2 && SquaredDistance(p[0], p[1], c->m_x[n - 1], c->m_y[n - 1]) >
                        SquaredDistance(p[0], p[1], c->m_x[0], c->m_y[0]))
        at = 0;
      c->m_nCurrentIndex = InsertSectionPoint(x, y, at);
      m_nInteractionMode = 6;
      break;
    }
    case 3:
      if (c->m_bLocked) return;
      c->m_nCurrentIndex = FindSectionPoint(x, y, nullptr, nullptr, -1);
      if (c->m_nCurrentIndex >= 0) DeleteSectionPoint();
      RedrawView();
      break;
    case 4:
      c->m_nCurrentIndex = FindSectionPoint(x, y, nullptr, nullptr, -1);
      if (c->m_nCurrentIndex >= 0) {
        MoveSectionPoint(c->m_nCurrentIndex, x, y, 1, 2);
        m_nInteractionMode = 6;
      }
      break;
    default: break;
  }
}

void CVrmlView::SectionPointDrag(int x, int y, bool release) {
  if (!m_pCrossSection) return;
  // The release moves the point one last time, so the propagation below works from the final
  // position.
  MoveSectionPoint(m_pCrossSection->m_nCurrentIndex, x, y, 2, release ? 0 : 2);
  ShowEditorStatus(x, y, !release);
  if (release) {
    // A point inserted into every vertebra's section lands where it was
    // dragged in all of them.
    CSculpture* sculpture = m_pCrossSection->m_bInserted ? OwnerSculpture(m_pCrossSection) : nullptr;
    CGroup* current = sculpture ? sculpture->GetCurrentVertebra() : nullptr;
    if (auto* section = current ? static_cast<C2DData*>(current->m_pCrossSection) : nullptr) {
      // The dragged curve is stored in the current vertebra first, then the point is propagated
      // and the surface reprocessed.
      WriteCurveInto(*m_pCrossSection, section, sculpture->m_creaseAngle);
      sculpture->PropagateSectionPoint(m_pCrossSection->m_nCurrentIndex);
      sculpture->ReprocessCrossSection();
      // Reloaded because storing may have reversed the order of the points.
      section->GetCurvePoints(*m_pCrossSection);
    }
    // Cleared on every release, so a later drag of an existing point is not propagated.
    m_pCrossSection->m_bInserted = 0;
    RedrawView();
  }
}

// ---------------------------------------------------------------- applying, copying, picking the origin

void CVrmlView::OnSectionApply() {
  CVrmlDoc* doc = GetDocument();
  if (!doc || g_nSimulationState != 0 || !m_pCrossSection || !m_pCrossSection->m_pOwner) return;
  doc->ApplyCrossSectionCurve(m_pCrossSection, false, nullptr);
}

void CVrmlView::OnSectionCopy() {
  if (g_nSimulationState != 0) return;
  // A view with a working curve copies that curve, unsaved edits included; a view without one
  // leaves the copying to the document.
  if (m_pCrossSection)
    CrossSectionClipboard().CopyFrom(*m_pCrossSection);
  else if (CVrmlDoc* doc = GetDocument())
    doc->CopyCrossSection();
}

void CVrmlView::OnSectionPickOrigin() {
  if (CVrmlDoc* doc = GetDocument(); doc && g_nSimulationState == 0 && m_nViewKind == kViewKindCrossSection)
    doc->SetToolMode(33, false);
}

void CVrmlView::OnUpdateSectionCommand(CCmdUI* cmd) {
  if (g_nSimulationState != 0) {
    cmd->Enable(FALSE);
    return;
  }
  // The command of the tool mode that is held on stays enabled and checked whatever the view's
  // kind, but a running simulation, tested first, disables it too.
  if (StickyToolMode && cmd->m_nID == ToolModeCommandId(StickyToolMode)) {
    cmd->SetCheck(1);
    cmd->Enable(TRUE);
    return;
  }
  cmd->Enable(m_nViewKind == kViewKindCrossSection && m_pCrossSection);
}
