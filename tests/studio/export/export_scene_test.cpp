// The export driver: file heads of the three encodings, the keyboard-sensor
// check, compression, failures that leave no file, the compaction of the
// XML lines, and XML that is well formed and valid for any names and texts.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

#include "export_fixture.h"
#include "xml_validation.h"
#include "platform/mfc/waitcursor.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Drives ExportScene with different flag words and checks three results: the text of the file, the
// messages the fixture collected, and the files left in the folder. A test first sets document
// fields or adds nodes, then exports, and Export reads the file back. XML output is also handed to
// ValidationProblem, whose empty string stands for a valid file. The compaction test skips the
// export and gives CSceneWriter a prepared temporary file instead.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

const char* kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" "
    "\"http://www.web3d.org/specifications/x3d-3.0.dtd\">\n<X3D profile='Immersive' version='3.0' >\n";

TEST_F(ExportTest, AutomationXmlWithoutComponentsHasNoHead) {
  bool ok = false;
  // Bit 0x01 leaves the WorldInfo out: 0xA3 here gives an empty Scene, while 0xA2 below writes the
  // node.
  std::string text = Export(0xA2 | 0x01, "out.x3d", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, std::string(kXmlHead) + "<Scene>\n</Scene>\n</X3D>\n");
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "");
  // With the WorldInfo: no title in automation mode.
  text = Export(0xA2, "info.x3d");
  EXPECT_NE(text.find("<WorldInfo\n info='\"This Web3D World was created with Zorv Studio, a Web3D authoring tool\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("title="), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 16), "</Scene>\n</X3D>\n");
}

TEST_F(ExportTest, OutsideAutomationTheHeadHoldsTheExportTime) {
  // SetUp switched batch mode on; it has to go off before the export, since it suppresses the
  // head. Time and date change from run to run, so the checks stop at the opening quote.
  TestApp().m_bBatch = 0;
  doc_.m_strWorldTitle = "My World";
  std::string text = Export(0xA2, "out.x3d");
  EXPECT_NE(text.find("<head>\n <meta name='ExportTime' content='"), std::string::npos) << text;
  EXPECT_NE(text.find(" <meta name='ExportDate' content='"), std::string::npos);
  EXPECT_NE(text.find(" title='My World'"), std::string::npos);
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "");
}

TEST_F(ExportTest, KeyboardSensorOutsideXmlIsAnError) {
  auto* sensor = new CSensor;
  sensor->m_nSensorType = 3;
  new CGroup(kIdentity, Ground(), sensor);
  bool ok = true;
  std::string text = Export(0x52, "out.wrl", &ok);
  EXPECT_FALSE(ok);
  // rfind with position 0 matches at the very start or not at all. The file is there with its head
  // although the export reported failure.
  EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n", 0), 0u);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Error: Keyboard Sensor is currently only supported with XML Encoding and X3D Nodeset\r\n\r\n"
            "Number of Warnings: 0\r\nNumber of Errors: 1");
}

TEST_F(ExportTest, ClassicHeadNamesTheHAnimComponent) {
  new CHAnimHumanoid(kIdentity, Ground(), nullptr);
  // Both lists are flat and hold pairs: name then level, and name then content.
  doc_.m_ComponentLevels.AddTail("Geospatial");
  doc_.m_ComponentLevels.AddTail("1");
  doc_.m_HeaderMetadata.AddTail("author");
  doc_.m_HeaderMetadata.AddTail("A \"quoted\" name");
  std::string text = Export(0x92, "out.x3dv");
  EXPECT_EQ(text.rfind("#X3D V3.0 utf8\nPROFILE Immersive\nCOMPONENT H-Anim:1\nCOMPONENT Geospatial:1\n"
                       "META \"author\" \"A \\\"quoted\\\" name\"\n", 0),
            0u)
      << text;
  text = Export(0xA2, "out.x3d");
  EXPECT_NE(text.find("<head>\n<component name='H-Anim' level='1'/>\n <component name='Geospatial' level='1'/>\n"
                      " <meta name='author' content='A \"quoted\" name'/>\n</head>\n<Scene>\n"),
            std::string::npos)
      << text;
}

TEST_F(ExportTest, CompressionWritesAGzipFile) {
  bool ok = false;
  std::string text = Export(0x04 | 0x52, "out.wrl", &ok);
  EXPECT_TRUE(ok);
  ASSERT_GE(text.size(), 2u);
  // The cast matters for 0x8b: with a signed char the byte would compare as a negative number.
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x8b);
  EXPECT_EQ(Files(), std::vector<std::string>{"out.wrl"});
}

TEST_F(ExportTest, AFileThatCannotBeMadeFailsAndLeavesNothing) {
  EXPECT_FALSE(doc_.ExportScene(Path("missing/out.x3d").c_str(), 0xA2, nullptr));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("could not be written"), std::string::npos);
  EXPECT_EQ(doc_.m_bExporting, 0);
  EXPECT_EQ(AfxGetWaitCursorCount(), 0);
  EXPECT_TRUE(Files().empty());
  // A target that is a folder: the final file cannot replace it.
  std::filesystem::create_directories(dir_ / "taken.x3d" / "x");
  messages_.clear();
  EXPECT_FALSE(doc_.ExportScene(Path("taken.x3d").c_str(), 0xA2, nullptr));
  EXPECT_EQ(messages_.size(), 1u);
  // The listing is not recursive, so a surviving folder shows as one name and a leftover temporary
  // file would show beside it.
  EXPECT_EQ(Files(), std::vector<std::string>{"taken.x3d"});
  EXPECT_EQ(AfxGetWaitCursorCount(), 0);
}

TEST_F(ExportTest, CompactionJoinsClosingBracketsAndKeepsLongLines) {
  std::string longValue(10000, 'x');
  {
    // The block ends the stream's life, which flushes the file before the writer opens it.
    std::ofstream tmp(Path("in.tmp"));
    tmp << "<Group DEF='G'\n a='1'\n>\n <field\n  name='f'\n  type='SFInt32'\n/>\n <Box\n  size='" << longValue
        << "'\n />\n</Group>\n";
  }
  CSceneWriter writer(&doc_);
  EXPECT_TRUE(writer.CompactXmlFile(Path("out.x3d").c_str(), Path("in.tmp").c_str()));
  // Brackets standing alone move up to the line before, and the field element becomes one line,
  // while the Box keeps its long attribute on a separate line.
  EXPECT_EQ(Read(Path("out.x3d")), "<Group DEF='G'\n a='1'>\n <field name='f' type='SFInt32'/>\n <Box\n  size='" +
                                       longValue + "'/>\n</Group>\n");
  EXPECT_FALSE(std::filesystem::exists(Path("in.tmp")));
}

TEST_F(ExportTest, HostileNamesAndTextsGiveValidXml) {
  TestApp().m_bBatch = 0;
  // Holds the five XML special characters, the CDATA end, a lone byte that is not UTF-8, a proper
  // two-byte sequence and a control character that XML 1.0 forbids even as a reference.
  const char* hostile = "a&b'c\"d<e>f]]>g \xe9\xc3\xa9\x01";
  doc_.m_strWorldTitle = hostile;
  doc_.m_strWorldInfo = hostile;
  doc_.m_HeaderMetadata.AddTail(hostile);
  doc_.m_HeaderMetadata.AddTail(hostile);
  doc_.m_ComponentLevels.AddTail(hostile);
  doc_.m_ComponentLevels.AddTail(hostile);
  for (int i = 0; i < 3; ++i) {
    auto* anchor = new CGroup;
    anchor->m_nSubtype = kGroupAnchor;
    anchor->m_strDefName = hostile;  // three times the same bad name
    anchor->m_strUrl = hostile;
    anchor->m_strDescription = hostile;
    anchor->Extra().m_strParameter = hostile;
    Ground()->AddChild(anchor);
  }
  auto* use = new CGroup;
  use->m_pUseTarget = static_cast<CNode__*>(Ground()->m_Children.GetHead());
  Ground()->AddChild(use);
  std::string text = Export(0xA2, "out.x3d");
  // DEF is an ID in the X3D DTD, so validation fails unless the three equal names come out
  // different and the USE matches one of them.
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << text;
  EXPECT_NE(text.find("USE='"), std::string::npos) << text;
  // The classic text keeps the characters, escaped once.
  text = Export(0x92, "out.x3dv");
  EXPECT_NE(text.find("description \"a&b'c\\\"d<e>f]]>g"), std::string::npos) << text;
}

TEST_F(ExportTest, AvatarExportPutsTheRootBack) {
  CGroup* root = doc_.m_pRootGroup;
  // Values that differ from the identity, so that a root left in its avatar placement would show
  // in the checks after the export.
  root->m_Translation[0] = 2;
  root->m_Scale[1] = 3;
  doc_.m_dAvatarHeight = 1.7;
  Export(0x08 | 0x52, "out.wrl");
  EXPECT_DOUBLE_EQ(root->m_Translation[0], 2);
  EXPECT_DOUBLE_EQ(root->m_Scale[1], 3);
  EXPECT_DOUBLE_EQ(root->m_Rotation[3], 0);
}

}  // namespace
