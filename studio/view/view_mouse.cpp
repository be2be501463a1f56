// Mouse interaction of the view: the press chooses the gesture from the
// tool mode, moves carry it on (or run the hover pick between gestures) and
// the release selects, creates, zooms or ends a border drag. A press that
// moves no more than 6 pixels before its release is a click.
#include <cstdlib>

#include <QMdiArea>
#include <QWidget>

#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/uiapp.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/document_panels.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/pick_filter.h"
#include "studio/view/vrml_view.h"

namespace {

// The cursor resources of the gestures.
constexpr UINT kZoomCursor = 157;
constexpr UINT kViewRotateCursor = 156;
constexpr UINT kPanCursor = 242;
constexpr UINT kRotateCursor = 193;
constexpr UINT kScaleCursor = 194;
constexpr UINT kCentreCursor = 1285;
constexpr UINT kBoxCursor = 170;
constexpr UINT kCylinderCursor = 171;
constexpr UINT kConeCursor = 172;
constexpr UINT kSphereCursor = 173;
constexpr UINT kTexDragCursor = 1285;  // the move cursor

constexpr const char* kSelectStatus = "Release to select.  Move Mouse to Drag";

HCURSOR Cursor(UINT id) { return AfxLoadCursor(id); }

// These are the modes in which a drag changes a node through DragStep: move, rotate, scale,
// texture image, primitive size and pivot. A mode added here gets its first step in BeginDrag,
// further ones in OnMouseMove and the last in OnLButtonUp, without a case of its own there.
bool IsNodeGesture(int mode) {
  return mode == 3 || mode == 4 || (mode >= 26 && mode <= 31) || (mode >= 33 && mode <= 37) || mode == 60;
}

// The interaction mode a press starts for a tool mode in a 3-D view.
int ModeOfToolMode(int tool) {
  // The single values are tested before the ranges below. Tools 51 and 56 have their cases here
  // because they lie just outside the last two ranges.
  switch (tool) {
    case 1: return 1;
    case 2: return 5;
    case 7: return 10;
    case 26: return 38;
    case 27: return 39;
    case 28: return 40;
    case 29: return 41;
    case 30: return 42;
    case 31: return 43;
    case 32: return 44;
    case 51: return 72;
    case 56: return 77;
    default: break;
  }
  // Each range is shifted by a constant, so the order of tools and modes must stay in step. Tool
  // 35 becomes mode 48, for example, which creates a NavigationInfo node on release.
  if (tool >= 11 && tool <= 25) return tool;
  if (tool >= 34 && tool <= 38) return tool + 13;
  if (tool >= 39 && tool <= 43) return tool + 15;
  if (tool >= 44 && tool <= 50) return tool + 21;
  if (tool >= 52 && tool <= 55) return tool + 21;
  // Mode 2 is the undecided press: OnMouseMove turns it into a drag through BeginDrag, or
  // OnLButtonUp treats it as a click.
  return 2;
}

// The screen rectangle in which the view frames are arranged: the main
// window's MDI area for a view in a child frame, else the window two levels
// up; false when there is neither.
bool LayoutAreaRect(CVrmlView* view, RECT* out) {
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainFrame()); main && main->GetMDIArea() && view->GetSafeHwnd() &&
      dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) {
    // The viewport is mapped to global coordinates, because the callers compare the rectangle with
    // points passed through ClientToScreen.
    QWidget* area = main->GetMDIArea()->viewport();
    const QPoint topLeft = area->mapToGlobal(QPoint(0, 0));
    out->left = topLeft.x();
    out->top = topLeft.y();
    out->right = topLeft.x() + area->width();
    out->bottom = topLeft.y() + area->height();
    return true;
  }
  CWnd* client = view->GetMDIClient();
  if (!client || !client->GetSafeHwnd()) return false;
  client->GetWindowRect(out);
  return true;
}

// The widget form of a status text: "%c" stands for the axis letter.
CString WidgetText(const char* pattern, int axis) {
  CString text(pattern);
  // Any axis other than 1 or 2, including the -1 of no grabbed axis, reads as X.
  text.Replace("%c", axis == 1 ? "Y" : axis == 2 ? "Z" : "X");
  return text;
}

}  // namespace

// ---------------------------------------------------------------- simulation

namespace {
// The view of a running simulation hands its mouse and keys to the
// simulator: sensors first, the simulation camera's navigation otherwise.
CSceneSimulator* RunningSimulator(const CVrmlView* view) {
  // Null unless the simulation state is 2 and the view is a 3-D one. The mouse handlers compare
  // g_pSceneSimulator with the returned pointer again after calling into it, so that it is not
  // used further if the global changed during the call.
  return g_pSceneSimulator && g_nSimulationState == 2 && view->m_nViewKind == kViewKind3D ? g_pSceneSimulator
                                                                                          : nullptr;
}
// The high bit of the key state tells that the key is down; the low bit is only its toggle state.
bool AltIsDown() { return (GetKeyState(VK_MENU) & 0x8000) != 0; }
}  // namespace

// ---------------------------------------------------------------- capture

bool CVrmlView::HasMouseCapture() const {
  // A view without a window cannot own the system's capture, so a flag stands in for it.
  // TakeMouseCapture and DropMouseCapture keep to the same split, and the handlers ask only this
  // method.
  if (!GetSafeHwnd()) return m_bWindowlessCapture != 0;
  return CWnd::GetCapture() == this;
}

void CVrmlView::TakeMouseCapture() {
  if (GetSafeHwnd())
    SetCapture();
  else
    m_bWindowlessCapture = 1;
}

void CVrmlView::DropMouseCapture() {
  if (GetSafeHwnd()) {
    // Capture is released only when this view holds it, so that another window's capture is left
    // alone.
    if (CWnd::GetCapture() == this) ReleaseCapture();
  } else {
    m_bWindowlessCapture = 0;
  }
}

// ---------------------------------------------------------------- status and cursor

void CVrmlView::ShowInteractionStatus() {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  // Part 0 is the widget's move handle, 1 its rotation and 2 its scale; -1 means that no widget
  // was grabbed and the text speaks of the node or vertebra instead.
  const int part = doc->m_nGrabbedWidgetPart, axis = doc->m_nGrabbedWidgetAxis;
  const bool vertebra = doc->GetSpineEditSweep() != nullptr;
  CString text;
  const int m = m_nInteractionMode;
  if (m == 1) text = "Drag to second corner of zoom rectangle";
  else if (m == 3)
    text = part == 0 ? WidgetText("Drag to Translate Along the Widgets %c Axis", axis)
           : vertebra ? CString("Drag to Translate Spine Vertebra; Shift, X, Y, or Z to Modify")
                      : CString("Drag to Translate Node. CTRL to Copy; Shift, X, Y, or Z to Modify");
  else if (m == 4)
    text = part == 1 ? WidgetText("Drag to Rotate About the Widgets %c Axis. ( ALT to disable Snapping )", axis)
           : vertebra ? CString("Drag to Rotate Spine Vertebra.  Press CTRL, SHIFT, X, Y, or Z to Modify")
                      : CString("Drag to Rotate Node. Press CTRL, SHIFT, X, Y, or Z to Modify. ALT to disable Snapping");
  else if (m == 5) text = "Drag to Rotate the View";
  else if (m == 6) text = "Drag to locate the point";
  else if (m == 10) text = "Pick new Working Group";
  else if ((m >= 11 && m <= 25) || m == 38 || m == 39 || m == 42 || m == 43 || (m >= 47 && m <= 51) ||
           (m >= 54 && m <= 58) || (m >= 65 && m <= 71) || (m >= 73 && m <= 76))
    text = (m == 68 || m == 70 || m == 73) ? "Drag to place new Item" : "Drag to place new Node";
  else if (m == 26 || m == 27)
    text = part == 2 ? WidgetText("Drag to Scale Along the Widgets %c Axis.  Press Shift for Uniform Scale", axis)
           : vertebra ? CString("Drag to Scale Spine Vertebra.  Press X, Y, or Z to Modify")
                      : CString("Drag to Scale node.  Press X, Y, or Z to Modify");
  else if (m == 28) text = "Drag to Scale 2D Texture Image";
  else if (m == 29) text = "Drag to Rotate 2D Texture Image";
  else if (m == 30) text = "Drag to locate rotation Center of 2D Texture Image";
  else if (m == 31) text = "Drag to Move 2D Texture Image";
  else if (m == 33) text = "Drag to resize Box Node";
  else if (m == 34) text = "Drag to change Radius or Height of Cylinder Node";
  else if (m == 35) text = "Drag to change Radius of Sphere Node";
  else if (m == 36) text = "Drag to change Radius or Height of Cone Node";
  else if (m == 37) text = "Drag to change Height of Extrusion Node";
  else if (m == 40) text = "Pick the Node to Animate";
  else if (m == 41) text = "Pick the node that will get triggered";
  else if (m == 44) text = "Drag Cursor to Pan View";
  else if (m == 46) text = "Pick the new 2D Cross Section Origin";
  else if (m == 53) text = "Drag to opposite corner to select vertices.  Shift to select back faces";
  else if (m == 52) ShowTexEditorStatus(true);
  else if (m == 59) text = "Drag to opposite corner to define Texture area ( Sets Local Texture Transform )";
  else if (m == 60)
    text = part == 0 ? WidgetText("Drag to Translate the Center Along the Widgets %c Axis", axis)
                     : CString("Drag to move the Rotation and Scale Pivot.  Press X, Y, or Z to Modify");
  else if (m == 72) text = "Pick the node that will send or receives the Route";
  else if (m == 77) text = "Pick the node that will be Used";
  else if (m_nViewKind == kViewKind3D) text = kSelectStatus;
  // An empty text leaves the status bar as it is. Mode 52 relies on this, since
  // ShowTexEditorStatus has handled its text already.
  if (!text.IsEmpty()) doc->UpdateStatusBar(text);
}

void CVrmlView::ShowEditorStatus(int, int, bool dragging) {
  CVrmlDoc* doc = GetDocument();
  if (m_nViewKind == kViewKindTexCoordEditor) {
    ShowTexEditorStatus(dragging);
    return;
  }
  if (!doc || m_nViewKind != kViewKindCrossSection || !m_pCrossSection) return;
  // Point mode 3 deletes and 4 moves; any other value is described as placing a new point.
  const int mode = m_pCrossSection->m_nPointMode;
  CString text;
  if (mode == 3)
    text = "Click to Delete Point: ";
  else if (mode == 4)
    text = dragging ? "Drag to Locate Point" : "Click and Drag to Move Point";
  else
    text = dragging ? "Drag to Place Point" : "Click and Drag to Create Point";
  doc->UpdateStatusBar(text);
}

// Returns true when the pointer is over neither the title bar nor a draggable border; OnMouseMove
// runs its hover pick only then. With toolOnly or without a point neither is tested and the answer
// is true. The border state is reset to 0 first, then becomes 2 over the title bar or 1 over a
// border.
bool CVrmlView::UpdateCursor(bool toolOnly, const CPoint* point) {
  CVrmlDoc* doc = GetDocument();
  if (doc) doc->m_nBorderState = 0;
  if (point && !toolOnly) {
    // The title bar is tested before the edges, so it wins where the two overlap.
    if (IsInTitleBar(*point)) {
      SetViewCursor(LoadCursor(nullptr, IDC_HAND));
      if (doc) doc->m_nBorderState = 2;
      return false;
    }
    int topOrBottom = 0, leftOrRight = 0;
    if (HitViewEdge(point->x, point->y, &topOrBottom, &leftOrRight)) {
      SetViewCursor(LoadCursor(nullptr, topOrBottom && leftOrRight ? IDC_SIZEALL
                                        : topOrBottom              ? IDC_SIZENS
                                                                   : IDC_SIZEWE));
      if (doc) doc->m_nBorderState = 1;
      return false;
    }
  }
  SetViewCursor(doc ? doc->GetToolCursor(toolOnly) : nullptr);
  return true;
}

// Reports which borders of the view lie under a client point. The answer is given after borders on
// the outside of the arrangement have been discarded, so a corner can come back as a single side.
// Either output pointer may be null.
bool CVrmlView::HitViewEdge(int x, int y, int* topOrBottom, int* leftOrRight) {
  RECT rc;
  GetViewClientRect(&rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // The band is six pixels on both sides: in a view 100 high, rows 0 to 5 and 94 to 99 belong to
  // it.
  int tb = (y < 6 || y + 1 > height - 6) ? 1 : 0;
  int lr = (x < 6 || x + 1 > width - 6) ? 1 : 0;
  if (tb || lr) {
    // A border that is the outside of the arrangement is no border to drag.
    CVrmlDoc* doc = GetDocument();
    RECT box;
    if (doc && LayoutAreaRect(this, &box)) {
      // The insets are stored in the order left, top, right, bottom; EndEdgeDrag reads them the
      // same way.
      box.left += doc->m_layoutInsets[0];
      box.top += doc->m_layoutInsets[1];
      box.right -= doc->m_layoutInsets[2];
      box.bottom -= doc->m_layoutInsets[3];
      POINT p{x, y};
      ClientToScreen(&p);
      // Within 12 pixels of the arrangement's outer edge there is no neighbouring view to resize
      // against. Each direction is cleared by itself, so a corner there can still be dragged the
      // other way.
      if (p.x < box.left + 12 || p.x > box.right - 12) lr = 0;
      if (p.y < box.top + 12 || p.y > box.bottom - 12) tb = 0;
    } else {
      // Without the window of the arrangement, the view is the whole of it.
      tb = lr = 0;
    }
  }
  if (topOrBottom) *topOrBottom = tb;
  if (leftOrRight) *leftOrRight = lr;
  return tb || lr;
}

// Takes screen coordinates, since the same guide runs through several views and each converts the
// point to its own client area.
void CVrmlView::DrawEdgeGuides(int x, int y, bool vertical, bool horizontal) {
  if (!GetSafeHwnd()) return;
  POINT p{x, y};
  ScreenToClient(&p);
  RECT rc;
  GetViewClientRect(&rc);
  CClientDC dc(this);
  CPen pen(PS_SOLID, 4, RGB(255, 255, 255));
  CPen* old = dc.SelectObject(&pen);
  // A white pen in XOR mode inverts the pixels below it, so drawing the same line a second time
  // removes it. MoveEdgeGuides depends on this to erase.
  const int rop = dc.SetROP2(R2_XORPEN);
  // A guide that falls outside this view is skipped; the views it does cross draw their own part.
  if (vertical && p.x >= 1 && p.x < rc.right) {
    dc.MoveTo(p.x, 0);
    dc.LineTo(p.x, rc.bottom);
  }
  if (horizontal && p.y >= 1 && p.y < rc.bottom) {
    dc.MoveTo(0, p.y);
    dc.LineTo(rc.right, p.y);
  }
  dc.SetROP2(rop);
  // The pen is destroyed before the device context, being declared after it, so the old pen has to
  // be selected back first.
  dc.SelectObject(old);
}

void CVrmlView::MoveEdgeGuides(int x, int y, bool vertical, bool horizontal) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  CObList views;
  doc->ListVrmlViewsInScreenOrder(&views, true);
  for (POSITION pos = views.GetHeadPosition(); pos;) {
    auto* view = static_cast<CVrmlView*>(views.GetNext(pos));
    // The point (-11, -11), set by the press, means that no guide has been drawn yet. Erasing
    // without this test would draw a stray line instead.
    if (m_ptEdgeDrag.x != -11 || m_ptEdgeDrag.y != -11)
      view->DrawEdgeGuides(m_ptEdgeDrag.x, m_ptEdgeDrag.y, vertical, horizontal);
    view->DrawEdgeGuides(x, y, vertical, horizontal);
  }
  views.RemoveAll();
  // Stored after the loop, because every view needs the old position to erase its guide.
  m_ptEdgeDrag = CPoint(x, y);
}

// Turns the release point, given in client coordinates, into split fractions of the layout area.
// Mode 61 sets the vertical position, 62 the horizontal one and 63 both.
void CVrmlView::EndEdgeDrag(int x, int y, int mode) {
  CVrmlDoc* doc = GetDocument();
  RECT win;
  if (!doc || !LayoutAreaRect(this, &win)) return;
  POINT p{x, y};
  if (GetSafeHwnd()) ClientToScreen(&p);
  const int* inset = doc->m_layoutInsets;
  if (mode == 61 || mode == 63) {
    // The span is the area less its two insets. With top 100, bottom 900 and insets of 20 above
    // and 30 below it is 750, and a release at y = 420 gives (420 - 20 - 100) / 750 = 0.4.
    const double span = win.bottom - inset[3] - inset[1] - win.top;
    const double f = span != 0 ? (p.y - inset[1] - win.top) / span : 0;
    // A fraction at or beyond 0.05 or 0.95 is ignored rather than clamped, so the former split
    // stays.
    if (f > 0.05 && f < 0.95) doc->m_dSplitY = f;
  }
  if (mode == 62 || mode == 63) {
    const double span = win.right - inset[2] - inset[0] - win.left;
    const double f = span != 0 ? (p.x - inset[0] - win.left) / span : 0;
    if (f > 0.05 && f < 0.95) doc->m_dSplitX = f;
  }
  if (doc->m_pPanels) doc->m_pPanels->ArrangeViewWindows();
}

// Works in client coordinates. Without once, the rectangle to oldCorner is erased before the new
// one is drawn; with once, a single rectangle is drawn, either as the first of a gesture or to
// erase the last.
void CVrmlView::DrawRubberBand(CPoint first, CPoint oldCorner, CPoint newCorner, bool once) {
  if (!GetSafeHwnd()) return;
  CClientDC dc(this);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* old = dc.SelectObject(&pen);
  // With a black pen this mode inverts the pixels, so a second pass over the same rectangle
  // restores them.
  const int rop = dc.SetROP2(R2_NOTXORPEN);
  auto rectangle = [&](CPoint corner) {
    dc.MoveTo(first.x, first.y);
    dc.LineTo(corner.x, first.y);
    dc.LineTo(corner.x, corner.y);
    dc.LineTo(first.x, corner.y);
    dc.LineTo(first.x, first.y);
  };
  if (!once) rectangle(oldCorner);
  rectangle(newCorner);
  dc.SetROP2(R2_COPYPEN);
  (void)rop;
  dc.SelectObject(old);
}

void CVrmlView::CoalesceMouseMoves() {
  // The window layer hands the program one move per event loop turn, the
  // newest position, and a waiting button-up is delivered before later
  // moves; nothing remains to be merged here.
}

// ---------------------------------------------------------------- press

void CVrmlView::OnLButtonDown(UINT nFlags, CPoint point) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  if (CSceneSimulator* simulator = RunningSimulator(this)) {
    m_nMouseKeyFlags = nFlags;
    m_bButtonDown = 1;
    TakeMouseCapture();
    m_ptPress = m_ptLast = point;
    // The sensors see the press first, because whether one of them took the drag decides if
    // navigation begins.
    simulator->OnMouseDown(point.x, point.y, this);
    // A drag sensor under the press takes the drag; otherwise the camera moves.
    if (g_pSceneSimulator == simulator && !simulator->m_pActiveDrag)
      simulator->BeginNavigationDrag(point.x, point.y, nFlags, AltIsDown());
    return;
  }
  // The marks of an earlier widget grab are cleared before anything else reads them; they are set
  // again only if this press hits the widget.
  doc->m_nGrabbedWidgetPart = doc->m_nGrabbedWidgetAxis = -1;
  m_nScaleAxis = -1;
  // In simulation state 1 only the zoom and view rotation tools work. The return comes before the
  // capture is taken, so the press starts no gesture.
  if (g_nSimulationState == 1 && ToolMode != 1 && ToolMode != 2) return;
  m_nMouseKeyFlags = nFlags;
  bool widgetHit = false;

  if (m_nViewKind == kViewKindTexCoordEditor) {
    m_nInteractionMode = ToolMode == 1 ? 1 : ToolMode == 32 ? 44 : 2;
    if (ToolMode == 1) SetViewCursor(Cursor(kZoomCursor));
    if (ToolMode == 32)
      if (CTexCoordEditorData* record = TexCoordEditor()) record->SaveRange();
  } else if (m_nViewKind == kViewKindCrossSection) {
    // The device context is held for the whole section branch and given back below. A return added
    // in between would skip ReleaseGLDC.
    AcquireDC();
    if (ToolMode == 1) {
      m_nInteractionMode = 1;
      SetViewCursor(Cursor(kZoomCursor));
    } else if (ToolMode == 32) {
      // m_pressValues is shared by the gestures: here it keeps the view matrix at the press, while
      // BeginDrag fills it with a node's matrix or scale.
      for (int k = 0; k < 12; ++k) m_pressValues[k] = m_viewMatrix[k];
      m_nInteractionMode = 44;
    } else if (ToolMode == 33) {
      m_nInteractionMode = 46;
    } else {
      SectionButtonDown(point.x, point.y);
    }
    ReleaseGLDC();
  } else {
    int topOrBottom = 0, leftOrRight = 0;
    bool border = false;
    if (HitViewEdge(point.x, point.y, &topOrBottom, &leftOrRight)) {
      border = true;
      // 63 is a corner, 61 a top or bottom border and 62 a side border.
      m_nInteractionMode = topOrBottom && leftOrRight ? 63 : topOrBottom ? 61 : 62;
    }
    // Tested after the border, so mode 64 overwrites a border mode chosen just above.
    if (IsInTitleBar(point)) {
      m_nInteractionMode = 64;
    } else if (border) {
      // No guide is on the screen yet; MoveEdgeGuides tests for this value before it erases.
      m_ptEdgeDrag = CPoint(-11, -11);
    } else {
      m_nInteractionMode = ModeOfToolMode(ToolMode);
      if (ToolMode == 2 || ToolMode == 7 || ToolMode == 28 || ToolMode == 29 || ToolMode == 32 || ToolMode == 51 ||
          ToolMode == 56)
        for (int k = 0; k < 12; ++k) m_pressValues[k] = m_viewMatrix[k];
      if (ToolMode == 32) {
        for (int k = 0; k < 3; ++k) m_panCentreSave[k] = m_eyeInView[k];
        SetViewCursor(Cursor(kPanCursor));
      }
      if (ToolMode == 1) SetViewCursor(Cursor(kZoomCursor));
      if (ToolMode == 2) SetViewCursor(Cursor(kViewRotateCursor));
      // With no tool active, a press may land on the transform widget of the current node. The
      // target's matrix and transform record are saved before the pick, as they stand before the
      // drag changes anything.
      if (ToolMode == 0 && doc->m_pCurrentNode) {
        if (CNode__* target = doc->GetTransformTarget(doc->m_pCurrentNode)) {
          if (CGroup* group = target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr) {
            for (int k = 0; k < 12; ++k) m_savedTargetMatrix[k] = group->m_Matrix[k];
            group->GetTransformRecord(m_savedTransform);
          }
          CPickFilter filter;
          filter.LoadSettings(this);
          int part = -1, axis = -1;
          // The node returned is ignored; only the part matters, and it stays at -1 when the
          // widget was missed.
          PickNode(&filter, point.x, point.y, nullptr, 0x20, &part, &axis);
          if (part >= 0) {
            widgetHit = true;
            doc->m_nGrabbedWidgetPart = part;
            doc->m_nGrabbedWidgetAxis = axis;
            doc->m_dWidgetDragAngle = doc->m_dWidgetStartAngle = 0;
            if (CGroup* group = target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr) {
              for (int k = 0; k < 4; ++k) m_pressRotation[k] = group->m_Rotation[k];
            }
            // Part 0 selects transform mode 2, part 1 mode 3 and part 2 mode 1. In BeginDrag's
            // switch, 3 leads to rotation, 1 to scaling and 2 to the default, which is the move.
            doc->SetTransformMode(part == 1 ? 3 : part == 2 ? 1 : 2);
          }
        }
      }
    }
  }
  // The tool is reset only here because the branches above still read ToolMode. A press on the
  // title bar leaves the tool as it was.
  if (m_nInteractionMode != 64) {
    doc->SetToolMode(0, false);
    ShowInteractionStatus();
  }
  m_bButtonDown = 1;
  TakeMouseCapture();
  // Both points start out equal, so the first rubber band step of a zoom has only an empty
  // rectangle to erase.
  m_ptPress = m_ptLast = point;
  ScreenToWorld(point.x, point.y, m_pressWorld, doc->m_pCurrentNode);
  // A hit on the widget starts the drag at once, without waiting for the pointer to travel. It
  // comes last, when the press point, its world position and the capture are in place.
  if (widgetHit) BeginDrag(point.x, point.y, nFlags);
}

// ---------------------------------------------------------------- move

void CVrmlView::OnMouseMove(UINT nFlags, CPoint point) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  if (CSceneSimulator* simulator = RunningSimulator(this)) {
    m_nMouseKeyFlags = nFlags;
    m_ptCursor = m_ptLast = point;
    simulator->OnMouseMove(point.x, point.y, this);
    if (g_pSceneSimulator == simulator && HasMouseCapture())
      simulator->MoveNavigationDrag(point.x, point.y, nFlags, AltIsDown());
    return;
  }
  // The mode is read once; BeginDrag may change the member during this move, and the new mode
  // takes effect with the next one.
  const int m = m_nInteractionMode;
  // In simulation state 1 a move is ignored unless it belongs to a zoom or a view rotation,
  // running or about to start.
  if (g_nSimulationState == 1 && m != 1 && m != 5 && ToolMode != 1 && ToolMode != 2) {
    CoalesceMouseMoves();
    return;
  }
  m_nMouseKeyFlags = nFlags;
  ScreenToWorld(point.x, point.y, m_cursorWorld, doc->m_pCurrentNode);
  if (CTexCoordEditorData* record = TexCoordEditor()) {
    // In the texture editor the cursor position is replaced by texture coordinates, with z held at
    // zero.
    record->PixelToTex(point.x, point.y, m_cursorWorld);
    m_cursorWorld[2] = 0;
  }
  m_ptCursor = point;
  // Capture is what tells a gesture from hovering: with it the move carries the mode on, without
  // it only the cursor and the hover pick are updated.
  if (HasMouseCapture()) {
    // The former position is kept before it is overwritten, because DrawRubberBand needs it to
    // erase the old rectangle.
    const CPoint previous = m_ptLast;
    m_ptLast = point;
    switch (m) {
      case 1:
      case 53:
      case 59: DrawRubberBand(m_ptPress, previous, point, false); break;
      case 2:
        // Each axis is tested by itself: an offset of (6, 6) is still a click, (7, 0) starts a
        // drag. If BeginDrag finds nothing to drag, the mode stays 2 and the release still
        // selects.
        if (std::abs(point.x - m_ptPress.x) > 6 || std::abs(point.y - m_ptPress.y) > 6)
          BeginDrag(point.x, point.y, nFlags);
        break;
      case 44:
        if (m_nViewKind == kViewKind3D) {
          PanEyeByDrag(point.x, point.y);
        } else if (CTexCoordEditorData* record = TexCoordEditor()) {
          // The whole offset since the press is passed, not the step since the last move.
          record->DragRange(point.x - m_ptPress.x, point.y - m_ptPress.y, record->m_clientRect.right,
                            record->m_clientRect.bottom);
          RedrawView();
        }
        break;
      case 52: DragTexCoords(point.x, point.y, false, false); break;
      case 5:
        if (m_nViewKind == kViewKind3D) RotateViewByDrag(point.x, point.y, nFlags);
        break;
      case 6:
        if (m_nViewKind == kViewKindCrossSection) SectionPointDrag(point.x, point.y, false);
        break;
      case 61:
      case 62:
      case 63: {
        POINT p{point.x, point.y};
        if (GetSafeHwnd()) ClientToScreen(&p);
        // The guides take screen coordinates. Mode 61 leaves out the vertical line, 62 the
        // horizontal one, and 63 shows both.
        MoveEdgeGuides(p.x, p.y, m != 61, m != 62);
        break;
      }
      default:
        if (IsNodeGesture(m)) DragStep(point.x, point.y, false, false, false);
        break;
    }
  } else if (g_nSimulationState != 2) {
    if (m_nViewKind != kViewKind3D) {
      // Only 3-D views have draggable borders and a title bar to test, so other kinds set just the
      // tool's cursor.
      UpdateCursor(true, nullptr);
      ShowEditorStatus(point.x, point.y, false);
    } else if (UpdateCursor(false, &point)) {
      // The kind tells PickForHover what to look for; -1 means that the tool has no hover pick.
      // Without a tool, spine editing comes before key editing, key editing before mesh editing,
      // and plain selection is last.
      int kind = -1;
      switch (ToolMode) {
        case 0:
          kind = doc->GetSpineEditSweep() ? 2
                 : doc->IsKeyEditing()    ? 4
                 : (doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode()) ? 7
                                                                           : 0;
          break;
        case 7: kind = 1; break;
        case 28: kind = 3; break;
        case 29: kind = 5; break;
        case 51: kind = 8; break;
        case 56: kind = 9; break;
        default: break;
      }
      if (kind >= 0) PickForHover(point.x, point.y, kind, nFlags);
      doc->UpdateStatusBar(nullptr);
    }
  }
  CoalesceMouseMoves();
}

// ---------------------------------------------------------------- release

void CVrmlView::OnLButtonUp(UINT nFlags, CPoint point) {
  // A release without capture belongs to no gesture started here, such as one whose press was
  // refused, and is ignored.
  if (!HasMouseCapture()) return;
  if (CSceneSimulator* simulator = RunningSimulator(this)) {
    m_nMouseKeyFlags = nFlags;
    m_bButtonDown = 0;
    DropMouseCapture();
    simulator->OnMouseUp(point.x, point.y, this);
    if (g_pSceneSimulator == simulator) simulator->EndNavigationDrag();
    return;
  }
  CVrmlDoc* doc = GetDocument();
  m_bButtonDown = 0;
  double world[3] = {0, 0, 0};
  if (doc) ScreenToWorld(point.x, point.y, world, doc->m_pCurrentNode);
  const int m = m_nInteractionMode;
  const bool sheetOpen = doc && doc->m_pPanels && doc->m_pPanels->HasPropertySheet();
  if (doc && IsNodeGesture(m)) {
    // Ctrl at the release of a move leaves the node and moves a copy.
    m_nMouseKeyFlags = nFlags;
    // The final step runs before the switch, which has no case for the node gestures and lets them
    // fall to the default.
    DragStep(point.x, point.y, false, true, (nFlags & MK_CONTROL) != 0);
  }
  if (doc) switch (m) {
    case 5:
      if (m_nViewKind == kViewKind3D) RotateViewByDrag(point.x, point.y, nFlags);
      break;
    case 6:
      if (m_nViewKind == kViewKindCrossSection) SectionPointDrag(point.x, point.y, true);
      break;
    case 46:
      if (m_nViewKind == kViewKindCrossSection) {
        double origin[3];
        ScreenToWorld(point.x, point.y, origin);
        TranslateSection(origin);
      }
      break;
    case 52: DragTexCoords(point.x, point.y, false, true); break;
    case 59:
      if (m_nViewKind == kViewKindTexCoordEditor) {
        // Drawn once at the release corner, which with the inverting pen removes the rectangle the
        // last move left there.
        DrawRubberBand(m_ptPress, point, point, true);
        SetTextureAreaFromDrag(point, nFlags);
      }
      break;
    case 2:
      // Mode 2 still standing at the release means a click. What it selects depends on the editor
      // in use: a texture vertex or map pixel, a vertebra, an animated node, a mesh element, or
      // else a scene node.
      if (CTexCoordEditorData* record = TexCoordEditor()) {
        if (record->m_bAreaTool)
          record->ClickMapPixel(point.x, point.y);
        else
          PickTexVertexAt(point, nFlags);
      } else if (m_nViewKind == kViewKind3D) {
        // Without an open property sheet a spine edit falls through to the later tests.
        if (doc->GetSpineEditSweep() && sheetOpen) {
          PickVertebra(point.x, point.y);
        } else if (doc->IsKeyEditing()) {
          if (CNode__* node = PickKeyEditNode(point.x, point.y); node && sheetOpen)
            doc->m_pPanels->SheetSelectAnimatedNode(node);
        } else if (doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode() && sheetOpen) {
          int element = -1;
          PickMeshElement(point.x, point.y, nullptr, &element);
        } else {
          CPickFilter filter;
          filter.LoadSettings(this);
          // A click that hits nothing clears the selection.
          if (CNode__* node = PickNode(&filter, point.x, point.y, nullptr, 0))
            doc->SetCurrentNode(node, false, 0, 0);
          else
            doc->ClearSelectionAndToolMode();
        }
      }
      break;
    case 1:
      if (CTexCoordEditorData* record = TexCoordEditor()) {
        record->ZoomToPixelRect(m_ptPress, point);
        RedrawView();
      } else if (m_nViewKind == kViewKind3D) {
        CPoint a = point, b = m_ptPress;
        if (m_bOrthographic)
          FitOrthoView(2, &a, &b);
        else
          ZoomRectPerspective(a, b);
        RedrawView();
      }
      break;
    case 10: PickWorkingGroup(point.x, point.y); break;
    // From here on most cases create something at world, the point of the release and not of the
    // press. The primitive numbers do not follow the order of the modes: 11 to 14 map to 1, 4, 3
    // and 2.
    case 11: doc->CreatePrimitiveAt(1, world); break;
    case 12: doc->CreatePrimitiveAt(4, world); break;
    case 13: doc->CreatePrimitiveAt(3, world); break;
    case 14: doc->CreatePrimitiveAt(2, world); break;
    case 15: doc->CreateExtrusionAt(world); break;
    case 16: doc->CreateRevolutionAt(world); break;
    case 24: doc->CreateSweepAt(world); break;
    case 25: doc->CreateSculptureAt(world); break;
    case 17: doc->CreateGroup(world, nullptr, false, doc->m_nNextGroupSubtype); break;
    case 18: doc->CreateInline(world); break;
    case 19: doc->CreateViewpoint(world, nullptr, false); break;
    case 20: doc->CreateSound(world); break;
    case 21: doc->CreateLight(world, nullptr, false); break;
    case 22: doc->CreateReference(world, doc->m_pCopySource, nullptr, false, false); break;
    case 23: doc->PasteAt(world, nullptr, nullptr, false, false); break;
    case 38: doc->CreateSensor(world, nullptr, false, doc->m_nNextSensorType); break;
    case 39: doc->CreateAnimationNode(world, nullptr, false); break;
    case 42: doc->CreateSwitch(world); break;
    case 43: doc->CreateBackground(world); break;
    case 47: doc->RunTextWizard(world, nullptr, false); break;  // Extruded 3D Text Wizard
    case 51: doc->RunTextWizard(world, nullptr, false, true); break;  // cookie-cutter shape
    case 48: doc->CreateNavigationInfo(world); break;
    case 49: doc->CreateFog(world); break;
    case 54: doc->CreateHAnimNode(4, world); break;
    case 55: doc->CreateHAnimNode(1, world); break;
    case 56: doc->CreateHAnimNode(2, world); break;
    case 57: doc->CreateHAnimNode(3, world); break;
    case 58: doc->PlacePastedCharacter(world); break;
    case 65: doc->CreateSensor(world, nullptr, false, 4); break;
    case 66: doc->CreatePrimitiveAt(29, world); break;
    case 71: doc->CreateOtherNodeAt(world); break;
    case 74: doc->PasteAt(world, nullptr, nullptr, false, true); break;
    case 75: doc->CreateReference(world, doc->m_pCopySource, nullptr, false, true); break;
    case 61:
    case 62:
    // EndEdgeDrag converts to screen coordinates itself, so the client point is passed on as it
    // is, unlike the call to MoveEdgeGuides.
    case 63: EndEdgeDrag(point.x, point.y, m); break;
    case 64: RedrawView(); break;
    default: break;
  }
  // Every gesture ends here, including those without a case above, so a case must not return early
  // or the capture and the mode would outlive the button.
  DropMouseCapture();
  m_bButtonDown = 0;
  m_nInteractionMode = 0;
  SetViewCursor(nullptr);
  if (doc) {
    doc->m_nGrabbedWidgetPart = doc->m_nGrabbedWidgetAxis = -1;
    doc->UpdateStatusBar(nullptr);
  }
  (void)nFlags;
}

// ---------------------------------------------------------------- drags

void CVrmlView::BeginDrag(int x, int y, UINT keyFlags) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  if (g_nSimulationState == 2) {
    m_nInteractionMode = 45;
    return;
  }
  if (m_nViewKind == kViewKindTexCoordEditor) {
    CTexCoordEditorData* record = TexCoordEditor();
    // Texture vertices are dragged unless the area tool is on; the area tool, or a missing record,
    // gives a rubber band instead.
    if (record && !record->m_bAreaTool) {
      m_nInteractionMode = 52;
      SetViewCursor(Cursor(kTexDragCursor));
      DragTexCoords(x, y, true, false);
    } else {
      m_nInteractionMode = 59;
      // No rectangle is on the screen yet, hence the single draw. OnMouseMove has already stored
      // this point as m_ptLast, so its next step erases exactly this rectangle.
      DrawRubberBand(m_ptPress, m_ptPress, CPoint(x, y), true);
      SetViewCursor(Cursor(kZoomCursor));
    }
    ShowInteractionStatus();
    return;
  }
  if (doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode() && (m_bKeyD || !doc->IsMeshEditingBusy())) {
    const int t = doc->m_nTransformMode;
    // Transform modes 6 to 9 act on the texture image and keep their own drags during mesh
    // editing; holding D forces the selection rectangle even then.
    if (m_bKeyD || t < 6 || t > 9) {
      m_nInteractionMode = 53;
      DrawRubberBand(m_ptPress, m_ptPress, CPoint(x, y), true);
      SetViewCursor(Cursor(kZoomCursor));
      ShowInteractionStatus();
      return;
    }
  }
  CNode__* current = doc->m_pCurrentNode;
  // With nothing selected, or with the root group, there is no drag. The mode stays 2, so the
  // release is still handled as a click.
  if (!current || current == reinterpret_cast<CNode__*>(doc->m_pRootGroup)) return;
  CNode__* target = doc->GetTransformTarget(current);
  if (!target) return;
  doc->EndPreview(false);
  CGroup* group = target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr;
  CNode__* geometry = nullptr;
  // The geometry is reached through the group's linked shape, and its kind decides below whether a
  // size drag fits.
  if (CNode__* linked = group ? group->m_pLinkedNode : nullptr; linked && linked->m_nNodeKind == kNodeShape)
    geometry = static_cast<CShape*>(linked)->m_pGeometry;
  const int kind = geometry ? geometry->m_nNodeKind : 0;
  auto copy = [&](const double* values, int n) {
    // Callers copy 3 values for a scale and 12 for a matrix, so the meaning of m_pressValues
    // depends on the mode chosen.
    for (int k = 0; k < n; ++k) m_pressValues[k] = values[k];
  };
  switch (doc->GetEffectiveTransformMode()) {
    case 1:
    case 5:
      m_nInteractionMode = doc->GetEffectiveTransformMode() == 1 ? 26 : 27;
      if (group) copy(group->m_Scale, 3);
      SetViewCursor(Cursor(kScaleCursor));
      break;
    case 3:
      m_nInteractionMode = 4;
      if (group) copy(group->m_Matrix, 12);
      SetViewCursor(Cursor(kRotateCursor));
      break;
    case 6: m_nInteractionMode = 28; SetViewCursor(Cursor(kScaleCursor)); break;
    case 7: m_nInteractionMode = 29; SetViewCursor(Cursor(kRotateCursor)); break;
    case 8: m_nInteractionMode = 30; SetViewCursor(Cursor(kCentreCursor)); break;
    case 9: m_nInteractionMode = 31; SetViewCursor(Cursor(kCentreCursor)); break;
    // Modes 10 to 14 resize one kind of geometry each. If the target holds another kind, mode 0
    // makes the rest of the gesture idle: moves do nothing and the release only tidies up.
    case 10:
      if (kind == kNodeBox) {
        m_nInteractionMode = 33;
        SetViewCursor(Cursor(kBoxCursor));
      } else {
        m_nInteractionMode = 0;
      }
      break;
    case 11:
      if (kind == kNodeCone) {
        m_nInteractionMode = 36;
        SetViewCursor(Cursor(kConeCursor));
      } else {
        m_nInteractionMode = 0;
      }
      break;
    case 12:
      if (kind == kNodeCylinder) {
        m_nInteractionMode = 34;
        SetViewCursor(Cursor(kCylinderCursor));
      } else {
        m_nInteractionMode = 0;
      }
      break;
    case 13:
      if (kind == kNodeSphere) {
        m_nInteractionMode = 35;
        SetViewCursor(Cursor(kSphereCursor));
      } else {
        m_nInteractionMode = 0;
      }
      break;
    case 14:
      if (kind == kNodeExtrusion) {
        m_nInteractionMode = 37;
        SetViewCursor(Cursor(kScaleCursor));
      } else {
        m_nInteractionMode = 0;
      }
      break;
    // The pivot drag keeps the centre as its starting position, where the move in the default case
    // keeps the translation.
    case 22:
      m_nInteractionMode = 60;
      if (group) {
        copy(group->m_Matrix, 12);
        for (int k = 0; k < 3; ++k) m_pressPosition[k] = group->m_Center[k];
      }
      SetViewCursor(Cursor(kCentreCursor));
      break;
    default:
      m_nInteractionMode = 3;
      if (group) {
        copy(group->m_Matrix, 12);
        for (int k = 0; k < 3; ++k) m_pressPosition[k] = group->m_Translation[k];
      }
      SetViewCursor(LoadCursor(nullptr, IDC_SIZEALL));
      break;
  }
  m_pDragTarget = target;
  // Shown again because the press displayed the text of the undecided mode.
  ShowInteractionStatus();
  if (IsNodeGesture(m_nInteractionMode)) {
    // DragStep has no parameter for the keys, so they are stored before the call. The third
    // argument marks the first step, as the fourth marks the last one in OnLButtonUp.
    m_nMouseKeyFlags = keyFlags;
    DragStep(x, y, true, false, false);
  }
}

// ---------------------------------------------------------------- keys

void CVrmlView::OnKeyDown(UINT nChar, UINT, UINT nFlags) {
  if (CSceneSimulator* simulator = RunningSimulator(this)) {
    // The first argument is false for a key going down and true for one going up, as in OnKeyUp.
    simulator->OnKey(false, static_cast<int>(nChar), nFlags, this);
    return;
  }
  CVrmlDoc* doc = GetDocument();
  // A key on the introduction world starts a new world from this view.
  if (doc && doc->m_bIntroDemo) {
    // Cleared before the new world is started, so that a further key does not start another.
    doc->m_bIntroDemo = 0;
    if (CStudioApp* app = CStudioApp::Get()) app->NewWorld(this);
  }
}

void CVrmlView::OnKeyUp(UINT nChar, UINT, UINT nFlags) {
  // Outside a running simulation the release of a key has no effect.
  if (CSceneSimulator* simulator = RunningSimulator(this)) simulator->OnKey(true, static_cast<int>(nChar), nFlags, this);
}
