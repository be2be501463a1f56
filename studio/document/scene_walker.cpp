/*
 * Walks the scene graph depth first, parents before children, and runs one numbered operation at
 * each node it reaches. Walk picks the start and skips walks that could change nothing, Visit
 * decides what is entered below a node, and Act holds the operations. An operation's inputs and
 * results share the walker's members, so a caller sets them after construction and reads them
 * after Walk. References between nodes pass through ForEachReference, which hands out the holding
 * field itself, so one enumeration serves counting, replacing and conversion. Such a field holds
 * either a pointer or a serial number, and the nodes must be numbered before pointers are turned
 * into numbers.
 */
#include "studio/document/scene_walker.h"
#include "studio/document/node_places.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/gl_name_queue.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/numeric.h"
#include "studio/scene/part_items.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// Nine values of the 3x3 part come first and the translation takes the last three, which is why
// the joint code below reads a position at offset 9.
const double kIdentity12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A reference field that holds a node (not a number awaiting resolution).
CNode__* Real(CNode__* ref) { return ref && !IsSerialRef(ref) ? ref : nullptr; }
// The same for a material field, tested before any class conversion.
CMaterial* RealMaterial(CMaterial* ref) { return ref && !IsSerialRef(static_cast<const void*>(ref)) ? ref : nullptr; }

// The integer kind is compared first, so a node of another kind is turned away without the slower
// class test; the class test then makes the static_cast valid. Null gives null, which lets callers
// pass an unchecked node. The sensor, route, reference and shape variants work the same way.
CTProc* AsAnimation(CNode__* node) {
  return node && node->m_nNodeKind == kNodeTProc && node->IsKindOf(RUNTIME_CLASS(CTProc)) ? static_cast<CTProc*>(node)
                                                                                         : nullptr;
}
CSensor* AsSensor(CNode__* node) {
  return node && node->m_nNodeKind == kNodeSensor && node->IsKindOf(RUNTIME_CLASS(CSensor))
             ? static_cast<CSensor*>(node)
             : nullptr;
}
CRoute* AsRouteNode(CNode__* node) {
  return node && node->m_nNodeKind == kNodeRoute && node->IsKindOf(RUNTIME_CLASS(CRoute)) ? static_cast<CRoute*>(node)
                                                                                        : nullptr;
}
CRef* AsRefNode(CNode__* node) {
  return node && node->m_nNodeKind == kNodeRef && node->IsKindOf(RUNTIME_CLASS(CRef)) ? static_cast<CRef*>(node)
                                                                                    : nullptr;
}

// The containerField that the X3D node catalogue gives the node's element;
// a node the catalogue does not know keeps its own, and a node without one
// is a child node.
CString DefaultContainerFieldOf(CNode__* node) {
  CString type;
  node->GetTypeName(type, 1);
  CString field;
  // Without a running application or a type name the catalogue cannot be asked, and the two
  // fallbacks below decide.
  if (CStudioApp* app = CStudioApp::Get(); app && !type.IsEmpty()) field = app->GetFieldDefault(type, "containerField");
  if (field.IsEmpty()) field = node->m_strContainerField;
  if (field.IsEmpty()) field = "children";
  return field;
}

// Removes the behaviour entries whose target is gone.
void PurgeDeadTriggers(CObList& triggers) {
  for (POSITION pos = triggers.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the entry is judged, so the kept position can be removed without
    // losing the place in the list.
    POSITION at = pos;
    auto* trigger = static_cast<CTrigger*>(triggers.GetNext(pos));
    // Null entries go as well as entries without a target. After the purge each remaining entry
    // can be dereferenced untested, which ForEachReference and ActDependants do.
    if (!trigger || !trigger->m_pTarget) {
      triggers.RemoveAt(at);
      delete trigger;
    }
  }
}

// Extern declarations count too. Visit uses the answer to leave out a declaration with everything
// below it when m_includeProtoDecls is off.
bool IsProtoDeclaration(CNode__* node) {
  CGenericNode* generic = node->AsGenericNode();
  return generic && (generic->m_strNodeType == "ProtoDeclare" || generic->m_strNodeType == "ExternProtoDeclare");
}

// The part entries of a node (the node itself among them). Until a node class
// enumerates its parts, the node itself is its only entry.
template <typename Fn>
void ForEachPart(CVrmlDocData* doc, CNode__* node, Fn fn, std::int32_t flags = CNodeListItem::kListEveryPart) {
  if (flags & CNodeListItem::kListEveryPart) {
    // Every part is listed whatever the node's values, so one enumeration
    // gives the entries that asking index by index would.
    std::vector<CNode__*> parts;
    parts.reserve(12);
    CNodeListItem item(doc, flags);
    item.m_pCollected = &parts;
    node->GetChildAt(0, &item);
    // A class that enumerates no parts leaves the list empty. The node then stands for itself, so
    // that its own m_pUseTarget is still seen by the reference enumeration.
    if (parts.empty()) {
      fn(node);
      return;
    }
    for (CNode__* part : parts)
      if (part) fn(part);
    return;
  }
  // Without the every-part flag the entries are asked for by index until GetChildAt refuses one.
  // An index that is accepted but yields no node is passed over, yet it still counts as an
  // enumeration and so rules out the fallback to the node itself.
  bool any = false;
  for (int i = 0;; ++i) {
    CNodeListItem item(doc, flags);
    if (!node->GetChildAt(i, &item)) break;
    any = true;
    if (item.m_pNode) fn(item.m_pNode);
  }
  if (!any) fn(node);
}

// The kinds of node reference a visited node holds.
enum class RefKind { PartUse, RefTarget, RouteFrom, RouteTo, KeyNode, TriggerTarget };

// Every node reference held by the visited node, as a field to read or
// replace. Dead behaviour entries of an animation are purged between its key
// data and its behaviour entries.
template <typename Fn>
void ForEachReference(CVrmlDocData* doc, CNode__* node, Fn fn, bool purge = true) {
  // fn gets the field by reference, so assigning to it changes the holder. For a USE the third
  // argument is the part that holds it, for the other kinds it is the visited node. Empty USE
  // fields are left out here, but route ends, reference targets, key nodes and trigger targets may
  // arrive null or as serial numbers, so callbacks test them, usually through Real.
  ForEachPart(doc, node, [&](CNode__* part) {
    if (part->m_pUseTarget) fn(part->m_pUseTarget, RefKind::PartUse, part);
  });
  if (CRef* ref = AsRefNode(node)) fn(ref->m_pTarget, RefKind::RefTarget, node);
  if (CRoute* route = AsRouteNode(node)) {
    fn(route->m_pFromNode, RefKind::RouteFrom, node);
    fn(route->m_pToNode, RefKind::RouteTo, node);
  }
  if (CTProc* anim = AsAnimation(node)) {
    for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;)
      if (auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos))) fn(keys->m_pNode, RefKind::KeyNode, node);
    // Purging deletes entries from the document, so a walk that should leave the lists as they are
    // passes purge as false. A sensor's entries are not purged in either case.
    if (purge) PurgeDeadTriggers(anim->m_Triggers);
    for (POSITION pos = anim->m_Triggers.GetHeadPosition(); pos;)
      fn(static_cast<CTrigger*>(anim->m_Triggers.GetNext(pos))->m_pTarget, RefKind::TriggerTarget, node);
  }
  if (CSensor* sensor = AsSensor(node)) {
    for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;)
      fn(static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos))->m_pTarget, RefKind::TriggerTarget, node);
  }
}

CShape* AsShapeNode(CNode__* node) {
  return node && node->m_nNodeKind == kNodeShape && node->IsKindOf(RUNTIME_CLASS(CShape)) ? static_cast<CShape*>(node)
                                                                                        : nullptr;
}

// The appearance of a shape, null for other nodes.
CAppearance* AppearanceOf(CNode__* node) {
  CShape* shape = AsShapeNode(node);
  return shape ? shape->m_pAppearance : nullptr;
}

// The geometry kind of a shape's geometry (or of the node when it is a
// geometry); 0 when there is none.
int GeometryKindOf(CNode__* node) {
  // A node that is no shape is taken as the geometry itself. A shape without geometry ends with
  // null here and gives 0, so a nonzero answer also proves that the geometry pointer is set.
  CNode__* geometry = node;
  if (CShape* shape = AsShapeNode(node)) geometry = shape->m_pGeometry;
  return geometry && geometry->AsGeometry() ? geometry->m_nNodeKind : 0;
}

// The node must not be null. A node without a parent is its own top, so a detached tree, such as a
// fresh copy, is searched within itself and not within the document.
CNode__* TopmostAncestor(CNode__* node) {
  while (node->GetParent()) node = node->GetParent();
  return node;
}

bool DigitsOnly(const char* text) {
  // Empty text is no number. Signs and blanks fail in the loop, so text that passes can be given
  // to strtol without a check of where it stopped.
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// True when a walk whose only action is a document step, guarded by `
// inherited` (the step is not declared again by CVrmlDoc), would change
// nothing: without a document, or for a document whose class is CVrmlDocData
// or CVrmlDoc itself, whose step is the empty one of CVrmlDocData. A class
// derived from the document may fill the step in, so its walks run.
bool WalkerDocStepIsEmpty(const CVrmlDocData* doc, bool inherited) {
  if (!doc) return true;
  const std::type_info& type = typeid(*doc);
  return type == typeid(CVrmlDocData) || (inherited && type == typeid(CVrmlDoc));
}

// Which node-holding field class a field of a generic node is: 1 for a
// CNodeField, 2 for a CNodeArrayField, 0 for every other. The answer depends
// on the class alone, so it is kept per class and the base-class chain is
// followed once per class instead of twice for every field of every walk.
int WalkerFieldNodeKind(CObject* field) {
  struct Entry {
    const CRuntimeClass* cls;
    int kind;
  };
  // One table per thread, so no lock is needed. The entries start with a null class, which no
  // field's class equals, so the first question for a slot is always worked out.
  thread_local Entry cache[32] = {};
  const CRuntimeClass* cls = field->GetRuntimeClass();
  // The low four address bits are dropped and the next five choose one of 32 slots: a class at
  // 0x1230 gives 0x123, and 0x123 & 31 is slot 3. Two classes may share a slot; the comparison of
  // cls below then makes them replace each other instead of giving a wrong kind.
  Entry& entry = cache[(reinterpret_cast<std::uintptr_t>(cls) >> 4) & 31];
  if (entry.cls != cls) {
    entry.kind = cls->IsDerivedFrom(RUNTIME_CLASS(CNodeField)) ? 1 : cls->IsDerivedFrom(RUNTIME_CLASS(CNodeArrayField)) ? 2 : 0;
    entry.cls = cls;
  }
  return entry.kind;
}

template <typename DocStep, typename DataStep>
constexpr bool WalkerStepInherited(DocStep, DataStep) {
  // The address of an inherited member function has the type of a pointer to a member of the base
  // class. Both types are therefore equal exactly when the step is not declared again with its own
  // type in CVrmlDoc, and the compiler can settle the question without a call.
  return std::is_same_v<DocStep, DataStep>;
}

}  // namespace

SceneWalkerHooks& GetSceneWalkerHooks() {
  // A local static is built at the first call, so hooks can be set during start-up in whatever
  // order. Hooks left unset are tested before each call in Visit and Act, and then do nothing.
  static SceneWalkerHooks hooks;
  return hooks;
}

CWalkJointRecord::CWalkJointRecord(std::int32_t number, CNode__* joint, const double* point)
    : m_pJoint(joint), m_nNumber(number) {
  // The coordinates are copied, not pointed to, because ActJointRecord overwrites the matrix they
  // come from right after it has made the record.
  for (int i = 0; i < 3; ++i) m_Point[i] = point[i];
}

CSceneWalker::CSceneWalker(CVrmlDocData* document, SceneWalkOp op, std::intptr_t arg)
    : CSceneWalker(document, static_cast<int>(op), arg) {}

CSceneWalker::CSceneWalker(CVrmlDocData* document, int op, std::intptr_t arg) { Init(document, op, arg); }

CSceneWalker::~CSceneWalker() = default;

// Puts the walker into its starting state. Since the inputs are reset here, a caller sets m_flags,
// m_text, m_list and the like after construction, as FindFirstNodeOfKind does.
void CSceneWalker::Init(CVrmlDocData* document, int op, std::intptr_t arg) {
  m_stop = 0;
  m_op = op;
  m_noDescent = 0;
  // FindNode, SetUpLights and FindLight also enter the targets of reference nodes.
  // FindNodeWithoutRefs shares the action of FindNode and differs from it in this switch alone.
  m_followRefs = (op == 2 || op == 7 || op == 29) ? 1 : 0;
  m_arg = arg;
  m_node = nullptr;
  m_result = 0;
  // Numbering starts at 1 because 0 stands for a node without a number.
  m_value = 1;
  m_found = nullptr;
  m_exclude = nullptr;
  m_flags = 0;
  m_index = 0;
  m_view = nullptr;
  m_level = 0;
  m_tree = nullptr;
  m_doc = document;
  m_list = m_list2 = m_list3 = nullptr;
  m_aux = nullptr;
  m_param1 = m_param2 = nullptr;
  std::memcpy(m_matrix, kIdentity12, sizeof m_matrix);
  m_number = 0.0;
  m_param5 = 0;
  m_walkFields = true;
  // While the document is exporting, internal nodes are left out with everything below them, and
  // Visit leaves out metadata by the same switch. A caller that needs them anyway sets the switch
  // after construction, as DetachFaceSetUses does.
  m_includeInternal = !(document && document->m_bExporting);
  m_includeProtoDecls = true;
  m_collection = nullptr;
  m_map = nullptr;
  m_text.Empty();
  m_text2.Empty();
  m_strings.RemoveAll();
  // The number tables describe the trees as they were when first searched. They belong to one
  // walker, so after a renumbering or a change of the tree a new walker or another Init is needed.
  m_serialTables.clear();
  m_partSerialTables.clear();
}

// Undoes WalkPointersToNumbers. A null node means the document's root. The nodes must still carry
// the numbers they had when the pointers were converted, or references come back null or to
// another node.
int CSceneWalker::WalkNumbersToPointers(CVrmlDocData* document, CNode__* node) {
  CSceneWalker walker(document, SceneWalkOp::NumbersToPointers, 0);
  return walker.Walk(node);
}

// The nodes have to be numbered beforehand: a reference to a node whose number is 0 becomes null
// and cannot be brought back. References to palette materials are the exception, as they use the
// palette position.
int CSceneWalker::WalkPointersToNumbers(CVrmlDocData* document, CNode__* node) {
  CSceneWalker walker(document, SceneWalkOp::PointersToNumbers, 0);
  return walker.Walk(node);
}

CString CSceneWalker::GetFileStatusText(CVrmlDocData*, const char* path) {
  // Paths of worlds may use '\\'; relative ones are taken from the current
  // folder, which the document makes its own folder when it is activated.
  CString local(path ? path : "");
  local.Replace('\\', '/');
  // With an error code exists() reports a failure through its argument instead of throwing, so a
  // path that cannot be examined reads as missing, like an empty one.
  std::error_code error;
  bool exists = !local.IsEmpty() && std::filesystem::exists(local.GetString(), error);
  return exists ? ":    File is Found" : ":    File is Missing";
}

void CSceneWalker::Found(CNode__* node, bool setFound) {
  // Searches whose caller asks just yes or no pass false and leave m_found alone; the result 1 is
  // their answer.
  if (setFound) m_found = node;
  m_result = 1;
  // Visit tests the stop first, so the loops still running in outer calls finish without acting on
  // another node. It stays set, and a later Walk of the same walker returns at once with the first
  // hit.
  m_stop = 1;
}

void CSceneWalker::Collect(CNode__* node) {
  // Without a list the operation still runs but gathers nothing. Repeats are not looked for, so an
  // operation that needs each node once has to test the list itself.
  if (m_list && node) m_list->AddTail(node);
}

namespace {

// The nodes a serial-number search visits, depth-first with children in list
// order (metadata, group children, the node fields of generic nodes).
template <typename Fn>
void VisitSearchOrder(CNode__* top, Fn fn) {
  std::function<void(CNode__*, int)> visit = [&](CNode__* n, int depth) {
    // The depth limit bounds the recursion, so a loop in the links cannot make it run without end.
    if (!n || depth > 100000) return;
    fn(n);
    if (n->m_pMetadata) visit(n->m_pMetadata, depth + 1);
    if (CGroup* g = n->m_nNodeKind == kNodeGroup ? n->AsGroup() : nullptr)
      for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) visit(static_cast<CNode__*>(g->m_Children.GetNext(pos)), depth + 1);
    if (CGenericNode* gen = n->AsGenericNode()) {
      // The fields of a ROUTE are not entered, which matches Visit; both have to agree on this, or
      // a number would be found at a node that the walk does not reach.
      if (gen->m_strNodeType == "ROUTE") return;
      for (POSITION pos = gen->m_Fields.GetHeadPosition(); pos;) {
        CObject* f = gen->m_Fields.GetNext(pos);
        if (auto* single = DYNAMIC_DOWNCAST(CNodeField, f)) visit(single->m_pNode, depth + 1);
        if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, f))
          for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i) visit(static_cast<CNode__*>(array->m_Nodes[i]), depth + 1);
      }
    }
  };
  visit(top, 0);
}

// Whether the node belongs to the owner as one of its parts (a geometry, an
// Appearance, an embedded Coordinate ...), not as a node among the children
// of a group or the node fields of a generic node below it.
bool IsPartOf(CNode__* node, CNode__* owner) {
  // Climbs from the node towards the top. Reaching the owner means yes, while a step up into a
  // group or generic node means the node was a child there and not a part. A Material below a
  // Shape's Appearance is thus part of the Shape, but a Shape in a Group is no part of that Group.
  // A node counts as part of itself.
  for (CNode__* n = node; n; n = n->GetParent()) {
    if (n == owner) return true;
    CNode__* parent = n->GetParent();
    if (parent && (parent->m_nNodeKind == kNodeGroup || parent->m_nNodeKind == kNodeGeneric)) return false;
  }
  return false;
}

// Whether a part entry is one that the part numbering gives a number: not
// the node itself, and not the Transform listed as its carrier.
bool IsNumberedPart(CNode__* node, CNode__* part) { return part && part != node && !part->IsTransformGroup(); }

}  // namespace

CNode__* CSceneWalker::LookUpSerial(CNode__* from, std::int32_t serial, bool parts) {
  CNode__* top = TopmostAncestor(from);
  if (parts) {
    // A node found as the plain search finds it comes first, so that files
    // whose parts carry no numbers of their own resolve as they always did.
    if (CNode__* node = LookUpSerial(from, serial, false)) return node;
    // Parts without a number are not entered in the table, so 0 has no answer here.
    if (serial == 0) return nullptr;
    auto table = m_partSerialTables.find(top);
    if (table == m_partSerialTables.end()) {
      std::unordered_map<std::int32_t, CNode__*> entries;
      VisitSearchOrder(top, [&](CNode__* n) {
        ForEachPart(m_doc, n, [&](CNode__* part) {
          // emplace leaves an existing entry alone: if two parts carry number 7, the one visited
          // first is kept, as in the table of nodes.
          if (IsNumberedPart(n, part) && part->m_nSerial) entries.emplace(part->m_nSerial, part);
        });
      });
      table = m_partSerialTables.emplace(top, std::move(entries)).first;
    }
    auto found = table->second.find(serial);
    return found == table->second.end() ? nullptr : found->second;
  }
  auto it = m_serialTables.find(top);
  if (it == m_serialTables.end()) {
    // The first occurrence is kept, as the search walk would find it.
    std::unordered_map<std::int32_t, CNode__*> table;
    // Nodes are entered by their own number alone; parts such as an Appearance are not visited in
    // this order and need the second table.
    VisitSearchOrder(top, [&](CNode__* n) { table.emplace(n->m_nSerial, n); });
    it = m_serialTables.emplace(top, std::move(table)).first;
  }
  auto found = it->second.find(serial);
  return found == it->second.end() ? nullptr : found->second;
}

bool IsObjectCarrier(CNode__* node) {
  if (!node || !node->IsTransformGroup()) return false;
  auto* group = static_cast<CGroup*>(node);
  // A Transform counts as a carrier while its linked node is its one child. A second child, or a
  // missing link, makes it an ordinary group with a number of its own. The count is tested before
  // GetHead, which needs a list that is not empty.
  return group->m_pLinkedNode && group->m_Children.GetCount() == 1 && group->m_Children.GetHead() == group->m_pLinkedNode;
}

void NumberPartEntries(CVrmlDocData* document, CNode__* node, std::int32_t& counter) {
  if (!node) return;
  // Carriers that a reference names are gathered first and numbered after the parts, so the parts
  // of one node get consecutive numbers. With the counter at 20, two parts get 20 and 21, a
  // carrier named by both ends gets 22, and the counter is left at 23.
  std::vector<CNode__*> named;
  auto name = [&](CNode__* target) {
    // A carrier that already has a number keeps it, so one named from several nodes is numbered at
    // the first of them. NumberNodes sets carriers to 0, which is what makes them eligible here.
    if (target && !IsSerialRef(target) && IsObjectCarrier(target) && target->m_nSerial == 0) named.push_back(target);
  };
  ForEachPart(document, node, [&](CNode__* part) {
    if (IsNumberedPart(node, part)) part->m_nSerial = counter++;
    name(part->m_pUseTarget);
  });
  if (CRef* ref = AsRefNode(node)) name(ref->m_pTarget);
  if (CRoute* route = AsRouteNode(node)) {
    name(route->m_pFromNode);
    name(route->m_pToNode);
  }
  for (CNode__* carrier : named)
    if (carrier->m_nSerial == 0) carrier->m_nSerial = counter++;
}

CNode__* FindPartWithNumber(CVrmlDocData* document, CNode__* node, std::int32_t number) {
  // Part numbers come from a counter that starts at 1, so a smaller number cannot name a part.
  if (!node || number < 1) return nullptr;
  CNode__* found = nullptr;
  ForEachPart(document, node, [&](CNode__* part) {
    // The enumeration cannot be broken off, so the test of found keeps the first match when a
    // number occurs twice.
    if (!found && IsNumberedPart(node, part) && part->m_nSerial == number) found = part;
  });
  return found;
}

bool CSceneWalker::ChangesNothing() const {
  // Lists the operations whose whole effect is a step of the document or a map, so that Walk can
  // spare the traversal when that step is empty. An operation may stand here just as long as its
  // case in Act does nothing else; otherwise its other work would be dropped without notice.
  switch (m_op) {
    case 16:  // ImportFixUp
      return WalkerDocStepIsEmpty(
          m_doc, WalkerStepInherited(&CVrmlDoc::PostImportFixUp, &CVrmlDocData::PostImportFixUp));
    case 87:  // HumanoidPass
      return WalkerDocStepIsEmpty(m_doc, WalkerStepInherited(&CVrmlDoc::HumanoidStep, &CVrmlDocData::HumanoidStep));
    case 156:  // ConvertTimeSensors
      // The document's own step converts only within a conversion run (the
      // walk's argument).
      return WalkerDocStepIsEmpty(
          m_doc, !m_arg || WalkerStepInherited(&CVrmlDoc::TimeSensorStep, &CVrmlDocData::TimeSensorStep));
    case 158:  // MakeFileReferencesRelative
      return WalkerDocStepIsEmpty(m_doc, WalkerStepInherited(&CVrmlDoc::MakeNodeFileReferencesRelative,
                                                             &CVrmlDocData::MakeNodeFileReferencesRelative));
    case 160:  // GenericImportFixUp: a visitor always acts
      return !m_arg && WalkerDocStepIsEmpty(m_doc, WalkerStepInherited(&CVrmlDoc::GenericImportFixUp,
                                                                       &CVrmlDocData::GenericImportFixUp));
    case 166:  // ResolveImportPlaceholders: nothing replaced, nothing to re-point
      return !m_map || static_cast<const CMapPtrToPtr*>(m_map)->IsEmpty();
    case 167:  // ShapeImportFixUp
      return WalkerDocStepIsEmpty(
          m_doc, WalkerStepInherited(&CVrmlDoc::ShapeImportFixUp, &CVrmlDocData::ShapeImportFixUp));
    default:
      return false;
  }
}

int CSceneWalker::Walk(CNode__* node) {
  // A null start means the document's root group, and without a document there is nothing to walk.
  // The returned value is m_result, which by operation is a flag, a count or a set of bits. One
  // walker may be started several times in a row, as FindChildOfType does, and the results then
  // add up.
  if (!node) {
    if (!m_doc) return 0;
    node = reinterpret_cast<CNode__*>(m_doc->m_pRootGroup);
    if (!node) return m_result;
  }
  if (ChangesNothing()) return m_result;
  return Visit(node);
}

int CSceneWalker::Visit(CNode__* node) {
  // The excluded node is left out with its whole subtree, which the search for dependants uses to
  // ignore references from inside the node being deleted.
  if (m_stop || node == m_exclude) return m_result;
  if (!m_includeInternal && (node->m_nFlags2 & kNodeFlag2Internal)) return m_result;
  if (!m_includeProtoDecls && IsProtoDeclaration(node)) return m_result;

  const int level = m_level;
  // Act answers through these two members. They are cleared for each node and copied to locals
  // after Act, because the visits of the children below overwrite them.
  m_skipChildren = false;
  m_restoreMatrix = false;
  // Only the joint-transform walk moves the matrix of the walk.
  const bool savesMatrix = m_op == 99;
  double savedMatrix[12];
  if (savesMatrix) std::memcpy(savedMatrix, m_matrix, sizeof savedMatrix);

  // A false answer ends the visit of this node, and nothing below reads the node again. Unless the
  // operation also called Found, the walk goes on with the siblings.
  if (m_op >= 1 && m_op <= static_cast<int>(SceneWalkOp::VisitEach) && !Act(node)) return m_result;
  const bool skipChildren = m_skipChildren;
  const bool restoreMatrix = m_restoreMatrix;

  if (m_includeInternal && !m_noDescent && !skipChildren) {
    // Metadata comes before the children. A geometry is not visited as a child of its shape, so
    // the shape passes on the geometry's metadata, but just when it has none of its own.
    if (node->m_pMetadata) {
      Visit(node->m_pMetadata);
    } else if (CShape* shape = AsShapeNode(node); shape && shape->m_pGeometry && shape->m_pGeometry->m_pMetadata) {
      Visit(shape->m_pGeometry->m_pMetadata);
    }
  }

  CGroup* group = node->m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(node) : nullptr;
  // A Transform with a linked node lets the walk through even when descent is off or the children
  // are to be skipped, so that the object it carries is still reached.
  if (group && ((!m_noDescent && !skipChildren) || group->m_pLinkedNode)) {
    // The count is taken after Act, so children that the operation removed are gone already and
    // those appended during the loop are not visited. GetNext has moved on before the child is
    // visited, so an operation may take out the child it is at, but not the one after it.
    INT_PTR count = group->m_Children.GetCount();
    POSITION pos = group->m_Children.GetHeadPosition();
    for (INT_PTR i = 0; i < count && pos; ++i) {
      auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
      m_level = level;
      if (child) Visit(child);
    }
  }
  if (CRef* ref = AsRefNode(node); ref && m_followRefs) {
    // A reference into its own ancestry would walk for ever; it is not followed.
    CNode__* target = Real(ref->m_pTarget);
    if (target && !CNode__::IsInSubtreeOf(ref, target)) Visit(target);
  }
  CGenericNode* generic = node->m_nNodeKind == kNodeGeneric ? static_cast<CGenericNode*>(node) : nullptr;
  // The contents of a ROUTE are left out, as in the serial-number search. Code that needs the
  // generic node alone can turn off m_walkFields.
  if (generic && m_walkFields && !m_noDescent && !skipChildren && generic->m_strNodeType != "ROUTE") {
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
      CObject* field = generic->m_Fields.GetNext(pos);
      const int fieldKind = field ? WalkerFieldNodeKind(field) : 0;
      if (fieldKind == 1) {
        auto* single = static_cast<CNodeField*>(field);
        if (single->m_pNode) Visit(single->m_pNode);
      } else if (fieldKind == 2) {
        auto* array = static_cast<CNodeArrayField*>(field);
        // The size is read again at each step, so an operation that changes the array while an
        // element is visited does not lead past its end.
        for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
          if (auto* element = static_cast<CNode__*>(array->m_Nodes[i])) Visit(element);
      }
    }
  }
  // Closes what beginTransform opened in Act, under the same condition and after all children, so
  // that the calls of the view stay paired and nested.
  if (m_op == 7 && group && group->m_pLinkedNode && GetSceneWalkerHooks().endTransform)
    GetSceneWalkerHooks().endTransform(m_view, group);
  // Siblings must start from their parent's matrix, so the product made for this Transform is
  // taken back once its children are done.
  if (savesMatrix && restoreMatrix) std::memcpy(m_matrix, savedMatrix, sizeof m_matrix);
  m_level = level;
  return m_result;
}

// ---- actions ----

bool CSceneWalker::Act(CNode__* node) {
  // Returns true to go on below the node and false to leave it. What m_arg, m_flags, m_map and the
  // others mean depends on the code; m_arg often holds a node pointer as an integer, and m_map may
  // point to a map, a string list or an image.
  SceneWalkerHooks& hooks = GetSceneWalkerHooks();
  CGroup* group = node->m_nNodeKind == kNodeGroup ? static_cast<CGroup*>(node) : nullptr;
  CGenericNode* generic = node->m_nNodeKind == kNodeGeneric ? static_cast<CGenericNode*>(node) : nullptr;
  switch (m_op) {
    case 1:  // MarkChanged
      node->m_bModified = 1;
      break;
    case 2:  // FindNode
    case 154:  // FindNodeWithoutRefs
      if (reinterpret_cast<std::intptr_t>(node) == m_arg) {
        Found(node, false);
        return false;
      }
      break;
    case 3:  // CollectDependants
      ActDependants(node);
      break;
    case 4:  // NumberNodes
      // A carrier goes without a number (a number left from before could
      // repeat one given now); a Transform that carries nothing, or more
      // than its one object, is numbered like a plain group.
      if (m_list && m_list->Find(node)) break;
      node->m_nSerial = IsObjectCarrier(node) ? 0 : m_value++;
      break;
    case 145:  // NumberForDoc
      // Transforms are passed over here, and a carrier gets its number when a reference names it.
      // Nodes in m_list keep the numbers they have, as in NumberNodes.
      if (!node->IsTransformGroup() && !(m_list && m_list->Find(node))) NumberPartEntries(m_doc, node, m_value);
      break;
    case 5:  // NumbersToPointersAfterLoad
      ActNumbersToReferences(node, false);
      break;
    case 6:  // FindBySerial
      if (node->m_nSerial == m_value) {
        Found(node, true);
        return false;
      }
      break;
    case 143:  // FindByDocNumber
      if (CNode__* part = FindPartWithNumber(m_doc, node, m_value)) {
        // The result is the part that carries the number, not the node being visited.
        Found(part, true);
        return false;
      }
      break;
    case 7:  // SetUpLights
      if (node->m_nNodeKind == kNodeLight && hooks.setUpLight) hooks.setUpLight(m_view, node, m_index);
      if (group && group->m_pLinkedNode && hooks.beginTransform) hooks.beginTransform(m_view, group);
      break;
    case 8:  // BuildTreeItems
      if (m_tree) {
        if (hooks.isKeptOutOfTree && hooks.isKeptOutOfTree(node)) {
          // The node's children stay out of the tree with it. Visit still goes through a Transform
          // that has a linked node.
          m_skipChildren = true;
        } else if (hooks.addTreeItem) {
          hooks.addTreeItem(m_tree, node);
        }
      }
      break;
    case 9:  // ShowAll
      node->SetFlagBits(node->m_nFlags, kNodeFlagHidden, false);
      if (hooks.refreshTreeItem) hooks.refreshTreeItem(m_doc, node);
      break;
    case 11:  // PointersToNumbers
      ActReferencesToNumbers(node);
      break;
    case 12:  // NumbersToPointers
      ActNumbersToReferences(node, true);
      break;
    case 13:  // ReplaceNodeReferencesQuiet
    case 45:  // ReplaceNodeReferences
      ActReplaceReferences(node, m_op == 45);
      break;
    case 15: {  // FindByNamePrefix
      CString name = node->m_strDefName;
      // A positive m_flags gives the length to compare: with 3 and the text Box, the name Box12 is
      // cut to Box and matches. With 0 the whole name has to be equal.
      if (m_flags > 0 && name.GetLength() > m_flags) name = name.Left(m_flags);
      if (name == m_text) {
        Found(node, true);
        return false;
      }
      break;
    }
    case 17:  // AddTreeItem
      if (m_tree && hooks.addTreeItem &&
          (reinterpret_cast<std::intptr_t>(node) == m_arg ||
           CNode__::IsInSubtreeOf(node, reinterpret_cast<CNode__*>(m_arg))))
        hooks.addTreeItem(m_tree, node);
      break;
    case 19: {  // UpdateNameCounters
      if (!m_doc) break;
      const CString& name = node->m_strDefName;
      if (name.GetLength() <= 3) break;
      for (int kind = 1; kind < kNodeKindCount; ++kind) {
        const CString& prefix = m_doc->m_NamePrefixes[kind];
        int n = prefix.GetLength();
        // The name must be longer than the prefix, so that digits can follow. With the prefix Box,
        // the name Box12 raises that kind's counter to 12 if it was lower, and Box1a changes
        // nothing.
        if (n == 0 || name.GetLength() <= n || std::strncmp(name.GetString(), prefix.GetString(), n) != 0) continue;
        const char* digits = name.GetString() + n;
        // Nine digits are at most 999999999, which fits the 32-bit counter; longer numbers are
        // left out because they could overflow it.
        if (!DigitsOnly(digits) || std::strlen(digits) > 9) continue;
        std::int32_t number = static_cast<std::int32_t>(std::strtol(digits, nullptr, 10));
        if (m_doc->m_NameCounters[kind] < number) m_doc->m_NameCounters[kind] = number;
      }
      break;
    }
    case 20:  // RefreshTreeItem
      if (hooks.refreshTreeItem) hooks.refreshTreeItem(m_doc, node);
      break;
    case 22:  // CollectSimulationNodes
      ActSimulationNodes(node);
      break;
    case 24:  // SaveSerialNumbers
      // Parks each part's number so that code 25 can put it back after the nodes were numbered for
      // another purpose. A second save before the restore overwrites the first.
      ForEachPart(m_doc, node, [](CNode__* part) { part->m_nSpareSerial = part->m_nSerial; });
      break;
    case 25:  // RestoreSerialNumbers
      node->m_nSerial = node->m_nSpareSerial;
      ForEachPart(m_doc, node, [](CNode__* part) { part->m_nSerial = part->m_nSpareSerial; });
      break;
    case 26:  // CollectOutsideDependencies
    case 79:  // CollectOutsideDependencies2
      ActOutsideDependencies(node);
      break;
    case 28:  // RetargetCopiedReferences
      ActRetargetCopy(node);
      break;
    case 29:  // FindLight
      if (node->m_nNodeKind == kNodeLight) {
        Found(node, false);
        return false;
      }
      break;
    case 33:  // AnchorReport
      // A URL is looked for in the text gathered so far, so an address used by several anchors is
      // listed once.
      if (group && group->m_nSubtype == kGroupAnchor && !group->m_strUrl.IsEmpty() &&
          m_text.Find(group->m_strUrl) < 0) {
        m_text += "   ";
        m_text += group->m_strUrl;
        m_text += "\n";
      }
      break;
    case 39:  // PrepareGestures
      if (CTProc* anim = AsAnimation(node)) {
        // Each gesture sets its own bit in the result, gesture 5 giving 32; the range up to 30
        // keeps the shift within a positive int. These animations are started by a trigger, so
        // they neither start by themselves nor loop, while a walk animation without a gesture
        // number is made to loop.
        if (anim->m_nGesture > 0 && anim->m_nGesture < 31) {
          m_result |= 1 << anim->m_nGesture;
          anim->SetAutoStart(0);
          anim->SetLoop(0);
        } else if (anim->m_bWalkTrigger && anim->m_nGesture == 0) {
          anim->SetAutoStart(0);
          anim->SetLoop(1);
        }
      }
      break;
    case 42:  // FindGestureAnimation
      // The search does not stop at a hit, so when several animations have the gesture the last
      // one in walk order is found. The caller has to read m_found, since m_result stays
      // unchanged.
      if (CTProc* anim = AsAnimation(node); anim && anim->m_nGesture == m_value) m_found = node;
      break;
    case 43:  // AddGestureTriggers
      if (CTProc* anim = AsAnimation(node)) {
        CSensor* sensor = AsSensor(reinterpret_cast<CNode__*>(m_arg));
        bool match = anim->m_nGesture == m_value || ((m_value == 9 || m_value == 10) && anim->m_bWalkTrigger);
        // Gesture 10 stops the walk (action 1); every other entry starts.
        if (sensor && match) sensor->AddTrigger(node, m_value == 10 && anim->m_bWalkTrigger ? 1 : 0, 0);
      }
      break;
    case 53:  // DropGroupHelper: no group ever holds a helper
      break;
    case 54:  // FindFog
    case 55:  // FindNavigationInfo
      if (node->m_nNodeKind == (m_op == 54 ? kNodeFog : kNodeNavInfo)) {
        Found(node, true);
        return false;
      }
      break;
    case 56:  // RemoveAboveLevel
      // Transforms are passed over so that none loses the object it carries; the group above
      // removes the Transform and its object together. The level is asked of the linked object,
      // while the child taken out and deleted is the one in the list.
      if (group && !node->IsTransformGroup()) {
        const int level = static_cast<int>(m_arg);
        for (bool again = true; again;) {
          again = false;
          for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
            auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
            CNode__* linked = child ? child->ResolveLinkedNode() : nullptr;
            if (linked && linked->GetRequiredLevel() > level) {
              child->DetachFromParent();
              delete child;
              // After the deletion the positions in the list can no longer be relied on, so the
              // scan starts again from the head until a pass removes nothing.
              again = true;
              break;
            }
          }
        }
      }
      break;
    case 62:  // FindAnimationOf
      if (CTProc* anim = AsAnimation(node)) {
        for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;) {
          auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos));
          if (keys && reinterpret_cast<std::intptr_t>(keys->m_pNode) == m_arg) {
            Found(node, false);
            return false;
          }
        }
      }
      break;
    case 63:  // SpineKeyPass: a vertebra of the sweep m_arg was deleted
    case 64:  // SpineKeyPass2: one was inserted
      if (CTProc* anim = AsAnimation(node))
        for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;) {
          auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos));
          if (keys && reinterpret_cast<std::intptr_t>(keys->m_pNode) == m_arg && keys->GetSpineKeyCount() > 0)
            keys->UpdateVertebraKeys(m_index, m_op == 63, m_flags != 0);
        }
      break;
    case 66:  // ClearShapeMark
      if (CShape* shape = AsShapeNode(node)) shape->m_nDrawWord3 = 0;
      break;
    case 65:  // TrimAnimationKeyData
      if (CTProc* anim = AsAnimation(node)) {
        // Key records of nodes that are gone carry nothing to animate.
        for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;) {
          POSITION at = pos;
          auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos));
          if (!keys) anim->m_NodeKeys.RemoveAt(at);
        }
        anim->TrimKeyDataByChannels();
      }
      // Takes back the bit that MarkProximityGroups sets on groups.
      if (group) group->m_nOptions &= ~2u;
      break;
    case 68:  // FindTriggerOf
    case 71:  // FindPointerTrigger
      if (CSensor* sensor = AsSensor(node)) {
        // Sensor types 0 and 4 to 6 are looked at. For type 0 the events 1 to 3 count, for the
        // others 2 to 4, and code 71 takes one event fewer at the upper end. Code 71 accepts any
        // target, while code 68 wants the node in m_arg.
        int type = sensor->m_nSensorType;
        if (type != 0 && (type < 4 || type > 6)) break;
        for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;) {
          auto* t = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos));
          if (m_op == 68 && reinterpret_cast<std::intptr_t>(t->m_pTarget) != m_arg) continue;
          bool eventMatch = type == 0 ? (t->m_nEvent >= 1 && t->m_nEvent <= (m_op == 68 ? 3 : 2))
                                      : (t->m_nEvent >= 2 && t->m_nEvent <= (m_op == 68 ? 4 : 3));
          if (eventMatch) {
            Found(node, false);
            return false;
          }
        }
      }
      break;
    case 72: {  // CollectByClass
      static const CRuntimeClass* const kClasses[] = {nullptr, RUNTIME_CLASS(CHAnimHumanoid), RUNTIME_CLASS(CHAnimJoint),
                                                      RUNTIME_CLASS(CHAnimSegment), RUNTIME_CLASS(CHAnimSite),
                                                      RUNTIME_CLASS(CGroup)};
      // The classes are compared for equality, so a node of a class derived from the wanted one is
      // not collected. The null at the head of the table makes the first usable number 1.
      if (m_flags >= 1 && m_flags <= 5 && node->GetRuntimeClass() == kClasses[m_flags]) Collect(node);
      break;
    }
    case 74:  // FindHAnimNamed
      if (const char* name = node->GetHAnimName(); name && *name) {
        Found(node, false);
        return false;
      }
      break;
    case 77:  // FindJointByName
      if (CHAnimJoint* joint = node->AsHAnimJoint(true); joint && joint->m_strHAnimName == m_text) {
        Found(node, true);
        return false;
      }
      break;
    case 78:  // MapReferencedNodes
    case 164:  // MapReferrers
      ActMapReferences(node, m_op == 164);
      break;
    case 80:  // FindByHAnimName
      if (const char* name = node->GetHAnimName(); name && m_text == name) {
        Found(node, true);
        return false;
      }
      break;
    case 82:  // SortAnimationKeys
      if (CTProc* anim = AsAnimation(node)) anim->SortKeys();
      break;
    case 85:  // ClearNodeMark: the animated-channel word that code 86 fills
      // Has to run before code 86, which adds bits and takes none away; otherwise channels of
      // animations that no longer exist would remain.
      node->m_nAnimatedChannels = 0;
      break;
    case 86:  // AnimationChangeMasks
      if (CTProc* anim = AsAnimation(node)) {
        for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;) {
          auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos));
          // Several animations may move the same node, so their masks are joined by OR.
          if (keys && Real(keys->m_pNode)) keys->m_pNode->m_nAnimatedChannels |= keys->GetTransformChangeMask();
        }
      }
      break;
    case 95:  // ClearAppearanceMark: the appearance leaves the changed-appearance table
      if (CAppearance* appearance = AppearanceOf(node))
        if (CStudioApp* app = CStudioApp::Get()) app->m_changedAppearances.RemoveKey(appearance);
      if (CTProc* anim = AsAnimation(node)) anim->SortKeys();
      break;
    case 115:  // ClearAnimationMark
      if (CTProc* anim = AsAnimation(node)) anim->m_bNamePrefix = 0;
      break;
    case 88:  // FindByKind
    case 102:  // FindByKind2
      if (node->m_nNodeKind == m_flags) {
        Found(node, true);
        return false;
      }
      break;
    case 89:  // ClearGroupMarks
      if (group) group->m_nOptions &= ~(0x20u | 1u);
      break;
    case 90:  // MarkReferencedGroups
      ActMarkReferencedGroups(node);
      break;
    case 94:  // MarkProximityGroups
      if (CSensor* sensor = AsSensor(node); sensor && sensor->m_nSensorType == 2) {
        for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;) {
          auto* t = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos));
          CNode__* target = Real(t->m_pTarget);
          // Groups that a sensor of type 2 acts on with action 0 or 1 get the bit; other actions
          // and unresolved targets do not count.
          if (target && (t->m_nAction == 0 || t->m_nAction == 1))
            if (CGroup* g = target->m_nNodeKind == kNodeGroup ? target->AsGroup() : nullptr) g->m_nOptions |= 2u;
        }
      }
      break;
    case 97:  // ResetJointPose
      if (CHAnimJoint* joint = node->AsHAnimJoint(true)) std::memset(joint->envelopeMatrix, 0, sizeof joint->envelopeMatrix);
      break;
    case 98:  // BuildJointRecords
      ActJointRecord(node);
      break;
    case 99:  // AccumulateJointTransforms
      ActAccumulateJoint(node);
      break;
    case 100:  // CountJoints
      if (node->AsHAnimJoint(true)) ++m_result;
      break;
    case 101:  // CollectViewpoints
      // Viewpoints without a description are left out, and the list takes no more than 11 entries,
      // the first in walk order. ActSimulationNodes keeps the same limit.
      if (node->m_nNodeKind == kNodeViewPoint && node->IsKindOf(RUNTIME_CLASS(CViewPoint)) &&
          !static_cast<CViewPoint*>(node)->m_strDescription.IsEmpty() && m_list2 && m_list2->GetCount() < 11)
        m_list2->AddTail(node);
      break;
    case 106:  // CollectHumanoids; the result tells whether any node has an H-Anim name
      if (node->AsHAnimHumanoid(true)) Collect(node);
      if (const char* name = node->GetHAnimName(); name && *name) m_result = 1;
      break;
    case 107:  // CollectHAnimNodes
      if (node->AsHAnimNode(true)) Collect(node);
      break;
    case 112:  // CollectHAnimJoints
      if (node->AsHAnimJoint(true)) Collect(node);
      break;
    case 113:  // CollectViewpointsAll
      if (node->m_nNodeKind == kNodeViewPoint) Collect(node);
      break;
    case 114:  // FindGroupOfSubtype
      if (group && group->m_nSubtype == m_flags) {
        Found(node, true);
        return false;
      }
      break;
    case 116:  // CollectBehaviourEntries
      if (m_list3) {
        CObList* triggers = nullptr;
        if (CTProc* anim = AsAnimation(node)) triggers = &anim->m_Triggers;
        if (CSensor* sensor = AsSensor(node)) triggers = &sensor->m_Triggers;
        // The entries themselves are put in the list, not copies. They still belong to the
        // animation or sensor, so the caller must not delete them and must not use the list once
        // that node is gone.
        if (triggers)
          for (POSITION pos = triggers->GetHeadPosition(); pos;) m_list3->AddTail(triggers->GetNext(pos));
      }
      break;
    case 118:  // ComponentFlags
      // The flags add up over the walk: 2 for a humanoid, 4 for a NURBS surface or an extrusion
      // with a nonzero surface type. A flag already set spares its test for the remaining nodes.
      if (!(m_flags & 2) && node->AsHAnimHumanoid(true)) m_flags |= 2;
      if (!(m_flags & 4)) {
        CNode__* geometry = AsShapeNode(node) ? static_cast<CShape*>(node)->m_pGeometry : node;
        if (geometry && geometry->m_nNodeKind == kNodeNurbsSurface) m_flags |= 4;
        if (geometry && geometry->IsKindOf(RUNTIME_CLASS(CExtrusion)) &&
            static_cast<CExtrusion*>(geometry)->m_surfaceType != 0)
          m_flags |= 4;
      }
      break;
    case 119:  // FindViewpoint
      if (node->m_nNodeKind == kNodeViewPoint) {
        Found(node, true);
        return false;
      }
      break;
    case 120:  // FindSensorType3
      if (CSensor* sensor = AsSensor(node); sensor && sensor->m_nSensorType == 3) {
        Found(node, false);
        return false;
      }
      break;
    case 127:  // FindGenericOfType
      if (generic && generic->m_strNodeType == m_text) {
        Found(node, true);
        return false;
      }
      break;
    case 128:  // FindGenericByField
      if (generic) {
        // A null type accepts generic nodes of every type. The field itself must exist, so a node
        // without it does not match even when the wanted value is empty.
        auto* type = static_cast<const CString*>(m_collection);
        if ((!type || generic->m_strNodeType == *type) && generic->FindField(m_text.GetString()) &&
            generic->GetFieldValueText(m_text.GetString()) == m_text2) {
          Found(node, true);
          return false;
        }
      }
      break;
    case 129:  // CollectGenericOfType
      if (generic && generic->m_strNodeType == m_text) Collect(node);
      break;
    case 130:  // CollectGenericByName
      if (generic && generic->GetText() == m_text) Collect(node);
      break;
    case 138:  // MarkInternal
      node->m_nFlags2 |= kNodeFlag2Internal;
      if (m_flags) node->m_nFlags2 |= kNodeFlag2NoTree;
      break;
    case 139:  // CollectNamedGeneric
      if (generic && generic->m_strNodeType == m_text && generic->GetFieldValueText("name") == m_text2) Collect(node);
      break;
    case 141:  // MapJoints
      if (node->AsHAnimJoint(true) && m_map) static_cast<CMapPtrToPtr*>(m_map)->SetAt(node, nullptr);
      break;
    case 144:  // CollectNodesOfKind
      if (node->m_nNodeKind == m_value) Collect(node);
      break;
    case 151:  // RenameIsFields
      ForEachPart(m_doc, node, [&](CNode__* part) {
        if (!part->m_pIsList) return;
        bool recorded = false;
        for (POSITION pos = part->m_pIsList->GetHeadPosition(); pos;) {
          auto* is = static_cast<CIsConnect*>(part->m_pIsList->GetNext(pos));
          if (is->m_strProtoField != m_text) continue;
          // The call with the node second comes before the first change and the one with the node
          // first after the last, so the two enclose the edit. A part without a matching name
          // records nothing.
          if (!recorded && m_doc) m_doc->RecordNodeEdit(nullptr, node);
          recorded = true;
          is->m_strProtoField = m_text2;
        }
        if (recorded && m_doc) m_doc->RecordNodeEdit(node, nullptr);
      });
      break;
    case 150:  // RenameRouteFields
      if (CRoute* route = AsRouteNode(node); route && m_map) {
        auto* names = static_cast<CMapStringToPtr*>(m_map);
        bool recorded = false;
        // The end is passed by value, so reducing it with Real leaves the route untouched. The
        // field name changes just for an end whose DEF name is a key of the map, so equal field
        // names of other nodes stay.
        auto rename = [&](CNode__* end, CString& field) {
          end = Real(end);
          void* value = nullptr;
          if (!end || field != m_text || end->m_strDefName.IsEmpty() || !names->Lookup(end->m_strDefName, value)) return;
          if (!recorded && m_doc) m_doc->RecordNodeEdit(nullptr, node);
          recorded = true;
          field = m_text2;
        };
        rename(route->m_pFromNode, route->m_strFromField);
        rename(route->m_pToNode, route->m_strToField);
        if (recorded && m_doc) m_doc->RecordNodeEdit(node, nullptr);
      }
      break;
    case 152:  // CountNodes
      ++m_flags;
      break;
    case 180:  // VisitEach
      if (m_visitNode) m_visitNode(node);
      break;
    case 161:  // MarkPlainRefTargets
      // A reference that the studio's reference node cannot stand for (one
      // in a field or fieldValue of a PROTO, or one of a node that is no
      // child node: a material, a geometry, a texture ...) goes to m_list;
      // the target of every other reference is entered in the map.
      if (CRef* ref = AsRefNode(node); ref && m_map) {
        CNode__* target = Real(ref->m_pTarget);
        if (!target) break;
        CGenericNode* parent = node->GetParent() ? node->GetParent()->AsGenericNode() : nullptr;
        // A parent type that begins with f, as field and fieldValue do, counts as a field, and so
        // does an empty type.
        bool fieldParent = parent && (parent->m_strNodeType.IsEmpty() || parent->m_strNodeType[0] == 'f');
        if (fieldParent || DefaultContainerFieldOf(target) != "children") {
          if (m_list) m_list->AddTail(ref);
        } else {
          static_cast<CMapPtrToPtr*>(m_map)->SetAt(target, nullptr);
        }
      }
      break;
    case 162:  // RetargetRefsByMap
      if (CRef* ref = AsRefNode(node); ref && m_map) {
        void* value = nullptr;
        // An entry whose value is null has no replacement yet, as code 161 enters it, and leaves
        // the reference as it is.
        if (ref->m_pTarget && static_cast<CMapPtrToPtr*>(m_map)->Lookup(ref->m_pTarget, value) && value)
          ref->m_pTarget = static_cast<CNode__*>(value);
      }
      break;
    case 163:  // MarkReferencedMaterials
      if (m_map) {
        auto* map = static_cast<CMapPtrToPtr*>(m_map);
        auto mark = [&](CNode__*& ref, RefKind kind, CNode__*) {
          CNode__* target = Real(ref);
          // Key nodes, USE links and route ends count. Reference nodes and triggers do not mark a
          // material.
          if (!target || kind == RefKind::RefTarget || kind == RefKind::TriggerTarget) return;
          if (target->m_nNodeKind == kNodeMaterial || target->AsGenericNodeOfType("Material")) map->SetAt(target, nullptr);
        };
        ForEachReference(m_doc, node, mark, false);
      }
      break;
    case 165:  // CollectShapes
      if (node->m_nNodeKind == kNodeShape) Collect(node);
      break;
    case 166:  // ResolveImportPlaceholders
      if (m_map) {
        auto* map = static_cast<CMapPtrToPtr*>(m_map);
        ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
          if (kind == RefKind::RefTarget || kind == RefKind::TriggerTarget) return;
          void* value = nullptr;
          // The field is compared as it stands, so the map's keys must be the placeholders
          // themselves. Unlike code 162, an entry with a null value is written too and clears the
          // reference.
          if (ref && map->Lookup(ref, value)) ref = static_cast<CNode__*>(value);
        }, false);
      }
      break;
    case 168:  // RedirectUsesQuiet
    case 169:  // RedirectUses
      ActRedirectUses(node, m_op == 169);
      break;
    case 171:  // CollectFlaggedChildren
      // Nodes inside a PROTO declaration are left out. The flags 0 make the part enumeration go by
      // index, so it lists what the node gives for those flags and not every part.
      if (!node->FindEnclosingProtoDeclare(true))
        ForEachPart(m_doc, node, [&](CNode__* part) {
          if (part->m_nFlags & 8) Collect(part);
        }, 0);
      break;
    case 172:  // DropGenericUses
      if (CShape* shape = AsShapeNode(node); shape && shape->m_pGeometry) {
        const CObList& embedded = shape->m_pGeometry->GetEmbeddedChildren();
        for (POSITION pos = embedded.GetHeadPosition(); pos;) {
          auto* child = static_cast<CNode__*>(embedded.GetNext(pos));
          CGenericNode* generic = child ? child->AsGenericNode() : nullptr;
          CNode__* target = generic ? Real(generic->m_pUseTarget) : nullptr;
          CGenericNode* used = target ? target->AsGenericNode() : nullptr;
          // A link is dropped when the node it uses sits directly in the face set of m_arg and has
          // generic flag 8. Links to other nodes stay.
          if (used && (used->m_nGenericFlags & 8) && reinterpret_cast<std::intptr_t>(used->GetParent()) == m_arg)
            generic->m_pUseTarget = nullptr;
        }
      }
      break;
    case 173:  // FindByDefName
      if (node->m_strDefName == m_text) {
        Found(node, true);
        return false;
      }
      break;
    case 178:  // CountReferences: per referenced node, the number of references to it
      if (m_map) {
        auto* counts = static_cast<CMapPtrToPtr*>(m_map);
        ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind, CNode__*) {
          CNode__* target = Real(ref);
          if (!target) return;
          void* count = nullptr;
          counts->Lookup(target, count);
          // The map's value is the count itself, stored in the pointer. A node not yet entered
          // starts from null, which is 0, so three references leave 3; the values must not be
          // followed as pointers.
          counts->SetAt(target, reinterpret_cast<void*>(reinterpret_cast<std::intptr_t>(count) + 1));
        }, false);
      }
      break;
    case 177: {  // NameInnerGroups
      CNode__* parent = node->GetParent();
      // A plain group without a name takes one from the named Transform directly above it: below
      // Car it becomes CarGroup. Groups that already have a name keep it.
      if (group && !node->IsTransformGroup() && group->m_nSubtype == kGroupPlain && node->m_strDefName.IsEmpty() &&
          parent && parent->IsTransformGroup() && !parent->m_strDefName.IsEmpty())
        node->m_strDefName = parent->m_strDefName + "Group";
      break;
    }
    case 10:  // ReplaceMaterial
      if (CAppearance* a = AppearanceOf(node); a && a->m_pMaterial == m_param1)
        a->m_pMaterial = static_cast<CMaterial*>(m_param2);
      break;
    case 18:  // ReloadTextures
      if (CAppearance* a = AppearanceOf(node)) {
        // For a document that is no CVrmlDoc this gives null, and the images are then loaded
        // without a document to resolve their URLs.
        auto* doc = dynamic_cast<CVrmlDoc*>(m_doc);
        for (POSITION pos = a->m_Textures.GetHeadPosition(); pos;) {
          auto* texture = static_cast<CImageTexture*>(a->m_Textures.GetNext(pos));
          // m_map is the one image to renew here; null renews every texture of the appearance.
          if (m_map && texture->m_pImage != m_map) continue;
          texture->m_pImage = nullptr;
          texture->LoadImage(doc);
        }
      }
      break;
    case 23:  // FindBoundBackground
      if (node->m_nNodeKind == kNodeBackground && node->IsKindOf(RUNTIME_CLASS(CBackG))) {
        const std::int32_t bound = static_cast<CBackG*>(node)->m_bBoundInitially;
        // m_flags says which state is wanted. A hit also becomes the document's current
        // background, so this search changes the document.
        if (bound == m_flags) {
          if (m_doc) m_doc->m_pCurrentBackground = node;
          Found(node, true);
          return false;
        }
        // A caller that also wants the first Background not bound initially
        // (the one a second walk for it would find) gives its place.
        if (auto* unbound = static_cast<CNode__**>(m_param2); unbound && !*unbound && bound == 0) *unbound = node;
      }
      break;
    case 27:  // CollectMaterials
      // Shapes may share a material, so the list is searched first to have each one once. A
      // material field that still holds a number is left out.
      if (CAppearance* a = AppearanceOf(node); a && RealMaterial(a->m_pMaterial) && m_list && !m_list->Find(a->m_pMaterial))
        m_list->AddTail(a->m_pMaterial);
      break;
    case 30:  // TextureFileReport
    case 34:  // TextureReport
      if (CAppearance* a = AppearanceOf(node)) {
        for (POSITION pos = a->m_Textures.GetHeadPosition(); pos;) {
          auto* texture = static_cast<CImageTexture*>(a->m_Textures.GetNext(pos));
          const CString& url = texture->m_strUrls[0];
          // The shorter report, code 34, lists loaded still images; code 30 lists every texture
          // file and adds whether it exists.
          if (m_op == 34 && (!texture->m_pImage || texture->IsMovie())) continue;
          if (url.IsEmpty() || m_text.Find(url) >= 0) continue;
          m_text += "   ";
          m_text += url;
          if (m_op == 30) m_text += GetFileStatusText(m_doc, url.GetString());
          m_text += "\n";
        }
      }
      break;
    case 31:  // MediaFileReport
    case 35:  // MediaReport
      if (node->m_nNodeKind == kNodeSound && node->IsKindOf(RUNTIME_CLASS(CSound))) {
        const CString& url = static_cast<CSound*>(node)->m_strUrl;
        if (!url.IsEmpty() && m_text.Find(url) < 0) {
          m_text += "   ";
          m_text += url;
          if (m_op == 31) m_text += GetFileStatusText(m_doc, url.GetString());
          m_text += "\n";
        }
      }
      break;
    case 69:  // RegenerateDisplay
      if (CShape* shape = AsShapeNode(node)) {
        // The name is given up and the field set to -1, so a second walk cannot release the same
        // list twice. The stale mark makes the list be built anew.
        if (shape->m_nDisplayList >= 0) {
          ReleaseDisplayListName(shape->m_nDisplayList);
          shape->m_nDisplayList = -1;
        }
        shape->m_bDisplayListStale = 1;
      }
      break;
    case 117:  // CollectFaceSets
      if (AsShapeNode(node) && GeometryKindOf(node) == kNodeFaces) Collect(node);
      break;
    case 137:  // CopyMaterials
      if (CAppearance* a = AppearanceOf(node); a && RealMaterial(a->m_pMaterial)) {
        // Each shape gets a copy of its own, so two shapes that shared a material no longer do.
        // The old one is not deleted, as other shapes may still point to it; the caller learns of
        // the copies through m_list.
        auto* copy = new CMaterial(a->m_pMaterial);
        a->m_pMaterial = copy;
        if (m_list)
          m_list->AddTail(copy);
      }
      break;
    case 174:  // SetTransparency
      if (CAppearance* a = AppearanceOf(node); a && RealMaterial(a->m_pMaterial)) {
        CMaterial* material = a->m_pMaterial;
        // The text names an exception: a material whose DEF name contains it keeps its
        // transparency. Empty text leaves out none.
        if (m_text.IsEmpty() || material->m_strDefName.Find(m_text) < 0) material->m_dTransparency = m_number;
      }
      break;
    case 44:  // ConvertToFaces
      if (m_doc && AsShapeNode(node)) {
        CNode__* geometry = static_cast<CShape*>(node)->m_pGeometry;
        if (GeometryKindOf(node) != kNodeFaces || !geometry) m_doc->ConvertShapeToFaces(node);
      }
      break;
    case 37:  // PasteAppearance
      if (m_node && m_node->m_nNodeKind == kNodeAppearance)
        if (CShape* shape = AsShapeNode(node)) shape->CopyAppearanceContents(static_cast<CAppearance*>(m_node));
      break;
    case 41:  // PasteAppearanceToShapes
      if (m_doc && AsShapeNode(node)) m_doc->PasteAppearanceTo(node);
      break;
    case 52:  // ReplaceInvalidGeometry
      if (m_doc && AsShapeNode(node) && m_doc->ReplaceInvalidGeometry(node)) return false;
      break;
    case 58:  // ShapeRebuildWithDocument
    case 59:  // ShapeRebuild
      if (m_doc && AsShapeNode(node)) m_doc->RebuildShape(node, m_op == 58);
      break;
    case 70:  // FindSubdividedFaces
      if (GeometryKindOf(node) == kNodeFaces) {
        // The nonzero kind proves that the geometry exists, so it is used without a null test.
        CNode__* geometry = AsShapeNode(node) ? static_cast<CShape*>(node)->m_pGeometry : node;
        if (geometry->IsKindOf(RUNTIME_CLASS(CFaces)) && static_cast<CFaces*>(geometry)->m_subdivisionLevel != 0) {
          Found(node, false);
          return false;
        }
      }
      break;
    case 93:  // MarkImagesForReload: the in-use mark of the images a shape shows
      if (CAppearance* a = AppearanceOf(node)) {
        for (POSITION pos = a->m_Textures.GetHeadPosition(); pos;)
          if (auto* texture = static_cast<CImageTexture*>(a->m_Textures.GetNext(pos)); texture->m_pImage)
            texture->m_pImage->m_bInUse = 1;
      }
      break;
    case 121:  // FixMediaKinds
      if (CAppearance* a = AppearanceOf(node)) {
        // The appearance's material-name text joins once appearances keep one.
        for (POSITION pos = a->m_Textures.GetHeadPosition(); pos;) {
          auto* texture = static_cast<CImageTexture*>(a->m_Textures.GetNext(pos));
          const CString& url = texture->m_strUrls[0];
          if (url.GetLength() <= 3) continue;
          // The last three letters in lower case decide, so clip.AVI is treated as a movie. An
          // extension in neither group leaves the movie flag as it was.
          CString ext = url.Right(3);
          ext.MakeLower();
          if (texture->IsMovie() && (ext == "jpg" || ext == "png" || ext == "bmp"))
            texture->m_nTextureFlags &= ~kTextureMovie;
          else if (!texture->IsMovie() && (ext == "avi" || ext == "mpg"))
            texture->m_nTextureFlags |= kTextureMovie;
        }
      }
      break;
    case 134: {  // SetSolid
      CNode__* geometry = AsShapeNode(node) ? static_cast<CShape*>(node)->m_pGeometry : node;
      if (geometry && geometry->IsKindOf(RUNTIME_CLASS(CFaces)))
        static_cast<CFaces*>(geometry)->m_solid = m_flags;
      else if (geometry && geometry->IsKindOf(RUNTIME_CLASS(CExtrusion)))
        static_cast<CExtrusion*>(geometry)->m_solid = m_flags;
      break;
    }
    case 16:  // ImportFixUp: the result tells whether a node was made
      if (m_doc && m_doc->PostImportFixUp(node, m_map)) m_result = 1;
      break;
    case 40:  // MakeDefNameUnique
      if (m_doc) m_doc->RenameWithMap(node, m_map);
      m_result = 1;
      break;
    case 73:  // RenameHAnimNodes
      // The prefix stays in m_text for the nodes that follow in walk order, until another humanoid
      // brings its own. This relies on the humanoid being visited before its joints.
      if (CHAnimHumanoid* humanoid = node->AsHAnimHumanoid(true)) m_text = humanoid->m_strNamePrefix;
      node->ApplyHAnimDefName(m_text);
      break;
    case 76:  // AddJointsToAnimation
    case 83:  // MarkJointCenters
    case 84:  // CopyJointLimits
    case 103:  // AddJointEnvelopes
    case 104:  // RemoveHAnimHelpers
    case 105:  // RemoveJointEnvelopes
      if (m_op == 105 && node->AsHAnimJoint(true)) Collect(node);
      // The Site (flag 0x20) and Segment (0x40) nodes a merge leaves out,
      // in walk order; the merge takes them out once the walk is over.
      if (m_op == 104 && (((m_flags & 0x20) && node->AsHAnimSite(true)) || ((m_flags & 0x40) && node->AsHAnimSegment(true))))
        Collect(node);
      if (m_doc && node->AsHAnimNode(true)) m_doc->HAnimToolStep(m_op, node, m_arg, m_flags);
      break;
    case 81:  // RetargetToSkeleton
      // Neither the old skeleton nor the new one is changed; the references of the rest of the
      // scene are what moves over.
      if (reinterpret_cast<std::intptr_t>(node) == m_arg || node == m_node) {
        m_skipChildren = true;
        break;
      }
      ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind, CNode__*) {
        if (CNode__* counterpart = FindHAnimCounterpart(ref)) {
          if (m_doc) m_doc->RecordNodeEdit(nullptr, node);
          ref = counterpart;
          if (m_doc) m_doc->RecordNodeEdit(node, nullptr);
        }
      });
      break;
    case 87:  // HumanoidPass
      if (m_doc && node->AsHAnimHumanoid(true)) m_doc->HumanoidStep(node);
      break;
    case 92:  // ClassifySelection
      if (node->m_nNodeKind == kNodeViewPoint) m_result |= 2;
      if (CShape* shape = AsShapeNode(node); shape && reinterpret_cast<std::intptr_t>(shape->m_pGeometry) == m_arg)
        m_result |= 4;
      // The result gathers bits: 1 for a joint, 2 for a viewpoint, 4 for a shape with the geometry
      // in m_arg. Nothing below a joint is looked at, but its siblings still are.
      if (node->AsHAnimJoint(true)) {
        m_result |= 1;
        return false;
      }
      break;
    case 108:  // SoundPass
      if (m_doc && node->m_nNodeKind == kNodeSound) m_doc->SoundStep(node);
      break;
    case 109:  // MapAnimatedNodes
      if (m_map) {
        auto* map = static_cast<CMapPtrToPtr*>(m_map);
        if (CTProc* anim = AsAnimation(node))
          for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;)
            if (auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos)); keys && Real(keys->m_pNode))
              map->SetAt(keys->m_pNode, nullptr);
        if (node->m_nNodeKind == kNodeLight || node->m_nNodeKind == kNodeSound) map->SetAt(node, nullptr);
      }
      break;
    case 110:  // CollectPublishFiles
    case 111: {  // RewriteFileReferences
      for (int i = 0;; ++i) {
        CFileRefItem item(m_doc, 0);
        // A node may hold several file references, and asking by index until one is refused yields
        // them all. For code 111 the new text goes back under the same index, through a second
        // item marked for writing.
        if (!node->GetRefAt(i, &item)) break;
        if (m_op == 111) {
          CString mapped;
          if (m_doc && m_doc->MapPublishedReference(item.m_strText, mapped)) {
            CFileRefItem write(m_doc, CFileRefItem::kWriteBack);
            write.m_strText = mapped;
            node->GetRefAt(i, &write);
          }
          continue;
        }
        auto* seen = static_cast<CStringList*>(m_map);
        CString text = item.m_strText;
        if (text.IsEmpty() || (seen && seen->Find(text))) continue;
        // What follows the # names something inside the file, so parts.wrl#Wheel goes on as
        // parts.wrl.
        int hash = text.Find('#');
        if (hash >= 0) text = text.Left(hash);
        // With m_flags 0 every remaining reference is collected. Otherwise absolute paths that
        // begin neither with http nor with a slash go to m_strings, and relative ones are
        // collected unless they end in .zvw.
        if (!m_flags) {
          if (seen) seen->AddTail(text);
          Collect(node);
        } else if (IsAbsolutePath(text.GetString())) {
          if (text.Left(4).CompareNoCase("http") != 0 && text[0] != '/' && text[0] != '\\') m_strings.AddTail(text);
        } else if (text.GetLength() < 4 || text.Right(4).CompareNoCase(".zvw") != 0) {
          if (seen) seen->AddTail(text);
          Collect(node);
        }
      }
      break;
    }
    case 123:  // GenericPass: kept DOM elements are let go, then the writer step
      // The DOM element is let go even without a document, when the writer step is left out.
      if (generic) generic->SetDomElement(nullptr);
      if (m_doc && generic) m_doc->GenericWriterStep(node);
      break;
    case 124:  // GeometryPass: the geometry of every Shape (and a geometry node reached itself)
      if (!m_doc) break;
      if (CShape* shape = AsShapeNode(node); shape && shape->m_pGeometry) m_doc->GeometryStep(shape->m_pGeometry);
      else if (node->AsGeometry()) m_doc->GeometryStep(node);
      break;
    case 126:  // NameNodes
      // The subtree of m_arg keeps its names, while the walk goes on with the other nodes.
      if (reinterpret_cast<std::intptr_t>(node) == m_arg) return false;
      if (m_doc) m_doc->RenameWithMap(node, m_map);
      break;
    case 131:  // JointPlacementPass
      if (m_doc && node->AsHAnimJoint(true)) m_doc->JointPlacementStep(node, m_arg);
      break;
    case 132:  // CheckLayers: each message ends with a blank line and counts once
      if (m_doc && node->m_nNodeKind == kNodeGroup && !node->IsTransformGroup()) {
        CString message;
        if (m_doc->CheckLayerPlacement(node, message)) {
          m_text += message + "\r\n\r\n";
          ++m_result;
        }
      }
      break;
    case 133:  // ProtoPass
      if (m_doc) m_doc->ProtoStep(node, m_map);
      break;
    case 136:  // FindByDocTest
      if (m_doc && m_doc->MatchesDocTest(node, m_text, m_map)) {
        Found(node, false);
        return false;
      }
      break;
    case 140:  // GenericCleanUpStep1
    case 142:  // GenericCleanUpStep2
      if (m_doc) m_doc->GenericCleanUpStep(node, m_op == 140 ? 1 : 2);
      break;
    case 146:  // NameRoutesAndInlines
      if (m_doc && AsRouteNode(node)) m_doc->NameRoute(node);
      // Only a nameless Inline with a URL is named: the user's names stay.
      if (m_doc && node->m_nNodeKind == kNodeInline && node->m_strDefName.IsEmpty())
        if (auto* inl = dynamic_cast<CInLine*>(node); inl && !inl->m_strUrl.IsEmpty()) m_doc->AssignDefaultName(node);
      break;
    case 147:  // ConvertGenericRoutes
      // A converted ROUTE is not entered any further; false ends the visit before Visit looks at
      // its fields.
      if (m_doc && generic && m_doc->ConvertGenericRoute(node)) return false;
      break;
    case 148:  // FindByPath
      if (m_doc && m_doc->MatchesPath(node, m_text)) {
        Found(node, true);
        return false;
      }
      break;
    case 153:  // RouteCleanUp
      if (m_doc) m_doc->RouteCleanUp(node);
      break;
    case 155:  // CollectRoutes
      // Without a document no test can be asked, and every route is collected.
      if (AsRouteNode(node) && !node->IsTransformGroup() && (!m_doc || m_doc->RouteTest(node))) Collect(node);
      break;
    case 156:  // ConvertTimeSensors
      if (m_doc && generic && generic->m_strNodeType == "TimeSensor") m_result += m_doc->TimeSensorStep(node, m_arg);
      break;
    case 157:  // InsertProtoPass
      if (m_doc && node->IsTransformGroup()) m_result |= m_doc->InsertProtoStep(node, m_arg);
      break;
    case 158:  // MakeFileReferencesRelative
      if (m_doc && !node->IsTransformGroup()) m_doc->MakeNodeFileReferencesRelative(node);
      break;
    case 160:  // GenericImportFixUp
      // A visitor in m_arg takes the place of the document's step, so the two are not both run for
      // one node.
      if (generic && m_arg)
        reinterpret_cast<CGenericNodeVisitor*>(m_arg)->VisitGenericNode(generic);
      else if (m_doc && generic)
        m_doc->GenericImportFixUp(node, m_map);
      break;
    case 167:  // ShapeImportFixUp
      if (m_doc && node->m_nNodeKind == kNodeShape) m_doc->ShapeImportFixUp(node, m_map);
      break;
    case 170:  // GenericCleanUp
      if (m_doc && generic) m_doc->CleanUpGenericNode(node);
      break;
    case 179:  // RefreshUseCopies: the map is the pending-appearance set
      if (node->m_nNodeKind == kNodeShape)
        static_cast<CShape*>(node)->RefreshUseCopies(static_cast<CMapPtrToWord*>(m_map));
      break;
    case 47:  // ShapeOperation
    case 175:  // ShapeNumberPass
    case 176:  // ShapePass
      if (m_doc && node->m_nNodeKind == kNodeShape) m_doc->ShapeStep(node, m_index, m_number);
      break;
    default:
      // The codes without an action only walk; those whose work belongs to
      // the view, the importers, the exporters or the document's commands
      // do nothing until those operations exist.
      break;
  }
  return true;
}

void CSceneWalker::ActDependants(CNode__* node) {
  // The node about to be deleted is also the one the walk leaves out, so links within its own
  // subtree are not reported as dependencies.
  CNode__* deleted = m_exclude;
  if (!deleted) return;
  auto inDeleted = [&](CNode__* ref) {
    CNode__* target = Real(ref);
    return target && CNode__::IsInSubtreeOf(target, deleted);
  };
  auto add = [&](CNode__* dependant, const CString& line) {
    Collect(dependant);
    ++m_result;
    // The count goes on, but just the first nine lines are kept: twelve dependencies give a result
    // of 12 and nine lines of text.
    if (m_result < 10) m_text += line;
  };
  const CString ref = " is referenced by Reference Node ";
  ForEachPart(m_doc, node, [&](CNode__* part) {
    if (!inDeleted(part->m_pUseTarget)) return;
    // The part holds the link, but what is reported is the linked node that ResolveLinkedNode
    // gives for it.
    CNode__* dependant = part->ResolveLinkedNode();
    if (!dependant) return;
    add(dependant, m_doc ? m_doc->GetNodeLabel(part->m_pUseTarget) + ref + part->m_strDefName + "\n" : CString());
  });
  auto label = [&](CNode__* n) { return m_doc ? m_doc->GetNodeLabel(n) : n->m_strDefName; };
  if (CRef* r = AsRefNode(node); r && inDeleted(r->m_pTarget))
    add(node, label(r->m_pTarget) + ref + node->m_strDefName + "\n");
  if (CRoute* route = AsRouteNode(node)) {
    // Both ends are tested, so a route with both in the deleted subtree is counted, listed and
    // collected twice.
    for (CNode__* end : {route->m_pFromNode, route->m_pToNode})
      if (inDeleted(end)) add(node, label(end) + ref + node->m_strDefName + "\n");
  }
  if (CTProc* anim = AsAnimation(node)) {
    PurgeDeadTriggers(anim->m_Triggers);
    for (POSITION pos = anim->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* keys = static_cast<CNodeKeyData*>(anim->m_NodeKeys.GetNext(pos));
      if (keys && inDeleted(keys->m_pNode)) add(node, label(keys->m_pNode) + " is animated by " + label(node) + "\n");
    }
  }
  CObList* triggers = nullptr;
  if (CTProc* anim = AsAnimation(node)) triggers = &anim->m_Triggers;
  if (CSensor* sensor = AsSensor(node)) triggers = &sensor->m_Triggers;
  if (triggers)
    for (POSITION pos = triggers->GetHeadPosition(); pos;) {
      auto* t = static_cast<CTrigger*>(triggers->GetNext(pos));
      if (inDeleted(t->m_pTarget)) add(node, label(t->m_pTarget) + " is triggered by " + label(node) + "\n");
    }
}

void CSceneWalker::ActOutsideDependencies(CNode__* node) {
  auto* root = reinterpret_cast<CNode__*>(m_arg);
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    CNode__* target = Real(ref);
    if (!target) return;
    // A USE link or route end may name a part. It is raised to the node at child level, since that
    // is what has to come along with m_arg's subtree, and the list takes each such node once.
    if (kind == RefKind::PartUse || kind == RefKind::RouteFrom || kind == RefKind::RouteTo)
      target = target->FindChildLevelNode();
    if (target && !CNode__::IsInSubtreeOf(target, root) && m_list && !m_list->Find(target)) m_list->AddTail(target);
  });
}

void CSceneWalker::ActReferencesToNumbers(CNode__* node) {
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind, CNode__*) {
    // Fields that hold a number already give null here and are left alone, so a second run does no
    // harm.
    CNode__* target = Real(ref);
    if (!target) return;
    // A palette material (a ROUTE end, a USE target) has no serial number
    // of its own: it becomes its palette entry.
    if (target->m_nNodeKind == kNodeMaterial && m_doc) {
      // Palette materials are identified by position and not by serial number. The value written
      // for them is negative, which is how the way back tells them from nodes; a material outside
      // the palette goes on to the serial number below.
      const std::int32_t position = m_doc->GetMaterialIndex(target);
      if (position >= 0) {
        ref = NumberToRef<CNode__>(static_cast<std::uint32_t>(PaletteEntryToRefValue(position)));
        return;
      }
    }
    // A target with number 0 cannot be named, and the reference is lost. The numbering must
    // therefore have covered every node that can be a target.
    ref = target->m_nSerial ? SerialToRef(target->m_nSerial) : nullptr;
  });
  // A shape's appearance material becomes its palette position.
  if (CAppearance* a = AppearanceOf(node); a && RealMaterial(a->m_pMaterial) && m_doc)
    a->m_pMaterial = MaterialPositionToRef<CMaterial>(m_doc->GetMaterialIndex(a->m_pMaterial));
}

void CSceneWalker::ActNumbersToReferences(CNode__* node, bool materials) {
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__* owner) {
    // Pointers are passed over, so a tree that is partly resolved can be gone through again.
    if (!IsSerialRef(ref)) return;
    const std::int32_t value = RefToSerialValue(ref);
    if (value < 0) {
      // A palette entry: the document's palette material at the position.
      const std::int32_t position = RefValueToPaletteEntry(value);
      ref = m_doc && m_doc->IsMaterialPosition(position) ? m_doc->GetMaterialAt(position) : nullptr;
      return;
    }
    const bool parts = kind == RefKind::PartUse || kind == RefKind::RouteFrom || kind == RefKind::RouteTo;
    // The search starts from the holder and stays within its own tree, so a detached copy resolves
    // to its own nodes. Parts are considered for USE links and route ends alone; a number that is
    // not found leaves null.
    CNode__* target = LookUpSerial(owner, value, parts);
    if (kind == RefKind::PartUse) {
      owner = nullptr;
      ref = target;  // CNode__::SetUseTarget
    } else {
      ref = target;
    }
  }, false);
  // Code 12 turns a shape's material position back into a palette material.
  CAppearance* a = materials ? AppearanceOf(node) : nullptr;
  if (a && a->m_pMaterial && IsSerialRef(static_cast<const void*>(a->m_pMaterial)) && m_doc) {
    std::int32_t position = RefToMaterialPosition(a->m_pMaterial);
    // A negative position stands for the envelope material, which applies while the document has a
    // skin envelope record. A position outside the palette gives null.
    if (position < 0)
      a->m_pMaterial = m_doc->skinEnvelopeRecord ? static_cast<CMaterial*>(m_doc->m_pEnvelopeMaterial) : nullptr;
    else
      a->m_pMaterial = m_doc->IsMaterialPosition(position) ? static_cast<CMaterial*>(m_doc->GetMaterialAt(position)) : nullptr;
  }
}

CNode__* CSceneWalker::FindCounterpart(CNode__* reference, CNode__* copyRoot, bool useTargetVariant) {
  CNode__* ref = Real(reference);
  // On every path without a fitting counterpart the reference comes back unchanged, so the caller
  // can assign the result without a test.
  if (!ref || !copyRoot || !m_doc) return reference;
  if (CNode__::IsInSubtreeOf(ref, copyRoot)) return reference;
  CNode__* found = useTargetVariant ? FindNumberedBelow(copyRoot, ref->m_nSerial) : m_doc->FindNodeBySerial(copyRoot, ref->m_nSerial);
  // The copy must have kept the originals' numbers. The kinds are compared as well, so an equal
  // number on a different sort of node is not taken for the counterpart.
  if (!found || found->m_nNodeKind != ref->m_nNodeKind) return reference;
  return found;
}

void CSceneWalker::ActRetargetCopy(CNode__* node) {
  auto* root = reinterpret_cast<CNode__*>(m_arg);
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    // If a route in the copy still points to the original with number 12, it moves to the node
    // numbered 12 below the copy's root. References to nodes that were not copied keep pointing
    // outside.
    ref = FindCounterpart(ref, root, kind == RefKind::PartUse || kind == RefKind::RouteFrom || kind == RefKind::RouteTo);
  });
}

CNode__* CSceneWalker::FindNumberedBelow(CNode__* root, std::int32_t number) {
  if (!m_doc || !root || number < 1) return nullptr;
  // Whole nodes go before parts, the same order as in LookUpSerial, so both ways of resolving a
  // number agree.
  if (CNode__* node = m_doc->FindNodeBySerial(root, number)) return node;
  // USE targets and ROUTE ends may name a part of a node.
  CSceneWalker parts(m_doc, SceneWalkOp::FindByDocNumber, 0);
  parts.m_value = number;
  parts.Walk(root);
  return parts.m_found;
}

CNode__* CSceneWalker::FindHAnimCounterpart(CNode__* reference) {
  CNode__* ref = Real(reference);
  auto* from = reinterpret_cast<CNode__*>(m_arg);
  // m_arg is the skeleton the references leave and m_node the one they go to. Null tells the
  // caller to keep the reference, as for one that points outside the old skeleton.
  if (!ref || !from || !m_node || !CNode__::IsInSubtreeOf(ref, from)) return nullptr;
  CNode__* joint = nullptr;
  // Takes the nearest joint at or above the target, since joints are what both skeletons name
  // alike. A reference to a Segment or Shape below a joint therefore ends at the matching joint's
  // linked node, not at a matching Segment.
  for (CNode__* n = ref; n; n = n->GetParent())
    if (n->AsHAnimJoint(true)) {
      joint = n;
      break;
    }
  if (!joint) return nullptr;
  CSceneWalker finder(m_doc, SceneWalkOp::FindJointByName, 0);
  finder.m_text = joint->GetHAnimName();
  finder.Walk(m_node);
  return finder.m_found ? finder.m_found->ResolveLinkedNode() : nullptr;
}

void CSceneWalker::ActReplaceReferences(CNode__* node, bool recordUndo) {
  auto* from = reinterpret_cast<CNode__*>(m_arg);
  if (!from || !m_node) return;
  bool recorded = false;
  auto edit = [&]() {
    // Runs before each assignment but records once, so the undo step holds the node as it was
    // before its first change.
    if (recordUndo && !recorded && m_doc) m_doc->RecordNodeEdit(nullptr, node);
    recorded = true;
  };
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    CNode__* target = Real(ref);
    // Taken are references to the replaced node, to a node whose child-level node it is, such as
    // its carrier, and to its parts. The attempts below go from the most exact match to the
    // replacement itself, so no reference is left on the old node.
    if (!target || (target->FindChildLevelNode() != from && !IsPartOf(target, from))) return;
    edit();
    // A USE target or ROUTE end inside the replaced node (its Appearance, a
    // TextureTransform) goes to the same part of the replacement.
    CNode__* counterpart = nullptr;
    if (target != from && (kind == RefKind::PartUse || kind == RefKind::RouteFrom || kind == RefKind::RouteTo))
      counterpart = FindNumberedBelow(m_node, target->m_nSerial);
    // A ROUTE or reference to the replaced node's carrier (a Transform of
    // the file that carries it) goes to the carrier of the replacement.
    if (!counterpart && target != from && target->IsTransformGroup()) counterpart = CarrierOf(m_node);
    // Otherwise the replacement's part of the same type and ordinal.
    if (!counterpart && target != from) counterpart = MapIntoReplacement(target, m_node);
    ref = counterpart ? counterpart : m_node;
  });
  if (recorded) {
    // The node is marked as changed in the quiet variant too; that one just leaves out the undo
    // records.
    node->m_bModified = 1;
    if (recordUndo && m_doc) m_doc->RecordNodeEdit(node, nullptr);
  }
}

void CSceneWalker::ActRedirectUses(CNode__* node, bool recordUndo) {
  auto* from = reinterpret_cast<CNode__*>(m_arg);
  if (!from) return;
  bool recorded = false;
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    CNode__* target = Real(ref);
    if (!target || kind == RefKind::RefTarget) return;
    CNode__* replacement = nullptr;
    // References to the node itself go to m_node, which may be null. Those to something below it
    // are cleared, because no matching part is looked for here; ActReplaceReferences does that.
    // Reference nodes keep their targets.
    if (target == from)
      replacement = m_node;
    else if (CNode__::IsInSubtreeOf(target, from))
      replacement = nullptr;
    else
      return;
    if (recordUndo && !recorded && m_doc) m_doc->RecordNodeEdit(nullptr, node);
    recorded = true;
    ref = replacement;
  });
  if (recorded && recordUndo && m_doc) m_doc->RecordNodeEdit(node, nullptr);
}

void CSceneWalker::ActMapReferences(CNode__* node, bool withReferrer) {
  // The two operations keep their map in different members: code 164 in m_map and code 78 in
  // m_param5. With referrers the value is the node that holds the reference, and a later one
  // replaces an earlier one; otherwise the keys alone matter.
  auto* map = reinterpret_cast<CMapPtrToPtr*>(withReferrer ? m_map : reinterpret_cast<void*>(m_param5));
  if (!map) return;
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    CNode__* target = Real(ref);
    if (!target) return;
    if (!withReferrer && kind == RefKind::PartUse) target = target->FindChildLevelNode();
    if (target) map->SetAt(target, withReferrer ? node : nullptr);
  }, false);
}

void CSceneWalker::ActMarkReferencedGroups(CNode__* node) {
  auto mark = [](CNode__* n) {
    if (CGroup* g = n && n->m_nNodeKind == kNodeGroup ? n->AsGroup() : nullptr) g->m_nOptions |= 0x20u;
  };
  ForEachReference(m_doc, node, [&](CNode__*& ref, RefKind kind, CNode__*) {
    CNode__* target = Real(ref);
    if (!target) return;
    // Animations and triggers act through the Transform of their target, so that is the group to
    // mark. ClearGroupMarks has to run first, as this step sets the bit and does not clear old
    // ones.
    if (kind == RefKind::KeyNode || kind == RefKind::TriggerTarget)
      mark(target->FindTransform());
    else
      mark(target);
  });
  // The child that a LOD or Switch currently shows counts as referenced although no reference
  // field names it.
  if (CGroup* choice = node->AsLODOrSwitch()) mark(choice->GetChoiceNode(choice->m_nWhichChoice));
}

void CSceneWalker::ActSimulationNodes(CNode__* node) {
  if (node->IsTriggerable() && m_list) {
    // A shape with a movie texture takes part through that texture, which
    // plays, steps and stops the movie.
    CShape* shape = dynamic_cast<CShape*>(node);
    CImageTexture* movie = shape ? shape->GetMovieTexture() : nullptr;
    // Added at the head, so the list holds the nodes in reverse walk order.
    m_list->AddHead(movie ? static_cast<CNode__*>(movie) : node);
  }
  if (node->m_nNodeKind == kNodeViewPoint && node->IsKindOf(RUNTIME_CLASS(CViewPoint)) &&
      !static_cast<CViewPoint*>(node)->m_strDescription.IsEmpty() && m_list2 && m_list2->GetCount() < 11)
    m_list2->AddTail(node);
  if (CSensor* sensor = AsSensor(node)) {
    // The result collects what the scene contains. By sensor type the bits are 1, 4, 2, none and
    // then 0x20 for types 4 to 6; type 3 goes to a list instead. A light adds 8, and 0x10 means
    // that a sensor of type 0 or 4 to 6 has an entry for event 1, 2 or 3.
    static const int kBits[] = {1, 4, 2, 0, 0x20, 0x20, 0x20};
    int type = sensor->m_nSensorType;
    if (type >= 0 && type <= 6) m_result |= kBits[type];
    if (type == 3 && m_collection) static_cast<CObList*>(m_collection)->AddTail(node);
    if (type == 0 || (type >= 4 && type <= 6))
      for (POSITION pos = sensor->m_Triggers.GetHeadPosition(); pos;) {
        int event = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(pos))->m_nEvent;
        if (event >= 1 && event <= 3) m_result |= 0x10;
      }
  }
  if (node->m_nNodeKind == kNodeLight) m_result |= 8;
}

void CSceneWalker::ActJointRecord(CNode__* node) {
  CHAnimJoint* joint = node->AsHAnimJoint(true);
  auto* map = static_cast<CMapPtrToPtr*>(m_collection);
  if (!joint || !map) return;
  CHAnimJoint* parentJoint = nullptr;
  // The nearest joint above is the parent, and the climb ends at the humanoid, so joints of an
  // enclosing figure are not taken.
  for (CNode__* n = joint->GetParent(); n && !n->AsHAnimHumanoid(true); n = n->GetParent())
    if ((parentJoint = n->AsHAnimJoint(true))) break;
  double* m3 = joint->m_Matrix3;
  double z[3] = {m3[6], m3[7], m3[8]};
  double length = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  // A z axis of usable length is normalised and the other axes are built from it. Below the limit,
  // dividing by the length would give meaningless values, so the joint takes its parent's
  // orientation or, without a parent, the identity.
  if (length > 1e-7) {
    for (int i = 0; i < 3; ++i) m3[6 + i] = z[i] / length;
    OrthonormalizeFromZ(m3);
  } else if (parentJoint) {
    // The parent was visited first and its matrix is already stored inverted, so inverting it once
    // more gives the parent's orientation as it was.
    InvertMatrix(parentJoint->m_Matrix3, m3);
  } else {
    std::memcpy(m3, kIdentity12, sizeof kIdentity12);
  }
  // The origin comes from m_Matrix2, which must still hold the joint's placement here; it is
  // inverted further down. Both matrices are left inverted, so a second run over the same joints
  // would need them set up anew.
  for (int i = 0; i < 3; ++i) m3[9 + i] = joint->m_Matrix2[9 + i];
  double inverse[12];
  InvertMatrix(m3, inverse);
  std::memcpy(m3, inverse, sizeof inverse);
  // The number is taken from m_flags, which so counts the joints. The map receives the record and
  // nothing here deletes it, so the records outlive the walk and are left to the map's user.
  auto* record = new CWalkJointRecord(m_flags++, joint, joint->m_Matrix2 + 9);
  InvertMatrix(joint->m_Matrix2, inverse);
  std::memcpy(joint->m_Matrix2, inverse, sizeof inverse);
  map->SetAt(joint, record);
  void* parentRecord = nullptr;
  // The parent's record exists if the walk began at or above the parent joint. A joint without one
  // stays the root of its own chain, with no length set here.
  if (parentJoint && map->Lookup(parentJoint, parentRecord) && parentRecord) {
    auto* p = static_cast<CWalkJointRecord*>(parentRecord);
    p->m_Children.AddTail(record);
    record->m_pParent = p;
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (record->m_Point[i] - p->m_Point[i]) * (record->m_Point[i] - p->m_Point[i]);
    // The length is 0.45 times the distance between the two joints: for points (0,0,0) and (0,3,4)
    // the distance is 5 and the length 2.25.
    record->m_dLength = 0.45 * std::sqrt(d);
  }
}

void CSceneWalker::ActAccumulateJoint(CNode__* node) {
  if (!node->IsTransformGroup()) return;
  // Asks Visit to put the old matrix back after the children, which works because Visit saved it
  // before Act. Nodes that are no Transform leave the matrix alone and need no restoring.
  m_restoreMatrix = true;
  auto* group = static_cast<CGroup*>(node);
  double product[12];
  // The matrix gathered from above stands first and the Transform's own second; the product is
  // built aside because m_matrix is also an input.
  MultiplyMatrices(m_matrix, group->m_Matrix, product);
  std::memcpy(m_matrix, product, sizeof product);
  CHAnimJoint* joint = node->AsHAnimJoint(true);
  if (!joint) return;
  // With a matrix in m_aux the pose is the inverse of the gathered matrix times that one; without
  // it the gathered matrix is stored as it is.
  if (m_aux) {
    double inverse[12];
    InvertMatrix(m_matrix, inverse);
    MultiplyMatrices(inverse, m_aux, joint->poseMatrix);
  } else {
    std::memcpy(joint->poseMatrix, m_matrix, sizeof m_matrix);
  }
  // Joints enter the array in walk order, so each one comes after the joints above it.
  if (m_collection) static_cast<CObArray*>(m_collection)->Add(joint);
}
