// The cross-section editor window (view kind 2): its set-up from the
// document's pending curve, its GDI painting (origin cross, revolution half
// plane, dotted grid with numbers, the curve and its shadows), the grid it
// shares with the edited geometry, and the commands that go through the
// document: Paste, Auto CCW, Abort, Finish and Mirror/Scale/Rot. Also the
// services through which the document finds and closes its editor views.
#include <algorithm>
#include <cmath>

#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "studio/document/document_panels.h"
#include "studio/document/editor_views.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/main_frame.h"
#include "studio/view/vrml_view.h"

#include "studio/document/tool_mode.h"

namespace {

// The geometry the curve's owner carries: its Shape's, or the linked node.
CNode__* OwnerGeometry(const CCurvePointArray* curve) {
  // Any missing link gives null: no curve, no owner, no linked node, or a Shape without geometry.
  // A linked node that is not a Shape comes back as it is, so callers still have to test its kind.
  CNode__* node = curve && curve->m_pOwner ? curve->m_pOwner->GetLinkedNode() : nullptr;
  if (node && node->m_nNodeKind == kNodeShape) node = static_cast<CShape*>(node)->m_pGeometry;
  return node;
}

// Callers static_cast a node that passes here to CExtrusion, so a kind may join this list only if
// its class derives from CExtrusion.
bool IsExtrusionFamily(const CNode__* node) {
  return node && (node->m_nNodeKind == kNodeExtrusion || node->m_nNodeKind == kNodeSweep ||
                  node->m_nNodeKind == kNodeSculpture);
}

// The grid record the geometry keeps for its editor, or null.
CGridData* GeometryGrid(CNode__* geometry) {
  // The result points into the node itself: writing through it changes the geometry, and it is
  // valid only as long as the node lives.
  if (!geometry) return nullptr;
  if (geometry->m_nNodeKind == kNodeRevolution) return &static_cast<CRevolution*>(geometry)->m_grid;
  if (IsExtrusionFamily(geometry)) return &static_cast<CExtrusion*>(geometry)->m_grid;
  return nullptr;
}

// The cascade of new editor frames across the main window.
CPoint& CascadePosition() {
  // Shared by the set-up functions of both editors, which add (20, 10) before use, so the first
  // frame asks for (50, 20).
  static CPoint position(30, 10);
  return position;
}

}  // namespace

// "%f" without its trailing zeros; the decimal point stays ("2.").
CString SectionGridLabel(double value) {
  // "%f" writes six decimals, so 2.5 goes from "2.500000" to "2.5". The trimming stops at the
  // point, which protects the zeros before it: 10 becomes "10." and not "1".
  CString text;
  text.Format("%f", value);
  while (text.GetLength() > 1 && text[text.GetLength() - 1] == '0') text = text.Left(text.GetLength() - 1);
  // A tiny negative value such as -1e-9, left by rounding, prints as "-0.000000" and would
  // otherwise label the origin "-0.".
  if (text == "-0.") text = "0.";
  return text;
}


// Fills the shared service table on the first call; later calls return at once, so an entry
// replaced in between is not put back. The lambdas capture nothing and therefore keep hold of no
// view.
void InstallEditorViewServices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  EditorViewServices& services = GetEditorViewServices();
  services.sectionCurveOf = [](CVrmlView* view) {
    return view->m_nViewKind == kViewKindCrossSection ? view->m_pCrossSection : nullptr;
  };
  // The view holds its record as a plain CObject, so the cast is checked: a record of another
  // class gives null, like a view of another kind.
  services.texEditorOf = [](CVrmlView* view) {
    return view->m_nViewKind == kViewKindTexCoordEditor ? dynamic_cast<CTexCoordEditorData*>(view->m_pTexCoordEditor)
                                                        : nullptr;
  };
  // The window handle is tested before the parent frame is asked for, since a view may exist
  // without a window. Under an MDI main window the activation has to go through that main frame.
  services.activateFrame = [](CVrmlView* view) {
    CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (!frame) return;
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(AfxGetMainFrame()))
      mdi->MDIActivate(frame);
    else
      frame->ActivateFrame();
  };
  services.closeFrame = [](CVrmlView* view) {
    CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (frame && frame->GetSafeHwnd()) frame->DestroyWindow();
  };
  services.placeFrame = [](CVrmlView* view, const CRect& rect) {
    CFrameWnd* frame = view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (frame && frame->GetSafeHwnd()) frame->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
  };
  services.hideCrossSectionBar = [] {
    if (CMainFrame* frame = CMainFrame::Get()) frame->ShowCrossSectionBar(FALSE, 0, 0);
  };
}

// ---------------------------------------------------------------- set-up

void CVrmlView::SetupCrossSectionEditor(CCurvePointArray* curve) {
  // The view takes ownership of the curve and deletes the one it held, so the caller must pass a
  // different object and must not delete it afterwards.
  m_nViewKind = kViewKindCrossSection;
  m_bOrthographic = 1;
  delete m_pCrossSection;
  m_pCrossSection = curve;
  // Has to follow the assignment above, because the grid is found through the owner of
  // m_pCrossSection.
  LoadGridFromGeometry();
  CFrameWnd* frame = GetSafeHwnd() ? GetParentFrame() : nullptr;
  CFrameWnd* main = AfxGetMainFrame();
  if (frame && main && frame != main && main->GetSafeHwnd()) {
    RECT client;
    main->GetClientRect(&client);
    const int cw = client.right, ch = client.bottom;
    // Leaves 500 pixels beside and 150 below the frame, limits both sides to 60..600 and takes the
    // smaller for a square. A client area of 1000 x 800 gives w = 500 and h = 600, so a 500 pixel
    // square; the first frame then fails the test in x and goes to (30, 20).
    int w = std::max(60, std::min(600, cw - 500));
    int h = std::max(60, std::min(600, ch - 150));
    w = h = std::min(w, h);
    CPoint& at = CascadePosition();
    at.x += 20;
    at.y += 10;
    if (at.x + w + 500 > cw) at.x = 30;
    if (at.y + h + 150 > ch) at.y = 30;
    frame->MoveWindow(at.x, at.y, w, h);
  }
  // With fewer than two points the extents are left as they were.
  if (m_pCrossSection && m_pCrossSection->GetCount() > 1) ComputeSectionExtents();
  FitOrthoView(1, nullptr, nullptr);
  if (CMainFrame* mainFrame = CMainFrame::Get()) {
    // The bar is placed by the view's top left corner in screen coordinates, or at (0, 0) when the
    // view has no window yet.
    POINT corner{0, 0};
    if (GetSafeHwnd()) ClientToScreen(&corner);
    mainFrame->ShowCrossSectionBar(TRUE, corner.x, corner.y);
  }
}

// The kind is set first because TexCoordEditor() answers null for any other kind, and both the
// link back from the mesh processor and the bitmap build go through it. Unlike the section set-up,
// a record held before is not deleted here.
void CVrmlView::SetupTexCoordEditorView(CObject* record) {
  m_nViewKind = kViewKindTexCoordEditor;
  m_pTexCoordEditor = record;
  if (CTexCoordEditorData* editor = TexCoordEditor(); editor && editor->m_pMeshProcessor)
    editor->m_pMeshProcessor->m_pTexView = this;
  CFrameWnd* frame = GetSafeHwnd() ? GetParentFrame() : nullptr;
  CFrameWnd* main = AfxGetMainFrame();
  if (frame && main && frame != main && main->GetSafeHwnd()) {
    RECT client;
    main->GetClientRect(&client);
    CPoint& at = CascadePosition();
    at.x += 20;
    at.y += 10;
    // The cascade wraps per axis. With a client width of 600, a position of 370 moves to 390, and
    // as 390 + 250 exceeds 600 the frame starts again at x = 50.
    if (at.x + 250 > client.right) at.x = 50;
    if (at.y + 270 > client.bottom) at.y = 10;
    frame->MoveWindow(at.x, at.y, 200, 200);
  }
  BuildTexCoordBitmap();
}

// ---------------------------------------------------------------- grid exchange

void CVrmlView::SaveGridToGeometry() {
  // Copies the view's grid to the geometry and on to the document's 2D grid, so all three agree.
  // If the owner's geometry keeps no grid record, the document's grid stays untouched too.
  CGridData* grid = GeometryGrid(OwnerGeometry(m_pCrossSection));
  if (!grid) return;
  *grid = m_grid;
  if (CVrmlDoc* doc = GetDocument()) *doc->Get2DGrid() = *grid;
}

void CVrmlView::LoadGridFromGeometry() {
  // The reverse of SaveGridToGeometry: the geometry's record is the source for both the view and
  // the document. Without a record the view keeps the grid it has.
  CGridData* grid = GeometryGrid(OwnerGeometry(m_pCrossSection));
  if (!grid) return;
  m_grid = *grid;
  if (CVrmlDoc* doc = GetDocument()) *doc->Get2DGrid() = *grid;
}

// ---------------------------------------------------------------- painting

CDC* CVrmlView::GetEditorPictureDC() {
  // A picture DC already held is returned without a look at the window size. The bitmap is
  // therefore replaced only while no picture DC has it selected; a new size takes effect once
  // m_pPictureDC has been cleared.
  if (m_pPictureDC) return m_pPictureDC;
  if (!m_pDC || m_nClientWidth < 1 || m_nClientHeight < 1) return nullptr;
  if (!m_pGdiPicture) m_pGdiPicture = new CBitmap();
  BITMAP size{};
  // The bitmap outlives the DC and is reused while its size equals the client area; otherwise its
  // GDI object is dropped and made anew in the same CBitmap.
  if (!m_pGdiPicture->GetImage() || !m_pGdiPicture->GetBitmap(&size) || size.bmWidth != m_nClientWidth ||
      size.bmHeight != m_nClientHeight) {
    m_pGdiPicture->DeleteObject();
    m_pGdiPicture->CreateBitmap(m_nClientWidth, m_nClientHeight);
    if (!m_pGdiPicture->GetImage()) return nullptr;
  }
  m_pPictureDC = new CDC();
  m_pPictureDC->CreateCompatibleDC(m_pDC);
  m_pPictureDC->SelectObject(m_pGdiPicture);
  m_bGdiPicture = 1;
  return m_pPictureDC;
}

// Flag 0x40 leaves out the point crosses and 0x80 the connecting lines; 0 draws both. A single
// point gets its cross but no line.
void CVrmlView::DrawSectionCurve(CDC* dc, const double* xs, const double* ys, int count, int flags) {
  if (!dc || !xs || !ys || count <= 0) return;
  // The normal pen is black, the second one red, the XOR one white (it
  // shows on the white ground as its inverse).
  CPen pen(PS_SOLID, 1, (flags & 0x2) ? RGB(255, 255, 255) : (flags & 0x1) ? RGB(255, 0, 0) : RGB(0, 0, 0));
  CPen* old = dc->SelectObject(&pen);
  if (flags & 0x2) dc->SetROP2(R2_NOTXORPEN);
  if (!(flags & 0x40))
    for (int i = 0; i < count; ++i) {
      const CPoint p = WorldToScreenPoint(xs[i], ys[i], 0);
      // LineTo does not draw its end pixel, so -3 to +4 gives a cross seven pixels wide, centred
      // on the point.
      dc->MoveTo(p.x - 3, p.y);
      dc->LineTo(p.x + 4, p.y);
      dc->MoveTo(p.x, p.y - 3);
      dc->LineTo(p.x, p.y + 4);
    }
  if (!(flags & 0x80) && count > 1) {
    CPoint p = WorldToScreenPoint(xs[0], ys[0], 0);
    dc->MoveTo(p.x, p.y);
    for (int i = 1; i < count; ++i) {
      p = WorldToScreenPoint(xs[i], ys[i], 0);
      dc->LineTo(p.x, p.y);
    }
  }
  if (flags & 0x2) dc->SetROP2(R2_COPYPEN);
  // The pen is a local object and the DC outlives this call, so the old pen must be back in the DC
  // before the local one is destroyed.
  dc->SelectObject(old);
}

// Draws count points from index first. A range that does not fit is refused as a whole, not cut:
// with 5 points, first 2 and count 3 draws points 2 to 4, while count 4 draws nothing.
void CVrmlView::DrawSectionRange(int first, int count, int flags) {
  CCurvePointArray* c = m_pCrossSection;
  if (!c || first < 0 || count <= 0 || first + count > c->GetCount()) return;
  // GetEditorPictureDC gives null without m_pDC, so the DC is acquired first and released after
  // the drawing.
  AcquireDC();
  if (CDC* dc = GetEditorPictureDC()) DrawSectionCurve(dc, &c->m_x[first], &c->m_y[first], count, flags);
  ReleaseGLDC();
}

namespace {

// The first and last grid values of both axes around the window, and
// whether the lines lie at least 6 pixels apart.
struct GridSpan {
  double x0, x1, y0, y1;
  // True when the lines would lie 6 pixels or less apart on either axis; the grid functions then
  // draw nothing at all.
  bool dense;
};

// The values from a below b in steps of s (at most 100000, none for a
// span that is not a number).
int Steps(double a, double b, double s) {
  // The end b is left out: from -2 to 3 in steps of 1 gives 5 values, -2 to 2. The small
  // subtraction keeps a rounding error from adding a step, so a quotient of 10.0000000001 counts
  // as 10. The range is tested before the cast, because converting NaN or a huge double to int is
  // undefined.
  const double n = std::ceil((b - a) / s - 1e-9);
  return n > 0 && n <= 100000 ? static_cast<int>(n) : 0;
}

}  // namespace

static GridSpan SectionGridSpan(CVrmlView* view, const RECT& client, double s) {
  double low[3], high[3];
  view->ScreenToWorld(0, client.bottom, low);
  view->ScreenToWorld(client.right, 0, high);
  GridSpan span;
  // The ends are multiples of s, so the lines run through the origin at any pan. trunc rounds
  // towards zero, hence the extra steps outwards: with s = 1 a low edge of -2.5 gives -3, and a
  // high edge of 2.5 gives 4, which Steps leaves out, so the last line is at 3.
  span.x0 = (std::trunc(low[0] / s) - 1) * s;
  span.y0 = (std::trunc(low[1] / s) - 1) * s;
  span.x1 = (std::trunc(high[0] / s) + 2) * s;
  span.y1 = (std::trunc(high[1] / s) + 2) * s;
  // Compares the number of steps with a sixth of the pixels: a width of 600 allows fewer than 100
  // steps. Written as a negated "greater", it also counts a NaN as dense.
  span.dense = !(client.right / 6.0 > (span.x1 - span.x0) / s) || !(client.bottom / 6.0 > (span.y1 - span.y0) / s);
  return span;
}

void CVrmlView::DrawSectionGridPoints(CDC* dc, const RECT& client) {
  const double s = m_grid.m_dSpacing, m = m_grid.m_dMinorSpacing;
  // The negated tests also turn away a NaN spacing, which "s <= 0" would let through.
  if (!dc || !(s > 0) || !(m > 0) || !std::isfinite(s)) return;
  const GridSpan g = SectionGridSpan(this, client, s);
  if (g.dense) return;
  // Counted steps: far from the origin, adding a small spacing to a large
  // coordinate would not move it.
  const int majorX = Steps(g.x0, g.x1, s), majorY = Steps(g.y0, g.y1, s);
  const int minorX = Steps(g.x0, g.x1, m), minorY = Steps(g.y0, g.y1, m);
  // First the columns at major spacing, with a dot at each minor step along them, then the rows
  // the same way. With s = 1 and m = 0.25 a line gets four dots per unit. The dots count from the
  // span's start, so they meet the crossings only if m divides s.
  for (int i = 0; i < majorX; ++i)
    for (int j = 0; j < minorY; ++j) {
      const CPoint p = WorldToScreenPoint(g.x0 + i * s, g.y0 + j * m, 0);
      dc->SetPixelV(p.x, p.y, RGB(0, 0, 0));
    }
  for (int j = 0; j < majorY; ++j)
    for (int i = 0; i < minorX; ++i) {
      const CPoint p = WorldToScreenPoint(g.x0 + i * m, g.y0 + j * s, 0);
      dc->SetPixelV(p.x, p.y, RGB(0, 0, 0));
    }
}

void CVrmlView::DrawSectionGridNumbers(CDC* dc, const RECT& client) {
  const double s = m_grid.m_dSpacing;
  if (!dc || !(s > 0) || !std::isfinite(s)) return;
  const GridSpan g = SectionGridSpan(this, client, s);
  if (g.dense) return;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));
  const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
  // The numbers stick to the window's edges, not to the axes: x values 2 pixels below the top, y
  // values 2 pixels from the left, whatever the pan.
  for (int i = 0, n = Steps(g.x0, g.x1, s); i < n; ++i)
    dc->TextOut(WorldToScreenPoint(g.x0 + i * s, 0, 0).x, 2, SectionGridLabel(g.x0 + i * s));
  dc->SetTextAlign(TA_LEFT | TA_TOP);
  // Text hangs down from its reference point, so half its height is taken off to centre a number
  // on its row.
  const int half = dc->GetTextExtent("0.").cy / 2;
  for (int j = 0, n = Steps(g.y0, g.y1, s); j < n; ++j)
    dc->TextOut(2, WorldToScreenPoint(0, g.y0 + j * s, 0).y - half, SectionGridLabel(g.y0 + j * s));
  dc->SetTextAlign(oldAlign);
}

// Paints back to front into the picture bitmap: ground, origin, grid, curve, shadows. Nothing is
// copied to the window here, and without m_pDC or a curve nothing is painted.
void CVrmlView::DrawSectionEditor() {
  CCurvePointArray* c = m_pCrossSection;
  if (!m_pDC || !c) return;
  CDC* dc = GetEditorPictureDC();
  if (!dc) return;
  const int W = m_nClientWidth, H = m_nClientHeight;
  RECT client{0, 0, W, H};
  // The ground: the background picture stretched over the window, or white.
  BITMAP picture{};
  // A picture that cannot be queried or has no size falls through to the white ground, so the
  // bitmap's former content is covered either way.
  if (m_pEditorBackground && m_pEditorBackground->GetBitmap(&picture) && picture.bmWidth > 0 && picture.bmHeight > 0) {
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(m_pEditorBackground);
    dc->StretchBlt(0, 0, W, H, &source, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
    source.SelectObject(old);
  } else {
    dc->FillSolidRect(0, 0, W, H, RGB(255, 255, 255));
  }
  // Origin cross.
  const CPoint o = WorldToScreenPoint(0, 0, 0);
  {
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&black);
    dc->MoveTo(o.x, o.y + 11);
    dc->LineTo(o.x, o.y - 11);
    dc->MoveTo(o.x + 11, o.y);
    dc->LineTo(o.x - 11, o.y);
    CNode__* geometry = OwnerGeometry(c);
    // A revolution's profile cannot use the half plane left of its axis.
    if (geometry && geometry->m_nNodeKind == kNodeRevolution) {
      CBrush hatch;
      hatch.CreateHatchBrush(HS_FDIAGONAL, RGB(0x80, 0x80, 0x80));
      RECT half{0, 0, o.x, H};
      dc->FillRect(&half, &hatch);
      // The axis is drawn over the hatching with the black pen, which is still selected from the
      // cross.
      dc->MoveTo(o.x, 0);
      dc->LineTo(o.x, H);
    }
    dc->SelectObject(old);
  }
  if (m_grid.m_bShowGrid) {
    DrawSectionGridPoints(dc, client);
    if (m_grid.m_nOptions & 0x2) DrawSectionGridNumbers(dc, client);
  }
  // The shadows follow after the curve, so where they cross it they cover it.
  DrawSectionCurve(dc, c->m_x.data(), c->m_y.data(), c->GetCount(), 0);
  auto polyline = [&](const double* xs, const double* ys, int n, COLORREF colour) {
    if (n < 2) return;
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    CPoint p = WorldToScreenPoint(xs[0], ys[0], 0);
    dc->MoveTo(p.x, p.y);
    for (int i = 1; i < n; ++i) {
      p = WorldToScreenPoint(xs[i], ys[i], 0);
      dc->LineTo(p.x, p.y);
    }
    dc->SelectObject(old);
  };
  // The clipboard's section as a shadow (0xF0BEF0 as 0x00BBGGRR).
  const CCurvePointArray& clipboard = CrossSectionClipboard();
  // Bit 0x1 of m_nShadowFlags switches this shadow on; bits 0x2 and 0x4 below stand for the next
  // and the previous vertebra.
  if ((c->m_nShadowFlags & 0x1) && clipboard.GetCount() > 1)
    polyline(clipboard.m_x.data(), clipboard.m_y.data(), clipboard.GetCount(), RGB(0xF0, 0xBE, 0xF0));
  // The neighbour vertebrae's sections of a sculptured surface.
  CNode__* geometry = OwnerGeometry(c);
  if (geometry && geometry->m_nNodeKind == kNodeSculpture) {
    auto* sculpture = static_cast<CSculpture*>(geometry);
    const int count = sculpture->GetVertebraCount();
    for (auto [bit, offset] : {std::pair{0x2, 1}, std::pair{0x4, -1}}) {
      if (!(c->m_nShadowFlags & bit) || count == 0) continue;
      int index = sculpture->GetCurrentVertebraIndex() + offset;
      // The neighbours wrap around: of 5 vertebrae, the one after index 4 is 0 and the one before
      // index 0 is 4. A count of 0 was skipped above, as it would give index -1 here.
      if (index >= count) index = 0;
      if (index < 0) index = count - 1;
      const C2DData* section = sculpture->GetVertebraSection(index);
      if (!section || section->m_pointCount < 2) continue;
      // The section is read point by point through its getters, while polyline wants two plain
      // arrays, so the coordinates are copied first.
      std::vector<double> xs, ys;
      for (int i = 0; i < section->m_pointCount; ++i) xs.push_back(section->GetX(i)), ys.push_back(section->GetY(i));
      polyline(xs.data(), ys.data(), section->m_pointCount, RGB(0xBE, 0xF0, 0xF0));
    }
  }
}

// ---------------------------------------------------------------- commands through the document

void CVrmlView::OnSectionPaste() {
  CVrmlDoc* doc = GetDocument();
  CCurvePointArray* c = m_pCrossSection;
  // The document gets the linked node itself, which may be a Shape, and not the geometry below it.
  if (!doc || g_nSimulationState != 0 || !c || !c->m_pOwner || !c->m_pOwner->GetLinkedNode()) return;
  // The paste reloads this curve from the geometry.
  doc->PasteCrossSectionTo(c->m_pOwner->GetLinkedNode(), c->m_bLocked != 0);
  RedrawView();
}

namespace {

// The geometry whose section flag Auto CCW switches: the owner's Shape's
// geometry, or the linked node itself, of the extrusion family or a
// revolution.
CNode__* AutoCCWGeometry(const CCurvePointArray* curve) {
  CNode__* geometry = OwnerGeometry(curve);
  if (geometry && (IsExtrusionFamily(geometry) || geometry->m_nNodeKind == kNodeRevolution)) return geometry;
  return nullptr;
}

// Takes a node that AutoCCWGeometry has returned: it must not be null, and whatever is not a
// revolution is cast to CExtrusion unchecked.
int SectionFlagOf(CNode__* geometry) {
  if (geometry->m_nNodeKind == kNodeRevolution) return static_cast<CRevolution*>(geometry)->GetKeepOrientation();
  return static_cast<CExtrusion*>(geometry)->GetKeepOrientation();
}

}  // namespace

void CVrmlView::OnSectionAutoCCW() {
  CNode__* geometry = AutoCCWGeometry(m_pCrossSection);
  if (!geometry) return;
  // Any non-zero flag becomes 0, and 0 becomes 1. The menu item shows the opposite: it is checked
  // while the flag is 0, so a first click on a checked item sets 1 and clears the mark.
  const int flag = SectionFlagOf(geometry) ? 0 : 1;
  if (geometry->m_nNodeKind == kNodeRevolution)
    static_cast<CRevolution*>(geometry)->SetKeepOrientation(flag);
  else
    static_cast<CExtrusion*>(geometry)->SetKeepOrientation(flag);
  if (CVrmlDoc* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
}

void CVrmlView::OnUpdateSectionAutoCCW(CCmdUI* cmd) {
  CNode__* geometry = AutoCCWGeometry(m_pCrossSection);
  cmd->Enable(geometry != nullptr);
  cmd->SetCheck(geometry && SectionFlagOf(geometry) == 0 ? 1 : 0);
}

// Destroys the frame without SaveGridToGeometry and without the document's close call, so grid
// changes made in this view are not written to the geometry from here.
void CVrmlView::OnSectionAbort() {
  if (g_nSimulationState != 0 || m_nViewKind != kViewKindCrossSection) return;
  if (CFrameWnd* frame = GetSafeHwnd() ? GetParentFrame() : nullptr; frame && frame->GetSafeHwnd())
    frame->DestroyWindow();
}

void CVrmlView::OnSectionFinish() {
  CVrmlDoc* doc = GetDocument();
  if (!doc || g_nSimulationState != 0 || m_nViewKind != kViewKindCrossSection || !m_pCrossSection) return;
  // The grid is written while the view and its curve are certainly still there, as it is reached
  // through the curve's owner.
  SaveGridToGeometry();
  doc->CloseCrossSectionEditor(m_pCrossSection, this, true);
}

void CVrmlView::OnSectionTransformDialog() {
  if (g_nSimulationState != 0 || m_nViewKind != kViewKindCrossSection || !m_pCrossSection) return;
  // The dialog is modal and local, so the callback's captured view pointer does not outlive this
  // call. DoModal's result is ignored; the values arrive through m_applyToView.
  CCrossSectionOpsDlg dialog(this, this);
  dialog.m_applyToView = [this](CCrossSectionOpsDlg& values) {
    // The dialog's "mirror Y" negates x (a mirror about the y axis).
    ApplyCrossSectionTransform(values.m_translateX, values.m_translateY, values.m_bMirrorY != 0,
                               values.m_bMirrorX != 0, values.m_angle, values.m_scaleX, values.m_scaleY,
                               values.m_uniform);
  };
  dialog.DoModal();
}
