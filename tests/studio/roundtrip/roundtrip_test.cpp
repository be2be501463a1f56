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
#include <regex>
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
  // Writes the world text as dir_/name and runs the round trip into dir_/out.
  RunResult RunWorld(const char* name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return RunRoundTrip((dir_ / name).string(), (dir_ / "out").string());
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

// The text without the blanks that begin its lines.
std::string Unindented(const std::string& text) {
  std::string flat;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && c == ' ') continue;
    lineStart = c == '\n';
    flat += c;
  }
  return flat;
}

// How often a text occurs in another.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The ROUTE lines of an export that the studio made itself: those of its
// animations' interpolators ("<animation>_pos<n>" and the like) and of the
// start-up TimeSensor "tovin_init".
int GeneratedRoutes(const std::string& text, const std::string& route) {
  static const std::regex generated("tovin_init|_(pos|rot|scl)[0-9]+");
  int n = 0;
  for (size_t at = text.find(route); at != std::string::npos; at = text.find(route, at + 1)) {
    const size_t end = text.find('\n', at);
    if (std::regex_search(text.substr(at, end == std::string::npos ? std::string::npos : end - at), generated)) ++n;
  }
  return n;
}

// Every Shape and ROUTE node of the scene list is written by each export or
// reported in its messages (the ROUTEs that the studio writes for its own
// animations aside), and skipped= counts the reported blocks of the three
// exports of the input.
void ExpectNothingLostSilently(const fs::path& out, const RunResult& run) {
  const std::string list = Read(out / "scene.txt");
  const int shapes = Count(list, "\tShape\t"), routes = Count(list, "\tROUTE\t");
  int skipped = 0;
  struct Form {
    const char* file;
    const char* shape;
    const char* route;
  } forms[] = {{"out.x3d", "<Shape", "<ROUTE "}, {"out.x3dv", "Shape {", "ROUTE "}, {"out.wrl", "Shape {", "ROUTE "}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.file);
    ASSERT_TRUE(fs::exists(out / (std::string(form.file) + ".log")));
    const std::string log = Read(out / (std::string(form.file) + ".log"));
    const std::string text = Read(out / form.file);
    // A USE of a written Shape is not a Shape of its own in the list.
    const int uses = form.file == std::string("out.x3d") ? Count(text, "<Shape USE=") : 0;
    EXPECT_EQ(shapes, Count(text, form.shape) - uses + Count(log, "Warning: Shape")) << log;
    EXPECT_EQ(routes, Count(text, form.route) - GeneratedRoutes(text, form.route) + Count(log, "\r\nSkipping ROUTE"))
        << log;
    skipped += Count(log, "Skipping Node") + Count(log, "Skipping ROUTE");
    if (!log.empty()) {
      int warnings = 0;
      ASSERT_NE(log.find("Number of Warnings: "), std::string::npos);
      std::sscanf(log.c_str() + log.find("Number of Warnings: "), "Number of Warnings: %d", &warnings);
      EXPECT_GE(warnings, Count(log, "\r\nSkipping "));
    }
  }
  EXPECT_NE(run.out.find(" skipped=" + std::to_string(skipped) + " "), std::string::npos) << run.out;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
}

TEST_F(RoundTripTest, AnXmlWorldWritesOrReportsEveryNodeAndRoute) {
  const fs::path out = dir_ / "out";
  RunResult run = RunWorld(
      "a.x3d",
      "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Immersive' version='3.0'><Scene>\n"
      "<Transform DEF='Mover'><Shape DEF='Block'><Box size='1 2 3'/></Shape></Transform>\n"
      "<TimeSensor DEF='Clock' cycleInterval='4' loop='true'/>\n"
      "<PositionInterpolator DEF='Path' key='0 1' keyValue='0 0 0 1 1 1'/>\n"
      "<ROUTE fromNode='Clock' fromField='fraction_changed' toNode='Path' toField='set_fraction'/>\n"
      "<ROUTE fromNode='Path' fromField='value_changed' toNode='Mover' toField='set_translation'/>\n"
      "<EXPORT localDEF='Mover' AS='Moved'/>\n"
      "</Scene></X3D>\n");
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectNothingLostSilently(out, run);
  const std::string x3d = Read(out / "out.x3d");
  // The TimeSensor's network comes back as the studio's animation "Clock",
  // which starts at load as the looping TimeSensor did.
  for (const char* kept :
       {"<TimeSensor DEF='Clock'", "<PositionInterpolator DEF='Clock_pos0'",
        "<ROUTE fromNode='Clock' fromField='fraction_changed' toNode='Clock_pos0' toField='set_fraction'/>",
        "<ROUTE fromNode='Clock_pos0' fromField='value_changed' toNode='Mover' toField='set_translation'/>",
        "<ROUTE fromNode='tovin_init' fromField='cycleTime' toNode='Clock' toField='startTime'/>",
        "<EXPORT localDEF='Mover' AS='Moved'/>"})
    EXPECT_NE(x3d.find(kept), std::string::npos) << kept << "\n" << x3d;
  for (const char* form : {"out.x3dv", "out.wrl"})
    EXPECT_NE(Read(out / form).find("EXPORT Mover AS Moved\n"), std::string::npos) << form;
  EXPECT_EQ(Read(out / "out.x3d.log").find("Skipping"), std::string::npos) << Read(out / "out.x3d.log");
  // Read again, the export gives the same animation.
  RunResult again = RunRoundTrip((out / "out.x3dv").string(), (dir_ / "again").string());
  ASSERT_EQ(again.code, 0) << again.out;
  const std::string second = Read(dir_ / "again" / "out.x3d");
  EXPECT_EQ(second.substr(second.find("<Scene>")), x3d.substr(x3d.find("<Scene>")));
}

TEST_F(RoundTripTest, AClassicWorldOfProtosAndScriptsWritesOrReportsEach) {
  const fs::path out = dir_ / "out";
  RunResult run = RunWorld(
      "p.wrl",
      "#VRML V2.0 utf8\n"
      "EXTERNPROTO Far [ field SFFloat size ] \"far.wrl#Far\"\n"
      "PROTO Thing [ field SFColor tint 1 0 0 ] {\n"
      "  Shape { appearance Appearance { material Material { diffuseColor IS tint } } geometry Box { } }\n"
      "}\n"
      "DEF One Thing { tint 0 1 0 }\n"
      "DEF Far1 Far { size 2 }\n"
      "DEF Runner Script { eventIn SFTime go url \"javascript: function go(v) { }\" }\n"
      "DEF Touch TouchSensor { }\n"
      "Shape { geometry Sphere { } }\n"
      "ROUTE Touch.touchTime TO Runner.go\n");
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectNothingLostSilently(out, run);
  const std::string x3d = Read(out / "out.x3d"), classic = Read(out / "out.x3dv");
  for (const char* kept : {"<ExternProtoDeclare", "<ProtoDeclare", "<ProtoInstance DEF='One'", "<Script DEF='Runner'",
                           "function go(v)", "<ROUTE fromNode='Touch'"})
    EXPECT_NE(x3d.find(kept), std::string::npos) << kept << "\n" << x3d;
  for (const char* kept : {"EXTERNPROTO Far [", "PROTO Thing [", "DEF One Thing {", "DEF Runner Script {",
                           "function go(v)", "ROUTE Touch.touchTime TO Runner.go"})
    EXPECT_NE(classic.find(kept), std::string::npos) << kept << "\n" << classic;
}

// A USE is written only after its DEF: the DEF of a Material inside a node
// kept by type name comes first, in every form.
TEST_F(RoundTripTest, AUseIsWrittenAfterItsDefInsideANodeKeptByTypeName) {
  const fs::path out = dir_ / "out";
  RunResult run = RunWorld(
      "u.x3dv",
      "#X3D V3.0 utf8\nPROFILE Immersive\n"
      "Collision { children [ Shape { appearance Appearance { material DEF Sinus Material { } } "
      "geometry Polyline2D { lineSegments [ 0 0 1 1 ] } } ] }\n"
      "Shape { appearance Appearance { material USE Sinus } geometry Box { } }\n");
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectNothingLostSilently(out, run);
  for (const char* form : {"out.x3d", "out.x3dv", "out.wrl"}) {
    const std::string text = Read(out / form);
    const size_t def = text.find(form == std::string("out.x3d") ? "DEF='Sinus'" : "DEF Sinus");
    const size_t use = text.find(form == std::string("out.x3d") ? "USE='Sinus'" : "USE Sinus");
    ASSERT_NE(def, std::string::npos) << form << "\n" << text;
    ASSERT_NE(use, std::string::npos) << form << "\n" << text;
    EXPECT_LT(def, use) << form << "\n" << text;
  }
}

// An appearance's material, texture or texture transform of a kind the
// studio has no class for (a PROTO instance, a node of a later X3D version),
// and the nodes of the fields it does not model (line properties, shaders),
// are kept in their fields: written back in the three encodings (XML as a
// ProtoInstance in the material field), through the world file, and again
// from our classic export. A later Material in the same field replaces it.
TEST_F(RoundTripTest, AppearanceNodesWithoutAClassOfTheirOwnAreKeptInTheirFields) {
  const fs::path out = dir_ / "out";
  RunResult run = RunWorld(
      "m.x3dv",
      "#X3D V3.0 utf8\nPROFILE Immersive\n"
      "PROTO Gold [ field SFFloat shine 0.5 ] { Material { diffuseColor 1 0.8 0 shininess IS shine } }\n"
      "Shape { appearance Appearance { material DEF G Gold { shine 0.9 } } geometry Box { } }\n"
      "Shape { appearance Appearance { material USE G } geometry Sphere { } }\n"
      "Shape { appearance Appearance { material Gold { } texture PixelTexture { image 1 1 1 0xFF }\n"
      "  textureTransform TextureTransform3D { translation 1 0 0 } } geometry Cone { } }\n"
      "Shape { appearance Appearance { material PhysicalMaterial { baseColor 0 0 1 } } geometry Box { } }\n"
      "Shape { appearance Appearance { material Gold { } material DEF Plain Material { } } geometry Box { } }\n"
      "Shape { appearance Appearance { lineProperties LineProperties { linewidthScaleFactor 2 }\n"
      "  shaders [ DEF Glow ComposedShader { language \"GLSL\" } ] } geometry Box { } }\n"
      "DEF Clock TimeSensor { }\n"
      "ROUTE Clock.fraction_changed TO Glow.set_fraction\n");
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectNothingLostSilently(out, run);
  const std::string x3d = Read(out / "out.x3d"), x3dv = Read(out / "out.x3dv"), wrl = Read(out / "out.wrl");
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  // The world file kept them: the reopened world writes the same XML.
  EXPECT_EQ(Read(out / "again.x3d"), x3d);
  const std::string flat = Unindented(x3d);
  EXPECT_NE(flat.find("<ProtoInstance DEF='G'\ncontainerField='material'\nname='Gold'>"), std::string::npos) << x3d;
  EXPECT_NE(flat.find("<fieldValue\nname='shine'\nvalue='0.9'/>"), std::string::npos) << x3d;
  EXPECT_NE(flat.find("<ProtoInstance\ncontainerField='material'\nUSE='G'/>"), std::string::npos) << x3d;
  EXPECT_EQ(Count(flat, "<ProtoInstance"), Count(flat, "<ProtoInstance\ncontainerField='material'") + Count(flat, "<ProtoInstance DEF='G'\ncontainerField='material'")) << x3d;
  EXPECT_EQ(Count(flat, "<ProtoInstance"), 3) << x3d;
  EXPECT_NE(flat.find("<PixelTexture"), std::string::npos) << x3d;
  EXPECT_NE(flat.find("<LineProperties\ncontainerField='lineProperties'\nlinewidthScaleFactor='2'/>"), std::string::npos)
      << x3d;
  // The later Material replaced the PROTO instance in its field.
  EXPECT_NE(flat.find("<Material DEF='Plain'"), std::string::npos) << x3d;
  for (const std::string* text : {&x3dv, &wrl}) {
    const std::string classic = Unindented(*text);
    for (const char* kept : {"material DEF G Gold {\nshine 0.9\n}", "material USE G", "texture PixelTexture {",
                             "textureTransform TextureTransform3D {", "material PhysicalMaterial {",
                             "lineProperties LineProperties {\nlinewidthScaleFactor 2\n}",
                             "shaders [\nDEF Glow ComposedShader {\nlanguage \"GLSL\"\n}\n]",
                             "ROUTE Clock.fraction_changed TO Glow.set_fraction"})
      EXPECT_NE(classic.find(kept), std::string::npos) << kept << "\n" << *text;
    EXPECT_EQ(Count(*text, "material Gold {"), 1) << *text;
  }
  // Our classic export, read again, writes itself.
  std::ofstream(dir_ / "c.x3dv") << x3dv;
  RunResult classic = RunRoundTrip((dir_ / "c.x3dv").string(), (dir_ / "c").string());
  ASSERT_EQ(classic.code, 0) << classic.out;
  EXPECT_EQ(Read(dir_ / "c" / "out.x3dv"), x3dv);
}

// A movie texture is written under the name its Sound knows it by; a ROUTE
// of the world to the texture's own DEF name follows it there.
TEST_F(RoundTripTest, ARouteToAMovieTextureFollowsTheNameItIsWrittenUnder) {
  const fs::path out = dir_ / "out";
  RunResult run = RunWorld("v.x3dv",
                           "#X3D V3.0 utf8\nPROFILE Immersive\n"
                           "Shape { appearance Appearance { texture DEF Film MovieTexture { url \"film.avi\" } }\n"
                           "  geometry Box { } }\n"
                           "DEF Play TouchSensor { }\n"
                           "ROUTE Play.touchTime TO Film.startTime\n");
  ASSERT_EQ(run.code, 0) << run.out;
  ExpectNothingLostSilently(out, run);
  const std::string x3d = Read(out / "out.x3d"), x3dv = Read(out / "out.x3dv");
  EXPECT_NE(x3d.find("<MovieTexture DEF='MovieTexture_1'"), std::string::npos) << x3d;
  EXPECT_NE(x3d.find("<ROUTE fromNode='Play' fromField='touchTime' toNode='MovieTexture_1' toField='startTime'/>"),
            std::string::npos)
      << x3d;
  EXPECT_NE(x3dv.find("ROUTE Play.touchTime TO MovieTexture_1.startTime"), std::string::npos) << x3dv;
}

// What the world file keeps of imported worlds: USEs of Appearances and of
// Transforms, lights and sounds where the input put them, and 999 nested Transforms; the reopened world
// exports the same bytes.
TEST_F(RoundTripTest, ImportedReferencesPlacesAndDepthSurviveTheWorldFile) {
  std::string deepClassic = "#VRML V2.0 utf8\n", deepXml = "<X3D><Scene>";
  for (int i = 0; i < 999; ++i) {
    deepClassic += "Transform { translation 0.5 0 0 children [ ";
    deepXml += "<Transform translation='0.5 0 0'>";
  }
  deepClassic += "Shape { geometry Box { } }";
  deepXml += "<Shape><Appearance><Material diffuseColor='1 0 0'/></Appearance><Box/></Shape>";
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
       // The USE of a Transform that carries one node is the USE of that
       // node (named for it) in a carrier that places it as the Transform did.
       {"<Appearance DEF='A'", "USE='A'", "diffuseColor='1 0 0'", "<Shape DEF='Cone1'",
        "translation='1 0 0'>\n <Shape USE='Cone1'/>"}},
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

// What classic worlds carry comes out in both encodings and again after a
// second round of either export: viewpoints, collision, billboard axes, LOD
// ranges, escaped strings and Anchor parameters.
TEST_F(RoundTripTest, ClassicFieldsComeThroughBothEncodingsAndASecondRound) {
  std::ofstream(dir_ / "f.x3dv")
      << "#X3D V3.0 utf8\nPROFILE Immersive\n"
         "DEF V1 Viewpoint { position 1 2 30 orientation 0 1 0 0.5 fieldOfView 0.5 description \"V\" }\n"
         "DEF V2 Viewpoint { description \"Plain\" }\n"
         "DEF V3 Viewpoint { fieldOfView 3.2 description \"Wide\" }\n"
         "DEF On Collision { children [ DEF T1 Transform { translation 1 1 1 } ] }\n"
         "DEF Off Collision { collide FALSE children [ DEF T2 Transform { translation 2 2 2 } ] }\n"
         "DEF Bb Billboard { children [ DEF T3 Transform { translation 3 3 3 } ] }\n"
         "DEF L LOD { range [ 5 10 ] level [ DEF A Transform { translation 1 0 0 } DEF B Transform { translation 2 0 0 }\n"
         " DEF C Transform { translation 3 0 0 } ] }\n"
         "WorldInfo { info [ \"say \\\"hi\\\"\" \"c:\\\\dir\\\\\" ] }\n"
         "DEF Link Anchor { url \"next.wrl\" parameter [ \"target=frame\" ] children [ DEF T4 Transform { translation 4 4 4 } ] }\n";
  struct Expect {
    const char* xml;
    const char* classic;
  };
  const Expect expected[] = {
      {"<Viewpoint DEF='V1'\n description='V'\n jump='true'\n fieldOfView='0.500'\n position='1 2 30'\n orientation='0 1 0 .5'/>",
       "DEF V1 Viewpoint {\n description \"V\"\n jump TRUE\n fieldOfView 0.500\n position 1 2 30\n orientation 0 1 0 .5\n}"},
      {"<Viewpoint DEF='V2'\n description='Plain'\n jump='true'\n fieldOfView='0.785'\n position='0 0 10'",
       "DEF V2 Viewpoint {\n description \"Plain\"\n jump TRUE\n fieldOfView 0.785\n position 0 0 10\n"},
      {"<Viewpoint DEF='V3'\n description='Wide'\n jump='true'\n fieldOfView='0.785'",
       "DEF V3 Viewpoint {\n description \"Wide\"\n jump TRUE\n fieldOfView 0.785\n"},
      {"<Collision DEF='On'\n containerField='children'>", "DEF On Collision {\n children ["},
      {"<Collision DEF='Off'\n containerField='children'\n enabled='false'>", "DEF Off Collision {\n enabled FALSE\n"},
      {"<Billboard DEF='Bb'\n containerField='children'\n axisOfRotation='0 1 0'>", "DEF Bb Billboard {\n axisOfRotation 0 1 0\n"},
      {"<LOD DEF='L'\n containerField='children'\n range='\n  5\n  10'>", "DEF L LOD {\n range [\n  5\n  10\n ]\n"},
      {" \"say \\\"hi\\\"\"\n \"c:\\\\dir\\\\\"'/>", " \"say \\\"hi\\\"\"\n \"c:\\\\dir\\\\\"]\n"},
      {" url='\"next.wrl\"'\n parameter='\"target=frame\"'>", " url \"next.wrl\"\n parameter \"target=frame\"\n"},
  };
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "f.x3dv").string(), out.string());
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  const std::string x3d = Read(out / "out.x3d"), x3dv = Read(out / "out.x3dv");
  // The groups stand in their carriers, one level deeper: lines are
  // compared without their indentation.
  for (const Expect& e : expected) {
    EXPECT_NE(Unindented(x3d).find(Unindented(e.xml)), std::string::npos) << e.xml << "\n" << x3d;
    EXPECT_NE(Unindented(x3dv).find(Unindented(e.classic)), std::string::npos) << e.classic << "\n" << x3dv;
  }
  // A second round of our classic export, and three rounds of our XML
  // export, give the same text.
  std::string xml = x3d;
  for (int round = 0; round < 3; ++round) {
    const fs::path input = dir_ / ("x" + std::to_string(round) + ".x3d");
    std::ofstream(input) << xml;
    RunResult again = RunRoundTrip(input.string(), (dir_ / ("x" + std::to_string(round))).string());
    ASSERT_EQ(again.code, 0) << again.out;
    xml = Read(dir_ / ("x" + std::to_string(round)) / "out.x3d");
    EXPECT_EQ(xml, x3d) << "round " << round + 2;
  }
  std::ofstream(dir_ / "c.x3dv") << x3dv;
  RunResult classic = RunRoundTrip((dir_ / "c.x3dv").string(), (dir_ / "c").string());
  ASSERT_EQ(classic.code, 0) << classic.out;
  EXPECT_EQ(Read(dir_ / "c" / "out.x3dv"), x3dv);
  EXPECT_EQ(Read(dir_ / "c" / "out.x3d"), x3d);
}

// A Layout's keywords come back as they were written, whatever their case,
// its size as X3D writes it (in brackets), and a LayoutGroup without a
// Layout takes the centred default.
TEST_F(RoundTripTest, LayoutKeywordsAndSizesComeBack) {
  std::ofstream(dir_ / "l.x3dv")
      << "#X3D V3.0 utf8\nPROFILE Immersive\nCOMPONENT Layering:1\nCOMPONENT Layout:1\n"
         "DEF Hud Layer2D { layout DEF Lay Layout { align [ \"LEFT\" \"TOP\" ] scaleMode [ \"fraction\" \"pixel\" ]\n"
         " sizeUnits [ \"fraction\" \"world\" ] size [ 0.5 1 ] }\n"
         " children [ DEF Box1 Shape { geometry Box { } } ] }\n"
         "DEF Lg LayoutGroup { children [ DEF Box2 Shape { geometry Box { } } ] }\n";
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "l.x3dv").string(), out.string());
  ASSERT_EQ(run.code, 0) << run.out;
  const std::string x3dv = Unindented(Read(out / "out.x3dv"));
  for (const char* line : {"align [\"LEFT\"\n\"TOP\"]", "scaleMode [\"FRACTION\"\n\"PIXEL\"]",
                           "sizeUnits [\"FRACTION\"\n\"WORLD\"]", "size [.5 1]"})
    EXPECT_NE(x3dv.find(Unindented(line)), std::string::npos) << line << "\n" << x3dv;
  // Our classic text reads back as it was.
  std::ofstream(dir_ / "again.x3dv") << Read(out / "out.x3dv");
  RunResult again = RunRoundTrip((dir_ / "again.x3dv").string(), (dir_ / "again").string());
  ASSERT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(Read(dir_ / "again" / "out.x3dv"), Read(out / "out.x3dv"));
  const std::size_t group = x3dv.find("DEF Lg LayoutGroup");
  ASSERT_NE(group, std::string::npos) << x3dv;
  EXPECT_NE(x3dv.find(Unindented("align [\"CENTER\"\n\"MIDDLE\"]"), group), std::string::npos) << x3dv;
}

// A humanoid's children are its skeleton and its viewpoints, never
// "children", in both encodings and after a second round. The humanoid and
// its joints are named after their H-Anim names.
TEST_F(RoundTripTest, HumanoidChildrenStayUnderTheirOwnFields) {
  std::ofstream(dir_ / "h.x3dv") << "#X3D V3.0 utf8\nPROFILE Immersive\n"
                                    "DEF H HAnimHumanoid { name \"h\" skeleton [ DEF J HAnimJoint { name \"HumanoidRoot\""
                                    " children [ DEF J2 HAnimJoint { name \"l_hip\" } ] } ]\n"
                                    " viewpoints [ DEF HV Viewpoint { position 0 1 3 } ] }\n";
  fs::path out = dir_ / "out";
  RunResult run = RunRoundTrip((dir_ / "h.x3dv").string(), out.string());
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(ValidationProblem((out / "out.x3d").string()), "");
  const std::string x3d = Read(out / "out.x3d"), x3dv = Read(out / "out.x3dv");
  EXPECT_NE(x3d.find("<HAnimJoint DEF='hanim_HumanoidRoot'\n  containerField='skeleton'"), std::string::npos) << x3d;
  EXPECT_NE(x3d.find("<Viewpoint DEF='HV'\n  containerField='viewpoints'"), std::string::npos) << x3d;
  const size_t humanoid = x3dv.find("DEF hanim_h HAnimHumanoid {");
  ASSERT_NE(humanoid, std::string::npos) << x3dv;
  EXPECT_EQ(x3dv.find("\n children [", humanoid), std::string::npos) << x3dv;
  EXPECT_NE(x3dv.find("\n skeleton [\n  DEF hanim_HumanoidRoot HAnimJoint {", humanoid), std::string::npos) << x3dv;
  EXPECT_NE(x3dv.find("\n viewpoints [\n  DEF HV Viewpoint {", humanoid), std::string::npos) << x3dv;
  std::ofstream(dir_ / "again.x3dv") << x3dv;
  RunResult again = RunRoundTrip((dir_ / "again.x3dv").string(), (dir_ / "again").string());
  ASSERT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(Read(dir_ / "again" / "out.x3dv"), x3dv);
}

// An untextured face set without texture coordinates gains none on the way
// out: not in either encoding, not after the world file, not from an XML
// face set's empty texCoordIndex. One that has them keeps them.
TEST_F(RoundTripTest, UntexturedFaceSetsGainNoTextureCoordinates) {
  const char* const head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" version=\"3.0\"><Scene>\n";
  const struct {
    const char* name;
    std::string text;
    bool kept;
  } cases[] = {
      {"a.wrl",
       "#VRML V2.0 utf8\nShape { appearance Appearance { material Material {} }\n"
       " geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n",
       false},
      {"b.x3d",
       std::string(head) +
           "<Shape><IndexedFaceSet coordIndex='0 1 2 -1' texCoordIndex='' colorIndex='' normalIndex=''>"
           "<Coordinate point='0 0 0 1 0 0 0 1 0'/></IndexedFaceSet></Shape></Scene></X3D>\n",
       false},
      {"c.x3d",
       std::string(head) +
           "<Shape><IndexedFaceSet coordIndex='0 1 2 -1' texCoordIndex='2 1 0 -1'>"
           "<Coordinate point='0 0 0 1 0 0 0 1 0'/><TextureCoordinate point='0 0 1 0 1 1'/></IndexedFaceSet>"
           "</Shape></Scene></X3D>\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunWorld(c.name, c.text);
    ASSERT_EQ(run.code, 0) << run.out;
    for (const char* output : {"out.x3d", "out.x3dv", "out.wrl", "again.x3d"}) {
      const std::string text = Read(dir_ / "out" / output);
      EXPECT_NE(text.find("IndexedFaceSet"), std::string::npos) << output << "\n" << text;
      EXPECT_EQ(text.find("TextureCoordinate") != std::string::npos, c.kept) << output << "\n" << text;
      EXPECT_EQ(text.find("texCoordIndex") != std::string::npos, c.kept) << output << "\n" << text;
    }
    fs::remove_all(dir_ / "out");
  }
}

// A named Coordinate without points (one a ROUTE fills) keeps its name and
// its ROUTE, read from either encoding and through the world file.
TEST_F(RoundTripTest, ANamedEmptyCoordinateKeepsItsRoute) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"a.x3dv",
       "#X3D V3.0 utf8\nPROFILE Immersive\n"
       "Shape { geometry IndexedTriangleStripSet { coord DEF C Coordinate { } } }\n"
       "DEF CI CoordinateInterpolator { key [ 0 1 ] keyValue [ 0 0 0 1 0 0 0 1 0, 0 0 0 2 0 0 0 2 0 ] }\n"
       "ROUTE CI.value_changed TO C.set_point\n"},
      {"b.x3d",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\"><Scene>\n"
       "<Shape><IndexedTriangleStripSet><Coordinate DEF='C'/></IndexedTriangleStripSet></Shape>\n"
       "<CoordinateInterpolator DEF='CI' key='0 1' keyValue='0 0 0 1 0 0 0 1 0 0 0 0 2 0 0 0 2 0'/>\n"
       "<ROUTE fromNode='CI' fromField='value_changed' toNode='C' toField='set_point'/></Scene></X3D>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunWorld(c.name, c.text);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("skipped=0"), std::string::npos) << run.out;
    EXPECT_EQ(ValidationProblem((dir_ / "out" / "out.x3d").string()), "");
    const std::string x3d = Read(dir_ / "out" / "out.x3d"), x3dv = Read(dir_ / "out" / "out.x3dv");
    EXPECT_NE(x3d.find("<Coordinate DEF='C'"), std::string::npos) << x3d;
    EXPECT_NE(x3d.find("toNode='C'"), std::string::npos) << x3d;
    EXPECT_NE(x3dv.find("coord DEF C Coordinate {"), std::string::npos) << x3dv;
    EXPECT_NE(x3dv.find("ROUTE CI.value_changed TO C.set_point"), std::string::npos) << x3dv;
    EXPECT_EQ(Read(dir_ / "out" / "again.x3d"), x3d);
    fs::remove_all(dir_ / "out");
  }
}

// The studio keeps one texture coordinate set per geometry: a Shape whose
// MultiTextureCoordinate holds two sets is kept as read, so both sets leave
// in both encodings; the XML export writes a kept quad set as the face set
// of its quads, valid against X3D 3.0. One set (or a set and its USE) is read
// into the studio's own geometry.
TEST_F(RoundTripTest, SecondTextureCoordinateSetsAreKept) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Full\" version=\"3.0\"><Scene>\n";
  const std::string points = "point='0 0 0 1 0 0 1 1 0 0 1 0 0 2 0 1 2 0 1 3 0 0 3 0'";
  const std::string sets = "<TextureCoordinate point='0 0 1 0 1 1 0 1 0 0 1 0 1 1 0 1'/>"
                           "<TextureCoordinate point='0 .8 1 .8 1 1 0 1 0 .8 1 .8 1 1 0 1'/>";
  const char* classicSets =
      "texCoord MultiTextureCoordinate { texCoord [ TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
      " TextureCoordinate { point [ 0 .8, 1 .8, 1 1, 0 1 ] } ] }";
  const struct {
    const char* name;
    std::string text;
    const char* xmlFaces;  // the coordIndex the XML export writes
    bool typed;
  } cases[] = {
      {"faces-use.x3d",
       xml + "<Shape><IndexedFaceSet coordIndex='0 1 2 3 -1'><Coordinate " + points +
           "/><TextureCoordinate DEF='A' point='0 0 1 0 1 1 0 1'/></IndexedFaceSet></Shape>\n"
           "<Shape><IndexedFaceSet coordIndex='0 1 2 3 -1'><Coordinate " + points +
           "/><MultiTextureCoordinate><TextureCoordinate USE='A'/>"
           "<TextureCoordinate point='0 .8 1 .8 1 1 0 1'/></MultiTextureCoordinate></IndexedFaceSet></Shape>"
           "</Scene></X3D>\n",
       "0 1 2 3 -1", false},
      {"quads.x3d",
       xml + "<Shape><IndexedQuadSet index='0 1 2 3 4 5 6 7'><Coordinate " + points +
           "/><MultiTextureCoordinate>" + sets + "</MultiTextureCoordinate></IndexedQuadSet></Shape></Scene></X3D>\n",
       "0 1 2 3 -1 4 5 6 7 -1", false},
      {"plain-quads.x3d",
       xml + "<Shape><QuadSet><Coordinate " + points + "/><MultiTextureCoordinate>" + sets +
           "</MultiTextureCoordinate></QuadSet></Shape></Scene></X3D>\n",
       "0 1 2 3 -1 4 5 6 7 -1", false},
      {"faces.x3dv",
       std::string("#X3D V3.0 utf8\nPROFILE Full\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 3 -1 ]\n"
                   " coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n") + classicSets + " } }\n",
       "0 1 2 3 -1", false},
      {"quads.x3dv",
       std::string("#X3D V3.0 utf8\nPROFILE Full\nShape { geometry IndexedQuadSet { index [ 0 1 2 3 ]\n"
                   " coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n") + classicSets + " } }\n",
       "0 1 2 3 -1", false},
      {"one-set-quads.x3d",
       xml + "<Shape><IndexedQuadSet index='0 1 2 3'><Coordinate " + points +
           "/><MultiTextureCoordinate><TextureCoordinate point='0 .8 1 .8 1 1 0 1'/></MultiTextureCoordinate>"
           "</IndexedQuadSet></Shape></Scene></X3D>\n",
       "0 1 3 -1 3 1 2 -1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunWorld(c.name, c.text);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(ValidationProblem((dir_ / "out" / "out.x3d").string()), "");
    const std::string scene = Read(dir_ / "out" / "scene.txt");
    EXPECT_EQ(scene.find("Shape\t-\tCGenericNode") == std::string::npos, c.typed) << scene;
    // The texts with every run of spaces and line ends as one space.
    auto flat = [](const std::string& text) {
      std::string out;
      for (char ch : text) {
        const bool space = ch == ' ' || ch == '\n';
        if (!space) out += ch;
        else if (!out.empty() && out.back() != ' ') out += ' ';
      }
      return out;
    };
    const std::string x3d = flat(Read(dir_ / "out" / "out.x3d")), x3dv = flat(Read(dir_ / "out" / "out.x3dv"));
    EXPECT_EQ(x3d.find("QuadSet"), std::string::npos) << x3d;
    // The last Shape's coordIndex.
    const size_t at = x3d.rfind("coordIndex=' ");
    ASSERT_NE(at, std::string::npos) << x3d;
    EXPECT_EQ(x3d.substr(at + 13, x3d.find('\'', at + 13) - at - 13), c.xmlFaces) << x3d;
    for (const std::string* text : {&x3d, &x3dv}) {
      EXPECT_NE(text->find("0 .8 1 .8 1 1 0 1"), std::string::npos) << *text;
      if (!c.typed) EXPECT_NE(text->find("MultiTextureCoordinate"), std::string::npos) << *text;
    }
    fs::remove_all(dir_ / "out");
  }
}

// A Box without a size has the file format's 2 2 2; a Text's lines keep
// their leading spaces. Both hold in every output and a second round.
TEST_F(RoundTripTest, DefaultBoxSizesAndTextBlanksComeBack) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"a.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\nShape { geometry Text { string [ \"   indented\" \"b\" ] } }\n"},
      {"b.x3d",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" version=\"3.0\"><Scene>\n"
       "<Shape><Box/></Shape><Shape><Text string='\"   indented\" \"b\"'/></Shape></Scene></X3D>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunWorld(c.name, c.text);
    ASSERT_EQ(run.code, 0) << run.out;
    const std::string x3d = Read(dir_ / "out" / "out.x3d");
    for (const char* output : {"out.x3d", "out.x3dv", "out.wrl", "again.x3d"}) {
      const std::string text = Read(dir_ / "out" / output);
      EXPECT_TRUE(text.find("size='2 2 2'") != std::string::npos || text.find("size 2 2 2") != std::string::npos)
          << output << "\n" << text;
      EXPECT_NE(text.find("\"   indented\""), std::string::npos) << output << "\n" << text;
    }
    std::ofstream(dir_ / "again.x3d") << x3d;
    RunResult again = RunRoundTrip((dir_ / "again.x3d").string(), (dir_ / "again").string());
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(Read(dir_ / "again" / "out.x3d"), x3d);
    fs::remove_all(dir_ / "out");
    fs::remove_all(dir_ / "again");
  }
}

// A face set's TextureCoordinateGenerator, read from either encoding, maps
// its texture: the X3D exports write it with the layers' shared coordinate
// set, and both exports read back give the same text again.
TEST_F(RoundTripTest, AnEnvironmentMappedLayerGoesRound) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"a.x3dv",
       "#X3D V3.0 utf8\nPROFILE Full\nDEF S Shape {\n"
       " appearance Appearance { texture MultiTexture { texture [ ImageTexture { url \"a.png\" }"
       " ImageTexture { url \"b.png\" } ImageTexture { url \"c.png\" } ] } }\n"
       " geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
       "  texCoord MultiTextureCoordinate { texCoord [ TextureCoordinateGenerator { mode \"SPHERE\" }"
       " TextureCoordinate { point [ 0 0, 1 0, 0 1 ] } ] } } }\n"},
      {"b.x3d",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Full\" version=\"3.0\"><Scene>\n"
       "<Shape DEF='S'><Appearance><MultiTexture><ImageTexture url='\"a.png\"'/><ImageTexture url='\"b.png\"'/>"
       "<ImageTexture url='\"c.png\"'/></MultiTexture></Appearance>\n"
       "<IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 0 1 0 0 0 1 0'/><MultiTextureCoordinate>"
       "<TextureCoordinateGenerator mode='SPHERE'/><TextureCoordinate point='0 0 1 0 0 1'/>"
       "</MultiTextureCoordinate></IndexedFaceSet></Shape></Scene></X3D>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunWorld(c.name, c.text);
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(ValidationProblem((dir_ / "out" / "out.x3d").string()), "");
    const std::string x3d = Read(dir_ / "out" / "out.x3d"), x3dv = Read(dir_ / "out" / "out.x3dv");
    EXPECT_NE(Unindented(x3dv).find("TextureCoordinateGenerator {\nmode \"SPHERE\"\n}\nDEF S_TextureCoord "
                                    "TextureCoordinate {"),
              std::string::npos)
        << x3dv;
    EXPECT_NE(Unindented(x3d).find("<TextureCoordinateGenerator\nmode='SPHERE'/>\n<TextureCoordinate DEF='S_TextureCoord'"),
              std::string::npos)
        << x3d;
    for (const char* extension : {".x3dv", ".x3d"}) {
      SCOPED_TRACE(extension);
      const fs::path again = dir_ / (std::string("again") + (extension + 1));
      const std::string input = again.string() + extension;
      std::ofstream(input) << Read(dir_ / "out" / (std::string("out") + extension));
      RunResult second = RunRoundTrip(input, again.string());
      ASSERT_EQ(second.code, 0) << second.out;
      EXPECT_EQ(Read(again / "out.x3dv"), x3dv);
      EXPECT_EQ(Read(again / "out.x3d"), x3d);
    }
    fs::remove_all(dir_ / "out");
  }
}

// The XML reader counts node levels (grouping nodes) as the classic reader
// does, and refuses elements nested far below the deepest group too.
TEST_F(RoundTripTest, AnXmlWorldNestedTooDeeplyIsRefused) {
  // The opening and the closing tags of `count` nested elements.
  auto nested = [](int count, const char* open, const char* close) {
    std::string opening, closing;
    for (int i = 0; i < count; ++i) {
      opening += open;
      closing += close;
    }
    return std::make_pair(opening, closing);
  };
  const struct {
    const char* name;
    int groups;
    int below;  // elements nested inside a Shape in the deepest group
  } cases[] = {{"1,001 Transforms", 1001, 0}, {"999 Transforms and 100 elements", 999, 100}, {"100,000 elements", 1, 100000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [groupsOpen, groupsClose] = nested(c.groups, "<Transform>", "</Transform>");
    auto [belowOpen, belowClose] = nested(c.below, "<Appearance>", "</Appearance>");
    std::string text = "<?xml version='1.0'?>\n<X3D><Scene>" + groupsOpen;
    if (c.below) text += "<Shape>" + belowOpen + belowClose + "</Shape>";
    text += groupsClose + "</Scene></X3D>\n";
    std::ofstream(dir_ / "deep.x3d") << text;
    RunResult run = RunRoundTrip((dir_ / "deep.x3d").string(), (dir_ / "out").string());
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("read=-1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("refused: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Nesting too deep"), std::string::npos) << run.out;
  }
}

}  // namespace
