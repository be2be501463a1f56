// The bump-map record: defaults, the layer list, copies (also through the
// appearance copy of the scene model) and the serialized forms.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../../document/records/byte_builder.h"
#include "../../document/records/record_test_support.h"
#include "studio/scene/appearance.h"
#include "studio/view/bump_map.h"

namespace {

TEST(BumpMapData, LayersAreAddedFoundAndRemoved) {
  CBumpMapData data;
  EXPECT_EQ(data.m_nWidth, 128);
  EXPECT_EQ(data.m_nHeight, 128);
  EXPECT_TRUE(data.m_strOutputFile.IsEmpty());
  // An index outside the list gives null, also for an empty list and for negative values, so
  // callers can probe without asking for the count.
  EXPECT_EQ(data.GetLayerAt(0), nullptr);
  CBumpMapLayer* first = data.AddLayer();
  CBumpMapLayer* second = data.AddLayer();
  EXPECT_EQ(data.GetLayerAt(0), first);
  EXPECT_EQ(data.GetLayerAt(1), second);
  EXPECT_EQ(data.GetLayerAt(2), nullptr);
  EXPECT_EQ(data.GetLayerAt(-1), nullptr);
  // A refused removal leaves the list as it was. After a successful one the later layers move down
  // by one, so the second layer is then found at 0, and the pointer to the first is not used
  // again.
  EXPECT_FALSE(data.RemoveLayerAt(2));
  EXPECT_TRUE(data.RemoveLayerAt(0));
  EXPECT_EQ(data.GetLayerAt(0), second);
  EXPECT_EQ(data.GetLayerCount(), 1);
}

TEST(BumpMapData, CopiesOwnTheirLayersAlsoThroughTheAppearance) {
  CBumpMapData data;
  data.m_strOutputFile = "bump.jpg";
  data.AddLayer()->m_strBaseTexture = "rock.png";
  CBumpMapData copy(data);
  ASSERT_EQ(copy.GetLayerCount(), 1);
  // The copy needs layer objects of its own: with shared pointers, changing or removing a layer in
  // one record would affect the other.
  EXPECT_NE(copy.GetLayerAt(0), data.GetLayerAt(0));
  EXPECT_STREQ(copy.GetLayerAt(0)->m_strBaseTexture.GetString(), "rock.png");
  EXPECT_STREQ(copy.m_strOutputFile.GetString(), "bump.jpg");

  CAppearance look;
  look.m_pBumpMap = new CBumpMapData(data);
  CAppearance copied(&look, nullptr, 0);
  // The appearance holds the bump map through a base pointer. The cast succeeds only if the copy
  // kept the derived type instead of just its base part.
  auto* bump = dynamic_cast<CBumpMapData*>(copied.m_pBumpMap);
  ASSERT_NE(bump, nullptr);
  EXPECT_NE(copied.m_pBumpMap, look.m_pBumpMap);
  EXPECT_EQ(bump->GetLayerCount(), 1);
}

// The stored forms, checked against bytes built from the record tables.
TEST(BumpMapData, RecordsHoldTheirFieldsInTableOrder) {
  CBumpMapData empty;
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { empty.Serialize(ar); });
  ByteBuilder expected;
  // Three 4-byte integers, one length byte for the empty string and a 2-byte layer count make the
  // 15 bytes checked below.
  expected.Ints({1, 128, 128}).S("").Count(0);
  EXPECT_EQ(bytes.size(), 15u);
  EXPECT_EQ(bytes, expected.Bytes());

  CBumpMapLayer layer;
  Bytes layerBytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { layer.Serialize(ar); });
  ByteBuilder table;
  // The defaults are written out as literals, so a changed default fails here just like a changed
  // field order.
  table.I(0).S("").D(1.0).D(1.0).D(1.0).D(0.0);
  table.Ints({0, 0, 0}).D(0.5).D(2.0);
  table.Ints({0, 0, 0, 0}).S("");
  table.Ints({0, 0, 0, 0, 0, 0, 100, 100, 12, 0}).D(0.4).D(1.0).Ints({0, 0, 0});
  EXPECT_EQ(layerBytes, table.Bytes());

  // A record with a layer read from hand-built bytes; the reserved value is
  // ignored.
  ByteBuilder one;
  one.Ints({7, 64, 32}).S("out.jpg").Count(1).Object("CBumpMapLayer");
  one.I(4).S("base.png").D(2.0).D(1.5).D(0.5).D(-90.0).Ints({1, 1, 1}).D(0.25).D(3.0);
  // The values differ wherever an exchange of neighbouring fields should show. In the run 1, 2,
  // 30, 40 the two minima come before the two maxima, so 2 is the vertical minimum and 30 the
  // horizontal maximum.
  one.Ints({1, 0, 1, 1}).S("mask.png").Ints({5, 6, 1, 0, 1, 2, 30, 40, 3, 1}).D(0.1).D(0.9).Ints({1, 0, 1});
  CBumpMapData read;
  // The layer added first must be gone after loading. The count of 1 below shows that reading
  // replaces the list and does not append to it.
  read.AddLayer();
  LoadWith(one.Bytes(), kWorldFileVersion, [&](CArchive& ar) { read.Serialize(ar); });
  EXPECT_EQ(read.m_nWidth, 64);
  EXPECT_EQ(read.m_nHeight, 32);
  EXPECT_STREQ(read.m_strOutputFile.GetString(), "out.jpg");
  ASSERT_EQ(read.GetLayerCount(), 1);
  CBumpMapLayer* l = read.GetLayerAt(0);
  EXPECT_EQ(l->m_nMode, 4);
  EXPECT_STREQ(l->m_strBaseTexture.GetString(), "base.png");
  EXPECT_DOUBLE_EQ(l->m_dRotation, -90.0);
  EXPECT_DOUBLE_EQ(l->m_dRandomScaleMax, 3.0);
  EXPECT_STREQ(l->m_strTextureMask.GetString(), "mask.png");
  EXPECT_EQ(l->m_nOffsetY, 6);
  EXPECT_EQ(l->m_nVerticalMin, 2);
  EXPECT_EQ(l->m_nHorizontalMax, 30);
  EXPECT_EQ(l->m_nCopies, 3);
  EXPECT_DOUBLE_EQ(l->m_dRandomGainMax, 0.9);
  EXPECT_EQ(l->m_bStretchToFit, 1);
  EXPECT_EQ(l->m_bRandomDarkerIsDeeper, 0);
}

}  // namespace
