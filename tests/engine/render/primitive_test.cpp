// The primitive's side of its device buffer, and its bounding box.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/render/kvo_primitive.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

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
    CKvoPrimitive p(device, eKvoTriangleList, false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"CreateVertexBuffer"}));
    log.Clear();
    p.AddVertex(sKvoVertex(point3(0, 0, 0), point3(0, 0, 1)));
    EXPECT_TRUE(log.lines.empty()); // an append alone does not reach the buffer
    EXPECT_EQ(p.BufferVertices(device), 0);
    p.SetDiffuseColor(0xFF00FF00u);
    p.SetDiffuseColor(0xFF00FF00u); // unchanged: still an update
    p.Scale(2);
    p.Render(device);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Buffer.BufferVertices", "Buffer.Update", "Buffer.Update",
                                                   "Buffer.Update", "Buffer.Render"}));
    EXPECT_EQ(p.GetVertex(0).diffuse, 0xFF00FF00u);
}

TEST_F(PrimitiveFixture, WithoutABufferUpdatesReportFailure)
{
    CTestApplication bare; // no graphics object
    CRecordingDevice other(&bare, &log);
    CKvoPrimitive p(&other, eKvoTriangleFan, false);
    EXPECT_EQ(p.GetBuffer(), nullptr);
    EXPECT_EQ(p.UpdatePrimitive(), 1);
    EXPECT_EQ(p.BufferVertices(&other), 1);
    p.Render(&other); // draws nothing
}

TEST_F(PrimitiveFixture, BoundingBoxes)
{
    CKvoPrimitive empty(device, eKvoTriangleList, false);
    CKvoBoundingBox box;
    empty.GetBoundingBox(&box);
    for (const point3& p : box.m_points)
        EXPECT_EQ(p, point3(0, 0, 0));

    CKvoUnlitPrimitive points(device, eKvoPointList, false);
    const sKvoUnlitVertex v[2] = {sKvoUnlitVertex(1, 2, 3), sKvoUnlitVertex(-1, 0, 5)};
    points.AddUnlitVertices(2, v);
    points.GetBoundingBox(&box);
    EXPECT_EQ(box.m_points[0], point3(-1, 0, 3));
    EXPECT_EQ(box.m_points[1], point3(1, 0, 3));
    EXPECT_EQ(box.m_points[2], point3(-1, 2, 3));
    EXPECT_EQ(box.m_points[3], point3(-1, 0, 5));
}

TEST_F(PrimitiveFixture, IndicesAreSixteenBits)
{
    CKvoPrimitive p(device, eKvoTriangleList, true);
    EXPECT_TRUE(p.ValidIndex(0));
    EXPECT_TRUE(p.ValidIndex(65535));
    EXPECT_FALSE(p.ValidIndex(65536));
    EXPECT_FALSE(p.ValidIndex(-1));
}

TEST_F(PrimitiveFixture, UnlitPrimitivesKeepTheirOwnColourAndNeverUpdateTheBuffer)
{
    CKvoUnlitPrimitive line(device, eKvoPolyLine, false);
    const sKvoUnlitVertex v[2] = {sKvoUnlitVertex(0, 0, 0), sKvoUnlitVertex(1, 0, 0)};
    line.AddUnlitVertices(2, v);
    log.Clear();
    line.SetDiffuseColor(0xFF0000FFu);
    EXPECT_EQ(line.GetUnlitVertex(1).diffuse, 0xFF0000FFu);
    // With the stored colour again, the vertices are not rewritten.
    line.SetUnlitVertex(1, sKvoUnlitVertex(point3(1, 0, 0), sKvoPoint2(0, 0), 0xFFFFFFFFu));
    line.SetDiffuseColor(0xFF0000FFu);
    EXPECT_EQ(line.GetUnlitVertex(1).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(line.BufferVertices(device), 0);
    EXPECT_EQ(line.UpdatePrimitive(), 0);
    EXPECT_FALSE(line.IsLit());
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
