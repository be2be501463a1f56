// ElevationGrid (both builders, corner normals, the texture grid) and
// Extrusion (frames, caps, degenerate fields, splits).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nodes/kvo_elevation_grid.h"
#include "engine/nodes/kvo_extrusion.h"
#include "geometry_test_util.h"

namespace elevation_extrusion_test {

// Builds ElevationGrid and Extrusion nodes, hands them to a CGeometryWorld and checks the
// primitives that come out: their number, indices, normals, colours and extent. Fields meant for
// the first build are set before Take; a later change shows only after another w.Frame(). Grid
// does not compare the number of heights with x * z, which lets a test pass too few on purpose.
// Its result carries the creation reference, which Take is given along with the node.
CKvoElevationGrid* Grid(int x, int z, const std::vector<float>& heights)
{
    auto* g = new CKvoElevationGrid;
    g->SetXDimension(x);
    g->SetZDimension(z);
    SetArray(g, &CKvoElevationGrid::SetHeight, heights);
    return g;
}

TEST(ElevationGrid, TwoByTwoIsOneIndexedQuad)
{
    for (bool ccw : {true, false}) {
        CGeometryWorld w;
        CKvoElevationGrid* g = Grid(2, 2, {0, 0, 0, 0});
        g->SetCcw(ccw);
        w.Take(g);
        auto prims = Primitives(g);
        ASSERT_EQ(prims.size(), 1u);
        ASSERT_TRUE(prims[0]->IsIndexed());
        auto* idx = prims[0]->GetIndices();
        // Both triangles start at vertex 3, the far corner. Turning ccw off swaps the other two
        // indices of each, so 3, 0, 2 becomes 3, 2, 0 and the face points the other way.
        EXPECT_EQ(std::vector<std::uint16_t>(idx->begin(), idx->end()),
                  ccw ? (std::vector<std::uint16_t>{3, 0, 2, 3, 1, 0}) : (std::vector<std::uint16_t>{3, 2, 0, 3, 0, 1}));
        // Vertices run along x first and then along z, so vertex 1 is at (1, 0) and vertex 2 at
        // (0, 1).
        const sKvoPoint2 tex[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(prims[0]->GetVertex(i).tex.x, tex[i].x);
            EXPECT_FLOAT_EQ(prims[0]->GetVertex(i).tex.y, tex[i].y);
        }
        if (ccw)
            EXPECT_EQ(prims[0]->GetVertex(0).normal, point3(0, 1, 0));
    }
}

TEST(ElevationGrid, BigGridsTakeThePerQuadBuilder)
{
    CGeometryWorld w;
    // 128 * 127 quads give 32,512 triangles. Without shared vertices that is 97,536 vertices, more
    // than the 65,536 allowed in one primitive, so at least two are needed.
    CKvoElevationGrid* g = w.Take(Grid(129, 128, std::vector<float>(129 * 128, 0.0f)));
    auto prims = Primitives(g);
    ASSERT_GE(prims.size(), 2u);
    int triangles = 0;
    for (CKvoPrimitive* p : prims) {
        EXPECT_FALSE(p->IsIndexed());
        EXPECT_LE(p->GetVertices()->size(), 65536u);
        triangles += p->NumTriangles();
    }
    EXPECT_EQ(triangles, 2 * 128 * 127);
}

TEST(ElevationGrid, TooFewHeightsOrOneColumnDrawNothing)
{
    CGeometryWorld w;
    // The first grid has enough heights but a single column, which spans no quad. The second needs
    // 9 heights and gets 3. The third has a negative dimension, which must not be taken as a size.
    for (CKvoElevationGrid* g : {Grid(1, 5, {0, 0, 0, 0, 0}), Grid(3, 3, {0, 0, 0}), Grid(-2, 3, {0, 0, 0})}) {
        w.Take(g);
        EXPECT_TRUE(Primitives(g).empty());
        EXPECT_EQ(g->GetTriangleCount(), 0);
    }
}

TEST(ElevationGrid, FlatGridCornerNormalsPointUp)
{
    CGeometryWorld w;
    CKvoElevationGrid* g = Grid(3, 3, std::vector<float>(9, 1.0f));
    g->SetCreaseAngle(0.5f);
    g->SetColorPerVertex(false);
    Give(g, &CKvoComposedGeometry::SetColor, MakeColor({color3(1, 0, 0), color3(0, 1, 0)}));
    w.Take(g);
    auto prims = Primitives(g);
    ASSERT_EQ(prims.size(), 1u);
    for (const sKvoVertex& v : *prims[0]->GetVertices())
        EXPECT_EQ(v.normal, point3(0, 1, 0));
    // Per-quad colours, the last one repeated past the end of the list.
    EXPECT_EQ(prims[0]->GetVertex(0).diffuse, Packed(color3(1, 0, 0)));
    // Each quad has 6 vertices of its own, so vertex 18 is the first of quad 3, the last of the
    // four. Only two colours exist, and it takes the second.
    EXPECT_EQ(prims[0]->GetVertex(6 * 3).diffuse, Packed(color3(0, 1, 0)));
}

TEST(ElevationGrid, RidgeKeepsTwoNormals)
{
    CGeometryWorld w;
    // Each row of heights 0, 1, 0 rises over quad 0 and falls over quad 1. The slopes differ by
    // more than the crease angle of 0.5, so their normals are not averaged along the ridge.
    CKvoElevationGrid* g = Grid(3, 2, {0, 1, 0, 0, 1, 0});
    g->SetCreaseAngle(0.5f);
    g->SetColorPerVertex(false);
    Give(g, &CKvoComposedGeometry::SetColor, MakeColor({color3(1, 1, 1)}));
    w.Take(g);
    CKvoPrimitive* p = Primitives(g).at(0);
    // Corner 1 of quad 0 and corner 0 of quad 1 are the same ridge vertex.
    const point3 left = p->GetVertex(0).normal;  // quad 0, corner 1
    // Quad 1 starts at vertex 6, and its corner 0 comes second, hence 7.
    const point3 right = p->GetVertex(7).normal; // quad 1, corner 0
    EXPECT_NE(left, right);
    EXPECT_NEAR(left.x, -right.x, 1e-5f);
}

TEST(ElevationGrid, NewHeightsRebuild)
{
    CGeometryWorld w;
    CKvoElevationGrid* g = w.Take(Grid(2, 2, {0, 0, 0, 0}));
    // This frame builds the flat grid first, so the new height has to replace geometry and a
    // bounding box that already exist.
    w.Frame();
    SetArray(g, &CKvoElevationGrid::SetHeight, std::vector<float>{0, 0, 0, 5});
    w.Frame();
    CKvoBoundingBox box;
    g->GetBoundingBox(&box);
    point3 lo, hi;
    box.GetMinMax(lo, hi);
    EXPECT_FLOAT_EQ(hi.y, 5.0f);
}

void ExtrusionBox(CKvoGeometry* g, point3* lo, point3* hi)
{
    CKvoBoundingBox box;
    g->GetBoundingBox(&box);
    box.GetMinMax(*lo, *hi);
}

TEST(Extrusion, DefaultsGiveACappedBox)
{
    CGeometryWorld w;
    auto* e = w.Take(new CKvoExtrusion);
    point3 lo, hi;
    ExtrusionBox(e, &lo, &hi);
    EXPECT_EQ(lo, point3(-1, 0, -1));
    EXPECT_EQ(hi, point3(1, 1, 1));
    auto prims = Primitives(e);
    ASSERT_EQ(prims.size(), 3u);
    // One spine segment with four sides of two triangles each. The sides come first in the list,
    // then the begin cap, then the end cap.
    EXPECT_EQ(prims[0]->NumTriangles(), 8);
    EXPECT_EQ(prims[1]->GetPrimitiveType(), eKvoTriangleFan);
    EXPECT_EQ(prims[2]->GetPrimitiveType(), eKvoTriangleFan);
    // Four faces meet at right angles: every side position has two normals.
    EXPECT_EQ(prims[0]->GetVertices()->size(), 2u * 5u * 2u);
    // The caps face down at the start and up at the end.
    EXPECT_NEAR(prims[1]->GetVertex(0).normal.y, -1.0f, 1e-5f);
    EXPECT_NEAR(prims[2]->GetVertex(0).normal.y, 1.0f, 1e-5f);
    // Side normals point away from the spine.
    for (const sKvoVertex& v : *prims[0]->GetVertices())
        EXPECT_GT(Dot(v.normal, point3(v.position.x, 0, v.position.z)), 0.0f);
}

TEST(Extrusion, DegenerateFieldsGiveNothing)
{
    auto oneSpine = [](CKvoExtrusion* e) { SetArray(e, &CKvoExtrusion::SetSpine, {point3(0, 0, 0)}); };
    auto noScale = [](CKvoExtrusion* e) { SetArray(e, &CKvoExtrusion::SetScale, std::vector<sKvoPoint2>{}); };
    auto noOrientation = [](CKvoExtrusion* e) {
        SetArray(e, &CKvoExtrusion::SetOrientation, std::vector<sKvoRotation>{});
    };
    auto onePoint = [](CKvoExtrusion* e) { SetArray(e, &CKvoExtrusion::SetCrossSection, {sKvoPoint2(1, 1)}); };
    // The plus turns each lambda into a plain function pointer; lambdas have distinct types and
    // could not share one list otherwise.
    for (void (*setup)(CKvoExtrusion*) : {+oneSpine, +noScale, +noOrientation, +onePoint}) {
        CGeometryWorld w;
        auto* e = new CKvoExtrusion;
        setup(e);
        w.Take(e);
        EXPECT_TRUE(Primitives(e).empty());
        EXPECT_EQ(e->GetTriangleCount(), 0);
    }
}

TEST(Extrusion, DownwardSpineTurnsHalfAroundZ)
{
    auto* e = new CKvoExtrusion;
    SetArray(e, &CKvoExtrusion::SetSpine, {point3(0, 0, 0), point3(0, -1, 0)});
    CKvoExtrusion::MatrixList frames;
    // The frames are computed from the fields alone, so the node never enters a world and is
    // released by hand at the end.
    e->ComputeSpineFrames(&frames);
    ASSERT_EQ(frames.size(), 2u);
    const matrix4 expected = matrix4::AxisAngle(point3(0, 0, 1), 3.1415925f);
    // Elements 11 to 15 are left out of the comparison. Element 5 is checked again below against a
    // plain -1, independent of AxisAngle: the y axis is reversed.
    for (int k = 0; k < 11; ++k)
        EXPECT_NEAR(frames[0].m[k], expected.m[k], 1e-6f) << k;
    EXPECT_NEAR(frames[0].m[5], -1.0f, 1e-6f);
    e->UnRef();
}

TEST(Extrusion, ConcaveCapIsTessellated)
{
    // An L-shaped cross-section of area 3, closed.
    const std::vector<sKvoPoint2> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}};
    CGeometryWorld w;
    auto* e = new CKvoExtrusion;
    SetArray(e, &CKvoExtrusion::SetCrossSection, l);
    // With convex off the cap is an indexed triangle list instead of the fan that the default box
    // gets. The end cap is off, so the sides and one cap remain.
    e->SetConvex(false);
    e->SetEndCap(false);
    w.Take(e);
    auto prims = Primitives(e);
    ASSERT_EQ(prims.size(), 2u);
    CKvoPrimitive* cap = prims[1];
    EXPECT_TRUE(cap->IsIndexed());
    float area = 0;
    for (int i = 0; i < cap->NumTriangles(); ++i) {
        tri t;
        cap->GetTriangle(i, &t);
        // The areas are added without sign, so triangles that overlap or spill into the notch of
        // the L would add to the total instead of cancelling out.
        area += Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).Mag() / 2;
    }
    EXPECT_NEAR(area, 3.0f, 1e-4f);
}

TEST(Extrusion, LongSpinesSplitTheSides)
{
    CGeometryWorld w;
    // Two vertices per position (the box's corners), 70,000 in all.
    auto* e = new CKvoExtrusion;
    std::vector<point3> spine;
    for (int i = 0; i < 7000; ++i)
        spine.emplace_back(0.0f, static_cast<float>(i) * 0.01f, 0.0f);
    SetArray(e, &CKvoExtrusion::SetSpine, spine);
    // With both caps off every primitive is a piece of the sides, so the triangle total below
    // counts nothing else.
    e->SetBeginCap(false);
    e->SetEndCap(false);
    w.Take(e);
    auto prims = Primitives(e);
    ASSERT_GE(prims.size(), 2u);
    int triangles = 0;
    for (CKvoPrimitive* p : prims) {
        EXPECT_LE(p->GetVertices()->size(), 65536u);
        // Indices count from the start of their own primitive, so each piece must contain all the
        // vertices it uses.
        for (std::uint16_t i : *p->GetIndices())
            ASSERT_LT(i, p->GetVertices()->size());
        triangles += p->NumTriangles();
    }
    // 6999 segments of 4 sides and 2 triangles: the split may neither lose nor repeat the segment
    // where one piece ends and the next begins.
    EXPECT_EQ(triangles, 6999 * 8);
}

TEST(Extrusion, FlagsWaitForTheNextRebuild)
{
    CGeometryWorld w;
    auto* e = w.Take(new CKvoExtrusion);
    w.Frame();
    // The flag is stored but starts no rebuild, so the next frame still shows three primitives.
    // The new scale does start one, and that rebuild drops the begin cap.
    e->SetBeginCap(false);
    w.Frame();
    EXPECT_EQ(Primitives(e).size(), 3u);
    SetArray(e, &CKvoExtrusion::SetScale, {sKvoPoint2(2, 2)});
    w.Frame();
    EXPECT_EQ(Primitives(e).size(), 2u);
    point3 lo, hi;
    ExtrusionBox(e, &lo, &hi);
    // A single scale applies to the whole spine: the cross-section grows from 1 to 2 in x and z,
    // while the height stays 1.
    EXPECT_EQ(hi, point3(2, 1, 2));
}

} // namespace elevation_extrusion_test
