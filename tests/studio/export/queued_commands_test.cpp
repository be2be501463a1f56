// Lines of the automation queue: which lines run, the encodings of Export
// whatever the document's settings, and the file names of Save.
#include "export_fixture.h"

namespace {

// Feeds single lines to RunQueuedCommand and looks at the files and the path name that result. The
// document's settings ask for compression, so plain text in an export shows that the line ignored
// them. SetUp must call the fixture's version first, because that one clears m_bCompress.
class QueuedCommands : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    doc_.m_Export.m_bCompress = 1;  // the queue never compresses
    doc_.m_Export.m_nDefaultFileType = 2;
  }
};

TEST_F(QueuedCommands, ExportChoosesXmlOnlyForX3dAndNeverCompresses) {
  struct Case {
    const char* name;
    const char* start;
  } cases[] = {{"a.X3D", "<?xml"}, {"b.x3d", "<?xml"}, {"c.wrl", "#X3D V3.0 utf8"}, {"d.x3dv", "#X3D V3.0 utf8"}};
  for (const Case& c : cases) {
    doc_.RunQueuedCommand(CString("Export ") + Path(c.name).c_str() + "  ");
    EXPECT_EQ(Read(Path(c.name)).rfind(c.start, 0), 0u) << c.name << ": " << Read(Path(c.name)).substr(0, 40);
  }
}

TEST_F(QueuedCommands, SaveWritesTheGivenNameAndRecordsTheWorldName) {
  ASSERT_TRUE(doc_.RunQueuedCommand(CString("Save ") + Path("round_io_wrl.tmp").c_str()));
  EXPECT_TRUE(std::filesystem::exists(Path("round_io_wrl.tmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("round_io_wrl.zvw")));
  // The document's path takes the .zvw ending although the file on disk keeps .tmp.
  EXPECT_STREQ(doc_.GetPathName().GetString(), Path("round_io_wrl.zvw").c_str());
  EXPECT_FALSE(doc_.IsModified());
}

TEST_F(QueuedCommands, LinesWithoutAVerbBeforeABlankOrWithAnUnknownVerbDoNothing) {
  // Exit and Export have no blank after the verb, the leading blank gives an empty verb, and save
  // fails on its case.
  for (const char* line : {"Exit", " Save %s", "save %s", "Export", "Frobnicate %s", ""}) {
    CString text = line;
    text.Replace("%s", Path("x.x3d").c_str());
    EXPECT_TRUE(doc_.RunQueuedCommand(text)) << line;
  }
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(doc_.GetPathName().IsEmpty());
}

}  // namespace
