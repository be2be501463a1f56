// The setters that every node has (DEF name, flags, containerField, metadata,
// USE target), the owning-Shape invalidation, the links of routes and
// references, and the services that later layers install for the setters.
#include <cctype>
#include <string_view>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/scene/scene_services.h"
#include "studio/shell/studio_app.h"

AssignDefaultNameFunc g_pfnAssignDefaultName = nullptr;
DuplicateNodeFunc g_pfnDuplicateNode = nullptr;
TransformChangedFunc g_pfnTransformChanged = nullptr;
RedirectUsesFunc g_pfnRedirectUses = nullptr;
ReloadBackgroundFacesFunc g_pfnReloadBackgroundFaces = nullptr;
ProtoApplyState g_ProtoApplyState;
CopyBumpMapFunc g_pfnCopyBumpMap = nullptr;

bool JointLimitsEnforced() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->GetSettingInt("Config", "EnforceJointLimits", 1) != 0 : true;
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A node that a link must be able to name in the scene files gets a default
// DEF name when it has none.
void NameLinkTarget(CNode__* target) {
  if (target && target->m_strDefName.IsEmpty() && g_pfnAssignDefaultName) g_pfnAssignDefaultName(target);
}

}  // namespace

bool MakeValidDefName(CString& name) {
  if (name.IsEmpty()) return false;
  const char* text = name.GetString();
  // Most names are valid already: they are checked before any copy is made.
  bool valid = IsAsciiLetter(text[0]);
  for (int i = 0; valid && text[i]; ++i) {
    const char c = text[i];
    valid = IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_';
  }
  if (valid) return false;
  bool changed = false;
  CString fixed;
  for (int i = 0; text[i]; ++i) {
    char c = text[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '-' && c != '_') {
      c = '_';
      changed = true;
    }
    fixed += c;
  }
  if (!IsAsciiLetter(fixed.GetString()[0])) {
    fixed = CString("A") + fixed;
    changed = true;
  }
  if (changed) name = fixed;
  return changed;
}

int CNode__::InvalidateOwningShape(CNode__* node, int changed) {
  if (!changed || !node) return changed;
  CNode__* owner = node;
  while (owner && owner->m_nNodeKind != kNodeShape && owner->m_nNodeKind != kNodeGroup) owner = owner->m_pParent;
  if (!owner) return 0;
  if (owner->m_nNodeKind == kNodeGroup) owner = owner->GetLinkedNode();
  if (!owner) return changed;
  if (owner->m_nNodeKind == kNodeShape) owner->MarkShapeCachesStale();
  return changed;
}

int CNode__::SetDefName(CString name) {
  MakeValidDefName(name);
  int changed = m_strDefName != name;
  m_strDefName = name;
  SetModified(changed);
  return changed;
}

int CNode__::SetDefNameText(const char* name) { return name ? SetDefName(CString(name)) : 0; }

int CNode__::SetHidden(int hidden) {
  int current = (m_nFlags & kNodeFlagHidden) ? 1 : 0;
  int wanted = hidden ? 1 : 0;
  int changed = current != wanted;
  if (wanted) m_nFlags |= kNodeFlagHidden;
  else m_nFlags &= ~kNodeFlagHidden;
  SetModified(changed);
  return changed;
}

int CNode__::SetWireframe(int wireframe) {
  int current = (m_nFlags & kNodeFlagWireframe) ? 1 : 0;
  int wanted = wireframe ? 1 : 0;
  int changed = current != wanted;
  if (wanted) m_nFlags |= kNodeFlagWireframe;
  else m_nFlags &= ~kNodeFlagWireframe;
  SetModified(changed);
  return changed;
}

int CNode__::SetContainerField(const char* name) {
  // Compared as the whole texts, without a copy of the new one: most nodes
  // read are given the field they already have.
  const std::string_view text(name ? name : "");
  if (std::string_view(m_strContainerField.str()) == text) return 0;
  m_strContainerField = CString(text);
  SetModified(1);
  return 1;
}

int CNode__::SetMetadata(CNode__* metadata) {
  int changed = m_pMetadata != metadata;
  m_pMetadata = metadata;
  SetModified(changed);
  return changed;
}

int CNode__::SetUseTarget(CNode__* target) {
  NameLinkTarget(target);
  if (m_pUseTarget == target) return 0;
  m_pUseTarget = target;
  SetModified(1);
  return 1;
}

void CNode__::CopyNameAndFlags(const CNode__* source) {
  if (!source) return;
  m_strDefName = source->m_strDefName;
  m_nFlags = source->m_nFlags;
}

// ---- routes and references ----

int CRoute::SetLinkedField(CNode__*& end, CNode__* node) {
  if (end == node) return 0;
  NameLinkTarget(node);
  end = node;
  SetModified(1);
  return 1;
}

int CRoute::SetFromNode(CNode__* node) { return SetLinkedField(m_pFromNode, node); }
int CRoute::SetToNode(CNode__* node) { return SetLinkedField(m_pToNode, node); }

// Callers rely on the result being 0; a change is still notified.
int CRef::SetReference(CNode__* node) {
  if (!node) return 0;
  int changed = m_pTarget != node;
  m_pTarget = node;
  SetModified(changed);
  return 0;
}

void DropQueuedProtoResolve(CObject* node) {
  if (CStudioApp* app = CStudioApp::Get())
    if (POSITION pos = app->m_protoResolveQueue.Find(node)) app->m_protoResolveQueue.RemoveAt(pos);
}
