// The application's global objects: each keeps a reference until the
// application frees them, whatever room was taken for them ahead.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_scene.h"
#include "tests/engine/render/test_application.h"

namespace {

TEST(GlobalObjects, RoomTakenAheadKeepsEveryObjectAndItsReference)
{
    CTestApplication app;
    auto* first = new CKvoGroup;
    app.AddNewGlobalObject(first);
    // Room for more than there are, then less than there is room for (no
    // change), then more than the room left.
    app.ReserveGlobalObjects(3);
    app.ReserveGlobalObjects(1);
    CKvoGroup* more[5];
    for (CKvoGroup*& group : more) {
        group = new CKvoGroup;
        app.AddGlobalObject(group);
        app.ReserveGlobalObjects(4);
    }
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(more[4]->GetRefCount(), 2);
    app.FreeGlobalObjects();
    EXPECT_EQ(first->GetRefCount(), 1);
    for (CKvoGroup* group : more) {
        EXPECT_EQ(group->GetRefCount(), 1);
        group->UnRef();
    }
    first->UnRef();
}

TEST(GlobalObjects, AReplacedWorldsNodesGoWithIt)
{
    // Ten worlds of many shapes, each replaced by the next: the nodes of a
    // load are kept with its scene, so each world's go with it and the
    // application's own list stays empty.
    CTestApplication app;
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 2000; ++i)
        text += "Transform { children Shape { geometry Box {} } }\n";
    CKvoString source(text.c_str());
    for (int round = 0; round < 10; ++round) {
        CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, &app, 0);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->GetChildCount(), 2000);
        CKvoNode* kept = scene->GetChildList()[0];
        KvoNodeObject(kept)->Ref();
        auto* world = new CKvoWorld(&app, scene);
        world->UnRef();
        EXPECT_EQ(KvoNodeObject(kept)->GetRefCount(), 1);
        KvoNodeObject(kept)->UnRef();
        EXPECT_EQ(app.GetGlobalObjectCount(), 0u);
    }
    CKvoFileLoader::UnloadAllClassSymbols();
}

// A folder of its own under the temporary folder, removed with the object.
struct ScratchFolder {
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorv-loaders-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TEST(GlobalObjects, ReplacedWorldsLeaveTheLoadersAndObjectsOfOneWorld)
{
    // A world of 20,000 shapes whose EXTERNPROTO file is read through the
    // file manager (and its asset cached), replaced by an empty world ten
    // times: the loaders of each world go with it; only the cached
    // EXTERNPROTO file's loader stays, and no global object is left.
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::ofstream(folder.path + "/proto.wrl")
        << "#VRML V2.0 utf8\nPROTO Red [ field SFFloat size 1 ] { Shape { geometry Box {} } }\n";
    {
        std::ofstream world(folder.path + "/world.wrl");
        world << "#VRML V2.0 utf8\nEXTERNPROTO Red [ field SFFloat size ] \"proto.wrl\"\n"
              << "DEF S Script { field SFInt32 n 1 }\nRed {}\n";
        for (int i = 0; i < 20000; ++i)
            world << "Transform { children Shape { geometry Box {} } }\n";
    }
    const std::size_t before = CKvoFileLoader::GetLoaderCount();
    {
        cKelvoApp app(nullptr, nullptr, nullptr);
        auto* base = new CKvoString((folder.path + "/").c_str());
        std::size_t loadersOfOne = 0, objectsOfOne = 0;
        for (int round = 0; round < 10; ++round) {
            CKvoScene* scene = CKvoFileLoader::CreateScene((folder.path + "/world.wrl").c_str(), base, &app, 0);
            ASSERT_NE(scene, nullptr);
            // The EXTERNPROTO's file is read by the file manager's queue.
            app.ProcessLoadRequests();
            // The world takes the scene's reference.
            app.ReplaceWorld(scene);
            EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before + 2) << round;
            app.ReplaceWorld(nullptr);
            if (round == 0) {
                loadersOfOne = CKvoFileLoader::GetLoaderCount();
                objectsOfOne = app.GetGlobalObjectCount();
            }
            EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), loadersOfOne) << round;
            EXPECT_EQ(app.GetGlobalObjectCount(), objectsOfOne) << round;
        }
        // The cached EXTERNPROTO file's loader, no more.
        EXPECT_EQ(loadersOfOne, before + 1);
        base->UnRef();
        app.ReplaceWorld(nullptr);
    }
    // The file manager's cache goes with the application, and its loader.
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before);
    CKvoFileLoader::UnloadAllClassSymbols();
}

TEST(GlobalObjects, ALoaderOutlivesItsSceneWhileANodeMadeFromItsProtoIsHeld)
{
    CTestApplication app;
    CKvoString source("#VRML V2.0 utf8\nPROTO P [ field SFInt32 n 3 ] { Group {} }\nP {}\n"
                      "Script { field SFInt32 m 2 }\n");
    const std::size_t before = CKvoFileLoader::GetLoaderCount();
    CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, &app, 0);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetChildCount(), 2);
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before + 1);
    CKvoNode* proto = scene->GetChildList()[0];
    CKvoNode* script = scene->GetChildList()[1];
    KvoNodeObject(proto)->Ref();
    KvoNodeObject(script)->Ref();
    scene->UnRef();
    // Their classes are their loader's: it stays while they do.
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before + 1);
    ASSERT_NE(proto->GetClass(), nullptr);
    EXPECT_NE(proto->GetClass()->FindClassMember("n"), nullptr);
    EXPECT_NE(script->GetClass()->FindClassMember("m"), nullptr);
    KvoNodeObject(proto)->UnRef();
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before + 1);
    KvoNodeObject(script)->UnRef();
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before);
    // A load that fails leaves no loader.
    CKvoString bad("#VRML V2.0 utf8\nGroup { children [ Box { \n");
    EXPECT_EQ(CKvoFileLoader::CreateScene(&bad, nullptr, &app, 0), nullptr);
    EXPECT_EQ(CKvoFileLoader::GetLoaderCount(), before);
    CKvoFileLoader::UnloadAllClassSymbols();
}

} // namespace
