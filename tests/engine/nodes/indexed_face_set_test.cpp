// IndexedFaceSet: the face walk and its index rules, shared vertices and
// attribute splits, the binding of colours, normals and texture
// coordinates, crease-angle normals, default texture coordinates, texture
// stages, the messages, the switch to non-indexed lists and hostile input.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nodes/kvo_indexed_face_set.h"
#include "engine/nodes/kvo_multi_texture_coordinate.h"
#include "geometry_test_util.h"

namespace ifs_test {

using IFS = CKvoIndexedFaceSet;

const color3 kRed(1, 0, 0), kGreen(0, 1, 0), kBlue(0, 0, 1);

// The set comes back before it joins a world, so a test can still change its fields. The mesh is
// read only after Take. Give passes the caller's reference to the set, so the coordinate node
// needs no UnRef here.
IFS* FaceSet(const std::vector<point3>& points, std::initializer_list<int> coordIndex)
{
    auto* ifs = new IFS;
    Give(ifs, &IFS::SetCoord, MakeCoordinate(points));
    SetArray(ifs, &IFS::SetCoordIndex, coordIndex);
    return ifs;
}

// The first four points are the unit square. The fifth, at (2, 2, 0), belongs to no square corner,
// so a vertex that lands on it shows that an index was moved to the last point.
const std::vector<point3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}};

// Twice the area of every triangle of the primitive, summed.
float TriangleArea(CKvoPrimitive* p)
{
    float sum = 0;
    for (int i = 0; i < p->NumTriangles(); ++i) {
        tri t;
        p->GetTriangle(i, &t);
        // The length of the cross product is twice the area of one triangle, which is why the sum
        // is halved on return. Lengths carry no sign, so triangles that overlap or are turned over
        // add to the total instead of cancelling out.
        sum += Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).Mag();
    }
    return sum / 2;
}

// The first run has two corners and makes no triangle, yet it uses up colour 0. The run 0, 1, 2 is
// therefore face 1 and takes green. It also has no closing -1, so the end of the list must end a
// face.
TEST(IndexedFaceSet, ShortRunCountsAsAFaceForPerFaceColours)
{
    CGeometryWorld w;
    IFS* ifs = FaceSet(kSquare, {0, 1, -1, 0, 1, 2});
    ifs->SetColorPerVertex(false);
    Give(ifs, &IFS::SetColor, MakeColor({kRed, kGreen}));
    w.Take(ifs);
    auto prims = Primitives(ifs);
    ASSERT_EQ(prims.size(), 1u);
    ASSERT_TRUE(prims[0]->IsIndexed());
    ASSERT_EQ(prims[0]->GetIndices()->size(), 3u);
    // The vertices are reached through the index list because the vertex list may also hold points
    // that no face uses, here points 3 and 4.
    for (std::uint16_t i : *prims[0]->GetIndices())
        EXPECT_EQ(prims[0]->GetVertex(i).diffuse, Packed(kGreen));
    EXPECT_EQ(ifs->GetRenderFlags(), 5);
}

TEST(IndexedFaceSet, IndexPastThePointsDrawsTheLastPoint)
{
    CGeometryWorld w;
    // There are five points, so index 7 is out of range and is drawn as index 4. The face stays a
    // triangle instead of losing its corner.
    IFS* ifs = w.Take(FaceSet(kSquare, {0, 1, 7}));
    auto prims = Primitives(ifs);
    ASSERT_EQ(prims.size(), 1u);
    tri t;
    prims[0]->GetTriangle(0, &t);
    EXPECT_EQ(t.v[2], kSquare[4]);
    EXPECT_EQ(ifs->GetRenderFlags(), 0);
}

// The quad is split as a fan from its first corner, 0 1 2 and 0 2 3. With ccw off the last two
// corners of each triangle change places, which gives 0 2 1 and 0 3 2.
TEST(IndexedFaceSet, ClockwiseStoresCornersZeroTwoOne)
{
    CGeometryWorld w;
    IFS* ifs = FaceSet(kSquare, {0, 1, 2, 3});
    ifs->SetCcw(false);
    w.Take(ifs);
    auto prims = Primitives(ifs);
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(std::vector<std::uint16_t>(prims[0]->GetIndices()->begin(), prims[0]->GetIndices()->end()),
              (std::vector<std::uint16_t>{0, 2, 1, 0, 3, 2}));
}

TEST(IndexedFaceSet, DisagreeingCornerGetsAVertexOfItsOwn)
{
    CGeometryWorld w;
    IFS* ifs = FaceSet(kSquare, {0, 1, 2, -1, 0, 2, 3});
    Give(ifs, &IFS::SetColor, MakeColor({kRed, kGreen}));
    // Colour indices are matched to coordIndex entry by entry, separators included. Face 0 makes
    // points 0, 1 and 2 red. Face 1 wants green at point 0, which is already red, so that corner
    // gets the new vertex 5. Point 2 is red in both faces, and point 3 is first used by face 1, so
    // neither needs a split.
    SetArray(ifs, &IFS::SetColorIndex, {0, 0, 0, -1, 1, 0, 1});
    w.Take(ifs);
    CKvoPrimitive* p = Primitives(ifs).at(0);
    ASSERT_EQ(p->GetVertices()->size(), 6u); // five points, one split
    const auto& idx = *p->GetIndices();
    ASSERT_EQ(idx.size(), 6u);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(p->GetVertex(0).diffuse, Packed(kRed));
    EXPECT_EQ(idx[3], 5);
    EXPECT_EQ(p->GetVertex(5).diffuse, Packed(kGreen));
    EXPECT_EQ(idx[4], 2); // coordinate 2 agrees and is shared
    EXPECT_EQ(p->GetVertex(3).diffuse, Packed(kGreen));
}

TEST(IndexedFaceSet, DefaultTextureCoordinatesFollowTheLongestAxis)
{
    // The box measures 4 by 2 by 1 from the origin. Both texture axes are divided by the longest
    // side, so x runs from 0 to 1 but y only from 0 to 0.5, and a texture is not stretched. The
    // corner (4, 2, 0) gets (1, 0.5).
    const std::vector<point3> box = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0},
                                     {0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}};
    std::vector<sKvoPoint2, CKvoAllocator<sKvoPoint2>> tex;
    IFS::GenerateTexCoords(&tex, box.data(), 8);
    ASSERT_EQ(tex.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(tex[i].x, box[i].x / 4);
        EXPECT_FLOAT_EQ(tex[i].y, box[i].y / 4);
    }
    CGeometryWorld w;
    // The same rule must hold in a built mesh when the set has no texture coordinate node at all.
    IFS* ifs = w.Take(FaceSet(box, {0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(Primitives(ifs).at(0)->GetVertex(2).tex.x, 1.0f);
    EXPECT_FLOAT_EQ(Primitives(ifs).at(0)->GetVertex(2).tex.y, 0.5f);
}

TEST(IndexedFaceSet, TwoTextureCoordinatesGiveOnePrimitivePerStage)
{
    CGeometryWorld w;
    IFS* ifs = FaceSet(kSquare, {0, 1, 2, 3});
    auto* multi = new CKvoMultiTextureCoordinate;
    auto* nodes = new CKvoArray<CKvoNode*>;
    // The two nodes differ only in their scale, so the value found at point 2 tells which node a
    // stage was built from: 1 for the first and 2 for the second.
    for (float s : {1.0f, 2.0f}) {
        auto* t = new CKvoTextureCoordinate;
        SetArray(t, &CKvoTextureCoordinate::SetPoint, {sKvoPoint2(0, 0), sKvoPoint2(s, 0), sKvoPoint2(s, s), sKvoPoint2(0, s)});
        nodes->push_back(t);
        // The loop gives up its own reference once the node is in the array. The array is released
        // in the same way after multi has taken it.
        t->UnRef();
    }
    multi->SetTexCoord(nodes);
    nodes->UnRef();
    Give(ifs, &IFS::SetTexCoord, multi);
    w.Take(ifs);
    auto prims = Primitives(ifs);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0]->GetLevel(), 0);
    EXPECT_EQ(prims[1]->GetLevel(), 1);
    EXPECT_EQ(ifs->GetMesh()->GetLevelCount(), 2);
    EXPECT_FLOAT_EQ(prims[1]->GetVertex(2).tex.x, 2.0f);
    EXPECT_EQ(ifs->GetTexCoord(), multi);
}

// Two quads hinged on the edge x = 1, their normals the angle apart.
void HingeNormals(float angle, float crease, point3* a1, point3* b1)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // The first quad lies flat with the normal (0, 0, 1). The second rises from the shared edge
    // along (c, 0, s), and its cross product with (0, 1, 0) is (-s, 0, c), so the two normals are
    // exactly the given angle apart.
    const std::vector<point3> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1 + c, 0, s}, {1 + c, 1, s}};
    const int coordIndex[] = {0, 1, 2, 3, -1, 1, 4, 5, 2};
    IFS::NormalList normals;
    IFS::IntList indices;
    // ASSERT macros return from the function they stand in, so this helper has to be void and
    // hands its results out through pointers. After a failure here the caller goes on with
    // whatever its points held before.
    ASSERT_TRUE(IFS::GenerateCreaseNormals(points.data(), 6, coordIndex, 9, true, crease, &normals, &indices));
    ASSERT_EQ(indices.size(), 9u);
    // The separator is kept in the output, so the normal indices line up with coordIndex place by
    // place. Places 1 and 5 are both point 1, seen from the first and from the second quad.
    EXPECT_EQ(indices[4], -1);
    *a1 = normals.at(static_cast<std::size_t>(indices[1]));
    *b1 = normals.at(static_cast<std::size_t>(indices[5]));
}

TEST(IndexedFaceSet, CreaseAngleSmoothsOnlyGentleEdges)
{
    point3 a, b;
    // An angle of 0.3 is below the crease angle of 0.5, so both quads share one averaged normal at
    // the hinge, and it must still have unit length.
    HingeNormals(0.3f, 0.5f, &a, &b);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a.Mag(), 1.0f, 1e-5f);
    // At 0.6 the edge is sharper than the crease angle, so each quad keeps the normal of its own
    // plane.
    HingeNormals(0.6f, 0.5f, &a, &b);
    EXPECT_EQ(a, point3(0, 0, 1));
    EXPECT_EQ(b, point3(-std::sin(0.6f), 0, std::cos(0.6f)));
}

TEST(IndexedFaceSet, MessagesNameTheNodeAndDrawNothing)
{
    // The setup is a plain function pointer, so the lambdas in the table cannot capture anything.
    // Each one spoils a set that is otherwise valid, before the set joins the world.
    struct Case {
        const char* expected;
        void (*setup)(IFS*);
    };
    const Case cases[] = {
        {"Too few normal indices in IFS 'Wall'; skipping",
         [](IFS* f) {
             auto* n = new CKvoNormal;
             SetArray(n, &CKvoNormal::SetVector, {point3(0, 0, 1)});
             Give(f, &IFS::SetNormal, n);
             // The coordinate index has four entries, so two normal indices are too few. The
             // colour and texture coordinate cases below give one and three entries for the same
             // reason.
             SetArray(f, &IFS::SetNormalIndex, {0, 0});
         }},
        {"Too few color indices in IFS 'Wall'; skipping",
         [](IFS* f) {
             Give(f, &IFS::SetColor, MakeColor({kRed}));
             SetArray(f, &IFS::SetColorIndex, {0});
         }},
        {"Too few texture coordinate indices in IFS 'Wall'; skipping",
         [](IFS* f) {
             auto* t = new CKvoTextureCoordinate;
             SetArray(t, &CKvoTextureCoordinate::SetPoint, {sKvoPoint2(0, 0)});
             Give(f, &IFS::SetTexCoord, t);
             SetArray(f, &IFS::SetTexCoordIndex, {0, 0, 0});
         }},
        {"No coordinates found in IFS 'Wall'; skipping", [](IFS* f) { SetArray(f, &IFS::SetCoordIndex, {}); }},
        // An empty Coordinate has no last point to stand in for the indices.
        {"No coordinates found in IFS 'Wall'; skipping",
         [](IFS* f) { Give(f, &IFS::SetCoord, MakeCoordinate({})); }},
        {"No coordinates found in IFS 'Wall'; skipping", [](IFS* f) { f->SetCoord(nullptr); }},
    };
    for (const Case& c : cases) {
        // Each case has a world of its own, so the count of exactly one warning cannot include
        // messages from the cases before it.
        CGeometryWorld w;
        IFS* ifs = FaceSet(kSquare, {0, 1, 2, 3});
        auto* name = new CKvoString("Wall");
        ifs->SetName(name);
        name->UnRef();
        c.setup(ifs);
        w.Take(ifs);
        ASSERT_EQ(w.app.warnings.size(), 1u) << c.expected;
        EXPECT_EQ(w.app.warnings[0], c.expected);
        EXPECT_TRUE(Primitives(ifs).empty());
        EXPECT_EQ(ifs->GetTriangleCount(), 0);
        // A set that was skipped stays in the scene, and drawing a further frame must cope with it
        // having nothing to draw.
        w.Frame();
    }
}

TEST(IndexedFaceSet, LongNameIsNotCut)
{
    CGeometryWorld w;
    // The empty index list is what sets off the message. The name is far longer than a usual fixed
    // text buffer, and the whole of it must appear.
    IFS* ifs = FaceSet(kSquare, {});
    const std::string longName(5000, 'n');
    auto* name = new CKvoString(longName.c_str());
    ifs->SetName(name);
    name->UnRef();
    w.Take(ifs);
    ASSERT_EQ(w.app.warnings.size(), 1u);
    EXPECT_EQ(w.app.warnings[0], "No coordinates found in IFS '" + longName + "'; skipping");
}

TEST(IndexedFaceSet, NonConvexFaceKeepsItsNotch)
{
    // The L is a 2 by 2 square without its upper right unit square, so its area is 3.
    const std::vector<point3> l = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    // Six corners give four triangles in both modes, so the count alone cannot tell them apart.
    // The plain fan from (2, 1) has areas 0.5, 0.5, 2 and 1, which add up to 4, because its first
    // triangle lies in the notch and is covered again.
    for (bool convex : {true, false}) {
        CGeometryWorld w;
        // Starting at (2, 1), the fan's first triangle fills the notch.
        IFS* ifs = FaceSet(l, {2, 3, 4, 5, 0, 1});
        ifs->SetConvex(convex);
        w.Take(ifs);
        CKvoPrimitive* p = Primitives(ifs).at(0);
        EXPECT_EQ(p->NumTriangles(), 4);
        // The tessellated face covers exactly the L.
        if (!convex)
            EXPECT_NEAR(TriangleArea(p), 3.0f, 1e-5f);
        else
            EXPECT_GT(TriangleArea(p), 3.5f);
    }
}

// A zigzag strip of n points and its n - 2 triangles.
IFS* Strip(int n)
{
    std::vector<point3> points;
    // The height switches between 0 and 1, so three neighbouring points are never on one line and
    // no triangle of the strip is without area.
    for (int i = 0; i < n; ++i)
        points.emplace_back(static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
    auto* ifs = new IFS;
    Give(ifs, &IFS::SetCoord, MakeCoordinate(points));
    std::vector<int> index;
    for (int i = 0; i + 2 < n; ++i)
        index.insert(index.end(), {i, i + 1, i + 2, -1});
    SetArray(ifs, &IFS::SetCoordIndex, index);
    return ifs;
}

TEST(IndexedFaceSet, LargeCoordinateListsGoToSplitPlainLists)
{
    {
        // Three times 21,845 is 65,535, the largest 16-bit value, and this many points still give
        // an indexed list. One more point makes 65,538, and the set below is built from plain
        // lists.
        CGeometryWorld w;
        IFS* ifs = w.Take(Strip(21845));
        auto prims = Primitives(ifs);
        ASSERT_EQ(prims.size(), 1u);
        EXPECT_TRUE(prims[0]->IsIndexed());
    }
    CGeometryWorld w;
    IFS* ifs = w.Take(Strip(21846));
    auto prims = Primitives(ifs);
    ASSERT_EQ(prims.size(), 2u);
    // 21,844 triangles; the recording device draws 21,845 per primitive, so
    // a list is finished once it holds more than 65,235 vertices.
    EXPECT_FALSE(prims[0]->IsIndexed());
    // At 65,235 vertices the list is not yet over the limit, so one more triangle goes in and it
    // ends at 65,238. The 21,844 triangles need 65,532 vertices in all, which leaves 294 for the
    // second list.
    EXPECT_EQ(prims[0]->GetVertices()->size(), 65238u);
    EXPECT_EQ(prims[1]->GetVertices()->size(), 21844u * 3 - 65238u);
    EXPECT_EQ(ifs->GetTriangleCount(), 21844);
}

TEST(IndexedFaceSet, SplitsPastSixteenBitsFallBackToPlainLists)
{
    // Every triangle over the same three points with its own colour: each
    // corner needs a vertex of its own, far more than 16-bit indices reach.
    CGeometryWorld w;
    IFS* ifs = new IFS;
    Give(ifs, &IFS::SetCoord, MakeCoordinate({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    std::vector<int> index;
    std::vector<color3> colors;
    for (int t = 0; t < 30000; ++t) {
        index.insert(index.end(), {0, 1, 2, -1});
        // The remainder of t by 256 goes into red and the quotient, at most 117, into green. No
        // two triangles get the same colour, so no corner can be shared.
        colors.emplace_back(static_cast<float>(t % 256) / 255.0f, static_cast<float>(t / 256) / 255.0f, 0.0f);
    }
    SetArray(ifs, &IFS::SetCoordIndex, index);
    ifs->SetColorPerVertex(false);
    Give(ifs, &IFS::SetColor, MakeColor(colors));
    w.Take(ifs);
    std::size_t vertices = 0;
    for (CKvoPrimitive* p : Primitives(ifs)) {
        EXPECT_FALSE(p->IsIndexed());
        EXPECT_LE(p->GetVertices()->size(), 65536u);
        vertices += p->GetVertices()->size();
    }
    EXPECT_EQ(vertices, 90000u);
    EXPECT_EQ(ifs->GetTriangleCount(), 30000);
}

TEST(IndexedFaceSet, HostileIndexListsStayInBounds)
{
    // 301 faces around one point, short per-face lists and bad indices of
    // every kind: everything is built from entries that exist.
    std::vector<point3> points = {{0, 0, 0}};
    std::vector<int> index;
    // With the centre this makes 303 points, so the highest index used by the faces, 302, is the
    // last valid one. The largest angle is 6.02, just short of a full turn, so the fan does not
    // overlap itself.
    for (int k = 0; k <= 301; ++k) {
        const float a = 0.02f * static_cast<float>(k);
        points.emplace_back(std::cos(a), std::sin(a), 0.0f);
    }
    for (int k = 1; k <= 301; ++k)
        index.insert(index.end(), {0, k, k + 1, -1});
    // The tail holds a negative index other than -1, an index far past the points, an empty run,
    // and a last face that names one point three times and has no closing -1.
    index.insert(index.end(), {-5, 1000, 2, 3, -1, -1, 0, 0, 0});
    for (bool perVertex : {true, false}) {
        CGeometryWorld w;
        auto* ifs = new IFS;
        Give(ifs, &IFS::SetCoord, MakeCoordinate(points));
        SetArray(ifs, &IFS::SetCoordIndex, index);
        ifs->SetConvex(false);
        ifs->SetCreaseAngle(1.0f);
        Give(ifs, &IFS::SetColor, MakeColor({kRed, kBlue}));
        ifs->SetColorPerVertex(perVertex);
        ifs->SetNormalPerVertex(perVertex);
        auto* n = new CKvoNormal;
        SetArray(n, &CKvoNormal::SetVector, {point3(0, 0, 2)});
        // The per-face pass has one normal and two colours but asks for normal 7 and colour -3, in
        // lists much shorter than the number of faces. The per-vertex pass has no normal node, so
        // its normals come from the crease angle, and its colour index list is full length but
        // holds nothing except 9.
        if (!perVertex) {
            Give(ifs, &IFS::SetNormal, n);
            SetArray(ifs, &IFS::SetNormalIndex, {0, 7});
            SetArray(ifs, &IFS::SetColorIndex, {1, -3});
        } else {
            // The normal node is not handed to the set in this pass, so the reference from new has
            // to be dropped here.
            n->UnRef();
            SetArray(ifs, &IFS::SetColorIndex, std::vector<int>(index.size(), 9));
        }
        w.Take(ifs);
        CKvoPrimitive* p = Primitives(ifs).at(0);
        for (std::uint16_t i : *p->GetIndices())
            ASSERT_LT(i, p->GetVertices()->size());
        // The face 0, 0, 0 has no area and so no direction. Scaling its zero normal to unit length
        // without a check would put NaN into the vertices.
        for (const sKvoVertex& v : *p->GetVertices())
            EXPECT_TRUE(std::isfinite(v.normal.x) && std::isfinite(v.normal.y) && std::isfinite(v.normal.z));
        EXPECT_GE(ifs->GetTriangleCount(), 301);
        EXPECT_TRUE(w.app.warnings.empty());
    }
}

TEST(IndexedFaceSet, CoordinateChangeRebuildsEveryUser)
{
    CGeometryWorld w;
    auto* coord = MakeCoordinate(kSquare);
    IFS* first = new IFS;
    IFS* second = new IFS;
    for (IFS* f : {first, second}) {
        // SetCoord is called directly instead of through Give because both sets share the node,
        // and the test still needs its own reference until the loop is done.
        f->SetCoord(coord);
        SetArray(f, &IFS::SetCoordIndex, {0, 1, 2});
        w.Take(f);
    }
    coord->UnRef();
    w.Frame();
    EXPECT_EQ(first->GetTriangleCount(), 1);
    // The node is kept alive by the two sets now. The first frame has cleared their change marks,
    // so the marks tested next can come only from this new point list.
    SetArray(coord, &CKvoCoordinate::SetPoint, std::vector<point3>{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
    EXPECT_TRUE(first->IsChanged());
    EXPECT_TRUE(second->IsChanged());
    EXPECT_TRUE(first->TestStateBits(eKvoChangedCoord));
    w.Frame();
    for (IFS* f : {first, second}) {
        CKvoBoundingBox box;
        f->GetBoundingBox(&box);
        point3 lo, hi;
        box.GetMinMax(lo, hi);
        EXPECT_EQ(hi, point3(3, 3, 0));
        EXPECT_FALSE(f->IsChanged());
    }
}

TEST(IndexedFaceSet, DataNodeSettersKeepChildrenAndEvents)
{
    CGeometryWorld w;
    IFS* ifs = w.Take(FaceSet(kSquare, {0, 1, 2}));
    CKvoNode* old = nullptr;
    ifs->GetCoord(&old);
    ASSERT_NE(old, nullptr);
    // The state is cleared first, so a coordinate bit found after the next call could only have
    // been set by that call.
    ifs->ClearState();
    ifs->SetCoord(old); // the same node: nothing
    EXPECT_FALSE(ifs->TestStateBits(eKvoChangedCoord));
    auto* color = MakeColor({kRed});
    int events = 0;
    CKvoCallback* cb = ifs->AddCallback(&CKvoComposedGeometry::m_callbackcolor_changed,
                                        [](CKvoObject*, CKvoClassMember*, void*, void* user) { ++*static_cast<int*>(user); }, &events);
    ifs->SetColor(color);
    auto* replacement = MakeColor({kGreen});
    ifs->SetColor(replacement);
    EXPECT_EQ(events, 2);
    EXPECT_TRUE(ifs->TestStateBits(eKvoChangedColor));
    // The replaced node must no longer name the set as a parent. It can still be read because the
    // test holds its own reference until the end.
    EXPECT_TRUE(color->GetParents()->empty());
    EXPECT_EQ(replacement->GetParents()->size(), 1u);
    // The callback writes to a local variable of this test, so it is taken off while that variable
    // still exists.
    ifs->RemoveCallback(&CKvoComposedGeometry::m_callbackcolor_changed, cb);
    color->UnRef();
    replacement->UnRef();
    w.Frame();
    EXPECT_EQ(Primitives(ifs).at(0)->GetVertex(0).diffuse, Packed(kGreen));
}

} // namespace ifs_test
