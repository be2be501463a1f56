// The view's display options for one or all 3-D views, the restore after
// the View Dialog, Dynamic Rotate, the enabled and checked states of the
// view's commands, the zoom ratio of the current node and the 2-D markers
// of the mesh editor's views.
#include <GL/gl.h>

#include <cmath>

#include "platform/ui/gdi.h"
#include "studio/document/node_matrices.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/numeric.h"
#include "studio/view/vrml_view.h"

namespace {

// The sticky rule: checked exactly when the sticky tool mode's command is
// this item's command, and then enabled. True when it decided.
bool StickyRule(CCmdUI* cmd) {
  // A sticky tool mode of 0 means that none is set. The check mark is written in both cases, but
  // the enabled state only on a match, so after a false result the caller still has to decide it.
  const bool checked = StickyToolMode != 0 && ToolModeCommandId(StickyToolMode) == cmd->m_nID;
  cmd->SetCheck(checked ? 1 : 0);
  if (checked) cmd->Enable(TRUE);
  return checked;
}

// The document's edit lock (set while a modal edit owns the scene); the
// document keeps none yet, so creation is never locked.
bool EditLocked(CVrmlDoc*) { return false; }

// A null node, or one that is not a generic node, matches no name; b may be left out when one name
// is enough.
bool IsGenericNamed(CNode__* node, const char* a, const char* b = nullptr) {
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  if (!generic) return false;
  return generic->m_strNodeType == a || (b && generic->m_strNodeType == b);
}

}  // namespace

void CVrmlView::ApplyDisplayOptionsToView(const CDisplayOptionValues& v) {
  // The cross-section and texture-coordinate editors are left alone, which lets
  // ApplyDisplayOptions call this for the document's views without sorting them first.
  if (m_nViewKind != kViewKind3D || m_pCrossSection || m_pTexCoordEditor) return;
  // Both transitions have to be read before the assignments below overwrite the old values. The
  // headlight flags are compared as truth values, so two different nonzero values are no change.
  const bool toOrtho = v.m_bOrthographic && !m_bOrthographic;
  const bool headlightChanged = (v.m_bHeadlight != 0) != (m_bHeadlight != 0);
  m_bOrthographic = v.m_bOrthographic;
  // The dialog values hold degrees and the view holds radians: 45 becomes about 0.7854.
  // GetDisplayOptions converts back.
  m_dFieldOfView = v.m_dFieldOfViewDegrees * 0.017453292519944003;
  m_dIconScale = v.m_dIconScale;
  m_bShowGroundAxis = v.m_bShowGroundAxis;
  m_bHeadlight = v.m_bHeadlight;
  m_bShowUtilityIcons = v.m_bShowUtilityIcons;
  m_bShowViewpointLightIcons = v.m_bShowViewpointLightIcons;
  m_bShowReferences = v.m_bShowReferences;
  m_bShowTextures = v.m_bShowTextures;
  m_bOwnBackground = v.m_bOwnBackground;
  for (int i = 0; i < 3; ++i) m_backgroundColour[i] = v.m_backgroundColour[i];
  m_bWireframe = v.m_bWireframe;
  // One radio value becomes two flags: 0 sets the first, 1 sets the second, and 2 clears both.
  // GetDisplayOptions has to stay the inverse of this.
  m_bAlwaysShowIcons = v.m_nIconRadio == 0;
  m_nShowIfSelected = v.m_nIconRadio == 1;
  m_bShowProtoInstances = v.m_bShowProtoInstances;
  m_nProtoBodyMode = v.m_nProtoBodyMode;
  m_bShowExternProtos = v.m_bShowExternProtos;
  // The fit runs only on the change from perspective to orthographic, so applying options to a
  // view that is already orthographic does not fit it again.
  if (toOrtho) FitOrthoView(1, nullptr, nullptr);
  if (headlightChanged) InvalidateLights();
  RedrawView();
}

void CVrmlView::ApplyDisplayOptions(const CDisplayOptionValues& values) {
  // Without apply-to-all, or without a document to list the views of, the options go to this view
  // alone.
  if (!values.m_bApplyToAll) {
    ApplyDisplayOptionsToView(values);
    return;
  }
  CVrmlDoc* doc = GetDocument();
  if (!doc) {
    ApplyDisplayOptionsToView(values);
    return;
  }
  for (CVrmlView* view : ViewsOfDocument(doc)) view->ApplyDisplayOptionsToView(values);
}

void CVrmlView::GetDisplayOptions(CDisplayOptionValues* v) const {
  v->m_bOrthographic = m_bOrthographic;
  v->m_dFieldOfViewDegrees = m_dFieldOfView * 57.29577951308;
  v->m_dIconScale = m_dIconScale;
  v->m_bShowGroundAxis = m_bShowGroundAxis;
  v->m_bHeadlight = m_bHeadlight;
  v->m_bShowUtilityIcons = m_bShowUtilityIcons;
  v->m_bShowViewpointLightIcons = m_bShowViewpointLightIcons;
  v->m_bShowReferences = m_bShowReferences;
  v->m_bShowTextures = m_bShowTextures;
  v->m_bOwnBackground = m_bOwnBackground;
  for (int i = 0; i < 3; ++i) v->m_backgroundColour[i] = m_backgroundColour[i];
  v->m_bWireframe = m_bWireframe;
  // The first flag wins if both are set, so the result is 0, 1 or 2 in that order of precedence.
  v->m_nIconRadio = m_bAlwaysShowIcons ? 0 : (m_nShowIfSelected ? 1 : 2);
  v->m_bShowProtoInstances = m_bShowProtoInstances;
  v->m_nProtoBodyMode = m_nProtoBodyMode;
  v->m_bShowExternProtos = m_bShowExternProtos;
}

void CVrmlView::EndViewDialog(const double* savedViewMatrix, bool ok) {
  // The view shows the dialog's result already, so OK keeps it; the saved matrix is needed only
  // for the way back after a cancel.
  if (ok || !savedViewMatrix) return;
  double d = 0;
  // The distance runs over all 12 matrix elements, orientation and position together. A difference
  // of at most 1e-7 counts as unchanged and spares the redraw.
  for (int i = 0; i < 12; ++i) d += (m_viewMatrix[i] - savedViewMatrix[i]) * (m_viewMatrix[i] - savedViewMatrix[i]);
  if (std::sqrt(d) <= 1e-7) return;
  for (int i = 0; i < 12; ++i) m_viewMatrix[i] = savedViewMatrix[i];
  RedrawView();
}

void CVrmlView::OnDynamicRotate() {
  if (CVrmlDoc* doc = GetDocument()) doc->SetToolMode(2, false);
}

void CVrmlView::OnUpdateCreate(CCmdUI* cmd) {
  CVrmlDoc* doc = GetDocument();
  if (g_nSimulationState != 0 || EditLocked(doc)) {
    cmd->Enable(FALSE);
    cmd->SetCheck(0);
    return;
  }
  // The result is ignored: when the sticky mode is not this command's, the item loses its check
  // mark and its enabled state stays as it was.
  StickyRule(cmd);
}

void CVrmlView::OnUpdatePaste(CCmdUI* cmd) {
  if (g_nSimulationState != 0) {
    cmd->Enable(FALSE);
    return;
  }
  StickyRule(cmd);
}

void CVrmlView::OnUpdateAddField(CCmdUI* cmd) {
  CVrmlDoc* doc = GetDocument();
  if (g_nSimulationState != 0 || EditLocked(doc)) {
    cmd->Enable(FALSE);
    return;
  }
  // A sticky match has enabled the item already and takes precedence over the test of the current
  // node. Without a document the item ends up disabled.
  if (StickyRule(cmd)) return;
  cmd->Enable(doc && IsGenericNamed(doc->m_pCurrentNode, "Script", "ProtoInterface"));
}

void CVrmlView::OnUpdateAddFieldValue(CCmdUI* cmd) {
  CVrmlDoc* doc = GetDocument();
  if (g_nSimulationState != 0 || EditLocked(doc)) {
    cmd->Enable(FALSE);
    return;
  }
  if (StickyRule(cmd)) return;
  cmd->Enable(doc && IsGenericNamed(doc->m_pCurrentNode, "ProtoInstance"));
}

void CVrmlView::OnUpdate3DViewCommand(CCmdUI* cmd) {
  if (g_nSimulationState != 0) {
    cmd->Enable(FALSE);
    return;
  }
  // A match with the sticky tool mode enables the item before the view kind is looked at.
  if (StickyRule(cmd)) return;
  cmd->Enable(m_nViewKind == kViewKind3D && !m_pCrossSection && !m_pTexCoordEditor);
}

void CVrmlView::ToggleGridFrame(int frame) {
  if (g_nSimulationState != 0) return;
  // Asking for the frame that is already shown hides the grid; asking for the other one switches
  // to it and keeps the grid visible. With frame 0 shown, a call with 1 shows frame 1, and a
  // second call with 1 hides it.
  if (m_grid.m_bShowGrid && m_grid.m_nThirdSetting == frame) {
    m_grid.m_bShowGrid = 0;
  } else {
    m_grid.m_nThirdSetting = frame;
    m_grid.m_bShowGrid = 1;
  }
  RedrawView();
}

void CVrmlView::OnShowGlobalGrid() { ToggleGridFrame(0); }

void CVrmlView::OnShowWorkGrid() { ToggleGridFrame(1); }

void CVrmlView::OnSnapToGrid() {
  if (g_nSimulationState != 0) return;
  // Only a cross-section editor keeps its grid in its geometry; the flag
  // takes effect with the next snapped point, without a redraw.
  m_grid.m_bSnapToGrid = m_grid.m_bSnapToGrid ? 0 : 1;
}

void CVrmlView::OnUpdateShowGlobalGrid(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0);
  // At most one of the two grid items is checked, because both test the same frame number, against
  // 0 here and against 1 for the work grid.
  cmd->SetCheck(g_nSimulationState == 0 && m_grid.m_bShowGrid && m_grid.m_nThirdSetting == 0 ? 1 : 0);
}

void CVrmlView::OnUpdateShowWorkGrid(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0);
  cmd->SetCheck(g_nSimulationState == 0 && m_grid.m_bShowGrid && m_grid.m_nThirdSetting == 1 ? 1 : 0);
}

void CVrmlView::OnUpdateSnapToGrid(CCmdUI* cmd) {
  cmd->Enable(g_nSimulationState == 0);
  cmd->SetCheck(g_nSimulationState == 0 && m_grid.m_bSnapToGrid ? 1 : 0);
}

// Measures how much of the world the view spans at the current node, divided by the node's largest
// world scale. The result is -10 when there is no current node, its parent is missing or not a
// group, or the client area is empty; callers have to test for that before using the ratio.
double CVrmlView::GetNodeZoomRatio() {
  CVrmlDoc* doc = GetDocument();
  CNode__* node = doc ? doc->m_pCurrentNode : nullptr;
  if (!node || !node->GetParent() || !node->GetParent()->AsGroup() || m_nClientWidth <= 0 || m_nClientHeight <= 0)
    return -10;
  double world[12];
  GetNodeWorldMatrix(node, world, true, nullptr);
  // Starting at 1e-7 keeps the divisions below defined when the node is scaled to zero along all
  // three axes.
  double s = 1e-7;
  for (int c = 0; c < 3; ++c) s = std::fmax(s, VectorLength(3, world + 3 * c));
  if (m_bOrthographic) {
    double a[3], b[3];
    // In an orthographic view the span is the world distance between two opposite corners of the
    // client area, so the diagonal counts.
    ScreenToWorld(0, 0, a, node);
    ScreenToWorld(m_nClientWidth, m_nClientHeight, b, node);
    return VectorDistance(3, a, b) / s;
  }
  // In perspective the span grows with the distance from the eye to the node's origin. A wider
  // field of view of 90 degrees, a distance of 5 and a scale of 1 give 2 * 1 * 5 = 10.
  return 2 * std::fmax(std::tan(m_dVFov / 2), std::tan(m_dHFov / 2)) * VectorDistance(3, m_eye, world + 9) / s;
}

void CVrmlView::DrawMarker2D(CDC* dc, int x, int y, int kind) {
  if (!dc) return;
  switch (kind) {
    case 1:
    case 2: {
      // A filled block of vertical strokes. LineTo leaves out its end pixel, so kind 1 covers 9 by
      // 8 pixels and kind 2 covers 11 by 10.
      const int h = kind == 1 ? 4 : 5;
      for (int i = -h; i <= h; ++i) {
        dc->MoveTo(x + i, y - h);
        dc->LineTo(x + i, y + h);
      }
      break;
    }
    case 3:
      // The end points lie one pixel further out than the start points because LineTo does not
      // draw the last pixel: from -3 to +4 gives 7 pixels centred on the point. The four strokes
      // form an eight-pointed star.
      dc->MoveTo(x, y - 3);
      dc->LineTo(x, y + 4);
      dc->MoveTo(x - 3, y);
      dc->LineTo(x + 4, y);
      dc->MoveTo(x - 3, y - 3);
      dc->LineTo(x + 4, y + 4);
      dc->MoveTo(x - 3, y + 3);
      dc->LineTo(x + 4, y - 4);
      break;
    case 4: {
      // The two pens are made at the first marker of this kind and shared by later calls, so they
      // must not be deleted after drawing.
      static CPen* black = new CPen(PS_SOLID, 1, RGB(0, 0, 0));
      static CPen* white = new CPen(PS_SOLID, 1, RGB(255, 255, 255));
      CPen* old = dc->SelectObject(black);
      dc->MoveTo(x - 1, y - 3);
      dc->LineTo(x - 1, y + 4);
      dc->MoveTo(x - 3, y - 1);
      dc->LineTo(x + 4, y - 1);
      dc->SelectObject(white);
      dc->MoveTo(x + 1, y - 3);
      dc->LineTo(x + 1, y + 4);
      dc->MoveTo(x - 3, y + 1);
      dc->LineTo(x + 4, y + 1);
      // The caller's pen comes back before the last two strokes, so the middle cross has the
      // caller's colour between a black and a white edge, and the device context is left as it was
      // found.
      dc->SelectObject(old);
      dc->MoveTo(x, y - 3);
      dc->LineTo(x, y + 4);
      dc->MoveTo(x - 3, y);
      dc->LineTo(x + 4, y);
      break;
    }
    default:
      break;
  }
}
