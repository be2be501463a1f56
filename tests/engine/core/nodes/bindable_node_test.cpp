// Binding through the layer's per-class stacks: the first node of a class
// bound at realize, set_bind moving the binding, bindTime from the clock,
// and no stack left pointing at a destroyed node or layer.
#include <gtest/gtest.h>

#include "engine/core/kvo_bindable_node.h"
#include "engine/nodes/kvo_group.h"
#include "tests/engine/core/nodes/core_nodes_test_util.h"

namespace {

class CTestBindable : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CTestBindable)
};
class COtherBindable : public CKvoBindableNode {
    KVO_DECLARE_CLASS(COtherBindable)
};

} // namespace

KVO_IMPLEMENT_CLASS(CTestBindable, CKvoBindableNode, &KvoCreate<CTestBindable>, nullptr, 0)
KVO_IMPLEMENT_CLASS(COtherBindable, CKvoBindableNode, &KvoCreate<COtherBindable>, nullptr, 0)

namespace {

void SendBind(CKvoBindableNode* node, bool value)
{
    node->CallMethod(node->GetClass()->FindMethod("set_bind"), &value);
}

struct Bindable : ::testing::Test, sWorldFixture {
    // A node of the class under the main layer, realized; the layer holds
    // the only reference.
    template <class T = CTestBindable>
    T* Add()
    {
        auto* node = new T;
        layer->AddChild(node);
        node->UnRef();
        log.Listen(node, &CKvoBindableNode::m_callbackisBound);
        log.Listen(node, &CKvoBindableNode::m_callbackbindTime);
        node->Realize();
        return node;
    }
    // The nodes go with the world and tell the log on their way.
    void TearDown() override { DestroyWorld(); }
    CEventLog log;
};

TEST_F(Bindable, SetBindMovesTheBindingAndStampsTheClockTime)
{
    CTestBindable* first = Add();
    CTestBindable* second = Add();
    COtherBindable* other = Add<COtherBindable>();
    EXPECT_TRUE(first->IsBound());
    EXPECT_FALSE(second->IsBound());
    // Each class has a stack of its own.
    EXPECT_TRUE(other->IsBound());
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), first);

    app.GetClock()->SetCurrentTime(1234.5);
    log.events.clear();
    second->ClearState();
    SendBind(second, true);
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].from, first);
    EXPECT_EQ(log.events[0].value, 0.0);
    EXPECT_EQ(log.events[1].from, second);
    EXPECT_EQ(log.events[1].value, 1.0);
    EXPECT_EQ(log.events[2].from, second);
    EXPECT_EQ(log.events[2].value, 1234.5);
    EXPECT_TRUE(second->IsChanged());
    EXPECT_FALSE(first->IsBound());
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), second);

    log.events.clear();
    SendBind(second, true);
    EXPECT_TRUE(log.events.empty());

    // Unbinding the top rebinds the node below.
    SendBind(second, false);
    EXPECT_FALSE(second->IsBound());
    EXPECT_TRUE(first->IsBound());
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), first);
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].from, first);
    EXPECT_EQ(log.events[0].value, 1.0);
    EXPECT_EQ(log.events[2].from, second);
    EXPECT_EQ(log.events[2].value, 0.0);

    // Binding a node that sits lower on the stack moves it to the top, so
    // unbinding it afterwards does not bring it back.
    SendBind(second, true);
    SendBind(first, true);
    SendBind(first, false);
    EXPECT_TRUE(second->IsBound());
    SendBind(second, false);
    EXPECT_FALSE(first->IsBound());
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), nullptr);
}

TEST_F(Bindable, WithoutWorldOrLayerOnlyTheStateChanges)
{
    // Alone, and under a group that belongs to no world.
    auto* alone = new CTestBindable;
    auto* group = new CKvoGroup;
    auto* grouped = new CTestBindable;
    group->AddChild(grouped);
    for (CTestBindable* node : {alone, grouped}) {
        log.events.clear();
        log.Listen(node, &CKvoBindableNode::m_callbackisBound);
        log.Listen(node, &CKvoBindableNode::m_callbackbindTime);
        node->Realize();
        EXPECT_FALSE(node->IsBound());
        node->ClearState();
        SendBind(node, true);
        EXPECT_TRUE(node->IsBound());
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].value, 1.0);
        EXPECT_FALSE(node->IsChanged());
        SendBind(node, false);
        EXPECT_FALSE(node->IsBound());
        EXPECT_EQ(log.events.size(), 2u);
        EXPECT_EQ(node->GetStackLayer(), nullptr);
    }
    alone->UnRef();
    grouped->UnRef();
    group->UnRef();
}

TEST_F(Bindable, DestroyedNodesLeaveTheStackWhereverTheySat)
{
    CTestBindable* bottom = Add();
    CTestBindable* middle = Add();
    CTestBindable* top = Add();
    SendBind(middle, true);
    SendBind(top, true);
    // The layer drops the node below the top: it goes with its parent.
    layer->RemoveChild(middle);
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), top);
    // The bound top goes: the one below is bound.
    layer->RemoveChild(top);
    EXPECT_TRUE(bottom->IsBound());
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), bottom);
    SendBind(bottom, false);
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), nullptr);
    SendBind(bottom, true);
    EXPECT_EQ(layer->GetBindableTop(CTestBindable::GetClassData()), bottom);
}

TEST_F(Bindable, ALayerDestroyedFirstIsForgotten)
{
    CTestBindable* bound = Add();
    CTestBindable* below = Add();
    SendBind(below, true);
    SendBind(bound, true);
    bound->Ref();
    below->Ref();
    DestroyWorld();
    EXPECT_EQ(bound->GetStackLayer(), nullptr);
    EXPECT_EQ(below->GetStackLayer(), nullptr);
    // Nothing below reaches the freed layer.
    SendBind(bound, false);
    SendBind(below, true);
    bound->UnRef();
    below->UnRef();
}

TEST_F(Bindable, RecordListsTheBindingInterface)
{
    CKvoClass* cls = CKvoBindableNode::GetClassData();
    EXPECT_STREQ(cls->GetName(), "CKvoBindableNode");
    EXPECT_EQ(cls->GetCreateObject(), nullptr);
    ASSERT_EQ(cls->GetNumMembers(), 3);
    const struct {
        const char* name;
        eValueType type;
        eKvoClassMemberType kind;
    } expected[] = {{"set_bind", eSFBool, eKvoEventIn}, {"bindTime", eSFTime, eKvoEventOut},
                    {"isBound", eSFBool, eKvoEventOut}};
    for (int i = 0; i < 3; ++i) {
        CKvoClassMember* m = cls->GetMemberTable()[i];
        EXPECT_STREQ(m->GetName(), expected[i].name);
        EXPECT_EQ(m->GetValueType(), expected[i].type);
        EXPECT_EQ(m->GetMemberType(), expected[i].kind);
    }
}

} // namespace
