// Texture-coordinate editing of the mesh editor: the texture selection
// (one entry per point with the corners that share its coordinate), picking
// and dragging in the texture-coordinate editor window, the page's U and V
// fields, and the editor window's extent and overlay.
#include <algorithm>
#include <cmath>

#include "platform/ui/gdi.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tex_coord_mapping.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/vrml_view.h"

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

// The corners of an entry share one coordinate, so the first can stand for them all.
CBoolDirEdge* FirstCorner(const CTextSel* entry) {
  return entry->m_corners.IsEmpty() ? nullptr : static_cast<CBoolDirEdge*>(entry->m_corners.GetHead());
}

// Entries hold coordinates after the texture transform, corners hold them before it. inverse must
// therefore be the inverse of the current texture matrix.
void ToCorners(const CTextSel* entry, const double* inverse) {
  for (POSITION pos = entry->m_corners.GetHeadPosition(); pos;) {
    auto* corner = static_cast<CBoolDirEdge*>(entry->m_corners.GetNext(pos));
    float uv[2];
    TransformPoint2D(inverse, entry->m_current, uv);
    corner->m_u = uv[0];
    corner->m_v = uv[1];
  }
}


}  // namespace

// Takes u and v as shown, after the transform t, and writes them back to the corners through its
// inverse. The anchor moves along with the current value. Returns 0 without touching anything when
// the two differences add up to 1e-7 or less.
int CTextSel::SetTexCoord(double u, double v, const double* t) {
  if (std::fabs(u - m_current[0]) + std::fabs(v - m_current[1]) <= 1e-7) return 0;
  m_current[0] = m_anchor[0] = u;
  m_current[1] = m_anchor[1] = v;
  double inverse[6];
  InvertMatrix2D(t, inverse);
  ToCorners(this, inverse);
  return 1;
}

// ---------------------------------------------------------------- selection

CTextSel* CMeshProcessor::FindTexSel(CBoolPoint* point, POSITION* position) {
  for (POSITION pos = m_texSelection.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* entry = static_cast<CTextSel*>(m_texSelection.GetNext(pos));
    if (entry->m_point == point) {
      if (position) *position = at;
      return entry;
    }
  }
  if (position) *position = nullptr;
  return nullptr;
}

// uv is the transformed coordinate and is used only when a new entry is made; an existing entry
// keeps its own. On removal, an entry that loses its last corner is deleted too, and removing
// something that is not there does nothing.
void CMeshProcessor::AddTexSelCorner(CBoolPoint* point, CBoolDirEdge* corner, const double* uv, int remove) {
  POSITION at = nullptr;
  CTextSel* entry = FindTexSel(point, &at);
  if (remove) {
    if (!entry) return;
    if (POSITION c = entry->m_corners.Find(corner, nullptr)) entry->m_corners.RemoveAt(c);
    if (entry->m_corners.IsEmpty()) {
      m_texSelection.RemoveAt(at);
      delete entry;
    }
    return;
  }
  if (!entry) {
    entry = new CTextSel;
    entry->m_point = point;
    CopyVector(2, uv, entry->m_current);
    CopyVector(2, uv, entry->m_anchor);
    m_texSelection.AddTail(entry);
  }
  if (!entry->m_corners.Find(corner, nullptr)) entry->m_corners.AddTail(corner);
}

void CMeshProcessor::ClearTexSel(int quiet) {
  while (!m_texSelection.IsEmpty()) delete m_texSelection.RemoveTail();
  if (!quiet && m_pPage) m_pPage->ClearTexCoordFields();
}

// p is a position in transformed texture space, or null for a click that hits nothing. Unless flag
// 8 is set, the old selection is cleared before that check, so such a click deselects.
void CMeshProcessor::PickTexCoord(const double* p, int flags) {
  m_hover[0] = m_hover[1] = m_hover[2] = nullptr;
  if (!(flags & 8)) ClearSelection(0);
  double t[6], inverse[6];
  if (!p || !GetTextureMatrix(t)) return;
  InvertMatrix2D(t, inverse);
  double q[2];
  // The point is taken back to the corners' own space once, instead of transforming every corner.
  // With a matrix that doubles, a click at (1, 1) is compared as (0.5, 0.5).
  TransformPoint2D(inverse, p, q);
  CBoolDirEdge* nearest = nullptr;
  double best = 10000000.0;
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c) {
      const double d = std::hypot(e->m_u - q[0], e->m_v - q[1]);
      if (d < best) best = d, nearest = e;
    }
  }
  if (!nearest) return;
  // The nearest corner gives only the coordinate. SelectTexCoordsAt then takes every corner that
  // has it, also on other points.
  const float uv[2] = {nearest->m_u, nearest->m_v};
  SelectTexCoordsAt(uv, t, nullptr, 1);
}

// Matches corners against the untransformed uv, while the entries receive its image under t. A
// non-null atPoint restricts the match to the corners of that point.
void CMeshProcessor::SelectTexCoordsAt(const float* uv, const double* t, CBoolPoint* atPoint, int selectPoints) {
  float shown[2];
  TransformPoint2D(t, uv, shown);
  const double uvT[2] = {shown[0], shown[1]};
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c) {
      CBoolPoint* p = e->StartPoint();
      if (atPoint && p != atPoint) continue;
      if (std::hypot(double(e->m_u) - uv[0], double(e->m_v) - uv[1]) >= 1e-7) continue;
      if (selectPoints) SelectPoint(p, 0, 0);
      AddTexSelCorner(p, e, uvT, 0);
    }
  }
  CenterSphereOnSelection();
  CountSelection();
  ShowSelectedTexCoord();
}

// ---------------------------------------------------------------- moving

void CMeshProcessor::OnTexCoordDrag(const double* offset, int begin, int end) {
  if (begin) m_dragState = 2;
  double t[6], inverse[6];
  if (GetTextureMatrix(t) && offset) {
    InvertMatrix2D(t, inverse);
    if (begin) {
      // Anchors are read afresh from the corners, so a value left over from an earlier drag cannot
      // shift the start. The undo record follows while the corners still hold their old
      // coordinates.
      for (CTextSel* entry : Items<CTextSel>(m_texSelection))
        if (CBoolDirEdge* first = FirstCorner(entry)) {
          const float uv[2] = {first->m_u, first->m_v};
          TransformPoint2D(t, uv, entry->m_anchor);
        }
      RecordTexCoordsUndo();
    }
    for (CTextSel* entry : Items<CTextSel>(m_texSelection)) {
      entry->m_current[0] = entry->m_anchor[0] + offset[0];
      entry->m_current[1] = entry->m_anchor[1] + offset[1];
      ToCorners(entry, inverse);
    }
    if (CShape* shape = EditedShape()) shape->InvalidateCaches();
    if (m_pDocument) m_pDocument->UpdateViewsForNode(EditedShape(), 0x80010);
    ShowSelectedTexCoord();
  }
  if (m_pTexView) m_pTexView->Invalidate(FALSE);
  if (end) m_dragState = 0;
}

// Rebuilds the entries' shown coordinates from the corners, for use after the corners or the
// texture transform have changed. Current value and anchor are set alike; an entry without corners
// keeps its values.
void CMeshProcessor::SyncTexSel() {
  double t[6];
  if (!GetTextureMatrix(t)) return;
  for (CTextSel* entry : Items<CTextSel>(m_texSelection))
    if (CBoolDirEdge* first = FirstCorner(entry)) {
      const float uv[2] = {first->m_u, first->m_v};
      float shown[2];
      TransformPoint2D(t, uv, shown);
      entry->m_current[0] = entry->m_anchor[0] = shown[0];
      entry->m_current[1] = entry->m_anchor[1] = shown[1];
    }
}

void CMeshProcessor::ShowSelectedTexCoord() {
  // The fields can show one coordinate, so they are cleared when no entry or several are selected.
  if (m_texSelection.GetCount() == 1) {
    if (m_pDocument) m_pDocument->ShowMeshTexCoord(static_cast<CTextSel*>(m_texSelection.GetHead())->m_current);
  } else if (m_pPage) {
    m_pPage->ClearTexCoordFields();
  }
}

void CMeshProcessor::SetSelectedTexCoord(double u, double v) {
  double t[6];
  if (m_texSelection.GetCount() != 1 || !GetTextureMatrix(t)) return;
  auto* entry = static_cast<CTextSel*>(m_texSelection.GetHead());
  // The same test as in SetTexCoord, made earlier so that an unchanged value does not leave an
  // undo step behind.
  if (std::fabs(u - entry->m_current[0]) + std::fabs(v - entry->m_current[1]) <= 1e-7) return;
  RecordTexCoordsUndo();
  entry->SetTexCoord(u, v, t);
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

// ---------------------------------------------------------------- the editor window

void CMeshProcessor::GetGenerationMatrix(double* matrix) {
  SetIdentityMatrix2D(matrix);
  if (!m_pPage) return;
  // Translation u, v, rotation, scale u, v, centre u, v, as a texture transform.
  double values[7];
  m_pPage->GetGenerationTransform(values);
  CTextureTransform transform;
  // The page delivers translation, rotation, scale and centre, whereas SetValues is given scale,
  // rotation, centre and translation, hence the shuffled indices.
  transform.SetValues(values[3], values[4], values[2], values[5], values[6], values[0], values[1]);
  CopyVector(6, transform.m_Matrix, matrix);
}

// Fills rectangle with the smallest u and v followed by the largest, in transformed space. Returns
// false and leaves it alone when there is no texture transform.
bool CMeshProcessor::GetTexCoordExtent(double* rectangle) {
  double t[6];
  if (!GetTextureMatrix(t)) return false;
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  auto take = [&](const double* p) {
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  };
  // All four corners are needed, since under a rotation any of them can be the outermost.
  auto square = [&](const double* m) {
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      double q[2];
      TransformPoint2D(m, c, q);
      take(q);
    }
  };
  square(t);
  // While generation is on, the frame follows the square about to be mapped and ignores the
  // corners' present coordinates.
  if (!(m_pPage && m_pPage->IsGenerationOn())) {
    for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
      CBoolDirEdge* c[3];
      if (!Corners(face, c)) continue;
      for (CBoolDirEdge* e : c) {
        const float uv[2] = {e->m_u, e->m_v};
        double q[2];
        TransformPoint2D(t, uv, q);
        take(q);
      }
    }
  } else {
    double l[6], c[6];
    GetGenerationMatrix(l);
    MultiplyMatrices2D(t, l, c);
    square(c);
  }
  // A collapsed range, such as one from a zero scale, becomes 0 to 1. The negated comparison also
  // catches ranges that are not a number.
  for (int k = 0; k < 2; ++k)
    if (!(hi[k] - lo[k] >= 1e-7)) lo[k] = 0, hi[k] = 1;
  // A range from 0 to 1 grows by 0.04 at each end, to -0.04 and 1.04.
  const double margin[2] = {(hi[0] - lo[0]) * 0.04, (hi[1] - lo[1]) * 0.04};
  rectangle[0] = lo[0] - margin[0];
  rectangle[1] = lo[1] - margin[1];
  rectangle[2] = hi[0] + margin[0];
  rectangle[3] = hi[1] + margin[1];
  return true;
}

void CMeshProcessor::DrawUnitSquare(CDC* dc, const double* matrix) {
  if (!dc || !matrix) return;
  // The first corner is repeated at the end so that the fourth side closes the square. A side with
  // an end that cannot be projected is left out.
  const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, pa[2], pb[2];
    TransformPoint2D(matrix, corners[k], a);
    TransformPoint2D(matrix, corners[k + 1], b);
    if (!ProjectPoint(m_pTexView, nullptr, a, pa) || !ProjectPoint(m_pTexView, nullptr, b, pb)) continue;
    dc->MoveTo(static_cast<int>(std::lround(pa[0])), static_cast<int>(std::lround(pa[1])));
    dc->LineTo(static_cast<int>(std::lround(pb[0])), static_cast<int>(std::lround(pb[1])));
  }
}

// With generation on, draws the mapping's reference squares or pixel markers and returns;
// otherwise draws the triangles in texture space and the selected coordinates on top. Nothing is
// drawn when either of the hint bits in 0x30000 is set.
void CMeshProcessor::DrawTexCoordOverlay(CDC* dc, int hints) {
  double t[6];
  if (!dc || (hints & 0x30000) || !GetTextureMatrix(t)) return;
  // The pens are made at first use and kept.
  static CPen green(PS_SOLID, 1, RGB(0, 255, 0));
  static CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  static CPen orange(PS_SOLID, 1, RGB(255, 128, 0));
  const bool reference = m_pPage && m_pPage->IsGenerationOn();
  if (reference) {
    double l[6], c[6];
    GetGenerationMatrix(l);
    MultiplyMatrices2D(t, l, c);
    bool drawn = false;
    if (m_pPage->GetMappingType() != 4) {
      DrawUnitSquare(dc, c);
      drawn = true;
    } else if (CObArray* rows = m_pPage->GetMappingRows()) {
      CBitmap* markers = m_pPage->GetRowMarkerBitmap();
      CDC source;
      if (markers && source.CreateCompatibleDC(dc)) {
        CBitmap* former = source.SelectObject(markers);
        for (INT_PTR k = 0; k < rows->GetSize(); ++k) {
          auto* row = static_cast<CTexCoordMappingData*>(rows->GetAt(k));
          double p[3] = {row ? row->m_u : 0, row ? row->m_v : 0, 0}, px[2];
          if (!row || !ProjectPoint(m_pTexView, nullptr, p, px)) continue;
          // The bitmap is a row of six tiles, 7 pixels wide, used in rotation: row 8 takes tile 2,
          // at x = 14. Subtracting 3 centres the tile on the point.
          dc->BitBlt(static_cast<int>(std::lround(px[0])) - 3, static_cast<int>(std::lround(px[1])) - 3, 7, 7, &source,
                     static_cast<int>(k % 6) * 7, 0, SRCCOPY);
        }
        // The marker bitmap is selected out again before the memory context goes out of scope.
        source.SelectObject(former);
      }
    }
    // When the square just drawn is already the unit square, the references would only cover it.
    // For pixel mapping no square was drawn, so they are shown.
    if (!(IsIdentity2D(c) && drawn)) {
      CPen* former = dc->SelectObject(&green);
      double identity[6];
      SetIdentityMatrix2D(identity);
      DrawUnitSquare(dc, identity);
      // With an identity generation transform the red square would coincide with the one drawn
      // from c.
      if (!IsIdentity2D(l)) {
        dc->SelectObject(&red);
        DrawUnitSquare(dc, t);
      }
      dc->SelectObject(former);
    }
    return;
  }
  CPen* former = dc->SelectObject(&orange);
  for (CBoolFace* face : Items<CBoolFace>(m_faces1)) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    double px[4][2];
    bool seen = true;
    for (int k = 0; k < 3 && seen; ++k) {
      const float uv[2] = {c[k]->m_u, c[k]->m_v};
      double p[3] = {0, 0, 0};
      TransformPoint2D(t, uv, p);
      seen = ProjectPoint(m_pTexView, nullptr, p, px[k]);
    }
    if (!seen) continue;
    // Starting at the last corner lets three lines close the triangle.
    dc->MoveTo(static_cast<int>(std::lround(px[2][0])), static_cast<int>(std::lround(px[2][1])));
    for (int k = 0; k < 3; ++k) dc->LineTo(static_cast<int>(std::lround(px[k][0])), static_cast<int>(std::lround(px[k][1])));
  }
  dc->SelectObject(former);
  if (hints & 0x10000) return;
  for (CTextSel* entry : Items<CTextSel>(m_texSelection)) {
    double p[3] = {entry->m_current[0], entry->m_current[1], 0}, px[2];
    if (!ProjectPoint(m_pTexView, nullptr, p, px)) continue;
    const int x = static_cast<int>(std::lround(px[0])), y = static_cast<int>(std::lround(px[1]));
    if (m_pTexView) {
      m_pTexView->DrawMarker2D(dc, x, y, 2);
    } else {
      // Without a view to draw the marker, eleven vertical strokes side by side form a solid block
      // around the point.
      for (int i = -5; i <= 5; ++i) {
        dc->MoveTo(x + i, y - 5);
        dc->LineTo(x + i, y + 5);
      }
    }
  }
}
