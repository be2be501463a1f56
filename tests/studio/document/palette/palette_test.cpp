// The document's standard material palette, URL resolution against the
// document's folder and the current document.
#include <gtest/gtest.h>

#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"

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

}  // namespace
