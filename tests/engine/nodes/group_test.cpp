// The group base: children and their references, bounds, and the update
// traversal that keeps one render group per path instance.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_field.h"
#include "engine/nodes/kvo_light.h"
#include "node_test_util.h"

namespace {

TEST(KvoGroup, ChildrenHoldOneReferencePerEntry)
{
    CKvoGroup g;
    auto* n = new CKvoNode;
    g.AddChild(n);
    g.AddChild(n);
    EXPECT_EQ(g.GetChildCount(), 2);
    EXPECT_EQ(n->GetRefCount(), 3);
    EXPECT_EQ(n->GetParents()->size(), 2u);
    g.RemoveChild(n);
    EXPECT_EQ(g.GetChildCount(), 0);
    EXPECT_EQ(n->GetRefCount(), 1);
    EXPECT_TRUE(n->GetParents()->empty());
    // A node that is not a child changes nothing.
    g.ClearState();
    g.RemoveChild(n);
    EXPECT_EQ(g.GetState(), 0u);
    Release(n);
}

std::vector<CKvoNode*> Children(const CKvoGroup& g)
{
    return std::vector<CKvoNode*>(g.GetChildList().begin(), g.GetChildList().end());
}

// The list keeps two children in its own words and moves to a block past
// that: order, removal of every entry of a node, and RemoveAllChildren
// hold in both forms.
TEST(KvoGroup, ChildrenKeepTheirOrderInlineAndOnABlock)
{
    CKvoGroup g;
    CKvoNode* n[6];
    for (CKvoNode*& node : n)
        node = new CKvoNode;
    g.AddChild(n[0]);
    g.AddChild(n[1]);
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{n[0], n[1]}));
    g.RemoveChild(n[0]);
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{n[1]}));
    for (CKvoNode* node : {n[2], n[1], n[3], n[4], n[5]})
        g.AddChild(node);
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{n[1], n[2], n[1], n[3], n[4], n[5]}));
    EXPECT_EQ(g.GetChildList().front(), n[1]);
    EXPECT_EQ(g.GetChildList().back(), n[5]);
    g.RemoveChild(n[1]);
    g.RemoveChild(n[5]);
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{n[2], n[3], n[4]}));
    EXPECT_EQ(n[1]->GetRefCount(), 1);
    CKvoArray<CKvoNode*>* array = nullptr;
    g.GetChildren(&array);
    ASSERT_EQ(array->size(), 3u);
    EXPECT_EQ((*array)[2], n[4]);
    array->UnRef();
    g.RemoveAllChildren();
    EXPECT_EQ(g.GetChildCount(), 0);
    EXPECT_TRUE(n[3]->GetParents()->empty());
    // The emptied group takes children again from its own words.
    g.AddChild(n[0]);
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{n[0]}));
    g.RemoveAllChildren();
    for (CKvoNode* node : n)
        Release(node);
}

// A child that adds a node to its group while the group realizes it moves
// the group's children to a new block: the walk goes on over the new block
// (a walk over the old one reads freed memory) and reaches the node added.
class CAddingNode : public CKvoNode {
public:
    void Realize() override
    {
        CKvoNode::Realize();
        if (added)
            static_cast<CKvoGroup*>(GetParent())->AddChild(added);
        added = nullptr;
    }
    CKvoNode* added = nullptr;
};

TEST(KvoGroup, AChildAddedWhileTheGroupRealizesIsRealized)
{
    CKvoGroup g;
    auto* adder = new CAddingNode;
    CKvoNode* others[3];
    auto* late = new CKvoNode;
    adder->added = late;
    g.AddChild(adder);
    for (CKvoNode*& other : others) {
        other = new CKvoNode;
        g.AddChild(other);
    }
    g.Realize();
    EXPECT_EQ(Children(g), (std::vector<CKvoNode*>{adder, others[0], others[1], others[2], late}));
    for (CKvoNode* node : g.GetChildList())
        EXPECT_TRUE(node->IsRealized());
    g.RemoveAllChildren();
    Release(adder);
    for (CKvoNode* other : others)
        Release(other);
    Release(late);
}

TEST(KvoGroup, DirectionalLightsAreKeptWithAReference)
{
    CKvoGroup g;
    CKvoObject* made = CKvoDirectionalLight::GetClassData()->Create();
    auto* light = static_cast<CKvoDirectionalLight*>(made);
    g.AddChild(light);
    ASSERT_EQ(g.GetDirectionalLights().size(), 1u);
    EXPECT_EQ(light->GetRefCount(), 3);
    g.RemoveChild(light);
    EXPECT_TRUE(g.GetDirectionalLights().empty());
    EXPECT_EQ(light->GetRefCount(), 1);
    Release(light);
}

TEST(KvoGroup, RecordListsTheNodeMembersFirst)
{
    CKvoClass* cls = CKvoGroup::GetClassData();
    ASSERT_GE(cls->GetNumMembers(), 3);
    EXPECT_EQ(cls->GetMemberTable()[0], &CKvoNode::m_fieldmetadata);
    EXPECT_EQ(cls->FindMethod("addChildren"), &CKvoGroup::m_methodaddChildren);
    EXPECT_EQ(cls->FindCallback("bboxSize_changed"), &CKvoGroup::m_callbackbboxSize_changed);
    EXPECT_TRUE(cls->IsA(CKvoNode::GetClassData()));
    CKvoObject* g = cls->Create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetClass(), cls);
    g->UnRef();
    EXPECT_EQ(CKvoNode::GetClassData()->Create(), nullptr);
}

// GetChildren hands its caller a reference; a field made from the children
// member takes its own on the lent array, and releasing the field leaves the
// group's alone.
TEST(KvoGroup, FieldsOfTheChildrenShareTheArrayWithoutAnExtraReference)
{
    CKvoGroup g;
    auto* n = new CKvoNode;
    g.AddChild(n);
    Release(n);
    CKvoArray<CKvoNode*>* handed = nullptr;
    g.GetChildren(&handed);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->GetRefCount(), 2);
    handed->UnRef();

    CKvoField* field = CKvoField::CreateField(&g, &CKvoGroup::m_fieldchildren);
    ASSERT_NE(field, nullptr);
    auto* shared = *static_cast<CKvoArray<CKvoNode*>**>(field->GetData());
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->size(), 1u);
    EXPECT_EQ((*shared)[0], n);
    shared->Ref();
    EXPECT_EQ(shared->GetRefCount(), 3); // the group's, the field's, ours
    field->UnRef();
    EXPECT_EQ(shared->GetRefCount(), 2);
    shared->UnRef();
}

TEST(KvoGroup, ArraysOfChildrenMarkChildrenDirtyOnce)
{
    CCountingGroup g;
    auto* nodes = new CKvoArray<CKvoNode*>;
    for (int i = 0; i < 3; ++i) {
        auto* n = new CKvoNode;
        nodes->push_back(n);
        Release(n);
    }
    g.CallMethod(&CKvoGroup::m_methodaddChildren, &nodes);
    EXPECT_EQ(g.childrenDirty, 1);
    EXPECT_EQ(g.GetChildCount(), 3);
    EXPECT_TRUE(g.GetNotifyFlag());

    // The member getter lends the array: the group keeps the only reference.
    CKvoArray<CKvoNode*>* out = nullptr;
    g.GetValue(&CKvoGroup::m_fieldchildren, &out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->size(), 3u);
    EXPECT_EQ(out->GetRefCount(), 1);

    g.childrenDirty = 0;
    g.CallMethod(&CKvoGroup::m_methodremoveChildren, &nodes);
    EXPECT_EQ(g.childrenDirty, 1);
    EXPECT_EQ(g.GetChildCount(), 0);

    // set_children replaces; an empty array leaves none and marks the group.
    g.SetChildren(nodes);
    EXPECT_EQ(g.GetChildCount(), 3);
    auto* empty = new CKvoArray<CKvoNode*>;
    g.ClearState();
    g.SetChildren(empty);
    EXPECT_EQ(g.GetChildCount(), 0);
    EXPECT_TRUE(g.TestStateBits(eKvoStateChildrenDirty));
    empty->UnRef();
    nodes->UnRef();
}

// The marks an added child leaves, whichever way it is added: the group is
// children-dirty, the child's subtree children- and realize-dirty, and
// child-realize-dirty climbs from the child through every parent it has
// (here also a second parent that holds it already). A realized group
// realizes the child, whose leaf then climbs too.
TEST(KvoGroup, AddedChildrenLeaveTheSameMarksOneByOneOrAsAnArray)
{
    constexpr std::uint32_t ChD = eKvoStateChildrenDirty, CChD = eKvoStateChildChildrenDirty;
    constexpr std::uint32_t RD = eKvoStateRealizeDirty, CRD = eKvoStateChildRealizeDirty;
    struct Case {
        const char* name;
        bool realized;
        bool array;
        std::uint32_t top, group, shared, leaf, other;
    };
    const Case cases[] = {
        {"one child", false, false, CChD | CRD, ChD | CChD | CRD, ChD | RD | CRD, ChD | RD, CRD},
        {"array", false, true, CChD | CRD, ChD | CChD | CRD, ChD | RD | CRD, ChD | RD, CRD},
        {"one child, realized", true, false, CChD | CRD, ChD | CChD | CRD, ChD | RD | CRD, ChD | RD | CRD, CRD},
        {"array, realized", true, true, CChD | CRD, ChD | CChD | CRD, ChD | RD | CRD, ChD | RD | CRD, CRD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // top > group; other > shared > leaf; then group takes shared.
        auto* top = new CKvoGroup;
        auto* group = new CKvoGroup;
        auto* other = new CKvoGroup;
        auto* shared = new CKvoGroup;
        auto* leaf = new CKvoNode;
        top->AddChild(group);
        other->AddChild(shared);
        shared->AddChild(leaf);
        if (c.realized)
            top->Realize();
        for (CKvoNode* n : {static_cast<CKvoNode*>(top), static_cast<CKvoNode*>(group),
                            static_cast<CKvoNode*>(other), static_cast<CKvoNode*>(shared), leaf})
            n->ClearState();
        if (c.array) {
            auto* nodes = new CKvoArray<CKvoNode*>;
            nodes->push_back(shared);
            group->AddChildren(nodes);
            nodes->UnRef();
        } else {
            group->AddChild(shared);
        }
        EXPECT_EQ(top->GetState(), c.top);
        EXPECT_EQ(group->GetState(), c.group);
        EXPECT_EQ(shared->GetState(), c.shared);
        EXPECT_EQ(leaf->GetState(), c.leaf);
        EXPECT_EQ(other->GetState(), c.other);
        EXPECT_EQ(leaf->IsRealized(), c.realized);
        for (CKvoNode* n : {static_cast<CKvoNode*>(leaf), static_cast<CKvoNode*>(shared),
                            static_cast<CKvoNode*>(other), static_cast<CKvoNode*>(group),
                            static_cast<CKvoNode*>(top)})
            Release(n);
    }
}

// set_children leaves the same marks on a group that held nothing (every
// group while a world is built) as on one whose child it replaces, and the
// group's knowledge of the marks below is right afterwards: a mark given to
// the group reaches a leaf that lost its own.
TEST(KvoGroup, SetChildrenMarksAFreshGroupAsAReplacedOne)
{
    constexpr std::uint32_t ChD = eKvoStateChildrenDirty, CChD = eKvoStateChildChildrenDirty;
    constexpr std::uint32_t RD = eKvoStateRealizeDirty, CRD = eKvoStateChildRealizeDirty;
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "fresh" : "replaced");
        auto* group = new CKvoGroup;
        auto* old = new CKvoNode;
        auto* shared = new CKvoGroup;
        auto* leaf = new CKvoNode;
        shared->AddChild(leaf);
        if (!fresh)
            group->AddChild(old);
        for (CKvoNode* n : {static_cast<CKvoNode*>(group), static_cast<CKvoNode*>(shared), leaf})
            n->ClearState();
        auto* nodes = new CKvoArray<CKvoNode*>;
        nodes->push_back(shared);
        group->SetChildren(nodes);
        nodes->UnRef();
        EXPECT_EQ(group->GetChildCount(), 1);
        EXPECT_EQ(group->GetState(), ChD | CChD | CRD);
        EXPECT_EQ(shared->GetState(), ChD | RD | CRD);
        EXPECT_EQ(leaf->GetState(), ChD | RD);
        leaf->ClearState();
        group->SetChildDirty(RD);
        EXPECT_EQ(leaf->GetState(), RD);
        for (CKvoNode* n : {leaf, old, static_cast<CKvoNode*>(shared), static_cast<CKvoNode*>(group)})
            Release(n);
    }
}

// A leaf that counts the marks that reach it.
class CMarkCountingNode : public CKvoNode {
public:
    void SetChildDirty(std::uint32_t bits) override
    {
        ++marks;
        CKvoNode::SetChildDirty(bits);
    }
    int marks = 0;
};

// Marking a subtree stops where every node below holds the bits already; it
// must walk again as soon as one node below lost a bit (however it was
// cleared, also through its other parent) or a child without them was hung
// below. top > mid > {a > leaf, b}; other > leaf.
TEST(KvoGroup, MarkingWalksAgainBelowAnyNodeThatLostItsMarks)
{
    constexpr std::uint32_t bits = eKvoStateRealizeDirty | eKvoStateMatrixDirty;
    struct Tree {
        CKvoGroup* top = new CKvoGroup;
        CKvoGroup* mid = new CKvoGroup;
        CKvoGroup* a = new CKvoGroup;
        CKvoGroup* other = new CKvoGroup;
        CMarkCountingNode* leaf = new CMarkCountingNode;
        CKvoNode* b = new CKvoNode;
        CKvoNode* added = new CKvoNode;
    };
    struct Case {
        const char* name;
        void (*change)(Tree&);
    };
    const Case cases[] = {
        {"a leaf loses one bit", [](Tree& t) { t.leaf->ClearStateBits(eKvoStateMatrixDirty); }},
        {"a leaf is cleared", [](Tree& t) { t.leaf->ClearState(); }},
        {"a group keeps its children's bits", [](Tree& t) { t.a->ClearStateBits(eKvoStateRealizeDirty); }},
        {"the traversal clears from the bottom up",
         [](Tree& t) {
             for (CKvoNode* n : {static_cast<CKvoNode*>(t.leaf), t.b, static_cast<CKvoNode*>(t.a),
                                 static_cast<CKvoNode*>(t.mid), static_cast<CKvoNode*>(t.top)})
                 n->ClearState();
         }},
        {"a child without the bits is added below",
         [](Tree& t) {
             t.a->SetNotifyFlag(false);
             t.a->AddChild(t.added);
             t.a->SetNotifyFlag(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        t.top->AddChild(t.mid);
        t.mid->AddChild(t.a);
        t.mid->AddChild(t.b);
        t.a->AddChild(t.leaf);
        t.other->AddChild(t.leaf);
        t.top->SetChildDirty(bits);
        t.other->SetChildDirty(bits);
        // Marked once more, nothing below has to be walked.
        t.leaf->marks = 0;
        t.top->SetChildDirty(bits);
        EXPECT_EQ(t.leaf->marks, 0);

        c.change(t);
        t.other->SetChildDirty(bits);
        EXPECT_EQ(t.leaf->TestStateBits(bits), bits);
        t.top->SetChildDirty(bits);
        for (CKvoNode* n : {static_cast<CKvoNode*>(t.top), static_cast<CKvoNode*>(t.mid), static_cast<CKvoNode*>(t.a),
                            static_cast<CKvoNode*>(t.leaf), t.b, static_cast<CKvoNode*>(t.other)})
            EXPECT_EQ(n->TestStateBits(bits), bits);
        if (t.added->GetParent())
            EXPECT_EQ(t.added->TestStateBits(bits), bits);
        for (CKvoNode* n : {t.added, static_cast<CKvoNode*>(t.leaf), t.b, static_cast<CKvoNode*>(t.a),
                            static_cast<CKvoNode*>(t.other), static_cast<CKvoNode*>(t.mid),
                            static_cast<CKvoNode*>(t.top)})
            Release(n);
    }
}

TEST(KvoGroup, DeclaredBoxGivesCornerAndAdjacentCorners)
{
    CKvoGroup g;
    auto* child = new CKvoGroup;
    g.AddChild(child);
    g.SetBboxSize(point3(2, 4, 6));
    g.SetBboxCenter(point3(1, 1, 1));
    EXPECT_TRUE(g.TestStateBits(eKvoStateMatrixDirty));
    CKvoBoundingBox box;
    g.GetBoundingBox(&box);
    EXPECT_EQ(box.m_points[0], point3(0, -1, -2));
    EXPECT_EQ(box.m_points[1], point3(2, -1, -2));
    EXPECT_EQ(box.m_points[2], point3(0, 3, -2));
    EXPECT_EQ(box.m_points[3], point3(0, -1, 4));
    EXPECT_NEAR(g.GetRadius(), point3(2, 4, 6).Mag() / 2, 1e-5);
    point3 c;
    g.GetObjectCenter(&c);
    EXPECT_EQ(c, point3(1, 1, 1));
    Release(child);
}

TEST(KvoGroup, BoxIsTheUnionOfGroupChildrenOnly)
{
    CKvoGroup g;
    auto* leaf = new CKvoNode;
    g.AddChild(leaf);
    CKvoBoundingBox box;
    g.GetBoundingBox(&box);
    EXPECT_TRUE(box.IsEmpty());

    auto* a = new CKvoGroup;
    auto* b = new CKvoGroup;
    a->SetBboxSize(point3(2, 2, 2));
    b->SetBboxCenter(point3(5, 0, 0));
    b->SetBboxSize(point3(2, 2, 2));
    g.AddChild(a);
    g.AddChild(b);
    g.GetBoundingBox(&box);
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    EXPECT_EQ(mn, point3(-1, -1, -1));
    EXPECT_EQ(mx, point3(6, 1, 1));
    Release(leaf);
    Release(a);
    Release(b);
}

// R holds M1 and M2, both hold the leaf group L.
struct Pass : ::testing::Test {
    void SetUp() override
    {
        r->AddChild(m1);
        r->AddChild(m2);
        m1->AddChild(l);
        m2->AddChild(l);
        r->Realize();
    }
    void TearDown() override
    {
        for (CKvoNode* n : {static_cast<CKvoNode*>(l), static_cast<CKvoNode*>(m1), static_cast<CKvoNode*>(m2),
                            static_cast<CKvoNode*>(r)})
            Release(n);
    }
    CKvoRenderGraph graph;
    CKvoGroup* r = new CKvoGroup;
    CKvoGroup* m1 = new CKvoGroup;
    CKvoGroup* m2 = new CKvoGroup;
    CKvoGroup* l = new CKvoGroup;
};

TEST_F(Pass, ANodeUnderTwoParentsGetsTwoInstances)
{
    RunPass(r, &graph);
    ASSERT_EQ(l->GetInstanceCount(), 2);
    auto* rg0 = static_cast<CKvoRenderGroup*>(l->GetInstance(0));
    auto* rg1 = static_cast<CKvoRenderGroup*>(l->GetInstance(1));
    ASSERT_NE(rg0, nullptr);
    ASSERT_NE(rg1, nullptr);
    EXPECT_NE(rg0, rg1);
    EXPECT_EQ(rg0->GetParent(), m1->GetInstance(0));
    EXPECT_EQ(rg1->GetParent(), m2->GetInstance(0));
    EXPECT_EQ(rg0->GetOwner(), l);
    EXPECT_EQ(graph.GetChildCount(), 1);
    EXPECT_EQ(static_cast<CKvoRenderObject*>(r->GetInstance(0))->GetParent(), &graph);
    EXPECT_EQ(rg0->GetDepth(), 3);
    for (CKvoNode* n : {static_cast<CKvoNode*>(r), static_cast<CKvoNode*>(m1), static_cast<CKvoNode*>(m2),
                        static_cast<CKvoNode*>(l)})
        EXPECT_EQ(n->GetState(), 0u);
    EXPECT_EQ(l->GetCurrentInstance(), rg1);

    // The next realize pass reuses the records in visiting order.
    r->SetRealizeDirty();
    r->PreTraverse();
    EXPECT_EQ(l->GetCurrentInstance(), nullptr);
    CKvoUpdateVisitor v;
    v.Init(&graph, nullptr);
    r->Traverse(&v);
    r->PostTraverse();
    EXPECT_EQ(l->GetInstanceCount(), 2);
    EXPECT_EQ(l->GetInstance(0), rg0);
    EXPECT_EQ(rg0->GetParent(), m1->GetInstance(0));
    EXPECT_EQ(static_cast<CKvoRenderGroup*>(m1->GetInstance(0))->GetChildCount(), 1);
}

TEST_F(Pass, FindInstanceComparesWholePaths)
{
    RunPass(r, &graph);
    CKvoNodePath path;
    path.Add(r);
    path.Add(m1);
    EXPECT_EQ(l->FindInstance(path), l->GetInstance(0));
    CKvoNodePath shorter;
    shorter.Add(r);
    EXPECT_EQ(l->FindInstance(shorter), nullptr);
    path.Add(m1);
    EXPECT_EQ(l->FindInstance(path), nullptr);
    path.RemoveLast();
    path.RemoveLast();
    path.RemoveLast();
    path.RemoveLast();
    EXPECT_EQ(path.GetSize(), 0);
}

TEST_F(Pass, AGroupRemovedAndDestroyedLeavesItsParentsRenderGroup)
{
    RunPass(r, &graph);
    auto* rg = static_cast<CKvoRenderGroup*>(r->GetInstance(0));
    ASSERT_EQ(rg->GetChildCount(), 2);
    r->RemoveChild(m1);
    Release(m1);
    m1 = new CKvoGroup;
    EXPECT_EQ(rg->GetChildCount(), 1);
    RunPass(r, &graph);
    EXPECT_EQ(rg->GetChildCount(), 1);
    EXPECT_EQ(l->GetInstanceCount(), 2);
}

TEST(KvoGroupPass, UnrealizedGroupTraversesNothing)
{
    CKvoRenderGraph graph;
    CKvoGroup g;
    auto* child = new CCountingNode;
    g.AddChild(child);
    g.SetChanged();
    std::uint32_t state = g.GetState();
    RunPass(&g, &graph);
    EXPECT_EQ(child->preTraversals + child->traversals + child->postTraversals, 0);
    EXPECT_EQ(g.GetState(), state);
    EXPECT_EQ(graph.GetChildCount(), 0);
    Release(child);
}

TEST(KvoGroupPass, SelectNoneStillPreAndPostTraversesDirtyChildren)
{
    CKvoRenderGraph graph;
    auto* g = new CKvoGroup;
    auto* a = new CCountingNode;
    auto* b = new CCountingNode;
    g->AddChild(a);
    g->AddChild(b);
    g->SetSelectFlag(true);
    g->Realize();
    a->SetChanged();
    RunPass(g, &graph);
    EXPECT_EQ(a->traversals + b->traversals, 0);
    EXPECT_EQ(a->preTraversals, 1);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->postTraversals, 1);
    EXPECT_EQ(a->GetState() | b->GetState() | g->GetState(), 0u);

    g->SetSelectedChild(1);
    g->SetRealizeDirty();
    RunPass(g, &graph);
    EXPECT_EQ(a->traversals, 0);
    EXPECT_EQ(b->traversals, 1);
    Release(a);
    Release(b);
    Release(g);
}

TEST(KvoGroupPass, DeclaredBoxReachesTheRenderGroupInWorldSpace)
{
    CKvoRenderGraph graph;
    auto* g = new CKvoGroup;
    g->SetBboxSize(point3(2, 2, 2));
    CKvoBoundingBox box;
    g->GetBoundingBox(&box);
    g->Realize();
    g->PreTraverse();
    CKvoUpdateVisitor v;
    v.Init(&graph, nullptr);
    matrix4 m = matrix4::Translation(point3(10, 0, 0));
    v.SetWorldMatrix(&m);
    g->Traverse(&v);
    g->PostTraverse();
    auto* rg = static_cast<CKvoRenderGroup*>(g->GetInstance(0));
    EXPECT_EQ(rg->GetBounds().m_points[0], point3(9, -1, -1));
    EXPECT_EQ(v.GetNodePath().GetSize(), 0);
    EXPECT_EQ(v.GetCurrentGroup(), &graph);
    Release(g);
}

} // namespace

TEST_F(Pass, AUsedGroupClearedThroughOneParentIsMarkedWholeThroughTheOther)
{
    // The leaf group's subtree is cleared by a pass that reached it through
    // M1 alone; marking it from M2 afterwards must reach its child again.
    auto* x = new CCountingNode;
    l->AddChild(x);
    RunPass(r, &graph);
    m1->SetMatrixDirty();
    EXPECT_EQ(x->GetState(), 4u);
    RunPass(r, &graph);
    EXPECT_EQ(x->GetState(), 0u);
    EXPECT_EQ(l->GetState(), 0u);
    const int traversals = x->traversals;
    m2->SetMatrixDirty();
    EXPECT_EQ(x->GetState(), 4u);
    RunPass(r, &graph);
    EXPECT_GT(x->traversals, traversals);
    EXPECT_EQ(x->GetState(), 0u);
    Release(x);
}

namespace {
class CRecordGroup : public CKvoGroup {
public:
    using CKvoNode::InstanceRecord;
};
} // namespace

TEST(KvoGroupPass, PathInstancesLinkToTheirParentsInstance)
{
    // At the depth the loader lets through, every record still takes the
    // same room: it links to its parent's instance instead of copying the
    // path, and FindInstance answers through the links.
    constexpr int kDepth = 1000;
    std::vector<CRecordGroup*> chain;
    for (int k = 0; k < kDepth; ++k) {
        chain.push_back(new CRecordGroup);
        if (k > 0)
            chain[static_cast<std::size_t>(k - 1)]->AddChild(chain.back());
    }
    chain.front()->Realize();
    CKvoRenderGraph graph;
    RunPass(chain.front(), &graph);
    CKvoNodePath byHand;
    for (int k = 0; k < kDepth; ++k) {
        CRecordGroup* g = chain[static_cast<std::size_t>(k)];
        ASSERT_EQ(g->GetInstanceCount(), 1);
        const sKvoPathInstance* record = g->InstanceRecord(0);
        EXPECT_EQ(record->copy, nullptr);
        EXPECT_EQ(record->length, k);
        EXPECT_EQ(g->FindInstance(byHand), g->GetInstance(0));
        byHand.Add(g);
    }
    // A pass that finds the instances again (no realize marks) reaches the
    // leaf through the links.
    chain.back()->SetChanged();
    chain.back()->SetMatrixDirty();
    RunPass(chain.front(), &graph);
    EXPECT_EQ(chain.back()->GetState(), 0u);
    EXPECT_EQ(chain.back()->GetInstanceCount(), 1);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        Release(*it);
}
