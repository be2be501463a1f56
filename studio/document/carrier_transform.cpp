// Whether a node stands in a carrier Transform that the studio shows merged
// with it (one item in the scene tree, the transform page in its sheet).
#include <cstring>

#include "studio/document/vrml_doc_data.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

bool CVrmlDocData::HasCarrierTransform(CNode__* node) {
  if (!node || !node->m_pParent || !node->m_pParent->IsTransformGroup()) return false;
  if (m_pRootGroup && node->m_pParent == static_cast<CNode__*>(m_pRootGroup)) return false;
  if (CGenericNode* generic = node->AsGenericNode()) {
    const char* type = generic->m_strNodeType.GetString();
    if (std::strncmp(type, "Boolean", 7) == 0 || std::strncmp(type, "Integer", 7) == 0 ||
        std::strncmp(type, "Time", 4) == 0)
      return false;
    for (const char* name : {"Script", "field", "TouchSensor", "ProtoBody", "ProtoInterface"})
      if (generic->m_strNodeType == name) return false;
    if (generic->m_pUseTarget) return false;
    if (!generic->m_strContainerField.IsEmpty() && generic->m_strContainerField != "children") return false;
  } else {
    if (node->IsLayer2D() || node->IsLayer3D() || node->IsLayoutGroup()) return false;
    if (node->AsRoute()) return false;
    if (node->m_nNodeKind == kNodeSensor && static_cast<CSensor*>(node)->m_nSensorType == 0) return false;
  }
  CNode__* above = node->GetParentSkippingTransform();
  return !(above && (above->AsCADFace() || above->AsCADPart()));
}
