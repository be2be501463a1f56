// The primitive's side of its device buffer, and its bounding box.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_render_object.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

// Exercises primitives one at a time on a recording device. The logged lines show which operations
// reach the device buffer and in what order, while the other tests check geometry worked out from
// the vertices: boxes, winding, normals, crease splits, picks and fans made from face lists. SetUp
// installs the graphics object, then the device, and clears the log last, so expected lines start
// with the test's own actions. Tests clear the log again before a step they want to see alone.
struct PrimitiveFixture : ::testing::Test {
    void SetUp() override
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log);
        app.SetDevice(device);
        log.Clear();
    }
    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
};

TEST_F(PrimitiveFixture, TheBufferIsMadeAtConstructionAndToldOfChanges)
{
    CKvoTriangleList p(device, false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"CreateVertexBuffer"}));
    log.Clear();
    p.AddVertex(sKvoVertex(point3(0, 0, 0), point3(0, 0, 1)));
    EXPECT_TRUE(log.lines.empty()); // an append alone does not reach the buffer
    // Zero means success here; the test without a buffer expects 1 from the same call.
    EXPECT_EQ(p.BufferVertices(device), 0);
    p.SetDiffuseColor(0xFF00FF00u);
    // Each colour call and the scaling cause one update, even when the colour stays the same,
    // which gives the three Buffer.Update lines expected below.
    p.SetDiffuseColor(0xFF00FF00u); // unchanged: still an update
    p.Scale(2);
    p.Render(device);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Buffer.BufferVertices", "Buffer.Update", "Buffer.Update",
                                                   "Buffer.Update", "Buffer.Render"}));
    EXPECT_EQ(p.GetVertex(0).diffuse, 0xFF00FF00u);
}

TEST_F(PrimitiveFixture, WithoutABufferUpdatesReportFailure)
{
    // The buffer comes from the application's graphics object, so a primitive made under this
    // application has none. Updates must then return 1, and Render must cope with the null buffer.
    CTestApplication bare; // no graphics object
    CRecordingDevice other(&bare, &log);
    CKvoTriangleFan p(&other, false);
    EXPECT_EQ(p.GetBuffer(), nullptr);
    EXPECT_EQ(p.UpdatePrimitive(), 1);
    EXPECT_EQ(p.BufferVertices(&other), 1);
    p.Render(&other); // draws nothing
}

TEST_F(PrimitiveFixture, BoundingBoxes)
{
    CKvoTriangleList empty(device, false);
    CKvoBoundingBox box;
    empty.GetBoundingBox(&box);
    for (const point3& p : box.m_points)
        EXPECT_EQ(p, point3(0, 0, 0));

    CKvoPointList points(device, false);
    const sKvoUnlitVertex v[2] = {sKvoUnlitVertex(1, 2, 3), sKvoUnlitVertex(-1, 0, 5)};
    points.AddUnlitVertices(2, v);
    points.GetBoundingBox(&box);
    // The points (1, 2, 3) and (-1, 0, 5) give a minimum of (-1, 0, 3) and a maximum of (1, 2, 5).
    // Corner 0 is the minimum, and corners 1, 2 and 3 each take the maximum of one axis: x, y,
    // then z.
    EXPECT_EQ(box.m_points[0], point3(-1, 0, 3));
    EXPECT_EQ(box.m_points[1], point3(1, 0, 3));
    EXPECT_EQ(box.m_points[2], point3(-1, 2, 3));
    EXPECT_EQ(box.m_points[3], point3(-1, 0, 5));
}

TEST_F(PrimitiveFixture, IndicesAreSixteenBits)
{
    CKvoTriangleList p(device, true);
    EXPECT_TRUE(p.ValidIndex(0));
    // The list is empty, so the check concerns what fits in 16 bits, not which vertices exist.
    // 65536 would need a seventeenth bit.
    EXPECT_TRUE(p.ValidIndex(65535));
    EXPECT_FALSE(p.ValidIndex(65536));
    EXPECT_FALSE(p.ValidIndex(-1));
}

TEST_F(PrimitiveFixture, UnlitPrimitivesKeepTheirOwnColourAndNeverUpdateTheBuffer)
{
    CKvoPolyLine line(device, false);
    const sKvoUnlitVertex v[2] = {sKvoUnlitVertex(0, 0, 0), sKvoUnlitVertex(1, 0, 0)};
    line.AddUnlitVertices(2, v);
    log.Clear();
    line.SetDiffuseColor(0xFF0000FFu);
    EXPECT_EQ(line.GetUnlitVertex(1).diffuse, 0xFF0000FFu);
    // With the stored colour again, the vertices are not rewritten.
    line.SetUnlitVertex(1, sKvoUnlitVertex(point3(1, 0, 0), sKvoPoint2(0, 0), 0xFFFFFFFFu));
    // The colour equals the stored one, so the call returns without touching the vertices and the
    // white set by hand survives. Lit primitives differ: there a repeated colour still updates the
    // buffer.
    line.SetDiffuseColor(0xFF0000FFu);
    EXPECT_EQ(line.GetUnlitVertex(1).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(line.BufferVertices(device), 0);
    // Success without any buffer call, as the empty log confirms; 0 here does not mean that
    // something was sent.
    EXPECT_EQ(line.UpdatePrimitive(), 0);
    EXPECT_FALSE(line.IsLit());
    EXPECT_TRUE(log.lines.empty());
}


TEST_F(PrimitiveFixture, IndexRangeAndEmptyBox)
{
    CKvoTriangleList p(device, false);
    EXPECT_TRUE(p.ValidIndex(65535));
    EXPECT_FALSE(p.ValidIndex(65536));
    EXPECT_FALSE(p.ValidIndex(-1));
    CKvoBoundingBox box;
    p.GetBoundingBox(&box);
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    EXPECT_EQ(mn, point3(0, 0, 0));
    EXPECT_EQ(mx, point3(0, 0, 0));

    CKvoPointList points(device, false);
    sKvoUnlitVertex pts[] = {sKvoUnlitVertex(1, 2, 3), sKvoUnlitVertex(-1, 0, 5)};
    points.AddUnlitVertices(2, pts);
    points.GetBoundingBox(&box);
    EXPECT_EQ(box.m_points[0], point3(-1, 0, 3));
    box.GetMinMax(mn, mx);
    EXPECT_EQ(mx - mn, point3(2, 2, 2));
    // The segment runs through the middle of the box, x = 0 and y = 1, but points form no
    // triangles, so there is no hit and the null list is never needed.
    EXPECT_FALSE(points.TestPick(point3(0, 1, 0), point3(0, 1, 10), nullptr));
}

TEST_F(PrimitiveFixture, StripsAndFansWindAndReverse)
{
    CKvoTriangleStrip strip(device, false);
    for (int i = 0; i < 4; ++i)
        strip.AddVertex(sKvoVertex(point3(float(i), float(i % 2), 0)));
    tri t;
    // Triangle 1 covers vertices 1, 2 and 3 but comes back as 1, 3, 2. Odd triangles swap their
    // last two corners so that the whole strip faces one way, here -z.
    strip.GetTriangle(1, &t);
    EXPECT_EQ(t.v[0], point3(1, 1, 0));
    EXPECT_EQ(t.v[1], point3(3, 1, 0));
    EXPECT_EQ(t.v[2], point3(2, 0, 0));
    strip.GenerateBackfaces(device);
    auto* back = strip.GetBackFaces();
    ASSERT_NE(back, nullptr);
    // Swapping the vertices in pairs turns the strip around: its first triangle, 1, 0, 3, faces +z
    // where the front's 0, 1, 2 faces -z.
    const float order[] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back->GetVertex(i).position.x, order[i]);

    CKvoTriangleFan fan(device, false);
    for (int i = 0; i < 5; ++i)
        fan.AddVertex(sKvoVertex(point3(std::cos(i * 0.5f), std::sin(i * 0.5f), 0)));
    fan.GenerateNormals(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(fan.GetVertex(i).normal.z, 1.0f, 1e-5f);
    fan.GenerateBackfaces(device);
    // Vertex 0 is the hub shared by all triangles and has to stay first; reversing only the rim
    // flips the facing.
    const int fanOrder[] = {0, 4, 3, 2, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fan.GetBackFaces()->GetVertex(i).position, fan.GetVertex(fanOrder[i]).position);
    EXPECT_EQ(CKvoTriangleFan(device, false).NumTriangles(), 0);
}

TEST_F(PrimitiveFixture, CreaseAngleSplitsSharpEdgesOnly)
{
    for (float crease : {0.5f, 2.0f}) {
        CKvoIndexedTriangleList p(device);
        // Two triangles over the edge (0,0,0)-(1,0,0), one in z = 0, one in y = 0.
        p.AddVertex(sKvoVertex(point3(0, 0, 0)));
        p.AddVertex(sKvoVertex(point3(1, 0, 0)));
        p.AddVertex(sKvoVertex(point3(0, 1, 0)));
        p.AddVertex(sKvoVertex(point3(0, 0, 1)));
        // The first triangle faces +z and the second +y, a quarter turn or about 1.57 radians
        // apart. A crease of 0.5 splits shared vertices 0 and 1, making 4 + 2 = 6, while 2.0
        // leaves the 4 shared.
        const std::uint16_t idx[] = {0, 1, 2, 1, 0, 3};
        p.AddIndices(6, idx);
        p.GenerateNormals(crease);
        EXPECT_EQ(p.GetVertices()->size(), crease < 1 ? 6u : 4u) << crease;
    }
    // A list that already holds 65,536 vertices has no index left for a
    // split copy: the sharp edge keeps shared vertices.
    CKvoIndexedTriangleList full(device);
    for (const point3& v : {point3(0, 0, 0), point3(1, 0, 0), point3(0, 1, 0), point3(0, 0, 1)})
        full.AddVertex(sKvoVertex(v));
    // The filler vertices are not used by any index; they only fill the list so that a split copy
    // would need index 65536, which 16 bits cannot hold.
    full.GetVertices()->resize(65536, sKvoVertex(point3(5, 5, 5)));
    const std::uint16_t idx[] = {0, 1, 2, 1, 0, 3};
    full.AddIndices(6, idx);
    full.GenerateNormals(0.5f);
    EXPECT_EQ(full.GetVertices()->size(), 65536u);
}

TEST_F(PrimitiveFixture, PickHitsFromThePlaneButNotFromBehind)
{
    CKvoTriangleList p(device, false);
    p.AddVertex(sKvoVertex(point3(-1, -1, 0)));
    p.AddVertex(sKvoVertex(point3(1, -1, 0)));
    p.AddVertex(sKvoVertex(point3(0, 1, 0)));
    sKvoRenderGraphPickList list;
    EXPECT_TRUE(p.TestPick(point3(0, 0, 0), point3(0, 0, -1), &list));
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_EQ(list.hits[0].normal, point3(0, 0, 1));
    EXPECT_FALSE(p.TestPick(point3(0, 0, -1), point3(0, 0, 1), &list));
    // The centre is 0.5 in front of the plane, within the radius of 1. The list still holds the
    // earlier pick, so only the return value is checked.
    EXPECT_TRUE(p.SphereCollide(point3(0, 0, 0.5f), 1.0f, &list));
}

TEST_F(PrimitiveFixture, FaceListCornersTakeAttributesFromTheFaceEnd)
{
    static const point3 coords[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    static const sKvoPoint2 tex[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The -1 closes the face, which is why four corners take five entries in both index arrays.
    static const std::int32_t coordIndex[] = {0, 1, 2, 3, -1};
    static const std::int32_t texIndex[] = {0, 1, 2, 3, -1};
    sKvoIndexedFaceList list{};
    list.coordCount = 4;
    list.coords = KvoRegisterFaceData(coords);
    list.texCoordCount = 4;
    list.texCoords = KvoRegisterFaceData(tex);
    list.coordIndexCount = 5;
    list.coordIndices = KvoRegisterFaceData(coordIndex);
    list.texCoordIndexCount = 5;
    list.texCoordIndices = KvoRegisterFaceData(texIndex);
    auto* mesh = new CKvoMesh;
    mesh->AddFaceList(device, &list, 0);
    ASSERT_EQ(mesh->GetPrimitives()->size(), 1u);
    CKvoPrimitive* fan = mesh->GetPrimitives()->front();
    for (int k = 0; k < 4; ++k) {
        // Texture coordinates run backwards through the face: fan vertex 0 gets (0, 1) from the
        // last corner and vertex 3 gets (0, 0) from the first.
        EXPECT_EQ(fan->GetVertex(k).tex.x, tex[3 - k].x);
        EXPECT_EQ(fan->GetVertex(k).tex.y, tex[3 - k].y);
    }
    // A fan of four corners has 4 - 2 = 2 triangles. The +z normal checked next is the facing of
    // the corners in coordIndex order.
    EXPECT_EQ(mesh->NumTriangles(), 2);
    EXPECT_NEAR(fan->GetVertex(0).normal.z, 1.0f, 1e-5f);
    mesh->UnRef();
}

} // namespace
