// Geometry that cannot be drawn, meshed or exported (a one-point section, a
// face set without faces, an empty NURBS grid) or a Shape without geometry:
// before an export and before a simulation starts, such a Shape gets a tiny
// Box, so that the writers and the simulator always meet valid geometry.
#include "studio/document/vrml_doc.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"

namespace {
constexpr double kReplacementBoxSize = 0.01;
}

bool CShape::ReplaceInvalidGeometry(CVrmlDoc* document) {
  CNode__* old = m_pGeometry;
  if (old) {
    // Geometry the studio keeps by type name (a PROTO instance, a node of a
    // later version) is written as it was read: it is not ours to judge.
    auto* geometry = dynamic_cast<CGeo*>(old);
    if (!geometry || geometry->IsUsable()) return false;
  }
  auto* box = new CBox();
  box->SetSize(kReplacementBoxSize, kReplacementBoxSize, kReplacementBoxSize);
  box->SetParent(this);
  if (old) old->SetParent(nullptr);
  SetGeometry(box, document);
  if (old) {
    if (document) document->ForgetNode(old, box);
    delete old;
  }
  InvalidateCaches();
  if (document) document->RefreshTreeItems(this, false);
  return true;
}

bool CVrmlDoc::ReplaceInvalidGeometry(CNode__* shape) {
  return shape && shape->m_nNodeKind == kNodeShape && static_cast<CShape*>(shape)->ReplaceInvalidGeometry(this);
}
