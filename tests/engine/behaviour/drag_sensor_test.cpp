// The drag sensors' activation and drag in their local frame, driven as the
// pointing-device poll drives them: the ray's two points and the hit point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_pick_sensors.h"

namespace {

constexpr float kPi = 3.14159265f;

// Records the values of one output.
template <class T>
struct sOut {
    std::vector<T> values;
    void Listen(CKvoObject* node, CKvoClassMember* member)
    {
        node->AddCallback(
            member, [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
                static_cast<sOut*>(self)->values.push_back(*static_cast<T*>(v));
            },
            this);
    }
};

void ExpectNear(const point3& a, const point3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A ray straight down -z through (x, y).
void Ray(float x, float y, point3* from, point3* to)
{
    *from = point3(x, y, 10);
    *to = point3(x, y, -10);
}

TEST(PlaneSensor, TranslationFollowsThePlaneWithClampAndOffset)
{
    auto* s = new CKvoPlaneSensor;
    sOut<point3> translation, track, offset;
    translation.Listen(s, &CKvoPlaneSensor::m_callbacktranslation_changed);
    track.Listen(s, &CKvoPlaneSensor::m_callbacktrackPoint_changed);
    offset.Listen(s, &CKvoPlaneSensor::m_callbackoffset_changed);
    s->SetOffset(point3(0, 0, 4));
    point3 from, to;
    Ray(0, 0, &from, &to);
    // At activation: translation = offset, track point = hit point.
    s->SetIsActive(true, from, to, point3(0, 0, 0.5f));
    s->Drag(from, to, point3(0, 0, 0.5f));
    ExpectNear(translation.values.back(), point3(0, 0, 4));
    ExpectNear(track.values.back(), point3(0, 0, 0.5f));
    Ray(1, 2, &from, &to);
    s->Drag(from, to, point3());
    // z stays offset.z; the track point keeps the hit's z.
    ExpectNear(translation.values.back(), point3(1, 2, 4));
    ExpectNear(track.values.back(), point3(1, 2, 0.5f));
    // Release with autoOffset: offset_changed with the last translation.
    s->SetIsActive(false, from, to, point3());
    ExpectNear(offset.values.back(), point3(1, 2, 4));
    // minPosition = maxPosition in x fixes x; the next drag starts from
    // the offset.
    s->SetMinPosition(sKvoPoint2(7, 0));
    s->SetMaxPosition(sKvoPoint2(7, -1));
    Ray(0, 0, &from, &to);
    s->SetIsActive(true, from, to, point3());
    Ray(5, 1, &from, &to);
    s->Drag(from, to, point3());
    ExpectNear(translation.values.back(), point3(7, 3, 4));
    // A ray parallel to the plane sends nothing.
    const std::size_t sent = translation.values.size();
    s->Drag(point3(0, 0, 0), point3(1, 0, 0), point3());
    EXPECT_EQ(translation.values.size(), sent);
    // A setter sends its _changed also for the current value.
    const std::size_t offsets = offset.values.size();
    s->SetOffset(s->GetOffset());
    EXPECT_EQ(offset.values.size(), offsets + 1);
    s->UnRef();
}

TEST(CylinderSensor, DiskBarrelOvershootAndClamp)
{
    sOut<sKvoRotation> rotation;
    // Seen from above: a disk at the hit's height.
    auto* disk = new CKvoCylinderSensor;
    rotation.Listen(disk, &CKvoCylinderSensor::m_callbackrotation_changed);
    disk->SetIsActive(true, point3(1, 10, 0), point3(1, -10, 0), point3(1, 0.5f, 0));
    EXPECT_TRUE(disk->IsDiskMode());
    disk->Drag(point3(1, 10, 0), point3(1, -10, 0), point3());
    EXPECT_TRUE(rotation.values.empty());
    disk->Drag(point3(0, 10, -1), point3(0, -10, -1), point3());
    ASSERT_EQ(rotation.values.size(), 1u);
    EXPECT_NEAR(rotation.values.back().angle, kPi / 2, 1e-4f);
    EXPECT_EQ(rotation.values.back().y, 1.0f);
    disk->UnRef();

    // From the side: the barrel through the hit point (radius 1).
    rotation.values.clear();
    auto* barrel = new CKvoCylinderSensor;
    rotation.Listen(barrel, &CKvoCylinderSensor::m_callbackrotation_changed);
    point3 from, to;
    Ray(0.5f, 0, &from, &to);
    barrel->SetIsActive(true, from, to, point3(0.5f, 0, 0.8660254f));
    EXPECT_FALSE(barrel->IsDiskMode());
    const float initial = std::atan2(-0.8660254f, 0.5f);
    Ray(0, 0, &from, &to);
    barrel->Drag(from, to, point3());
    EXPECT_NEAR(rotation.values.back().angle, -kPi / 2 - initial, 1e-4f);
    // Past the silhouette it goes on in the last direction by the distance
    // outside over the radius.
    Ray(-2, 0, &from, &to);
    barrel->Drag(from, to, point3());
    EXPECT_NEAR(rotation.values.back().angle, -kPi / 2 - initial - std::sqrt(3.0f), 1e-3f);
    barrel->UnRef();

    // minAngle 0 and maxAngle 1.57 clamp the absolute angle, the initial
    // one included.
    rotation.values.clear();
    auto* clamped = new CKvoCylinderSensor;
    rotation.Listen(clamped, &CKvoCylinderSensor::m_callbackrotation_changed);
    clamped->SetMinAngle(0);
    clamped->SetMaxAngle(1.57f);
    Ray(0.5f, 0, &from, &to);
    clamped->SetIsActive(true, from, to, point3(0.5f, 0, 0.8660254f));
    // The front of the barrel is below 0: the drag to the back half turns
    // from 0 (clamped) to the clamped angle there.
    clamped->Drag(point3(0.5f, 0, -10), point3(0.5f, 0, 10), point3());
    ASSERT_FALSE(rotation.values.empty());
    EXPECT_NEAR(rotation.values.back().angle, 1.0471976f, 1e-4f);
    clamped->UnRef();
}

// A sphere sensor whose layer's pick manager the test gives.
class CTestSphereSensor : public CKvoSphereSensor {
public:
    CKvoPickManager* GetPickManager() override { return &manager; }
    CKvoPickManager manager{nullptr};
};

TEST(SphereSensor, HundredPixelsAreOneRadianAndBackIsTheOffset)
{
    auto* s = new CTestSphereSensor;
    sOut<sKvoRotation> rotation;
    rotation.Listen(s, &CKvoSphereSensor::m_callbackrotation_changed);
    const sKvoRotation offset(1, 0, 0, 0.5f);
    s->SetOffset(offset);
    s->SetAutoOffset(false);
    point3 from, to;
    Ray(0, 0, &from, &to);
    s->manager.Reset(100, 50, from, to);
    s->SetIsActive(true, from, to, point3());
    s->Drag(from, to, point3());
    EXPECT_TRUE(rotation.values.empty());
    // 100 pixels to the side: 1 radian about the axis perpendicular to the
    // ray and the movement (y), then the offset.
    s->SetOffset(sKvoRotation(0, 1, 0, 0));
    s->SetIsActive(false, from, to, point3());
    s->SetIsActive(true, from, to, point3());
    Ray(1, 0, &from, &to);
    s->manager.Reset(200, 50, from, to);
    s->Drag(from, to, point3());
    ASSERT_EQ(rotation.values.size(), 1u);
    EXPECT_NEAR(rotation.values[0].angle, 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(rotation.values[0].y), 1.0f, 1e-4f);
    s->SetIsActive(false, from, to, point3());

    // With an offset: back at the start gives the offset again (no drag),
    // and a drag combines with it.
    rotation.values.clear();
    s->SetOffset(offset);
    Ray(0, 0, &from, &to);
    s->manager.Reset(100, 50, from, to);
    s->SetIsActive(true, from, to, point3());
    Ray(0, 1, &from, &to);
    s->manager.Reset(100, 150, from, to);
    s->Drag(from, to, point3());
    ASSERT_EQ(rotation.values.size(), 1u);
    // About x by 1 after 0.5 about x: 1.5 about x.
    EXPECT_NEAR(std::fabs(rotation.values[0].x), 1.0f, 1e-4f);
    EXPECT_NEAR(rotation.values[0].angle * (rotation.values[0].x < 0 ? -1 : 1), 0.5f - 1.0f, 1e-3f);
    s->UnRef();
}

} // namespace
