// The node base's default operations that the group and node tests do not
// already cover: the current instance, the empty box, the attachment, the
// extra-data slot and the base URL; arrays made with a capacity.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_world.h"
#include "engine/core/rotation.h"
#include "engine/nodes/kvo_node.h"

namespace {

// Deriving gives access to m_currentInstance, so a test can set any index directly, including ones
// outside the list.
class CInstanceNode : public CKvoNode {
public:
    void SetCurrentIndex(int index) { m_currentInstance = index; }
};

TEST(NodeDefaults, CurrentInstanceCountsFromOne)
{
    auto* node = new CInstanceNode;
    CKvoNodePath path;
    auto* first = new CKvoInstanceData;
    auto* second = new CKvoInstanceData;
    // Both instances are added under the same empty path, so only the order of adding tells them
    // apart.
    node->AddInstance(first, path);
    node->AddInstance(second, path);
    const struct {
        int index;
        CKvoInstanceData* expected;
    } cases[] = {{0, nullptr}, {1, first}, {2, second}, {3, nullptr}, {-1, nullptr}};
    for (const auto& c : cases) {
        node->SetCurrentIndex(c.index);
        EXPECT_EQ(node->GetCurrentInstance(), c.expected) << c.index;
    }
    node->UnRef();
}

TEST(NodeDefaults, PlainNodeAnswersTheEmptyBoxAndNoRadius)
{
    auto* node = new CKvoNode;
    CKvoBoundingBox box;
    // Filled beforehand, so the checks fail if GetBoundingBox leaves the box as it was.
    box.SetMinMax(point3(0, 0, 0), point3(1, 1, 1));
    node->GetBoundingBox(&box);
    point3 min, max;
    box.GetMinMax(min, max);
    EXPECT_EQ(min.x, FLT_MAX);
    EXPECT_EQ(min.y, FLT_MAX);
    EXPECT_EQ(min.z, FLT_MAX);
    EXPECT_EQ(node->GetRadius(), 0.0f);
    EXPECT_EQ(node->GetImplementation(), node);
    CKvoString* url = node->GetBaseUrl();
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url->GetBuf(), "");
    // GetBaseUrl hands its caller a reference, which has to be released here.
    url->UnRef();
    node->UnRef();
}

TEST(NodeDefaults, StoringTheHeldAttachmentKeepsIt)
{
    auto* node = new CKvoNode;
    auto* attachment = new CKvoArray<float>;
    attachment->push_back(2.0f);
    node->SetAttachment(attachment);
    attachment->UnRef(); // the node's reference is the only one
    // Storing the held attachment must not release it first, as the node has the only reference.
    node->SetAttachment(node->GetAttachment());
    ASSERT_EQ(node->GetAttachment(), attachment);
    EXPECT_EQ((*static_cast<CKvoArray<float>*>(node->GetAttachment()))[0], 2.0f);
    // Null clears the attachment; no empty array takes its place.
    node->SetAttachment(nullptr);
    EXPECT_EQ(node->GetAttachment(), nullptr);
    // One held at destruction is released with the node.
    node->SetAttachment(new CKvoArray<int>);
    // Drops the reference from new, leaving the node's as the last one.
    node->GetAttachment()->UnRef();
    node->UnRef();
}

TEST(NodeDefaults, ExtraDataIsAPointerSlotOfEachNode)
{
    auto* a = new CKvoNode;
    auto* b = new CKvoNode;
    void** slot = a->GetExtraData();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    *slot = b;
    // The getter gives the address of the slot itself, so a write through it shows in the next
    // call.
    EXPECT_EQ(*a->GetExtraData(), b);
    EXPECT_NE(b->GetExtraData(), slot);
    // The slot holds a plain pointer without a reference: a goes while still pointing at b, and b
    // must remain valid for its own UnRef.
    a->UnRef();
    b->UnRef();
}

TEST(NodeDefaults, ArraysWithCapacityStartEmpty)
{
    // The argument reserves room and adds no elements, unlike the count given to a std::vector
    // constructor.
    CKvoArray<point3> points(100);
    EXPECT_EQ(points.size(), 0u);
    EXPECT_GE(points.capacity(), 100u);
    CKvoArray<sKvoRotation> rotations(100);
    EXPECT_EQ(rotations.size(), 0u);
    EXPECT_GE(rotations.capacity(), 100u);
}

TEST(NodeDefaults, TheWorldIsItsOwnWorld)
{
    auto* world = new CKvoWorld(nullptr, nullptr);
    EXPECT_EQ(world->GetWorld(), world);
    world->UnRef();
}

} // namespace
