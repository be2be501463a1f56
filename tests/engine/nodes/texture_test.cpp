// ImageTexture, PixelTexture and TextureTransform over the recording device:
// the picture chosen by extension, sharing, the stage states, the device
// matrix, and loads that outlive their texture node.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/kvo_image.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_multi_texture.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/nodes/kvo_texture_transform.h"
#include "engine/render/kvo_texture_data.h"
#include "scene_build_util.h"
#include "tests/engine/render/image_files.h"
#include "world_fixture.h"

namespace texture_test {

namespace fs = std::filesystem;

// Gives a test its own directory under /tmp and writes small pictures into it, handing back full
// paths that can serve as urls. The tests declare it before the world, so it is destroyed after
// the world and the files are still there while nodes are being released.
class TextureFiles {
public:
    TextureFiles()
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zorv-texture-XXXXXX";
        if (mkdtemp(pattern))
            m_dir = pattern;
    }
    ~TextureFiles() { fs::remove_all(m_dir); }
    // A 2 x 2 GIF (red, green over blue, white) under the name.
    std::string Gif(const std::string& name) const
    {
        std::string p = m_dir + "/" + name;
        imagefiles::WriteBytes(p, imagefiles::Gif(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {0, 1, 2, 3}));
        return p;
    }
    std::string Png(const std::string& name) const
    {
        // One grey channel with a different value for each of the four pixels. The url fallback
        // test relies on this being greyscale when it asks IsGrayScale.
        std::string p = m_dir + "/" + name;
        imagefiles::WritePng(p, 2, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40});
        return p;
    }
    std::string Jpeg(const std::string& name) const
    {
        std::string p = m_dir + "/" + name;
        // Three channels of 8 x 8 pixels make 192 bytes. They all hold 200, because the tests look
        // at the format and not at the picture.
        imagefiles::WriteJpeg(p, 8, 8, 3, std::vector<unsigned char>(8 * 8 * 3, 200));
        return p;
    }

private:
    std::string m_dir;
};

// Builds a url list for SetUrlField. The caller owns the returned reference and must UnRef the
// array once the node has it.
CKvoArray<CKvoString*>* Urls(std::initializer_list<std::string> names)
{
    auto* urls = new CKvoArray<CKvoString*>;
    for (const std::string& n : names) {
        auto* text = new CKvoString(n.c_str());
        urls->push_back(text); // the array takes its own reference
        text->UnRef();
    }
    return urls;
}

// A Shape with a Box and an appearance holding the texture (and transform).
CKvoShape* AddTexturedBox(CKvoGroup* parent, CKvoNode* texture, CKvoNode* transform = nullptr)
{
    // The shape comes back without a reference for the caller to release, so the tests just hand
    // it to RemoveChild. The texture differs: its creator still holds a reference and must UnRef
    // it.
    CKvoShape* shape = AddBox(parent);
    auto* appearance = new CKvoAppearance;
    appearance->SetTexture(texture);
    if (transform)
        appearance->SetTextureTransform(transform);
    shape->SetAppearance(appearance);
    appearance->UnRef();
    return shape;
}

// Makes a texture with a single url and returns it with its creation reference, which the test
// must UnRef. It has no device texture to look at until it sits in a world and has been loaded, so
// most tests attach it and call Realize first.
CKvoImageTexture* NewImageTexture(const std::string& url)
{
    auto* texture = new CKvoImageTexture;
    CKvoArray<CKvoString*>* urls = Urls({url});
    texture->SetUrlField(urls);
    urls->UnRef();
    return texture;
}

// The format codes are 0 for bmp, 1 for the three JPEG spellings, 2 for png and 3 for gif.
// Unknown, missing, empty and null names give -1, and so does "dir.png/file", since a dot in a
// directory part is not an extension.
TEST(Texture, FormatComesFromTheExtensionInAnyCase)
{
    const struct {
        const char* name;
        int format;
    } cases[] = {{"a.bmp", 0}, {"b.JPG", 1}, {"c.jpeg", 1}, {"d.Jpe", 1}, {"e.png", 2},  {"f.GIF", 3},
                 {"noext", -1}, {"dir.png/file", -1}, {"x.tiff", -1}, {"", -1}, {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(CKvoImageTexture::FormatOfName(c.name), c.format) << (c.name ? c.name : "null");
}

TEST(Texture, ImageTextureLoadsItsUrlAndFallsBackToTheUrlsExtension)
{
    TextureFiles files;
    CRecordingWorld w;
    // The capital extension reads as JPEG.
    CKvoImageTexture* jpeg = NewImageTexture(files.Jpeg("photo.JPG"));
    AddTexturedBox(w.world->GetLayer(), jpeg);
    w.world->Realize();
    ASSERT_NE(jpeg->GetDeviceTexture(), nullptr);
    EXPECT_EQ(jpeg->GetDeviceTexture()->GetTextureData()->GetFormat(), eKvoTextureDataJpeg);
    // Gives up only the test's own reference; the appearance in the world still holds the node.
    jpeg->UnRef();

    // A fetched file without an extension: the url's gives the format.
    auto* png = new CKvoImageTexture;
    AddTexturedBox(w.world->GetLayer(), png);
    const std::string cached = files.Png("cachefile");
    auto* url = new CKvoString("http://example.org/pic.png");
    auto* local = new CKvoString(cached.c_str());
    // Calls the handler directly, as if a download had finished: the url names the source and the
    // second name is the local copy. "cachefile" gives -1 by itself, so the .png of the url has to
    // decide.
    CKvoAsset* asset = png->HandleUrlLoaded(url, local);
    ASSERT_NE(asset, nullptr);
    EXPECT_NE(asset->GetData(), nullptr);
    EXPECT_EQ(asset->GetKind(), 1);
    ASSERT_NE(png->GetDeviceTexture(), nullptr);
    EXPECT_TRUE(png->GetDeviceTexture()->GetTextureData()->IsGrayScale());
    // The returned asset belongs to the caller, so each call here is paired with a delete.
    delete asset;
    // Neither name with an extension: no picture, still an asset.
    url->UnRef();
    url = new CKvoString("http://example.org/pic");
    // The local file is still a readable PNG, so the null data shows that the format is taken from
    // the names and not from the contents.
    asset = png->HandleUrlLoaded(url, local);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetData(), nullptr);
    delete asset;
    url->UnRef();
    local->UnRef();
    png->UnRef();
}

// Sharing is checked at three levels: both nodes return the same device texture, the application
// caches hold one entry each, and the device was asked to create a texture once.
TEST(Texture, TwoImageTexturesOfOneUrlShareDataAndDeviceTexture)
{
    TextureFiles files;
    CRecordingWorld w;
    const std::string path = files.Gif("shared.gif");
    CKvoImageTexture* a = NewImageTexture(path);
    CKvoImageTexture* b = NewImageTexture(path);
    CKvoShape* first = AddTexturedBox(w.world->GetLayer(), a);
    AddTexturedBox(w.world->GetLayer(), b);
    w.world->Realize();
    ASSERT_NE(a->GetDeviceTexture(), nullptr);
    EXPECT_EQ(a->GetDeviceTexture(), b->GetDeviceTexture());
    EXPECT_EQ(w.app.GetCachedTextureData().size(), 1u);
    EXPECT_EQ(w.app.GetCachedTextures().size(), 1u);
    EXPECT_EQ(w.log.Starting("CreateTexture").size(), 1u);
    // With this reference gone, the first shape holds what is left of the texture, so removing
    // that shape below releases the node while b still uses the shared data.
    a->UnRef();
    // Dropping one shape and its texture leaves the other textured.
    w.world->GetLayer()->RemoveChild(first);
    w.Frame();
    ASSERT_NE(b->GetDeviceTexture(), nullptr);
    EXPECT_NE(b->GetDeviceTexture()->GetTextureData(), nullptr);
    EXPECT_TRUE(w.log.Has("SetStageTexture(0,texture)"));
    b->UnRef();
}

// The logged arguments are stage, state and value. State 0 follows repeatS, and false is sent as
// 1; state 1 follows repeatT, which is left at its default and sent as 0. Two frames are drawn to
// see that the states hold beyond the first draw.
TEST(Texture, RepeatFlagsReachTheStageOnEveryDraw)
{
    TextureFiles files;
    CRecordingWorld w;
    CKvoImageTexture* t = NewImageTexture(files.Gif("r.gif"));
    t->SetRepeatS(false);
    AddTexturedBox(w.world->GetLayer(), t);
    w.world->Realize();
    for (int frame = 0; frame < 2; ++frame) {
        w.Frame();
        EXPECT_TRUE(w.log.Has("SetStageState(0,0,1)")) << frame;
        EXPECT_TRUE(w.log.Has("SetStageState(0,1,0)")) << frame;
    }
    t->UnRef();
}

// A missing file must leave the node without a device texture and the shape must still draw, with
// no texture bound to stage 0.
TEST(Texture, AFailedLoadDrawsUntextured)
{
    CRecordingWorld w;
    CKvoImageTexture* t = NewImageTexture("/nonexistent/zorv/missing.png");
    AddTexturedBox(w.world->GetLayer(), t);
    w.world->Realize();
    w.Frame();
    EXPECT_EQ(t->GetDeviceTexture(), nullptr);
    EXPECT_FALSE(t->HasDeviceTexture());
    EXPECT_FALSE(w.log.Has("SetStageTexture(0,texture)"));
    t->UnRef();
}

TEST(Texture, PixelTextureWithoutPixelsHasNoDeviceTexture)
{
    CRecordingWorld w;
    auto* t = new CKvoPixelTexture;
    // No width, height or pixels, but a component count of 3, which gives the copy read back below
    // something to be recognised by.
    sKvoImage empty(0, 0, 3, nullptr);
    t->SetImage(empty);
    AddTexturedBox(w.world->GetLayer(), t);
    w.world->Realize();
    EXPECT_EQ(t->GetDeviceTexture(), nullptr);
    // The node keeps its own copy of the value it was given.
    sKvoImage out;
    t->GetImage(&out);
    EXPECT_EQ(out.components, 3);
    t->UnRef();
}

// A grey PNG of w x h pixels, all of one value, under the name.
std::string GreyPng(const std::string& dir, const std::string& name, int w, int h, unsigned char value = 128)
{
    const std::string p = dir + "/" + name;
    // The width is widened before multiplying, so the product is computed as size_t and not as
    // int.
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h, value);
    imagefiles::WritePng(p, w, h, PNG_COLOR_TYPE_GRAY, 8, pixels);
    return p;
}

// A cube map whose faces are ImageTextures of the given sizes (0 leaves the
// face empty), in face order right, left, top, bottom, front, back.
struct CubeCase {
    const char* what;
    // Width, then height, for each face. The loop tests the width alone to decide whether a face
    // is left out.
    int sizes[6][2];
    bool made;
};

// The fourth case shows that equal sizes are not enough: six faces of 4 x 2 match each other and
// are still refused. The last case has square faces throughout and fails because 2 x 2 and 4 x 4
// are mixed.
TEST(CubeMap, TheCubeIsMadeOnlyFromSixSquareFacesOfOneSize)
{
    const CubeCase cases[] = {
        {"six faces 2 x 2", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}}, true},
        {"five faces", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {0, 0}}, false},
        {"one face not square", {{2, 2}, {2, 2}, {2, 4}, {2, 2}, {2, 2}, {2, 2}}, false},
        {"the first face not square", {{4, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}, {4, 2}}, false},
        {"faces of two sizes", {{2, 2}, {2, 2}, {2, 2}, {4, 4}, {4, 4}, {4, 4}}, false},
    };
    char pattern[] = "/tmp/zorv-cube-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    for (const CubeCase& c : cases) {
        // A new world for each case starts with an empty log, so the CreateCubeTexture count
        // belongs to this cube alone.
        CRecordingWorld w;
        auto* cube = new CKvoComposedCubeMapTexture;
        for (int i = 0; i < 6; ++i) {
            if (!c.sizes[i][0])
                continue;
            // The directory is shared by the cases, so the name carries both face index and size.
            // Face 2 is 2_2x2.png in the first case and 2_2x4.png in the third, and neither
            // overwrites the other.
            const std::string name = std::to_string(i) + "_" + std::to_string(c.sizes[i][0]) + "x" +
                                     std::to_string(c.sizes[i][1]) + ".png";
            CKvoImageTexture* face = NewImageTexture(GreyPng(dir, name, c.sizes[i][0], c.sizes[i][1]));
            cube->SetFace(i, face);
            face->UnRef();
        }
        AddTexturedBox(w.world->GetLayer(), cube);
        w.world->Realize();
        EXPECT_EQ(cube->GetDeviceTexture() != nullptr, c.made) << c.what;
        // A refused cube must not reach the device at all, so the count is 0 and not a failed
        // attempt.
        EXPECT_EQ(w.log.Starting("CreateCubeTexture").size(), c.made ? 1u : 0u) << c.what;
        if (c.made) {
            // Drawn as a cube: stage state 3 is set.
            w.Frame();
            EXPECT_TRUE(w.log.Has("SetStageState(0,3,1)")) << c.what;
        }
        cube->UnRef();
    }
    fs::remove_all(dir);
}

// Follows one cube through its life: incomplete with five faces, completed by the sixth after
// Realize, updated in place when that face gets a new url, and finally stripped of the face node.
TEST(CubeMap, TheSixthFaceCompletesTheCubeAndALaterFaceIsReplacedInPlace)
{
    char pattern[] = "/tmp/zorv-cube-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    CRecordingWorld w;
    auto* cube = new CKvoComposedCubeMapTexture;
    std::vector<CKvoNode*> sent;
    cube->AddCallback(&CKvoComposedCubeMapTexture::m_callbackback_changed,
                      [](CKvoObject*, CKvoClassMember*, void* value, void* user) {
                          // The lambda captures nothing, so it can be passed as a plain function
                          // pointer, and the vector travels through the user argument. The value
                          // points to the node pointer, hence the extra dereference.
                          static_cast<std::vector<CKvoNode*>*>(user)->push_back(*static_cast<CKvoNode**>(value));
                      },
                      &sent);
    // Fills faces 0 to 4 and leaves 5, the back face, empty.
    for (int i = 0; i < 5; ++i) {
        CKvoImageTexture* face = NewImageTexture(GreyPng(dir, "f" + std::to_string(i) + ".png", 2, 2));
        cube->SetFace(i, face);
        face->UnRef();
    }
    AddTexturedBox(w.world->GetLayer(), cube);
    w.world->Realize();
    EXPECT_EQ(cube->GetDeviceTexture(), nullptr);
    EXPECT_FALSE(cube->HasDeviceTexture());

    // The sixth face, set after realization, loads and completes the cube.
    CKvoImageTexture* back = NewImageTexture(GreyPng(dir, "back.png", 2, 2));
    cube->SetBack(back);
    // One event is expected for one SetBack. The assertion also guards the sent[0] read that
    // follows.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], back);
    EXPECT_EQ(cube->GetFace(CKvoComposedCubeMapTexture::eBack), back);
    w.Frame();
    ASSERT_NE(cube->GetDeviceTexture(), nullptr);
    EXPECT_EQ(cube->GetTextureType(), 3);
    // The cube refers to the very data object of the face's own texture; it does not hold a second
    // copy.
    EXPECT_EQ(cube->GetFaceData(CKvoComposedCubeMapTexture::eBack), back->GetDeviceTexture()->GetTextureData());
    // Kept for comparison after the url change: the same pointer then means the cube was updated
    // and not created again.
    CKvoGraphics::Texture* made = cube->GetDeviceTexture();

    // A new picture for a face of a complete cube goes into the cube.
    w.log.Clear();
    // The same 2 x 2 size keeps the cube valid, while the value 30 in place of 128 and a new file
    // name make it a different picture.
    CKvoArray<CKvoString*>* urls = Urls({GreyPng(dir, "other.png", 2, 2, 30)});
    back->SetUrlField(urls);
    urls->UnRef();
    w.Frame();
    EXPECT_TRUE(w.log.Has("SetCubeFace(5)"));
    EXPECT_EQ(cube->GetDeviceTexture(), made);
    // Replacing the face node takes the old one out of the children.
    const int children = cube->GetChildCount();
    cube->SetBack(nullptr);
    EXPECT_EQ(cube->GetChildCount(), children - 1);
    // The test's reference has kept the node alive since it left the cube; it is given up here.
    back->UnRef();
    cube->UnRef();
    fs::remove_all(dir);
}

TEST(Texture, TextureTransformDeviceMatrix)
{
    auto* t = new CKvoTextureTransform;
    int calls = 0;
    CKvoClassMember* changed = t->GetClass()->FindCallback("translation_changed");
    ASSERT_NE(changed, nullptr);
    t->AddCallback(changed, [](CKvoObject*, CKvoClassMember*, void*, void* n) { ++*static_cast<int*>(n); }, &calls);
    sKvoPoint2 translation(0.5f, 0);
    // Sets the field by calling the method through the class description. The counter must still
    // be 0 afterwards, so this path changes the translation without sending translation_changed.
    t->CallMethod(t->GetClass()->FindMethod("set_translation"), &translation);
    t->Update();
    // Coordinates multiply from the left as a row (u, v, 1), so the translation sits in elements 8
    // and 9. Here u becomes u + 0.5 and v becomes 1 - v; for example (0.25, 0.75) gives (0.75,
    // 0.25).
    const float expected[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0.5f, 1, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(t->GetMatrix().m[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(calls, 0);
    // Scale 2 and a quarter turn: (u, v) becomes (-2v, 2u), and the device
    // row gives (s', 1 - t').
    t->SetTranslation(0, 0);
    t->SetScale(2, 2);
    t->SetRotation(1.5707964f);
    t->Update();
    const float* m = t->GetMatrix().m;
    // Two different values reveal swapped axes. For these, s' is -2 x 0.75 = -1.5 and t' is 1 - 2
    // x 0.25 = 0.5.
    const float u = 0.25f, v = 0.75f;
    EXPECT_NEAR(u * m[0] + v * m[4] + m[8], -2 * v, 1e-5f);
    EXPECT_NEAR(u * m[1] + v * m[5] + m[9], 1 - 2 * u, 1e-5f);
    t->UnRef();
}

// A file manager that the test serves by hand.
class CManagedApplication : public CTestApplication {
public:
    CManagedApplication() : manager(this) {}
    // Overriding this makes textures queue their loads with the manager below, where they wait
    // until the test calls ProcessLoadRequests.
    CKvoFileManager* GetFileManager() override { return &manager; }
    // As a member it is destroyed together with the application, before the base class part. The
    // last load test relies on this to free a queue that was not served.
    CKvoFileManager manager;
};

TEST(Texture, ALoadQueuedForADestroyedTextureIsDroppedUnserved)
{
    TextureFiles files;
    CRecordingWorldOf<CManagedApplication> w;
    CKvoImageTexture* kept = NewImageTexture(files.Gif("kept.gif"));
    CKvoImageTexture* gone = NewImageTexture(files.Gif("gone.gif"));
    AddTexturedBox(w.world->GetLayer(), kept);
    CKvoShape* shape = AddTexturedBox(w.world->GetLayer(), gone);
    // Queues a request for both textures; neither file has been served yet, which is what the
    // pending check confirms.
    w.world->Realize();
    EXPECT_TRUE(w.app.manager.LoadRequestsPending());
    // The texture and its shape go before the network thread serves them.
    w.world->GetLayer()->RemoveChild(shape);
    gone->UnRef();
    // Serves the queue on the test's own thread, so the outcome is settled when the call returns.
    // The request of the destroyed texture must be passed over without touching the node.
    w.app.manager.ProcessLoadRequests();
    EXPECT_FALSE(w.app.manager.LoadRequestsPending());
    ASSERT_NE(kept->GetDeviceTexture(), nullptr);
    // One entry means that only kept.gif was read; the file of the dropped request was not loaded
    // into the cache.
    EXPECT_EQ(w.app.GetCachedTextureData().size(), 1u);
    kept->UnRef();
}

TEST(Texture, LoadsStillQueuedWhenTheManagerGoesAreFreed)
{
    TextureFiles files;
    // On the heap so that the test chooses the moment when the manager dies, with a request still
    // in its queue.
    auto* app = new CManagedApplication;
    CRecordingWorldOf<CTestApplication> unused;
    {
        auto* t = new CKvoImageTexture;
        CKvoArray<CKvoString*>* urls = Urls({files.Gif("q.gif")});
        t->SetUrlField(urls);
        urls->UnRef();
        // Called directly because this texture is never put into a world that would start the
        // load.
        t->Load(app, false);
        EXPECT_TRUE(app->manager.LoadRequestsPending());
        t->UnRef();
    }
    // The request still holds its share of the url ticket: freeing the
    // manager releases it without calling the destroyed texture.
    delete app;
}

// Takes the same path from VRML text to device calls: the fields are parsed, the scene is put into
// the world, and the log must show the texture, the repeat state and the matrix of the transform.
TEST(Texture, ImageTextureFromAWorldFile)
{
    TextureFiles files;
    CRecordingWorld w;
    const std::string path = files.Gif("world.gif");
    const std::string text = "#VRML V2.0 utf8\nShape { appearance Appearance { texture DEF T ImageTexture { url \"" +
                             path + "\" repeatT FALSE } textureTransform TextureTransform { translation 0.5 0 } } "
                             "geometry Box {} }\n";
    CKvoString source(text.c_str());
    CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, &w.app, 0);
    ASSERT_NE(scene, nullptr);
    auto* texture = static_cast<CKvoImageTexture*>(scene->GetNamedNode("T"));
    ASSERT_TRUE(KvoIsNodeOf(texture, CKvoImageTexture::GetClassData()));
    EXPECT_FALSE(texture->GetRepeatT());
    w.world->GetLayer()->AddChild(scene);
    // The layer now holds the scene. The scene and texture pointers are used without references of
    // their own and stay usable until RemoveChild.
    scene->UnRef();
    w.world->Realize();
    w.Frame();
    EXPECT_NE(texture->GetDeviceTexture(), nullptr);
    EXPECT_TRUE(w.log.Has("SetStageTexture(0,texture)"));
    // repeatT FALSE arrives as value 1 in state 1, the inverse sense already seen for repeatS.
    EXPECT_TRUE(w.log.Has("SetStageState(0,1,1)"));
    EXPECT_TRUE(w.log.Has("SetStageMatrix(0)"));
    // The scene is taken out before the class symbols are unloaded, so its nodes are not left in
    // the layer when that happens.
    w.world->GetLayer()->RemoveChild(scene);
    CKvoFileLoader::UnloadAllClassSymbols();
}

} // namespace texture_test

namespace texture_test {

// The scene's MultiTexture named M after the world is realized and updated.
struct MultiTextureWorld {
    explicit MultiTextureWorld(const std::string& body, int option3 = 1)
    {
        // Option and texture levels are set before the scene is created and drawn, so the first
        // frame already runs under them. Eight levels exceed the three textures used at most here,
        // leaving the option as the limit under test.
        w.app.SetOptions(eKvoOptionMultiTexturing, option3);
        w.device->SetTextureLevels(8);
        const std::string text = "#VRML V2.0 utf8\nShape { appearance Appearance { texture DEF M MultiTexture { " +
                                 body + " } } geometry Box {} }\n";
        CKvoString source(text.c_str());
        scene = CKvoFileLoader::CreateScene(&source, nullptr, &w.app, 0);
        // A text that fails to parse leaves both pointers null, which is why the tests assert
        // multi before using it.
        if (!scene)
            return;
        multi = static_cast<CKvoMultiTexture*>(scene->GetNamedNode("M"));
        w.world->GetLayer()->AddChild(scene);
        scene->UnRef();
        w.world->Realize();
        w.Frame();
    }
    // The body runs before the members are destroyed, so the world still exists while the scene is
    // removed from it and the symbols are unloaded.
    ~MultiTextureWorld()
    {
        if (scene)
            w.world->GetLayer()->RemoveChild(scene);
        CKvoFileLoader::UnloadAllClassSymbols();
    }
    CRecordingWorld w;
    CKvoScene* scene = nullptr;
    CKvoMultiTexture* multi = nullptr;
};

// A comma separates the colour mode from the alpha mode: "MODULATE2X,REPLACE" gives 2 and 1, while
// "REPLACE" alone gives 1 with alpha 0. Names must match exactly, including case and the trailing
// space of "ADDSMOOTH ". An unknown colour name gives 0, and an unknown alpha name gives 16.
TEST(MultiTexture, ModeTextsGiveColourAndAlphaModes)
{
    const struct {
        const char* mode;
        int color, alpha;
    } cases[] = {{"\"MODULATE2X,REPLACE\"", 2, 1}, {"\"REPLACE\"", 1, 0},     {"\"ADDSMOOTH\"", 0, 0},
                 {"\"ADDSMOOTH \"", 8, 0},        {"\"modulate\"", 0, 0},    {"\"ADD,nonsense\"", 4, 16},
                 {"\"DOTPRODUCT3\"", 19, 0}};
    for (const auto& c : cases) {
        // The mode texts carry their own quotes because they are pasted into the file text as
        // string values.
        MultiTextureWorld m(std::string("texture [ PixelTexture {} ] mode [ ") + c.mode + " ]");
        ASSERT_NE(m.multi, nullptr) << c.mode;
        EXPECT_EQ(m.multi->GetColorMode(0), c.color) << c.mode;
        EXPECT_EQ(m.multi->GetAlphaMode(0), c.alpha) << c.mode;
    }
    // No mode entry: colour 0 and alpha 16 (no alpha states sent).
    MultiTextureWorld none("texture [ PixelTexture {} PixelTexture {} ] mode [ \"ADD\" ] source [ \"DIFFUSE\" "
                           "\"bogus\" ] function [ \"COMPLEMENT\" ]");
    ASSERT_NE(none.multi, nullptr);
    EXPECT_EQ(none.multi->GetColorMode(1), 0);
    EXPECT_EQ(none.multi->GetAlphaMode(1), 16);
    // For source and function, code 0 stands both for an unknown name ("bogus") and for a missing
    // entry (the second function).
    EXPECT_EQ(none.multi->GetSourceCode(0), 1);
    EXPECT_EQ(none.multi->GetSourceCode(1), 0);
    EXPECT_EQ(none.multi->GetFunctionCode(0), 1);
    EXPECT_EQ(none.multi->GetFunctionCode(1), 0);
    // The stage count follows the two textures, although mode and function list one entry each.
    EXPECT_EQ(none.multi->GetStageCount(), 2);
}

// Runs the same three textures with the option at 1 and at 0. Stage 0 must be bound in both runs,
// while stage 1 gets its texture and mode only with the option at 1.
TEST(MultiTexture, OptionThreeAtZeroBindsOnlyTheFirstTexture)
{
    TextureFiles files;
    const std::string a = files.Gif("a.gif"), b = files.Gif("b.gif"), c = files.Gif("c.gif");
    const std::string body = "texture [ ImageTexture { url \"" + a + "\" } ImageTexture { url \"" + b +
                             "\" } ImageTexture { url \"" + c + "\" } ] mode [ \"MODULATE\" \"ADD\" \"ADD\" ]";
    for (int option : {1, 0}) {
        MultiTextureWorld m(body, option);
        ASSERT_NE(m.multi, nullptr);
        EXPECT_TRUE(m.w.log.Has("SetStageTexture(0,texture)")) << option;
        EXPECT_EQ(m.w.log.Has("SetStageTexture(1,texture)"), option == 1) << option;
        // The 4 is the colour mode that "ADD" gives in the mode test, here sent for the second
        // texture on stage 1.
        EXPECT_EQ(m.w.log.Has("SetStageState(1,8,4)"), option == 1) << option;
    }
}

} // namespace texture_test
