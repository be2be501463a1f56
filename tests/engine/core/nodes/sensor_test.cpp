// The sensor base: registration in the application's sensor list exactly
// while realized, enabled and attached; enabled_changed; one path instance
// per place in the scene, reused across traversals; the owner node standing
// in for missing parents.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kvo_sensor.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/core/nodes/core_nodes_test_util.h"

namespace {

class CTestSensor : public CKvoSensor {
public:
    explicit CTestSensor(bool enabled) : CKvoSensor(enabled) {}
    void Poll() override {}
};

void SendEnabled(CKvoSensor* sensor, bool value)
{
    sensor->CallMethod(sensor->GetClass()->FindMethod("set_enabled"), &value);
}

struct Sensor : ::testing::Test, sWorldFixture {
    CTestSensor* Add(bool enabled)
    {
        auto* sensor = new CTestSensor(enabled);
        layer->AddChild(sensor);
        sensor->UnRef();
        log.Listen(sensor, &CKvoSensor::m_callbackenabled_changed);
        return sensor;
    }
    int Listed(CKvoSensor* sensor)
    {
        auto* list = app.GetSensors();
        return static_cast<int>(std::count(list->begin(), list->end(), sensor));
    }
    // The nodes go with the world and tell the log on their way.
    void TearDown() override { DestroyWorld(); }
    CEventLog log;
};

TEST_F(Sensor, EnablingARealizedSensorListsItAndTellsListeners)
{
    CTestSensor* sensor = Add(false);
    sensor->Realize();
    EXPECT_EQ(Listed(sensor), 0);
    EXPECT_EQ(sensor->GetApp(), &app);

    SendEnabled(sensor, true);
    EXPECT_EQ(Listed(sensor), 1);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].value, 1.0);

    // The current value changes nothing; realizing again lists it once.
    SendEnabled(sensor, true);
    sensor->Realize();
    EXPECT_EQ(Listed(sensor), 1);
    EXPECT_EQ(log.events.size(), 1u);

    bool value = false;
    sensor->GetValue(sensor->GetClass()->FindValue("enabled"), &value);
    EXPECT_TRUE(value);
    SendEnabled(sensor, false);
    EXPECT_EQ(Listed(sensor), 0);
    EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(Sensor, OnlyRealizedEnabledSensorsInAWorldAreListed)
{
    // Disabled before realize.
    CTestSensor* early = Add(true);
    early->SetEnabled(false);
    early->Realize();
    EXPECT_EQ(Listed(early), 0);

    // No world at realize: no application, and enabling later lists nothing.
    auto* alone = new CTestSensor(true);
    alone->Realize();
    alone->SetEnabled(false);
    alone->SetEnabled(true);
    EXPECT_EQ(alone->GetApp(), nullptr);
    EXPECT_TRUE(app.GetSensors()->empty());
    alone->UnRef();

    // Destroying an enabled, realized sensor takes it out.
    CTestSensor* listed = Add(true);
    listed->Realize();
    EXPECT_EQ(Listed(listed), 1);
    layer->RemoveChild(listed);
    EXPECT_TRUE(app.GetSensors()->empty());
}

TEST_F(Sensor, OneInstancePerPlaceReusedByTheNextTraversal)
{
    auto* group = new CKvoGroup;
    auto* sensor = new CTestSensor(true);
    group->AddChild(sensor);
    group->AddChild(sensor);
    group->Realize();
    CKvoRenderGraph graph;
    auto pass = [&] {
        group->PreTraverse();
        CKvoUpdateVisitor visitor;
        visitor.Init(&graph, nullptr);
        group->Traverse(&visitor);
        group->PostTraverse();
    };
    pass();
    ASSERT_EQ(sensor->GetInstanceCount(), 2);
    CKvoInstanceData* first = sensor->GetInstance(0);
    CKvoInstanceData* second = sensor->GetInstance(1);
    ASSERT_NE(first, second);
    auto* record = static_cast<CKvoSensorInstance*>(first);
    EXPECT_EQ(record->m_owner, sensor);
    EXPECT_TRUE(record->m_box.IsEmpty());
    // The path of each visit holds the group.
    CKvoNodePath path;
    path.Add(group);
    EXPECT_NE(sensor->FindInstance(path), nullptr);

    group->SetChildrenDirty();
    pass();
    EXPECT_EQ(sensor->GetInstanceCount(), 2);
    EXPECT_EQ(sensor->GetInstance(0), first);
    EXPECT_EQ(sensor->GetInstance(1), second);
    sensor->UnRef();
    group->UnRef();
}

TEST_F(Sensor, WithoutParentsTheOwnerAnswersWorldAndLayer)
{
    auto* owner = new CKvoGroup;
    layer->AddChild(owner);
    owner->UnRef();
    CKvoSensor* sensor = new CTestSensor(false);
    EXPECT_EQ(sensor->GetWorld(), nullptr);
    sensor->SetOwnerNode(owner);
    EXPECT_EQ(sensor->GetOwnerNode(), owner);
    EXPECT_EQ(sensor->GetWorld(), world);
    EXPECT_EQ(sensor->GetLayer(), layer);
    // The owner's world gives the sensor its application.
    sensor->SetEnabled(true);
    sensor->Realize();
    EXPECT_EQ(Listed(sensor), 1);
    sensor->UnRef();
    EXPECT_TRUE(app.GetSensors()->empty());
}

TEST_F(Sensor, RecordListsTheSensorInterface)
{
    CKvoClass* cls = CKvoSensor::GetClassData();
    EXPECT_STREQ(cls->GetName(), "CKvoSensor");
    ASSERT_EQ(cls->GetNumMembers(), 4);
    const char* names[] = {"enabled", "set_enabled", "enabled_changed", "isActive"};
    const eKvoClassMemberType kinds[] = {eKvoField, eKvoEventIn, eKvoEventOut, eKvoEventOut};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(cls->GetMemberTable()[i]->GetName(), names[i]);
        EXPECT_EQ(cls->GetMemberTable()[i]->GetMemberType(), kinds[i]);
        EXPECT_EQ(cls->GetMemberTable()[i]->GetValueType(), eSFBool);
    }
}

} // namespace
