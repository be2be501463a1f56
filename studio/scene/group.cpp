/*
 * Builds, links and destroys the grouping nodes of the scene tree and keeps a group's matrix in
 * step with its transform parts. A group owns the nodes in m_Children and deletes them with
 * itself, while parent pointers lead back up, so the two have to be changed together.
 * RebuildMatrix composes the matrix from the parts and sets the identity flag; code that writes a
 * part directly has to call it afterwards.
 */
#include "studio/scene/group.h"

#include <algorithm>
#include <iterator>

#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(CGroup, CNode__, 1)

CGroup::CGroup() {
  m_nNodeKind = kNodeGroup;
  m_strContainerField = "children";
  SetUpLayoutNode();
  // Every new group starts from the same default parts, so the matrix they
  // make is built once and copied into each later group.
  struct DefaultMatrix {
    double matrix[12];
    std::int32_t identity;
  };
  // The lambda runs only for the first group constructed, while its parts still hold their
  // defaults; later groups skip the matrix composition.
  static const DefaultMatrix defaults = [this] {
    RebuildMatrix();
    DefaultMatrix made{};
    std::copy(std::begin(m_Matrix), std::end(m_Matrix), made.matrix);
    made.identity = m_bIdentity;
    return made;
  }();
  std::copy(std::begin(defaults.matrix), std::end(defaults.matrix), m_Matrix);
  m_bIdentity = defaults.identity;
}

CGroup::CGroup(const double* matrix, CNode__* parent, CNode__* linkedNode) : CGroup() {
  for (int i = 0; i < 12; ++i) m_Matrix[i] = matrix[i];
  if (linkedNode) {
    m_Children.AddTail(linkedNode);
    linkedNode->SetParent(this);
    // This is a second reference to the first child; the destructor frees the node through
    // m_Children alone.
    m_pLinkedNode = linkedNode;
    m_nSubtype = kGroupTransform;
  }
  if (parent) AttachToParent(parent);
  for (int i = 0; i < 3; ++i) m_Translation[i] = matrix[9 + i];
  double copy[12];
  for (int i = 0; i < 12; ++i) copy[i] = matrix[i];
  // Derives the parts and rebuilds m_Matrix from them, so the composed matrix replaces the raw
  // copy made above.
  SetTransformFromMatrix(copy, false, 0);
}

CGroupExtra& CGroup::Extra() {
  if (!m_pExtra) m_pExtra = std::make_unique<CGroupExtra>();
  return *m_pExtra;
}

const CGroupExtra& CGroup::GetExtra() const {
  // A reference to these shared defaults does not follow a part that Extra() creates later.
  static const CGroupExtra defaults;
  return m_pExtra ? *m_pExtra : defaults;
}

void CGroup::SetUpLayoutNode() {
  m_LayoutNode.m_nGenericFlags |= 8;
  m_LayoutNode.SetParent(this);
  // The layout node is the one embedded node of a group.
  EmbeddedChildren(1).AddTail(&m_LayoutNode);
}

CGroup::~CGroup() {
  while (!m_Children.IsEmpty()) {
    auto* child = static_cast<CNode__*>(m_Children.RemoveTail());
    // A Transform child unlinks itself from this list; it is already out.
    child->SetParent(nullptr);
    delete child;
  }
  delete m_pCrossSection;
  m_pCrossSection = nullptr;
  delete m_pTextWizard;
  m_pTextWizard = nullptr;
  delete[] m_pVisible;
  m_pVisible = nullptr;
  delete[] m_pPendingRanges;
  m_pPendingRanges = nullptr;
  m_Children.RemoveAll();
  // A Transform group removes itself from its parent group's children (only
  // the first occurrence); other nodes are removed by their owner.
  if (m_nSubtype == kGroupTransform && m_pParent && m_pParent->m_nNodeKind == kNodeGroup) {
    CObList& siblings = static_cast<CGroup*>(m_pParent)->m_Children;
    if (POSITION pos = siblings.Find(this)) siblings.RemoveAt(pos);
  }
}


int CGroup::CollectChildren(CObList& list, bool clear) {
  if (clear) list.RemoveAll();
  int count = 0;
  for (POSITION pos = m_Children.GetHeadPosition(); pos; ++count) list.AddTail(m_Children.GetNext(pos));
  return count;
}

void CGroup::AddChild(CNode__* node) {
  node->SetParent(this);
  m_Children.AddTail(node);
}

CNode__* CGroup::GetChoiceNode(int index) {
  if (index < 0) index = m_nWhichChoice;
  CNode__* item = ListGetAtIndex(m_Children, index);
  return item ? item->GetLinkedNode() : nullptr;
}

void CGroup::SetBoundsFromExtent(const double* minimum, const double* maximum) {
  // An extent inverted on any axis leaves the old box unchanged.
  for (int i = 0; i < 3; ++i)
    if (minimum[i] > maximum[i]) return;
  for (int i = 0; i < 3; ++i) {
    m_BBoxCenter[i] = (minimum[i] + maximum[i]) / 2;
    // The size is padded by 3 percent: an extent from -1 to 1 gives centre 0 and size 2.06.
    m_BBoxSize[i] = 1.03 * (maximum[i] - minimum[i]);
  }
}

// The old child is detached but not deleted, so the caller has to take it over. When the result is
// false, nothing has changed.
bool CGroup::ReplaceChild(CNode__* newChild, CNode__* oldChild) {
  POSITION pos = m_Children.Find(oldChild);
  if (!pos || !newChild) return false;
  m_Children.SetAt(pos, newChild);
  newChild->SetParent(this);
  oldChild->SetParent(nullptr);
  return true;
}

void CGroup::RebuildMatrix() {
  TransformToMatrix(m_Translation, m_Rotation, m_Center, m_Scale, m_ScaleOrientation, m_Matrix);
  double identity[12];
  SetIdentityMatrix(identity);
  m_bIdentity = 1;
  // The comparison is exact, so even a rounding difference in one element clears the flag.
  for (int i = 0; i < 12; ++i)
    if (m_Matrix[i] != identity[i]) m_bIdentity = 0;
}
