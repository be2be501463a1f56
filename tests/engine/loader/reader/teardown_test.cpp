// Tearing down after a load: the scene released, the class symbols unloaded
// and the application destroyed, in either order of the last two. Each case
// runs in a child process, so that a use after free (a crash, or the
// sanitizer's report) fails the case instead of ending the whole program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"

namespace {

// A PROTO whose body routes a Script's eventOut to another body node: the
// instance owns that route, and the Script's class belongs to the loader's
// symbols. A route to a node that is not there is skipped, as in the worlds
// where this was found.
const char kProtoWithScriptRoute[] =
    "#X3D V3.0 utf8\n"
    "PROFILE Interchange\n"
    "PROTO Lamp [ inputOutput SFBool on FALSE ] {\n"
    "  Shape { appearance Appearance { material DEF Mat Material { } } }\n"
    "  DEF Logic Script {\n"
    "    inputOutput SFBool on IS on\n"
    "    outputOnly SFColor color\n"
    "  }\n"
    "  ROUTE Logic.color TO Mat.set_diffuseColor\n"
    "}\n"
    "DEF A Lamp { on TRUE }\n"
    "Lamp { }\n"
    "ROUTE Missing.isActive TO A.on\n";

class TeardownApp : public cApplication {
public:
    TeardownApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char*) override {}
};

// Loads the text into a new application and releases the scene; answers
// whether a scene was made.
bool TeardownLoad(cApplication* app, const char* text)
{
    CKvoString source(text);
    CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, app, 1);
    if (!scene)
        return false;
    scene->UnRef();
    return true;
}

void TeardownUnloadFirst(const char* text)
{
    auto* app = new TeardownApp;
    bool loaded = TeardownLoad(app, text);
    CKvoFileLoader::UnloadAllClassSymbols();
    delete app;
    std::exit(loaded ? 0 : 3);
}

void TeardownDestroyFirst(const char* text)
{
    auto* app = new TeardownApp;
    bool loaded = TeardownLoad(app, text);
    delete app;
    CKvoFileLoader::UnloadAllClassSymbols();
    std::exit(loaded ? 0 : 3);
}

// Two applications, one world each; the symbols go while both live.
void TeardownTwoApplications(const char* text)
{
    auto* first = new TeardownApp;
    auto* second = new TeardownApp;
    bool loaded = TeardownLoad(first, text) && TeardownLoad(second, text);
    CKvoFileLoader::UnloadAllClassSymbols();
    delete second;
    delete first;
    std::exit(loaded ? 0 : 3);
}

// After a teardown the engine loads again from scratch.
void TeardownLoadAgain(const char* text)
{
    auto* app = new TeardownApp;
    bool loaded = TeardownLoad(app, text);
    CKvoFileLoader::UnloadAllClassSymbols();
    loaded = loaded && TeardownLoad(app, text);
    delete app;
    CKvoFileLoader::UnloadAllClassSymbols();
    std::exit(loaded ? 0 : 3);
}

} // namespace

TEST(Teardown, ProtoInstancesWithInnerRoutesOutliveNoSymbols)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TeardownUnloadFirst(kProtoWithScriptRoute), ::testing::ExitedWithCode(0), "")
        << "symbols unloaded, then the application destroyed";
    EXPECT_EXIT(TeardownDestroyFirst(kProtoWithScriptRoute), ::testing::ExitedWithCode(0), "")
        << "the application destroyed, then the symbols unloaded";
    EXPECT_EXIT(TeardownTwoApplications(kProtoWithScriptRoute), ::testing::ExitedWithCode(0), "")
        << "two applications alive while the symbols are unloaded";
    EXPECT_EXIT(TeardownLoadAgain(kProtoWithScriptRoute), ::testing::ExitedWithCode(0), "")
        << "a second load after the symbols were unloaded";
}
