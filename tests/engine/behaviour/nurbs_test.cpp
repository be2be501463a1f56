// NURBS: knot vectors, the patch surface's strips (open and closed), its
// texture coordinates, and the surface interpolator's events.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/behaviour/kvo_nurbs_nodes.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"
#include "tests/engine/behaviour/behaviour_test_util.h"
#include "tests/engine/nodes/world_fixture.h"

namespace nurbs_test {

// As in the setters' use below, the caller keeps the reference from new and has to drop it.
template <class T>
CKvoArray<T>* Array(const std::vector<T>& values)
{
    auto* a = new CKvoArray<T>;
    for (const T& v : values)
        a->push_back(v);
    return a;
}

// The setter's class C is deduced apart from N, so a setter inherited from a base class fits too.
// T has to agree between setter and values: knots and weights need vectors of double.
template <class N, class C, class T>
void Set(N* node, void (C::*setter)(CKvoArray<T>*), const std::vector<T>& values)
{
    CKvoArray<T>* a = Array(values);
    (node->*setter)(a);
    a->UnRef();
}

// A flat net of u x v points, (i, j) at (i, j, 0).
CKvoCoordinate* Net(int u, int v)
{
    std::vector<point3> points;
    // u runs fastest: point (i, j) is at index j * u + i, the order in which the surface reads its
    // net.
    for (int j = 0; j < v; ++j)
        for (int i = 0; i < u; ++i)
            points.emplace_back(static_cast<float>(i), static_cast<float>(j), 0.0f);
    auto* c = new CKvoCoordinate;
    Set(c, &CKvoCoordinate::SetPoint, points);
    return c;
}

// A surface whose net matches its dimensions, with neither knots nor weights set. Tests change one
// thing on it to see what that alone does. The caller owns the reference, which Take drops.
CKvoNurbsPatchSurface* Patch(int u, int v, int uOrder, int vOrder)
{
    auto* s = new CKvoNurbsPatchSurface;
    s->SetUDimension(u);
    s->SetVDimension(v);
    s->SetUOrder(uOrder);
    s->SetVOrder(vOrder);
    CKvoCoordinate* c = Net(u, v);
    s->SetControlPoint(c);
    c->UnRef();
    return s;
}

// Answers an empty list when the surface has built no mesh. The pointers belong to the mesh, so
// they have to be fetched again after a rebuild.
std::vector<CKvoPrimitive*> Strips(CKvoNurbsPatchSurface* s)
{
    if (!s->GetMesh())
        return {};
    return {s->GetMesh()->GetPrimitives()->begin(), s->GetMesh()->GetPrimitives()->end()};
}

// Realizes the surface in a world and answers its strips.
struct sSurfaceWorld {
    // Takes over the test's reference: afterwards the world holds the surface, and a test may go
    // on using its pointer as long as the sSurfaceWorld lives.
    std::vector<CKvoPrimitive*> Take(CKvoNurbsPatchSurface* s)
    {
        w.Add(s);
        s->UnRef();
        return Strips(s);
    }
    CRecordingWorld w;
};

void ExpectNear(const point3& p, const point3& q, float eps = 1e-4f)
{
    EXPECT_NEAR(p.x, q.x, eps);
    EXPECT_NEAR(p.y, q.y, eps);
    EXPECT_NEAR(p.z, q.z, eps);
}

TEST(NurbsKnots, ValidationDefaultsAndGivenVectors)
{
    CKvoNurbsKnots k;
    k.SetOrder(4);
    // Four points of order 4 need 4 + 4 = 8 knots. The default repeats each end as often as the
    // order, which makes the surface reach its corner points.
    ASSERT_TRUE(k.Validate(4, false));
    EXPECT_EQ(std::vector<double>(k.InUse()->begin(), k.InUse()->end()),
              (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    k.MakeDefault(9);
    k.SetOrder(3);
    auto* given = Array<double>({0, 0, 0, 1, 2, 3, 3, 3});
    // 5 points + order 3 = 8 knots, the count that the given vector has to have.
    k.SetKnots(given);
    ASSERT_TRUE(k.Validate(5, true));
    // Compares pointers: a valid given vector is used itself, not copied.
    EXPECT_EQ(k.InUse(), given);
    auto* decreasing = Array<double>({0, 0, 0, 2, 1, 3, 3, 3});
    k.SetKnots(decreasing);
    EXPECT_FALSE(k.Validate(5, true));
    // With false, a vector that is not usable gives way to the default one, where true refused it.
    // Five points of order 3 leave two inner knots, at 1/3 and 2/3.
    ASSERT_TRUE(k.Validate(5, false));
    EXPECT_EQ(std::vector<double>(k.InUse()->begin(), k.InUse()->end()),
              (std::vector<double>{0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}));
    // Orders out of range and dimensions below the order.
    for (auto [order, dimension] : {std::pair{1, 4}, {50, 60}, {4, 3}}) {
        k.SetOrder(order);
        EXPECT_FALSE(k.Validate(dimension, false)) << order << " " << dimension;
    }
    given->UnRef();
    decreasing->UnRef();
}

TEST(NurbsKnots, SpansAndBasisAtAndBeyondTheDomain)
{
    CKvoNurbsKnots k;
    k.SetOrder(3);
    auto* given = Array<double>({0, 0, 0, 1, 2, 3, 3, 3});
    k.SetKnots(given);
    ASSERT_TRUE(k.Validate(5, true));
    // Knot 3 is 1 and knot 4 is 2, so 1.5 lies in span 3.
    EXPECT_EQ(k.FindSpan(1.5), 3);
    // The spans with a length are 2 to 4. A parameter outside them is answered one step beyond, 1
    // below the knots and 5 at the very end.
    EXPECT_EQ(k.FindSpan(-1.0), 1);
    EXPECT_EQ(k.FindSpan(3.0), 5);
    double N[3];
    int span = k.FindSpan(1.5);
    k.BasisFunctions(span, 1.5, N);
    // The three functions that are not zero in a span add up to 1, whatever the parameter.
    EXPECT_NEAR(N[0] + N[1] + N[2], 1.0, 1e-12);
    span = k.FindSpan(3.0);
    k.BasisFunctions(span, 3.0, N);
    // BasisFunctions takes the span by reference and pulls the 5 back to 4, so callers must pick
    // control points by the span after the call. The last function is then 1 and the end point is
    // hit exactly.
    EXPECT_EQ(span, 4);
    EXPECT_EQ(N[2], 1.0);
    given->UnRef();
}

TEST(NurbsPatchSurface, DefaultFourByFourNet)
{
    sSurfaceWorld sw;
    CKvoNurbsPatchSurface* s = Patch(4, 4, 4, 4);
    auto strips = sw.Take(s);
    // Nine samples each way give eight strips between neighbouring u rows, each with two vertices
    // per v sample, 18 in all.
    ASSERT_EQ(strips.size(), 8u);
    for (CKvoPrimitive* p : strips) {
        EXPECT_NE(dynamic_cast<CKvoTriangleStrip*>(p), nullptr);
        EXPECT_EQ(p->GetVertices()->size(), 18u);
    }
    EXPECT_FALSE(s->GetEvaluator().IsRational());
    // The corners are the corner control points, with texture coordinates
    // from (0, 0) to (1, 1), s along u.
    const sKvoVertex first = strips.front()->GetVertex(0);
    const sKvoVertex last = strips.back()->GetVertex(17);
    ExpectNear(first.position, point3(0, 0, 0));
    ExpectNear(last.position, point3(3, 3, 0));
    // A strip runs along v, with even vertices on its lower u row and odd ones on the upper, so
    // vertex 1 of the last strip is at the end of u and the start of v.
    ExpectNear(strips.back()->GetVertex(1).position, point3(3, 0, 0));
    EXPECT_FLOAT_EQ(first.tex.x, 0.0f);
    EXPECT_FLOAT_EQ(first.tex.y, 0.0f);
    EXPECT_FLOAT_EQ(last.tex.x, 1.0f);
    EXPECT_FLOAT_EQ(last.tex.y, 1.0f);
    EXPECT_FLOAT_EQ(strips.back()->GetVertex(1).tex.x, 1.0f);
    // The flat net faces +z.
    ExpectNear(strips[3]->GetVertex(7).normal, point3(0, 0, 1));
}

TEST(NurbsPatchSurface, TessellationCounts)
{
    // Zero gives 2 * dimension + 1, a positive n gives n + 1, and a negative one gives -n *
    // dimension + 1, so -1 with 3 points gives 4. Large counts stop at 512 whatever their sign.
    struct {
        int tessellation, dimension, samples;
    } const cases[] = {{0, 4, 9}, {-2, 4, 9}, {1, 4, 2}, {5, 4, 6}, {-1, 3, 4}, {100000, 4, 512}, {-100000, 4, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(CKvoNurbsPatchSurface::SampleCount(c.tessellation, c.dimension), c.samples)
            << c.tessellation << " " << c.dimension;
    sSurfaceWorld sw;
    CKvoNurbsPatchSurface* s = Patch(4, 4, 4, 4);
    // Two samples in u leave a single strip; -2 in v gives 2 * 4 + 1 = 9 samples and thus 18
    // vertices.
    s->SetUTessellation(1);
    s->SetVTessellation(-2);
    auto strips = sw.Take(s);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->GetVertices()->size(), 18u);
}

TEST(NurbsPatchSurface, NoMeshForBadOrdersDimensionsOrCounts)
{
    sSurfaceWorld sw;
    // One reason per row: an order of 1 is too low, 50 is too high even with enough points, and 3
    // points are too few for order 4.
    struct {
        int u, v, uOrder, vOrder;
    } const cases[] = {{4, 4, 1, 4}, {60, 4, 50, 4}, {3, 4, 4, 4}};
    for (const auto& c : cases)
        EXPECT_TRUE(sw.Take(Patch(c.u, c.v, c.uOrder, c.vOrder)).empty()) << c.uOrder << " " << c.u;
    CKvoNurbsPatchSurface* s = Patch(4, 4, 4, 4);
    // The net still has 16 points where 5 x 4 needs 20.
    s->SetUDimension(5);
    EXPECT_TRUE(sw.Take(s).empty());
}

TEST(NurbsPatchSurface, WeightsAndGivenKnots)
{
    sSurfaceWorld sw;
    CKvoNurbsPatchSurface* ones = Patch(4, 4, 4, 4);
    // Weights that are all equal to 1 change nothing, so the evaluator keeps to the plain,
    // non-rational sums.
    Set(ones, &CKvoNurbsPatchSurface::SetWeight, std::vector<double>(16, 1.0));
    sw.Take(ones);
    EXPECT_FALSE(ones->GetEvaluator().IsRational());
    CKvoNurbsPatchSurface* heavy = Patch(4, 4, 4, 4);
    std::vector<double> w(16, 1.0);
    // Index 5 is 1 * 4 + 1, the inner point (1, 1), so no corner is touched.
    w[5] = 2.0;
    Set(heavy, &CKvoNurbsPatchSurface::SetWeight, w);
    auto strips = sw.Take(heavy);
    EXPECT_TRUE(heavy->GetEvaluator().IsRational());
    // A heavier inner point pulls the surface, corners still fixed.
    ExpectNear(strips.front()->GetVertex(0).position, point3(0, 0, 0));

    CKvoNurbsPatchSurface* given = Patch(5, 4, 3, 4);
    Set(given, &CKvoNurbsPatchSurface::SetUKnot, std::vector<double>{0, 0, 0, 1, 2, 3, 3, 3});
    sw.Take(given);
    const auto* u = given->GetEvaluator().UKnots().InUse();
    ASSERT_NE(u, nullptr);
    // Tells the given vector from the default, whose knots do not go above 1.
    EXPECT_EQ((*u)[5], 3.0);
}

TEST(NurbsPatchSurface, TwoSidedAndClosedTests)
{
    sSurfaceWorld sw;
    CKvoNurbsPatchSurface* s = Patch(4, 4, 4, 4);
    s->SetSolid(false);
    for (CKvoPrimitive* p : sw.Take(s))
        EXPECT_NE(p->GetBackFaces(), nullptr);

    // Closed in u, but the rows' ends differ: the open algorithm.
    CKvoNurbsPatchSurface* open = Patch(4, 4, 3, 3);
    open->SetUClosed(true);
    // The flag alone does not close the surface: the count is that of an ordinary open one.
    EXPECT_EQ(sw.Take(open).size(), 8u);
    EXPECT_FALSE(open->UsedClosedU());

    // A ring of six segments around z, two rows high, closed in u.
    std::vector<point3> ring;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= 6; ++i) {
            // i % 6 makes column 6 use the angle 0 again, not 2 pi, so both ends of a row are
            // bitwise equal and rounding cannot make the row count as open.
            const double a = 2 * M_PI * (i % 6) / 6;
            ring.emplace_back(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                              static_cast<float>(j));
        }
    auto* closed = new CKvoNurbsPatchSurface;
    closed->SetUDimension(7);
    closed->SetVDimension(2);
    closed->SetUOrder(3);
    closed->SetVOrder(2);
    closed->SetUClosed(true);
    // 7 points + order 3 = 10 knots.
    Set(closed, &CKvoNurbsPatchSurface::SetUKnot, std::vector<double>{0, 0, 0, 1, 2, 3, 4, 5, 5, 5});
    auto* c = new CKvoCoordinate;
    Set(c, &CKvoCoordinate::SetPoint, ring);
    closed->SetControlPoint(c);
    c->UnRef();
    auto strips = sw.Take(closed);
    EXPECT_TRUE(closed->UsedClosedU());
    ASSERT_FALSE(strips.empty());
    // The seam closes: the first and the last row meet, off the axis.
    const point3 a = strips.front()->GetVertex(0).position, b = strips.back()->GetVertex(1).position;
    ExpectNear(a, b, 1e-3f);
    // An open curve would begin on the control point, at radius 1, whereas a quadratic curve
    // running round the hexagon stays between about 0.866 and 0.875. The 0.05 therefore tells a
    // smooth seam from a corner.
    EXPECT_NEAR(std::hypot(a.x, a.y), std::hypot(strips[strips.size() / 2]->GetVertex(0).position.x,
                                                 strips[strips.size() / 2]->GetVertex(0).position.y),
                0.05f);
}

TEST(NurbsTextureCoordinate, ParametersThroughTheTextureNet)
{
    auto* t = new CKvoNurbsTextureCoordinate;
    t->SetUDimension(2);
    t->SetVDimension(2);
    t->SetUOrder(2);
    t->SetVOrder(2);
    // A 2 x 2 net of order 2 is bilinear, and with these corners it maps (s, t) to itself, so 0.25
    // and 0.75 come back unchanged.
    Set(t, &CKvoNurbsTextureCoordinate::SetControlPoint,
        std::vector<sKvoPoint2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    float out[2];
    ASSERT_TRUE(t->GetTexCoord(0.25, 0.75, out));
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out[1], 0.75f, 1e-6f);

    sSurfaceWorld sw;
    CKvoNurbsPatchSurface* s = Patch(4, 4, 4, 4);
    s->SetTexCoordNode(t);
    auto strips = sw.Take(s);
    ASSERT_EQ(strips.size(), 8u);
    // Vertex 5 is odd, so it lies on the upper u row of strip 1, row 2, and it belongs to v sample
    // 2: both coordinates are 2 of 8 steps.
    const sKvoVertex v = strips[1]->GetVertex(5);
    EXPECT_NEAR(v.tex.x, 2.0f / 8, 1e-5f);
    EXPECT_NEAR(v.tex.y, 2.0f / 8, 1e-5f);

    // A wrong count: no answer, and the surface uses (s, t).
    Set(t, &CKvoNurbsTextureCoordinate::SetControlPoint, std::vector<sKvoPoint2>{{0, 0}, {9, 9}, {9, 9}});
    EXPECT_FALSE(t->GetTexCoord(0.5, 0.5, out));
    // The surface is rebuilt in a frame after its texture node changed, and the strips are then
    // taken anew.
    sw.w.Frame();
    strips = Strips(s);
    ASSERT_EQ(strips.size(), 8u);
    // Any use of the refused net would show here through its nines.
    EXPECT_NEAR(strips[1]->GetVertex(5).tex.x, 2.0f / 8, 1e-5f);
    // The test kept its own reference because it goes on changing the node after giving it to the
    // surface.
    t->UnRef();
}

TEST(NurbsSurfaceInterpolator, PositionAndNormalAtFractions)
{
    auto* interpolator = new CKvoNurbsSurfaceInterpolator;
    interpolator->SetUDimension(2);
    interpolator->SetVDimension(2);
    interpolator->SetUOrder(2);
    interpolator->SetVOrder(2);
    auto* c = new CKvoCoordinate;
    // u runs along x and v along z, each from 0 to 2, so the middle of the patch is (1, 0, 1).
    Set(c, &CKvoCoordinate::SetPoint, std::vector<point3>{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}});
    interpolator->SetControlPoint(c);
    CNamedEventLog log;
    log.Listen(interpolator, "position_changed");
    log.Listen(interpolator, "normal_changed");
    CKvoClassMember* fraction = interpolator->GetClass()->FindClassMember("set_fraction");
    // Here the fraction is a pair, one part per direction, so CallMethod must be given the address
    // of an sKvoPoint2 and not of a float.
    sKvoPoint2 f(0.5f, 0.5f);
    interpolator->CallMethod(fraction, &f);
    ASSERT_EQ(log.Names(), (std::vector<std::string>{"position_changed", "normal_changed"}));
    EXPECT_EQ(log.events[0].components, (std::vector<float>{1, 0, 1}));
    // Perpendicular to the patch in the y = 0 plane.
    EXPECT_NEAR(std::fabs(log.events[1].components[1]), 1.0f, 1e-5f);
    // Each part is held to 0 .. 1 on its own: (1.5, -0.2) becomes (1, 0), the corner (2, 0, 0).
    f = sKvoPoint2(1.5f, -0.2f);
    interpolator->CallMethod(fraction, &f);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[2].components, (std::vector<float>{2, 0, 0}));
    // A wrong point count sends nothing.
    Set(c, &CKvoCoordinate::SetPoint, std::vector<point3>{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}});
    interpolator->CallMethod(fraction, &f);
    EXPECT_EQ(log.events.size(), 4u);
    c->UnRef();
    interpolator->UnRef();
}

} // namespace nurbs_test
