// The application's global objects: each keeps a reference until the
// application frees them, whatever room was taken for them ahead.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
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

} // namespace
