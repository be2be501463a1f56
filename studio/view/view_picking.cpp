// Picking in the 3-D view: the node under a pixel, found by drawing the
// scene once more in OpenGL selection mode and choosing a hit record by its
// depth range.
#include <cctype>
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/numeric.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"
#include "studio/document/creation_hooks.h"
#include "studio/document/document_panels.h"
#include "platform/ui/cwnd.h"
#include "studio/scene/node_base.h"
#include "studio/shell/studio_app.h"
#include "studio/view/draw_gl.h"
#include "studio/view/pick_filter.h"
#include "studio/view/pick_names.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

namespace {

// The size of the selection buffer in unsigned integers.
constexpr int kPickBufferSize = 5000;
// Depth bias of a hit inside a FOREGROUND (nearer than all) or BACKGROUND
// (farther than all) layer.
constexpr double kLayerDepthBias = 1e10;

// The timer that ends the hover preview once the cursor has left the view.
constexpr UINT_PTR kHoverTimer = 777;
// The option bit of a manipulation widget's grouping node.
constexpr std::uint32_t kWidgetGroupBit = 0x2000;

// The nearest node at or above the node that is not internal and may stand
// in the scene's child lists.
CNode__* SelectableAncestorOf(CNode__* node) {
  for (CNode__* n = node; n; n = n->GetParent())
    if (!(n->m_nFlags2 & kNodeFlag2Internal) && n->IsChildNode()) return n;
  return nullptr;
}

bool ListHolds(const CObList* list, const CNode__* node) {
  if (!list) return false;
  for (POSITION pos = list->GetHeadPosition(); pos;)
    if (list->GetNext(pos) == node) return true;
  return false;
}

// Whether the nearest-origin pick may return the node.
bool PassesFilter(const CPickFilter& f, CNode__* node) {
  if (!node || (node->m_nFlags & kNodeFlagHidden) || node == f.excludedNode) return false;
  const int kind = node->m_nNodeKind;
  const bool group = kind == kNodeGroup;
  if (group && !f.allowLodItems && node->GetGroupSubtype() == kGroupLODLevel) return false;
  if (kind >= 0 && kind < 35 && !f.pickable[kind]) return false;
  if (f.requiredKind && kind != f.requiredKind) return false;
  if (f.condition == 5 && !IsNodeTriggerable(node)) return false;
  if (f.condition == 8 && !IsRoutableNode(node)) return false;
  if (f.condition == 9) return false;
  if (f.allowedList && !ListHolds(f.allowedList, node)) return false;
  if (ListHolds(f.excludedList, node)) return false;
  if (f.vertebraMode && !(group && node->GetGroupSubtype() == kGroupVertebra)) return false;
  return true;
}

// One hit record of the selection buffer: its depths and its names (the
// raw numbers too, which are element indices in element picks).
struct PickHitRecord {
  double minDepth = 0;
  double maxDepth = 0;
  std::vector<CNode__*> names;
  std::vector<GLuint> raw;
};

// The records of the buffer; names that stand for no node are left out.
std::vector<PickHitRecord> ReadPickRecords(const GLuint* buffer, int count) {
  std::vector<PickHitRecord> records;
  int at = 0;
  for (int r = 0; r < count && at + 3 <= kPickBufferSize; ++r) {
    const GLuint names = buffer[at];
    PickHitRecord record;
    record.minDepth = static_cast<double>(buffer[at + 1]);
    record.maxDepth = static_cast<double>(buffer[at + 2]);
    at += 3;
    for (GLuint k = 0; k < names && at < kPickBufferSize; ++k, ++at) {
      record.raw.push_back(buffer[at]);
      if (CNode__* node = NodeOfPickName(buffer[at])) record.names.push_back(node);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// The node that decides a record's layer: its first reference node, else
// its last name.
CNode__* RecordSubject(const PickHitRecord& record) {
  for (CNode__* node : record.names)
    if (node->m_nNodeKind == kNodeRef) return node;
  return record.names.empty() ? nullptr : record.names.back();
}

double LayerBiasOf(CNode__* node) {
  CGroup* layer = node ? node->FindEnclosingLayer() : nullptr;
  if (!layer) return 0;
  if (layer->GetExtra().m_nLayerType == 0) return -kLayerDepthBias;
  if (layer->GetExtra().m_nLayerType == 1) return kLayerDepthBias;
  return 0;
}

}  // namespace

CPickFilter::CPickFilter() {
  for (int& flag : pickable) flag = 1;
}

void CPickFilter::LoadSettings(CVrmlView*) {
  const int* flags = GetSelectionFilterFlags();
  for (int k = 0; k < 35; ++k) pickable[k] = flags[k];
}

CNode__* CVrmlView::PickNode(CPickFilter* filter, int x, int y, CNode__* root, int flags, int* part, int* axis,
                             void* elementRecord, int* element) {
  if (part) *part = -1;
  if (axis) *axis = -1;
  if (element) *element = -1;
  CVrmlDoc* doc = GetDocument();
  if (!doc) return nullptr;
  CNode__* docRoot = reinterpret_cast<CNode__*>(doc->m_pRootGroup);
  if (!root) root = docRoot;
  CPickFilter defaults;
  if (!filter) filter = &defaults;
  filter->bestDistance = m_dPixelsPerUnit * 50;
  filter->bestNode = nullptr;
  if (!root) return nullptr;

  // Editor views and vertebra picks find nodes by their projected origins.
  if (m_nViewKind != kViewKind3D || filter->vertebraMode) {
    if (filter->vertebraMode)
      if (CNode__* sweep = doc->GetSpineEditSweep(); sweep && sweep->GetParent()) root = sweep->GetParent();
    double savedView[12], savedModel[12];
    for (int k = 0; k < 12; ++k) {
      savedView[k] = m_viewMatrix[k];
      savedModel[k] = m_modelMatrix[k];
    }
    PickNearestOrigin(filter, root, x, y);
    for (int k = 0; k < 12; ++k) {
      m_viewMatrix[k] = savedView[k];
      m_modelMatrix[k] = savedModel[k];
    }
    return filter->bestNode;
  }

  // A subtree is drawn in the context of its parent.
  CViewData* context = nullptr;
  if (root != docRoot && !(flags & (2 | 0x10)) && root->GetParent()) context = PushDrawContext(root->GetParent(), 2);
  m_nPickMode = (flags & 2) ? 2 : (flags & 0x10) ? 3 : 1;
  m_ptPick = CPoint(x, y);
  AcquireDC();
  MakeCurrent();
  if (!m_hRC || !m_hRC->IsCurrent()) {
    m_nPickMode = 0;
    if (context) RestoreAndDeleteViewData(context);
    ReleaseGLDC();
    return nullptr;
  }

  const ZorvGLApi& gl = ViewGL();
  ZorvDrawGL& names = DrawGL();
  std::vector<GLuint> buffer(kPickBufferSize, 0);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  // The projection narrowed to the pick region (the whole window for the
  // hit test), whether or not the context was current already.
  SetupProjection(false);
  names.SelectBuffer(kPickBufferSize, buffer.data());
  names.RenderMode(GL_SELECT);
  names.InitNames();
  names.PushName(0);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (flags & (2 | 0x10)) {
    double world[12];
    GetNodeWorldMatrix(root, world, true, nullptr);
    MultGLMatrix(world, false);
  }
  DrawScene(root, (flags & 0x20) ? 0x2000000 : 0);
  m_nPickMode = 0;
  names.PopName();
  const GLint count = names.RenderMode(GL_RENDER);
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  if (context) RestoreAndDeleteViewData(context);
  ReleaseGLDC();

  // An overflowing buffer (a negative count) picks nothing.
  if (count <= 0) return nullptr;
  if (flags & 2) return root;

  const std::vector<PickHitRecord> records = ReadPickRecords(buffer.data(), count);
  const PickHitRecord* best = nullptr;
  double bestDepth = 0;
  for (const PickHitRecord& record : records) {
    const double bias = (flags & 0x10) ? 0 : LayerBiasOf(RecordSubject(record));
    const double low = record.minDepth + bias, high = record.maxDepth + bias;
    // A later record wins only when it lies wholly nearer; ties keep the
    // earlier one.
    if (!best || (bestDepth > low && bestDepth > high)) {
      best = &record;
      bestDepth = low < high ? low : high;
    }
  }
  if (!best) return nullptr;

  if (flags & 0x10) {
    // The mesh drawing names its elements by index; the mesh editor's own
    // hit test reads the record it is given.
    if (best->raw.empty() || !elementRecord) return nullptr;
    if (element) *element = static_cast<int>(best->raw.back());
    return root;
  }
  if (best->names.empty()) return nullptr;
  // The selection mode also hits what is too thin or small to cover a
  // pixel; only what the picture shows around the pixel may be picked.
  if (root == docRoot && !PickRegionShowsFragments(x, y, (flags & 0x20) ? 0x2000000 : 0)) return nullptr;

  // The walk stops at the first reference node, else at the last name; the
  // last plain group on the way may be a part of the manipulation widget.
  CNode__* hit = nullptr;
  CGroup* lastGroup = nullptr;
  bool widgetSeen = false;
  for (CNode__* node : best->names) {
    hit = node;
    if (node->m_nNodeKind == kNodeGroup && node->GetGroupSubtype() != kGroupTransform) {
      lastGroup = node->AsGroup();
      if ((flags & 0x20) && lastGroup && (lastGroup->m_nOptions & kWidgetGroupBit)) widgetSeen = true;
    }
    if (node->m_nNodeKind == kNodeRef) break;
  }
  if ((flags & 0x20) && widgetSeen && lastGroup) {
    const CString& name = lastGroup->m_strDefName;
    const char first = name.IsEmpty() ? 0 : name[0];
    const char last = name.IsEmpty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(name[name.GetLength() - 1])));
    if (part) *part = first == 'r' ? 1 : first == 's' ? 2 : 0;
    if (axis) *axis = last == 'y' ? 1 : last == 'z' ? 2 : 0;
    return lastGroup;
  }
  for (CNode__* node = SelectableAncestorOf(hit); node; node = node->GetParentSkippingTransform()) {
    // A hover does not show again what is marked already, unless it is the
    // node being previewed.
    if ((flags & 1) && node->m_nPreviewMark && node != doc->m_pPreviewNode) return nullptr;
    if (flags & 8) return node;
    if (doc->CanSelectNode(node, m_nInteractionMode)) return node;
  }
  return nullptr;
}

bool CVrmlView::PickRegionShowsFragments(int x, int y, int drawFlags) {
  const int width = m_nClientWidth, height = m_nClientHeight;
  const int x0 = x - 2 < 0 ? 0 : x - 2, x1 = x + 3 > width ? width : x + 3;
  const int y0 = y - 2 < 0 ? 0 : y - 2, y1 = y + 3 > height ? height : y + 3;
  if (x0 >= x1 || y0 >= y1) return false;
  AcquireDC();
  MakeCurrent();
  if (!m_hRC || !m_hRC->IsCurrent() || m_hRC->Width() != width || m_hRC->Height() != height || m_bInFrame) {
    ReleaseGLDC();
    return true;
  }
  const ZorvGLApi& gl = ViewGL();
  const int w = x1 - x0, h = y1 - y0, glY = height - y1;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::vector<unsigned char> colour(n * 4), drawnColour(n * 4);
  std::vector<float> depth(n), drawnDepth(n);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.ReadPixels(x0, glY, w, h, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
  gl.ReadPixels(x0, glY, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

  // The region alone is drawn as a frame is; the window keeps the frame it
  // has (no new frame to show, no overlay lost beyond the region).
  const int savedInPaint = m_bInPaint, savedFrameToShow = m_bFrameToShow;
  m_bInPaint = 1;
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(x0, glY, w, h);
  SetupProjection(false);
  DrawScene(nullptr, drawFlags);
  MakeCurrent();
  gl.ReadPixels(x0, glY, w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawnColour.data());
  gl.ReadPixels(x0, glY, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, drawnDepth.data());
  m_bInPaint = savedInPaint;
  m_bFrameToShow = savedFrameToShow;

  // Something is shown where a depth was written or the colour is not the
  // clear colour.
  unsigned char clear[3];
  for (int k = 0; k < 3; ++k) {
    const double c = m_backgroundColour[k] < 0 ? 0 : m_backgroundColour[k] > 1 ? 1 : m_backgroundColour[k];
    clear[k] = static_cast<unsigned char>(c * 255 + 0.5);
  }
  bool shown = false;
  for (std::size_t i = 0; i < n && !shown; ++i) {
    if (drawnDepth[i] < 1.0f) shown = true;
    for (int k = 0; k < 3 && !shown; ++k)
      if (std::abs(static_cast<int>(drawnColour[i * 4 + k]) - clear[k]) > 1) shown = true;
  }

  // The region's pixels and depths go back as they were.
  GLint depthFunc = GL_LESS;
  gl.GetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  const GLboolean depthTest = gl.IsEnabled(GL_DEPTH_TEST), texture = gl.IsEnabled(GL_TEXTURE_2D),
                  blend = gl.IsEnabled(GL_BLEND), fog = gl.IsEnabled(GL_FOG), lighting = gl.IsEnabled(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_FOG);
  gl.Disable(GL_LIGHTING);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(0, width, 0, height, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Viewport(0, 0, width, height);
  gl.RasterPos2i(x0, glY);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_ALWAYS);
  gl.DepthMask(GL_TRUE);
  gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  gl.DrawPixels(w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Disable(GL_DEPTH_TEST);
  gl.DrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, colour.data());
  gl.DepthFunc(static_cast<GLenum>(depthFunc));
  if (depthTest) gl.Enable(GL_DEPTH_TEST);
  if (texture) gl.Enable(GL_TEXTURE_2D);
  if (blend) gl.Enable(GL_BLEND);
  if (fog) gl.Enable(GL_FOG);
  if (lighting) gl.Enable(GL_LIGHTING);
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  gl.Disable(GL_SCISSOR_TEST);
  gl.Finish();
  ReleaseGLDC();
  return shown;
}

void CVrmlView::PickNearestOrigin(CPickFilter* filter, CNode__* node, int x, int y) {
  if (!node) return;
  CVrmlDoc* doc = GetDocument();
  auto test = [&](CNode__* candidate) {
    if (!PassesFilter(*filter, candidate)) return;
    CPoint p;
    if (m_bOrthographic) {
      p = WorldToScreenPoint(0, 0, 0);
    } else {
      const double origin[3] = {m_modelMatrix[9], m_modelMatrix[10], m_modelMatrix[11]};
      WorldToScreen(&p, origin);
    }
    const double dx = p.x - x, dy = p.y - y;
    const double d = dx * dx + dy * dy;
    if (d < filter->bestDistance) {
      filter->bestDistance = d;
      filter->bestNode = candidate;
    }
  };
  if (node->m_nNodeKind == kNodeGroup) {
    if (node->m_nFlags & kNodeFlagHidden) return;
    CGroup* group = node->AsGroup();
    double savedView[12], savedModel[12];
    for (int k = 0; k < 12; ++k) {
      savedView[k] = m_viewMatrix[k];
      savedModel[k] = m_modelMatrix[k];
    }
    MultiplyMatrices(savedView, group->m_Matrix, m_viewMatrix);
    MultiplyMatrices(savedModel, group->m_Matrix, m_modelMatrix);
    if (!group->m_pLinkedNode && filter->testGroups) test(group);
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      PickNearestOrigin(filter, static_cast<CNode__*>(group->m_Children.GetNext(pos)), x, y);
    for (int k = 0; k < 12; ++k) {
      m_viewMatrix[k] = savedView[k];
      m_modelMatrix[k] = savedModel[k];
    }
    return;
  }
  // The vertebrae of a spine being edited stand for their sweep.
  (void)doc;
  if (filter->testLeaves) test(node);
}

// ---------------------------------------------------------------- hover and target picks

void CVrmlView::SetHover(CNode__* node, int part, int axis) {
  if (node && GetSafeHwnd()) SetTimer(kHoverTimer, 500);
  if (CVrmlDoc* doc = GetDocument()) doc->StartPreview(node, part, axis);
}

void CVrmlView::KillHoverTimer() {
  if (GetSafeHwnd()) KillTimer(kHoverTimer);
}

void CVrmlView::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kHoverTimer) {
    POINT p{0, 0};
    if (GetCursorPos(&p) && GetSafeHwnd()) {
      ScreenToClient(&p);
      RECT rc;
      GetViewClientRect(&rc);
      if (p.x < 0 || p.y < 0 || p.x > rc.right || p.y > rc.bottom) {
        if (CVrmlDoc* doc = GetDocument()) doc->EndPreview(false);
        KillHoverTimer();
      }
    }
  }
  CView::OnTimer(nIDEvent);
}

bool CVrmlView::PickWidgetPart(CPoint point) {
  // The widget switched off in the settings cannot be grabbed.
  if (CStudioApp* app = CStudioApp::Get(); app && !app->GetSettingInt("Config", "WidgetVisible", 0)) return false;
  CPickFilter filter;
  int part = -1, axis = -1;
  PickNode(&filter, point.x, point.y, nullptr, 0x21, &part, &axis);
  if (part < 0) return false;
  SetHover(nullptr, part, axis);
  return true;
}

CNode__* CVrmlView::PickVertebra(int x, int y) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return nullptr;
  CPickFilter filter;
  filter.vertebraMode = 1;
  CNode__* node = PickNode(&filter, x, y, doc->m_pCurrentNode, 0);
  return node && node->m_nNodeKind == kNodeGroup && node->GetGroupSubtype() == kGroupVertebra ? node : nullptr;
}

CNode__* CVrmlView::PickNodeForTProc(int x, int y) {
  CVrmlDoc* doc = GetDocument();
  if (!doc || !doc->m_pCurrentNode || doc->m_pCurrentNode->m_nNodeKind != kNodeTProc) return nullptr;
  auto* animation = static_cast<CTProc*>(doc->m_pCurrentNode);
  CObList excluded;
  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;)
    if (auto* record = dynamic_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos)); record && record->m_pNode)
      excluded.AddTail(record->m_pNode);
  excluded.AddTail(animation);
  excluded.AddTail(reinterpret_cast<CNode__*>(doc->m_pRootGroup));
  CPickFilter filter;
  filter.excludedList = &excluded;
  CNode__* node = PickNode(&filter, x, y, nullptr, 0);
  // The selection pick climbs past what the list names; the list holds.
  if (node && ListHolds(&excluded, node)) node = nullptr;
  excluded.RemoveAll();
  return node;
}

CNode__* CVrmlView::PickKeyEditNode(int x, int y) {
  CVrmlDoc* doc = GetDocument();
  CDocumentPanels* panels = doc ? doc->m_pPanels : nullptr;
  if (!panels || !panels->HasPropertySheet() || !doc->m_pCurrentNode ||
      doc->m_pCurrentNode->m_nNodeKind != kNodeTProc)
    return nullptr;
  CNodeKeyData* editing = panels->SheetKeyEditEntry();
  if (!editing) return nullptr;
  auto* animation = static_cast<CTProc*>(doc->m_pCurrentNode);
  CObList allowed;
  for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;)
    if (auto* record = dynamic_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos));
        record && record->m_pNode && record != editing)
      allowed.AddTail(record->m_pNode);
  CPickFilter filter;
  filter.allowedList = &allowed;
  CNode__* node = PickNode(&filter, x, y, nullptr, 0);
  if (node && !ListHolds(&allowed, node)) node = nullptr;
  allowed.RemoveAll();
  return node;
}

CNode__* CVrmlView::PickBehaviourTarget(int x, int y, int kind) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return nullptr;
  CPickFilter filter;
  CObList excluded;
  if (kind == 5) {
    CNode__* current = doc->m_pCurrentNode;
    CObList* entries = nullptr;
    if (current && current->m_nNodeKind == kNodeSensor) entries = &static_cast<CSensor*>(current)->m_Triggers;
    if (current && current->m_nNodeKind == kNodeTProc) {
      static_cast<CTProc*>(current)->PurgeDeadTriggers();
      entries = &static_cast<CTProc*>(current)->m_Triggers;
    }
    if (!entries) return nullptr;
    for (POSITION pos = entries->GetHeadPosition(); pos;)
      if (auto* entry = dynamic_cast<CTrigger*>(entries->GetNext(pos)); entry && entry->m_pTarget)
        excluded.AddTail(entry->m_pTarget);
    filter.excludedList = &excluded;
  } else if (kind != 8 && kind != 9) {
    return nullptr;
  }
  CNode__* node = PickNode(&filter, x, y, nullptr, 0);
  if (node && kind == 5 && (ListHolds(&excluded, node) || !IsNodeTriggerable(node))) node = nullptr;
  if (node && kind == 8 && !IsRoutableNode(node)) node = nullptr;
  excluded.RemoveAll();
  return node;
}

bool CVrmlView::PickMeshElement(int x, int y, void* elementRecord, int* element) {
  CVrmlDoc* doc = GetDocument();
  CNode__* shape = doc && doc->m_pPanels ? doc->m_pPanels->SheetMeshEditNode() : nullptr;
  if (!shape || shape->m_nNodeKind != kNodeShape) return false;
  CPickFilter filter;
  return PickNode(&filter, x, y, shape, 0x10, nullptr, nullptr, elementRecord, element) != nullptr;
}

CNode__* CVrmlView::PickWorkingGroup(int x, int y) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return nullptr;
  CPickFilter filter;
  CNode__* node = PickNode(&filter, x, y, nullptr, 0);
  if (node) doc->SetWorkingGroup(node);
  return node;
}

void CVrmlView::PickForHover(int x, int y, int hoverKind, UINT keyFlags) {
  CVrmlDoc* doc = GetDocument();
  if (!doc) return;
  CNode__* node = nullptr;
  int part = -1, axis = -1;
  switch (hoverKind) {
    case 0: {
      CPickFilter filter;
      filter.LoadSettings(this);
      node = PickNode(&filter, x, y, nullptr, 0x21, &part, &axis);
      // A widget part previews the document's model of that part.
      if (part >= 0) node = nullptr;
      SetHover(node, part, axis);
      return;
    }
    case 1: {
      CPickFilter filter;
      node = PickNode(&filter, x, y, nullptr, 1, &part, &axis);
      SetHover(node, part, axis);
      return;
    }
    case 2: node = PickVertebra(x, y); break;
    case 3: node = PickNodeForTProc(x, y); break;
    case 4:
      if (PickWidgetPart(CPoint(x, y))) return;
      node = PickKeyEditNode(x, y);
      break;
    case 5:
    case 8:
    case 9: node = PickBehaviourTarget(x, y, hoverKind); break;
    case 7:
      // The mesh editor's hover belongs to its page; without an open sheet
      // nothing is shown.
      if (!doc->m_pPanels || !doc->m_pPanels->HasPropertySheet()) return;
      if (PickWidgetPart(CPoint(x, y))) return;
      doc->EndPreview(false);
      (void)keyFlags;
      return;
    default: return;
  }
  SetHover(node, -1, -1);
}
