// The headless round trip: a world made by the studio goes through
// zorv_roundtrip; every output is written, the XML is valid, the reopened
// world exports the same bytes, and the scene list names its nodes; classic
// worlds are imported, broken ones refused with the reader's message. The
// corpus pass is roundtrip_corpus_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../export/xml_validation.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
};

// Runs the program with an argument vector; its standard output is kept.
RunResult RunRoundTrip(const std::string& input, const std::string& outDir) {
  RunResult run;
  std::string capture = outDir + ".stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = ZORV_ROUNDTRIP;
  char* argv[] = {program.data(), const_cast<char*>(input.c_str()), const_cast<char*>(outDir.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(capture);
  std::stringstream s;
  s << in.rdbuf();
  run.out = s.str();
  fs::remove(capture);
  return run;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_roundtrip_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    static CStudioApp* app = new CStudioApp;
    app->m_installDir = ZORV_STAGE_DIR "/";
    previous_ = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(previous_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  AfxMessageBoxHandler previous_;
};

TEST_F(RoundTripTest, AWorldFileGoesRoundAndExportsTheSameAgain) {
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  {
    CVrmlDoc doc;
    doc.OnNewDocument();
    auto* anchor = new CGroup;
    anchor->m_nSubtype = kGroupAnchor;
    anchor->m_strDefName = "Link";
    anchor->m_strUrl = "next.wrl";
    doc.GetGroundGroup()->AddChild(anchor);
    auto* sw = new CGroup;
    sw->m_nSubtype = kGroupSwitch;
    sw->m_strDefName = "Choice";
    anchor->AddChild(sw);
    new CGroup(identity, doc.GetGroundGroup(), new CViewPoint);
    ASSERT_TRUE(doc.OnSaveDocument((dir_ / "world.zvw").c_str()));
  }
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "world.zvw").string(), out.string());
  EXPECT_EQ(run.code, 0) << run.out;
  for (const char* name : {"out.x3d", "out.x3dv", "out.wrl", "out.zvw", "again.x3d", "scene.txt"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  EXPECT_EQ(Read(out / "again.x3d"), Read(out / "out.x3d"));
  EXPECT_EQ(Read(out / "out.x3dv").rfind("#X3D V3.0 utf8\nPROFILE Immersive\n", 0), 0u);
  EXPECT_EQ(Read(out / "out.wrl").rfind("#VRML V2.0 utf8\n", 0), 0u);
  std::string list = Read(out / "scene.txt");
  EXPECT_NE(list.find("1\tAnchor\tLink\tCGroup\n"), std::string::npos) << list;
  EXPECT_NE(list.find("2\tSwitch\tChoice\tCGroup\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\tViewpoint\t"), std::string::npos) << list;
  size_t last = run.out.rfind("nodes=");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(run.out.find(" errors=0 warnings=0\n", last), std::string::npos) << run.out;
}

TEST_F(RoundTripTest, AClassicWorldIsImportedAndWrittenInEveryForm) {
  std::ofstream(dir_ / "a.x3dv") << "#X3D V3.0 utf8\nPROFILE Immersive\n"
                                    "DEF Outer Transform { translation 1 2 3 children [ DEF Inner Switch { } ] }\n";
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "a.x3dv").string(), out.string());
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  EXPECT_EQ(Read(out / "again.x3d"), Read(out / "out.x3d"));
  std::string x3d = Read(out / "out.x3d");
  EXPECT_NE(x3d.find("<Transform DEF='Outer'"), std::string::npos) << x3d;
  EXPECT_NE(x3d.find("translation='1 2 3'"), std::string::npos) << x3d;
  std::string list = Read(out / "scene.txt");
  EXPECT_NE(list.find("\tTransform\tOuter\tCGroup\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\tSwitch\tInner\tCGroup\n"), std::string::npos) << list;
}

// Imported materials stand after the new document's palette: the reopened
// world file finds them in its own palette. An imported Viewpoint stands in
// its carrier, which is not written, and reads back the same way.
TEST_F(RoundTripTest, ImportedShapesKeepTheirMaterialsThroughTheWorldFile) {
  std::ofstream(dir_ / "s.wrl") << "#VRML V2.0 utf8\nViewpoint { description \"V\" }\n"
                                   "DEF T Transform { children [ Shape { appearance Appearance { material DEF Red "
                                   "Material { diffuseColor 1 0 0 } } geometry Box { } }\n"
                                   "Shape { appearance Appearance { material USE Red } geometry Sphere { } } ] }\n";
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "s.wrl").string(), out.string());
  EXPECT_EQ(run.code, 0) << run.out;
  std::string x3d = Read(out / "out.x3d");
  EXPECT_NE(x3d.find("<Material DEF='Red'"), std::string::npos) << x3d;
  EXPECT_NE(x3d.find("diffuseColor='1 0 0'"), std::string::npos) << x3d;
  EXPECT_NE(x3d.find("USE='Red'"), std::string::npos) << x3d;
  EXPECT_EQ(x3d.find("<Transform>"), std::string::npos) << x3d;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  EXPECT_EQ(Read(out / "again.x3d"), x3d);
  RunResult again = RunRoundTrip((out / "out.x3dv").string(), (dir_ / "again").string());
  EXPECT_EQ(again.code, 0) << again.out;
  std::string second = Read(dir_ / "again" / "out.x3d");
  EXPECT_EQ(second.find("<Transform>"), std::string::npos) << second;
}

// What the world file keeps of imported worlds: USEs of Appearances and of
// Transforms, lights and sounds
// where the input put them, and 999 nested Transforms; the reopened world
// exports the same bytes.
TEST_F(RoundTripTest, ImportedReferencesPlacesAndDepthSurviveTheWorldFile) {
  std::string deepClassic = "#VRML V2.0 utf8\n", deepXml = "<X3D><Scene>";
  for (int i = 0; i < 999; ++i) {
    deepClassic += "Transform { translation 0.5 0 0 children [ ";
    deepXml += "<Transform translation='0.5 0 0'>";
  }
  deepClassic += "Shape { geometry Box { } }";
  for (int i = 0; i < 999; ++i) {
    deepClassic += " ] }";
    deepXml += "</Transform>";
  }
  deepXml += "</Scene></X3D>\n";
  const struct {
    const char* name;
    std::string text;
    std::vector<const char*> written;
  } worlds[] = {
      {"refs.wrl",
       "#VRML V2.0 utf8\n"
       "Shape { appearance DEF A Appearance { material Material { diffuseColor 1 0 0 } "
       "textureTransform DEF TT TextureTransform { } } geometry Box { } }\n"
       "Shape { appearance USE A geometry Sphere { } }\n"
       "DEF T Transform { translation 1 0 0 children [ Shape { geometry Cone { } } ] }\n"
       "Transform { children USE T }\n"
       "DEF PI PositionInterpolator { key [0 1] keyValue [0 0 0 1 1 1] }\n"
       "DEF SI ScalarInterpolator { key [0 1] keyValue [0 1] }\n"
       "ROUTE PI.value_changed TO T.set_translation\n"
       "ROUTE SI.value_changed TO TT.set_rotation\n",
       {"<Appearance DEF='A'", "USE='A'", "diffuseColor='1 0 0'", "USE='T'"}},
      {"places.x3d",
       "<X3D><Scene><PointLight location='0 3 0'/><DirectionalLight direction='1 1 1'/>"
       "<Sound location='1 2 3' direction='1 0 0'><AudioClip url='\"a.wav\"'/></Sound></Scene></X3D>\n",
       {"translation='0 3 0'", "direction='.57735 .57735 .57735'", "translation='1 2 3'", "rotation='0 1 0 1.571'"}},
      {"deep.wrl", deepClassic, {"<Shape"}},
      {"deep.x3d", deepXml, {"translation='.5 0 0'"}},
  };
  for (const auto& world : worlds) {
    SCOPED_TRACE(world.name);
    std::ofstream(dir_ / world.name) << world.text;
    fs::path out = dir_ / (std::string(world.name) + ".out");
    RunResult run = RunRoundTrip((dir_ / world.name).string(), out.string());
    EXPECT_EQ(run.code, 0) << run.out;
    const std::string x3d = Read(out / "out.x3d");
    for (const char* text : world.written) EXPECT_NE(x3d.find(text), std::string::npos) << text << "\n" << x3d.substr(0, 4000);
    EXPECT_EQ(Read(out / "again.x3d"), x3d);
    // xmllint reads no deeper than 256 elements.
    if (world.text.size() < 10000) EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  }
}

TEST_F(RoundTripTest, ABrokenClassicWorldIsRefusedWithTheReadersMessage) {
  std::ofstream(dir_ / "bad.wrl") << "#VRML V2.0 utf8\nGroup { children [ Group { } }\n";
  RunResult run = RunRoundTrip((dir_ / "bad.wrl").string(), (dir_ / "out").string());
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.out.find("refused: ERROR reading"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("errors=1"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "out.x3d"));
}

TEST_F(RoundTripTest, AnUnreadableWorldIsRefused) {
  std::ofstream(dir_ / "bad.zvw") << "not a world";
  EXPECT_EQ(RunRoundTrip((dir_ / "bad.zvw").string(), (dir_ / "out").string()).code, 1);
}

}  // namespace
