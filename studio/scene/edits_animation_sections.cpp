// The parts of animation keys that belong to extrusion-family geometry: the
// vertebra transforms of sweeps and sculptures, the vertebra sections of
// sculptures and the cross-section of extrusions and sweeps. Keys capture
// them from the geometry and key insertion takes their means.
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

// The geometry of a Shape; null for any other node.
CNode__* ShapeGeometry(CNode__* node) {
  return node && node->m_nNodeKind == kNodeShape ? static_cast<CShape*>(node)->m_pGeometry : nullptr;
}

// 0 stands for no geometry, so callers can compare kinds without a null test of their own.
int ShapeGeometryKind(CNode__* node) {
  CNode__* geometry = ShapeGeometry(node);
  return geometry ? geometry->m_nNodeKind : 0;
}

bool IsExtrusionKind(int kind) { return kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture; }

// GetHead must not be called on an empty list, hence the test.
CKeyData* FirstKey(CNodeKeyData* record) {
  return record->m_Keys.IsEmpty() ? nullptr : static_cast<CKeyData*>(record->m_Keys.GetHead());
}

// Deletes the objects but keeps the list itself for refilling.
void EmptyList(CObList& list) {
  while (!list.IsEmpty()) delete list.RemoveTail();
}

// The caller must pass an entry of a spine list, since the cast to CGroup is unchecked.
C2DData* VertebraSection(CObject* vertebra) {
  return vertebra ? static_cast<C2DData*>(static_cast<CGroup*>(vertebra)->m_pCrossSection) : nullptr;
}

// A copy of b's section; where a's has the same point count every coordinate
// is the mean of the two. The copy is processed again.
C2DData* MeanSection(const C2DData* a, const C2DData* b) {
  // Starting from a copy of b means that different point counts simply leave b's shape. Otherwise
  // points are paired by index: x values 1 and 3 give 2. The caller owns the result.
  auto* section = new C2DData(*b);
  if (a && a->m_pointCount == b->m_pointCount && a->m_points && section->m_points) {
    for (int i = 0; i < 2 * b->m_pointCount; ++i) section->m_points[i] = (a->m_points[i] + b->m_points[i]) * 0.5;
  }
  // The coordinates were written straight into the array, so orientation, bounds, perimeter,
  // normals and cap triangles must be derived again.
  section->SetCrossSection(nullptr);
  return section;
}

// The geometry whose vertebrae and sections the keys of a record follow:
// a Shape's geometry, or the animated node itself.
CNode__* AnimatedGeometry(CNode__* node) {
  return node && node->m_nNodeKind == kNodeShape ? ShapeGeometry(node) : node;
}

// Fixed, unlike GetEditTolerance, so the change masks do not depend on whether a step can be
// redone.
constexpr double kChangeTolerance = 1e-7;

// Bits 1, 2, 4 for what of the key's transform differs from the group's.
int TransformDifference(const CKeyData* key, const CGroup* group) {
  // Rotations are compared as matrices because different axis and angle values can mean the same
  // turn: an angle of 0 about any axis, or a reversed axis with a negated angle. Only the first
  // nine entries take part.
  int mask = 0;
  if (VectorDistance(3, key->m_Translation, group->m_Translation) > kChangeTolerance) mask |= 1;
  double a[12], b[12];
  RotationToMatrix(key->m_Rotation, a);
  RotationToMatrix(group->m_Rotation, b);
  if (VectorDistance(9, a, b) > kChangeTolerance) mask |= 2;
  if (VectorDistance(3, key->m_Scale, group->m_Scale) > kChangeTolerance) mask |= 4;
  return mask;
}

// Whether two sections of the same point count differ by more than the
// tolerance at some point; sections of different counts never compare.
bool SectionPointsDiffer(const C2DData* a, const C2DData* b) {
  // A missing section or a differing count yields false, meaning not comparable rather than equal.
  if (!a || !b || a->m_pointCount != b->m_pointCount || !a->m_points || !b->m_points) return false;
  for (int i = 0; i < a->m_pointCount; ++i)
    if (VectorDistance(2, a->m_points + 2 * i, b->m_points + 2 * i) > kChangeTolerance) return true;
  return false;
}

}  // namespace

// Gathers the differences of all keys from the group's present transform. A bit is set as soon as
// one key differs, and the walk ends at 7, when all three bits are set.
int CNodeKeyData::GetTransformChangeMask() {
  CGroup* group = FindKeyTransformGroup(m_pNode);
  if (!group) return 0;
  int mask = 0;
  for (POSITION pos = m_Keys.GetHeadPosition(); pos && mask != 7;)
    if (auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos))) mask |= TransformDifference(key, group);
  return mask;
}

// Compares one vertebra as it stands now with its counterpart in every key. Bits 1, 2 and 4 are
// those of TransformDifference; 8 is added for a sculpture whose vertebra section differs. Other
// geometry kinds or a missing vertebra give 0.
int CNodeKeyData::GetVertebraChangeMask(int vertebra) {
  CNode__* geometry = AnimatedGeometry(m_pNode);
  if (!geometry || (geometry->m_nNodeKind != kNodeSweep && geometry->m_nNodeKind != kNodeSculpture)) return 0;
  auto* current = static_cast<CGroup*>(ObListGetAt(static_cast<CSweep*>(geometry)->m_spine, vertebra));
  if (!current) return 0;
  const bool sculpture = geometry->m_nNodeKind == kNodeSculpture;
  int mask = 0;
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) {
    auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
    if (!key) continue;
    if (key->m_pVertebraKeys)
      if (auto* vertebraKey = static_cast<CKeyData*>(ObListGetAt(*key->m_pVertebraKeys, vertebra)))
        mask |= TransformDifference(vertebraKey, current);
    if (sculpture && key->m_pVertebraCrossSections &&
        SectionPointsDiffer(static_cast<C2DData*>(ObListGetAt(*key->m_pVertebraCrossSections, vertebra)),
                            VertebraSection(current)))
      mask |= 8;
  }
  return mask;
}

int CNodeKeyData::GetShapeChangeMask() {
  CNode__* geometry = AnimatedGeometry(m_pNode);
  int mask = 0;
  // A positive count implies a Shape with a sweep or sculpture as geometry, which is what makes
  // the cast valid.
  if (GetSpineKeyCount() > 0 || GetSectionKeyCount() > 0) {
    const int vertebrae = static_cast<CSweep*>(geometry)->GetVertebraCount();
    for (int i = 0; i < vertebrae; ++i) mask |= GetVertebraChangeMask(i);
  }
  if (HasCrossSectionKey()) {
    const C2DData* section = static_cast<CExtrusion*>(geometry)->GetCrossSection();
    // Bit 8 may already be set by a vertebra section; then the keys' cross-sections need no
    // comparison.
    for (POSITION pos = m_Keys.GetHeadPosition(); pos && !(mask & 8);) {
      auto* key = static_cast<CKeyData*>(m_Keys.GetNext(pos));
      if (key && SectionPointsDiffer(static_cast<const C2DData*>(key->m_pCrossSection), section)) mask |= 8;
    }
  }
  return mask;
}

// InsertKeyAfter calls this through a declaration of its own in edits_animation.cpp, so the two
// signatures must change together.
void BuildMeanKeySections(const CKeyData* a, const CKeyData* b, CKeyData* out) {
  if (a->m_pVertebraCrossSections && b->m_pVertebraCrossSections && !a->m_pVertebraCrossSections->IsEmpty() &&
      !b->m_pVertebraCrossSections->IsEmpty()) {
    out->m_pVertebraCrossSections = new CObList(10);
    POSITION pa = a->m_pVertebraCrossSections->GetHeadPosition();
    // The list of b sets the length. With 3 sections in a and 5 in b, the first three are paired
    // and the last two become copies of b's.
    for (POSITION pb = b->m_pVertebraCrossSections->GetHeadPosition(); pb;) {
      auto* sb = static_cast<const C2DData*>(b->m_pVertebraCrossSections->GetNext(pb));
      auto* sa = pa ? static_cast<const C2DData*>(a->m_pVertebraCrossSections->GetNext(pa)) : nullptr;
      if (sb) out->m_pVertebraCrossSections->AddTail(MeanSection(sa, sb));
    }
  }
  if (a->m_pCrossSection && b->m_pCrossSection) {
    delete out->m_pCrossSection;
    out->m_pCrossSection = MeanSection(static_cast<const C2DData*>(a->m_pCrossSection),
                                       static_cast<const C2DData*>(b->m_pCrossSection));
  }
}

// Fills in what the key lacks or what no longer fits the geometry's counts, and returns 1 if
// anything was taken. Parts whose counts still match are left alone, so animated values survive
// repeated calls even when the geometry has since moved.
int CKeyData::CaptureGeometry(CNode__* geometry) {
  if (!geometry || !IsExtrusionKind(geometry->m_nNodeKind)) return 0;
  auto* extrusion = static_cast<CExtrusion*>(geometry);
  int kind = geometry->m_nNodeKind;
  int taken = 0;
  if (kind == kNodeSweep || kind == kNodeSculpture) {
    auto* sweep = static_cast<CSweep*>(geometry);
    int vertebrae = sweep->GetVertebraCount();
    // A changed vertebra count rebuilds the whole list: going from 4 to 5 vertebrae replaces the
    // four old keys as well, because old and new vertebrae cannot be matched.
    if (!m_pVertebraKeys || m_pVertebraKeys->GetCount() != vertebrae) {
      if (m_pVertebraKeys)
        EmptyList(*m_pVertebraKeys);
      else
        m_pVertebraKeys = new CObList(10);
      for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
        auto* key = new CKeyData;
        // The group search begins at the node itself, so a vertebra group supplies its own
        // transform and not that of a parent.
        key->SetFromNode(static_cast<CNode__*>(sweep->m_spine.GetNext(pos)));
        m_pVertebraKeys->AddTail(key);
      }
      taken = 1;
    }
    if (kind == kNodeSculpture) {
      int points = extrusion->GetCrossSectionPointCount();
      // The sections are kept only if there is one per vertebra and each has the geometry's point
      // count. A single null or mismatched section makes the whole list be captured anew.
      bool keep = m_pVertebraCrossSections && m_pVertebraCrossSections->GetCount() == vertebrae;
      for (POSITION pos = keep ? m_pVertebraCrossSections->GetHeadPosition() : nullptr; pos;) {
        auto* section = static_cast<C2DData*>(m_pVertebraCrossSections->GetNext(pos));
        if (!section || section->m_pointCount != points) keep = false;
      }
      if (!keep) {
        if (m_pVertebraCrossSections)
          EmptyList(*m_pVertebraCrossSections);
        else
          m_pVertebraCrossSections = new CObList(10);
        // A vertebra without a section gets an empty one, so that the list
        // keeps one section per vertebra.
        for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
          C2DData* section = VertebraSection(sweep->m_spine.GetNext(pos));
          m_pVertebraCrossSections->AddTail(section ? new C2DData(*section) : new C2DData);
        }
        taken = 1;
      }
    }
  }
  // Extrusions and sweeps have one section for the whole body; a sculpture's sections were handled
  // per vertebra above.
  if (kind == kNodeExtrusion || kind == kNodeSweep) {
    C2DData* source = extrusion->GetCrossSection();
    auto* own = static_cast<C2DData*>(m_pCrossSection);
    if (source && !own) {
      // The key gets its own copy, so later edits of the geometry's section do not alter the key.
      m_pCrossSection = new C2DData(*source);
      taken = 1;
    } else if (source && own->m_pointCount != source->m_pointCount) {
      // The existing section object stays in place and only takes over the points.
      own->CopyPointsFrom(source);
      taken = 1;
    }
  }
  return taken;
}

// Accepts a Shape or the geometry node itself, and does nothing for geometry outside the extrusion
// family.
void CNodeKeyData::CaptureGeometryKeys() {
  CNode__* geometry = m_pNode && m_pNode->m_nNodeKind == kNodeShape ? ShapeGeometry(m_pNode) : m_pNode;
  if (!geometry || !IsExtrusionKind(geometry->m_nNodeKind)) return;
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;)
    static_cast<CKeyData*>(m_Keys.GetNext(pos))->CaptureGeometry(geometry);
}

// The first key stands for the whole record. Only a Shape holding a sweep or sculpture counts; an
// animated geometry node on its own gives 0 here.
int CNodeKeyData::GetSpineKeyCount() {
  int kind = ShapeGeometryKind(m_pNode);
  CKeyData* first = FirstKey(this);
  if ((kind != kNodeSweep && kind != kNodeSculpture) || !first || !first->m_pVertebraKeys) return 0;
  return static_cast<int>(first->m_pVertebraKeys->GetCount());
}

// Follows the same rule as GetSpineKeyCount, but for the vertebra sections.
int CNodeKeyData::GetSectionKeyCount() {
  int kind = ShapeGeometryKind(m_pNode);
  CKeyData* first = FirstKey(this);
  if ((kind != kNodeSweep && kind != kNodeSculpture) || !first || !first->m_pVertebraCrossSections) return 0;
  return static_cast<int>(first->m_pVertebraCrossSections->GetCount());
}

// Looks at the first key only, and needs a Shape whose geometry is of the extrusion family;
// GetShapeChangeMask relies on this for its cast to CExtrusion.
bool CNodeKeyData::HasCrossSectionKey() {
  CKeyData* first = FirstKey(this);
  return IsExtrusionKind(ShapeGeometryKind(m_pNode)) && first && first->m_pCrossSection;
}
