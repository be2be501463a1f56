// Transform: the composed matrix (fast and general paths), notification of
// every set, the path matrix, the parent transform and the transpose.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_transform.h"
#include "node_test_util.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectPoint(const point3& a, const point3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Wraps the output-parameter form so a case can be composed and applied in one expression. The
// order is translation, rotation, scale, scale orientation, center, and swapping the two rotations
// or two of the points would still compile.
matrix4 Compose(const point3& t, const sKvoRotation& r, const point3& s, const sKvoRotation& so, const point3& c)
{
    matrix4 m;
    CKvoTransform::ComposeMatrix(&m, t, r, s, so, c);
    return m;
}

// Angle 0 about z, the same axis a new transform reports for its rotation.
const sKvoRotation kNone(0, 0, 1, 0);

TEST(Transform, ComposeMatrixPlacesChildPoints)
{
    struct Case {
        point3 t;
        sKvoRotation r;
        point3 s;
        sKvoRotation so;
        point3 c;
        point3 in, out;
    };
    // Each row holds t, r, s, so, c, then a point and where it must land. In the turned scale, (1,
    // 1, 0) lies on the scaled axis and doubles, while (1, -1, 0) is perpendicular to it and
    // stays. In the combined row, (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to
    // (0, 2, 5).
    const Case cases[] = {
        // Defaults: identity.
        {{0, 0, 0}, kNone, {1, 1, 1}, kNone, {0, 0, 0}, {3, -2, 5}, {3, -2, 5}},
        {{1, 2, 3}, kNone, {1, 1, 1}, kNone, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}},
        // About the center (1, 0, 0): it stays, (2, 0, 0) turns to (1, 0, -1).
        {{0, 0, 0}, {0, 1, 0, kPi / 2}, {1, 1, 1}, kNone, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 1, 0, kPi / 2}, {1, 1, 1}, kNone, {1, 0, 0}, {2, 0, 0}, {1, 0, -1}},
        // Scale along the x axis turned pi/4 about z.
        {{0, 0, 0}, kNone, {2, 1, 1}, {0, 0, 1, kPi / 4}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}},
        {{0, 0, 0}, kNone, {2, 1, 1}, {0, 0, 1, kPi / 4}, {0, 0, 0}, {1, -1, 0}, {1, -1, 0}},
        // Scale, then rotation, then translation.
        {{0, 0, 5}, {0, 0, 1, kPi / 2}, {2, 1, 1}, kNone, {0, 0, 0}, {1, 0, 0}, {0, 2, 5}},
        // A zero axis is no rotation, on both paths, whatever the angle.
        {{1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}, kNone, {0, 0, 0}, {1, 2, 3}, {2, 2, 3}},
        {{0, 0, 0}, {0, 0, 0, 1.5f}, {1, 1, 1}, {0, 0, 0, 0.5f}, {1, 0, 0}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases)
        ExpectPoint(Compose(c.t, c.r, c.s, c.so, c.c) * c.in, c.out);

    // A tiny center takes the general path and agrees with the fast one.
    const sKvoRotation r(1, 2, 3, 0.7f);
    // The center shifts the result by c - RSc, at most 0.0001 * (1 + 4) = 0.0005 with the z scale
    // of 4, so the 1e-3 tolerance covers the difference between the two paths.
    matrix4 fast = Compose({1, 2, 3}, r, {2, 3, 4}, kNone, {0, 0, 0});
    matrix4 general = Compose({1, 2, 3}, r, {2, 3, 4}, kNone, {0, 0, 0.0001f});
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(fast.m[i], general.m[i], 1e-3f) << i;
}

TEST(Transform, UpdateBuildsTheMatrixAndSettersAlwaysNotify)
{
    auto* t = new CKvoTransform;
    // No Update has run yet, so the matrix must already read as identity on construction.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t->GetMatrix()->m[i], matrix4::Identity.m[i]);
    sKvoRotation r;
    t->GetRotation(&r);
    EXPECT_EQ(r.z, 1.0f);
    EXPECT_EQ(r.y, 0.0f);

    int calls = 0;
    CKvoClassMember& member = CKvoTransform::m_callbacktranslation_changed;
    // The lambda captures nothing and reaches the counter through the user pointer, so calls has
    // to outlive the transform.
    member.m_accessor1.list(t)->AddCallback(new CKvoCallback(
        [](CKvoObject*, CKvoClassMember*, void*, void* n) { ++*static_cast<int*>(n); }, t, &member, &calls));
    t->SetTranslation(point3(1, 2, 3));
    // Clearing between two equal sets means the flags checked below can only come from the second
    // one, which proves that an unchanged value still notifies and marks the matrix dirty.
    t->ClearState();
    t->SetTranslation(point3(1, 2, 3));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(t->IsChanged());
    EXPECT_TRUE(t->TestStateBits(eKvoStateMatrixDirty));
    // Update turns the stored fields into the matrix and clears the changed state, so the matrix
    // is read only after it.
    t->Update();
    ExpectPoint(*t->GetMatrix() * point3(0, 0, 0), point3(1, 2, 3));
    EXPECT_FALSE(t->IsChanged());
    Release(t);
}

TEST(Transform, PathMatrixParentTransformAndTranspose)
{
    auto* outer = new CKvoTransform;
    auto* group = new CKvoGroup;
    auto* inner = new CKvoTransform;
    auto* leaf = new CKvoGroup;
    outer->AddChild(group);
    group->AddChild(inner);
    inner->AddChild(leaf);
    outer->SetTranslation(point3(10, 0, 0));
    inner->SetScale(point3(2, 2, 2));
    // Setting a field leaves the matrix dirty, so both transforms are updated by hand before any
    // path matrix is asked for.
    outer->Update();
    inner->Update();

    // The parent transform is the nearest one strictly above the node: plain groups are skipped, a
    // transform is not its own parent, and the root gets null.
    EXPECT_EQ(leaf->GetParentTransform(), inner);
    EXPECT_EQ(inner->GetParentTransform(), outer);
    EXPECT_EQ(group->GetParentTransform(), outer);
    EXPECT_EQ(outer->GetParentTransform(), nullptr);

    // The path runs from the root down to the leaf.
    CKvoNode* path[] = {outer, group, inner, leaf};
    matrix4 m;
    CKvoTransform::GetPathMatrix(leaf, path, 4, &m);
    // Scaled by the inner one first, then moved by the outer one.
    ExpectPoint(m * point3(1, 0, 0), point3(12, 0, 0));
    // Stops after the node.
    CKvoTransform::GetPathMatrix(group, path, 4, &m);
    // 1 + 10 = 11; had the inner scale been included, this would be 12 again.
    ExpectPoint(m * point3(1, 0, 0), point3(11, 0, 0));

    matrix4 a;
    // Each element holds its own index, so after the transpose a value tells where it came from:
    // m[11], row 2 column 3, must hold 14, row 3 column 2.
    for (int i = 0; i < 16; ++i)
        a.m[i] = static_cast<float>(i);
    matrix4 b;
    CKvoTransform::Transpose(&b, &a);
    EXPECT_EQ(b.m[1], 4.0f);
    EXPECT_EQ(b.m[4], 1.0f);
    EXPECT_EQ(b.m[11], 14.0f);
    // Source and destination may be the same matrix, so no element may be overwritten before it
    // has been read.
    CKvoTransform::Transpose(&a, &a);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], b.m[i]);

    // AddChild leaves the caller its own reference, so every node made here is released, children
    // before parents.
    for (CKvoNode* n : std::initializer_list<CKvoNode*>{leaf, inner, group, outer})
        Release(n);
}

TEST(Transform, TheBoxIsPlacedByTheMatrix)
{
    auto* t = new CKvoTransform;
    auto* child = new CKvoGroup;
    // The group has no geometry, so its box is given by hand: center 0 and size 2 span -1 to 1,
    // which the translation moves to 4 to 6 in x.
    child->SetBboxCenter(point3(0, 0, 0));
    child->SetBboxSize(point3(2, 2, 2));
    t->AddChild(child);
    t->SetTranslation(point3(5, 0, 0));
    t->Update();
    CKvoBoundingBox box;
    t->GetBoundingBox(&box);
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    ExpectPoint(mn, point3(4, -1, -1));
    ExpectPoint(mx, point3(6, 1, 1));
    Release(child);
    Release(t);
}

TEST(Transform, AnUnrealizedTransformTraversesNothing)
{
    auto* t = new CKvoTransform;
    auto* child = new CCountingNode;
    t->AddChild(child);
    CKvoRenderGraph graph;
    // The transform was never realized, so the pass must stop at it and the child's counter stays
    // at 0.
    RunPass(t, &graph);
    EXPECT_EQ(child->traversals, 0);
    Release(child);
    Release(t);
}

} // namespace
