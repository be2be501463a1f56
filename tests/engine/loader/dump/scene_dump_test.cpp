// The scene dump: what a loaded world becomes when written back, that the
// text loads to the same text, and the program's answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"
#include "scene_dump.h"
#include "tests/converters/common/conv_process.h"

namespace {

class QuietApp : public cApplication {
public:
    QuietApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines += std::string(text) + "\n"; }
    std::string lines;
};

// The dump of a world, loaded from a file as the program does; empty when it
// does not load.
std::string DumpOf(const std::string& text, QuietApp* app)
{
    std::string path = ZorvPrivateTempFolder() + "g-dump-" + std::to_string(::getpid()) + ".wrl";
    std::ofstream(path) << text;
    InitValueRecorder recorder;
    CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, app, 1);
    std::remove(path.c_str());
    if (!scene)
        return {};
    std::string dump = DumpScene(scene);
    scene->UnRef();
    return dump;
}

class SceneDump : public ::testing::Test {
protected:
    ~SceneDump() override
    {
        delete app;
        CKvoFileLoader::UnloadAllClassSymbols();
    }
    QuietApp* app = new QuietApp;
};

} // namespace

TEST_F(SceneDump, WorldsAreWrittenBackAndLoadToTheSameText)
{
    struct Case {
        const char* world;
        std::vector<const char*> holds;
    };
    const Case cases[] = {
        {"#VRML V2.0 utf8\nDEF Crate Transform { translation 0 0.5 0 children Shape {\n"
         "  appearance Appearance { material Material { diffuseColor 0.8 0.1 0.1 } } geometry Box { } } }\n",
         {"#VRML V2.0 utf8\n", "DEF Crate Transform {", "translation 0 0.5 0", "children [", "Shape {",
          "appearance Appearance {", "material Material {", "diffuseColor 0.8 0.1 0.1", "geometry Box { }"}},
        // DEF and USE, a route, and a value with characters to escape.
        {"#X3D V3.0 utf8\nPROFILE Interchange\nDEF T Transform { children DEF S Shape { geometry Box { } } }\n"
         "Transform { children USE S }\nDEF W Script { url \"a \\\"quoted\\\" \\\\ url\" }\n"
         "DEF U Transform { }\nROUTE T.translation_changed TO U.set_translation\n",
         {"#X3D V3.0 utf8\n", "DEF T Transform", "DEF S Shape", "USE S", "url [ \"a \\\"quoted\\\" \\\\ url\" ]",
          "ROUTE T.translation_changed TO U.set_translation"}},
        // A PROTO instance becomes its body; its field reaches the body.
        {"#VRML V2.0 utf8\nPROTO Mover [ exposedField SFVec3f where 0 0 0 ] { Transform { translation IS where } }\n"
         "DEF M Mover { where 1 2 3 }\n",
         {"DEF M Transform {", "translation 1 2 3"}},
        // A Script by that name, with its declarations.
        {"#VRML V2.0 utf8\nDEF Sc Script { field SFFloat speed 2.5 eventIn SFTime tick eventOut SFVec3f moved\n"
         "  url \"javascript: function tick(t) { }\" }\n",
         {"DEF Sc Script {", "field SFFloat speed 2.5", "eventIn SFTime tick", "eventOut SFVec3f moved",
          "url [ \"javascript: function tick(t) { }\" ]"}},
        // Routes inside PROTO bodies, one per instance, and initializeOnly
        // fields as the world gave them.
        {"#X3D V3.0 utf8\nPROTO Spin [ ] { Transform { children [ DEF Clock TimeSensor { loop TRUE }\n"
         "  DEF Turn OrientationInterpolator { key [ 0 1 ] } ] } ROUTE Clock.fraction_changed TO Turn.set_fraction }\n"
         "Spin { } Spin { } DEF Q Script { mustEvaluate TRUE }\n",
         {"DEF Clock TimeSensor", "DEF Clock_2 TimeSensor", "ROUTE Clock.fraction_changed TO Turn.set_fraction\n",
          "ROUTE Clock_2.fraction_changed TO Turn_2.set_fraction\n", "mustEvaluate TRUE"}},
    };
    for (const Case& c : cases) {
        std::string dump = DumpOf(c.world, app);
        ASSERT_FALSE(dump.empty()) << c.world << app->lines;
        for (const char* part : c.holds)
            EXPECT_NE(dump.find(part), std::string::npos) << part << "\n---\n" << dump;
        EXPECT_EQ(DumpOf(dump, app), dump) << dump << app->lines;
    }
}

// initializeOnly values reach a PROTO body through IS: the instance's own,
// the declaration's default, and what an enclosing PROTO's instance passes
// on (given or its own default), in the order of the instances.
TEST_F(SceneDump, InitializeOnlyValuesGivenThroughIsAreWritten)
{
    const std::string world =
        "#VRML V2.0 utf8\nPROTO Crate [ field SFBool m TRUE ] { Script { mustEvaluate IS m } }\n"
        "PROTO Stack [ field SFBool m FALSE ] { Group { children Crate { m IS m } } }\n"
        "Crate { m FALSE } Crate { } Stack { m TRUE } Stack { }\n";
    std::string dump = DumpOf(world, app);
    ASSERT_FALSE(dump.empty()) << app->lines;
    std::vector<std::string> values;
    for (std::size_t at = dump.find("mustEvaluate "); at != std::string::npos; at = dump.find("mustEvaluate ", at + 1))
        values.push_back(dump.substr(at + 13, dump.find('\n', at) - at - 13));
    EXPECT_EQ(values, (std::vector<std::string>{"FALSE", "TRUE", "TRUE", "FALSE"})) << dump;
    EXPECT_EQ(DumpOf(dump, app), dump) << dump << app->lines;
}

TEST_F(SceneDump, BuiltTypesNameTheEngineNodes)
{
    std::vector<std::string> types = BuiltTypes();
    for (const char* name : {"Transform", "Group", "Shape", "Box", "Script"})
        EXPECT_NE(std::find(types.begin(), types.end(), name), types.end()) << name;
}

TEST(SceneDumpProgram, ExitCodesAndLines)
{
    const std::string folder = ZorvPrivateTempFolder();
    const std::string stem = folder + "g-dump-" + std::to_string(::getpid());
    std::ofstream(stem + ".wrl") << "#VRML V2.0 utf8\nDEF G Group { }\n";
    std::ofstream(stem + "-bad.wrl") << "#VRML V2.0 utf8\n\nGroup { ] }\n";
    std::ofstream(stem + "-neither") << "Group { }\n";
    std::ofstream(stem + "-cut.wrl.gz") << std::string("\x1F\x8B\x08\x00", 4);
    // A Script routed inside a PROTO body: the instance outlives the scene in
    // the application, which the program destroys after unloading the
    // loader's symbols (it used to crash there, after the dump was written).
    std::ofstream(stem + "-proto.x3dv")
        << "#X3D V3.0 utf8\nPROFILE Interchange\n"
           "PROTO Lamp [ inputOutput SFBool on FALSE ] {\n"
           "  Shape { appearance Appearance { material DEF Mat Material { } } }\n"
           "  DEF Logic Script { inputOutput SFBool on IS on outputOnly SFColor color }\n"
           "  ROUTE Logic.color TO Mat.set_diffuseColor\n"
           "}\nLamp { on TRUE }\n";
    struct Case {
        std::string argument;
        int exitCode;
        std::string out, err;
    };
    const Case cases[] = {
        {stem + ".wrl", 0, "DEF G Group { }", ""},
        {stem + "-bad.wrl", 1, "", stem + "-bad.wrl:3: VRML97 Load error: [parse error] at line 3"},
        {stem + "-neither", 1, "", stem + "-neither:0: not a VRML97 or X3D world"},
        {stem + "-cut.wrl.gz", 1, "", stem + "-cut.wrl.gz:0: Couldn't unzip file " + stem + "-cut.wrl.gz"},
        {stem + "-proto.x3dv", 0, "material DEF Mat Material { }", ""},
        {"--built-types", 0, "Transform\n", ""},
    };
    for (const Case& c : cases) {
        conv_test::ProcessResult run = conv_test::Execute(ZORV_SCENE_DUMP, {c.argument}, folder, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.argument << "\n" << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.argument << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.argument << "\n" << run.err;
    }
    for (const char* suffix : {".wrl", "-bad.wrl", "-neither", "-cut.wrl.gz", "-proto.x3dv"})
        std::remove((stem + suffix).c_str());
}

// A single value of numbers read with its field name (its numbers on the
// name's line) makes the same value as one read number by number.
TEST_F(SceneDump, SingleNumberValuesReadWithTheirNamesLoadAsReadOneByOne)
{
    const std::string world =
        "PROTO P [ field SFDouble d 0 field SFTime t 0 ] { TimeSensor { cycleInterval IS t } }\n"
        "P { d 1.25@ t 3.125 }\n"
        "Transform { rotation 0 1 0@ 1.5 scale 2 3@ 4 children Shape { appearance Appearance {\n"
        "  material Material { diffuseColor 0.1 0.25@ 1 shininess 0.375 } } } }\n"
        "TimeSensor { cycleInterval 2.5 }\n";
    std::string oneLine = world, split = world;
    for (std::size_t at; (at = oneLine.find('@')) != std::string::npos;)
        oneLine.erase(at, 1);
    for (std::size_t at; (at = split.find('@')) != std::string::npos;)
        split[at] = '\n';
    const std::string dump = DumpOf("#VRML V2.0 utf8\n" + oneLine, app);
    ASSERT_FALSE(dump.empty()) << app->lines;
    for (const char* value : {"3.125", "0.375", "1.5", "2.5"})
        EXPECT_NE(dump.find(value), std::string::npos) << value << "\n" << dump;
    EXPECT_EQ(DumpOf("#VRML V2.0 utf8\n" + split, app), dump);
    EXPECT_TRUE(app->lines.empty()) << app->lines;
}
