// The interpolator core of each element type: arrays held by reference,
// shared not copied, the changed flag, and the held array stored again.
#include <gtest/gtest.h>

#include "engine/core/kvo_interpolator_core.h"

namespace {

template <class T>
struct InterpolatorCore : ::testing::Test {};

using ElementTypes = ::testing::Types<point3, sKvoRotation, color3, sKvoPoint2, float>;
TYPED_TEST_SUITE(InterpolatorCore, ElementTypes);

TYPED_TEST(InterpolatorCore, ArraysAreSharedAndTheHeldOneSurvivesBeingStoredAgain)
{
    auto* core = new CKvoInterpolatorData<TypeParam>;
    EXPECT_FALSE(core->IsChanged());
    ASSERT_NE(core->GetKey(), nullptr);
    EXPECT_TRUE(core->GetKey()->empty());
    EXPECT_TRUE(core->GetKeyValue()->empty());

    auto* key = new CKvoArray<float>;
    key->push_back(0.25f);
    core->SetKey(key);
    key->UnRef(); // the core holds the only reference
    EXPECT_TRUE(core->IsChanged());
    core->SetChanged(false);
    core->SetKey(core->GetKey());
    EXPECT_TRUE(core->IsChanged());
    ASSERT_EQ(core->GetKey(), key);
    EXPECT_EQ((*core->GetKey())[0], 0.25f);

    auto* values = new CKvoArray<TypeParam>;
    values->push_back(TypeParam{});
    core->SetKeyValue(values);
    core->SetKeyVelocity(values);
    CKvoArray<TypeParam>* out = nullptr;
    core->GetKeyValue(&out);
    EXPECT_EQ(out, values);
    core->GetKeyVelocity(&out);
    EXPECT_EQ(out, values);
    core->GetKeyValue(nullptr);
    values->UnRef();

    // A null array stores an empty one.
    core->SetKeyVelocity(nullptr);
    ASSERT_NE(core->GetKeyVelocity(), nullptr);
    EXPECT_TRUE(core->GetKeyVelocity()->empty());

    core->SetChanged(false);
    core->SetClosed(true);
    bool closed = false;
    core->GetClosed(&closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(core->GetClosed());
    EXPECT_TRUE(core->IsChanged());

    // The further arrays are held and released like the others.
    auto* extra = new CKvoArray<float>;
    core->SetExtraArrays(extra, nullptr);
    extra->UnRef();
    EXPECT_EQ(core->GetExtraArray(0), extra);
    EXPECT_EQ(core->GetExtraArray(1), nullptr);
    delete core;
}

TEST(InterpolatorCoreValue, SetValueCopiesOneElement)
{
    CKvoInterpolatorCore<point3> core;
    core.SetValue(point3(1, 2, 3));
    EXPECT_EQ(core.GetValue().z, 3.0f);
    CKvoInterpolatorCore<float> scalar;
    scalar.SetValue(0.5f);
    EXPECT_EQ(scalar.GetValue(), 0.5f);
}

} // namespace
