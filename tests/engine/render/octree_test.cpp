// The triangle octree of large primitives: when Sort builds one, how it
// lists triangles by octant, that crowded triangles keep it bounded, that
// ray, sphere and capsule queries through it answer exactly what the
// linear loop answers, and that edits to the positions drop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "engine/render/kvo_octree.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_render_object.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

// Builds plain triangle lists on a recording device, sorts them to obtain an octree, and checks
// the tree's structure or its query results. Two recursive helpers walk a tree: one counts how
// often a triangle index appears, the other gathers depth and total entries. Query results are
// checked against known geometry or against an unsorted twin, which has no tree and so shows the
// linear answer. A tree exists only after Sort, so a test that inspects one sorts first. Random
// cases use fixed seeds, so a failure repeats on the same toolchain.
struct Octrees : ::testing::Test {
    void SetUp() override
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log);
        app.SetDevice(device);
    }
    // A plain triangle list of the triangles.
    std::unique_ptr<CKvoTriangleList> Make(const std::vector<tri>& triangles)
    {
        auto p = std::make_unique<CKvoTriangleList>(device, false);
        // Vertices are not shared: triangle i becomes vertices 3i to 3i + 2, so 513 triangles make
        // 1,539 vertices. The position in the vector is therefore also the triangle index that the
        // octree tests look up.
        for (const tri& t : triangles)
            for (const point3& v : t.v)
                p->AddVertex(sKvoVertex(v));
        return p;
    }
    // Both recorders are given the log's address. Declared before the application, it is destroyed
    // after it.
    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
};

// Small triangles scattered over the cube -1..1.
std::vector<tri> Scattered(int n, std::mt19937& rng, float size = 0.05f)
{
    // One draw places the centre, the other moves each corner off it by at most size per axis.
    // With 0.05 a triangle's box is at most 0.1 wide, and corners can lie slightly outside the
    // cube, up to 1.05.
    std::uniform_real_distribution<float> at(-1.0f, 1.0f), off(-size, size);
    std::vector<tri> out(static_cast<std::size_t>(n));
    for (tri& t : out) {
        const point3 c(at(rng), at(rng), at(rng));
        for (point3& v : t.v)
            v = c + point3(off(rng), off(rng), off(rng));
    }
    return out;
}

// How often the index is listed in the subtree, and the subtree's depth and
// total of listed entries.
int Listed(const CKvoOctree* node, int index)
{
    // Ends the recursion at absent children, so callers may pass GetChild's result unchecked. A
    // missing octant then counts as 0, the same as an octant that does not list the triangle.
    if (!node)
        return 0;
    int n = static_cast<int>(std::count(node->GetTriangles(), node->GetTriangles() + node->GetTriangleCount(), index));
    for (int o = 0; o < 8; ++o)
        n += Listed(node->GetChild(o), index);
    return n;
}
// Adds into maxDepth and entries instead of resetting them, so the caller zeroes both first. The
// node itself must not be null; only children are checked.
void Measure(const CKvoOctree* node, int depth, int* maxDepth, long long* entries)
{
    *maxDepth = std::max(*maxDepth, depth);
    *entries += node->GetTriangleCount();
    for (int o = 0; o < 8; ++o)
        if (node->GetChild(o))
            Measure(node->GetChild(o), depth + 1, maxDepth, entries);
}

TEST_F(Octrees, SortBuildsOneAboveFiveHundredTwelveTrianglesWithABox)
{
    std::mt19937 rng(7);
    struct Case {
        const char* what;
        std::vector<tri> triangles;
        bool built;
    };
    // Enough triangles to pass the count limit, but the box around them has no size, so there is
    // nothing to divide into octants and Sort must leave the list without a tree.
    std::vector<tri> coincident(513);
    for (tri& t : coincident)
        t.v[0] = t.v[1] = t.v[2] = point3(2, 3, 4);
    Case cases[] = {
        {"512 triangles", Scattered(512, rng), false},
        {"513 triangles", Scattered(513, rng), true},
        {"513 triangles at one point", coincident, false},
    };
    for (const Case& c : cases) {
        auto p = Make(c.triangles);
        EXPECT_EQ(p->GetOctree(), nullptr) << c.what;
        p->Sort();
        // Stops the test on a mismatch, because the next check reads through the tree pointer.
        ASSERT_EQ(p->GetOctree() != nullptr, c.built) << c.what;
        if (c.built)
            EXPECT_FALSE(p->GetOctree()->IsLeaf()) << c.what;
    }
}

TEST_F(Octrees, ATriangleIsListedInEveryOctantItsBoxReaches)
{
    std::mt19937 rng(11);
    std::vector<tri> triangles = Scattered(700, rng, 0.01f);
    // Vertices in octants 0, 4 and 6 (the box also reaches octant 2).
    const int three = static_cast<int>(triangles.size());
    // The box spans -0.5..0.5 in x and y at z = -0.5. The triangle's slanted edge runs along x =
    // y, so its inside stays out of octant 2 (x below 0, y above 0). Expecting it there pins that
    // listing goes by box, not by exact overlap.
    triangles.push_back({{point3(-0.5f, -0.5f, -0.5f), point3(0.5f, -0.5f, -0.5f), point3(0.5f, 0.5f, -0.5f)}});
    // Two vertices in octant 7, one in octant 3.
    const int two = three + 1;
    triangles.push_back({{point3(0.5f, 0.5f, 0.5f), point3(0.6f, 0.5f, 0.6f), point3(-0.5f, 0.6f, 0.5f)}});
    // Vertices in octants 6, 3 and 5: it crosses octant 7, which holds none
    // of them.
    const int crossing = three + 2;
    // All three corners satisfy x + y + z = 1.3, for example 0.9 + 0.9 - 0.5, and the winding
    // faces away from the origin. The pick below relies on both.
    triangles.push_back({{point3(0.9f, 0.9f, -0.5f), point3(-0.5f, 0.9f, 0.9f), point3(0.9f, -0.5f, 0.9f)}});
    auto p = Make(triangles);
    p->Sort();
    const CKvoOctree* root = p->GetOctree();
    ASSERT_NE(root, nullptr);
    // Needed before counting: Listed returns 0 for a null child, so a missing octant would pass
    // the checks that expect no listing.
    for (int o = 0; o < 8; ++o)
        ASSERT_NE(root->GetChild(o), nullptr);
    for (int o : {0, 4, 6, 2})
        EXPECT_EQ(Listed(root->GetChild(o), three), 1) << o;
    for (int o : {1, 3, 5, 7})
        EXPECT_EQ(Listed(root->GetChild(o), three), 0) << o;
    EXPECT_EQ(Listed(root->GetChild(7), two), 1);
    EXPECT_EQ(Listed(root->GetChild(3), two), 1);
    EXPECT_EQ(Listed(root->GetChild(7), crossing), 1);

    // A ray through the crossing triangle's middle, inside octant 7, finds
    // it (once).
    sKvoRenderGraphPickList list;
    // The coordinate sum falls from 6 to 0.3 along this ray, so it crosses the plane at about
    // 0.433 on each axis, coming from the triangle's front.
    EXPECT_TRUE(p->TestPick(point3(2, 2, 2), point3(0.1f, 0.1f, 0.1f), &list));
    // Scattered triangles may be hit as well, so only hits on the plane x + y + z = 1.3 are
    // counted. The triangle's box reaches all eight octants, yet the query must report it once
    // however many nodes list it.
    int found = 0;
    for (const sKvoPickHit& h : list.hits)
        if (std::fabs(h.point.x + h.point.y + h.point.z - 1.3f) < 1e-3f)
            ++found;
    EXPECT_EQ(found, 1);
}

TEST_F(Octrees, TrianglesCrowdedAtOnePointKeepTheTreeBounded)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-1.0f, 1.0f);
    struct Case {
        const char* what;
        std::vector<tri> triangles;
    };
    // Every fan triangle contains the same corner, so however small the octants get, the one
    // around that corner still holds all 2,000. Splitting has to stop by some rule other than the
    // count.
    std::vector<tri> fan(2000), pile = Scattered(1000, rng);
    for (tri& t : fan)
        t = {{point3(0.25f, 0.25f, 0.25f), point3(at(rng), at(rng), at(rng)), point3(at(rng), at(rng), at(rng))}};
    // 1,000 tiny triangles on one spot among 1,000 scattered ones.
    for (int i = 0; i < 1000; ++i)
        pile.push_back({{point3(0.3f, 0.3f, 0.3f), point3(0.3f, 0.3f, 0.3f + 1e-6f), point3(0.3f + 1e-6f, 0.3f, 0.3f)}});
    for (const Case& c : {Case{"2,000 triangles sharing a vertex", fan}, Case{"1,000 on one spot", pile}}) {
        auto p = Make(c.triangles);
        p->Sort();
        ASSERT_NE(p->GetOctree(), nullptr) << c.what;
        int depth = 0;
        long long entries = 0;
        Measure(p->GetOctree(), 0, &depth, &entries);
        const long long n = static_cast<long long>(c.triangles.size());
        EXPECT_LE(depth, CKvoOctree::kMaxDepth) << c.what;
        // The lower bound catches lost triangles, as each needs at least one entry. The upper one
        // allows about three entries per triangle: 6,000 for the 2,000 here, plus eight leaves'
        // worth of slack.
        EXPECT_GE(entries, n) << c.what;
        EXPECT_LE(entries, 3 * n + 8 * CKvoOctree::kLeafSize) << c.what;
    }
}

// A hit as a comparable tuple.
using HitKey = std::tuple<float, float, float, float, float, float>;
std::vector<HitKey> Keys(const sKvoRenderGraphPickList& list)
{
    std::vector<HitKey> keys;
    for (const sKvoPickHit& h : list.hits)
        keys.emplace_back(h.point.x, h.point.y, h.point.z, h.normal.x, h.normal.y, h.normal.z);
    // The two searches may meet triangles in different orders, so hits are sorted before
    // comparing. The floats are compared exactly: both ways must compute the same point and normal
    // for a triangle, not just close ones.
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(Octrees, QueriesThroughTheTreeAnswerWhatTheLinearLoopAnswers)
{
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> at(-1.2f, 1.2f), far(-3.0f, 3.0f), radius(0.02f, 0.6f), step(-0.3f, 0.3f);
    // Each corner is drawn independently over the whole box, so these triangles tend to span
    // several octants and be listed more than once. That exercises duplicate hits.
    auto large = [&](int n) {
        std::vector<tri> out(static_cast<std::size_t>(n));
        for (tri& t : out)
            for (point3& v : t.v)
                v = point3(at(rng), at(rng), at(rng));
        return out;
    };
    auto mixed = [&] {
        std::vector<tri> out = Scattered(3000, rng, 0.08f);
        std::vector<tri> big = large(60);
        out.insert(out.end(), big.begin(), big.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<tri> triangles;
    } cases[] = {
        {"small scattered triangles", Scattered(4000, rng, 0.1f)},
        {"large triangles across octants", large(900)},
        {"small and large", mixed()},
    };
    for (const Case& c : cases) {
        auto tree = Make(c.triangles);
        // Never sorted, so it keeps answering by the linear loop; the assertion below guards that.
        auto linear = Make(c.triangles);
        tree->Sort();
        ASSERT_NE(tree->GetOctree(), nullptr) << c.what;
        ASSERT_EQ(linear->GetOctree(), nullptr);
        std::size_t hits[3] = {0, 0, 0};
        for (int q = 0; q < 150; ++q) {
            const point3 a(far(rng), far(rng), far(rng)), b(far(rng), far(rng), far(rng));
            // Centres anywhere in the box, so that many lie in an octant
            // next to the triangles they touch.
            const point3 centre(at(rng), at(rng), at(rng));
            const float r = radius(rng);
            const point3 move(step(rng), step(rng), step(rng));
            sKvoRenderGraphPickList t0, l0, t1, l1, t2, l2;
            EXPECT_EQ(tree->TestPick(a, b, &t0), linear->TestPick(a, b, &l0));
            EXPECT_EQ(tree->SphereCollide(centre, r, &t1), linear->SphereCollide(centre, r, &l1));
            // Half the radius in y makes the extent uneven, so a mix-up between axes shows up as
            // differing hits.
            const point3 extent(r, r * 0.5f, r);
            EXPECT_EQ(tree->CapsuleCollide(centre, centre + move, extent, &t2),
                      linear->CapsuleCollide(centre, centre + move, extent, &l2));
            EXPECT_EQ(Keys(t0), Keys(l0)) << c.what << " ray " << q;
            EXPECT_EQ(Keys(t1), Keys(l1)) << c.what << " sphere " << q;
            EXPECT_EQ(Keys(t2), Keys(l2)) << c.what << " capsule " << q;
            hits[0] += l0.hits.size();
            hits[1] += l1.hits.size();
            hits[2] += l2.hits.size();
        }
        // Two empty lists always agree. Demanding more than 20 linear hits per kind of query keeps
        // the comparison from passing without testing anything.
        for (std::size_t h : hits)
            EXPECT_GT(h, 20u) << c.what << ": too few hits to compare";
    }
}

TEST_F(Octrees, SegmentsHitTheFrontFromThePlaneButNeverTheBackOrAlongThePlane)
{
    // A flat grid of 800 triangles in z = 0 facing +z.
    std::vector<tri> grid;
    // 20 x 20 cells of two triangles give 800, enough for a tree. The box has no thickness in z,
    // which must not stop Sort from building one, unlike the box of a single point.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const float x = -1 + i * 0.1f, y = -1 + j * 0.1f;
            grid.push_back({{point3(x, y, 0), point3(x + 0.1f, y, 0), point3(x + 0.1f, y + 0.1f, 0)}});
            grid.push_back({{point3(x, y, 0), point3(x + 0.1f, y + 0.1f, 0), point3(x, y + 0.1f, 0)}});
        }
    auto tree = Make(grid), linear = Make(grid);
    tree->Sort();
    ASSERT_NE(tree->GetOctree(), nullptr);
    // The point (0.13, 0.17) lies in the cell 0.1..0.2 of both axes, at 0.03 and 0.07 from its
    // corner. That is off the diagonal and the cell borders, so a hit must be exactly one
    // triangle.
    struct Case {
        const char* what;
        point3 from, to;
        bool hit;
    } cases[] = {
        {"front to back", point3(0.13f, 0.17f, 1), point3(0.13f, 0.17f, -1), true},
        {"back to front", point3(0.13f, 0.17f, -1), point3(0.13f, 0.17f, 1), false},
        {"in the plane", point3(-2, 0.17f, 0), point3(2, 0.17f, 0), false},
        {"from the plane to behind", point3(0.13f, 0.17f, 0), point3(0.13f, 0.17f, -1), true},
        {"from the plane to the front", point3(0.13f, 0.17f, 0), point3(0.13f, 0.17f, 1), false},
    };
    for (const Case& c : cases)
        for (CKvoPrimitive* p : {static_cast<CKvoPrimitive*>(tree.get()), static_cast<CKvoPrimitive*>(linear.get())}) {
            sKvoRenderGraphPickList list;
            EXPECT_EQ(p->TestPick(c.from, c.to, &list), c.hit) << c.what;
            if (c.hit) {
                ASSERT_EQ(list.hits.size(), 1u) << c.what;
                EXPECT_NEAR(list.hits[0].point.z, 0.0f, 1e-6f) << c.what;
            }
        }
}

TEST_F(Octrees, ASegmentThroughASharedEdgeFindsATriangle)
{
    // Two triangles of a square split along its diagonal, and segments
    // through points of that diagonal, where rounding decides the side.
    auto p = Make({{{point3(-0.5f, -0.5f, 0.5f), point3(0.5f, -0.5f, 0.5f), point3(0.5f, 0.5f, 0.5f)}},
                   {{point3(-0.5f, -0.5f, 0.5f), point3(0.5f, 0.5f, 0.5f), point3(-0.5f, 0.5f, 0.5f)}}});
    int missed = 0;
    for (int i = 1; i < 100; ++i) {
        // Runs from -0.49 to 0.49, leaving out the square's corners. Each segment goes straight
        // down through the diagonal, and a hit on either triangle or both counts as found.
        const float d = -0.5f + i * 0.01f;
        sKvoRenderGraphPickList list;
        if (!p->TestPick(point3(d, d, 4), point3(d, d, -4), &list))
            ++missed;
    }
    EXPECT_EQ(missed, 0);
}

TEST_F(Octrees, EditsToThePositionsDropTheTreeAndScalingMovesIt)
{
    std::mt19937 rng(5);
    std::vector<tri> triangles = Scattered(600, rng);
    // A triangle at a known place, doubled below to corners (1, 1), (1.2, 1) and (1, 1.2) at z =
    // 1. The segment at 1.02 then meets it, ending just behind at 0.9.
    triangles.push_back({{point3(0.5f, 0.5f, 0.5f), point3(0.6f, 0.5f, 0.5f), point3(0.5f, 0.6f, 0.5f)}});
    auto p = Make(triangles);
    p->Sort();
    ASSERT_NE(p->GetOctree(), nullptr);
    // Twice the size: the same triangle is hit where it now lies.
    p->Scale(2);
    EXPECT_NE(p->GetOctree(), nullptr);
    sKvoRenderGraphPickList list;
    EXPECT_TRUE(p->TestPick(point3(1.02f, 1.02f, 3), point3(1.02f, 1.02f, 0.9f), &list));
    list.Clear();
    // Passes through where the triangle lay before scaling. The miss also depends on no doubled
    // scattered triangle crossing this segment, so another seed could change the result.
    EXPECT_FALSE(p->TestPick(point3(0.51f, 0.51f, 3), point3(0.51f, 0.51f, 0.4f), &list));

    auto* moved = new CKvoArray<point3>;
    for (int i = 0; i < static_cast<int>(p->GetVertices()->size()); ++i)
        moved->push_back(p->GetVertex(i).position + point3(10, 0, 0));
    p->SetCoordinates(*moved);
    moved->UnRef();
    EXPECT_EQ(p->GetOctree(), nullptr);
    EXPECT_TRUE(p->TestPick(point3(11.02f, 1.02f, 3), point3(11.02f, 1.02f, 0.9f), &list));
    // Builds a tree again, as otherwise the null check after the appends would hold without them
    // doing anything.
    p->Sort();
    ASSERT_NE(p->GetOctree(), nullptr);
    // New triangles are not in the tree it has: it goes.
    p->AddVertex(sKvoVertex(point3(20, 0, 0)));
    p->AddVertex(sKvoVertex(point3(21, 0, 0)));
    p->AddVertex(sKvoVertex(point3(20, 1, 0)));
    EXPECT_EQ(p->GetOctree(), nullptr);
    list.Clear();
    // The appended triangle is found by the linear loop, since no tree exists now. The point is
    // inside it because 0.2 + 0.2 is less than 1.
    EXPECT_TRUE(p->TestPick(point3(20.2f, 0.2f, 1), point3(20.2f, 0.2f, -1), &list));
}

} // namespace
