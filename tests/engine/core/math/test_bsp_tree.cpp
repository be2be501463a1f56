// BSP tree: splitter choice, insertion, back-to-front order, line of sight,
// deep copies. Building, copying and destroying run under LeakSanitizer in
// the sanitizer pass.
#include <algorithm>
#include <set>
#include <vector>

#include "math_test_util.h"

namespace {

using Poly = polygon<point3>;

// The six walls of the cube [-1, 1]^3, each facing inward.
std::vector<Poly> Room()
{
    std::vector<Poly> walls;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            float c[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            c[axis] = side;
            u[(axis + 1) % 3] = 1;
            v[(axis + 2) % 3] = 1;
            point3 pc(c[0], c[1], c[2]), pu(u[0], u[1], u[2]), pv(v[0], v[1], v[2]);
            Poly w = MakePoly({pc - pu - pv, pc + pu - pv, pc + pu + pv, pc - pu + pv});
            if (Dot(plane3(w).n, pc) > 0) // facing out: turn it around
                w = MakePoly({pc - pu + pv, pc + pu + pv, pc + pu - pv, pc - pu - pv});
            walls.push_back(w);
        }
    return walls;
}

// A unit square in the plane z = z0 facing +z.
Poly SquareAt(float z0, float x0 = 0)
{
    return MakePoly({point3(x0, 0, z0), point3(x0 + 1, 0, z0), point3(x0 + 1, 1, z0), point3(x0, 1, z0)});
}

bool SamePoints(const Poly& a, const Poly& b)
{
    if (a.count != b.count)
        return false;
    for (int k = 0; k < a.count; ++k)
        if (!(a.points[k] == b.points[k]))
            return false;
    return true;
}

std::vector<const Poly*> Listed(const cBspTree& t, const point3& eye)
{
    std::vector<const Poly*> out;
    t.TraverseTree(out, eye);
    return out;
}

// Polygon 0 (plane x = 0) cuts every small square; polygon 1 (plane y = -50)
// cuts only polygon 0; polygon 2 and the rest, squares across x = 0 in the
// planes z = 1, 2 ..., cut nothing.
std::vector<Poly> SplitterChoiceList(int n)
{
    std::vector<Poly> list;
    list.push_back(
        MakePoly({point3(0, -100, -0.5f), point3(0, 100, -0.5f), point3(0, 100, 0.5f), point3(0, -100, 0.5f)}));
    list.push_back(
        MakePoly({point3(1, -50, -0.25f), point3(1, -50, 0.25f), point3(2, -50, 0.25f), point3(2, -50, -0.25f)}));
    for (int k = 2; k < n; ++k)
        list.push_back(SquareAt(float(k - 1), -0.5f));
    return list;
}

} // namespace

TEST(BspTree, OnePolygonSeparatesOpenFromSolidSpace)
{
    cBspTree t;
    EXPECT_TRUE(Listed(t, point3(0, 0, 0)).empty());
    // Fewer than three points give no plane: left out.
    t.AddPolygon(MakePoly({point3(0, 0, 0), point3(1, 0, 0)}));
    t.AddPolygonList({MakePoly({point3(0, 0, 0)}), Poly()});
    EXPECT_TRUE(Listed(t, point3(0, 0, 0)).empty());
    t.AddPolygon(SquareAt(0));
    EXPECT_TRUE(t.LineOfSight(point3(0.5f, 0.5f, 1), point3(3, -2, 2)));
    EXPECT_FALSE(t.LineOfSight(point3(0.5f, 0.5f, 1), point3(0.5f, 0.5f, -1)));
    EXPECT_FALSE(t.LineOfSight(point3(0.5f, 0.5f, -1), point3(0.5f, 0.5f, 1)));
    // Starting on the plane: the end point's side decides.
    EXPECT_TRUE(t.LineOfSight(point3(0.5f, 0.5f, 0), point3(0.5f, 0.5f, 2)));
    EXPECT_FALSE(t.LineOfSight(point3(0.5f, 0.5f, 0), point3(0.5f, 0.5f, -2)));
}

TEST(BspTree, SplitterIsChosenFromTheFirstTenthOfTheList)
{
    // 25 polygons: the first two are candidates; polygon 1 wins and cuts
    // polygon 0 in two, although polygon 2 would cut nothing. 5 polygons:
    // only polygon 0 is a candidate, and it cuts each of the three squares.
    struct Case {
        int n;
        size_t listed;
    } cases[] = {{25, 26}, {5, 8}};
    for (const Case& c : cases) {
        cBspTree t;
        t.AddPolygonList(SplitterChoiceList(c.n));
        EXPECT_EQ(Listed(t, point3(5, 5, 5)).size(), c.listed) << c.n << " polygons";
    }
}

TEST(BspTree, AddPolygonListOnABuiltTreeChangesNothing)
{
    cBspTree t;
    t.AddPolygonList(Room());
    std::vector<const Poly*> before = Listed(t, point3(0, 0, 0));
    t.AddPolygonList(SplitterChoiceList(25));
    EXPECT_EQ(Listed(t, point3(0, 0, 0)), before);
    t.AddPolygonList({}); // an empty list leaves an empty tree empty too
    cBspTree empty;
    empty.AddPolygonList({});
    EXPECT_TRUE(Listed(empty, point3(0, 0, 0)).empty());
}

TEST(BspTree, ConvexRoomListsEachWallOnceAndKeepsSightInside)
{
    for (bool built : {true, false}) {
        cBspTree t;
        std::vector<Poly> room = Room();
        if (built)
            t.AddPolygonList(room);
        else
            for (const Poly& p : room)
                t.AddPolygon(p);
        std::vector<const Poly*> out = Listed(t, point3(0.1f, 0.2f, 0.3f));
        ASSERT_EQ(out.size(), 6u);
        std::set<int> seen;
        for (const Poly* p : out)
            for (int w = 0; w < 6; ++w)
                if (SamePoints(*p, room[w]))
                    seen.insert(w);
        EXPECT_EQ(seen.size(), 6u) << (built ? "built" : "inserted");
        EXPECT_TRUE(t.LineOfSight(point3(-0.9f, -0.9f, -0.9f), point3(0.9f, 0.9f, 0.9f)));
        EXPECT_FALSE(t.LineOfSight(point3(0, 0, 0), point3(2, 0, 0)));
        EXPECT_FALSE(t.LineOfSight(point3(3, 0, 0), point3(0, 0, 0)));
    }
}

TEST(BspTree, BackToFrontOrderAndCoplanarPolygonsRightAfterTheirNode)
{
    cBspTree t;
    t.AddPolygon(SquareAt(0));
    t.AddPolygon(SquareAt(0, 3)); // same plane: kept with the first
    t.AddPolygon(SquareAt(2));    // in front
    t.AddPolygon(SquareAt(-2));   // behind
    const Poly expect[4] = {SquareAt(-2), SquareAt(0), SquareAt(0, 3), SquareAt(2)};
    struct Case {
        const char* what;
        float eyeZ;
        int order[4]; // indices into expect
    } cases[] = {
        {"eye in front", 10, {0, 1, 2, 3}},
        {"eye behind", -10, {3, 1, 2, 0}},
        {"eye on the root's plane: both sides, then the node", 0, {3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<const Poly*> out = Listed(t, point3(0.5f, 0.5f, c.eyeZ));
        ASSERT_EQ(out.size(), 4u) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(SamePoints(*out[k], expect[c.order[k]])) << c.what << ", place " << k;
    }
}

TEST(BspTree, InsertingAPolygonAcrossAPlaneSplitsIt)
{
    cBspTree t;
    t.AddPolygon(SquareAt(0));
    // A vertical square through z = 0 goes in as two halves.
    t.AddPolygon(MakePoly({point3(0, 0.5f, -1), point3(1, 0.5f, -1), point3(1, 0.5f, 1), point3(0, 0.5f, 1)}));
    std::vector<const Poly*> out = Listed(t, point3(0.5f, 5, 5));
    ASSERT_EQ(out.size(), 3u);
    double area = 0;
    for (const Poly* p : out)
        area += PolyArea(*p);
    EXPECT_NEAR(area, 1.0 + 2.0, 1e-5);
}

TEST(BspTree, CopiesAreDeepAndKeepCoplanarPolygons)
{
    cBspTree original;
    original.AddPolygonList(Room());
    original.AddPolygon(MakePoly({point3(-1, -0.5f, -0.5f), point3(-1, -0.5f, 0.5f), point3(-1, 0.5f, 0.5f)}));
    const point3 eye(0, 0, 0);
    std::vector<const Poly*> listed = Listed(original, eye);
    ASSERT_EQ(listed.size(), 7u);

    cBspTree copy(original);
    std::vector<const Poly*> copied = Listed(copy, eye);
    ASSERT_EQ(copied.size(), listed.size());
    for (size_t k = 0; k < listed.size(); ++k) {
        EXPECT_NE(copied[k], listed[k]);
        EXPECT_TRUE(SamePoints(*copied[k], *listed[k]));
    }

    cBspTree assigned;
    assigned.AddPolygon(SquareAt(5));
    assigned = original; // releases its own nodes first
    EXPECT_EQ(Listed(assigned, eye).size(), 7u);
    cBspTree& alias = assigned;
    assigned = alias;
    EXPECT_EQ(Listed(assigned, eye).size(), 7u);

    // Growing the original leaves the copies alone.
    original.AddPolygon(MakePoly({point3(0, 0, 0), point3(0.5f, 0, 0), point3(0, 0.5f, 0)}));
    EXPECT_EQ(Listed(original, eye).size(), 8u);
    EXPECT_EQ(Listed(copy, eye).size(), 7u);
    EXPECT_FALSE(copy.LineOfSight(eye, point3(5, 0, 0)));
}
