#include "studio/scene/group.h"

#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(CGroup, CNode__, 1)

CGroup::CGroup() {
  m_nNodeKind = kNodeGroup;
  m_strContainerField = "children";
  SetUpLayoutNode();
  RebuildMatrix();
}

CGroup::CGroup(const double* matrix, CNode__* parent, CNode__* linkedNode) : CGroup() {
  for (int i = 0; i < 12; ++i) m_Matrix[i] = matrix[i];
  if (linkedNode) {
    m_Children.AddTail(linkedNode);
    linkedNode->SetParent(this);
    m_pLinkedNode = linkedNode;
    m_nSubtype = kGroupTransform;
  }
  if (parent) AttachToParent(parent);
  for (int i = 0; i < 3; ++i) m_Translation[i] = matrix[9 + i];
  double copy[12];
  for (int i = 0; i < 12; ++i) copy[i] = matrix[i];
  SetTransformFromMatrix(copy, false, 0);
}

void CGroup::SetUpLayoutNode() {
  m_LayoutNode.m_nGenericFlags |= 8;
  m_LayoutNode.SetParent(this);
  m_EmbeddedChildren.AddTail(&m_LayoutNode);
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
  m_Children.RemoveAll();
  // A Transform group removes itself from its parent group's children (only
  // the first occurrence); other nodes are removed by their owner.
  if (m_nSubtype == kGroupTransform && m_pParent && m_pParent->m_nNodeKind == kNodeGroup) {
    CObList& siblings = static_cast<CGroup*>(m_pParent)->m_Children;
    if (POSITION pos = siblings.Find(this)) siblings.RemoveAt(pos);
  }
}

CString CGroup::GetTypeName() {
  static const char* const kNames[] = {"Group", "Anchor", "Billboard", "Transform", "Group", "LOD",
                                       "Switch", "LODLevel", "Collision", "Layer2D", "Layer3D",
                                       "LayoutGroup", "ScreenGroup", "CADAssembly", "CADFace",
                                       "CADLayer", "CADPart"};
  return (m_nSubtype >= 0 && m_nSubtype <= 16) ? kNames[m_nSubtype] : "Group";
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
  for (int i = 0; i < 3; ++i)
    if (minimum[i] > maximum[i]) return;
  for (int i = 0; i < 3; ++i) {
    m_BBoxCenter[i] = (minimum[i] + maximum[i]) / 2;
    m_BBoxSize[i] = 1.03 * (maximum[i] - minimum[i]);
  }
}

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
  for (int i = 0; i < 12; ++i)
    if (m_Matrix[i] != identity[i]) m_bIdentity = 0;
}

// The least form of the transform setter: the rotation and scale of the
// matrix's basis rows and its translation row become the group's values.
int CGroup::SetTransformFromMatrix(const double* matrix, bool rotationOnly, int) {
  double m[12];
  for (int i = 0; i < 12; ++i) m[i] = matrix[i];
  double scale[3];
  for (int r = 0; r < 3; ++r) scale[r] = NormalizeVector(3, m + 3 * r);
  CrossProduct(m, m + 3, m + 6);
  NormalizeVector(3, m + 6);
  CrossProduct(m + 6, m, m + 3);
  NormalizeVector(3, m + 3);
  m[9] = m[10] = m[11] = 0;
  double axis[3];
  double angle = 0;
  MatrixToAxisAngle(axis, angle, m);
  double change = 0;
  m_ScaleOrientation[0] = 0, m_ScaleOrientation[1] = 0, m_ScaleOrientation[2] = 1, m_ScaleOrientation[3] = 0;
  double rotation[4] = {axis[0], axis[1], axis[2], angle};
  change += VectorDistance(4, m_Rotation, rotation);
  CopyVector(4, rotation, m_Rotation);
  if (!rotationOnly) {
    change += VectorDistance(3, m_Scale, scale) + VectorDistance(3, m_Translation, matrix + 9);
    CopyVector(3, scale, m_Scale);
    CopyVector(3, matrix + 9, m_Translation);
  }
  RebuildMatrix();
  int changed = change > 1e-7;
  SetModified(changed);
  return changed;
}
