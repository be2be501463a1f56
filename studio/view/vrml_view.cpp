// The 3-D view window: construction, the window handlers, the rendering
// context with its sharing and extension detection, and the frame cycle.
#include "studio/view/vrml_view.h"
#include "studio/view/scene_capture.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "platform/ui/gdi.h"
#include "platform/ui/uiapp.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/gl_name_queue.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/studio_app.h"
#include "studio/modelling/edit_curve.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/view/circle_tables.h"
#include "studio/view/view_gl_context.h"

IMPLEMENT_DYNCREATE(CVrmlView, CView)

namespace {

constexpr double kViewPi = 3.14159265358979323846;

// Every view of the process, in the order they were made.
std::vector<CVrmlView*>& AllViews() {
  // The list is made on the first call and shared by the process. The constructor appends a view
  // and the destructor removes it, so the entries are existing views in order of creation.
  static std::vector<CVrmlView*> views;
  return views;
}

// Used when there is no application object, with everything on. By index: 0 sharing between
// contexts, 1 texture objects, 2 vertex arrays, 3 compiled vertex arrays, 4 the perspective
// correction hint, 5 linear instead of nearest texture filtering.
int g_fallbackSwitches[6] = {1, 1, 1, 1, 1, 1};

// The views whose contexts exist, in the order the contexts were made: the
// candidates a new context may share with.
std::vector<CVrmlView*>& ContextViews() {
  static std::vector<CVrmlView*> views;
  return views;
}

// Deletes GL names for the scene model when this thread has a context.
class CViewNameDeleter : public IGLNameDeleter {
 public:
  // GL names can be deleted only while a context is current. MakeCurrent passes the names still
  // pending to this deleter once it has made a context current.
  bool IsContextCurrent() override { return ZorvGLCurrent() != nullptr; }
  void DeleteDisplayList(int name) override { ViewGL().DeleteLists(static_cast<GLuint>(name), 1); }
  void DeleteTexture(int name) override {
    GLuint n = static_cast<GLuint>(name);
    ViewGL().DeleteTextures(1, &n);
  }
};

CViewNameDeleter& NameDeleter() {
  static CViewNameDeleter deleter;
  return deleter;
}

// The scene walk's light collection hands lights and Transforms to the view.
void InstallWalkerHooks() {
  static bool installed = false;
  // Each view's constructor calls this, but the hooks belong to the whole process, so the first
  // call alone sets them.
  if (installed) return;
  installed = true;
  SceneWalkerHooks& hooks = GetSceneWalkerHooks();
  hooks.setUpLight = [](CVrmlView* view, CNode__* light, int& index) {
    // Directional lights light their own group only: the group's drawing
    // turns them on for its children.
    if (light && light->m_nNodeKind == kNodeLight && static_cast<CLight*>(light)->m_nLightType == kLightDirectional)
      return;
    if (view) view->SetupLight(light, &index, nullptr);
  };
  // The begin hook pushes a matrix and the end hook pops it, so the walk has to call them in pairs
  // or the GL matrix stack runs out of step.
  hooks.beginTransform = [](CVrmlView* view, CGroup* group) {
    if (view) view->PushNodeMatrix(group, false);
  };
  hooks.endTransform = [](CVrmlView* view, CGroup* group) {
    if (view) view->PushNodeMatrix(group, true);
  };
}

bool IsLayerGroup(CNode__* node) { return node && (node->IsLayer2D() || node->IsLayer3D()); }

}  // namespace

// Returns a copy, so a caller may open or close views while it goes through the result.
std::vector<CVrmlView*> AllVrmlViews() { return AllViews(); }

std::vector<CVrmlView*> ViewsOfDocument(CVrmlDoc* document) {
  std::vector<CVrmlView*> out;
  // The test for a null document keeps views without a document from matching a null argument; the
  // result is then empty.
  for (CVrmlView* view : AllViews())
    if (document && view->GetDocument() == document) out.push_back(view);
  return out;
}

CViewGLInfo& GetViewGLInfo() {
  static CViewGLInfo info;
  return info;
}

// Returns the application's own array and not a copy, so a changed switch is seen the next time
// the array is read.
int* GetOpenGLSwitches() {
  if (CStudioApp* app = CStudioApp::Get()) return app->m_oglSwitches;
  return g_fallbackSwitches;
}


// Widens the twelve-number matrix to the sixteen floats of OpenGL. With load it replaces the
// current GL matrix, without it the matrix is multiplied onto the current one; a context has to be
// current for either.
void MultGLMatrix(const double* m, bool load) {
  float f[16];
  ToGLMatrix(m, f);
  if (load)
    ViewGL().LoadMatrixf(f);
  else
    ViewGL().MultMatrixf(f);
}

// The ids do not follow the order of the handlers everywhere: recalling views 8, 9 and 10 is
// 33020, 33021 and 33019, and rotate up is 32982 before down at 32983. A view slot can therefore
// not be computed from its recall id.
BEGIN_MESSAGE_MAP(CVrmlView, CView)
  ON_COMMAND(32771, OnZoomAll)
  ON_COMMAND(32773, OnViewDialog)
  ON_COMMAND(33169, OnZoomSelected)
  ON_COMMAND(32878, OnZoomIn)
  ON_COMMAND(32879, OnZoomOut)
  ON_COMMAND(32950, OnPanRight)
  ON_COMMAND(32951, OnPanLeft)
  ON_COMMAND(32952, OnPanUp)
  ON_COMMAND(32953, OnPanDown)
  ON_COMMAND(32980, OnRotateRight)
  ON_COMMAND(32981, OnRotateLeft)
  ON_COMMAND(32983, OnRotateDown)
  ON_COMMAND(32982, OnRotateUp)
  ON_COMMAND(32901, SetFrontView)
  ON_COMMAND(32903, SetLeftView)
  ON_COMMAND(32906, SetBackView)
  ON_COMMAND(32905, SetBottomView)
  ON_COMMAND(32902, SetRightView)
  ON_COMMAND(32904, SetTopView)
  ON_COMMAND(33009, SetIsoView)
  ON_COMMAND(33022, OnSaveView6)
  ON_COMMAND(33023, OnSaveView7)
  ON_COMMAND(33024, OnSaveView8)
  ON_COMMAND(33025, OnSaveView9)
  ON_COMMAND(33026, OnSaveView10)
  ON_COMMAND(33017, OnRecallView6)
  ON_COMMAND(33018, OnRecallView7)
  ON_COMMAND(33020, OnRecallView8)
  ON_COMMAND(33021, OnRecallView9)
  ON_COMMAND(33019, OnRecallView10)
  ON_COMMAND(32783, OnDynamicRotate)
  ON_UPDATE_COMMAND_UI(35540, OnUpdateWidgetPane)
  ON_UPDATE_COMMAND_UI(61191, OnUpdateAxisPane)
  ON_UPDATE_COMMAND_UI(61192, OnUpdateAxisPane)
  ON_UPDATE_COMMAND_UI(61193, OnUpdateAxisPane)
  ON_UPDATE_COMMAND_UI(32837, OnUpdatePaste)
  ON_UPDATE_COMMAND_UI(33522, OnUpdatePaste)
  ON_UPDATE_COMMAND_UI(33482, OnUpdateAddField)
  ON_UPDATE_COMMAND_UI(33512, OnUpdateAddFieldValue)
  ON_UPDATE_COMMAND_UI_RANGE(32777, 32781, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32786, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32787, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32796, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32829, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32830, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32832, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32834, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32869, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32871, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32885, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32889, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32921, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32927, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33006, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33183, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33185, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33198, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33204, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33308, 33311, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33434, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33442, 33445, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33461, 33465, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33481, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33485, 33488, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33490, 33493, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33521, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33526, 33530, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(33543, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI_RANGE(33547, 33550, OnUpdateCreate)
  ON_UPDATE_COMMAND_UI(32773, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI(32782, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI(32783, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI_RANGE(32901, 32906, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI_RANGE(32980, 32983, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI(33009, OnUpdate3DViewCommand)
  ON_UPDATE_COMMAND_UI(33408, OnUpdate3DViewCommand)
  // The option dialogs (view_option_dialogs.cpp).
  ON_COMMAND(33408, OnDisplayOptionsAll)
  ON_COMMAND(32782, OnDisplayOptionsActive)
  ON_COMMAND(33133, OnShowGlobalGrid)
  ON_COMMAND(33134, OnShowWorkGrid)
  ON_COMMAND(33132, OnSnapToGrid)
  ON_COMMAND(33126, OnSnapToGrid)
  ON_UPDATE_COMMAND_UI(33133, OnUpdateShowGlobalGrid)
  ON_UPDATE_COMMAND_UI(33134, OnUpdateShowWorkGrid)
  ON_UPDATE_COMMAND_UI(33132, OnUpdateSnapToGrid)
  ON_UPDATE_COMMAND_UI(33126, OnUpdateSnapToGrid)
  ON_COMMAND(33409, OnGridOptionsAll)
  ON_COMMAND(33142, OnGridOptions)
  ON_UPDATE_COMMAND_UI(33409, OnUpdateGridOptions)
  ON_UPDATE_COMMAND_UI(33142, OnUpdateGridOptions)
  ON_COMMAND(32821, OnPickWorkingGroup)
  ON_COMMAND(32928, OnHelpSelected)
  ON_COMMAND_RANGE(35000, 35010, OnBindViewpointItem)
  ON_UPDATE_COMMAND_UI_RANGE(35000, 35010, OnUpdateViewpointItem)
  ON_COMMAND(33125, OnEditorShowGrid)
  ON_UPDATE_COMMAND_UI(33125, OnUpdateEditorShowGrid)
  ON_COMMAND(33127, OnEditorGridOptions)
  ON_COMMAND(33447, OnBackgroundImage)
  ON_UPDATE_COMMAND_UI(33127, OnUpdateEditorGridOptions)
  ON_COMMAND(33380, OnRemoveViewpointBinding)
  ON_UPDATE_COMMAND_UI(33380, OnUpdateRemoveViewpointBinding)
  ON_COMMAND(33397, OnTogglePerspective)
  ON_UPDATE_COMMAND_UI(33397, OnUpdateTogglePerspective)
  ON_COMMAND(33427, OnToggleWireframe)
  ON_UPDATE_COMMAND_UI(33427, OnUpdateToggleWireframe)
  ON_COMMAND(32791, OnSectionClose)
  ON_UPDATE_COMMAND_UI(32791, OnUpdateSectionPointMode)
  ON_COMMAND(33004, OnSectionRotate90)
  ON_COMMAND(32794, OnSectionApply)
  ON_COMMAND(33201, OnSectionCopy)
  ON_COMMAND(33005, OnSectionPickOrigin)
  ON_UPDATE_COMMAND_UI(32794, OnUpdateSectionCommand)
  ON_UPDATE_COMMAND_UI_RANGE(33002, 33005, OnUpdateSectionCommand)
  ON_UPDATE_COMMAND_UI(33201, OnUpdateSectionCommand)
  ON_COMMAND(33222, OnSectionReverse)
  ON_UPDATE_COMMAND_UI(33222, OnUpdateSectionReverse)
  ON_COMMAND(33002, OnSectionNormalizeHeight)
  ON_COMMAND(33003, OnSectionNormalizeWidth)
  ON_COMMAND_RANGE(32788, 32790, OnSectionPointMode)
  ON_COMMAND_RANGE(32793, 32793, OnSectionPointMode)
  ON_UPDATE_COMMAND_UI_RANGE(32788, 32790, OnUpdateSectionPointMode)
  ON_UPDATE_COMMAND_UI_RANGE(32793, 32793, OnUpdateSectionPointMode)
  ON_COMMAND(33202, OnSectionPaste)
  ON_UPDATE_COMMAND_UI(33202, OnUpdateSectionCommand)
  ON_COMMAND(33221, OnSectionAutoCCW)
  ON_UPDATE_COMMAND_UI(33221, OnUpdateSectionAutoCCW)
  ON_COMMAND(32795, OnSectionAbort)
  ON_UPDATE_COMMAND_UI(32795, OnUpdateSectionCommand)
  ON_COMMAND(32792, OnSectionFinish)
  ON_UPDATE_COMMAND_UI(32792, OnUpdateSectionCommand)
  ON_COMMAND(33194, OnSectionTransformDialog)
  ON_UPDATE_COMMAND_UI(33194, OnUpdateSectionCommand)
  ON_COMMAND_RANGE(33394, 33396, OnSectionShadow)
  ON_UPDATE_COMMAND_UI_RANGE(33394, 33396, OnUpdateSectionShadow)
  ON_UPDATE_COMMAND_UI(32771, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32772, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32821, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32878, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32879, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32925, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(32934, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI_RANGE(32950, 32953, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI_RANGE(33017, 33026, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(33169, OnUpdateViewCommand)
  ON_UPDATE_COMMAND_UI(57648, OnUpdateViewCommand)
  ON_COMMAND(33552, OnWidgetOptions)
  ON_COMMAND(33523, OnEditorBackgroundImage)
END_MESSAGE_MAP()

CVrmlView::CVrmlView() : m_nMinFilter(GL_LINEAR), m_nMipFilter(GL_LINEAR_MIPMAP_LINEAR), m_nMagFilter(GL_LINEAR) {
  if (CStudioApp* app = CStudioApp::Get()) m_nViewNumber = app->NextViewNumber();
  // The layer id equals the view number. DrawFullPass compares it with the owning view of a layer
  // to decide whether the layer is drawn here.
  m_nLayerId = m_nViewNumber;
  InstallWalkerHooks();
  InstallViewSelectionServices();
  InstallEditorViewServices();
  CircleTables::Fill();
  AllViews().push_back(this);
  // Sixteen steps of pi/8, so entry 4 is 90 degrees. Entry 16 copies entry 0 exactly instead of
  // computing the cosine of a full turn, so a circle drawn through entries 0 to 16 closes without
  // a gap.
  for (int k = 0; k < 16; ++k) {
    m_circleCos[k] = std::cos(k * kViewPi / 8);
    m_circleSin[k] = std::sin(k * kViewPi / 8);
  }
  m_circleCos[16] = m_circleCos[0];
  m_circleSin[16] = m_circleSin[0];
  for (int i = 17; i < 65; ++i) m_circleCos[i] = m_circleSin[i] = 0.0;
  for (int i = 0; i < 3; ++i) {
    SetIdentityMatrix(m_widgetWorld[i]);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so the widget matrices start as
    // identity until DrawWidget stores real ones.
    for (int k = 0; k < 16; ++k) m_widgetModelView[i][k] = (k % 5 == 0) ? 1.0f : 0.0f;
  }
}

CVrmlView::~CVrmlView() {
  // The view leaves the process list first, so that code run by the clean-up below does not find a
  // half-destroyed view there.
  for (auto it = AllViews().begin(); it != AllViews().end(); ++it)
    if (*it == this) {
      AllViews().erase(it);
      break;
    }
  while (!m_deferred.IsEmpty()) delete m_deferred.RemoveHead();
  // A view without a window (off screen) never saw OnDestroy.
  if (m_nViewKind == kViewKindTexCoordEditor) CloseTexCoordEditor();
  delete m_pCrossSection;
  delete m_pTextureMarkers;
  delete m_pEditorBackground;
  delete m_pPictureDC;
  delete m_pGdiPicture;
  delete m_pTexBackBitmap;
  // The view also leaves the list of context owners before its context is deleted, so a view
  // opened later does not try to share with it.
  auto& views = ContextViews();
  for (auto it = views.begin(); it != views.end(); ++it)
    if (*it == this) {
      views.erase(it);
      break;
    }
  if (m_hRC) {
    // The context is released before it is deleted, so that the thread is not left with a current
    // context that no longer exists.
    if (m_hRC->IsCurrent()) m_hRC->ReleaseCurrent();
    delete m_hRC;
  }
  delete m_pDC;
}

// Gives null for a missing document and for one of another class, which is why the callers test
// the result.
CVrmlDoc* CVrmlView::GetDocument() const { return dynamic_cast<CVrmlDoc*>(m_pDocument); }

BOOL CVrmlView::Create(CFrameWnd* pFrame, CCreateContext* pContext) {
  // The base class makes the window first. The child frame then learns its view, and OnCreate is
  // called directly from here.
  if (!CView::Create(pFrame, pContext)) return FALSE;
  if (auto* child = dynamic_cast<CChildFrame*>(pFrame)) child->m_pView = this;
  OnCreate();
  return TRUE;
}

int CVrmlView::OnCreate() {
  // The drawing needs a double-buffered RGBA format with a depth buffer; the
  // view draws into a buffer of its own, so the format exists unless the
  // OpenGL library cannot make a context at all.
  static int formatState = 0;  // 0 not tried, 1 usable, -1 none
  if (CViewGLContext::PixelFormatFails()) {
    AfxMessageBox("ChoosePixelFormat failed", MB_OK);
    return 0;
  }
  // The probe makes a 1x1 context once per process and the answer is kept in formatState. Later
  // views reuse it, and a failed probe brings up the message again for each of them.
  if (formatState == 0) {
    CViewGLContext probe;
    formatState = probe.Create(1, 1, nullptr) ? 1 : -1;
  }
  if (formatState < 0) AfxMessageBox("SetPixelFormat failed", MB_OK);
  return 0;
}

// The layout that a new document or a world file asked for is recalled once
// the paint is over: recalling opens and moves windows. A view that opens
// under another document's docked property sheet gets no paint, so the
// first 3-D view's set-up asks for it as well (it is served once).
static void ServeLayoutRequestAfterPaint(CVrmlDoc* doc) {
  // Without a waiting request nothing is posted, so calling this at each paint costs little.
  if (!doc || !doc->m_nLayoutRequest) return;
  AfxPostCall([doc] {
    // Only while the document is still open.
    CWinApp* app = AfxGetApp();
    // The posted call may run after the document was closed. Its pointer is therefore only
    // compared with the open documents of the templates, and used once it has been found among
    // them.
    for (POSITION tp = app ? app->GetFirstDocTemplatePosition() : nullptr; tp;) {
      CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
      for (POSITION dp = tmpl->GetFirstDocPosition(); dp;)
        if (tmpl->GetNextDoc(dp) == doc) {
          doc->ServeLayoutRequest();
          return;
        }
    }
  });
}

void CVrmlView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  for (int i = 0; i < 3; ++i) {
    m_extentMin[i] = -2;
    m_extentMax[i] = 2;
  }
  // The view counts as a 3-D view unless one of the pending editors below takes it over.
  m_nViewKind = kViewKind3D;
  // A view made while the document holds a pending editor becomes it.
  if (CVrmlDoc* doc = GetDocument()) {
    CStudioApp* app = CStudioApp::Get();
    if (app && app->m_bPendingTexCoordEditor && doc->m_pPendingTexEditor) {
      // The flag and the pending pointer are cleared before the editor is set up, so the record is
      // handed out once and a view opened meanwhile does not take it again. The early return
      // leaves out the caption and layout steps of a 3-D view.
      app->m_bPendingTexCoordEditor = 0;
      CObject* record = doc->m_pPendingTexEditor;
      doc->m_pPendingTexEditor = nullptr;
      SetupTexCoordEditorView(record);
      return;
    }
    if (app && app->m_bPendingSectionEditor && doc->m_pPendingEditorCurve) {
      app->m_bPendingSectionEditor = 0;
      CCurvePointArray* curve = doc->m_pPendingEditorCurve;
      doc->m_pPendingEditorCurve = nullptr;
      SetupCrossSectionEditor(curve);
      return;
    }
  }
  if (CVrmlDoc* doc = GetDocument()) {
    // The title bar names the document until the caption of the view's
    // orientation is built.
    m_strCaption = doc->GetTitle();
    doc->Activate();
    ServeLayoutRequestAfterPaint(doc);
  }
}

void CVrmlView::OnActivateView(BOOL bActivate, CView*, CView*) {
  if (!bActivate) return;
  if (CVrmlDoc* doc = GetDocument()) {
    if (m_nViewKind == kViewKind3D && doc->m_pLastActiveView != this) {
      // Both title bars change their look: the one that was active and this.
      CVrmlView* previous = nullptr;
      // The previous view is looked up among the existing views of the document instead of using
      // the stored pointer directly.
      for (CVrmlView* view : ViewsOfDocument(doc))
        if (view == doc->m_pLastActiveView && view->m_nViewKind == kViewKind3D) previous = view;
      // Set before UpdateCaption, because that method changes the main frame's side button just
      // for the last active view.
      doc->m_pLastActiveView = this;
      UpdateCaption(false);
      for (CVrmlView* view : {previous, this}) {
        if (!view) continue;
        view->m_bCaptionDirty = 1;
        view->RedrawView();
      }
    }
    doc->Activate();
  }
}

// A view without a window has no client area to ask for, so the size last given to OnSize is used.
void CVrmlView::GetViewClientRect(RECT* rect) const {
  if (GetQWidget()) {
    GetClientRect(rect);
    return;
  }
  rect->left = rect->top = 0;
  rect->right = m_nClientWidth;
  rect->bottom = m_nClientHeight;
}

void CVrmlView::OnSize(UINT nType, int cx, int cy) {
  if (GetQWidget()) CView::OnSize(nType, cx, cy);
  const bool changed = cx != m_nClientWidth || cy != m_nClientHeight;
  m_nClientWidth = cx;
  m_nClientHeight = cy;
  // The context's buffer follows the client size, as the frame is read back from it at that size
  // when the view is painted.
  if (m_hRC) m_hRC->Resize(cx, cy);
  CVrmlDoc* doc = GetDocument();
  // A redraw needs a real change, a size of at least 1x1 and a scene. Minimising to zero or
  // repeating the same size stores the values and stops here.
  if (changed && cx >= 1 && cy >= 1 && doc && doc->m_pRootGroup) {
    UpdateBackgroundLayer();
    if (GetSafeHwnd()) RedrawWindow();
  }
}

// TRUE reports the background as already erased. A 3-D frame covers the whole client area, so
// erasing first would only flicker.
BOOL CVrmlView::OnEraseBkgnd(CDC*) { return m_nViewKind == kViewKind3D ? TRUE : FALSE; }

void CVrmlView::OnDraw(CDC* pDC) {
  if (m_nViewKind == kViewKind3D) ServeLayoutRequestAfterPaint(GetDocument());
  if (GetQWidget()) {
    RECT rc;
    GetClientRect(&rc);
    // Catches a window whose size changed without OnSize being called, so the frame is not drawn
    // at the old size.
    if (rc.right != m_nClientWidth || rc.bottom != m_nClientHeight) OnSize(0, rc.right, rc.bottom);
  }
  // A frame drawn outside the paint (an overlay, a per-node redraw) is shown
  // as it is; otherwise the paint draws a new frame.
  UpdateCaption(false);
  if (!m_bFrameToShow) {
    // Tells EndFrame that the frame belongs to this paint. Without it EndFrame would invalidate
    // the window again and each paint would ask for the next.
    m_bInPaint = 1;
    // Holds the device context over the whole drawing. DrawScene acquires and releases it again
    // inside, and this outer hold keeps it from being freed in between.
    AcquireDC();
    FitOrthoView(0, nullptr, nullptr);
    if (m_nViewKind == kViewKindCrossSection)
      DrawSectionEditor();
    else if (m_nViewKind == kViewKindTexCoordEditor) {
      if (CDC* dc = GetEditorPictureDC()) PaintTexCoordEditor(dc, 0);
    } else
      DrawScene(nullptr, 0);
    ReleaseGLDC();
    m_bInPaint = 0;
  }
  m_bFrameToShow = 0;
  m_bDrawnOnce = 1;
  // The window shows the buffer the frame was drawn into.
  if (pDC && pDC->GetPainter() && m_bGdiPicture && m_pGdiPicture && m_pGdiPicture->GetImage()) {
    pDC->GetPainter()->drawImage(0, 0, *m_pGdiPicture->GetImage());
  } else if (pDC && pDC->GetPainter() && m_hRC && m_nClientWidth > 0 && m_nClientHeight > 0) {
    QImage image(m_hRC->Width(), m_hRC->Height(), QImage::Format_RGBA8888);
    m_hRC->CopyTopDown(image.bits(), static_cast<std::size_t>(image.sizeInBytes()));
    pDC->GetPainter()->drawImage(0, 0, image);
  }
}

// Writes RGBA rows from the top down, four bytes per pixel: a 640x480 picture needs 1,228,800
// bytes. Returns false when the buffer is too small for the bitmap or there is nothing to read.
bool CVrmlView::ReadFrame(unsigned char* out, std::size_t capacity) const {
  if (m_bGdiPicture && m_pGdiPicture && m_pGdiPicture->GetImage()) {
    const QImage picture = m_pGdiPicture->GetImage()->convertToFormat(QImage::Format_RGBA8888);
    const std::size_t bytes = static_cast<std::size_t>(picture.sizeInBytes());
    if (picture.isNull() || bytes > capacity) return false;
    std::memcpy(out, picture.constBits(), bytes);
    return true;
  }
  return m_hRC && m_hRC->CopyTopDown(out, capacity) > 0;
}

void CVrmlView::QueueGdiPolyline(std::vector<CPoint> points) {
  // A single point makes no line. Leaving it out also lets DrawQueuedGdiLines read the first point
  // of a queued line without a test.
  if (points.size() >= 2) m_gdiPolylines.push_back(std::move(points));
}

void CVrmlView::DrawQueuedGdiLines() {
  if (m_gdiPolylines.empty()) return;
  if (CDC* dc = GetPictureDC()) {
    for (const auto& line : m_gdiPolylines) {
      dc->MoveTo(line[0].x, line[0].y);
      for (std::size_t i = 1; i < line.size(); ++i) dc->LineTo(line[i].x, line[i].y);
    }
  }
  // The queue is emptied even when no picture context was available, so old lines do not turn up
  // over a later frame.
  m_gdiPolylines.clear();
}

CDC* CVrmlView::GetPictureDC() {
  // Made once per frame and reused until BeginFrame or the last ReleaseGLDC deletes it.
  if (m_pPictureDC) return m_pPictureDC;
  // The device context exists between AcquireDC and ReleaseGLDC, so this works within such a pair
  // and after the view has a GL context.
  if (!m_pDC || !m_hRC || m_hRC->Width() < 1 || m_hRC->Height() < 1) return nullptr;
  // Text needs the window system's fonts: a program without its GUI
  // application (a headless tool) writes no text over its pictures.
  if (!QGuiApplication::instance()) return nullptr;
  const int w = m_hRC->Width(), h = m_hRC->Height();
  // The finished GL frame is copied into a bitmap that text and lines are then painted on. From
  // here on the window shows that bitmap, so GL drawing done afterwards would not appear in it.
  QImage frame(w, h, QImage::Format_RGBA8888);
  if (m_hRC->CopyTopDown(frame.bits(), static_cast<std::size_t>(frame.sizeInBytes())) == 0) return nullptr;
  if (!m_pGdiPicture) m_pGdiPicture = new CBitmap();
  QImage* picture = m_pGdiPicture->GetImage();
  // The bitmap is kept from frame to frame and made again when the size of the context has
  // changed.
  if (!picture || picture->width() != w || picture->height() != h) {
    m_pGdiPicture->DeleteObject();
    m_pGdiPicture->CreateBitmap(w, h);
    picture = m_pGdiPicture->GetImage();
    if (!picture) return nullptr;
  }
  *picture = frame.convertToFormat(picture->format());
  m_pPictureDC = new CDC();
  m_pPictureDC->CreateCompatibleDC(m_pDC);
  m_pPictureDC->SelectObject(m_pGdiPicture);
  m_bGdiPicture = 1;
  return m_pPictureDC;
}

// ---------------------------------------------------------------- context

CDC* CVrmlView::AcquireDC() {
  // Uses are counted so that calls can nest: OnDraw raises the count to 1, DrawScene to 2 and back
  // to 1, and the release at the end of OnDraw brings it to 0 and frees the device context. For a
  // 3-D view the call also creates the GL context on first use or makes it current.
  ++m_nDCUse;
  if (!m_pDC) m_pDC = new CDC();
  if (m_nViewKind == kViewKind3D) InitOpenGL();
  return m_pDC;
}

void CVrmlView::ReleaseGLDC() {
  if (m_nDCUse > 0) --m_nDCUse;
  // While an outer caller still holds the device context, nothing is freed.
  if (m_nDCUse > 0) return;
  if (m_hRC && m_hRC->IsCurrent()) m_hRC->ReleaseCurrent();
  // Only the device context of the picture goes. The bitmap itself stays, because OnDraw shows it
  // after this release.
  delete m_pPictureDC;
  m_pPictureDC = nullptr;
  delete m_pDC;
  m_pDC = nullptr;
}

// Returns 0 when the context was current already. The value 1 covers a fresh switch as well as no
// context or a failed switch, so callers also ask IsCurrent.
int CVrmlView::MakeCurrent() {
  if (!m_hRC) return 1;
  if (m_hRC->IsCurrent()) return 0;
  if (!m_hRC->MakeCurrent()) return 1;
  // Now that a context is current, GL names can be deleted: the deleter is registered and the
  // names that were waiting are worked off.
  SetGLNameDeleter(&NameDeleter());
  DrainPendingGLNames(NameDeleter());
  return 1;
}

void CVrmlView::InitOpenGL() {
  if (m_hRC) {
    // The projection is set again when the context had to be switched to; if it was current
    // already, its state is left alone.
    if (m_nViewKind == kViewKind3D && MakeCurrent() && m_hRC->IsCurrent()) SetupProjection(false);
    return;
  }
  if (m_nViewKind != kViewKind3D) return;
  int width = m_nClientWidth > 0 ? m_nClientWidth : 1;
  int height = m_nClientHeight > 0 ? m_nClientHeight : 1;
  int* switches = GetOpenGLSwitches();
  // Sharing: the contexts of the other 3-D views are tried in turn; OpenGL
  // contexts share from their creation, so the new context is made with the
  // first one that shares.
  auto* context = new CViewGLContext();
  bool shared = false;
  bool searched = false;
  if (switches[0] || m_bTextureObjects) {
    searched = true;
    // A failed attempt marks the view as not sharing and turns texture objects off, then the next
    // candidate is tried with the same context object. A later success sets the share state to 1.
    for (CVrmlView* other : ContextViews()) {
      if (other == this || other->m_nViewKind != kViewKind3D || !other->m_hRC) continue;
      if (context->Create(width, height, other->m_hRC)) {
        m_nShareState = 1;
        shared = true;
        break;
      }
      m_nShareState = -1;
      m_bTextureObjects = 0;
    }
  }
  // Without a partner the context is made on its own. If that fails as well, m_hRC stays null, and
  // BeginFrame then skips the frames.
  if (!shared && !context->Create(width, height, nullptr)) {
    delete context;
    return;
  }
  m_hRC = context;
  m_nShareGroup = context->ShareGroup();
  // The view joins the list once its context exists, so the count tested further down includes
  // this view.
  ContextViews().push_back(this);
  MakeCurrent();
  if (!m_hRC->IsCurrent()) return;
  const ZorvGLApi& gl = ViewGL();
  gl.ClearDepth(1.0);
  SetLightingState();
  // Less-or-equal lets something drawn later at exactly the same depth appear over what is there,
  // which the GL default of strictly less would reject.
  gl.DepthFunc(GL_LEQUAL);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthMask(GL_TRUE);
  // Scaled Transforms change the length of the normals, and with it the brightness; GL brings them
  // back to unit length.
  gl.Enable(GL_NORMALIZE);
  gl.Enable(GL_CULL_FACE);
  gl.CullFace(GL_BACK);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  // The highlight is added after texturing, so a dark texture does not swallow it.
  gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  if (switches[4]) gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  // Image rows are taken as tightly packed. A row of three RGB pixels has 9 bytes, and the GL
  // default of 4 would skip to byte 12 and slant the picture.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.ShadeModel(GL_SMOOTH);
  if (searched && !shared) {
    // The first context of its group makes the title-bar textures again.
    DropTitleBarTextures();
  }
  // This step can turn texture objects on, so the test that turns them off for a context without
  // sharing has to come after it.
  DetectExtensions();
  // A context that shares nothing with the other views' contexts cannot use
  // their texture names: it runs without texture objects.
  if (m_nShareState == -1 || (!searched && ContextViews().size() > 1)) m_bTextureObjects = 0;
  SetupProjection(false);
}

void CVrmlView::DetectExtensions() {
  const ZorvGLApi& gl = ViewGL();
  const char* extensions = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  DetectExtensionsFrom(version, extensions);
}

void CVrmlView::DetectExtensionsFrom(const char* version, const char* extensions) {
  // A null string counts as an empty one, so the code below can scan it without further tests. The
  // flags for what is in use start at 0 and are set again according to the switches.
  CString ext = extensions ? extensions : "";
  CString ver = version ? version : "";
  CViewGLInfo& info = GetViewGLInfo();
  int* switches = GetOpenGLSwitches();
  info.m_bVertexArraysInUse = 0;
  info.m_bCompiledArraysInUse = 0;
  int filter = switches[5] ? GL_LINEAR : GL_NEAREST;
  m_nMinFilter = m_nMipFilter = m_nMagFilter = filter;
  info.m_strInfo.Format("OpenGL Version:%s\r\n", ver.GetString());
  info.m_strInfo += "OpenGL Extensions:\r\n";
  const char* p = ext.GetString();
  // Splits the list at spaces into one line per extension for the information text. Names of 90
  // characters or more are left out of the text, but the search below still sees them.
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    std::size_t length = static_cast<std::size_t>(p - start);
    if (length > 0 && length < 90) {
      info.m_strInfo += CString(start, static_cast<int>(length));
      info.m_strInfo += "\r\n";
    }
  }
  // Matches whole names. A plain substring search for GL_EXT_vertex_array would also succeed
  // inside GL_EXT_vertex_array_bgra; here the character after the match must be a space or the
  // end, and the search goes on behind a rejected match.
  auto has = [&](const char* name) {
    std::size_t n = std::strlen(name);
    const char* s = ext.GetString();
    while ((s = std::strstr(s, name)) != nullptr) {
      bool startOk = s == ext.GetString() || s[-1] == ' ';
      bool endOk = s[n] == '\0' || s[n] == ' ';
      if (startOk && endOk) return true;
      s += n;
    }
    return false;
  };
  auto lookup = [](const char* name) { return CGLOffscreenContext::Lookup(name, nullptr); };
  if (has("GL_EXT_texture_object") || std::strncmp(ver.GetString(), "1.1", 3) == 0) {
    info.m_bTextureObjectsAvailable = 1;
    if (switches[1]) m_bTextureObjects = 1;
  }
  if (has("GL_ARB_multitexture")) {
    m_bMultiTexture = 1;
    glActiveTextureARB = lookup("glActiveTextureARB");
    glMultiTexCoord2fARB = lookup("glMultiTexCoord2fARB");
  }
  // What the driver offers is recorded as available in either case. The array calls are looked up
  // and marked as in use just when the user's switch allows them.
  if (has("GL_EXT_compiled_vertex_array")) {
    info.m_bCompiledArraysAvailable = 1;
    if (switches[3]) {
      info.m_bCompiledArraysInUse = 1;
      m_bCompiledVertexArrays = 1;
      glLockArraysEXT = lookup("glLockArraysEXT");
      glUnlockArraysEXT = lookup("glUnlockArraysEXT");
    }
  }
  if (has("GL_EXT_vertex_array")) {
    info.m_bVertexArraysAvailable = 1;
    if (switches[2]) {
      m_bVertexArrays = 1;
      info.m_bVertexArraysInUse = 1;
      glVertexPointerEXT = lookup("glVertexPointerEXT");
      glNormalPointerEXT = lookup("glNormalPointerEXT");
      glTexCoordPointerEXT = lookup("glTexCoordPointerEXT");
      glArrayElementEXT = lookup("glArrayElementEXT");
      glColorPointerEXT = lookup("glColorPointerEXT");
    }
  }
}

// ---------------------------------------------------------------- frame cycle

void CVrmlView::DrawScene(CNode__* node, int flags) {
  CVrmlDoc* doc = GetDocument();
  // A null node means the whole scene of the document.
  if (!node) node = doc ? doc->m_pRootGroup : nullptr;
  if (!node) return;
  if (node->m_nNodeKind == kNodeGroup && node->GetGroupSubtype() == kGroupVertebra) {
    CGroup* transform = node->FindTransform();
    if (transform && transform->m_pLinkedNode) node = transform->m_pLinkedNode;
  }
  // Tested before AcquireDC, so this early return has nothing to release.
  if (m_bSuspendDraw || (node->m_nFlags & kNodeFlagHidden)) return;
  AcquireDC();
  // An overlay request without the partial or the no-icons flag is turned into a normal frame of
  // the whole scene with flags 0.
  if ((flags & kDrawOverlay) && !(flags & (kDrawPartial | kDrawNoIcons))) {
    node = doc ? doc->m_pRootGroup : node;
    flags = 0;
  }
  m_bUnlit = 0;
  if (!BeginFrame(flags, node)) {
    // Balances the AcquireDC above; EndFrame is left out because no frame was begun.
    ReleaseGLDC();
    return;
  }
  const ZorvGLApi& gl = ViewGL();
  const bool picking = m_nPickMode != 0;
  const bool overlay = (flags & kDrawOverlay) != 0;
  CViewData* overlayState = nullptr;
  if (overlay) {
    // The overlay starts in the middle of the scene, so the matrices of the nodes above have to be
    // gathered first. A joint takes the Transform that owns it as its frame, another node the
    // Transform found for it.
    CNode__* frameNode = node;
    if (CHAnimJoint* joint = node->AsHAnimJoint(false)) {
      CGroup* owner = joint->GetOwnerGroupTransform();
      frameNode = owner ? static_cast<CNode__*>(owner) : node;
    } else if (CGroup* transform = node->FindTransform()) {
      frameNode = transform;
    }
    overlayState = PushDrawContext(frameNode, 2);
    gl.PushMatrix();
    MultGLMatrix(m_modelMatrix, false);
    InvertMatrix(m_modelMatrix, m_modelInverse);
  } else {
    // A full pass starts at the root with identity matrices. The background and the grid are drawn
    // first so that the scene comes over them, and a pick pass leaves both out because they are
    // not to be hit.
    m_nLayerPass = 2;
    SetIdentityMatrix(m_modelMatrix);
    SetIdentityMatrix(m_modelInverse);
    if (!picking) DrawActiveBackground();
    if (!picking && m_grid.m_bShowGrid) DrawGrid();
  }
  // Pushes filled faces slightly back in depth, so that lines drawn on the same faces win the
  // depth test instead of flickering through them.
  gl.PolygonOffset(2.0f, 1.0f);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.Enable(GL_POLYGON_OFFSET_LINE);
  if (overlay && node->AsHAnimJoint(false)) {
    if (CGroup* transform = node->FindTransform()) transform->Draw(this, flags);
  } else if (overlay) {
    DrawWithTransparency(node, flags);
  } else {
    DrawFullPass(node, flags, picking);
  }
  if (overlay) gl.PopMatrix();
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.Disable(GL_POLYGON_OFFSET_LINE);
  if (!overlay && !picking && !(flags & kDrawNoIcons)) {
    // The key-frame path of the animation being edited: the current node
    // when it is an animation.
    CVrmlDoc* doc = GetDocument();
    if (doc && doc->m_pCurrentNode && doc->m_pCurrentNode->m_nNodeKind == kNodeTProc)
      static_cast<CTProc*>(doc->m_pCurrentNode)->DrawPath(this);
    // The ground axis and the title bar lie on top of the scene, so they neither test nor write
    // depth. Both settings are put back for the next frame.
    gl.DepthMask(GL_FALSE);
    gl.Disable(GL_DEPTH_TEST);
    if (m_bShowGroundAxis) DrawGroundAxis();
    if (!m_bSimulationCamera && m_bShowTitleBar) DrawTitleBar();
    gl.DepthMask(GL_TRUE);
    gl.Enable(GL_DEPTH_TEST);
  }
  // Undoes PushDrawContext after an overlay; in a full pass the pointer is still null.
  RestoreAndDeleteViewData(overlayState);
  EndFrame(flags);
  ResetDrawColor();
  // The numbers and queued lines come after EndFrame because they are painted on a copy of the
  // finished frame. They have to come before ReleaseGLDC, which frees the device context that
  // GetPictureDC needs.
  if (!picking && !(flags & (kDrawNoIcons | kDrawOverlay)) && m_grid.m_bShowGrid) DrawGridNumbers();
  if (!picking) DrawQueuedGdiLines();
  m_bUnlit = 0;
  ReleaseGLDC();
}

void CVrmlView::DrawFullPass(CNode__* node, int flags, bool picking) {
  CVrmlDoc* doc = GetDocument();
  CNode__* root = doc ? doc->m_pRootGroup : nullptr;
  // The root's children sorted into layers drawn first, layers drawn last
  // and the rest; only a pass of the whole scene has layers.
  std::vector<CNode__*> front, back, ordinary;
  CGroup* rootGroup = node == root && root ? root->AsGroup() : nullptr;
  if (rootGroup) {
    // The root is the Transform that carries the scene's top group: its
    // children are that group's children, each through its linked node.
    CGroup* container = rootGroup->m_pLinkedNode ? rootGroup->m_pLinkedNode->AsGroup() : rootGroup;
    if (container) {
      for (POSITION pos = container->m_Children.GetHeadPosition(); pos;) {
        auto* child = static_cast<CNode__*>(container->m_Children.GetNext(pos));
        CNode__* linked = child ? child->ResolveLinkedNode() : nullptr;
        if (!linked) linked = child;
        if (IsLayerGroup(linked)) {
          CGroup* layer = linked->AsGroup();
          // Owner 0 means that the layer shows in any view. Otherwise it is drawn in the view
          // whose layer id it carries, and a pick pass leaves out owned layers altogether.
          if (layer->m_nOwningView != 0 && (layer->m_nOwningView != m_nLayerId || picking)) continue;
          // Layer type 1 is drawn before the ordinary children and type 0 after them; a layer of
          // another type is treated as an ordinary child.
          if (layer->GetExtra().m_nLayerType == 1)
            front.push_back(child);
          else if (layer->GetExtra().m_nLayerType == 0)
            back.push_back(child);
          else
            ordinary.push_back(child);
        } else {
          ordinary.push_back(child);
        }
      }
    }
  }
  // Without layers the scene is drawn in one call, so the transparent shapes of the whole scene
  // are sorted together. With layers each child gets a sorting of its own.
  if (front.empty() && back.empty()) {
    DrawWithTransparency(node, flags);
    return;
  }
  // DrawLayer sets the view up for the layer and returns the state from before, which has to be
  // restored before the next layer is drawn.
  auto drawLayer = [&](CNode__* layer) {
    CNode__* linked = layer->ResolveLinkedNode();
    if (!linked) linked = layer;
    int arg = (doc && doc->m_pCurrentNode == linked && !(flags & kDrawNoIcons) && !picking) ? 4 : 0;
    CViewData* saved = linked->DrawLayer(this, arg);
    DrawWithTransparency(layer, flags);
    RestoreAndDeleteViewData(saved);
  };
  // The first of these layers is drawn with the pass value 2 that DrawScene has set, the following
  // ones with 1. The ordinary children put it back to 2, the last layers keep that, and 0 is left
  // at the end.
  for (CNode__* layer : front) {
    drawLayer(layer);
    m_nLayerPass = 1;
  }
  CViewData* saved = root->DrawLayer(this, 0);
  m_nLayerPass = 2;
  for (CNode__* child : ordinary) DrawWithTransparency(child, flags);
  RestoreAndDeleteViewData(saved);
  for (CNode__* layer : back) drawLayer(layer);
  m_nLayerPass = 0;
}

bool CVrmlView::BeginFrame(int flags, CNode__* node) {
  // A second frame cannot begin inside a running one. The caller must call EndFrame after true,
  // which clears the flag, and must not call it after false.
  if (m_bInFrame) return false;
  m_bInFrame = 1;
  // A new frame: what was painted over the last one is gone.
  delete m_pPictureDC;
  m_pPictureDC = nullptr;
  m_bGdiPicture = 0;
  m_gdiPolylines.clear();
  MakeCurrent();
  if (!m_hRC || !m_hRC->IsCurrent()) {
    // No context to draw into: the frame is skipped.
    m_bInFrame = 0;
    return false;
  }
  const ZorvGLApi& gl = ViewGL();
  const bool picking = m_nPickMode != 0;
  // Matters for overlays: a node shown as wireframe was drawn without hiding what lies behind it,
  // so its overlay is not depth tested either.
  bool ignoreDepth = m_bWireframe || CNode__::IsWireframeInherited(node);
  if (CNode__* shape = node ? node->AsShape() : nullptr)
    if (static_cast<CShape*>(shape)->m_OptionWords[0]) ignoreDepth = true;
  GLboolean doubleBuffered = GL_FALSE;
  gl.GetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  if (picking) {
    gl.Disable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
  }
  if (flags & kDrawOverlay) {
    // The overlay goes over the last frame, which the single buffer of an
    // off-screen context still holds.
    if (doubleBuffered) gl.DrawBuffer(GL_FRONT);
    if (flags & kDrawStippled) {
      gl.LineStipple(1, 0x3333);
      gl.Enable(GL_LINE_STIPPLE);
    }
    GLfloat white[4] = {1, 1, 1, 1};
    gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    gl.Color4f(1, 1, 1, 1);
    // With lighting and depth writes off, the overlay comes out in plain white and leaves the
    // depth values of the scene untouched.
    gl.Disable(GL_LIGHTING);
    gl.DepthMask(GL_FALSE);
    if (ignoreDepth)
      gl.Disable(GL_DEPTH_TEST);
    else
      gl.Enable(GL_DEPTH_TEST);
    // XOR with white inverts the pixels below, so red (255, 0, 0) becomes (0, 255, 255). Drawing
    // the same overlay a second time brings the old picture back without redrawing the scene.
    gl.Enable(GL_COLOR_LOGIC_OP);
    gl.LogicOp(GL_XOR);
    gl.LineWidth(1.0f);
  } else {
    if (doubleBuffered) gl.DrawBuffer(GL_BACK);
    if (!picking) {
      gl.Enable(GL_DEPTH_TEST);
      gl.DepthMask(GL_TRUE);
    }
    // The view's own colour comes first, then the first sky colour of the document's current
    // background. With neither the frame is cleared to black.
    double r = 0, g = 0, b = 0;
    CVrmlDoc* doc = GetDocument();
    if (m_bOwnBackground) {
      r = m_backgroundColour[0];
      g = m_backgroundColour[1];
      b = m_backgroundColour[2];
    } else if (auto* background = doc ? static_cast<CBackG*>(doc->m_pCurrentBackground) : nullptr) {
      if (!background->m_SkyColors.IsEmpty()) {
        // The colour holds red in the lowest byte, then green, then blue: 0xFF8000 gives r = 0, g
        // = 128/255 or about 0.5, and b = 1.
        COLORREF c = static_cast<CBackGData*>(background->m_SkyColors.GetHead())->m_nColor;
        r = (c & 0xFF) / 255.0;
        g = ((c >> 8) & 0xFF) / 255.0;
        b = ((c >> 16) & 0xFF) / 255.0;
      }
    }
    gl.ClearColor(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!picking) {
      if (m_bLightsDirty) {
        m_bLightsDirty = 0;
        SetupSceneLights();
      } else {
        // Sums how far the viewing axis has moved since it was last recorded. The headlight
        // follows that direction, so panning or zooming without a turn does not need the update.
        double moved = std::fabs(m_viewMatrix[2] - m_lastViewAxis[0]) + std::fabs(m_viewMatrix[5] - m_lastViewAxis[1]) +
                       std::fabs(m_viewMatrix[8] - m_lastViewAxis[2]);
        if (m_bHeadlightDirty || moved > 1e-7) UpdateHeadlight();
      }
    }
  }
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  return true;
}

void CVrmlView::EndFrame(int flags) {
  const ZorvGLApi& gl = ViewGL();
  // A pick pass draws nothing to be seen, so there is nothing to swap, capture or show.
  if (m_nPickMode == 0) {
    if (flags & kDrawOverlay) {
      // Takes back the settings that BeginFrame made for an overlay: lighting, depth writes, the
      // XOR operation and the stipple. If the XOR stayed on, the next frame would be mixed into
      // the old picture.
      gl.Finish();
      SetLightingState();
      gl.DepthMask(GL_TRUE);
      gl.Disable(GL_COLOR_LOGIC_OP);
      if (flags & kDrawStippled) gl.Disable(GL_LINE_STIPPLE);
    } else if (CCaptureTarget* capture = GetActiveCapture(GetDocument())) {
      // A capture keeps the frame in the back buffer and reads it back.
      ReadFrameIntoCapture(capture);
    } else {
      gl.Finish();
      if (m_hRC) m_hRC->SwapBuffers();
    }
    // A window shows a frame drawn outside its paint at the next paint.
    if (!m_bInPaint && GetQWidget()) {
      m_bFrameToShow = 1;
      Invalidate(FALSE);
    }
  }
  m_bInFrame = 0;
}

void CVrmlView::DeferTransparentShape(CNode__* shape) {
  auto* record = new CDeferredShape();
  // The shape is drawn after the walk has left its place in the scene, so the matrix and the
  // inherited appearance of this moment are stored with it.
  ViewGL().GetFloatv(GL_MODELVIEW_MATRIX, record->m_modelView);
  record->m_pShape = shape;
  record->m_inherited = m_inherited;
  // The key is the depth of the shape's origin along the viewing axis. Under the simulation camera
  // it is read from the stored model-view matrix, otherwise the third row of the view matrix is
  // applied to the world position.
  if (m_bSimulationCamera) {
    record->m_dSortKey = record->m_modelView[14];
  } else {
    double world[12];
    GetNodeWorldMatrix(shape, world, true, nullptr);
    const double* origin = world + 9;
    record->m_dSortKey = m_viewMatrix[2] * origin[0] + m_viewMatrix[5] * origin[1] + m_viewMatrix[8] * origin[2] +
                         m_viewMatrix[11];
  }
  m_deferred.AddTail(record);
}

void CVrmlView::DrawWithTransparency(CNode__* node, int flags) {
  // The first walk draws the opaque shapes, while transparent ones put themselves in m_deferred.
  // They have to come last, because blending needs the finished picture behind them.
  node->Draw(this, flags);
  if (m_deferred.IsEmpty()) return;
  const ZorvGLApi& gl = ViewGL();
  // Marks the second pass for the shapes drawn below. A shape that queued itself again here would
  // keep the loop from ending.
  m_bTransparentPass = 1;
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Transparent shapes are still hidden by opaque ones in front of them, but do not write depth
  // and so do not cut each other out.
  gl.DepthMask(GL_FALSE);
  gl.PushMatrix();
  // Takes the smallest key out of the list each time. The viewer looks along negative z, so a
  // shape at -20 is drawn before one at -5, from far to near. Shapes with equal keys keep the
  // order in which they were queued.
  while (!m_deferred.IsEmpty()) {
    POSITION best = nullptr;
    double bestKey = 0;
    for (POSITION pos = m_deferred.GetHeadPosition(); pos;) {
      POSITION here = pos;
      auto* record = static_cast<CDeferredShape*>(m_deferred.GetNext(pos));
      if (!best || record->m_dSortKey < bestKey) {
        best = here;
        bestKey = record->m_dSortKey;
      }
    }
    auto* record = static_cast<CDeferredShape*>(m_deferred.GetAt(best));
    m_deferred.RemoveAt(best);
    gl.LoadMatrixf(record->m_modelView);
    if (record->m_inherited.m_pAppearance) m_inherited = record->m_inherited;
    if (record->m_pShape) record->m_pShape->Draw(this, flags);
    // Cleared after each shape, so that the appearance of one does not carry over to the next or
    // to later drawing.
    m_inherited = CInheritedAppearance();
    delete record;
  }
  gl.PopMatrix();
  gl.Disable(GL_BLEND);
  gl.DepthMask(GL_TRUE);
  m_bTransparentPass = 0;
}

// A push is made for a node that is not a group too, without a matrix, so that the pop, which
// ignores the node, fits in either case.
void CVrmlView::PushNodeMatrix(CNode__* node, bool pop) {
  if (pop) {
    ViewGL().PopMatrix();
    return;
  }
  ViewGL().PushMatrix();
  if (CGroup* group = node ? node->AsGroup() : nullptr) MultGLMatrix(group->m_Matrix, false);
}

CViewData* CVrmlView::PushDrawContext(CNode__* node, int flags) {
  // The caller owns the returned record and gives it to RestoreAndDeleteViewData when the drawing
  // is done. If a layer above the node has saved a state of its own, that one is returned and this
  // one is deleted.
  auto* saved = new CViewData();
  SaveViewData(saved);
  SetIdentityMatrix(m_modelMatrix);
  CViewData* layerState = nullptr;
  ApplyAncestorContext(node, flags, &layerState);
  if (layerState) {
    delete saved;
    return layerState;
  }
  return saved;
}

void CVrmlView::ApplyAncestorContext(CNode__* node, int flags, CViewData** layerState) {
  // The parents are collected from the node upwards and then applied from the root down, because a
  // parent's matrix has to stand to the left of its child's. For root R and group G the result is
  // R * G. The node itself is part of the chain.
  std::vector<CNode__*> chain;
  for (CNode__* n = node; n; n = n->GetParent()) chain.push_back(n);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    CNode__* ancestor = *it;
    // The first ancestor that returns a state settles the layer; nodes further down are not asked
    // again.
    if (!*layerState) *layerState = ancestor->DrawLayer(this, flags);
    if (CGroup* group = ancestor->AsGroup()) {
      if (group->m_bIdentity) continue;
      // The product is built aside, because m_modelMatrix is also one of the two factors.
      double product[12];
      MultiplyMatrices(m_modelMatrix, group->m_Matrix, product);
      std::memcpy(m_modelMatrix, product, sizeof product);
    }
  }
}

int CVrmlView::GetNodeDisplayFlags(CNode__* node) {
  // Outside a reference the node's own mark counts. Inside one, the marks of the nodes are
  // ignored, and the referenced top node gets the flags of the reference at the first level of
  // nesting, with 0 for the rest.
  if (m_nRefDepth == 0) return node ? static_cast<int>(node->m_nPreviewMark) : 0;
  if (node == m_pRefTop) return m_nRefDepth == 1 ? m_nRefFlags : 0;
  return 0;
}

int CVrmlView::GetHighlightStateOf(CNode__* node) {
  int state;
  // The flag serves one query: it is cleared here, so the next node is judged by its own marks
  // again.
  if (m_bUseRefFlags) {
    m_bUseRefFlags = 0;
    state = m_nRefFlags;
  } else {
    state = GetNodeDisplayFlags(node);
    // Inside a highlighted group, a node without a mark of its own counts as state 1.
    if (state == 0 && m_nGroupHighlightDepth) state = 1;
  }
  // Just the single values 1, 2, 4 and 8 are accepted; a combination such as 3 gives 0, no
  // highlight.
  return (state == 1 || state == 2 || state == 4 || state == 8) ? state : 0;
}

int CVrmlView::GetHighlightState(CNode__* node, int flags) {
  // Editor views answer -1, which a caller can tell apart from the 0 of a node without highlight.
  if (m_nViewKind != kViewKind3D) return -1;
  return GetHighlightStateOf((flags & kDrawGeoRefHighlight) ? m_pGeoRefDrawn : node);
}
