// The document side of the 2-D editors: finding, opening, reloading,
// applying and closing the cross-section editor of a Transform group, the
// curve-shaped geometries created at a click (each opens its editor), and
// opening a texture-coordinate editor on a face set. The editor windows are
// views of the document; a new view takes the pending editor record.
#include "platform/ui/gdi.h"
#include "studio/document/document_panels.h"
#include "studio/document/editor_views.h"
#include "studio/document/node_places.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/edit_curve.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"

// Drives the 2-D editor windows of a document, each one a view told apart by the curve or record
// it carries. Opening first looks for a view that already edits the same thing and activates it;
// otherwise a heap record is parked in a pending member, a flag on the application is raised and a
// new window is opened. The view claims the record by setting that member to null, and an
// unclaimed record is deleted at once. Window-layer work goes through the shared service hooks,
// which are tested before use. Applying writes the edited curve back to the Shape that its owner
// group carries.
IMPLEMENT_DYNAMIC(CTexCoordEditorData, CObject)

EditorViewServices& GetEditorViewServices() {
  static EditorViewServices services;
  return services;
}

CTexCoordEditorData::CTexCoordEditorData(CVrmlDoc* document, RGBImageRec* image, CFaces* faces, int editorId,
                                         int callerValue)
    : m_pDocument(document), m_pImage(image), m_pFaces(faces), m_nEditorId(editorId), m_nCallerValue(callerValue) {}

// The record frees only these two objects. The document, image, face set and mesh processor are
// borrowed and stay untouched.
CTexCoordEditorData::~CTexCoordEditorData() {
  delete m_pBitmap;
  delete m_pOwned;
}

void CTexCoordEditorData::SaveHomeRange() {
  // OpenTexCoordEditor calls this right after construction, so the home range is the record's
  // initial range.
  for (int i = 0; i < 6; ++i) m_homeRange[i] = m_range[i];
}

RGBImageRec* CShape::GetCurrentTextureImage() {
  // A missing appearance, texture or image all end as null, which OpenTexCoordEditor takes as a
  // reason to open nothing.
  CImageTexture* texture = m_pAppearance ? m_pAppearance->GetCurrentTexture() : nullptr;
  return texture ? texture->m_pImage : nullptr;
}

namespace {

// The Transform group an editor works on: the node itself when it is a
// group carrying a node, else the node's Transform.
CGroup* EditedGroup(CNode__* node) {
  if (!node) return nullptr;
  if (node->m_nNodeKind == kNodeGroup && static_cast<CGroup*>(node)->GetLinkedNode()) return static_cast<CGroup*>(node);
  return node->FindTransform();
}

CShape* ShapeOfCurve(const CCurvePointArray* curve) {
  // The owner is the carrying group, so the Shape is one link further. A null curve, a curve
  // without owner or a linked node of another kind gives null, so callers need no test of their
  // own.
  CNode__* linked = curve && curve->m_pOwner ? curve->m_pOwner->GetLinkedNode() : nullptr;
  return linked && linked->m_nNodeKind == kNodeShape ? static_cast<CShape*>(linked) : nullptr;
}

}  // namespace

CGridData* CVrmlDoc::Get2DGrid() {
  // Made on first request and kept until ReleasePendingEditors deletes it; a pointer held across
  // that call dangles.
  if (!m_p2DGrid) m_p2DGrid = new CGridData;
  return m_p2DGrid;
}

void CVrmlDoc::ReleasePendingEditors() {
  delete m_pPendingEditorCurve;
  // Clearing each pointer makes a second call harmless and lets Get2DGrid build a new grid later.
  m_pPendingEditorCurve = nullptr;
  delete m_pPendingTexEditor;
  m_pPendingTexEditor = nullptr;
  delete m_p2DGrid;
  m_p2DGrid = nullptr;
}

// ---------------------------------------------------------------- finding

CVrmlView* CVrmlDoc::FindCrossSectionView(CNode__* node) {
  const EditorViewServices& services = GetEditorViewServices();
  // Curves record the group as their owner, so the node is mapped to its group before the
  // comparison.
  CGroup* group = EditedGroup(node);
  if (!group || !services.sectionCurveOf) return nullptr;
  for (POSITION pos = GetFirstVrmlViewPosition(); pos;) {
    CVrmlView* view = GetNextVrmlView(pos);
    if (CCurvePointArray* curve = view ? services.sectionCurveOf(view) : nullptr; curve && curve->m_pOwner == group)
      return view;
  }
  return nullptr;
}

CCurvePointArray* CVrmlDoc::GetCrossSectionCurve(CNode__* node) {
  CVrmlView* view = FindCrossSectionView(node);
  // The hook needs no second test: a view is found only when the hook is set.
  return view ? GetEditorViewServices().sectionCurveOf(view) : nullptr;
}

CVrmlView* CVrmlDoc::FindTexCoordEditorView(int editorId) {
  const EditorViewServices& services = GetEditorViewServices();
  if (!services.texEditorOf) return nullptr;
  for (POSITION pos = GetFirstVrmlViewPosition(); pos;) {
    CVrmlView* view = GetNextVrmlView(pos);
    if (CTexCoordEditorData* record = view ? services.texEditorOf(view) : nullptr;
        record && record->m_nEditorId == editorId)
      return view;
  }
  return nullptr;
}

// ---------------------------------------------------------------- opening

namespace {

// The New Window command on the document; the new view takes what is
// pending. What no view took is dropped, so that a later ordinary New
// Window does not turn into an editor.
template <typename Record>
void OpenPendingEditor(CVrmlDoc* doc, Record*& pending, int CStudioApp::*flag) {
  CStudioApp* app = CStudioApp::Get();
  if (app) app->*flag = 1;
  if (doc->m_pPanels) doc->m_pPanels->OpenWindowOnActiveView();
  if (app) app->*flag = 0;
  // The reference sees the member itself, so this deletes nothing once a view has claimed the
  // record. A view that kept the pointer without clearing the member would be left with freed
  // memory.
  delete pending;
  pending = nullptr;
}

}  // namespace

void CVrmlDoc::OpenCrossSectionEditor(CNode__* node) {
  CGroup* group = EditedGroup(node);
  if (!group) return;
  if (CVrmlView* view = FindCrossSectionView(group)) {
    if (GetEditorViewServices().activateFrame) GetEditorViewServices().activateFrame(view);
    return;
  }
  auto* curve = new CCurvePointArray;
  curve->m_nPointMode = 2;
  curve->m_nCurrentIndex = -1;
  // The loader receives only the curve, so the owner is set before the call.
  curve->m_pOwner = group;
  LoadEditCurveFromGeometry(*curve);
  // The point mode depends on what was loaded: five points switch it to 4, while a single point or
  // none leaves it at 2.
  if (curve->GetCount() >= 2) curve->m_nPointMode = 4;
  delete m_pPendingEditorCurve;
  m_pPendingEditorCurve = curve;
  OpenPendingEditor(this, m_pPendingEditorCurve, &CStudioApp::m_bPendingSectionEditor);
}

void CVrmlDoc::OpenTexCoordEditor(CFaces* faces, int editorId, int callerValue, CMeshProcessor* processor,
                                  int areaTool) {
  const EditorViewServices& services = GetEditorViewServices();
  // An open editor with this id comes forward before the face set is looked at, so the arguments
  // of a repeated call are ignored.
  if (CVrmlView* view = FindTexCoordEditorView(editorId)) {
    if (services.activateFrame) services.activateFrame(view);
    return;
  }
  // A new editor needs a face set directly under a Shape that has a texture image; otherwise the
  // call returns silently.
  CNode__* parent = faces ? faces->GetParent() : nullptr;
  if (!parent || parent->m_nNodeKind != kNodeShape) return;
  RGBImageRec* image = static_cast<CShape*>(parent)->GetCurrentTextureImage();
  if (!image) return;
  auto* record = new CTexCoordEditorData(this, image, faces, editorId, callerValue);
  record->m_pMeshProcessor = processor;
  record->m_bAreaTool = areaTool;
  record->SaveHomeRange();
  delete m_pPendingTexEditor;
  m_pPendingTexEditor = record;
  CStudioApp* app = CStudioApp::Get();
  if (app) app->m_bPendingTexCoordEditor = 1;
  if (m_pPanels) m_pPanels->OpenWindowOnActiveView();
  if (app) app->m_bPendingTexCoordEditor = 0;
  // Must be read before the cleanup below, which nulls the member in either case.
  const bool taken = !m_pPendingTexEditor;
  delete m_pPendingTexEditor;
  m_pPendingTexEditor = nullptr;
  // The saved rectangle is used only when it has a positive width, so one with left and right both
  // 0 leaves the frame where it opened.
  if (taken && m_texEditorRect.left < m_texEditorRect.right && services.placeFrame)
    if (CVrmlView* view = FindTexCoordEditorView(editorId)) services.placeFrame(view, m_texEditorRect);
}

// ---------------------------------------------------------------- reloading and applying

void CVrmlDoc::ReloadCrossSectionCurve(CNode__* node) {
  if (CCurvePointArray* curve = GetCrossSectionCurve(node)) {
    LoadEditCurveFromGeometry(*curve);
    // A reload can shorten the curve: index 5 with five points left is past the last index, 4, and
    // becomes -1, no current point.
    if (curve->m_nCurrentIndex >= curve->GetCount()) curve->m_nCurrentIndex = -1;
    RedrawAllViews(0);
  }
}

void CVrmlDoc::ApplyCrossSectionCurve(CCurvePointArray* curve, bool quiet, CGroup* vertebra) {
  CShape* shape = ShapeOfCurve(curve);
  CNode__* geometry = shape ? shape->m_pGeometry : nullptr;
  if (!geometry) return;
  // A quiet call, or one made during a key edit animation, changes the geometry without touching
  // the selection or redrawing here.
  const bool loud = !quiet && !GetKeyEditAnimation();
  CNode__* previous = m_pCurrentNode;
  bool spineEdit = false;
  if (loud) {
    SetCurrentNode(shape);
    spineEdit = GetSelectedSpineEditSweep() == geometry;
    // The Shape is drawn once with its old geometry and once more after the change, in place of
    // the full redraw used otherwise.
    if (spineEdit) UpdateViewsForNode(shape, 18);
  }
  int changed = 0;
  {
    // The context holds only for the apply call and the earlier value is put back, so a return
    // added in between must restore it too.
    CGroup* saved = g_pCrossSectionContext;
    g_pCrossSectionContext = curve->m_pOwner;
    switch (geometry->m_nNodeKind) {
      case kNodeRevolution:
      case kNodeExtrusion:
      case kNodeSweep: changed = ApplyEditCurveToGeometry(*curve, nullptr); break;
      // Only a sculpture receives the vertebra. Kinds not listed leave the result 0, and the
      // document is not marked as modified.
      case kNodeSculpture: changed = ApplyEditCurveToGeometry(*curve, vertebra); break;
      default: break;
    }
    g_pCrossSectionContext = saved;
  }
  if (changed) SetModifiedFlag(TRUE);
  if (loud) {
    if (spineEdit)
      UpdateViewsForNode(shape, 18);
    else
      RedrawAllViews(0);
    SetCurrentNode(previous);
  }
}

void CVrmlDoc::ApplyCrossSectionCurveOfNode(CNode__* node, bool quiet, CGroup* vertebra) {
  if (CCurvePointArray* curve = GetCrossSectionCurve(node)) ApplyCrossSectionCurve(curve, quiet, vertebra);
}

void CVrmlDoc::CloseCrossSectionEditor(CCurvePointArray* curve, CVrmlView* view, bool apply) {
  if (apply && curve) ApplyCrossSectionCurve(curve, false, nullptr);
  // This reads the curve, so it has to run before the frame closes; so does the apply step above.
  if (!GetKeyEditAnimation())
    if (CShape* shape = ShapeOfCurve(curve)) SetCurrentNode(shape);
  const EditorViewServices& services = GetEditorViewServices();
  // The frame takes the view and its curve with it.
  if (view && services.closeFrame) services.closeFrame(view);
  if (services.hideCrossSectionBar) services.hideCrossSectionBar();
}

// ---------------------------------------------------------------- creation at a click

namespace {

template <typename Make>
CGroup* CreateCurveShapeAt(CVrmlDoc* doc, const double* point, Make make) {
  CNode__* parent = doc->m_pWorkingGroup;
  // Nine matrix values come first and the position fills elements 9 to 11. A null point keeps the
  // identity, placing the shape at the parent's origin.
  double matrix[12];
  SetIdentityMatrix(matrix);
  if (point) WorldToNodeLocal(parent, point, matrix + 9);
  doc->SetCurrentNode(nullptr);
  CGroup* carrier = make(parent, matrix);
  CNode__* shape = carrier ? carrier->GetLinkedNode() : nullptr;
  // Without a linked shape there is nothing to select or edit, so the carrier, possibly null, goes
  // back as it is.
  if (!shape) return carrier;
  doc->SelectNode(shape, true);
  doc->UpdateViewsForNode(shape, 16);
  doc->SetCurrentNode(shape);
  // Comes last, once the new shape is current; the carrier is the group that the editor's curve
  // will name as owner.
  doc->OpenCrossSectionEditor(carrier);
  return carrier;
}

}  // namespace

CGroup* CVrmlDoc::CreateExtrusionAt(const double* point) {
  return CreateCurveShapeAt(this, point, [this](CNode__* p, const double* m) { return CreateExtrusion(1.0, p, m); });
}

CGroup* CVrmlDoc::CreateSculptureAt(const double* point) {
  return CreateCurveShapeAt(this, point, [this](CNode__* p, const double* m) { return CreateSculpture(p, m); });
}

CGroup* CVrmlDoc::CreateSweepAt(const double* point) {
  return CreateCurveShapeAt(this, point, [this](CNode__* p, const double* m) { return CreateSweep(p, m); });
}

CGroup* CVrmlDoc::CreateRevolutionAt(const double* point) {
  // The two angles, 0 and 2 pi, make a full turn.
  return CreateCurveShapeAt(this, point,
                            [this](CNode__* p, const double* m) { return CreateRevolution(0.0, 6.28318530718, p, m); });
}
