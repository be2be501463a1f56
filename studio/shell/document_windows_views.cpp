// The document's view windows as the real program has them: each 3-D view
// lives in a child frame of the main window's MDI area. The document decides
// how many views it wants and how they look; these calls find, open, close,
// tile and redraw the frames.
#include <QMdiArea>
#include <QWidget>

#include <vector>

#include "platform/ui/frame.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/node_base.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/studio_app.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/group.h"
#include "studio/view/vrml_view.h"

namespace {

// The view timer that ends a hover preview when the cursor has left.
constexpr UINT_PTR kViewHoverTimer = 777;

// Whether the view is an ordinary 3-D view (not a cross-section or
// texture-coordinate editor).
bool IsOrdinaryVrmlView(CView* view) {
  auto* vrml = dynamic_cast<CVrmlView*>(view);
  return vrml && vrml->m_nViewKind == kViewKind3D;
}

// The fractions (left, top, right, bottom) of the arrangement's area that
// view i of a layout kind takes; false past the kind's last view.
bool ViewFrameFractions(int kind, int i, double splitX, double splitY, double* f) {
  const double one[4] = {0, 0, 1, 1};
  const double stacked[2][4] = {{0, 0, 1, splitY}, {0, splitY, 1, 1}};
  const double sideBySide[2][4] = {{0, 0, splitX, 1}, {splitX, 0, 1, 1}};
  const double four[4][4] = {
      {0, 0, splitX, splitY}, {0, splitY, splitX, 1}, {splitX, 0, 1, splitY}, {splitX, splitY, 1, 1}};
  const double* row = nullptr;
  if (kind == 0 && i == 0)
    row = one;
  else if (kind == 1 && i < 2)
    row = stacked[i];
  else if (kind == 2 && i < 2)
    row = sideBySide[i];
  else if (kind == 3 && i < 4)
    row = four[i];
  if (!row || i < 0) return false;
  for (int k = 0; k < 4; ++k) f[k] = row[k];
  return true;
}

// The image of the layout tool-bar button for a layout kind.
int LayoutButtonImageOf(int kind) {
  switch (kind) {
    case 0: return 3;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
  }
}

}  // namespace

CView* CDocumentWindows::ViewAt(int index) {
  if (!m_pDoc || index < 0) return nullptr;
  const std::vector<CView*> views = AfxGetDocumentViews(m_pDoc);
  return index < static_cast<int>(views.size()) ? views[static_cast<size_t>(index)] : nullptr;
}

CSize CDocumentWindows::ViewClientSize(int index) {
  CView* view = ViewAt(index);
  if (!view || !view->GetSafeHwnd()) return CSize(0, 0);
  RECT client;
  view->GetClientRect(&client);
  return CSize(client.right - client.left, client.bottom - client.top);
}

void CDocumentWindows::PlaceViewFrame(int index, int width, int height) {
  CView* view = ViewAt(index);
  CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
  // Moving and sizing leaves the frame's place in the window order alone.
  if (frame && frame->GetSafeHwnd()) frame->MoveWindow(0, 0, width, height);
}

CView* CDocumentWindows::ActiveView() {
  if (!m_pDoc) return nullptr;
  // The main window's active view when it shows this document.
  if (CFrameWnd* main = AfxGetMainFrame())
    if (CView* view = main->GetActiveView(); view && view->GetDocument() == m_pDoc) return view;
  // Else the ordinary view that was active last, while it still is a view.
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (view == m_pDoc->m_pLastActiveView) return view;
  return nullptr;
}

bool CDocumentWindows::IsEditorView(CView* view) {
  auto* vrml = dynamic_cast<CVrmlView*>(view);
  return vrml && vrml->m_nViewKind != kViewKind3D;
}

int CDocumentWindows::OrdinaryViewCount() {
  if (!m_pDoc) return 0;
  int count = 0;
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (IsOrdinaryVrmlView(view)) ++count;
  return count;
}

void CDocumentWindows::OpenWindowOnActiveView() {
  CDocTemplate* tmpl = m_pDoc ? m_pDoc->GetDocTemplate() : nullptr;
  if (!tmpl || !tmpl->m_pFrameClass || !tmpl->m_pViewClass) return;
  // The view being duplicated: the new one starts with its set-up.
  auto* model = dynamic_cast<CVrmlView*>(ActiveView());
  if (!model)
    for (CView* view : AfxGetDocumentViews(m_pDoc))
      if (IsOrdinaryVrmlView(view)) {
        model = static_cast<CVrmlView*>(view);
        break;
      }
  CObject* object = tmpl->m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(object);
  if (!frame) {
    delete object;
    return;
  }
  CCreateContext context;
  context.m_pNewViewClass = tmpl->m_pViewClass;
  context.m_pCurrentDoc = m_pDoc;
  context.m_pNewDocTemplate = tmpl;
  if (!frame->LoadFrame(tmpl->m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, Parent(), &context)) {
    delete frame;
    return;
  }
  frame->InitialUpdateFrame(m_pDoc, TRUE);
  auto* made = dynamic_cast<CVrmlView*>(frame->GetActiveView());
  // A view that took a pending editor keeps its own set-up.
  if (made && model && made != model && made->m_nViewKind == kViewKind3D) {
    CViewData setup;
    model->SaveViewData(&setup);
    made->LoadViewData(&setup, true, false);
  }
}

void CDocumentWindows::DestroyViewFrame(CView* view) {
  if (!view) return;
  if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->GetSafeHwnd()) frame->DestroyWindow();
}

void CDocumentWindows::ApplyStandardViews(const int* orientations, int count) {
  if (!m_pDoc || !orientations) return;
  std::vector<CVrmlView*> ordinary;
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (IsOrdinaryVrmlView(view)) ordinary.push_back(static_cast<CVrmlView*>(view));
  // The active view's zoom and view matrix, taken before any view changes.
  auto* active = dynamic_cast<CVrmlView*>(ActiveView());
  const bool haveReference = active && active->m_nViewKind == kViewKind3D;
  double zoom = haveReference ? active->m_dPixelsPerUnit : 1.0;
  double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  if (haveReference)
    for (int k = 0; k < 12; ++k) matrix[k] = active->m_viewMatrix[k];
  for (int i = 0; i < count && i < static_cast<int>(ordinary.size()); ++i) {
    CVrmlView* view = ordinary[static_cast<size_t>(i)];
    if (haveReference) {
      view->m_dPixelsPerUnit = zoom;
      for (int k = 0; k < 12; ++k) view->m_viewMatrix[k] = matrix[k];
    }
    view->MakeCurrent();
    view->SetupProjection(false);
    switch (orientations[i]) {
      case CVrmlDoc::kTopView: view->SetTopView(); break;
      case CVrmlDoc::kFrontView: view->SetFrontView(); break;
      case CVrmlDoc::kRightView: view->SetRightView(); break;
      case CVrmlDoc::kIsometricView: view->SetIsoView(); break;
      default: break;
    }
    view->UpdateEyeFromView();
    view->RedrawView();
  }
}

void CDocumentWindows::ArrangeViewWindows() {
  if (!m_pDoc) return;
  // The other documents step back: no current node, no frames, no tree.
  if (CDocTemplate* tmpl = m_pDoc->GetDocTemplate()) {
    for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
      auto* other = dynamic_cast<CVrmlDoc*>(tmpl->GetNextDoc(pos));
      if (!other || other == m_pDoc) continue;
      if (other->m_pCurrentNode) other->SetCurrentNode(nullptr);
      for (CView* view : AfxGetDocumentViews(other))
        if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->GetSafeHwnd()) frame->ShowWindow(SW_HIDE);
      if (auto* windows = dynamic_cast<CDocumentWindows*>(other->m_pPanels))
        if (CSceneTreeDlg* tree = windows->GetSceneTree(); tree && tree->GetSafeHwnd()) tree->ShowWindow(SW_HIDE);
    }
  }
  // A running browser simulation keeps the window layout it made.
  if (WindowCommandsLocked()) return;
  if (OrdinaryViewCount() != ViewCountOfLayoutKind(m_pDoc->m_nLayoutKind)) return;
  // The property sheet: made for the current node when missing (making it
  // places the views), else placed here.
  CStudioApp* app = CStudioApp::Get();
  if (!HasPropertySheet() && app && !app->m_bBatch && CMainFrame::Get()) m_pDoc->SetCurrentNode(m_pDoc->m_pCurrentNode, true);
  PlaceViewFramesBySheet();
}

void CDocumentWindows::PlaceViewFramesBySheet() {
  if (!m_pDoc || WindowCommandsLocked()) return;
  // The sheet at the right; the views share the room left of it.
  RECT margins{0, 0, PlacePropertySheet(), 0};
  const int kind = m_pDoc->m_nLayoutKind;
  if (OrdinaryViewCount() != ViewCountOfLayoutKind(kind)) return;
  int i = 0;
  for (CView* view : AfxGetDocumentViews(m_pDoc)) {
    if (!IsOrdinaryVrmlView(view)) continue;
    auto* vrml = static_cast<CVrmlView*>(view);
    double f[4];
    if (!ViewFrameFractions(kind, i++, m_pDoc->m_dSplitX, m_pDoc->m_dSplitY, f)) break;
    CFrameWnd* frame = vrml->GetParentFrame();
    if (!frame || !frame->GetSafeHwnd()) continue;
    frame->ShowWindow(SW_SHOW);
    vrml->PlaceFrame(f, margins.right > 0 ? &margins : nullptr, 0);
  }
  MarkViewsForFullRedraw();
  if (CMainFrame* main = CMainFrame::Get()) {
    main->SetLayoutButtonImage(LayoutButtonImageOf(kind));
    if (QMdiArea* area = main->GetMDIArea()) area->viewport()->update();
  }
}

void CDocumentWindows::MarkViewsForFullRedraw() {
  if (!m_pDoc) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc)) {
    if (!IsOrdinaryVrmlView(view)) continue;
    auto* vrml = static_cast<CVrmlView*>(view);
    // The next paint draws a new frame, with its lights collected again.
    vrml->m_bLightsDirty = 1;
    vrml->m_bHeadlightDirty = 1;
    vrml->m_bFrameToShow = 0;
  }
}

void CDocumentWindows::DrawNodeInViews(CNode__* node, int hint, int) {
  if (!m_pDoc) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc)) {
    auto* vrml = dynamic_cast<CVrmlView*>(view);
    if (!vrml) continue;
    if (vrml->m_nViewKind == kViewKindTexCoordEditor) {
      // The editor skips the mesh editor's hints that do not concern it.
      vrml->RedrawTexCoordEditor(hint);
    } else if (vrml->m_nViewKind == kViewKind3D) {
      // The hint's bits are the drawing flags of the node's redraw.
      vrml->DrawScene(node, hint);
    }
  }
}

void CDocumentWindows::StopHoverTimers() {
  if (!m_pDoc) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (view->GetSafeHwnd()) view->KillTimer(kViewHoverTimer);
}

void CDocumentWindows::ReleaseViewsOf(CNode__* subtree) {
  if (!m_pDoc || !subtree) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc)) {
    auto* vrml = dynamic_cast<CVrmlView*>(view);
    if (vrml && vrml->m_pBoundViewpoint && CNode__::IsInSubtreeOf(vrml->m_pBoundViewpoint, subtree))
      vrml->BindViewpoint(nullptr);
    // A cross-section editor of a node that goes lets go of it and closes.
    if (vrml && vrml->m_pCrossSection && vrml->m_pCrossSection->m_pOwner &&
        CNode__::IsInSubtreeOf(vrml->m_pCrossSection->m_pOwner, subtree)) {
      vrml->m_pCrossSection->m_pOwner = nullptr;
      DestroyViewFrame(vrml);
    }
  }
}

bool CDocumentWindows::HasCrossSectionEditorOf(CNode__* shape) {
  return m_pDoc && m_pDoc->FindCrossSectionView(shape) != nullptr;
}

void CDocumentWindows::CloseCrossSectionEditorOf(CNode__* shape) {
  if (!m_pDoc) return;
  if (CVrmlView* view = m_pDoc->FindCrossSectionView(shape))
    m_pDoc->CloseCrossSectionEditor(view->m_pCrossSection, view, false);
}

CCurvePointArray* CDocumentWindows::CrossSectionEditorCurveOf(CNode__* node) {
  return m_pDoc ? m_pDoc->GetCrossSectionCurve(node) : nullptr;
}

void CDocumentWindows::SheetOpenCrossSectionEditor() {
  if (m_pDoc && m_pDoc->m_pCurrentNode) m_pDoc->OpenCrossSectionEditor(m_pDoc->m_pCurrentNode);
}
