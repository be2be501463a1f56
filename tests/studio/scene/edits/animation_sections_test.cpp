/*
 * Checks the geometry that animation keys carry, a spine of vertebra transforms and
 * cross-sections, and the masks that tell which of it changes. Keys are either put together by
 * hand or filled from a sweep, sculpture or extrusion by the capture calls. InsertKeyAfter then
 * has to blend the sections of two neighbours, while the mask methods compare the keys with the
 * node the record points to. For the masks, the node must be set and the keys made and captured
 * before one key is altered, as the result is 0 until then.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

namespace {

const double kSectionsIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A counter-clockwise polygon of n points on a circle of the given radius.
C2DData* Circle(int n, double radius, double phase = 0) {
  std::vector<double> xs(n), ys(n);
  // The phase turns the whole polygon, so two circles of equal count can differ in direction as
  // well as in size.
  for (int i = 0; i < n; ++i) {
    double a = phase + 2 * M_PI * i / n;
    xs[i] = radius * std::cos(a);
    ys[i] = radius * std::sin(a);
  }
  auto* section = new C2DData;
  // The record only points into xs and ys, so it is of no use once the function returns.
  C2DPointsRecord record{xs.data(), ys.data(), n};
  section->SetCrossSection(&record);
  return section;
}

// The key takes the section pointer itself, not a copy.
CKeyData* KeyAt(double fraction, C2DData* section) {
  auto* key = new CKeyData;
  key->m_dTime = fraction;
  key->m_pCrossSection = section;
  return key;
}

TEST(AnimationSections, InsertedSweepKeyHasTheMeanSection) {
  CTProc proc;
  auto* record = new CNodeKeyData;
  C2DData* a = Circle(10, 1);
  // The turn by 0.1 shows that points are paired by index, not by their angle.
  C2DData* b = Circle(10, 3, 0.1);
  record->m_Keys.AddTail(KeyAt(0, a));
  record->m_Keys.AddTail(KeyAt(1, b));
  proc.m_NodeKeys.AddTail(record);

  ASSERT_EQ(proc.InsertKeyAfter(0), 1);
  auto* mid = static_cast<C2DData*>(proc.GetKey(0, 1)->m_pCrossSection);
  ASSERT_NE(mid, nullptr);
  ASSERT_EQ(mid->m_pointCount, 10);
  // Ten points are twenty stored numbers, and each one must be the plain mean.
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(mid->m_points[i], (a->m_points[i] + b->m_points[i]) / 2, 1e-12) << i;
  EXPECT_GT(mid->m_perimeter, a->m_perimeter);  // processed again

  // Different point counts: a plain copy of the later section.
  CTProc other;
  // Ten points and six cannot be paired one to one.
  auto* uneven = new CNodeKeyData;
  C2DData* c = Circle(6, 2);
  uneven->m_Keys.AddTail(KeyAt(0, Circle(10, 1)));
  uneven->m_Keys.AddTail(KeyAt(1, c));
  other.m_NodeKeys.AddTail(uneven);
  other.InsertKeyAfter(0);
  auto* copy = static_cast<C2DData*>(other.GetKey(0, 1)->m_pCrossSection);
  ASSERT_EQ(copy->m_pointCount, 6);
  EXPECT_DOUBLE_EQ(copy->m_points[0], c->m_points[0]);
}

TEST(AnimationSections, InsertedSculptureKeyAveragesEveryVertebraSection) {
  CTProc proc;
  auto* record = new CNodeKeyData;
  auto* a = new CKeyData;
  auto* b = new CKeyData;
  b->m_dTime = 1;
  a->m_pVertebraCrossSections = new CObList(10);
  b->m_pVertebraCrossSections = new CObList(10);
  // The first pair has 8 points on both sides and is averaged: radius 1 and 3 put the first point
  // at x = 2. The second pair has 8 and 5, so the later section is copied with its x of 3. The
  // choice is made for each vertebra, not for the key as a whole.
  a->m_pVertebraCrossSections->AddTail(Circle(8, 1));
  a->m_pVertebraCrossSections->AddTail(Circle(8, 1));
  b->m_pVertebraCrossSections->AddTail(Circle(8, 3));
  b->m_pVertebraCrossSections->AddTail(Circle(5, 3));
  record->m_Keys.AddTail(a);
  record->m_Keys.AddTail(b);
  proc.m_NodeKeys.AddTail(record);

  ASSERT_EQ(proc.InsertKeyAfter(0), 1);
  CObList* sections = proc.GetKey(0, 1)->m_pVertebraCrossSections;
  ASSERT_NE(sections, nullptr);
  ASSERT_EQ(sections->GetCount(), 2);
  auto* first = static_cast<C2DData*>(sections->GetHead());
  EXPECT_NEAR(first->m_points[0], 2, 1e-12);
  auto* second = static_cast<C2DData*>(sections->GetTail());
  EXPECT_EQ(second->m_pointCount, 5);
  EXPECT_NEAR(second->m_points[0], 3, 1e-12);
}

TEST(AnimationSections, CaptureTakesSpineAndSectionsOfTheGeometry) {
  CSculpture sculpture;
  for (int z = 0; z < 3; ++z) {
    double m[12];
    for (int i = 0; i < 12; ++i) m[i] = kSectionsIdentity[i];
    // Element 10 is the second number of the translation, so the vertebrae stand at y = 0, 1, 2.
    // The last key is checked for that 2 below.
    m[10] = z;
    CGroup* vertebra = sculpture.AppendVertebra(m, 0);
    vertebra->m_pCrossSection = Circle(6, 1 + z);
  }
  CKeyData key;
  EXPECT_EQ(key.CaptureGeometry(&sculpture), 1);
  ASSERT_NE(key.m_pVertebraKeys, nullptr);
  ASSERT_EQ(key.m_pVertebraKeys->GetCount(), 3);
  EXPECT_DOUBLE_EQ(static_cast<CKeyData*>(key.m_pVertebraKeys->GetTail())->m_Translation[1], 2);
  ASSERT_EQ(key.m_pVertebraCrossSections->GetCount(), 3);
  EXPECT_EQ(key.m_pCrossSection, nullptr);  // a sculpture's sections are per vertebra
  EXPECT_EQ(key.CaptureGeometry(&sculpture), 0);  // the layout fits: kept

  // Two vertebrae no longer match the three stored ones, so the next capture has to rebuild both
  // lists.
  sculpture.DeleteVertebraAt(0);
  EXPECT_EQ(key.CaptureGeometry(&sculpture), 1);
  EXPECT_EQ(key.m_pVertebraKeys->GetCount(), 2);
  EXPECT_EQ(key.m_pVertebraCrossSections->GetCount(), 2);

  CExtrusion extrusion;
  // The extrusion already has a section of its own; it is released before the pointer is
  // overwritten.
  delete extrusion.m_crossSection;
  extrusion.m_crossSection = Circle(7, 1);
  CKeyData flat;
  EXPECT_EQ(flat.CaptureGeometry(&extrusion), 1);
  ASSERT_NE(flat.m_pCrossSection, nullptr);
  EXPECT_EQ(static_cast<C2DData*>(flat.m_pCrossSection)->m_pointCount, 7);
  EXPECT_EQ(flat.m_pVertebraKeys, nullptr);
  EXPECT_EQ(flat.CaptureGeometry(nullptr), 0);
  CSweep emptySweep;
  CKeyData none;
  none.CaptureGeometry(&emptySweep);  // no vertebrae, an empty section: nothing breaks
  // An empty spine gives an empty list, not a null pointer.
  EXPECT_EQ(none.m_pVertebraKeys->GetCount(), 0);
}

TEST(AnimationSections, KeyCountsOfAShapesGeometry) {
  CShape shape;
  // The sweep is built with the shape as its parent and also set as its geometry, which is how the
  // record gets from its node to the spine.
  auto* sweep = new CSweep(&shape);
  shape.m_pGeometry = sweep;
  sweep->AppendVertebra(kSectionsIdentity, 0);
  sweep->AppendVertebra(kSectionsIdentity, 0);

  CNodeKeyData record;
  record.m_pNode = &shape;
  EXPECT_EQ(record.GetSpineKeyCount(), 0);  // no keys
  EXPECT_FALSE(record.HasCrossSectionKey());
  // The keys have to exist before the capture, which fills them and adds none.
  record.InitKeys(&shape, 2);
  record.CaptureGeometryKeys();
  EXPECT_EQ(record.GetSpineKeyCount(), 2);
  // A sweep has one section for the whole spine, so the count per vertebra stays 0 although a
  // section key is present.
  EXPECT_EQ(record.GetSectionKeyCount(), 0);
  EXPECT_TRUE(record.HasCrossSectionKey());

  // A plain group has no geometry, so the capture leaves its keys without spine and section.
  CNodeKeyData other;
  CGroup group;
  other.m_pNode = &group;
  other.InitKeys(&group, 2);
  other.CaptureGeometryKeys();
  EXPECT_EQ(other.GetSpineKeyCount(), 0);
  EXPECT_FALSE(other.HasCrossSectionKey());
}

// Needs a record that already has keys, as the head of the list is read without a check.
CKeyData* FirstKeyOf(CNodeKeyData& record) { return static_cast<CKeyData*>(record.m_Keys.GetHead()); }

TEST(KeyChangeMasks, TransformBitsAgainstTheNearestTransform) {
  CGroup root;
  auto* leaf = new CGroup;
  // The carrier stands between root and leaf. The leaf has no transform of its own, so both the
  // keys and the comparison take the carrier's.
  CGroup* carrier = new CGroup(kSectionsIdentity, &root, leaf);
  carrier->m_Translation[0] = 2;
  carrier->m_Rotation[0] = 1, carrier->m_Rotation[1] = 0, carrier->m_Rotation[2] = 0, carrier->m_Rotation[3] = 0;
  CNodeKeyData record;
  record.m_pNode = leaf;
  record.InitKeys(leaf, 3);
  EXPECT_EQ(record.GetTransformChangeMask(), 0);
  // A zero angle about another axis is the same rotation.
  FirstKeyOf(record)->m_Rotation[0] = 0, FirstKeyOf(record)->m_Rotation[2] = 1;
  EXPECT_EQ(record.GetTransformChangeMask(), 0);

  struct Case {
    int part;
    int index;
    double delta;
    int mask;
  };
  // The parts 0, 1 and 2 are translation, rotation and scale, and set the bits 1, 2 and 4. A
  // difference of 2e-7 counts and one of 5e-8 does not.
  for (const Case& c : {Case{0, 0, 1.0, 1}, Case{0, 2, 2e-7, 1}, Case{0, 1, 5e-8, 0}, Case{1, 3, 0.5, 2},
                        Case{2, 1, 0.25, 4}}) {
    // A fresh copy for each case keeps one change from showing up in the next mask. Only the last
    // key is altered, as one differing key is enough.
    CNodeKeyData copy(&record, false);
    CKeyData* key = static_cast<CKeyData*>(copy.m_Keys.GetTail());
    key->GetTransformPart(c.part)[c.index] += c.delta;
    EXPECT_EQ(copy.GetTransformChangeMask(), c.mask) << c.part << " " << c.index;
    EXPECT_EQ(copy.GetShapeChangeMask(), 0);
  }
  CNodeKeyData loose;
  CGroup alone;
  alone.m_nSubtype = kGroupPlain;
  loose.m_pNode = &alone;
  loose.InitKeys(&alone, 2);
  // The key does move, but there is no transform to compare it with.
  FirstKeyOf(loose)->m_Translation[0] = 5;
  EXPECT_EQ(loose.GetTransformChangeMask(), 0);  // nothing gives the node a transform
}

TEST(KeyChangeMasks, VertebraAndSectionBitsOfASculpture) {
  CShape shape;
  auto* sculpture = new CSculpture(&shape);
  shape.m_pGeometry = sculpture;
  for (int z = 0; z < 3; ++z) {
    double m[12];
    for (int i = 0; i < 12; ++i) m[i] = kSectionsIdentity[i];
    m[10] = z;
    sculpture->AppendVertebra(m, 0)->m_pCrossSection = Circle(6, 1 + z);
  }
  CNodeKeyData record;
  record.m_pNode = &shape;
  record.InitKeys(&shape, 2);
  record.CaptureGeometryKeys();
  ASSERT_EQ(record.GetSpineKeyCount(), 3);
  // Freshly captured keys equal the geometry, so the mask starts at 0.
  EXPECT_EQ(record.GetShapeChangeMask(), 0);

  // Only vertebra 1 moves in the last key.
  CKeyData* last = static_cast<CKeyData*>(record.m_Keys.GetTail());
  // The first key still agrees with the sculpture; a difference in a single key sets the bit.
  static_cast<CKeyData*>(ObListGetAt(*last->m_pVertebraKeys, 1))->m_Translation[0] += 0.5;
  EXPECT_EQ(record.GetVertebraChangeMask(0), 0);
  EXPECT_EQ(record.GetVertebraChangeMask(1), 1);
  EXPECT_EQ(record.GetVertebraChangeMask(2), 0);
  EXPECT_EQ(record.GetVertebraChangeMask(3), 0);  // no such vertebra
  EXPECT_EQ(record.GetShapeChangeMask(), 1);
  EXPECT_EQ(record.GetTransformChangeMask(), 0);

  // Vertebra 2's section changes shape: bit 8 there.
  static_cast<C2DData*>(ObListGetAt(*last->m_pVertebraCrossSections, 2))->m_points[3] += 0.1;
  EXPECT_EQ(record.GetVertebraChangeMask(2), 8);
  // The mask of the shape joins those of its vertebrae: 1 from vertebra 1 and 8 from vertebra 2.
  EXPECT_EQ(record.GetShapeChangeMask(), 9);
}

TEST(KeyChangeMasks, CrossSectionBitOfAnExtrusion) {
  CShape shape;
  auto* extrusion = new CExtrusion;
  // Built without a parent, the extrusion is linked to the shape here.
  extrusion->SetParent(&shape);
  shape.m_pGeometry = extrusion;
  delete extrusion->m_crossSection;
  extrusion->m_crossSection = Circle(7, 1);
  CNodeKeyData record;
  record.m_pNode = &shape;
  record.InitKeys(&shape, 2);
  record.CaptureGeometryKeys();
  ASSERT_TRUE(record.HasCrossSectionKey());
  EXPECT_EQ(record.GetShapeChangeMask(), 0);
  // Kept in a variable because the key's pointer is replaced further down.
  auto* section = static_cast<C2DData*>(static_cast<CKeyData*>(record.m_Keys.GetTail())->m_pCrossSection);
  section->m_points[0] += 0.25;
  EXPECT_EQ(record.GetShapeChangeMask(), 8);
  // An extrusion has no vertebrae, so its section shows up only in the mask of the shape.
  EXPECT_EQ(record.GetVertebraChangeMask(0), 0);
  EXPECT_EQ(record.GetTransformChangeMask(), 0);
  // A section of another point count does not compare.
  static_cast<CKeyData*>(record.m_Keys.GetTail())->m_pCrossSection = Circle(5, 1);
  EXPECT_EQ(record.GetShapeChangeMask(), 0);
  // The key now holds the five-point section, so this pointer is the last one to the old section.
  delete section;
}

}  // namespace
