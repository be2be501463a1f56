// Picking in the 3-D view: the node under a pixel, found by drawing the
// scene once more in OpenGL selection mode and choosing a hit record by its
// depth range.
#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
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

// The nearest node at or above the node that is not internal and may stand
// in the scene's child lists.
CNode__* SelectableAncestorOf(CNode__* node) {
  for (CNode__* n = node; n; n = n->GetParent())
    if (!(n->m_nFlags2 & kNodeFlag2Internal) && n->IsChildNode()) return n;
  return nullptr;
}

// One hit record of the selection buffer: its depths and its names.
struct PickHitRecord {
  double minDepth = 0;
  double maxDepth = 0;
  std::vector<CNode__*> names;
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
    for (GLuint k = 0; k < names && at < kPickBufferSize; ++k, ++at)
      if (CNode__* node = NodeOfPickName(buffer[at])) record.names.push_back(node);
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

CNode__* CVrmlView::PickNode(CPickFilter* filter, int x, int y, CNode__* root, int flags, int* part, int* axis) {
  if (part) *part = -1;
  if (axis) *axis = -1;
  CVrmlDoc* doc = GetDocument();
  if (!doc) return nullptr;
  CNode__* docRoot = reinterpret_cast<CNode__*>(doc->m_pRootGroup);
  if (!root) root = docRoot;
  if (filter) {
    filter->bestDistance = m_dPixelsPerUnit * 50;
    filter->bestNode = nullptr;
  }
  // Editor views and vertebra picks find nodes by their projected origins.
  if (!root || m_nViewKind != kViewKind3D || (filter && filter->vertebraMode)) return nullptr;

  // A subtree is drawn in the context of its parent.
  CViewData* context = nullptr;
  if (root != docRoot && !(flags & 2) && root->GetParent()) context = PushDrawContext(root->GetParent(), 2);
  m_nPickMode = (flags & 2) ? 2 : 1;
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
  if (flags & 2) {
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
    const double bias = LayerBiasOf(RecordSubject(record));
    const double low = record.minDepth + bias, high = record.maxDepth + bias;
    // A later record wins only when it lies wholly nearer; ties keep the
    // earlier one.
    if (!best || (bestDepth > low && bestDepth > high)) {
      best = &record;
      bestDepth = low < high ? low : high;
    }
  }
  if (!best || best->names.empty()) return nullptr;

  // The walk stops at the first reference node, else at the last name.
  CNode__* hit = nullptr;
  for (CNode__* node : best->names) {
    hit = node;
    if (node->m_nNodeKind == kNodeRef) break;
  }
  for (CNode__* node = SelectableAncestorOf(hit); node; node = node->GetParentSkippingTransform()) {
    if (flags & 8) return node;
    if (doc->CanSelectNode(node, m_nInteractionMode)) return node;
  }
  return nullptr;
}
