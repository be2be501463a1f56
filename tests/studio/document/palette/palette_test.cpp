// The document's standard material palette, URL resolution against the
// document's folder and the current document.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

CMaterial* MaterialAt(CVrmlDoc& doc, int index) { return static_cast<CMaterial*>(ListGetAtIndex(doc.m_Materials, index)); }

TEST(Palette, NewDocumentHoldsTheEighteenStandardMaterials) {
  CVrmlDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  struct Expect {
    const char* name;
    double r, g, b;
  } expected[18] = {
      {"Red", 1, 0, 0},          {"Green", 0, 1, 0},          {"Blue", 0, 0, 1},
      {"Yellow", 1, 1, 0},       {"Cyan", 0, 1, 1},           {"Purple", 0.9176, 0, 0.874},
      {"Rust", 0.69, 0.47, 0.46}, {"Black", 0, 0, 0},         {"White", 1, 1, 1},
      {"Shiny_Red", 1, 0, 0},    {"Shiny_Green", 0, 1, 0},    {"Shiny_Blue", 0, 0, 1},
      {"Shiny_Yellow", 1, 1, 0}, {"Shiny_Cyan", 0, 1, 1},     {"Shiny_Purple", 0.9176, 0, 0.874},
      {"Shiny_Rust", 0.69, 0.47, 0.46}, {"Shiny_Black", 0, 0, 0}, {"Shiny_White", 1, 1, 1}};
  ASSERT_EQ(doc.m_Materials.GetCount(), 18);
  for (int i = 0; i < 18; ++i) {
    CMaterial* m = MaterialAt(doc, i);
    const Expect& e = expected[i];
    const bool shiny = i >= 9;
    EXPECT_STREQ(m->m_strDefName, e.name);
    EXPECT_DOUBLE_EQ(m->m_DiffuseColor[0], e.r) << e.name;
    EXPECT_DOUBLE_EQ(m->m_DiffuseColor[1], e.g) << e.name;
    EXPECT_DOUBLE_EQ(m->m_DiffuseColor[2], e.b) << e.name;
    EXPECT_DOUBLE_EQ(m->m_dShininess, shiny ? 0.1 : 0.2) << e.name;
    EXPECT_DOUBLE_EQ(m->m_SpecularColor[0], shiny ? e.r : 0) << e.name;
    EXPECT_DOUBLE_EQ(m->m_SpecularColor[2], shiny ? e.b : 0) << e.name;
    EXPECT_DOUBLE_EQ(m->m_dAmbientIntensity, 0.2) << e.name;
    EXPECT_DOUBLE_EQ(m->m_dTransparency, 0.0) << e.name;
  }
  CMaterial* rust = MaterialAt(doc, 15);
  EXPECT_DOUBLE_EQ(rust->m_SpecularColor[1], 0.47);

  // A second new document starts again from the eighteen.
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_Materials.GetCount(), 18);
  CMaterial* added = doc.AddPaletteMaterial(0.5, 0.25, 1, "Mine", FALSE);
  EXPECT_EQ(doc.m_Materials.GetTail(), added);
  EXPECT_STREQ(added->m_strDefName, "Mine");
}

TEST(Palette, ResolveUrlAgainstTheDocumentFolder) {
  CVrmlDoc doc;
  doc.SetPathName("/home/ann/worlds/park.zvw", FALSE);
  EXPECT_STREQ(doc.GetDocumentFolder(), "/home/ann/worlds");
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"  tex/wood.jpg ", "/home/ann/worlds/tex/wood.jpg"},
      {"..\\shared\\Stone.PNG", "/home/ann/shared/Stone.PNG"},
      {"/data/sky.gif", "/data/sky.gif"},
      {"C:\\maps\\grass.bmp", "C:/maps/grass.bmp"},
      {"http://example.org/a.png", "http://example.org/a.png"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(CVrmlDoc::ResolveUrl(&doc, c.url), c.path) << c.url;
  // Without a document folder the URL stays relative.
  EXPECT_STREQ(CVrmlDoc::ResolveUrl(nullptr, "tex\\wood.jpg"), "tex/wood.jpg");
}

TEST(Palette, CurrentDocumentIsTheActiveViewsOrTheLastActivated) {
  EXPECT_EQ(GetCurrentDocument(), nullptr);
  auto* first = new CVrmlDoc;
  CVrmlDoc second;
  first->NoteActivated();
  EXPECT_EQ(GetCurrentDocument(), first);
  static CVrmlDoc* viewDocument = nullptr;
  viewDocument = &second;
  ActiveViewDocumentQuery previous = SetActiveViewDocumentQuery([] { return viewDocument; });
  EXPECT_EQ(GetCurrentDocument(), &second);
  viewDocument = nullptr;
  EXPECT_EQ(GetCurrentDocument(), first);
  SetActiveViewDocumentQuery(previous);
  delete first;  // a closed document is current no more
  EXPECT_EQ(GetCurrentDocument(), nullptr);
}

// Read materials join the palette: each one equal (within 0.001) to a palette
// material is replaced, in every shape that uses it, by the first equal one
// in palette order, also when that one lies just across a step of the
// palette's index; the others are appended in their order. A small palette
// (fewer index cells than a cell's neighbours) gives the same.
TEST(Palette, MergedMaterialsShareTheFirstEqualPaletteMaterial) {
  for (int fillers : {70, 0}) {
    SCOPED_TRACE(fillers);
    CVrmlDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Materials far from every case.
    for (int k = 0; k < fillers; ++k) {
      CString name;
      name.Format("Filler%d", k);
      doc.AddPaletteMaterial(0.01, 0.01 * k, 0.95, name, FALSE);
    }
    CMaterial* near1 = doc.AddPaletteMaterial(0.5005, 0.3, 0.3, "Near1", FALSE);
    doc.AddPaletteMaterial(0.5008, 0.3, 0.3, "Near2", FALSE);
    CMaterial* below = doc.AddPaletteMaterial(0.3019, 0.1, 0.1, "Below", FALSE);
    CMaterial* earlier = doc.AddPaletteMaterial(0.6999, 0.2, 0.2, "Earlier", FALSE);
    doc.AddPaletteMaterial(0.7003, 0.2, 0.2, "Later", FALSE);
    const int paletteSize = static_cast<int>(doc.m_Materials.GetCount());

    struct Case {
      double r, g, b;
      CMaterial* expected;  // null: no palette material is equal
    } cases[] = {{0.5011, 0.3, 0.3, near1},     {0.3021, 0.1, 0.1, below}, {0.7001, 0.2, 0.2, earlier},
                 {1.0, 0.0, 0.0, MaterialAt(doc, 0)},
                 {0.9, 0.9, 0.2, nullptr},      {0.5025, 0.3, 0.3, nullptr}};
    auto* group = new CGroup;
    CObList incoming;
    std::vector<CShape*> shapes;
    std::vector<CMaterial*> read;
    for (const Case& c : cases) {
      const double diffuse[3] = {c.r, c.g, c.b};
      auto* material = new CMaterial("material_mut", nullptr, diffuse, nullptr, nullptr, nullptr, nullptr, nullptr);
      incoming.AddTail(material);
      read.push_back(material);
      auto* shape = new CShape(nullptr, new CAppearance(material));
      group->AddChild(shape);
      shapes.push_back(shape);
    }
    doc.MergeNewMaterials(incoming, group, nullptr, false);
    EXPECT_TRUE(incoming.IsEmpty());
    int appended = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      CMaterial* used = shapes[i]->m_pAppearance->m_pMaterial;
      if (cases[i].expected) {
        EXPECT_EQ(used, cases[i].expected) << "case " << i;
      } else {
        EXPECT_EQ(used, read[i]) << "case " << i;
        EXPECT_EQ(MaterialAt(doc, paletteSize + appended), read[i]) << "case " << i;
        EXPECT_STREQ(read[i]->m_strDefName, "material");
        ++appended;
      }
    }
    EXPECT_EQ(static_cast<int>(doc.m_Materials.GetCount()), paletteSize + appended);
    delete group;
  }
}

// The materials of multi-texture appearances are written white (the named
// ones under their name + "_mut"): read back, they take their names again and
// are not shared by value, or a white palette material would take their place
// and its name. Others equal to a palette material are shared.
TEST(Palette, MultiTextureMaterialsKeepOutOfTheMerge) {
  CVrmlDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  const double white[3] = {1, 1, 1};
  const int paletteSize = static_cast<int>(doc.m_Materials.GetCount());
  auto* group = new CGroup;
  CObList incoming;
  auto addShape = [&](const char* name, int layers) {
    auto* material = new CMaterial(name, nullptr, white, nullptr, nullptr, nullptr, nullptr, nullptr);
    incoming.AddTail(material);
    auto* appearance = new CAppearance(material);
    for (int i = 1; i < layers; ++i) {
      auto* texture = new CImageTexture;
      texture->m_strUrls[0] = "layer.png";
      texture->SetParent(appearance);
      appearance->m_Textures.AddTail(texture);
    }
    auto* shape = new CShape(nullptr, appearance);
    group->AddChild(shape);
    return std::make_pair(shape, material);
  };
  auto [named, namedMaterial] = addShape("Layered_mut", 2);
  auto [unnamed, unnamedMaterial] = addShape("", 2);  // as the XML reader leaves an unnamed Material
  auto [plain, plainMaterial] = addShape("Plain", 1);
  // A shared white first, so that the plain one has a palette material equal to it.
  CMaterial* paletteWhite = doc.AddPaletteMaterial(1, 1, 1, "Snow", FALSE);
  ASSERT_TRUE(paletteWhite);
  paletteWhite->m_dAmbientIntensity = plainMaterial->m_dAmbientIntensity;
  paletteWhite->m_dShininess = plainMaterial->m_dShininess;
  paletteWhite->m_dTransparency = plainMaterial->m_dTransparency;
  for (int i = 0; i < 3; ++i) {
    paletteWhite->m_EmissiveColor[i] = plainMaterial->m_EmissiveColor[i];
    paletteWhite->m_SpecularColor[i] = plainMaterial->m_SpecularColor[i];
  }
  doc.MergeNewMaterials(incoming, group, nullptr, false);
  EXPECT_EQ(named->m_pAppearance->m_pMaterial, namedMaterial);
  EXPECT_STREQ(namedMaterial->m_strDefName, "Layered");
  EXPECT_EQ(unnamed->m_pAppearance->m_pMaterial, unnamedMaterial);
  // The first equal palette material: Snow, or a white one before it.
  EXPECT_NE(plain->m_pAppearance->m_pMaterial, plainMaterial);
  EXPECT_EQ(static_cast<int>(doc.m_Materials.GetCount()), paletteSize + 3);
  EXPECT_EQ(MaterialAt(doc, paletteSize + 1), namedMaterial);
  EXPECT_EQ(MaterialAt(doc, paletteSize + 2), unnamedMaterial);
  delete group;
}

}  // namespace
