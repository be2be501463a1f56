// A PROTO instance whose interface fields are bound (IS) to the translation,
// rotation, scale or center of a Transform in its body is carried by a
// Transform of its own. When that carrier is moved in the studio, the
// instance's fieldValue texts follow, so that the written instance keeps
// the new placement.
#include <cstdio>

#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/studio_utils.h"

namespace {

// The carrier's values of one channel: 0 translation, 1 rotation, 2 scale,
// 3 center, as the blank-separated text of a fieldValue.
CString CarrierChannelText(const CGroup* carrier, int channel) {
  const double* values = channel == 0 ? carrier->m_Translation
                         : channel == 1 ? carrier->m_Rotation
                         : channel == 2 ? carrier->m_Scale
                                        : carrier->m_Center;
  const int count = channel == 1 ? 4 : 3;
  CString text;
  for (int i = 0; i < count; ++i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", values[i]);
    CString number(buffer);
    TrimNumberText(number);
    if (i > 0) text += " ";
    text += number;
  }
  return text;
}

}  // namespace

bool CVrmlDoc::SyncInstanceFieldValues(CGroup* carrier) {
  if (!carrier || (carrier->m_nOptions & CGroup::kCarrierBoundMask) == 0 || !carrier->m_pLinkedNode) return false;
  CGenericNode* instance = carrier->m_pLinkedNode->AsGenericNodeOfType("ProtoInstance");
  if (!instance) return false;
  bool changed = false;
  CObList children;
  instance->CollectChildren(children, true);
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CGenericNode* fieldValue = static_cast<CNode__*>(children.GetNext(pos))->AsGenericNodeOfType("fieldValue");
    if (!fieldValue) continue;
    CField* value = fieldValue->FindField("value");
    const CString name = fieldValue->GetFieldValueText("name");
    if (!value || name.IsEmpty()) continue;
    for (int channel = 0; channel < 4; ++channel) {
      if (!(carrier->m_nOptions & (CGroup::kCarrierBoundChannel << channel))) continue;
      if (carrier->GetExtra().m_strTexts[channel] != name) continue;
      value->SetValueFromString(CarrierChannelText(carrier, channel));
      changed = true;
    }
  }
  if (changed) RefreshPropertySheet();
  return changed;
}

void NotifyTransformChanged(CNode__* node, const double* /*newMatrix*/, const double* /*oldMatrix*/, int /*mode*/,
                            int /*flags*/, CVrmlDoc* document) {
  if (!node || !document) return;
  if (CGroup* carrier = node->AsGroup()) document->SyncInstanceFieldValues(carrier);
}
