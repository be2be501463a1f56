/*
 * Carries what scene nodes have in common: copying and destruction, change notification, typed
 * access by node kind, searches up the parent chain, IS connections, and moving nodes between
 * parents. Nearly all of it rests on m_pParent and m_nNodeKind, the latter deciding which
 * static_cast is allowed. A Transform group may carry one linked node, and the two are largely
 * treated as a unit: changes, attaching and detaching on the carried node act through its
 * Transform. Parent links and children lists are separate records, so code that alters one must
 * keep the other in step.
 */
#include "studio/scene/node_base.h"

#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

// CNode__ gets run-time class data only, enough for the IsKindOf tests below but not for creation
// from an archive.
IMPLEMENT_SERIAL(CIsConnect, CObject, 1)
IMPLEMENT_DYNAMIC(CNode__, CObject)

CNode__::CNode__() = default;

// The new node records newParent but is not entered in that parent's children list; the caller
// does that. The serial is taken over unchanged, so source and copy share it. The change target,
// the derived node and the embedded children are not copied.
CNode__::CNode__(const CNode__* source, CNode__* newParent, int copyFlags) : CObject() {
  m_strDefName = source->m_strDefName;
  m_nNodeKind = source->m_nNodeKind;
  m_nSerial = source->m_nSerial;
  m_nSpareSerial = source->m_nSpareSerial;
  m_nCategory = source->m_nCategory;
  m_nFlags = source->m_nFlags;
  m_strContainerField = source->m_strContainerField;
  SetLocalFile(source->GetLocalFile());
  m_nFlags2 = source->m_nFlags2;
  // Bit 2 of copyFlags leaves the USE target out: flags of 3 skip it, flags of 1 keep it.
  if (!(copyFlags & 2)) m_pUseTarget = source->m_pUseTarget;
  if (source->m_pIsList) {
    // The records are duplicated, not shared, because each node's destructor deletes its own.
    m_pIsList = CopyIsConnectList(source->m_pIsList, nullptr);
  }
  if (source->m_pMetadata) m_pMetadata = CloneNode(source->m_pMetadata, this, copyFlags);
  m_pParent = newParent;
  // The flag is set directly, so that making a copy sends no change notification up to newParent.
  m_bModified = 1;
}

const CString& CNode__::EmptyText() {
  static const CString empty;
  return empty;
}

const CObList& CNode__::EmptyList() {
  static const CObList empty(4);
  return empty;
}

// The block size counts only in the call that makes the list; later calls return the existing list
// whatever they pass.
CObList& CNode__::EmbeddedChildren(int blockSize) {
  if (!m_pEmbeddedChildren) m_pEmbeddedChildren = std::make_unique<CObList>(blockSize);
  return *m_pEmbeddedChildren;
}

// This makes the part on first use. The setters below therefore test m_pTexts first, so a node
// with nothing to keep does not allocate it.
CNode__::RareTexts& CNode__::Texts() {
  if (!m_pTexts) m_pTexts = std::make_unique<RareTexts>();
  return *m_pTexts;
}

// Setting an empty text where none is kept leaves the part unmade: both
// read back as empty.
void CNode__::SetWrittenTypeName(const char* typeName) {
  if (m_pTexts || (typeName && *typeName)) Texts().m_strWrittenTypeName = typeName;
}

void CNode__::SetLocalFile(const CString& file) {
  if (m_pTexts || !file.IsEmpty()) Texts().m_strLocalFile = file;
}

void CNode__::SetExportName(const CString& name) {
  if (m_pTexts || !name.IsEmpty()) Texts().m_strExportName = name;
}

// Once the part exists a null target is stored too, which is how an earlier target is cleared.
// SetDerivedNode works the same way.
void CNode__::SetChangeTarget(CNode__* target) {
  if (m_pTexts || target) Texts().m_pChangeTarget = target;
}

void CNode__::SetDerivedNode(CNode__* node) {
  if (m_pTexts || node) Texts().m_pDerivedNode = node;
}

// The node owns its IS records, its derived node and its metadata. Whatever should outlive it has
// to be unlinked beforehand, as DetachFromParent does for metadata.
CNode__::~CNode__() {
  // A Transform group leaves its parent's children list in CGroup's
  // destructor, the last step before this one, while its subtype still exists.
  if (m_pIsList) {
    while (!m_pIsList->IsEmpty()) delete m_pIsList->RemoveTail();
    delete m_pIsList;
    m_pIsList = nullptr;
  }
  if (CNode__* derived = GetDerivedNode()) {
    // The parent link is cleared before the delete, so the derived node's destructor cannot reach
    // back into this half-destroyed node.
    derived->SetParent(nullptr);
    delete derived;
    SetDerivedNode(nullptr);
  }
  delete m_pMetadata;
  m_pMetadata = nullptr;
  // RemoveAll drops the entries without deleting them, since this list does not own the children.
  if (m_pEmbeddedChildren) m_pEmbeddedChildren->RemoveAll();
}


// The base node has no children to add and answers 0. Passing clear as false leaves what the list
// already holds.
int CNode__::CollectChildren(CObList& list, bool clear) {
  if (clear) list.RemoveAll();
  return 0;
}

// Marks the PROTO instances and bodies above the node: an instance is marked
// itself, a declaration through its body, whose PROTO name is entered in the
// application's table of changed PROTOs.
void CNode__::MarkEnclosingProtosChanged(bool includeSelf) {
  // The walk does not stop at the first hit, so with nested PROTOs the outer ones are marked as
  // well.
  for (CNode__* node = this; node; node = node->m_pParent) {
    CGenericNode* generic = node->AsGenericNode();
    if (!generic) continue;
    // Both names looked for begin with a P: other types need no compare.
    if (generic->m_strNodeType[0] != 'P') continue;
    if (generic->m_strNodeType == "ProtoInstance") {
      generic->m_bProtoChanged = 1;
      continue;
    }
    // This test comes after the one for instances, so includeSelf matters only for a declaration:
    // an instance is marked even when it is the starting node.
    if (node == this && !includeSelf) continue;
    if (generic->m_strNodeType != "ProtoDeclare") continue;
    if (CGenericNode* body = generic->FindChildOfType("ProtoBody", false)) body->m_bProtoChanged = 1;
    CString name = generic->GetFieldValueText("name");
    // A declaration without a name still has its body marked, but there is nothing to enter in the
    // table.
    if (!name.IsEmpty())
      if (CStudioApp* app = CStudioApp::Get()) app->RegisterProtoName(name);
  }
}

// The change notification climbs from a node to the Transform group that
// carries it, or stops at a free child node or a material. On the way, a node
// inside an Appearance (a texture, a texture transform) enters that Appearance
// in the application's table of changed appearances.
void CNode__::SetModified(int changed) {
  // Callers may pass the outcome of a comparison straight in, as SetFlagBits does; 0 ends the call
  // without effect.
  if (!changed) return;
  if (m_nNodeKind == kNodeMaterial) {
    m_bModified = 1;
    return;
  }
  // A Transform that carries no node (as the readers keep a Transform with
  // its children) is an object of its own, as a plain group is.
  if (IsFreeChildNode() || (IsTransformGroup() && !GetLinkedNode())) {
    m_bModified = 1;
    MarkEnclosingProtosChanged(false);
    return;
  }
  if (m_nNodeKind == kNodeGroup) {
    if (CNode__* linked = GetLinkedNode()) {
      // The Transform's own change target comes first, then that of the carried node, and only
      // without either is the carried node itself marked.
      if (CNode__* target = GetChangeTarget()) {
        target->SetModified(1);
      } else if (CNode__* linkedTarget = linked->GetChangeTarget()) {
        linkedTarget->SetModified(1);
      } else {
        // The flag is set here instead of calling SetModified on the carried node, which is not a
        // free child and would climb back to this Transform without end.
        linked->m_bModified = 1;
        linked->MarkEnclosingProtosChanged(false);
      }
      return;
    }
  }
  // A node that has no parent and met none of the cases above is left unmarked.
  if (!m_pParent) return;
  if (CNode__* appearance = GetEnclosingAppearance())
    if (CStudioApp* app = CStudioApp::Get()) app->MarkAppearanceChanged(appearance);
  m_pParent->SetModified(1);
}

// The cast relies on the kind alone, with no run-time check, so a node's kind must always match
// its class. The other kind-based accessors below depend on the same rule.
CGenericNode* CNode__::AsGenericNode() {
  return m_nNodeKind == kNodeGeneric ? static_cast<CGenericNode*>(this) : nullptr;
}

CNode__* CNode__::AsGeometry() {
  // Geometry classes are those of the geometry kinds.
  switch (m_nNodeKind) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
    case 27: case 29: case 32: case 33: case 34:
      return this;
    default:
      return nullptr;
  }
}

// The type name must match exactly; a null name gives null.
CGenericNode* CNode__::AsGenericNodeOfType(const char* typeName) {
  CGenericNode* generic = AsGenericNode();
  return generic && typeName && generic->m_strNodeType == typeName ? generic : nullptr;
}

CNode__* CNode__::GetRefTarget() { return m_nNodeKind == kNodeRef ? static_cast<CRef*>(this)->m_pTarget : nullptr; }

CNode__* CNode__::GetShapeGeometry() { return m_nNodeKind == kNodeShape ? static_cast<CShape*>(this)->m_pGeometry : nullptr; }

// The result is 0 both for a node that is no Shape and for a Shape without geometry.
int CNode__::GetShapeGeometryKind() {
  CNode__* geometry = GetShapeGeometry();
  return geometry ? geometry->m_nNodeKind : 0;
}

bool CNode__::IsExtrusionFamilyShape() {
  const int kind = GetShapeGeometryKind();
  return kind >= 5 && kind <= 8;
}

CTextureTransform* CNode__::GetShapeTextureTransform() {
  CAppearance* appearance = m_nNodeKind == kNodeShape ? static_cast<CShape*>(this)->m_pAppearance : nullptr;
  return appearance ? appearance->GetCurrentTextureTransform() : nullptr;
}

CGroup* CNode__::AsGroup() { return m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(this) : nullptr; }

int CNode__::GetGroupSubtype() { return m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(this)->m_nSubtype : 0; }

CNode__* CNode__::GetLinkedNode() { return m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(this)->m_pLinkedNode : nullptr; }

// The result is never null: a node that carries nothing, or is no group, answers itself.
CNode__* CNode__::ResolveLinkedNode() {
  CNode__* linked = GetLinkedNode();
  return linked ? linked : this;
}

CGroup* CNode__::AsLODOrSwitch() {
  int s = GetGroupSubtype();
  // The kind is tested as well, because GetGroupSubtype answers 0 for a node that is no group.
  return m_nNodeKind == kNodeGroup && (s == kGroupLOD || s == kGroupSwitch) ? AsGroup() : nullptr;
}

bool CNode__::IsCADGroup() {
  int s = GetGroupSubtype();
  // This is a range test, so the CAD subtypes must keep neighbouring values, with
  // kGroupCADAssembly lowest and kGroupCADPart highest.
  return m_nNodeKind == kNodeGroup && s >= kGroupCADAssembly && s <= kGroupCADPart;
}

CGroup* CNode__::AsCADFace() { return IsGroupOfSubtype(kGroupCADFace) ? AsGroup() : nullptr; }
CGroup* CNode__::AsCADLayer() { return IsGroupOfSubtype(kGroupCADLayer) ? AsGroup() : nullptr; }
CGroup* CNode__::AsCADPart() { return IsGroupOfSubtype(kGroupCADPart) ? AsGroup() : nullptr; }

// Unless strict, a group that is not a Transform also answers with the nearest Transform above it,
// if that one is a joint. A Transform that is no joint itself gives null, and so does a node that
// is no group, even below a joint.
CHAnimJoint* CNode__::AsHAnimJoint(bool strict) {
  if (m_nNodeKind != kNodeGroup) return nullptr;
  if (IsKindOf(RUNTIME_CLASS(CHAnimJoint))) return static_cast<CHAnimJoint*>(this);
  if (!strict && !IsTransformGroup()) {
    CGroup* t = FindTransform();
    if (t && t->IsKindOf(RUNTIME_CLASS(CHAnimJoint))) return static_cast<CHAnimJoint*>(t);
  }
  return nullptr;
}

CHAnimHumanoid* CNode__::AsHAnimHumanoid(bool strict) {
  if (m_nNodeKind != kNodeGroup) return nullptr;
  if (IsKindOf(RUNTIME_CLASS(CHAnimHumanoid))) return static_cast<CHAnimHumanoid*>(this);
  if (!strict && !IsTransformGroup()) {
    CGroup* t = FindTransform();
    if (t && t->IsKindOf(RUNTIME_CLASS(CHAnimHumanoid))) return static_cast<CHAnimHumanoid*>(t);
  }
  return nullptr;
}

// The search runs the other way from AsHAnimJoint: here the segment is the carried node, and
// unless strict its Transform is accepted too. The result is then the Transform, not the segment,
// so ResolveLinkedNode is needed to reach the segment.
CGroup* CNode__::AsHAnimSegment(bool strict) {
  if (m_nNodeKind != kNodeGroup) return nullptr;
  if (IsKindOf(RUNTIME_CLASS(CHAnimSegment))) return AsGroup();
  CNode__* linked = GetLinkedNode();
  if (!strict && IsTransformGroup() && linked && linked->IsKindOf(RUNTIME_CLASS(CHAnimSegment))) return AsGroup();
  return nullptr;
}

CGroup* CNode__::AsHAnimSite(bool strict) {
  if (m_nNodeKind != kNodeGroup) return nullptr;
  if (IsKindOf(RUNTIME_CLASS(CHAnimSite))) return AsGroup();
  CNode__* linked = GetLinkedNode();
  if (!strict && IsTransformGroup() && linked && linked->IsKindOf(RUNTIME_CLASS(CHAnimSite))) return AsGroup();
  return nullptr;
}

// The first match decides. Joints come first, so without strict a segment below a joint's
// Transform answers with that joint.
CGroup* CNode__::AsHAnimNode(bool strict) {
  if (CGroup* g = AsHAnimJoint(strict)) return g;
  if (CGroup* g = AsHAnimSite(strict)) return g;
  if (CGroup* g = AsHAnimHumanoid(strict)) return g;
  return AsHAnimSegment(strict);
}

// A node counts as lying in its own subtree; a null node or a null ancestor gives false.
bool CNode__::IsInSubtreeOf(const CNode__* node, const CNode__* ancestor) {
  for (const CNode__* n = node; n; n = n->m_pParent)
    if (n == ancestor) return true;
  return false;
}

// The walk begins at the node itself, so its own flag counts as much as one on a parent.
bool CNode__::IsHiddenInherited(const CNode__* node) {
  for (const CNode__* n = node; n; n = n->m_pParent)
    if (n->m_nFlags & kNodeFlagHidden) return true;
  return false;
}

bool CNode__::IsWireframeInherited(const CNode__* node) {
  for (const CNode__* n = node; n; n = n->m_pParent)
    if (n->m_nFlags & kNodeFlagWireframe) return true;
  return false;
}

// A Transform answers itself. Otherwise the walk climbs through Shapes, Appearances and plain
// groups to the nearest Transform, so a texture in a Shape finds the one carrying the Shape.
CGroup* CNode__::FindTransform() {
  if (IsTransformGroup()) return AsGroup();
  CNode__* current = this;
  for (;;) {
    CNode__* parent = current->m_pParent;
    if (!parent || parent->m_nNodeKind == kNodeGeneric) return nullptr;
    // A generic node has a Transform only when that is its direct parent; it does not take one
    // from further up.
    if (current->m_nNodeKind == kNodeGeneric && !parent->IsTransformGroup()) return nullptr;
    current = parent;
    if (current->IsTransformGroup()) return current->AsGroup();
  }
}

// Just one Transform is skipped, so the result may itself be a Transform, or null at the top.
CNode__* CNode__::GetParentSkippingTransform() {
  if (m_pParent && m_pParent->IsTransformGroup()) return m_pParent->m_pParent;
  return m_pParent;
}

// Null is returned when no Transform is found, and also when the Transform's parent is missing or
// is no group, such as a generic node.
CGroup* CNode__::GetOwnerGroup() {
  CGroup* t = FindTransform();
  return t && t->m_pParent ? t->m_pParent->AsGroup() : nullptr;
}

CGroup* CNode__::GetOwnerGroupTransform() {
  CGroup* owner = GetOwnerGroup();
  return owner ? owner->FindTransform() : nullptr;
}

bool CNode__::IsFreeChildNode() {
  // A node is carried only by the Transform whose linked node it is; any
  // other child of a Transform (as the readers keep a Transform's children)
  // stands among its siblings as a group's child does.
  return IsChildNode() && !IsTransformGroup() &&
         (!m_pParent || !m_pParent->IsTransformGroup() || m_pParent->GetLinkedNode() != this);
}

CNode__* CNode__::FindAcceptingAncestor() {
  for (CNode__* n = this; n; n = n->m_pParent)
    if (n->CanAddChild()) return n;
  return nullptr;
}

// The search starts at the node itself and returns the nearest declaration, so an inner PROTO
// hides the outer one.
CGenericNode* CNode__::FindEnclosingProtoDeclare(bool includeExtern) {
  for (CNode__* n = this; n; n = n->m_pParent) {
    if (CGenericNode* g = n->AsGenericNodeOfType("ProtoDeclare")) return g;
    if (includeExtern)
      if (CGenericNode* g = n->AsGenericNodeOfType("ExternProtoDeclare")) return g;
  }
  return nullptr;
}

CGroup* CNode__::FindEnclosingLayer() {
  for (CNode__* n = this; n; n = n->m_pParent)
    if (n->IsLayer2D() || n->IsLayer3D()) return n->AsGroup();
  return nullptr;
}

CNode__* CNode__::FindEnclosingLayeringNode() {
  for (CNode__* n = this; n; n = n->m_pParent)
    if (n->AsGenericNode() || n->IsLayeringGroup()) return n;
  return nullptr;
}

// A Transform answers with the node it carries, or itself if it carries none; any other node
// climbs to the first one that can stand as a child.
CNode__* CNode__::FindChildLevelNode() {
  if (IsTransformGroup()) return ResolveLinkedNode();
  for (CNode__* n = this; n; n = n->m_pParent)
    if (n->IsChildNode()) return n;
  return nullptr;
}

// The list is read from its tail, so if a field was connected twice the later record wins. When
// nothing is found interfaceField keeps its old value.
bool CNode__::LookupIsConnection(const char* fieldName, CString& interfaceField) {
  if (!m_pIsList || !fieldName || !*fieldName) return false;
  for (POSITION pos = m_pIsList->GetTailPosition(); pos;) {
    auto* record = static_cast<CIsConnect*>(m_pIsList->GetPrev(pos));
    if (record->m_strNodeField == fieldName) {
      interfaceField = record->m_strProtoField;
      return true;
    }
  }
  return false;
}

bool CNode__::SetFlagBits(std::uint32_t& flagWord, std::uint32_t mask, bool set) {
  bool changed;
  if (set) {
    // The old state must be read before the word is written. Setting mask 4 in a word that is
    // already 4 gives false, and SetModified then does nothing.
    changed = (flagWord & mask) == 0;
    flagWord |= mask;
  } else {
    changed = (flagWord & mask) != 0;
    flagWord &= ~mask;
  }
  SetModified(changed);
  return changed;
}

// The returned record belongs to m_pIsList, so the caller may fill it in but must not delete it.
// An existing record for the same field is not looked for.
CIsConnect* CNode__::AddIsConnection(const char* nodeField, const char* protoField) {
  SetModified(1);
  return AddIsConnect(m_pIsList, nodeField, protoField);
}

namespace {
const char* const kTransformSyncFields[4] = {"translation", "rotation", "scale", "center"};
}  // namespace

bool CIsConnect::IsTransformField() const {
  for (const char* name : kTransformSyncFields)
    if (m_strNodeField == name) return true;
  return false;
}

// This getter also writes: a sync value left on a record for any other field is reset to 0 for
// good.
int CIsConnect::CheckTransformSync() {
  if (!IsTransformField()) m_nTransformSync = 0;
  return m_nTransformSync;
}

// The copies are appended in source order to what the destination already holds. With a null
// destination a new list is made, which the caller then owns; a null source returns the
// destination as it is, possibly null.
CObList* CopyIsConnectList(const CObList* source, CObList* destination) {
  if (!source) return destination;
  if (!destination) destination = new CObList(10);
  for (POSITION pos = source->GetHeadPosition(); pos;)
    destination->AddTail(new CIsConnect(*static_cast<const CIsConnect*>(source->GetNext(pos))));
  return destination;
}

CIsConnect* AddIsConnect(CObList*& list, const char* nodeField, const char* protoField) {
  auto* record = new CIsConnect(nodeField, protoField);
  AppendIsConnect(list, record);
  return record;
}

// The list pointer is a reference, so a list made here is stored in the caller's own variable. The
// list takes over the record.
void AppendIsConnect(CObList*& list, CIsConnect* record) {
  if (!list) list = new CObList(10);
  list->AddTail(record);
}

// What moves is the enclosing Transform or free child, so calling this on a carried Shape moves
// its Transform. The old parent's list is not touched, so DetachFromParent has to come first or
// the node ends up in two lists.
void CNode__::AttachToParent(CNode__* target) {
  CNode__* node = this;
  while (node && !node->IsTransformGroup() && !node->IsFreeChildNode()) node = node->m_pParent;
  if (!node) return;
  for (CNode__* t = target; t; t = t->m_pParent) {
    // A target Transform stands for the group it carries. If it carries a Shape, the Shape can
    // take no children here and the search goes on upwards; with no holder found the node stays
    // where it was.
    CNode__* resolved = t->ResolveLinkedNode();
    if (CGroup* group = resolved->AsGroup()) {
      group->m_Children.AddTail(node);
      node->SetParent(group);
      return;
    }
    if (CGenericNode* generic = resolved->AsGenericNode()) {
      generic->AddChildNode(node);
      node->SetParent(generic);
      return;
    }
  }
}

void CNode__::DetachFromParent() {
  // Metadata hangs on its parent by a member list or a single link, not a children list, so it
  // must be dealt with before the walk below.
  if (m_nNodeKind == kNodeMetadata) {
    if (!m_pParent) return;
    // A member of a metadata set leaves the set's owned member list, so that
    // the set no longer deletes it; metadata attached to a node leaves the
    // node's metadata link.
    POSITION member = nullptr;
    if (m_pParent->m_nNodeKind == kNodeMetadata && m_pParent->IsKindOf(RUNTIME_CLASS(CMetadata)))
      member = static_cast<CMetadata*>(m_pParent)->m_Members.Find(this);
    if (member)
      static_cast<CMetadata*>(m_pParent)->m_Members.RemoveAt(member);
    else if (m_pParent->m_pMetadata == this)
      m_pParent->SetMetadata(nullptr);
    m_pParent = nullptr;
    return;
  }
  for (CNode__* node = this; node; node = node->m_pParent) {
    // A child of a Transform that does not carry it (as the readers keep a
    // Transform with its children) leaves that Transform's list alone; the
    // Transform and its other children stay where they are.
    if (CNode__* holder = node->m_pParent; holder && holder->IsTransformGroup() && holder->GetLinkedNode() != node) {
      if (CGroup* group = holder->AsGroup())
        if (POSITION pos = group->m_Children.Find(node)) group->m_Children.RemoveAt(pos);
      node->m_pParent = nullptr;
      return;
    }
    // Other nodes pass the request up to their parent, so detaching a carried Shape takes out the
    // Transform together with the Shape, matching AttachToParent.
    if (node->m_nNodeKind != kNodeGeneric && !node->IsTransformGroup()) continue;
    CNode__* parent = node->m_pParent;
    if (!parent) return;
    if (CGenericNode* generic = parent->AsGenericNode()) {
      generic->RemoveChildNode(node);
    } else if (CGroup* group = parent->AsGroup(); group && !group->IsTransformGroup()) {
      if (POSITION pos = group->m_Children.Find(node)) group->m_Children.RemoveAt(pos);
    }
    // The node is only unlinked, not deleted; from here on the caller has to keep or delete it.
    node->m_pParent = nullptr;
    return;
  }
}

// An index outside the list gives null, so callers need no range check of their own.
CObject* ObListGetAt(CObList& list, INT_PTR index) {
  if (list.IsEmpty() || index < 0 || index >= list.GetCount()) return nullptr;
  return list.GetAt(list.FindIndex(index));
}

// The entries must be CNode__ objects, as the cast is unchecked. On failure positionOut is not
// written, so the returned pointer has to be tested before the position is used.
CNode__* ListGetAtIndex(CObList& list, INT_PTR index, POSITION* positionOut) {
  if (list.IsEmpty() || index < 0 || index >= list.GetCount()) return nullptr;
  POSITION pos = list.GetHeadPosition();
  // GetNext moves pos on by one entry each time, so index 2 takes two steps from the head and
  // index 0 none.
  for (INT_PTR i = 0; i < index; ++i) list.GetNext(pos);
  if (positionOut) *positionOut = pos;
  return static_cast<CNode__*>(list.GetAt(pos));
}
