// The node base: dirty marking through all parents and down through groups,
// ancestor queries, events, metadata and names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/core/kvo_field.h"
#include "engine/core/kvo_metadata.h"
#include "node_test_util.h"

namespace {

// Builds small node graphs by hand and compares exact state bits, reference counts and callback
// records. The Tree fixture clears the bits that building leaves, so what a test reads afterwards
// comes from its own calls. The Events tests queue an event on a group, run ProcessEvents and read
// the delivered points from a vector that a callback fills. Doubling and the long chain repeat the
// marking at sizes where following every path, or recursing once per level, would be too much.
// CTestMetadata gives the metadata test a node of a class that SetMetadata accepts.
class CTestMetadata : public CKvoMetadataNode {
    KVO_DECLARE_CLASS(CTestMetadata)
};
KVO_IMPLEMENT_CLASS(CTestMetadata, CKvoMetadataNode, &KvoCreate<CTestMetadata>, nullptr, 0)

// R holds M1 and M2; the leaf L is a child of both.
struct Tree : ::testing::Test {
    void SetUp() override
    {
        r->AddChild(m1);
        r->AddChild(m2);
        m1->AddChild(l);
        m2->AddChild(l);
        Clear();
    }
    void TearDown() override
    {
        // Each call drops only the reference that new gave the fixture. A group holds its own
        // reference to a child, so l lives on until its last parent lets go.
        Release(l);
        Release(m1);
        Release(m2);
        Release(r);
    }
    void Clear()
    {
        for (CKvoNode* n : {static_cast<CKvoNode*>(r), static_cast<CKvoNode*>(m1), static_cast<CKvoNode*>(m2), l})
            n->ClearState();
    }
    CKvoGroup* r = new CKvoGroup;
    CKvoGroup* m1 = new CKvoGroup;
    CKvoGroup* m2 = new CKvoGroup;
    CKvoNode* l = new CKvoNode;
};

TEST_F(Tree, MarkersSetExactlyTheBitsOfTheTables)
{
    enum Target { kLeaf, kMiddle, kRoot };
    enum Marker { kChanged, kMatrix, kBounds, kRealize, kChildren };
    struct Row {
        Target target;
        Marker marker;
        // Compared as whole values, so a stray bit fails too. In these rows 1, 4, 16 and 64 are
        // bits a node gets for itself; the doubled values 2, 8, 32 and 128 are the ones that climb
        // to its ancestors.
        std::uint32_t r, m1, m2, l;
    };
    const Row rows[] = {
        // A leaf marks itself and, through both parents, every ancestor.
        {kLeaf, kChanged, 2, 2, 2, 1 | 2},
        {kLeaf, kMatrix, 8, 8, 8, 4 | 8},
        {kLeaf, kBounds, 2 | 8, 2 | 8, 2 | 8, 1 | 2 | 4 | 8},
        {kLeaf, kRealize, 128, 128, 128, 64 | 128},
        // A group also passes its own bit to its descendants.
        {kMiddle, kChanged, 2, 1 | 2, 0, 0},
        {kMiddle, kMatrix, 8, 4 | 8, 0, 4},
        {kMiddle, kBounds, 2 | 8, 1 | 2 | 4 | 8, 0, 4},
        {kMiddle, kRealize, 128, 64 | 128, 0, 64},
        // Children dirty also makes every child realize dirty, whose
        // "child realize" bit climbs through all of the child's parents.
        {kMiddle, kChildren, 32 | 128, 16 | 32 | 128, 128, 16 | 64 | 128},
        {kRoot, kChildren, 16 | 32 | 128, 16 | 64 | 128, 16 | 64 | 128, 16 | 64},
        {kRoot, kMatrix, 4 | 8, 4, 4, 4},
    };
    for (const Row& row : rows) {
        Clear();
        CKvoNode* target = row.target == kLeaf ? l : row.target == kMiddle ? static_cast<CKvoNode*>(m1) : r;
        switch (row.marker) {
        case kChanged: target->SetChanged(); break;
        case kMatrix: target->SetMatrixDirty(); break;
        case kBounds: target->SetBoundsDirty(); break;
        case kRealize: target->SetRealizeDirty(); break;
        // The downcast is valid because the kChildren rows target only kMiddle and kRoot; the leaf
        // is a plain CKvoNode.
        case kChildren: static_cast<CKvoGroup*>(target)->SetChildrenDirty(); break;
        }
        SCOPED_TRACE(::testing::Message() << "target " << row.target << " marker " << row.marker);
        EXPECT_EQ(r->GetState(), row.r);
        EXPECT_EQ(m1->GetState(), row.m1);
        EXPECT_EQ(m2->GetState(), row.m2);
        EXPECT_EQ(l->GetState(), row.l);
    }
}

TEST_F(Tree, RefusedChildrenChangeAndMarkNothing)
{
    // Null, the group itself, and any ancestor (also one reached only
    // through the second parent) would make the tree a cycle.
    CKvoNode* refused[] = {nullptr, m1, r};
    for (CKvoNode* n : refused) {
        m1->AddChild(n);
        EXPECT_EQ(m1->GetChildCount(), 1);
        EXPECT_EQ(m1->GetState(), 0u);
        EXPECT_EQ(r->GetState(), 0u);
    }
    auto* g = new CKvoGroup;
    // g now hangs below m2 and so below r. Refusing r as its child takes a look past the direct
    // parent.
    m2->AddChild(g);
    Clear();
    g->ClearState();
    g->AddChild(r);
    EXPECT_EQ(g->GetChildCount(), 0);
    EXPECT_EQ(r->GetState() | g->GetState(), 0u);
    EXPECT_FALSE(r->HasAncestor(g));
    EXPECT_TRUE(g->HasAncestor(r));
    EXPECT_TRUE(r->HasDescendant(l));
    EXPECT_FALSE(m1->HasDescendant(m2));
    Release(g);
}

TEST_F(Tree, AncestorQueriesOfANodeWithoutParents)
{
    CKvoNode alone;
    EXPECT_EQ(alone.GetWorld(), nullptr);
    EXPECT_EQ(alone.GetLayer(), nullptr);
    EXPECT_EQ(alone.GetContainingScene(), nullptr);
    EXPECT_EQ(alone.GetProtoContext(), nullptr);
    EXPECT_EQ(alone.GetParent(), nullptr);
    EXPECT_EQ(alone.GetParentTransform(), nullptr);
    alone.SetChanged();
    EXPECT_EQ(alone.GetState(), 3u);
    // With several parents, GetParent gives the one added first, here m1 from SetUp.
    EXPECT_EQ(l->GetParent(), m1);
    EXPECT_EQ(l->GetParents()->size(), 2u);
}

TEST(KvoNode, RemoveParentRemovesEveryEntry)
{
    CKvoGroup g;
    CKvoNode n;
    n.AddParent(&g);
    n.AddParent(&g);
    n.RemoveParent(&g);
    EXPECT_TRUE(n.GetParents()->empty());
    EXPECT_EQ(n.GetState(), 64u | 128u);
}

TEST(KvoNode, CKvoObjectIsTheFirstBase)
{
    CKvoGroup g;
    CKvoNode* n = &g;
    // Release converts nodes through KvoNodeObject. Both sides become void* so that raw addresses
    // are compared, without an adjustment for a base offset.
    EXPECT_EQ(static_cast<void*>(KvoNodeObject(n)), static_cast<void*>(static_cast<CKvoObject*>(n)));
}

// The eventIn set_bboxCenter of a group, observed through its eventOut.
struct Events : ::testing::Test {
    void SetUp() override
    {
        group.AddCallback(&CKvoGroup::m_callbackbboxCenter_changed, &Record, &seen);
    }
    static void Record(CKvoObject*, CKvoClassMember*, void* value, void* user)
    {
        static_cast<std::vector<point3>*>(user)->push_back(*static_cast<point3*>(value));
    }
    // The point is a local, so the field must hold its own copy when this returns. TearDown drops
    // only the field stored last, so a test calls this once.
    sKvoEvent MakeEvent(CKvoNode* target, const point3& p)
    {
        point3 v = p;
        field = CKvoField::CreateField(eSFVec3f, &v);
        return sKvoEvent{target, &CKvoGroup::m_methodset_bboxCenter, field};
    }
    void TearDown() override
    {
        if (field)
            field->UnRef();
    }
    CKvoGroup group;
    std::vector<point3> seen;
    CKvoField* field = nullptr;
};

TEST_F(Events, DeliveryIsTheDirectCall)
{
    CKvoGroup direct;
    point3 p(1, 2, 3);
    direct.CallMethod(&CKvoGroup::m_methodset_bboxCenter, &p);

    sKvoEvent e = MakeEvent(&group, p);
    // The result is the queue length after adding; nothing is delivered until ProcessEvents runs.
    EXPECT_EQ(group.QueueEvent(&e), 1);
    EXPECT_EQ(seen.size(), 0u);
    EXPECT_TRUE(group.ProcessEvents());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], p);
    EXPECT_EQ(group.GetState(), direct.GetState());
    EXPECT_FALSE(group.ProcessEvents());
}

TEST_F(Events, AReusedRecordDeliversEachValueInOrder)
{
    sKvoEvent e = MakeEvent(&group, point3(1, 0, 0));
    group.QueueEvent(&e);
    point3 second(2, 0, 0);
    // Overwrites the value in the field that e still points to. The first value survives only if
    // QueueEvent copied it; a queue that kept just the pointer would deliver (2, 0, 0) twice.
    field->SetData(&second);
    EXPECT_EQ(group.QueueEvent(&e), 2);
    EXPECT_TRUE(group.ProcessEvents());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], point3(1, 0, 0));
    EXPECT_EQ(seen[1], point3(2, 0, 0));
}

TEST_F(Events, EventsForAnotherNodeAreIgnored)
{
    CKvoGroup other;
    sKvoEvent e = MakeEvent(&other, point3(5, 5, 5));
    group.QueueEvent(&e);
    // True tells that the queue held something, not that anything was delivered: the record names
    // other as its target, so group discards it.
    EXPECT_TRUE(group.ProcessEvents());
    EXPECT_TRUE(seen.empty());
    point3 c;
    other.GetBboxCenter(&c);
    EXPECT_EQ(c, point3(0, 0, 0));
    EXPECT_EQ(group.GetQueuedEventCount(), 0);
}

TEST(KvoNode, MetadataTakesOnlyMetadataNodes)
{
    CKvoGroup node;
    int fired = 0;
    node.AddCallback(
        &CKvoNode::m_callbackmetadata_changed,
        [](CKvoObject*, CKvoClassMember*, void*, void* user) { ++*static_cast<int*>(user); }, &fired);

    auto* notMetadata = new CKvoGroup;
    node.SetMetadata(notMetadata);
    EXPECT_EQ(node.GetMetadata(), nullptr);
    EXPECT_EQ(fired, 0);

    auto* meta = new CTestMetadata;
    CKvoNode* value = meta;
    node.SetValue(&CKvoNode::m_fieldmetadata, &value);
    EXPECT_EQ(node.GetMetadata(), meta);
    EXPECT_EQ(meta->GetRefCount(), 2);
    EXPECT_EQ(fired, 1);
    CKvoNode* read = nullptr;
    node.GetValue(&CKvoNode::m_fieldmetadata, &read);
    EXPECT_EQ(read, meta);

    node.SetMetadata(nullptr);
    EXPECT_EQ(node.GetMetadata(), nullptr);
    // Only the test's own reference is left, which also shows that GetMetadata and GetValue added
    // none.
    EXPECT_EQ(meta->GetRefCount(), 1);
    EXPECT_EQ(fired, 2);
    Release(meta);
    Release(notMetadata);
}

TEST(KvoNode, NameKeepsOneReference)
{
    CKvoNode node;
    EXPECT_STREQ(node.GetName()->GetBuf(), "");
    auto* name = new CKvoString("Door");
    node.SetName(name);
    // Setting the same string again must leave two references, the test's and the node's, not add
    // a third.
    node.SetName(name);
    EXPECT_EQ(name->GetRefCount(), 2);
    EXPECT_STREQ(node.GetName()->GetBuf(), "Door");
    name->UnRef();
    CKvoString* url = node.GetBaseUrl();
    EXPECT_STREQ(url->GetBuf(), "");
    url->UnRef();
}

} // namespace

namespace {

// Level k holds level k - 1 twice, as a world of DEFs that each USE the one
// before twice: 2^levels paths lead from the top down to the leaf.
struct Doubling {
    // levels must be at least 1: with 0 the cast to CKvoGroup below would be applied to the plain
    // leaf. nodes ends up with levels + 1 entries, from the leaf up to top.
    explicit Doubling(int levels)
    {
        CKvoNode* below = leaf;
        nodes.push_back(leaf);
        for (int k = 0; k < levels; ++k) {
            auto* g = new CKvoGroup;
            g->AddChild(below);
            g->AddChild(below);
            nodes.push_back(g);
            below = g;
        }
        top = static_cast<CKvoGroup*>(below);
    }
    ~Doubling()
    {
        // Going up from the leaf, each node but the top is still held by the group above it, so
        // the last Release takes the whole graph down.
        for (CKvoNode* n : nodes)
            Release(n);
    }
    void Clear()
    {
        for (CKvoNode* n : nodes)
            n->ClearState();
    }
    int CountWith(std::uint32_t bits) const
    {
        int n = 0;
        for (CKvoNode* node : nodes)
            n += (node->GetState() & bits) == bits;
        return n;
    }
    CKvoNode* leaf = new CKvoNode;
    CKvoGroup* top = nullptr;
    std::vector<CKvoNode*> nodes;
};

} // namespace

TEST(KvoNodeMarking, SharedSubgraphsAreMarkedOncePerNode)
{
    // Marking along every path would take 2^30 steps each time.
    Doubling d(30);
    d.Clear();
    d.leaf->SetChanged();
    EXPECT_EQ(d.CountWith(2), 31);
    EXPECT_EQ(d.top->GetState(), 2u);
    d.Clear();
    d.top->SetMatrixDirty();
    EXPECT_EQ(d.CountWith(4), 31);
    d.Clear();
    d.top->SetChildrenDirty();
    // One fewer than above: the nodes below the top become realize dirty, but not the top itself.
    EXPECT_EQ(d.CountWith(64), 30);
    EXPECT_TRUE(d.leaf->HasAncestor(d.top));
    EXPECT_FALSE(d.top->HasAncestor(d.leaf));
}

TEST(KvoNodeMarking, ADeepChainIsBuiltMarkedAndReleasedInLinearTime)
{
    // Level by level, each new group taking the chain so far; then marked
    // down from the top and up from the leaf, and released from the top:
    // no walk goes one call per level, and none walks the chain per level.
    constexpr int kLevels = 100000;
    const auto start = std::chrono::steady_clock::now();
    auto* leaf = new CKvoNode;
    CKvoNode* top = leaf;
    for (int k = 0; k < kLevels; ++k) {
        auto* g = new CKvoGroup;
        g->AddChild(top);
        // The new group now holds the old top, so the test can let go of it. The leaf is the
        // exception, because its state and parents are read at the end.
        if (top != leaf)
            Release(top);
        top = g;
    }
    // Clearing the two ends is enough, as only their states are compared.
    top->ClearState();
    leaf->ClearState();
    top->SetMatrixDirty();
    EXPECT_EQ(leaf->GetState(), 4u);
    leaf->SetChanged();
    // Masked, because the top also carries bits from SetMatrixDirty.
    EXPECT_EQ(top->GetState() & 2u, 2u);
    EXPECT_TRUE(leaf->HasAncestor(top));
    Release(top);
    EXPECT_TRUE(leaf->GetParents()->empty());
    Release(leaf);
    // Walking the whole chain again for each level would take about 100000 * 100000 / 2 = 5 * 10^9
    // steps, which this bound is meant to catch.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}
