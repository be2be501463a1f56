// The unlit line and point sets and the triangle set family: runs, counts,
// colours, orientation, splits, bad indices and rebuilds on change.
#include <gtest/gtest.h>

#include "engine/nodes/kvo_line_sets.h"
#include "engine/nodes/kvo_triangle_sets.h"
#include "geometry_test_util.h"

namespace line_triangle_test {

// The heights repeat as 0, 1, 4, 2, 2, 4, 1, so no three neighbouring points are on one line and
// triangles made from them have an area. The x value is the point's number, so each point differs
// from the others.
std::vector<point3> Points(int n)
{
    std::vector<point3> p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(static_cast<float>(i), static_cast<float>((i % 7) * (i % 7) % 7), 0.0f);
    return p;
}

// The number i is written in base 256 over red, green and blue, so colours do not repeat within
// the sizes used here. Number 40000 is 156 * 256 + 64, which gives red 64/255 and green 156/255.
std::vector<color3> Colors(int n)
{
    std::vector<color3> c;
    for (int i = 0; i < n; ++i)
        c.emplace_back(static_cast<float>(i % 256) / 255.0f, static_cast<float>((i / 256) % 256) / 255.0f,
                       static_cast<float>(i / 65536) / 255.0f);
    return c;
}

// Gives the vertex count of each primitive in order, empty ones included. The cast is unchecked,
// so g must be a geometry that builds unlit primitives.
std::vector<std::size_t> UnlitSizes(CKvoGeometry* g)
{
    std::vector<std::size_t> sizes;
    for (CKvoPrimitive* p : Primitives(g))
        sizes.push_back(static_cast<CKvoUnlitPrimitive*>(p)->GetUnlitVertices()->size());
    return sizes;
}

TEST(LineSets, IndexedLinesFollowTheRunsAndColourPerLine)
{
    CGeometryWorld w;
    auto* lines = new CKvoIndexedLineSet;
    Give(lines, &CKvoUnlitGeometry::SetCoord, MakeCoordinate(Points(5)));
    const std::vector<color3> colors = Colors(3);
    Give(lines, &CKvoUnlitGeometry::SetColor, MakeColor(colors));
    lines->SetColorPerVertex(false);
    // The two separators in a row enclose an empty run. It still gets a primitive with no vertices
    // and still uses up colour 1, so the run 3, 4 takes colour 2. The last run needs no closing
    // -1.
    SetArray(lines, &CKvoIndexedLineSet::SetCoordIndex, {0, 1, 2, -1, -1, 3, 4});
    w.Take(lines);
    EXPECT_EQ(UnlitSizes(lines), (std::vector<std::size_t>{3, 0, 2}));
    auto prims = Primitives(lines);
    EXPECT_EQ(static_cast<CKvoUnlitPrimitive*>(prims[0])->GetUnlitVertex(2).diffuse, Packed(colors[0]));
    EXPECT_EQ(static_cast<CKvoUnlitPrimitive*>(prims[2])->GetUnlitVertex(0).diffuse, Packed(colors[2]));
    EXPECT_FALSE(prims[0]->IsLit());
}

TEST(LineSets, IndexedLinesSkipVerticesOutsideThePoints)
{
    CGeometryWorld w;
    auto* lines = new CKvoIndexedLineSet;
    Give(lines, &CKvoUnlitGeometry::SetCoord, MakeCoordinate(Points(3)));
    Give(lines, &CKvoUnlitGeometry::SetColor, MakeColor(Colors(1)));
    // With three points, 9 and -4 are both out of range and are left out, so the line runs through
    // points 0, 2 and 1. The -4 does not end the run as -1 would, since there is still one
    // primitive.
    SetArray(lines, &CKvoIndexedLineSet::SetCoordIndex, {0, 9, -4, 2, 1});
    SetArray(lines, &CKvoIndexedLineSet::SetColorIndex, {0});
    w.Take(lines);
    EXPECT_EQ(UnlitSizes(lines), (std::vector<std::size_t>{3}));
    auto* p = static_cast<CKvoUnlitPrimitive*>(Primitives(lines).at(0));
    EXPECT_EQ(p->GetUnlitVertex(1).position, Points(3)[2]);
    // Vertices past the end of the short colour index list stay white.
    EXPECT_EQ(p->GetUnlitVertex(2).diffuse, 0xFFFFFFFFu);
}

// Each count takes the next points in turn, and the last one is cut to what is left: with 4
// points, counts of 2 and 3 give 2 and 2. Points beyond the counts are not drawn. A zero or
// negative count gives an empty primitive and uses no points, so the 4 after them still gets all
// four.
TEST(LineSets, LineCountsTakeConsecutivePoints)
{
    struct Case {
        int points;
        std::vector<int> counts;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {5, {2, 3}, {2, 3}}, {4, {2, 3}, {2, 2}}, {6, {2}, {2}}, {4, {0, -2, 4}, {0, 0, 4}}, {3, {}, {}}};
    for (const Case& c : cases) {
        CGeometryWorld w;
        auto* lines = new CKvoLineSet;
        Give(lines, &CKvoUnlitGeometry::SetCoord, MakeCoordinate(Points(c.points)));
        SetArray(lines, &CKvoLineSet::SetLineCount, c.counts);
        w.Take(lines);
        EXPECT_EQ(UnlitSizes(lines), c.sizes);
    }
}

TEST(LineSets, PointSetSplitsIntoListsOf32768)
{
    CGeometryWorld w;
    auto* points = new CKvoPointSet;
    const std::vector<color3> colors = Colors(70000);
    Give(points, &CKvoUnlitGeometry::SetCoord, MakeCoordinate(Points(70000)));
    Give(points, &CKvoUnlitGeometry::SetColor, MakeColor(colors));
    w.Take(points);
    // 70,000 is two full lists of 32,768 and a rest of 4,464.
    EXPECT_EQ(UnlitSizes(points), (std::vector<std::size_t>{32768, 32768, 4464}));
    auto* second = static_cast<CKvoUnlitPrimitive*>(Primitives(points).at(1));
    // Point 40,000 is at place 7,232 of the second list. Its colour shows that the colours carry
    // on across the split instead of starting again with each list.
    EXPECT_EQ(second->GetUnlitVertex(40000 - 32768).diffuse, Packed(colors[40000]));
    EXPECT_EQ(second->GetPrimitiveType(), eKvoPointList);
}

TEST(LineSets, ChangedCoordinatesRebuildTheLines)
{
    CGeometryWorld w;
    auto* lines = new CKvoLineSet;
    auto* coord = MakeCoordinate(Points(4));
    // The node is set directly and the test keeps its reference, because its points are changed
    // further down.
    lines->SetCoord(coord);
    SetArray(lines, &CKvoLineSet::SetLineCount, {4});
    w.Take(lines);
    w.Frame();
    // The line count is still 4 but there are now only two points, so the rebuilt line is cut to
    // two vertices.
    SetArray(coord, &CKvoCoordinate::SetPoint, Points(2));
    EXPECT_TRUE(lines->TestStateBits(1024));
    w.Frame();
    EXPECT_EQ(UnlitSizes(lines), (std::vector<std::size_t>{2}));
    int events = 0;
    CKvoCallback* cb = lines->AddCallback(&CKvoLineSet::m_callbacklineCount_changed,
                                          [](CKvoObject*, CKvoClassMember*, void*, void* u) { ++*static_cast<int*>(u); },
                                          &events);
    // The new counts must send one event for the whole list, not one for each entry. Counts of 1
    // are too short for a line but still give a primitive each.
    SetArray(lines, &CKvoLineSet::SetLineCount, {1, 1});
    EXPECT_EQ(events, 1);
    w.Frame();
    EXPECT_EQ(UnlitSizes(lines), (std::vector<std::size_t>{1, 1}));
    lines->RemoveCallback(&CKvoLineSet::m_callbacklineCount_changed, cb);
    coord->UnRef();
}

// Copies the index list of the first primitive into a standard vector so it can be compared with a
// literal. If the geometry has no primitive, at throws and the test fails.
std::vector<std::uint16_t> Indices(CKvoGeometry* g)
{
    auto* list = Primitives(g).at(0)->GetIndices();
    return std::vector<std::uint16_t>(list->begin(), list->end());
}

TEST(TriangleSets, IndexedTrianglesTakeCompleteTriples)
{
    for (bool ccw : {true, false}) {
        CGeometryWorld w;
        auto* set = new CKvoIndexedTriangleSet;
        Give(set, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(5)));
        // Seven indices are two triples and a spare, and the spare 4 is dropped. With ccw off the
        // last two corners of each triple change places, so 2, 1, 3 becomes 2, 3, 1.
        SetArray(set, &CKvoIndexedTriangleSet::SetIndex, {0, 1, 2, 2, 1, 3, 4});
        set->SetCcw(ccw);
        w.Take(set);
        EXPECT_EQ(Indices(set), ccw ? (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3})
                                    : (std::vector<std::uint16_t>{0, 2, 1, 2, 3, 1}));
        // The set has no colour node, so its vertices must be opaque white.
        for (const sKvoVertex& v : *Primitives(set).at(0)->GetVertices())
            EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    }
}

TEST(TriangleSets, IndexedTrianglesOutsideThePointsAreLeftOut)
{
    CGeometryWorld w;
    auto* set = new CKvoIndexedTriangleSet;
    Give(set, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(3)));
    Give(set, &CKvoComposedGeometry::SetColor, MakeColor({color3(1, 0, 0), color3(0, 1, 0)}));
    // A triple is dropped as a whole when one of its indices is bad: 5 is past the three points,
    // -1 is negative, and 70000 does not even fit a 16-bit index. Here -1 takes a place in its
    // triple and is not a separator, otherwise the later triples would be read out of step.
    SetArray(set, &CKvoIndexedTriangleSet::SetIndex, {0, 1, 5, 0, -1, 2, 0, 1, 2, 70000, 1, 2});
    w.Take(set);
    EXPECT_EQ(Indices(set), (std::vector<std::uint16_t>{0, 1, 2}));
    CKvoPrimitive* p = Primitives(set).at(0);
    EXPECT_EQ(p->GetVertex(1).diffuse, Packed(color3(0, 1, 0)));
    // There are two colours for three points, so the third vertex has none of its own and stays
    // white.
    EXPECT_EQ(p->GetVertex(2).diffuse, 0xFFFFFFFFu);
}

TEST(TriangleSets, PlainTrianglesFansAndStrips)
{
    CGeometryWorld w;
    auto* triangles = new CKvoTriangleSet;
    // Seven points make two triangles, and the seventh point is left over.
    Give(triangles, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(7)));
    w.Take(triangles);
    EXPECT_EQ(triangles->GetTriangleCount(), 2);

    auto* fans = new CKvoTriangleFanSet;
    Give(fans, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(6)));
    // The first fan takes three of the six points, so the second wants four but gets the three
    // that remain.
    SetArray(fans, &CKvoTriangleFanSet::SetFanCount, {3, 4});
    w.Take(fans);
    auto prims = Primitives(fans);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0]->GetVertices()->size(), 3u);
    EXPECT_EQ(prims[1]->GetVertices()->size(), 3u);
    EXPECT_EQ(prims[1]->GetPrimitiveType(), eKvoTriangleFan);

    auto* strips = new CKvoTriangleStripSet;
    Give(strips, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(6)));
    w.Take(strips);
    // Without strip counts the set still gets a mesh, just one with no primitives in it. That
    // differs from having no mesh.
    ASSERT_NE(strips->GetMesh(), nullptr);
    EXPECT_TRUE(Primitives(strips).empty());
    w.Frame();
    // A set whose mesh came out empty builds when it is given counts.
    SetArray(strips, &CKvoTriangleStripSet::SetStripCount, {4});
    w.Frame();
    ASSERT_EQ(Primitives(strips).size(), 1u);
    EXPECT_EQ(Primitives(strips)[0]->GetPrimitiveType(), eKvoTriangleStrip);
    // A strip of four points has 4 - 2 = 2 triangles.
    EXPECT_EQ(strips->GetTriangleCount(), 2);
}

TEST(TriangleSets, NewFanCountSendsItsEventAndRebuilds)
{
    CGeometryWorld w;
    auto* fans = new CKvoTriangleFanSet;
    Give(fans, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(6)));
    SetArray(fans, &CKvoTriangleFanSet::SetFanCount, {6});
    w.Take(fans);
    w.Frame();
    int events = 0;
    CKvoCallback* cb = fans->AddCallback(&CKvoTriangleFanSet::m_callbackfanCount_changed,
                                         [](CKvoObject*, CKvoClassMember*, void*, void* u) { ++*static_cast<int*>(u); },
                                         &events);
    // One fan of six points becomes two fans of three, so the triangle count falls from 4 to 2,
    // while a single event is sent for the whole list.
    SetArray(fans, &CKvoTriangleFanSet::SetFanCount, {3, 3});
    EXPECT_EQ(events, 1);
    w.Frame();
    EXPECT_EQ(Primitives(fans).size(), 2u);
    EXPECT_EQ(fans->GetTriangleCount(), 2);
    fans->RemoveCallback(&CKvoTriangleFanSet::m_callbackfanCount_changed, cb);

    auto* set = new CKvoIndexedTriangleSet;
    Give(set, &CKvoComposedGeometry::SetCoord, MakeCoordinate(Points(4)));
    SetArray(set, &CKvoIndexedTriangleSet::SetIndex, {0, 1, 2});
    w.Take(set);
    w.Frame();
    // The frame before this has already built the set with one triangle, so the second triangle
    // can appear only if the new index list causes a rebuild.
    SetArray(set, &CKvoIndexedTriangleSet::SetIndex, {0, 1, 2, 1, 3, 2});
    EXPECT_TRUE(set->TestStateBits(eKvoChangedIndex));
    w.Frame();
    EXPECT_EQ(set->GetTriangleCount(), 2);
}

} // namespace line_triangle_test

namespace line_triangle_test {

TEST(LineSets, PerVertexColoursFollowTheCoordinateIndices)
{
    CGeometryWorld w;
    auto* lines = new CKvoIndexedLineSet;
    Give(lines, &CKvoUnlitGeometry::SetCoord, MakeCoordinate(Points(3)));
    const std::vector<color3> colors = Colors(3);
    Give(lines, &CKvoUnlitGeometry::SetColor, MakeColor(colors));
    // There is no colour index list, so the coordinate indices pick the colours as well. The first
    // vertex is point 2 and takes colour 2. Colours handed out in drawing order would have given
    // it colour 0.
    SetArray(lines, &CKvoIndexedLineSet::SetCoordIndex, {2, 0, 1});
    w.Take(lines);
    auto* p = static_cast<CKvoUnlitPrimitive*>(Primitives(lines).at(0));
    EXPECT_EQ(p->GetUnlitVertex(0).diffuse, Packed(colors[2]));
    EXPECT_EQ(p->GetUnlitVertex(1).diffuse, Packed(colors[0]));
    EXPECT_EQ(lines->GetRenderFlags(), 0);
}

} // namespace line_triangle_test
