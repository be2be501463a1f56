// The Background and Fog nodes in a world layer: binding, the clear colour of
// the bound Background, its spheres and panorama pictures, and the device
// fog the bound Fog configures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_string_array.h"
#include "engine/render/kvo_camera.h"
#include "engine/nodes/kvo_background.h"
#include "engine/nodes/kvo_fog.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/engine/host/navigation_test_app.h"
#include "tests/engine/render/image_files.h"

namespace {

// Puts Background and Fog nodes into the layer of a CSizedWorld and checks what they make of their
// fields, both on the nodes and in the device calls that the app records as text. The usual path
// is Add, setters, Realize, then Frame, which runs the update traversal and renders. Realize binds
// the first node of a kind, so the order of the Add calls decides which one is in force. Binding
// and plain getters can be checked straight after a setter, while spheres, device fog and pictures
// are checked after a Frame has followed the change.
struct BackgroundFog : ::testing::Test {
    void SetUp() override { app.world = new CSizedWorld(&app, nullptr); }
    CKvoGroup* Layer() { return app.world->GetLayer(); }
    // The parent's reference keeps the node alive once the creation reference is dropped, so the
    // pointer returned is borrowed and callers must not release it.
    template <class T>
    T* Add(CKvoGroup* parent)
    {
        auto* node = new T;
        parent->AddChild(node);
        node->UnRef();
        return node;
    }
    void Frame()
    {
        CKvoUpdateVisitor visitor;
        app.world->Traverse(&visitor);
        // Cleared between the traversal and the drawing, so the log holds the calls of this Render
        // alone and a line left from an earlier frame cannot satisfy a check.
        app.log.Clear();
        app.world->Render(app.GetDevice());
    }
    CKvoRenderGraph* Graph() { return app.world->GetRenderGraph(app.world->GetLayer()->GetRenderGraphIndex()); }

    CNavigationApp app;
};

// The caller owns the one reference of the new array and drops it after handing the array to a
// setter.
CKvoArray<color3>* Colors(std::initializer_list<color3> colors)
{
    auto* a = new CKvoArray<color3>;
    for (const color3& c : colors)
        a->push_back(c);
    return a;
}

TEST_F(BackgroundFog, TheBoundBackgroundClearsTheFrameToItsLastSkyColour)
{
    auto* first = Add<CKvoBackground>(Layer());
    auto* second = Add<CKvoBackground>(Layer());
    CKvoArray<color3>* sky = Colors({color3(1, 0, 0), color3(0.2f, 0.4f, 0.6f)});
    second->SetSkyColor(sky);
    sky->UnRef();
    app.world->Realize();
    // The first realized is bound; the default sky is one black colour.
    EXPECT_TRUE(first->IsBound());
    EXPECT_FALSE(second->IsBound());
    EXPECT_EQ(app.world->GetBackground(), first);
    EXPECT_TRUE(first->IsPlainColor());
    Frame();
    // The third value is the packed colour, alpha first, so opaque black reads ff000000.
    EXPECT_TRUE(app.log.Has("Clear(1,1,ff000000,1)"));

    // Binding takes effect at once: the world answers the new Background before any frame has run.
    second->SetBind(true);
    EXPECT_EQ(app.world->GetBackground(), second);
    // Two sky colours are enough to make it not plain, even though no sky angle was given.
    EXPECT_FALSE(second->IsPlainColor());
    Frame();
    // 0.2, 0.4, 0.6 scaled by 255 and rounded.
    EXPECT_TRUE(app.log.Has("Clear(1,1,ff336699,1)"));
    // An empty sky is black.
    auto* none = new CKvoArray<color3>;
    second->SetSkyColor(none);
    none->UnRef();
    // Read straight from the field, with no frame in between. An empty list has no last colour to
    // take, and the fallback is still opaque.
    EXPECT_EQ(second->GetBackgroundColor().MakeDWord(), 0xFF000000u);
}

TEST_F(BackgroundFog, BackgroundSettersSendTheirEvents)
{
    auto* background = Add<CKvoBackground>(Layer());
    std::vector<std::string> sent;
    // The callbacks are attached before any field is set. The lambda captures nothing and reaches
    // the list through the user pointer.
    for (const char* name : {"topUrl_changed", "groundColor_changed"})
        background->AddCallback(
            background->GetClass()->FindClassMember(name),
            [](CKvoObject*, CKvoClassMember* member, void*, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(member->m_name);
            },
            &sent);
    CKvoArray<CKvoString*>* urls = KvoMakeStringArray({"sky.png"});
    background->SetTopUrl(urls);
    urls->UnRef();
    CKvoArray<color3>* ground = Colors({color3(0, 1, 0)});
    background->SetGroundColor(ground);
    ground->UnRef();
    // Comparing the whole list also catches an event sent twice or in the wrong order.
    EXPECT_EQ(sent, (std::vector<std::string>{"topUrl_changed", "groundColor_changed"}));
    // A single ground colour keeps the background plain.
    EXPECT_TRUE(background->IsPlainColor());
}

TEST_F(BackgroundFog, FogTypesAndRanges)
{
    // The code is checked in every row, the device values only in active ones. The first row shows
    // that code and activity are separate: LINEAR is code 0, yet a range of 0 leaves the fog off.
    // The last two have a range but an unknown type, code 3, and stay off as well.
    struct Case {
        const char* type;
        float range;
        bool active;
        int code;
    } cases[] = {
        {"LINEAR", 0, false, 0},            // the default range: no fog
        {"LINEAR", 10, true, 0},
        {"EXPONENTIAL", 10, true, 1},
        {"EXPONENTIALSQUARED", 10, true, 2},
        {"linear", 10, false, 3},           // compared exactly
        {"FOG", 10, false, 3},
    };
    auto* fog = Add<CKvoFog>(Layer());
    app.world->Realize();
    ASSERT_TRUE(fog->IsBound());
    auto* device = static_cast<CRecordingFog*>(fog->GetDeviceFog());
    // The device fog exists from realization on, while the range is still 0. The same object is
    // then expected in the graph in every active case, so changing type or range must not replace
    // it.
    ASSERT_NE(device, nullptr);
    for (const Case& c : cases) {
        auto* type = new CKvoString(c.type);
        fog->SetFogType(type);
        type->UnRef();
        fog->SetVisibilityRange(c.range);
        Frame();
        EXPECT_EQ(CKvoFog::GetFogCode(fog->GetFogType()), c.code) << c.type;
        EXPECT_EQ(fog->IsFogActive(), c.active) << c.type << " " << c.range;
        EXPECT_EQ(Graph()->GetFog(), c.active ? device : nullptr) << c.type;
        if (c.active) {
            // The fog code serves directly as the mode of the device fog.
            EXPECT_EQ(device->mode, c.code);
            EXPECT_FLOAT_EQ(device->end, 10.0f);
            // The density is 2 divided by the range, here 2 / 10, and is filled in for the linear
            // type too.
            EXPECT_FLOAT_EQ(device->density, 0.2f);
            EXPECT_TRUE(app.log.Has("EnableFog(1)"));
        }
    }
}

// The fog takes the scale of the Transform above it: 10 * 2 gives an end of 20, and the density
// follows the scaled range, 2 / 20 = 0.1. Only one frame runs, so the scale has to reach the fog
// in the same traversal that configures it.
TEST_F(BackgroundFog, AScaledPlaceScalesTheFogRangeFromTheFirstFrame)
{
    auto* transform = Add<CKvoTransform>(Layer());
    transform->SetScale(point3(2, 2, 2));
    auto* fog = Add<CKvoFog>(transform);
    fog->SetColor(color3(0.5f, 0.5f, 0.5f));
    fog->SetVisibilityRange(10);
    app.world->Realize();
    Frame();
    auto* device = static_cast<CRecordingFog*>(fog->GetDeviceFog());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(fog->IsFogActive());
    EXPECT_FLOAT_EQ(device->end, 20.0f);
    EXPECT_FLOAT_EQ(device->density, 0.1f);
    EXPECT_EQ(device->color.r, 0.5f);
}

TEST_F(BackgroundFog, AnUnboundFogWaitsForItsBinding)
{
    auto* first = Add<CKvoFog>(Layer());
    auto* second = Add<CKvoFog>(Layer());
    second->SetVisibilityRange(5);
    app.world->Realize();
    Frame();
    EXPECT_FALSE(second->IsFogActive());
    // The first fog is the bound one and its default range is 0, so the graph gets none. The range
    // of 5 on the second must not leak in.
    EXPECT_EQ(Graph()->GetFog(), nullptr);
    second->SetBind(true);
    // Binding the second unbinds the first immediately, without a frame.
    EXPECT_FALSE(first->IsBound());
    Frame();
    EXPECT_TRUE(second->IsFogActive());
    EXPECT_EQ(Graph()->GetFog(), second->GetDeviceFog());
    // Unbinding goes back to the first, which has no range.
    second->SetBind(false);
    Frame();
    EXPECT_EQ(app.world->GetFog(), first);
    EXPECT_EQ(Graph()->GetFog(), nullptr);
}

} // namespace

namespace {

// Like Colors, this hands its one reference to the caller.
CKvoArray<float>* Angles(std::initializer_list<float> angles)
{
    auto* a = new CKvoArray<float>;
    for (float f : angles)
        a->push_back(f);
    return a;
}

// A sphere needs one angle fewer than it has colours, because the first colour sits at the pole
// without an angle. Three sky colours with two angles fit; the single ground colour has no angle
// and gives no ground sphere.
TEST_F(BackgroundFog, SkyAndGroundSpheresAreBuiltOnlyForMatchingColourAndAngleCounts)
{
    auto* bg = Add<CKvoBackground>(Layer());
    CKvoArray<color3>* sky = Colors({color3(0, 0, 1), color3(0, 1, 0), color3(1, 0, 0)});
    CKvoArray<float>* two = Angles({0.5f, 1.5707963f});
    bg->SetSkyColor(sky);
    bg->SetSkyAngle(two);
    CKvoArray<color3>* oneGround = Colors({color3(0.5f, 0.5f, 0.5f)});
    bg->SetGroundColor(oneGround);
    app.world->Realize();
    Frame();
    ASSERT_NE(bg->GetSkyMesh(), nullptr);
    EXPECT_EQ(bg->GetGroundMesh(), nullptr);
    CKvoPrimitive* p = bg->GetSkyMesh()->GetPrimitives()->front();
    // 324 vertices are 18 rings of 18. The 1782 indices are 594 triangles, which fits 18 in the
    // band at the pole, where one ring is a single point, plus 16 bands of 36.
    EXPECT_EQ(p->GetVertices()->size(), 324u);
    EXPECT_EQ(p->GetIndices()->size(), 1782u);
    // The zenith ring has the first colour; the last ring the last.
    EXPECT_EQ(p->GetVertex(0).diffuse, 0xFF0000FFu);
    // Vertex 17 * 18 = 306 is the first one of the last ring.
    EXPECT_EQ(p->GetVertex(17 * 18).diffuse, 0xFFFF0000u);
    // The pole ring coincides; the last ring lies on the horizon.
    EXPECT_FLOAT_EQ(p->GetVertex(5).position.y, 1.4143136f);
    EXPECT_NEAR(p->GetVertex(17 * 18).position.y, 0.0f, 1e-5f);
    // The frame clears to the last sky colour.
    EXPECT_TRUE(app.log.Has("Clear(1,1,ffff0000,1)"));

    // Three angles for three colours: no sphere, the last colour only clears.
    CKvoArray<float>* three = Angles({0.5f, 1.0f, 1.5f});
    bg->SetSkyAngle(three);
    // The mesh built earlier must go away in the frame after the counts stop matching; it may not
    // linger with the old colours.
    Frame();
    EXPECT_EQ(bg->GetSkyMesh(), nullptr);
    // Two ground colours and one angle build the ground sphere, from the
    // nadir up.
    CKvoArray<color3>* ground = Colors({color3(0, 0, 0), color3(1, 1, 1)});
    CKvoArray<float>* one = Angles({1.5707963f});
    bg->SetGroundColor(ground);
    bg->SetGroundAngle(one);
    Frame();
    ASSERT_NE(bg->GetGroundMesh(), nullptr);
    CKvoPrimitive* g = bg->GetGroundMesh()->GetPrimitives()->front();
    // The ground radius is about 0.0001 smaller than the 1.4143136 of the sky, so the ground
    // sphere lies just inside the sky sphere. The negative height shows that its first ring is at
    // the bottom.
    EXPECT_FLOAT_EQ(g->GetVertex(0).position.y, -1.4142135f);
    EXPECT_EQ(g->GetVertex(0).diffuse, 0xFF000000u);
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{sky, two, oneGround, three, ground, one})
        o->UnRef();
}

// Runs without a world or a device: the sphere is built with a null first argument and coloured by
// a direct call.
TEST(BackgroundSphere, RingsTakeTheColourInterpolatedAtTheirAngle)
{
    // Ring k lies at k / 17 of the last angle: ring 8 at 8 / 17 between the
    // keys 0 and 1.
    CKvoMesh* mesh = CKvoBackground::BuildSphere(nullptr, 1.0f, 1.0f, true);
    // One angle for two colours: black is at angle 0 and white at 1, the last angle of the sphere.
    auto* angles = new CKvoArray<float>;
    angles->push_back(1.0f);
    auto* colors = new CKvoArray<color3>;
    colors->push_back(color3(0, 0, 0));
    colors->push_back(color3(1, 1, 1));
    CKvoBackground::ColorSphere(mesh, angles, colors, true);
    const std::uint32_t c = mesh->GetPrimitives()->front()->GetVertex(8 * 18 + 3).diffuse;
    // Black to white gives equal channels, so the low byte is enough. 8 / 17 * 255 is about 120;
    // the expected value is cut to an integer, not rounded as the clear colour is.
    EXPECT_EQ(c & 0xFF, static_cast<std::uint32_t>(8.0f / 17.0f * 255.0f));
    mesh->UnRef();
    angles->UnRef();
    colors->UnRef();
}

} // namespace

namespace {

// A folder of pictures for the panorama, removed with the object.
struct PanoramaFiles {
    PanoramaFiles()
    {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/zorv-panorama-XXXXXX";
        if (mkdtemp(pattern))
            dir = pattern;
    }
    ~PanoramaFiles() { std::filesystem::remove_all(dir); }
    // A 2 x 2 RGB PNG (or grey with alpha when alpha is set).
    std::string Png(const std::string& name, bool alpha = false) const
    {
        const std::string p = dir + "/" + name;
        // Each grey pixel is a pair of value and alpha, and the alphas 255, 128, 255 and 0 cover
        // opaque, partial and clear. The RGB picture needs 2 * 2 * 3 = 12 bytes.
        if (alpha)
            imagefiles::WritePng(p, 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 255, 20, 128, 30, 255, 40, 0});
        else
            imagefiles::WritePng(p, 2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<unsigned char>(12, 200));
        return p;
    }
    std::string dir;
};

TEST_F(BackgroundFog, PanoramaPicturesLoadByFaceAndDrawAfterTheSpheres)
{
    PanoramaFiles files;
    // Set before Realize because the pictures are loaded there: the textures are checked right
    // after it, with no frame run yet.
    static_cast<CRecordingGraphics*>(app.GetGraphics())->readsPictures = true;
    auto* bg = Add<CKvoBackground>(Layer());
    CKvoArray<CKvoString*>* front = KvoMakeStringArray({files.Png("front.png").c_str()});
    CKvoArray<CKvoString*>* top = KvoMakeStringArray({files.Png("top.png", true).c_str()});
    // An empty first url asks for nothing.
    CKvoArray<CKvoString*>* back = KvoMakeStringArray({"", files.Png("back.png").c_str()});
    bg->SetFrontUrl(front);
    bg->SetTopUrl(top);
    bg->SetBackUrl(back);
    app.world->Realize();
    EXPECT_NE(bg->GetPanoramaTexture(CKvoBackground::eFront), nullptr);
    EXPECT_NE(bg->GetPanoramaTexture(CKvoBackground::eTop), nullptr);
    // The second url names a real picture, but it is not tried as a substitute for the empty first
    // one.
    EXPECT_EQ(bg->GetPanoramaTexture(CKvoBackground::eBack), nullptr);
    EXPECT_EQ(bg->GetPanoramaTexture(CKvoBackground::eLeft), nullptr);
    // The face meshes are shared by the Backgrounds of a device.
    auto* other = Add<CKvoBackground>(Layer());
    // Realizing the world again brings in the Background added since the first call.
    app.world->Realize();
    // All six faces have a mesh, although only two have a picture.
    for (int face = 0; face < 6; ++face) {
        ASSERT_NE(bg->GetPanoramaFace(face), nullptr) << face;
        EXPECT_EQ(bg->GetPanoramaFace(face), other->GetPanoramaFace(face)) << face;
    }
    CKvoPrimitive* quad = bg->GetPanoramaFace(CKvoBackground::eFront)->GetPrimitives()->front();
    ASSERT_EQ(quad->GetVertices()->size(), 4u);
    EXPECT_FLOAT_EQ(quad->GetVertex(0).position.z, -1.0f);
    EXPECT_FLOAT_EQ(quad->GetVertex(0).tex.x, 1.0f);

    Frame();
    const std::vector<std::string>& calls = app.log.lines;
    // Answers the index of the first matching line at or after from, or calls.size() when there is
    // none. A result below calls.size() therefore means the line was found.
    auto at = [&calls](const std::string& line, std::size_t from = 0) {
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i] == line)
                return i;
        return calls.size();
    };
    // Cleared first, then the two faces in face order (front before top):
    // the colour texture replaces the colour, the grey one with alpha
    // modulates and blends.
    const std::size_t clear = at("Clear(1,1,ff000000,1)");
    ASSERT_LT(clear, calls.size());
    const std::size_t firstFace = at("SetStageTexture(0,texture)", clear);
    ASSERT_LT(firstFace, calls.size());
    // The front face sets its state before blending is first switched on, which shows that it is
    // drawn without blending.
    EXPECT_LT(at("SetStageState(0,8,17)", firstFace), at("EnableAlphaBlend(1)", firstFace));
    // Both faces log the same text when they bind their texture, so the search starts one past the
    // first match; otherwise it would find the front face again.
    const std::size_t secondFace = at("SetStageTexture(0,texture)", firstFace + 1);
    ASSERT_LT(secondFace, calls.size());
    EXPECT_LT(at("SetStageState(0,8,0)", secondFace), calls.size());
    EXPECT_LT(at("EnableAlphaBlend(1)", secondFace), calls.size());
    EXPECT_LT(at("SetStageState(0,0,1)", secondFace), calls.size());

    // A url changed after realization is fetched again; an empty list
    // drops the face's picture.
    CKvoArray<CKvoString*>* left = KvoMakeStringArray({files.Png("left.png").c_str()});
    CKvoArray<CKvoString*>* none = new CKvoArray<CKvoString*>;
    bg->SetLeftUrl(left);
    bg->SetFrontUrl(none);
    // One frame handles both changes, the new left picture and the dropped front one.
    Frame();
    EXPECT_NE(bg->GetPanoramaTexture(CKvoBackground::eLeft), nullptr);
    EXPECT_EQ(bg->GetPanoramaTexture(CKvoBackground::eFront), nullptr);
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{front, top, back, left, none})
        o->UnRef();
}

TEST_F(BackgroundFog, APanoramaFileWithoutExtensionIsKnownByItsUrl)
{
    PanoramaFiles files;
    auto* bg = Add<CKvoBackground>(Layer());
    app.world->Realize();
    const std::string cached = files.Png("cachefile");
    CKvoString local(cached.c_str());
    // All cases pass the same valid PNG under a name without an extension, so only the url
    // decides. The extension is matched without regard to case, and .tif is refused even though
    // the bytes are a PNG.
    const struct {
        const char* url;
        bool loads;
    } cases[] = {{"http://example.org/sky.PNG", true}, {"http://example.org/sky", false},
                 {"http://example.org/sky.tif", false}};
    for (const auto& c : cases) {
        CKvoString url(c.url);
        // Called directly, as the end of a download would, so nothing is fetched from the urls.
        CKvoTextureData* data = bg->OnPanoramaLoaded(&url, &local, CKvoBackground::eBottom);
        EXPECT_EQ(data != nullptr, c.loads) << c.url;
        EXPECT_EQ(bg->GetPanoramaTexture(CKvoBackground::eBottom) != nullptr, c.loads) << c.url;
        // The next case starts from no picture.
        bg->LoadPanoramaTextures();
    }
}

} // namespace
