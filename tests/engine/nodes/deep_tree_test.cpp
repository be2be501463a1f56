// Trees deeper than any world the loader reads, built with AddChild as a
// script would: realizing, updating, drawing, bounding and releasing them
// must not run the thread out of stack.
#include <gtest/gtest.h>

#include <vector>

#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_switch.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/nodes/kvo_tree_depth.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/host/navigation_test_app.h"

namespace {

// A chain of the levels given, each a Transform, Group or Switch holding
// the chain below it, with a Shape of a Box at the bottom; answers its top,
// with one reference, and the nodes from top to bottom.
CKvoGroup* Chain(int levels, std::vector<CKvoNode*>* nodes)
{
    auto* shape = new CKvoShape;
    auto* box = new CKvoBox;
    shape->SetGeometry(box);
    box->UnRef();
    CKvoNode* below = shape;
    std::vector<CKvoNode*> bottomUp{shape};
    for (int k = 0; k < levels; ++k) {
        CKvoGroup* group = k % 3 == 0 ? static_cast<CKvoGroup*>(new CKvoTransform)
                           : k % 3 == 1 ? new CKvoGroup
                                        : new CKvoSwitch;
        if (k % 3 == 2)
            static_cast<CKvoSwitch*>(group)->SetWhichChoice(0);
        group->AddChild(below);
        KvoNodeObject(below)->UnRef();
        below = group;
        bottomUp.push_back(group);
    }
    nodes->assign(bottomUp.rbegin(), bottomUp.rend());
    return static_cast<CKvoGroup*>(below);
}

TEST(DeepTrees, AChainOfAHundredThousandLevelsIsWalkedNoDeeperThanTheLimit)
{
    CNavigationApp app;
    app.world = new CSizedWorld(&app, nullptr);
    std::vector<CKvoNode*> nodes;
    CKvoGroup* top = Chain(100000, &nodes);
    app.world->GetLayer()->AddChild(top);
    KvoNodeObject(top)->UnRef();
    CKvoTreeDepth::TakeCut();
    app.world->Realize();
    EXPECT_TRUE(CKvoTreeDepth::TakeCut());
    // The layer is a level of its own: the levels below it are realized
    // down to the limit, and no deeper.
    EXPECT_TRUE(nodes[0]->IsRealized());
    EXPECT_TRUE(nodes[kKvoMaxTreeDepth / 2]->IsRealized());
    EXPECT_FALSE(nodes[kKvoMaxTreeDepth + 1]->IsRealized());
    EXPECT_FALSE(nodes.back()->IsRealized());
    for (int frame = 0; frame < 2; ++frame) {
        CKvoUpdateVisitor visitor;
        app.world->Traverse(&visitor);
        app.world->Render(app.GetDevice());
    }
    CKvoBoundingBox box;
    top->GetBoundingBox(&box);
    EXPECT_EQ(top->GetTriangleCount(), 0);
    EXPECT_FALSE(top->HasDescendant(nodes.back()));
    EXPECT_GT(top->GetRadius(), -1.0f);
    EXPECT_TRUE(CKvoTreeDepth::TakeCut());
    // A tree within the limit is walked whole.
    std::vector<CKvoNode*> small;
    CKvoGroup* shallow = Chain(kKvoMaxTreeDepth / 2, &small);
    EXPECT_TRUE(shallow->HasDescendant(small.back()));
    shallow->GetTriangleCount();
    KvoNodeObject(shallow)->UnRef();
    EXPECT_FALSE(CKvoTreeDepth::TakeCut());
}

} // namespace
