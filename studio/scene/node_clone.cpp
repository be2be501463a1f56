// Copying nodes: the clone factory that picks the copy constructor by node
// kind, the geometry factory, and the copy constructors of the grouping,
// generic, route, reference, sensor and animation nodes. A copy owns copies of
// what its source owns (children, keys, fields, embedded nodes, metadata) and
// shares what the source only refers to (USE targets, behaviour-entry targets,
// animated nodes, route ends).
#include "studio/scene/cross_section.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_base.h"
#include "studio/scene/node_copy.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"

// Registers a node that already exists, such as a member of the owner, as one of the owner's
// embedded children. The list stores its address and not a copy, so the node has to stay at that
// address while it is listed. There is no check for duplicates: a second call for the same node
// would list it twice.
void AdoptEmbeddedNode(CNode__* owner, CGenericNode& embedded, const char* typeName, const char* containerField) {
  owner->EmbeddedChildren().AddTail(&embedded);
  embedded.m_nGenericFlags |= 8;
  // The comparison keeps a node that already has the type, for example one copied from another
  // Layout node, from being marked as modified for nothing.
  if (embedded.m_strNodeType != typeName) {
    embedded.m_strNodeType = typeName;
    embedded.SetModified(1);
  }
  // A null container field leaves the node's present one as it is.
  if (containerField) embedded.SetContainerField(containerField);
  embedded.SetParent(owner);
}

namespace {

// Appends new CTrigger objects in source order and does not empty the target first; the
// constructors below call it on the list of the node being built.
void CopyTriggers(const CObList& source, CObList& target) {
  for (POSITION pos = source.GetHeadPosition(); pos;)
    target.AddTail(new CTrigger(*static_cast<const CTrigger*>(source.GetNext(pos))));
}

}  // namespace

// Chooses the class from the kind code and then casts without a check, so m_nNodeKind has to agree
// with the object's real class. The copy is told its parent but is not put into any list of that
// parent; the caller does that, as the CGroup constructor does with its children. That constructor
// calls back here for each child it copies, which is how a whole subtree is cloned.
CNode__* CloneNode(CNode__* node, CNode__* parent, int copyFlags) {
  if (!node) return nullptr;
  switch (node->m_nNodeKind) {
    case kNodeGroup:
      // The H-Anim classes share kNodeGroup with plain groups, so only the runtime class tells
      // them apart. These tests have to come before the plain CGroup case, which would turn a
      // joint or segment into an ordinary group.
      if (node->IsKindOf(RUNTIME_CLASS(CHAnimSegment)))
        return new CHAnimSegment(static_cast<CHAnimSegment*>(node), parent, copyFlags, 0);
      if (node->IsKindOf(RUNTIME_CLASS(CHAnimSite)))
        return new CHAnimSite(static_cast<CHAnimSite*>(node), parent, copyFlags, 0);
      if (node->IsKindOf(RUNTIME_CLASS(CHAnimJoint)))
        return new CHAnimJoint(static_cast<CHAnimJoint*>(node), parent, copyFlags, 0);
      if (node->IsKindOf(RUNTIME_CLASS(CHAnimHumanoid)))
        return new CHAnimHumanoid(static_cast<CHAnimHumanoid*>(node), parent, copyFlags, 0);
      return new CGroup(static_cast<CGroup*>(node), parent, copyFlags);
    case kNodeRef:
      return new CRef(static_cast<CRef*>(node), parent, copyFlags);
    case kNodeSensor:
      return new CSensor(static_cast<CSensor*>(node), parent, copyFlags);
    case kNodeTProc:
      return new CTProc(static_cast<CTProc*>(node), parent, copyFlags);
    case kNodeGeneric:
      return new CGenericNode(static_cast<CGenericNode*>(node), parent, copyFlags);
    case kNodeRoute:
      return new CRoute(static_cast<CRoute*>(node), parent, copyFlags);
    case kNodeShape:
      return new CShape(static_cast<CShape*>(node), parent, copyFlags);
    case kNodeViewPoint:
      return new CViewPoint(static_cast<CViewPoint*>(node), parent, copyFlags);
    case kNodeInline:
      return new CInLine(static_cast<CInLine*>(node), parent, copyFlags);
    case kNodeSound:
      return new CSound(static_cast<CSound*>(node), parent, copyFlags);
    case kNodeLight:
      return new CLight(static_cast<CLight*>(node), parent, copyFlags);
    case kNodeBackground:
      return new CBackG(static_cast<CBackG*>(node), parent, copyFlags);
    case kNodeFog:
      return new CFog(static_cast<CFog*>(node), parent, copyFlags);
    case kNodeNavInfo:
      return new CNavInfo(static_cast<CNavInfo*>(node), parent, copyFlags);
    case kNodeMetadata:
      return new CMetadata(static_cast<CMetadata*>(node), parent, copyFlags);
    default:
      // Materials, appearances, textures and texture transforms are copied
      // with their Shape, geometry only through CloneGeometry.
      return nullptr;
  }
}

// ---- grouping nodes ----

CGroup::CGroup(const CGroup* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags), m_LayoutNode(&source->m_LayoutNode, nullptr, copyFlags) {
  m_nNodeKind = kNodeGroup;
  // With kCopyShallowGroup set, only a Transform still gets its children. The flags pass down
  // unchanged, so a Transform holding a Switch gives a Transform copy with a Switch copy that has
  // no children. The test reads the source's subtype because this group's own is set only later,
  // in CopyFrom.
  if (!(copyFlags & kCopyShallowGroup) || source->m_nSubtype == kGroupTransform) {
    for (POSITION pos = source->m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(source->m_Children.GetNext(pos));
      CNode__* copy = CloneNode(child, this, copyFlags);
      // A child that CloneNode cannot copy is skipped, so the copy may have fewer children than
      // the source.
      if (!copy) continue;
      m_Children.AddTail(copy);
      // The link has to lead to the copy's own child, not into the source's subtree. If the linked
      // child was not copied, m_pLinkedNode keeps its initial value.
      if (child == source->m_pLinkedNode) m_pLinkedNode = copy;
    }
  }
  if (source->m_pCrossSection) m_pCrossSection = new C2DData(*static_cast<const C2DData*>(source->m_pCrossSection));
  // The layout node is a member that was built with a null parent; here it is listed and gets this
  // group as its parent.
  AdoptEmbeddedNode(this, m_LayoutNode, "Layout", nullptr);
  // Comes after the child loop, so that the SetWhichChoice call in CopyFrom finds the copied
  // children in place.
  CopyFrom(source);
}

// Takes over the settings of another group but leaves children, linked node, cross section and
// parent alone.
void CGroup::CopyFrom(const CGroup* source) {
  // The test for the same group is needed because the code below deletes m_pVisible and
  // m_pTextWizard before it reads the source's.
  if (!source || source == this) return;
  CopyNameAndFlags(source);
  // The first argument is the number of elements, here 3 for points and sizes, 4 for rotations and
  // 12 for the matrix, and has to fit both arrays.
  CopyVector(3, source->m_Translation, m_Translation);
  CopyVector(4, source->m_Rotation, m_Rotation);
  CopyVector(3, source->m_Scale, m_Scale);
  CopyVector(4, source->m_ScaleOrientation, m_ScaleOrientation);
  CopyVector(3, source->m_Center, m_Center);
  CopyVector(12, source->m_Matrix, m_Matrix);
  CopyVector(3, source->m_BBoxSize, m_BBoxSize);
  CopyVector(3, source->m_BBoxCenter, m_BBoxCenter);
  // The settings of the extra part, not its texts; a source without the
  // part has the defaults.
  if (source->m_pExtra || m_pExtra) static_cast<CGroupSettings&>(Extra()) = source->GetExtra();
  m_nSubtype = source->m_nSubtype;
  m_strUrl = source->m_strUrl;
  m_strDescription = source->m_strDescription;
  m_dRange = source->m_dRange;
  m_nWhichChoice = source->m_nWhichChoice;
  m_nSavedWhichChoice = source->m_nSavedWhichChoice;
  m_nLocked = source->m_nLocked;
  m_nCollide = source->m_nCollide;
  m_nOptions = source->m_nOptions;
  m_bIdentity = source->m_bIdentity;
  m_nConstraintMask = source->m_nConstraintMask;
  m_nHideOnExport = source->m_nHideOnExport;
  m_nStoredInteger = source->m_nStoredInteger;
  m_nOwningView = source->m_nOwningView;
  m_nExtra1 = source->m_nExtra1;
  m_nExtra2 = source->m_nExtra2;
  delete[] m_pVisible;
  m_pVisible = nullptr;
  // The count is taken only together with an array, so a count above 0 means that m_pVisible is
  // set. A source with count 4 but a null array gives count 0 and a null pointer.
  m_nVisibleCount = source->m_nVisibleCount > 0 && source->m_pVisible ? source->m_nVisibleCount : 0;
  if (m_nVisibleCount > 0) {
    m_pVisible = new std::int32_t[m_nVisibleCount];
    CopyInts(m_nVisibleCount, source->m_pVisible, m_pVisible);
  }
  // The group's own text-wizard record gives way to a copy of the source's.
  delete m_pTextWizard;
  // Cleared at once because the cast below gives null when the source has no record or one of
  // another class; the group then has none instead of a deleted one.
  m_pTextWizard = nullptr;
  if (auto* wizard = dynamic_cast<const CTextWizardData*>(source->m_pTextWizard))
    m_pTextWizard = new CTextWizardData(wizard, this, 0);
  // The subtype and the choice are read from this group, so both have to be copied before this
  // line.
  if (m_nSubtype == kGroupSwitch || m_nSubtype == kGroupLOD) SetWhichChoice(m_nWhichChoice);
  auto* s = const_cast<CGroup*>(source);
  // H-Anim fields are copied only between groups of the same H-Anim class; a joint copied into a
  // segment passes on just the common settings. When the CGroup constructor calls CopyFrom, the
  // object still counts as a plain CGroup, so none of these branches runs then.
  if (IsKindOf(RUNTIME_CLASS(CHAnimSegment))) {
    if (s->IsKindOf(RUNTIME_CLASS(CHAnimSegment)))
      static_cast<CHAnimSegment*>(this)->CopyHAnimFields(*static_cast<CHAnimSegment*>(s));
  } else if (IsKindOf(RUNTIME_CLASS(CHAnimJoint))) {
    if (s->IsKindOf(RUNTIME_CLASS(CHAnimJoint)))
      static_cast<CHAnimJoint*>(this)->CopyHAnimFields(*static_cast<CHAnimJoint*>(s));
  } else if (IsKindOf(RUNTIME_CLASS(CHAnimHumanoid))) {
    if (s->IsKindOf(RUNTIME_CLASS(CHAnimHumanoid)))
      static_cast<CHAnimHumanoid*>(this)->CopyHAnimFields(*static_cast<CHAnimHumanoid*>(s));
  } else if (IsKindOf(RUNTIME_CLASS(CHAnimSite))) {
    if (s->IsKindOf(RUNTIME_CLASS(CHAnimSite)))
      static_cast<CHAnimSite*>(this)->CopyHAnimFields(*static_cast<CHAnimSite*>(s));
  }
}

// ---- generic nodes, routes, references ----

CGenericNode::CGenericNode(const CGenericNode* source, CNode__* newParent, int copyFlags)
    : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeGeneric;
  m_nCategory = 2;
  m_strNodeType = source->m_strNodeType;
  SetText(source->GetText());
  // The copy has the fields of its source: one block holds them all.
  m_Fields.SetBlockSize(source->m_Fields.GetCount());
  // A field for which CloneField returns null is left out; the others keep their order and get
  // this node as their owner.
  for (POSITION pos = source->m_Fields.GetHeadPosition(); pos;)
    if (CField* copy = CloneField(static_cast<const CField*>(source->m_Fields.GetNext(pos)), this, copyFlags))
      m_Fields.AddTail(copy);
}

CRoute::CRoute(const CRoute* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeRoute;
  // The ends are not redirected to copies: when a group is cloned with a route and both its nodes
  // inside, the new route still points to the source's nodes.
  m_pFromNode = source->m_pFromNode;
  m_pToNode = source->m_pToNode;
  m_strFromField = source->m_strFromField;
  m_strToField = source->m_strToField;
  m_strFromNodeName = source->m_strFromNodeName;
  m_strToNodeName = source->m_strToNodeName;
}

CRef::CRef(const CRef* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeRef;
  // Only the pointer is taken, so cloning a reference never descends into the node it refers to.
  m_pTarget = source->m_pTarget;
}

// ---- sensors and animations ----

CSensor::CSensor(const CSensor* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeSensor;
  CopyVector(3, source->m_Size, m_Size);
  CopyVector(3, source->m_WorkCenter, m_WorkCenter);
  CopyVector(4, source->m_WorkRotation, m_WorkRotation);
  m_nKeyIndex = source->m_nKeyIndex;
  m_nModifierKeys = source->m_nModifierKeys;
  m_bEnabled = source->m_bEnabled;
  m_nSensorType = source->m_nSensorType;
  // Unlike the CTProc constructor, this one leaves the source's list unchanged and copies entries
  // without a target too.
  CopyTriggers(source->m_Triggers, m_Triggers);
  m_bAutoOffset = source->m_bAutoOffset;
  m_bFirstLimit = source->m_bFirstLimit;
  m_bSecondLimit = source->m_bSecondLimit;
  m_dFirstMin = source->m_dFirstMin;
  m_dFirstMax = source->m_dFirstMax;
  m_dSecondMin = source->m_dSecondMin;
  m_dSecondMax = source->m_dSecondMax;
  m_dDiskAngle = source->m_dDiskAngle;
  m_strDescription = source->m_strDescription;
  // The drag state (m_nDrag, m_DragPoint, m_bDragByte) starts at rest.
}

// The source's behaviour entries without a target are removed first, so that
// neither node keeps a dead entry.
CTProc::CTProc(CTProc* source, CNode__* newParent, int copyFlags) : CNode__(source, newParent, copyFlags) {
  m_nNodeKind = kNodeTProc;
  for (POSITION pos = source->m_Triggers.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the entry is examined, so removing the entry at the saved
    // position leaves the walk intact. With entries A, B and C and no target in B, pos is already
    // at C when B is removed.
    POSITION here = pos;
    auto* trigger = static_cast<CTrigger*>(source->m_Triggers.GetNext(pos));
    if (!trigger->m_pTarget) {
      source->m_Triggers.RemoveAt(here);
      // Removing an entry from the list does not free the object, hence the separate delete.
      delete trigger;
    }
  }
  CopyInts(11, source->m_EditorState, m_EditorState);
  m_bLoop = source->m_bLoop;
  m_dDuration = source->m_dDuration;
  for (POSITION pos = source->m_NodeKeys.GetHeadPosition(); pos;)
    m_NodeKeys.AddTail(new CNodeKeyData(static_cast<CNodeKeyData*>(source->m_NodeKeys.GetNext(pos)), false));
  m_bAutoStart = source->m_bAutoStart;
  // Has to follow the removal loop above, so that only entries with a target reach the copy.
  CopyTriggers(source->m_Triggers, m_Triggers);
  m_nGesture = source->m_nGesture;
  m_bWalkTrigger = source->m_bWalkTrigger;
  m_bEaseInOut = source->m_bEaseInOut;
  m_nCycles = source->m_nCycles;
  m_nStoredInteger = source->m_nStoredInteger;
  m_bNamePrefix = source->m_bNamePrefix;
  // The play state (m_Playback) starts at rest.
}
