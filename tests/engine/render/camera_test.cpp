// The camera: projections for the viewport's shape, the frustum, pick rays,
// the view matrix and the headlight, against a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/render/kvo_camera.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

struct CameraFixture : ::testing::Test {
    void SetUp() override
    {
        // The graphics object goes in before any camera is made, because a camera built without
        // one has no headlight.
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        Use(800, 600);
    }
    // A device whose window has the size (no viewport at 32 pixels or less).
    void Use(int w, int h)
    {
        // Each call replaces both device and camera, so settings made on an earlier camera are
        // gone afterwards and pointers to it must not be kept.
        device = new CRecordingDevice(&app, &log, w, h);
        app.SetDevice(device);
        // The 5 is the light index that later appears in the log as SetLight(5).
        camera = std::make_unique<CKvoCamera>(&app, 5, true);
        // Drops whatever the setup logged, so tests can count just the calls they cause.
        log.Clear();
    }
    void TearDown() override { camera.reset(); }

    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    std::unique_ptr<CKvoCamera> camera;
};

// x, y and depth of a view-space point after the projection.
point3 Project(const matrix4& p, const point3& v)
{
    // The point is a row vector, so each result is a dot product with one column, and elements 12
    // to 14 add the offset.
    float x = v.x * p.m[0] + v.y * p.m[4] + v.z * p.m[8] + p.m[12];
    float y = v.x * p.m[1] + v.y * p.m[5] + v.z * p.m[9] + p.m[13];
    float z = v.x * p.m[2] + v.y * p.m[6] + v.z * p.m[10] + p.m[14];
    // For the perspective matrix w is the view depth z, as m[11] is 1 and m[15] is 0. A point at
    // depth 0 would divide by zero.
    float w = v.x * p.m[3] + v.y * p.m[7] + v.z * p.m[11] + p.m[15];
    return point3(x / w, y / w, z / w);
}

TEST_F(CameraFixture, PerspectiveKeepsTheFieldOfViewOnTheSmallerSide)
{
    struct Case {
        int w, h;
        double tanX, tanY; // expected half-extent tangents
    };
    // Tangent of half the default field of view, about 0.414. At 800x600 the height is the smaller
    // side and keeps it, while the width gets 0.414 * 800 / 600, about 0.552.
    const double t = std::tan(0.785398006439209 / 2);
    const Case cases[] = {{800, 600, t * 800 / 600, t}, {600, 800, t, t * 800 / 600}, {512, 512, t, t}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Use(c.w, c.h);
        camera->SetProjectionMatrix(device);
        ASSERT_EQ(log.Starting("SetProjectionMatrix").size(), 1u);
        const matrix4& p = device->projection;
        EXPECT_NEAR(p.m[0], 1 / c.tanX, 1e-5);
        EXPECT_NEAR(p.m[5], 1 / c.tanY, 1e-5);
        // far / (far - near) with near 0.5 and far 4000. Together with m[14] it gives depth (z -
        // 0.5) * 4000 / 3999.5 / z.
        EXPECT_NEAR(p.m[10], 4000 / 3999.5, 1e-6);
        EXPECT_EQ(p.m[11], 1.0f);
        EXPECT_NEAR(p.m[14], -0.5 * 4000 / 3999.5, 1e-6);
        // The elements not checked above must be exactly zero.
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15})
            EXPECT_EQ(p.m[i], 0.0f) << "element " << i;
        // The near plane gives depth 0, the far plane 1, and the edges of the
        // field of view the edges of the picture.
        EXPECT_NEAR(Project(p, point3(0, 0, 0.5f)).z, 0, 1e-5);
        EXPECT_NEAR(Project(p, point3(0, 0, 4000)).z, 1, 1e-5);
        // At depth 10 the edge of the view lies at 10 times the tangent, so this point must land
        // on (1, 1).
        point3 corner = Project(p, point3(float(c.tanX * 10), float(c.tanY * 10), 10));
        EXPECT_NEAR(corner.x, 1, 1e-5);
        EXPECT_NEAR(corner.y, 1, 1e-5);
        // The frustum has the same extent: just inside and just outside the
        // top-right edge.
        const CKvoFrustum& f = camera->GetFrustum();
        // ClassifyPoint returns 0 for a point inside. The points lie one percent inside and
        // outside the edge at depth 10, and right and top are tested apart so that one wrong plane
        // cannot hide behind the other.
        EXPECT_EQ(f.ClassifyPoint(point3(float(c.tanX * 9.9), float(c.tanY * 9.9), 10)), 0);
        EXPECT_NE(f.ClassifyPoint(point3(float(c.tanX * 10.1), 0, 10)), 0);
        EXPECT_NE(f.ClassifyPoint(point3(0, float(c.tanY * 10.1), 10)), 0);
    }
}

TEST_F(CameraFixture, DegenerateSettingsSendNothing)
{
    struct Case {
        const char* name;
        // Takes the whole fixture, since a case may call Use and so replace the device and camera.
        std::function<void(CameraFixture&)> setUp;
    };
    const Case cases[] = {
        {"window of 32 pixels: no viewport", [](CameraFixture& f) { f.Use(32, 600); }},
        {"zero-sized viewport", [](CameraFixture& f) { f.device->GetViewport()->HandleSize(0, 0); }},
        {"near equal to far", [](CameraFixture& f) {
             // The distances need not be identical to be refused: a gap of 0.005 already counts as
             // none.
             f.camera->SetNearDistance(10);
             f.camera->SetFarDistance(10.005);
         }},
        {"field of view near 0", [](CameraFixture& f) { f.camera->SetFieldOfView(0.015f); }},
        {"orthographic, no width", [](CameraFixture& f) {
             // Here the width is 0.00005, small but not zero, and is refused as well.
             f.camera->SetOrthographic(true);
             f.camera->SetOrthoParams(1, 1.00005f, -1, 1, -1, 1);
         }},
        {"orthographic, no depth", [](CameraFixture& f) {
             f.camera->SetOrthographic(true);
             f.camera->SetOrthoParams(-1, 1, -1, 1, 2, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh camera, so the settings of the previous one cannot cause
        // the result.
        Use(800, 600);
        c.setUp(*this);
        // Calls made while preparing the case must not count.
        log.Clear();
        camera->SetProjectionMatrix(device);
        EXPECT_TRUE(log.Starting("SetProjectionMatrix").empty());
        EXPECT_TRUE(log.Starting("SetOrthoProjection").empty());
    }
}

TEST_F(CameraFixture, OrthographicVolumeWidensToTheViewportShape)
{
    struct Case {
        int w, h;
        float expected[6];
    };
    const float third = 4.0f / 3.0f;
    // The depth range is negated and swapped on its way to the device: -1 to 2 is sent as -2 to 1.
    // At 800x600 the x range grows by 4/3, at 600x800 the y range does, and a square viewport
    // changes neither.
    const Case cases[] = {{800, 600, {-third, third, -1, 1, -2, 1}}, {600, 800, {-1, 1, -third, third, -2, 1}},
                          {400, 400, {-1, 1, -1, 1, -2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        Use(c.w, c.h);
        camera->SetOrthographic(true);
        camera->SetOrthoParams(-1, 1, -1, 1, -1, 2);
        camera->SetProjectionMatrix(device);
        ASSERT_EQ(log.Starting("SetOrthoProjection").size(), 1u);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(device->ortho[i], c.expected[i], 1e-5) << i;
        // The stored parameters stay as given.
        float params[6];
        // Widening applies to what is sent only; if it were stored, each further projection would
        // widen the volume again.
        EXPECT_TRUE(camera->GetOrthoParams(params));
        EXPECT_EQ(params[0], -1.0f);
        EXPECT_EQ(params[3], 1.0f);
    }
}

TEST_F(CameraFixture, PickRaysRunThroughThePixel)
{
    camera->SetPosition(point3(1, 2, 3));
    camera->SetProjectionMatrix(device);
    // The tangents come from the matrix just sent, so the projection has to be set before this
    // line.
    const float tx = 1 / device->projection.m[0], ty = 1 / device->projection.m[5];
    struct Case {
        int x, y;
        float u, v; // expected tangents right and up
    };
    // Pixel y grows downward while v grows upward, so pixel (0, 0) is the top left with u = -tx
    // and v = +ty.
    const Case cases[] = {{400, 300, 0, 0}, {0, 0, -tx, ty}, {800, 600, tx, -ty}, {800, 0, tx, ty}, {0, 600, -tx, -ty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        point3 start, end;
        camera->GetPickRay(device, c.x, c.y, &start, &end);
        // The ray starts on the near plane, 0.5 ahead of the camera, and ends on the far plane at
        // 4000. Pixel (0, 0) starts at about (1 - 0.276, 2 + 0.207, 3.5).
        EXPECT_NEAR(start.x, 1 + 0.5f * c.u, 1e-4);
        EXPECT_NEAR(start.y, 2 + 0.5f * c.v, 1e-4);
        EXPECT_NEAR(start.z, 3.5f, 1e-4);
        // At 4000 units a tiny rounding error in the direction becomes a visible offset, hence the
        // wider tolerance.
        EXPECT_NEAR(end.x, 1 + 4000 * c.u, 0.5);
        EXPECT_NEAR(end.y, 2 + 4000 * c.v, 0.5);
        EXPECT_NEAR(end.z, 4003, 0.5);
    }
    // A camera looking along +x has its right vector along -z.
    camera->SetOrientation(point3(1, 0, 0), point3(0, 1, 0));
    point3 start, end;
    // The middle of the right edge: the near distance now adds to x, and the sideways part is
    // subtracted from z.
    camera->GetPickRay(device, 800, 300, &start, &end);
    EXPECT_NEAR(start.x, 1.5f, 1e-4);
    EXPECT_NEAR(start.z, 3 - 0.5f * tx, 1e-4);
}

TEST_F(CameraFixture, OrthographicPickRaysUseTheStoredVolume)
{
    camera->SetPosition(point3(5, 5, 5)); // an orthographic camera ignores it
    camera->SetOrthographic(true);
    camera->SetOrthoParams(-2, 2, -1, 1, -1, 1);
    point3 start, end;
    camera->GetPickRay(device, 0, 0, &start, &end);
    EXPECT_NEAR(start.x, -2, 1e-4);
    EXPECT_NEAR(start.y, 1, 1e-4);
    // The ray's ends are fixed far out along z and do not come from the volume's depth range of -1
    // to 1.
    EXPECT_FLOAT_EQ(start.z, -1e10f);
    EXPECT_FLOAT_EQ(end.z, 1e10f);
    // Three quarters across and down: x = -2 + 4 * 0.75 = 1 and y = 1 - 2 * 0.75 = -0.5. The
    // volume is not widened to the window's shape here.
    camera->GetPickRay(device, 600, 450, &start, &end);
    EXPECT_NEAR(start.x, 1, 1e-4);
    EXPECT_NEAR(start.y, -0.5f, 1e-4);
}

TEST_F(CameraFixture, SetToDeviceSendsHeadlightViewAndProjectionInOrder)
{
    camera->SetPosition(point3(1, 2, 3));
    camera->SetToDevice(device);
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "SetLight(5)");
    EXPECT_EQ(log.lines[1], "SetLightEnable(5,1)");
    // rfind at position 0 tests for a prefix; the matrix values are checked on the device instead.
    EXPECT_EQ(log.lines[2].rfind("SetViewMatrix", 0), 0u);
    EXPECT_EQ(log.lines[3].rfind("SetProjectionMatrix", 0), 0u);
    // An unrotated camera gives an identity rotation, with the negated position in the last row.
    const matrix4 expected(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(device->view.m[i], expected.m[i]) << i;

    // The cast holds because the fixture installed the recording graphics, whose lights are of
    // this type.
    auto* light = static_cast<CRecordingLight*>(camera->GetHeadlight());
    EXPECT_EQ(light->diffuse.r, 1.0f);
    EXPECT_EQ(light->specular.g, 1.0f);
    // The headlight takes its position and direction from the camera.
    EXPECT_EQ(light->position.z, 3.0f);
    EXPECT_EQ(light->direction.z, 1.0f);

    // Switched off, the headlight is sent black and disabled.
    camera->SetHeadlightOn(false);
    log.Clear();
    camera->SetToDevice(device);
    EXPECT_EQ(light->diffuse.r, 0.0f);
    EXPECT_EQ(light->diffuse.b, 0.0f);
    EXPECT_TRUE(log.Has("SetLightEnable(5,0)"));
    EXPECT_EQ(device->ActiveLightCount(), 0);
}

TEST_F(CameraFixture, OrientationIsStoredNormalised)
{
    // Lengths 5 and 2 must both come back as 1.
    camera->SetOrientation(point3(0, 0, 5), point3(0, 2, 0));
    point3 d, u;
    camera->GetOrientation(&d, &u);
    EXPECT_FLOAT_EQ(d.z, 1);
    EXPECT_FLOAT_EQ(u.y, 1);
    // A zero vector stays zero instead of becoming not-a-number.
    camera->SetOrientation(point3(0, 0, 0), point3(0, 1, 0));
    camera->GetOrientation(&d, &u);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
}

TEST_F(CameraFixture, OrthographicCameraLooksFromTheOriginAlongZ)
{
    // Position and orientation are set to values that would show in the matrix, so the identity
    // below proves that both are ignored.
    camera->SetPosition(point3(4, 5, 6));
    camera->SetOrientation(point3(1, 0, 0), point3(0, 0, 1));
    camera->SetOrthographic(true);
    matrix4 m = camera->GetMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], matrix4::Identity.m[i]) << i;
}

TEST_F(CameraFixture, CameraWithoutGraphicsHasNoHeadlight)
{
    // No graphics object is set on this application, so the camera cannot create a light even
    // though it is built with the same last argument as the fixture's.
    CTestApplication bare;
    CKvoCamera c(&bare, 0, true);
    EXPECT_EQ(c.GetHeadlight(), nullptr);
    c.SetToDevice(device); // sends view and projection only
    EXPECT_TRUE(log.Starting("SetLight").empty());
    EXPECT_EQ(log.Starting("SetViewMatrix").size(), 1u);
}

} // namespace
