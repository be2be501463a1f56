// World-file records of the shape and the appearance: palette materials,
// texture layers, embedded nodes, the layouts of older files and hostile
// input (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <memory>

#include "../records/record_test_support.h"
#include "studio/document/world_archive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// A document whose palette holds two materials.
struct PaletteDoc : RecordTestDoc {
  PaletteDoc() {
    for (const char* name : {"Red", "Blue"}) {
      auto* m = new CMaterial;
      m->m_strDefName = name;
      m_Materials.AddTail(m);
    }
  }
  CMaterial* At(int i) { return static_cast<CMaterial*>(m_Materials.GetAt(m_Materials.FindIndex(i))); }
};

CImageTexture* Texture(const char* url, int source) {
  auto* t = new CImageTexture;
  t->m_strUrls[0] = url;
  t->m_nLayerSource = source;
  return t;
}

CTextureTransform* Transform(double rotation) {
  auto* t = new CTextureTransform;
  t->m_dRotation = rotation;
  return t;
}

// An appearance with two layers.
CAppearance* MakeAppearance(CMaterial* material) {
  auto* a = new CAppearance(material);
  a->ReleaseLayers();
  a->m_Textures.AddTail(Texture("one.png", 1));
  a->m_Textures.AddTail(Texture("two.png", 2));
  a->m_TextureTransforms.AddTail(Transform(0.1));
  a->m_TextureTransforms.AddTail(Transform(0.2));
  a->m_nStoredInteger = 5;
  a->m_MultiTextureColor[1] = 0.5;
  a->m_dMultiTextureAlpha = 0.25;
  a->m_MultiTextureNode.SetText("mt");
  a->m_MultiTextureTransformNode.SetText("mtt");
  a->m_MaterialNode.SetText("mat");
  a->m_LegacyLayerWords[1] = 3;
  a->m_LegacyLayerWords[2] = 1;
  a->m_LegacyLayerWords[3] = 4;
  return a;
}

template <typename T>
T* At(CObList& list, int i) {
  POSITION pos = list.FindIndex(i);
  return pos ? static_cast<T*>(list.GetAt(pos)) : nullptr;
}

std::unique_ptr<CShape> RoundTripShape(CShape& shape, int version, PaletteDoc& doc) {
  Bytes bytes = StoreWith(version, [&](CArchive& ar) { ar.WriteObject(&shape); }, &doc);
  std::unique_ptr<CShape> back;
  LoadWith(bytes, version, [&](CArchive& ar) { back.reset(ReadOwned<CShape>(ar)); }, &doc);
  return back;
}

}  // namespace

TEST(AppearanceRecords, ShapeAndAppearanceSurviveARoundTrip) {
  PaletteDoc doc;
  CShape shape(new CRef, MakeAppearance(doc.At(1)));
  static_cast<CRef*>(shape.m_pGeometry)->m_pTarget = SerialToRef(3);
  for (int i = 0; i < 4; ++i) {
    shape.m_EditState[i] = i + 1;
    shape.m_OptionWords[i] = 10 + i;
  }
  auto back = RoundTripShape(shape, kWorldFileVersion, doc);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->m_EditState[3], 4);
  EXPECT_EQ(back->m_OptionWords[0], 10);
  ASSERT_TRUE(back->m_pGeometry);
  EXPECT_EQ(back->m_pGeometry->GetParent(), back.get());
  EXPECT_EQ(static_cast<CRef*>(back->m_pGeometry)->m_pTarget, SerialToRef(3));
  static_cast<CRef*>(back->m_pGeometry)->m_pTarget = nullptr;
  CAppearance* a = back->m_pAppearance;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetParent(), back.get());
  EXPECT_EQ(a->m_pMaterial, doc.At(1));
  ASSERT_EQ(a->m_Textures.GetCount(), 2);
  ASSERT_EQ(a->m_TextureTransforms.GetCount(), 2);
  EXPECT_EQ(At<CImageTexture>(a->m_Textures, 1)->m_strUrls[0], "two.png");
  EXPECT_EQ(At<CImageTexture>(a->m_Textures, 1)->GetParent(), a);
  EXPECT_EQ(At<CTextureTransform>(a->m_TextureTransforms, 1)->m_dRotation, 0.2);
  EXPECT_EQ(At<CTextureTransform>(a->m_TextureTransforms, 0)->GetParent(), a);
  EXPECT_EQ(a->m_nStoredInteger, 5);
  EXPECT_EQ(a->m_MultiTextureColor[1], 0.5);
  EXPECT_EQ(a->m_dMultiTextureAlpha, 0.25);
  EXPECT_EQ(a->m_MultiTextureNode.GetText(), "mt");
  EXPECT_EQ(a->m_MultiTextureTransformNode.GetText(), "mtt");
  EXPECT_EQ(a->m_MaterialNode.GetText(), "mat");
  EXPECT_EQ(a->m_nNodeKind, kNodeAppearance);
}

TEST(AppearanceRecords, MaterialsOutsideThePaletteAndMergedPalettes) {
  PaletteDoc doc;
  CMaterial loose;
  CShape shape(nullptr, MakeAppearance(&loose));
  auto none = RoundTripShape(shape, kWorldFileVersion, doc);
  EXPECT_EQ(none->m_pAppearance->m_pMaterial, nullptr);

  // While a file is merged, positions name materials of the merged palette.
  shape.m_pAppearance->m_pMaterial = doc.At(0);
  Bytes bytes = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar.WriteObject(&shape); }, &doc);
  CMaterial merged;
  CObList mergePalette(10);
  mergePalette.AddTail(&merged);
  doc.m_pMergeMaterials = &mergePalette;
  std::unique_ptr<CShape> back;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.reset(ReadOwned<CShape>(ar)); }, &doc);
  doc.m_pMergeMaterials = nullptr;
  EXPECT_EQ(back->m_pAppearance->m_pMaterial, &merged);
}

// Up to version 88 only the first layer is stored; the stored integer comes
// after version 61, the multi-texture colour after 62 and the embedded nodes
// after 110. (Files of versions 93 to 110 carry texts that only the reader
// knows, so no round trip is made at those versions.)
TEST(AppearanceRecords, OlderLayoutsKeepTheFirstLayer) {
  struct Case {
    int version;
    bool storedInteger, color, embedded;
  } cases[] = {{60, false, false, false}, {70, true, true, false}, {89, true, true, false}, {111, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    PaletteDoc doc;
    CShape shape(nullptr, MakeAppearance(doc.At(0)));
    auto back = RoundTripShape(shape, c.version, doc);
    CAppearance* a = back->m_pAppearance;
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_pMaterial, doc.At(0));
    const int layers = c.version > 88 ? 2 : 1;
    EXPECT_EQ(a->m_Textures.GetCount(), layers);
    EXPECT_EQ(a->m_TextureTransforms.GetCount(), layers);
    EXPECT_EQ(At<CImageTexture>(a->m_Textures, 0)->m_strUrls[0], "one.png");
    EXPECT_EQ(a->m_nStoredInteger, c.storedInteger ? 5 : 1);
    EXPECT_EQ(a->m_dMultiTextureAlpha, c.color ? 0.25 : 1.0);
    EXPECT_EQ(a->m_MaterialNode.GetText() == "mat", c.embedded);
  }
}

// A version-70 shape whose list holds two appearances with one layer each
// reads as one appearance with two layers, each texture taking its
// appearance's layer words (the first of which such files hold as 0).
TEST(AppearanceRecords, Version70AppearanceListMergesIntoLayers) {
  PaletteDoc doc;
  std::unique_ptr<CAppearance> first(MakeAppearance(doc.At(0)));
  std::unique_ptr<CAppearance> second(MakeAppearance(doc.At(1)));
  second->m_LegacyLayerWords[1] = 2;
  second->m_LegacyLayerWords[3] = 7;
  static_cast<CImageTexture*>(second->m_Textures.GetHead())->m_strUrls[0] = "second.png";
  CShape base;
  base.m_strDefName = "Old";
  Bytes bytes = StoreWith(70, [&](CArchive& ar) {
    CObList two(10);
    two.AddTail(first.get());
    two.AddTail(second.get());
    SerializeOwnedList(ar, two, RUNTIME_CLASS(CAppearance));
    ar.WriteObject(nullptr);
    for (int i = 0; i < 4; ++i) ar << 0;
    base.CNode__::Serialize(ar);
  }, &doc);
  CShape shape;
  LoadWith(bytes, 70, [&](CArchive& ar) { shape.Serialize(ar); }, &doc);
  EXPECT_EQ(shape.m_strDefName, "Old");
  CAppearance* a = shape.m_pAppearance;
  ASSERT_TRUE(a);
  EXPECT_EQ(a->m_pMaterial, doc.At(0));
  ASSERT_EQ(a->m_Textures.GetCount(), 2);
  ASSERT_EQ(a->m_TextureTransforms.GetCount(), 2);
  auto* t0 = At<CImageTexture>(a->m_Textures, 0);
  auto* t1 = At<CImageTexture>(a->m_Textures, 1);
  EXPECT_EQ(t1->m_strUrls[0], "second.png");
  EXPECT_EQ(t1->GetParent(), a);
  EXPECT_EQ(At<CTextureTransform>(a->m_TextureTransforms, 1)->GetParent(), a);
  EXPECT_EQ(t0->m_nLayerMode, 0);
  EXPECT_EQ(t0->m_nLayerSource, 3);
  EXPECT_EQ(t0->m_nLayerFunction, 1);
  EXPECT_EQ(t0->m_nTexGenMode, 4);
  EXPECT_EQ(t1->m_nLayerSource, 2);
  EXPECT_EQ(t1->m_nTexGenMode, 7);
}

namespace {

bool ReadsBack(const Bytes& bytes, PaletteDoc& doc) {
  try {
    LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) {
      std::unique_ptr<CObject> root(ar.ReadOwnedObject(RUNTIME_CLASS(CNode__)));
    }, &doc);
    return true;
  } catch (CArchiveException&) {
    return false;
  }
}

}  // namespace

TEST(AppearanceRecords, EveryTruncationRaisesTheArchiveException) {
  PaletteDoc doc;
  CShape shape(new CRef, MakeAppearance(doc.At(1)));
  Bytes full = StoreWith(kWorldFileVersion, [&](CArchive& ar) { ar.WriteObject(&shape); }, &doc);
  ASSERT_TRUE(ReadsBack(full, doc));
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    EXPECT_FALSE(ReadsBack(cut, doc)) << n;
  }
}

// In an undo snapshot the material field holds the palette position that the
// snapshot walk left in it (or its mark for a material outside the palette),
// and reading gives the same number back for the walk to resolve.
TEST(AppearanceRecords, SnapshotsKeepTheMaterialNumber) {
  for (CMaterial* held : {MaterialPositionToRef<CMaterial>(1), MaterialPositionToRef<CMaterial>(-1),
                          static_cast<CMaterial*>(nullptr)}) {
    PaletteDoc doc;
    doc.m_nUndoSnapshot = 1;
    CAppearance a;
    a.m_pMaterial = held;
    Bytes bytes = StoreWith(kWorldFileVersion, [&](CArchive& ar) { a.Serialize(ar); }, &doc);
    a.m_pMaterial = nullptr;
    CAppearance read;
    LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { read.Serialize(ar); }, &doc);
    EXPECT_EQ(read.m_pMaterial, held);
    read.m_pMaterial = nullptr;
  }
}
