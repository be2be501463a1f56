// Deleting a material from the document's palette with its two refusals,
// the test whether a material is in use anywhere in the scene, the sweep or
// sculpture whose spine is being edited, and the pointer-list helpers.
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/selection_helpers.h"
#include "studio/document/selection_services.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/text_wizard.h"

namespace {

bool AppearanceUses(const CAppearance* appearance, const CNode__* material) {
  return appearance && appearance->m_pMaterial && appearance->m_pMaterial == material;
}

// Every holder of a palette material below the node: Shapes (in groups, in
// a generic node's fields, in PROTO bodies), the appearance of a text-wizard
// record, and USEs that point at the material.
bool UsesMaterial(CNode__* node, const CNode__* material, int depth) {
  if (!node || depth > 100000) return false;
  if (node->m_pUseTarget == material) return true;
  if (node->m_nNodeKind == kNodeShape && node->IsKindOf(RUNTIME_CLASS(CShape))) {
    auto* shape = static_cast<CShape*>(node);
    if (AppearanceUses(shape->m_pAppearance, material)) return true;
    if (shape->m_pAppearance && shape->m_pAppearance->m_pUseTarget == material) return true;
  }
  if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
    if (auto* wizard = dynamic_cast<CTextWizardData*>(group->m_pTextWizard);
        wizard && AppearanceUses(&wizard->m_appearance, material))
      return true;
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      if (UsesMaterial(static_cast<CNode__*>(group->m_Children.GetNext(pos)), material, depth + 1)) return true;
  }
  if (CGenericNode* generic = node->AsGenericNode()) {
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
      CObject* field = generic->m_Fields.GetNext(pos);
      if (auto* single = DYNAMIC_DOWNCAST(CNodeField, field))
        if (UsesMaterial(single->m_pNode, material, depth + 1)) return true;
      if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field))
        for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
          if (UsesMaterial(static_cast<CNode__*>(array->m_Nodes[i]), material, depth + 1)) return true;
    }
    if (CObList* nodes = generic->GetNodeList())
      for (POSITION pos = nodes->GetHeadPosition(); pos;)
        if (UsesMaterial(static_cast<CNode__*>(nodes->GetNext(pos)), material, depth + 1)) return true;
  }
  return false;
}

}  // namespace

bool CVrmlDoc::IsMaterialInUse(CNode__* node, CNode__* material) {
  if (!material) return false;
  return UsesMaterial(node ? node : reinterpret_cast<CNode__*>(m_pRootGroup), material, 0);
}

int CVrmlDoc::DeleteMaterial(CNode__* material) {
  if (!material || !m_Materials.Find(material)) return 0;
  if (m_Materials.GetCount() < 2) {
    AfxMessageBox("You may not delete ALL materials");
    return 0;
  }
  if (IsMaterialInUse(nullptr, material)) {
    AfxMessageBox("That Material is in use, you may not delete it");
    return 0;
  }
  // The appearance clipboard keeps its own reference; a deleted material
  // leaves it, so that a later paste takes the current material.
  if (m_pAppearanceClipboardMaterial == material) m_pAppearanceClipboardMaterial = nullptr;
  const bool wasCurrent = m_pCurrentMaterial == material;
  DeleteNode(material, false, true, 4);
  if (wasCurrent) m_pCurrentMaterial = m_Materials.IsEmpty() ? nullptr : static_cast<CNode__*>(m_Materials.GetHead());
  return 1;
}

// ---- spine-editing targets ----

// The one question of key editing: the animation node whose keys the
// property sheet's animation page edits, while that animation is current.
CNode__* CVrmlDoc::GetKeyEditAnimation() {
  if (!m_pPanels || !m_pPanels->HasPropertySheet()) return nullptr;
  if (!m_pCurrentNode || m_pCurrentNode->m_nNodeKind != kNodeTProc) return nullptr;
  return m_pPanels->SheetKeyEditAnimation();
}

int CVrmlDoc::GetSpineKeyEditTargets(CNode__** sweep) {
  if (sweep) *sweep = nullptr;
  // The sheet's animation page reports a key-edited spine only while it key
  // edits; without a sheet there is none.
  if (!GetKeyEditAnimation()) return 0;
  CNode__* found = nullptr;
  const int targets = m_pPanels->SheetSpineKeyEditTargets(&found);
  if (sweep && targets) *sweep = found;
  return targets;
}

CNode__* CVrmlDoc::GetSelectedSpineEditSweep() { return SpineEditSweepOf(m_pCurrentNode); }

CNode__* CVrmlDoc::GetSpineEditSweep() {
  if (CNode__* sweep = GetSelectedSpineEditSweep()) return sweep;
  CNode__* sweep = nullptr;
  GetSpineKeyEditTargets(&sweep);
  return sweep;
}

// ---- list helpers ----

void PtrListAddOnce(CPtrList& list, void* value) {
  if (value && !list.Find(value)) list.AddTail(value);
}

int NodeListIndexOf(CObList& list, const CNode__* node) {
  if (!node) return -1;
  int index = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++index)
    if (list.GetNext(pos) == node) return index;
  return -1;
}

int KeyStateListIndexOf(CObList& list, const CObject* entry) {
  int index = 0;
  for (POSITION pos = list.GetHeadPosition(); pos; ++index)
    if (list.GetNext(pos) == entry) return index;
  return -1;
}
