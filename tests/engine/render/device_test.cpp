// The engine side of the device: light bookkeeping, the window rectangles,
// the viewport, the texture caches and shader sources, and the factories
// when no device library answers.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/kvo_shader_source.h"
#include "engine/render/kvo_texture_cache.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

// Checks the engine's device code through a recording graphics and device, which write the calls
// they receive as text lines into one shared CCallLog. A test can therefore compare the state the
// device keeps with what was sent on. SetUp installs the graphics, then the device, and empties
// the log last, so a test body sees only the calls it causes. The log is declared before the
// application and so outlives it on destruction. The factory and option tests build their own
// application, since they start without a device.
struct DeviceFixture : ::testing::Test {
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

TEST_F(DeviceFixture, ANinthLightIsDropped)
{
    // Logical indices are sparse: light indices are never given back.
    const int indices[] = {0, 3, 9, 12, 40, 41, 100, 7};
    for (int i : indices)
        device->EnableLight(i, true);
    // The limit counts lights that are on, not index values: eight distinct indices fill it
    // although the largest is 100.
    EXPECT_EQ(device->ActiveLightCount(), 8);
    log.Clear();
    device->EnableLight(55, true);
    device->EnableLight(9, true); // already on, but the limit is reached
    // An empty log shows that both calls stopped before anything was sent, even for light 9, which
    // stays on.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(device->ActiveLightCount(), 8);
    EXPECT_FALSE(device->IsLightActive(55));

    // Switching one off makes room again.
    device->EnableLight(40, false);
    // With light 40 off the count is 7, so light 55, refused above, is now accepted and brings it
    // back to 8.
    device->EnableLight(55, true);
    EXPECT_TRUE(device->IsLightActive(55));
    EXPECT_EQ(device->ActiveLightCount(), 8);
}

TEST_F(DeviceFixture, DisablingAnUnknownLightOnlyGrowsTheFlags)
{
    device->EnableLight(2, true);
    device->EnableLight(20, false);
    // Switching off is sent on even for a light that was never on; only the count is unaffected.
    EXPECT_EQ(log.lines.back(), "SetLightEnable(20,0)");
    // Slots run from 0 to the highest index used, so index 20 gives 21 slots while light 2 alone
    // counts as on.
    EXPECT_EQ(device->ActiveLightSlots(), 21);
    EXPECT_EQ(device->ActiveLightCount(), 1);
    EXPECT_FALSE(device->IsLightActive(20));
    // Enabling twice counts once.
    device->EnableLight(2, true);
    EXPECT_EQ(device->ActiveLightCount(), 1);
}

TEST_F(DeviceFixture, LightIndicesBeyondTheBoundAreRefusedWithoutGrowingTheFlags)
{
    // A world's 4,000,000,000 arrives as an int; so do the largest ones.
    const int refused[] = {CKvoDevice::kMaxLightIndex + 1, 2000000000, 0x7fffffff,
                           static_cast<int>(4000000000u), -1};
    // As a 32-bit int, 4,000,000,000 wraps to -294,967,296, so the check needs a lower bound as
    // well as an upper one.
    for (int index : refused) {
        device->EnableLight(index, true);
        // Switching off has to be refused too, because for an accepted index it grows the flags,
        // as the test above shows.
        device->EnableLight(index, false);
    }
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(device->ActiveLightSlots(), 0);
    EXPECT_EQ(device->ActiveLightCount(), 0);
    // The bound itself is still a valid index; the first one refused is kMaxLightIndex + 1.
    device->EnableLight(CKvoDevice::kMaxLightIndex, true);
    EXPECT_TRUE(device->IsLightActive(CKvoDevice::kMaxLightIndex));
    EXPECT_EQ(device->ActiveLightCount(), 1);
}

TEST_F(DeviceFixture, ClearLightsSwitchesOffOnlyTheLightsThatAreOn)
{
    device->EnableLight(1, true);
    device->EnableLight(9, true);
    // This gives light 4 a slot whose flag is off, which ClearLights must pass over.
    device->EnableLight(4, false);
    log.Clear();
    device->ClearLights();
    // The whole log is compared, so an extra line for light 4 or an order other than ascending
    // index would fail.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"SetLightEnable(1,0)", "SetLightEnable(9,0)"}));
    EXPECT_EQ(device->ActiveLightCount(), 0);
    EXPECT_FALSE(device->IsLightActive(9));
}

TEST_F(DeviceFixture, UpdateRectanglesReportsChangedScreenRectangles)
{
    struct Case {
        const char* name;
        RECT client;
        POINT origin;
        int result;
        // The client rectangle expected after the call; it differs from the measured one when the
        // measurement is ignored.
        RECT storedClient;
    };
    const Case cases[] = {
        {"unchanged", {0, 0, 800, 600}, {0, 0}, 0, {0, 0, 800, 600}},
        {"moved", {0, 0, 800, 600}, {10, 20}, 1, {0, 0, 800, 600}},
        {"resized", {0, 0, 640, 480}, {10, 20}, 1, {0, 0, 640, 480}},
        {"32 pixels wide: kept", {0, 0, 32, 480}, {10, 20}, 0, {0, 0, 640, 480}},
        {"32 pixels high: kept", {0, 0, 640, 32}, {10, 20}, 0, {0, 0, 640, 480}},
        {"33 pixels", {0, 0, 33, 33}, {10, 20}, 1, {0, 0, 33, 33}},
    };
    // The cases share one device and must stay in order, each starting from the rectangles the
    // previous one left. The first returns 0 because the device already holds 800 by 600 at (0,
    // 0). A move alone counts as a change, while a size of 32 in either direction leaves 640 by
    // 480 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->measuredClient = c.client;
        device->measuredOrigin = c.origin;
        EXPECT_EQ(device->UpdateRectangles(), c.result);
        EXPECT_EQ(device->ClientRect().right, c.storedClient.right);
        EXPECT_EQ(device->ClientRect().bottom, c.storedClient.bottom);
    }
    EXPECT_EQ(device->ScreenRect().left, 10);
    // The screen rectangle is the client size moved to the origin: 10 + 33 = 43.
    EXPECT_EQ(device->ScreenRect().right, 43);
}

TEST_F(DeviceFixture, ViewportIsSentOnceAtCreation)
{
    device->measuredClient = RECT{0, 0, 640, 480};
    // The viewport takes its size from the stored rectangles, so they have to be updated before
    // MakeViewport.
    device->UpdateRectangles();
    device->MakeViewport();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"SetViewport(0,0,640,480,0,1)"}));
    ASSERT_NE(device->GetViewport(), nullptr);
    log.Clear();
    // Resizing the viewport changes its own numbers only: nothing is sent, and the device keeps
    // 640 by 480.
    device->GetViewport()->HandleSize(100, 50);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(device->GetViewport()->Width(), 100);
    EXPECT_EQ(device->Width(), 640);
    EXPECT_EQ(device->Height(), 480);
}

TEST_F(DeviceFixture, TexturesFromTheSameDataAreShared)
{
    // These are only distinct addresses used as cache keys, with no object behind them, so the
    // code reached here must not read through them.
    auto* a = reinterpret_cast<CKvoTextureData*>(0x1000);
    auto* b = reinterpret_cast<CKvoTextureData*>(0x2000);
    CKvoGraphics::Texture* first = FindOrCreateCachedTexture(a, device, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FindOrCreateCachedTexture(a, device, 0, 0, 0), first);
    EXPECT_NE(FindOrCreateCachedTexture(a, device, 1, 0, 0), first);
    EXPECT_NE(FindOrCreateCachedTexture(b, device, 0, 0, 0), first);
    // Four lookups made three textures: the repeated one was shared, while another third argument
    // or other data got its own entry.
    EXPECT_EQ(log.Starting("CreateTexture").size(), 3u);
    EXPECT_EQ(app.GetCachedTextures().size(), 3u);
    // The data is cached, but a lookup without a device finds nothing.
    EXPECT_EQ(FindCachedTexture(a, nullptr, 0), nullptr);

    CKvoTextureData* faces[6] = {a, b, a, b, a, b};
    CKvoGraphics::Texture* cube = FindOrCreateCachedCubeTexture(faces, device, 0, 0);
    EXPECT_EQ(FindOrCreateCachedCubeTexture(faces, device, 0, 0), cube);
    // All six faces belong to the key, so changing the last from b to a is enough to miss. The
    // lookup that follows only searches, which keeps the creation count at one.
    faces[5] = a;
    EXPECT_EQ(FindCachedCubeTexture(faces, device, 0), nullptr);
    EXPECT_EQ(log.Starting("CreateCubeTexture").size(), 1u);

    // A missing cube, face texture or device is each refused on its own.
    EXPECT_FALSE(SetCubeFaceTexture(nullptr, 0, first, device));
    EXPECT_FALSE(SetCubeFaceTexture(cube, 0, nullptr, device));
    EXPECT_FALSE(SetCubeFaceTexture(cube, 0, first, nullptr));
    EXPECT_TRUE(SetCubeFaceTexture(cube, 3, first, device));
    EXPECT_TRUE(log.Has("SetCubeFace(3)"));
}

TEST_F(DeviceFixture, ShaderSourcesByPrefixAndFilesByExtension)
{
    struct Source {
        const char* text;
        bool isSource;
        const char* compiled; // null: no shader
    };
    const Source sources[] = {{"hlsl:float4 main()", true, "float4 main()"},
                              {" \t\r\n\v\fhlsl:x", true, "x"},
                              {"cg:x", true, nullptr},
                              {"glslang:x", true, nullptr},
                              {"HLSL:x", false, nullptr},
                              {"http://example.org/a.vhl", false, nullptr},
                              {"", false, nullptr}};
    // Being a source and giving a shader are separate answers: "cg:" and "glslang:" texts are
    // recognised but yield null. Leading white space is skipped and the prefix is case-sensitive.
    for (const Source& s : sources) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(IsShaderSource(s.text), s.isSource);
        log.Clear();
        CKvoGraphics::Shader* shader = CreateShaderFromSource(nullptr, &app, s.text);
        EXPECT_EQ(shader != nullptr, s.compiled != nullptr);
        if (s.compiled) {
            // The compiler gets the text after the prefix, so white space followed by "hlsl:x" is
            // logged as "Shader.CompileSource(x)".
            EXPECT_TRUE(log.Has(std::string("Shader.CompileSource(") + s.compiled + ")"));
        }
        delete shader;
    }
    const struct {
        const char* path;
        bool loads;
    } files[] = {{"a/b/prog.vhl", true}, {"PROG.PHL", true}, {"prog.vhl.txt", false}, {"prog", false},
                 {"dir.vhl/prog", false}};
    // Only the ending of the file name counts, in either case: "PROG.PHL" loads, while
    // "prog.vhl.txt" and a ".vhl" in a folder name do not.
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        CKvoGraphics::Shader* shader = CreateShaderFromFile(nullptr, &app, f.path);
        EXPECT_EQ(shader != nullptr, f.loads);
        delete shader;
    }
}

TEST(DeviceFactories, AnswerNullWithoutAPlatformOrLibrary)
{
    CTestApplication app;
    // The application has no platform yet, so the factories must cope with that as well as with a
    // null application further down.
    EXPECT_EQ(CKvoDevice::CreateDevice(nullptr, &app), nullptr);
    EXPECT_EQ(CKvoGraphics::CreateGraphics(&app), nullptr);
    EXPECT_EQ(CKvoDevice::CreateDevice(nullptr, nullptr), nullptr);
    // Now a platform object exists but its library cannot be loaded; each factory has to answer
    // null rather than call into it.
    app.SetPlatform(new CKvoPlatform(&app, "/nonexistent/folder/libzorvdx8.so"));
    EXPECT_FALSE(app.GetPlatform()->IsLoaded());
    EXPECT_EQ(CKvoDevice::CreateDevice(nullptr, &app), nullptr);
    EXPECT_EQ(CKvoGraphics::CreateGraphics(&app), nullptr);
    EXPECT_EQ(app.GetPlatform()->CreateInput(&app, nullptr, nullptr, false, true, true), nullptr);
    EXPECT_EQ(app.GetPlatform()->CreateMovieTextureBlitter(nullptr, nullptr, 1, 1, 4, 4), nullptr);
}

TEST(DeviceFactories, ALibraryWithoutSomeEntryPointsAnswersNullForThem)
{
    CTestApplication app;
    // This library loads, yet of the three factories tried here only the graphics one gives an
    // object, so each entry point has to be checked separately.
    app.SetPlatform(new CKvoPlatform(&app, ZORV_PARTIAL_DEVICE_LIBRARY));
    ASSERT_TRUE(app.GetPlatform()->IsLoaded());
    EXPECT_EQ(CKvoDevice::CreateDevice(nullptr, &app), nullptr);
    EXPECT_EQ(app.GetPlatform()->CreateInput(&app, nullptr, nullptr, false, true, true), nullptr);
    CKvoGraphics* graphics = CKvoGraphics::CreateGraphics(&app);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetApp(), &app);
    delete graphics;
}

TEST(DeviceFactories, TheLibraryIsLookedForBesideTheEngineByAnAbsolutePath)
{
    char out[CKvoPlatform::kPathCapacity];
    // The folder is kept and only the file name after the last slash is replaced.
    EXPECT_TRUE(CKvoPlatform::LibraryPathBeside("/opt/zorv/player/libzorvcore.so", out, sizeof out));
    EXPECT_STREQ(out, "/opt/zorv/player/libzorvdx8.so");
    // Without a folder in the given path there is nothing to build an absolute path from.
    EXPECT_FALSE(CKvoPlatform::LibraryPathBeside("libzorvcore.so", out, sizeof out));
    std::string longFolder = "/" + std::string(2040, 'a') + "/libzorvcore.so";
    // The folder has 2,041 characters and "/libzorvdx8.so" adds 14; these 2,055 plus the
    // terminator must be refused, not cut short.
    EXPECT_FALSE(CKvoPlatform::LibraryPathBeside(longFolder.c_str(), out, sizeof out));

    // A relative path is never handed to the loader, which would search.
    CTestApplication app;
    CKvoPlatform relative(&app, "libzorvdx8.so");
    EXPECT_FALSE(relative.IsLoaded());
    // A refused path is not kept either: the stored one reads back empty.
    EXPECT_STREQ(relative.GetLibraryPath(), "");
}

TEST(ApplicationOptions, StoreTheirValuesWithinTheirRanges)
{
    CTestApplication app;
    struct Case {
        int option, value, expected;
    };
    // Read in order: each line sets, then reads back.
    const Case cases[] = {
        {0, 2, 1},  {0, 0, 0},     {2, 3, 1},   {2, 2, 2},  {2, -1, 2}, {3, 0, 0},      {5, 1024, 1024},
        {6, 7, 1},  {10, 1, 1},    {10, 5, 5},  {11, 3, 0}, {-1, 3, 0}, {1, 1, 0},      {4, 1, 0},
    };
    // The defaults are checked before the loop, which overwrites several of them.
    EXPECT_EQ(app.GetOptions(0), 1);
    EXPECT_EQ(app.GetOptions(2), 1);
    EXPECT_EQ(app.GetOptions(5), 512);
    EXPECT_EQ(app.GetOptions(10), 0);
    // Some options turn a nonzero value into 1, as option 0 does with 2. Others ignore a value out
    // of range: option 2 refuses 3 and stays 1, takes 2, then refuses -1 and stays 2. Options 1
    // and 4 read 0 after being set to 1, as there is no device yet.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "option " << c.option << " := " << c.value);
        app.SetOptions(c.option, c.value);
        EXPECT_EQ(app.GetOptions(c.option), c.expected);
    }
    // With a device, antialiasing, wireframe and the texture size reach it.
    CCallLog log;
    auto* device = new CRecordingDevice(&app, &log);
    app.SetDevice(device);
    EXPECT_EQ(app.GetOptions(1), 1); // a new device antialiases
    app.SetOptions(1, 0);
    app.SetOptions(4, 3);
    app.SetOptions(5, 256);
    EXPECT_FALSE(device->GetAntialiasing());
    EXPECT_TRUE(device->GetWireframe());
    // The 3 set above reads back as 1, now that a device holds the flag.
    EXPECT_EQ(app.GetOptions(4), 1);
    EXPECT_EQ(device->MaxTextureSize(), 256);
}

} // namespace
