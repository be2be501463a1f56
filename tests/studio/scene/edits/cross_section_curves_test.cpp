// The editors' curve array, convexity of sections, the sections of a
// sculptured surface's vertebrae, and the animation keys that follow its
// spine: vertebra insertions and deletions, and the trims of key data.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "studio/modelling/edit_curve.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

namespace {

C2DData* Section(const std::vector<std::pair<double, double>>& points) {
  std::vector<double> xs, ys;
  for (auto [x, y] : points) xs.push_back(x), ys.push_back(y);
  auto* section = new C2DData;
  // Set before the points go in, because the tests read them back by index and need them in the
  // order given.
  section->m_keepOrientation = 1;
  // The record borrows the storage of the two local vectors and is not needed after
  // SetCrossSection.
  C2DPointsRecord record;
  record.xs = xs.data();
  record.ys = ys.data();
  record.count = static_cast<int>(xs.size());
  section->SetCrossSection(&record);
  return section;
}

// Only the height is set, so the tests can follow a vertebra through a list by one number.
CKeyData* VertebraKey(double y) {
  auto* key = new CKeyData;
  key->m_Translation[1] = y;
  return key;
}

}  // namespace

TEST(CurvePointArray, GrowsByDoublingAndKeepsItsPoints) {
  CCurvePointArray curve;
  EXPECT_EQ(curve.GetCapacity(), 32);
  // The result is the new count, so the point at index 31 returns 32 and just fills the first
  // block.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(curve.AddPoint(i, -i), i + 1);
  EXPECT_EQ(curve.GetCapacity(), 32);
  // The 33rd point no longer fits: the capacity doubles to 64, and the loop below checks that the
  // earlier points were carried over.
  curve.AddPoint(32, -32);
  EXPECT_EQ(curve.GetCapacity(), 64);
  ASSERT_EQ(curve.GetCount(), 33);
  for (int i = 0; i < 33; ++i) EXPECT_DOUBLE_EQ(curve.m_y[i], -i);
  // A point far past the end grows the curve to it; the gap holds zeros.
  EXPECT_EQ(curve.SetPoint(200, 1, 2), 201);
  EXPECT_EQ(curve.GetCount(), 201);
  // 201 points need more than 64 places, so the capacity doubles twice, through 128 to 256.
  EXPECT_EQ(curve.GetCapacity(), 256);
  // Index 100 lies in the gap between the old end at 32 and the new point.
  EXPECT_DOUBLE_EQ(curve.m_x[100], 0);
  EXPECT_EQ(curve.SetPoint(-1, 0, 0), 0);
  // Index 200 trades places with 0, and 199 receives the old point 1 with its y of -1.
  curve.Reverse();
  EXPECT_DOUBLE_EQ(curve.m_x[0], 1);
  EXPECT_DOUBLE_EQ(curve.m_y[200], 0);
  EXPECT_DOUBLE_EQ(curve.m_y[199], -1);
}

TEST(CrossSectionConvexity, ChordsCrossingAnEdgeMakeASectionConcave) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> points;
    bool convex;
  };
  // The square repeats its first point and the triangle does not; both ways of giving an outline
  // are accepted. In the L, the chord from (2, 0) to (1, 2) meets the edge at y = 1 in x = 1.5, so
  // it is concave. The crossing outline has two edges that cut each other at (0.5, 0.5).
  const Case cases[] = {
      {"no points", {}, true},
      {"square, closed", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true},
      {"triangle", {{0, 0}, {2, 0}, {1, 1}}, true},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}, false},
      {"crossing outline", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
  };
  for (const Case& c : cases) {
    C2DData* section = Section(c.points);
    EXPECT_EQ(section->IsConvex(), c.convex) << c.what;
    delete section;
  }
}

TEST(SculptureSections, VertebraSectionsAreFoundByIndexAndBack) {
  CSculpture sculpture;
  double matrix[12];
  SetIdentityMatrix(matrix);
  std::vector<CGroup*> vertebrae;
  for (int i = 0; i < 3; ++i) {
    CGroup* vertebra = sculpture.AppendVertebra(matrix, 0);
    // Releases whatever section the new vertebra came with, since the next line overwrites the
    // pointer.
    delete static_cast<C2DData*>(vertebra->m_pCrossSection);
    // The third point has x = 1 + i, which tells the three sections apart.
    vertebra->m_pCrossSection = Section({{0, 0}, {1, 0}, {1.0 + i, 1}});
    vertebrae.push_back(vertebra);
  }
  EXPECT_EQ(sculpture.GetSectionPointCount(), 3);
  EXPECT_TRUE(sculpture.HasSectionPointData());
  EXPECT_EQ(sculpture.GetVertebraSection(2), vertebrae[2]->m_pCrossSection);
  EXPECT_EQ(sculpture.GetVertebraSection(3), nullptr);
  EXPECT_EQ(sculpture.FindVertebraOfSection(static_cast<C2DData*>(vertebrae[1]->m_pCrossSection)), vertebrae[1]);
  // The search goes by the section's address, so one that belongs to no vertebra finds nothing.
  C2DData stranger;
  EXPECT_EQ(sculpture.FindVertebraOfSection(&stranger), nullptr);
  // The working curve takes the current vertebra's section.
  sculpture.m_currentVertebra = 2;
  CCurvePointArray curve;
  sculpture.GetCurrentSectionCurve(curve);
  ASSERT_EQ(curve.GetCount(), 3);
  EXPECT_DOUBLE_EQ(curve.m_x[2], 3);

  // Without vertebrae the count is 0, and the index -1 gives null as an index past the end does.
  CSculpture bare;
  EXPECT_EQ(bare.GetSectionPointCount(), 0);
  EXPECT_FALSE(bare.HasSectionPointData());
  EXPECT_EQ(bare.GetVertebraSection(-1), nullptr);
}

namespace {

// A track of two keys animating a Shape whose geometry is given; each key
// holds vertebra transforms at the heights and, optionally, one section per
// vertebra whose first point's x is the height.
struct Track {
  // Both keys get the same heights, so an edit that reaches only one of them shows up as a
  // difference.
  explicit Track(CNode__* geometry, std::vector<double> heights, bool sections) {
    shape = new CShape(geometry, nullptr);
    keys.m_pNode = shape;
    for (int k = 0; k < 2; ++k) {
      auto* key = new CKeyData;
      key->m_pVertebraKeys = new CObList(10);
      for (double y : heights) key->m_pVertebraKeys->AddTail(VertebraKey(y));
      if (sections) {
        key->m_pVertebraCrossSections = new CObList(10);
        // The first point's x repeats the height, so transforms and sections can be checked
        // against one list of numbers.
        for (double y : heights) key->m_pVertebraCrossSections->AddTail(Section({{y, 0}, {y + 1, 0}, {y, 1}}));
      }
      keys.m_Keys.AddTail(key);
    }
  }
  // The shape was made here and is released here; a record copied from keys must not use its node
  // after that.
  ~Track() { delete shape; }
  std::vector<double> Heights(int key) {
    std::vector<double> out;
    // The index must be 0 or 1, as the position found is used without a check.
    auto* k = static_cast<CKeyData*>(keys.m_Keys.GetAt(keys.m_Keys.FindIndex(key)));
    for (POSITION pos = k->m_pVertebraKeys->GetHeadPosition(); pos;)
      out.push_back(static_cast<CKeyData*>(k->m_pVertebraKeys->GetNext(pos))->m_Translation[1]);
    return out;
  }
  // Reads the sections in list order, so the result lines up with Heights for the same key.
  std::vector<double> SectionXs(int key) {
    std::vector<double> out;
    auto* k = static_cast<CKeyData*>(keys.m_Keys.GetAt(keys.m_Keys.FindIndex(key)));
    for (POSITION pos = k->m_pVertebraCrossSections->GetHeadPosition(); pos;)
      out.push_back(static_cast<C2DData*>(k->m_pVertebraCrossSections->GetNext(pos))->GetX(0));
    return out;
  }
  CShape* shape = nullptr;
  CNodeKeyData keys;
};

}  // namespace

TEST(VertebraKeys, InsertionsExtrapolateAtTheEndsAndTakeMidpointsBetween) {
  struct Case {
    const char* what;
    std::vector<double> heights;
    int index;
    bool append;
    std::vector<double> expected;
  };
  // At an end the last step is repeated: 2 * 1 - 0 = 2 after the last, and 2 * 0 - 1 = -1 before
  // the first. Between two vertebrae the midpoint is taken, (0 + 1) / 2 = 0.5 or (1 + 3) / 2 = 2.
  // The index names the neighbour, and append says on which side of it the new vertebra goes.
  const Case cases[] = {
      {"after the last", {0, 1}, 1, true, {0, 1, 2}},
      {"before the first", {0, 1}, 0, false, {-1, 0, 1}},
      {"before the second", {0, 1, 3}, 1, false, {0, 0.5, 1, 3}},
      {"after the second", {0, 1, 3}, 1, true, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // A new track for each case, since the update changes the keys in place.
    Track track(new CSculpture, c.heights, true);
    track.keys.UpdateVertebraKeys(c.index, false, c.append);
    for (int key = 0; key < 2; ++key) {
      // Exact comparison works because halves and small whole numbers have exact binary values.
      EXPECT_EQ(track.Heights(key), c.expected) << c.what;
      // The sections are combined the same way, point by point.
      EXPECT_EQ(track.SectionXs(key), c.expected) << c.what;
    }
  }
}

TEST(VertebraKeys, ADeletionRemovesTheTransformAndSectionInEveryKey) {
  Track track(new CSculpture, {0, 1, 3}, true);
  // With true as the second argument the vertebra at the index is removed, so 0, 1, 3 becomes 0, 3
  // with no blending.
  track.keys.UpdateVertebraKeys(1, true, false);
  for (int key = 0; key < 2; ++key) {
    EXPECT_EQ(track.Heights(key), (std::vector<double>{0, 3}));
    EXPECT_EQ(track.SectionXs(key), (std::vector<double>{0, 3}));
  }
  // An index past the spine changes nothing.
  track.keys.UpdateVertebraKeys(7, true, false);
  EXPECT_EQ(track.Heights(0), (std::vector<double>{0, 3}));
}

TEST(KeyDataTrims, EachKindKeepsOnlyTheDataItsGeometryUses) {
  CTProc animation;
  auto* extrusion = new CExtrusion;
  // Both tracks start with vertebra transforms and vertebra sections, whether or not their
  // geometry uses them, so that the trim has something to remove.
  Track* sweep = new Track(new CSweep, {0, 1}, true);
  Track* flat = new Track(extrusion, {0, 1}, true);
  for (Track* t : {sweep, flat}) {
    // The first key gets a single section as well and so holds all three kinds of data; the checks
    // below look at that key.
    static_cast<CKeyData*>(t->keys.m_Keys.GetHead())->m_pCrossSection = Section({{0, 0}, {1, 0}, {0, 1}});
    // The animation receives a copy of the record, so the results are read from the animation and
    // not from the track.
    animation.m_NodeKeys.AddTail(new CNodeKeyData(&t->keys, false));
  }
  animation.TrimKeyDataByKind();
  auto* sweepKey = static_cast<CKeyData*>(static_cast<CNodeKeyData*>(animation.m_NodeKeys.GetHead())->m_Keys.GetHead());
  auto* flatKey = static_cast<CKeyData*>(static_cast<CNodeKeyData*>(animation.m_NodeKeys.GetTail())->m_Keys.GetHead());
  // A sweep keeps its vertebra transforms and cross-section; vertebra
  // sections are a sculpture's alone.
  EXPECT_NE(sweepKey->m_pVertebraKeys, nullptr);
  EXPECT_NE(sweepKey->m_pCrossSection, nullptr);
  EXPECT_EQ(sweepKey->m_pVertebraCrossSections, nullptr);
  // An extrusion keeps only its cross-section.
  EXPECT_EQ(flatKey->m_pVertebraKeys, nullptr);
  EXPECT_EQ(flatKey->m_pVertebraCrossSections, nullptr);
  EXPECT_NE(flatKey->m_pCrossSection, nullptr);
  // The tracks own the shapes the copied records refer to, so they must outlast the trim.
  delete sweep;
  delete flat;
}

TEST(KeyDataTrims, VertebraKeysThatChangeNothingAreDroppedAndChangingOnesKept) {
  // The spine built below stands at heights 0 and 1. Keys at 0 and 1 repeat it and are dropped;
  // keys at 0 and 2 move the second vertebra and are kept.
  for (auto [heights, kept] : {std::pair{std::vector<double>{0, 1}, false}, {std::vector<double>{0, 2}, true}}) {
    auto* sweep = new CSweep;
    double matrix[12];
    SetIdentityMatrix(matrix);
    sweep->AppendVertebra(matrix, 0);
    // Element 10 is the y of the translation, the same number that VertebraKey sets.
    matrix[10] = 1;
    sweep->AppendVertebra(matrix, 0);
    Track track(sweep, heights, false);
    CTProc animation;
    animation.m_NodeKeys.AddTail(new CNodeKeyData(&track.keys, false));
    // Both keys of a track are equal, so the difference that counts is the one from the geometry,
    // not from key to key.
    animation.TrimKeyDataByChannels();
    auto* key = static_cast<CKeyData*>(static_cast<CNodeKeyData*>(animation.m_NodeKeys.GetHead())->m_Keys.GetHead());
    EXPECT_EQ(key->m_pVertebraKeys != nullptr, kept) << heights[1];
  }
}
