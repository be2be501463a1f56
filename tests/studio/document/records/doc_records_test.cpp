// The document's own records and its new scene: palette materials, the grid
// of saved views, a new CVrmlDoc and its world file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/mfc/msgbox.h"
#include "record_test_support.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"

// The constructor takes optional values by pointer, and null stands for each one this test does
// not set. The option 3 returns at version 131, but a version 49 record does not carry it, so it
// reads as 0.
TEST(MaterialRecord, ValuesAndTheOptionGate) {
  const double diffuse[3] = {0.1, 0.2, 0.3};
  const double shininess = 0.7;
  const int option = 3;
  CMaterial m("Steel", nullptr, diffuse, nullptr, &shininess, nullptr, nullptr, &option);
  auto back = RoundTrip(m, 131);
  EXPECT_EQ(back->m_strDefName, "Steel");
  EXPECT_EQ(back->m_DiffuseColor[2], 0.3);
  EXPECT_EQ(back->m_dShininess, 0.7);
  EXPECT_EQ(back->m_nOption, 3);
  EXPECT_EQ(RoundTrip(m, 49)->m_nOption, 0);
}

TEST(GridRecord, OldFilesGetTheirOptionsAndColours) {
  CViewData view;
  view.m_Grid.m_nOptions = 96 | 2;
  view.m_Grid.m_nDivisions = 4;
  view.m_Grid.m_dSpacing = 2.0;
  view.m_Grid.m_MinorColor[0] = 0.9;
  view.m_Grid.m_nThirdSetting = 5;
  struct Case {
    int version;
    unsigned options;
    double minorRed;
    int third;
  };
  // The versions sit on both sides of two gates. The options 96 | 2 = 98 survive from version 60
  // on, while version 59 yields 30. The minor colour keeps its 0.9 from version 75 on, and version
  // 74 and older yield 0.1.
  for (const Case& c : {Case{131, 98, 0.9, 5}, Case{60, 98, 0.1, 5}, Case{59, 30, 0.1, 5}, Case{75, 98, 0.9, 5},
                        Case{74, 98, 0.1, 5}}) {
    SCOPED_TRACE(c.version);
    CViewData back;
    RoundTripInPlace(view, back, c.version);
    EXPECT_EQ(back.m_Grid.m_nOptions, c.options);
    EXPECT_EQ(back.m_Grid.m_MinorColor[0], c.minorRed);
    EXPECT_EQ(back.m_Grid.m_nThirdSetting, c.third);
    // No case sets the minor spacing; the expected 0.5 matches the spacing 2.0 divided by the 4
    // divisions.
    EXPECT_EQ(back.m_Grid.m_dMinorSpacing, 0.5);
  }
}

TEST(VrmlDoc, NewDocumentHoldsTheRootAndGroundAndThePalette) {
  CVrmlDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  // The walker leaves its node count in m_flags, so the 2 below is the number of nodes in the new
  // scene.
  CSceneWalker count(&doc, SceneWalkOp::CountNodes, 0);
  count.Walk(nullptr);
  EXPECT_EQ(count.m_flags, 2);
  ASSERT_NE(doc.GetGroundGroup(), nullptr);
  EXPECT_EQ(doc.GetGroundGroup()->m_strDefName, "GROUND");
  EXPECT_EQ(doc.m_Materials.GetCount(), 18);
  EXPECT_EQ(doc.m_pCurrentMaterial, doc.m_Materials.GetHead());
  ASSERT_NE(doc.m_pHighlightMaterial, nullptr);
  EXPECT_EQ(doc.m_pHighlightMaterial->m_strDefName, "tran");
  EXPECT_DOUBLE_EQ(doc.m_pHighlightMaterial->m_dTransparency, 0.6);
  // The highlight material lives outside the palette list, hence no index.
  EXPECT_EQ(doc.GetMaterialIndex(doc.m_pHighlightMaterial), -1);
}

TEST(VrmlDoc, WorldFileKeepsThePaletteAndRefusesCorruptFiles) {
  // A folder of this run's own: two runs of the test at once (two build
  // trees, or the program started by hand beside ctest) must not save,
  // truncate and remove each other's file.
  std::string pattern = (std::filesystem::temp_directory_path() / "zorv_vrmldoc_test-XXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so the folder path may be taken
  // from it only after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string path = (dir / "palette.zvw").string();
  std::vector<std::string> messages;
  // Messages are collected instead of shown, which lets the test check that the good save and load
  // stay silent.
  auto previous = AfxSetMessageBoxHandler([&](LPCTSTR text, UINT, UINT) {
    messages.push_back(text);
    return IDOK;
  });
  {
    CVrmlDoc doc;
    // The document is on the stack, so the framework must not delete it on closing.
    doc.m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc.OnNewDocument());
    // A changed name tells the palette read from the file from the one each new document starts
    // with.
    static_cast<CMaterial*>(doc.m_Materials.GetTail())->m_strDefName = "Mine";
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }
  {
    CVrmlDoc back;
    back.m_bAutoDelete = FALSE;
    ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
    EXPECT_EQ(back.m_Materials.GetCount(), 18);
    EXPECT_EQ(static_cast<CMaterial*>(back.m_Materials.GetTail())->m_strDefName, "Mine");
    EXPECT_EQ(back.GetGroundGroup()->m_strDefName, "GROUND");
  }
  EXPECT_TRUE(messages.empty());
  // Cutting the last 3 bytes leaves a file that starts well and ends too early.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
  {
    CVrmlDoc broken;
    broken.m_bAutoDelete = FALSE;
    EXPECT_FALSE(broken.OnOpenDocument(path.c_str()));
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("palette.zvw"), std::string::npos);
  // The handler refers to the local message list and must not outlive it.
  AfxSetMessageBoxHandler(previous);
  std::filesystem::remove_all(dir);
}
