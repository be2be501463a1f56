// The application's global objects: each keeps a reference until the
// application frees them, whatever room was taken for them ahead.
#include <gtest/gtest.h>

#include "engine/nodes/kvo_group.h"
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

} // namespace
