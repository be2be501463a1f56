// The browser services, the Scene Access Interface handles and the external
// browser, over a player application whose frames the test runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_external_browser.h"
#include "engine/host/kvo_sai.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_scene.h"
#include "tests/engine/behaviour/behaviour_test_util.h"
#include "tests/engine/render/recording_device.h"

namespace {

// A player application over a recording device and a settable clock. Engine time moves only when a
// test calls Frame, so a test decides when queued changes and load requests are served.
class CBrowserPlayer : public cKelvoApp {
public:
    CBrowserPlayer() : cKelvoApp(nullptr, nullptr, nullptr)
    {
        // The base is constructed with null arguments, and the device and clock are set here. The
        // body runs after the members are constructed, so calls and source already exist when
        // their addresses are handed over.
        m_device = new CRecordingDevice(this, &calls);
        m_clock = new CKvoTime(&source);
    }
    void Frame()
    {
        // The clock moves before Simulate runs, so the first frame runs at 0.1 seconds and the
        // second at 0.2.
        seconds += 0.1;
        source.SetSeconds(seconds);
        Simulate();
    }
    void WriteToConsole(const char* text) override { console.emplace_back(text); }
    // Loads the world text as the world; false when it does not parse.
    bool Load(const char* world)
    {
        CKvoString text(world);
        CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, this, 1);
        // A failed parse returns before ReplaceWorld, so the current world stays in place and no
        // replacement event is sent.
        if (!scene)
            return false;
        ReplaceWorld(scene);
        return true;
    }
    // The world pointer is used without a check, so call this only after Load has returned true.
    CKvoScene* Scene() { return GetWorld()->GetScene(); }
    CCallLog calls;
    CSetClockSource source;
    double seconds = 0;
    std::vector<std::string> console;
};

struct Browser : ::testing::Test {
    // The destructor body runs before the app member is destroyed, so the class symbols are
    // unloaded while the application still exists.
    ~Browser() override { CKvoFileLoader::UnloadAllClassSymbols(); }
    // Declared first: the application goes after the handles.
    CBrowserPlayer app;
};

// ROOT starts empty, so child counts in the tests start at zero. PAINT keeps its default colours,
// with a black emissiveColor, and TINT offers a colour output that can be routed to it.
constexpr const char* kPaintWorld = R"(#VRML V2.0 utf8
DEF ROOT Group { }
Shape { appearance Appearance { material DEF PAINT Material { } } geometry Box { } }
DEF TINT ColorInterpolator { key [ 0 1 ] keyValue [ 1 0 0, 0 0 1 ] }
)";

// Reads the colour from the node itself, past any handle, which is how the tests tell a committed
// value from a pending one. The member lookup is not checked, so the node's class must have
// emissiveColor.
color3 Emissive(CKvoNode* node)
{
    color3 c;
    node->GetValue(node->GetClass()->FindClassMember("emissiveColor"), &c);
    return c;
}

void SetColor(CKvoSAINode* handle, const char* field, color3 c)
{
    // The cast is unchecked: the field name must be that of a single colour field. Setting the
    // value changes the handle's field, and the node normally receives it only when the change is
    // committed.
    static_cast<CKvoSFColor*>(handle->GetField(field))->SetValue(c);
}

TEST_F(Browser, NameVersionAndSpeed)
{
    CKvoBrowser* b = app.GetBrowser();
    EXPECT_STREQ(b->getName(), "Zorv Player");
    EXPECT_STREQ(b->getVersion(), "Version 2.0");
    // No world yet, then a world without a NavigationInfo, then one with.
    EXPECT_EQ(b->getCurrentSpeed(), 0.0f);
    ASSERT_TRUE(app.Load("#VRML V2.0 utf8\nNavigationInfo { speed 3 }\n"));
    app.Frame();
    EXPECT_EQ(b->getCurrentSpeed(), 3.0f);
}

void CountEvent(eKvoBrowserEvent event, void* data)
{
    // The data pointer must be the vector of int given at registration. The same function with two
    // different vectors therefore counts as two separate pairs.
    static_cast<std::vector<int>*>(data)->push_back(event);
}

TEST_F(Browser, EveryWorldReplacementCallsTheCallbacksAndRemovalTakesEveryMatchingPair)
{
    std::vector<int> first, second;
    CKvoBrowser* b = app.GetBrowser();
    b->AddEventCallback(&CountEvent, &first);
    // Registering a pair again is not ignored: first is called twice for one replacement and
    // receives two entries.
    b->AddEventCallback(&CountEvent, &first);
    b->AddEventCallback(&CountEvent, &second);
    // Replacing the world with null also counts as a replacement, so the callbacks run although
    // nothing is loaded.
    app.ReplaceWorld(nullptr);
    EXPECT_EQ(first, (std::vector<int>{0, 0}));
    EXPECT_EQ(second, (std::vector<int>{0}));
    // One removal takes both registrations of this pair and leaves the pair with second, though
    // the function is the same. After the next load first still has 2 entries while second has
    // grown to 2.
    b->RemoveEventCallback(&CountEvent, &first);
    ASSERT_TRUE(app.Load(kPaintWorld));
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second, (std::vector<int>{0, 0}));
    // The application outlives this test body, but the vector is a local, so the callback must not
    // stay registered with its address.
    b->RemoveEventCallback(&CountEvent, &second);
}

TEST_F(Browser, CreateVrmlFromString)
{
    CKvoBrowser* b = app.GetBrowser();
    // The text has leading white space and no XML declaration, and must still be recognised as
    // XML.
    CKvoString xml("  \n <X3D><Scene><Group DEF='G'/><Transform/></Scene></X3D>");
    CKvoSAIScene* scene = b->createVrmlFromString(&xml, nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetEncoding(), eKvoEncodingXML);
    // The caller owns the returned vector and a reference to the handles in it, so the handles are
    // released first and the vector is deleted after them.
    std::vector<CKvoSAINode*>* roots = scene->GetRootNodes();
    EXPECT_EQ(roots->size(), 2u);
    for (CKvoSAINode* h : *roots)
        h->UnRef();
    delete roots;
    scene->UnRef();

    CKvoString empty("");
    EXPECT_EQ(b->createVrmlFromString(&empty, nullptr), nullptr);
    CKvoString bad("#VRML V2.0 utf8\nGroup { children [ Box ");
    EXPECT_EQ(b->createVrmlFromString(&bad, nullptr), nullptr);
}

TEST(BrowserUrls, LoadedNodesTakeTheFolderOfTheFullFirstUrl)
{
    struct Case {
        const char* base;
        const char* first;
        const char* expected;
    } cases[] = {
        {"http://example.com/a/b/", "/x/y.wrl", "http://example.com/x/"},
        {"https://example.com/a/b/", "/y.wrl", "https://example.com/"},
        {"http://example.com/a/b/", "c/y.wrl", "http://example.com/a/b/c/"},
        {"/home/u/worlds/", "/other/y.wrl", "/other/"},
        {"", "c/y.wrl", "c/"},
        {"http://example.com/a/", "http://other.org/q/y.wrl", "http://other.org/q/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKvoBrowser::LoadedBaseUrl(c.base, c.first), c.expected) << c.base << " + " << c.first;
}

struct TempWorld {
    explicit TempWorld(const char* text)
    {
        char name[] = "/tmp/zorv-browser-XXXXXX.wrl";
        // mkstemps rewrites the six X characters in place, so the name must be a writable array.
        // The 4 is the length of the ".wrl" suffix that it has to leave alone.
        const int fd = mkstemps(name, 4);
        close(fd);
        path = name;
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before the constructor returns.
        std::ofstream(path) << text;
    }
    ~TempWorld() { std::remove(path.c_str()); }
    std::string path;
};

CKvoArray<CKvoString*>* Urls(const std::string& url)
{
    auto* urls = new CKvoArray<CKvoString*>;
    auto* s = new CKvoString(url.c_str());
    urls->push_back(s);
    // The creating reference is dropped once the string is in the array, so the string then lives
    // as long as the array holds it. The caller releases the array with UnRef.
    s->UnRef();
    return urls;
}

TEST_F(Browser, CreateVrmlFromUrlDeliversToTheNamedInputOrItsSetForm)
{
    TempWorld file("#VRML V2.0 utf8\nShape { geometry Box { } }\nGroup { }\n");
    ASSERT_TRUE(app.Load(kPaintWorld));
    auto* root = static_cast<CKvoGroup*>(app.Scene()->GetNamedNode("ROOT"));
    CKvoArray<CKvoString*>* urls = Urls(file.path);
    CKvoBrowser* b = app.GetBrowser();
    // "children" is delivered through set_children: the group holds the
    // file's two roots; "addChildren" adds two more; a name of neither form
    // loads nothing.
    b->createVrmlFromUrl(urls, root, "children", nullptr, nullptr);
    app.Frame();
    EXPECT_EQ(root->GetChildCount(), 2);
    // The same address list serves the three requests and is released only at the end. The two new
    // roots join the two already there, giving 4.
    b->createVrmlFromUrl(urls, root, "addChildren", nullptr, nullptr);
    app.Frame();
    EXPECT_EQ(root->GetChildCount(), 4);
    b->createVrmlFromUrl(urls, root, "nonsense", nullptr, nullptr);
    app.Frame();
    EXPECT_EQ(root->GetChildCount(), 4);
    // The delivered nodes belong to the world, not to the file's scene.
    EXPECT_EQ(root->GetChildList()[0]->GetWorld(), app.GetWorld());
    urls->UnRef();
}

TEST_F(Browser, BlockingLoadWaitsForTheFrameThatServesIt)
{
    TempWorld file("#VRML V2.0 utf8\nShape { geometry Box { } }\nGroup { }\n");
    ASSERT_TRUE(app.Load(kPaintWorld));
    CKvoBrowser* b = app.GetBrowser();
    // Nothing serves requests in this application but its frames: frames on
    // another thread serve the request while the caller waits. A missing
    // file gives null, a world its scene with its two roots.
    struct Case {
        std::string url;
        int roots; // -1: null
    } cases[] = {{"/nonexistent/zorv/none.wrl", -1}, {file.path, 2}};
    for (const Case& c : cases) {
        CKvoArray<CKvoString*>* urls = Urls(c.url);
        // The flag is written by this thread and read by the frame thread, so it has to be atomic.
        std::atomic<bool> done{false};
        std::thread frames([&] {
            while (!done)
                app.Frame();
        });
        const auto start = std::chrono::steady_clock::now();
        CKvoSAIScene* scene = b->createVrmlFromUrl(urls, nullptr);
        // The frame thread must keep running until the blocking call has returned. It is joined
        // before the results are checked, because it uses the application and the local flag by
        // reference, and a failed ASSERT would otherwise leave the function with the thread still
        // running.
        done = true;
        frames.join();
        if (c.roots < 0) {
            // The failed request ends the wait, not its time limit.
            EXPECT_EQ(scene, nullptr) << c.url;
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        } else {
            ASSERT_NE(scene, nullptr) << c.url;
            std::vector<CKvoSAINode*>* roots = scene->GetRootNodes();
            EXPECT_EQ(static_cast<int>(roots->size()), c.roots);
            for (CKvoSAINode* h : *roots)
                h->UnRef();
            delete roots;
            scene->UnRef();
        }
        urls->UnRef();
    }
}

// ---- handles ----

TEST_F(Browser, HandleFieldsReadTheirPendingValueAndCommitTheLastOneOnce)
{
    ASSERT_TRUE(app.Load(kPaintWorld));
    CKvoExternalBrowser* b = app.GetBrowser();
    CKvoExecutionContext* ctx = b->getExecutionContext();
    ASSERT_NE(ctx, nullptr);
    CKvoSAINode* paint = ctx->GetNode("PAINT");
    ASSERT_NE(paint, nullptr);
    CNamedEventLog log;
    // The log listens to the node, not the handle, so it records only what has been committed.
    log.Listen(paint->GetNode(), "emissiveColor_changed");

    SetColor(paint, "emissiveColor", color3(1, 0, 0));
    SetColor(paint, "emissiveColor", color3(0, 1, 0));
    // Two changes to one field make one pending entry that keeps the last value, and the handle is
    // queued once.
    EXPECT_EQ(paint->GetPendingCount(), 1u);
    EXPECT_EQ(b->GetQueuedCount(), 1u);
    // Reading the field sees the pending value; the node gets it with the
    // commit, in one event.
    auto* field = static_cast<CKvoSFColor*>(paint->GetField("emissiveColor"));
    EXPECT_EQ(field->GetValue()->g, 1.0f);
    EXPECT_EQ(Emissive(paint->GetNode()).g, 0.0f);
    EXPECT_TRUE(log.events.empty());
    // Commits the queue directly, without running a frame.
    b->ProcessEvents();
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(Emissive(paint->GetNode()).g, 1.0f);
    // A field without a pending change reads the node's value.
    color3 red(1, 0, 0);
    // This sets the node past the handle. The handle must then show the node's red, not the green
    // it committed earlier, and nothing becomes pending.
    paint->GetNode()->SetValue(paint->GetNode()->GetClass()->FindClassMember("emissiveColor"), &red);
    EXPECT_EQ(static_cast<CKvoSFColor*>(paint->GetField("emissiveColor"))->GetValue()->r, 1.0f);
    EXPECT_EQ(paint->GetPendingCount(), 0u);
    EXPECT_EQ(b->GetQueuedCount(), 0u);

    EXPECT_EQ(ctx->GetNode("NOBODY"), nullptr);
    EXPECT_EQ(ctx->CreateNode("NoSuchType"), nullptr);
    // PAINT is defined in this world but not imported, so the lookup for imported nodes does not
    // find it.
    EXPECT_EQ(ctx->GetImportedNode("PAINT"), nullptr);
    EXPECT_EQ(ctx->GetRoutes(), nullptr);
    CKvoSAINode* tint = ctx->GetNode("TINT");
    // A route needs a real event at both ends. Here the destination field does not exist, and in
    // the next call the source field does not; both give null.
    EXPECT_EQ(ctx->AddRoute(tint, "value_changed", paint, "set_nothing"), nullptr);
    EXPECT_EQ(ctx->AddRoute(tint, "nothing", paint, "set_diffuseColor"), nullptr);
    CKvoSAIRoute* route = ctx->AddRoute(tint, "value_changed", paint, "set_diffuseColor");
    ASSERT_NE(route, nullptr);
    ctx->RemoveRoute(route);
    // RemoveRoute takes the route out of the scene but leaves the caller's reference to the route
    // handle, which is still to be released.
    route->UnRef();
    CKvoSAINode* box = ctx->CreateNode("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetField("size"), nullptr);
    box->UnRef();
    tint->UnRef();
    paint->UnRef();
    ctx->UnRef();
}

// A sink whose own node is given: changes to its node's handles commit at once.
class COwnNodeSink : public CKvoSAINodeEventSink {
public:
    explicit COwnNodeSink(CKvoNode* node) : node(node) {}
    CKvoNode* GetSinkNode() override { return node; }
    CKvoNode* node;
};

TEST_F(Browser, AHandleOfTheSinksOwnNodeCommitsAtOnce)
{
    ASSERT_TRUE(app.Load(kPaintWorld));
    CKvoNode* node = app.Scene()->GetNamedNode("PAINT");
    COwnNodeSink sink(node);
    auto* handle = new CKvoSAINode(node);
    handle->SetSink(&sink);
    SetColor(handle, "emissiveColor", color3(0, 0, 1));
    EXPECT_EQ(Emissive(node).b, 1.0f);
    // The sink's node is the handle's node, so the change went straight to the node and nothing
    // was left in the sink's queue.
    EXPECT_EQ(sink.GetChangedCount(), 0u);
    handle->UnRef();
}

// ---- the external browser ----

TEST_F(Browser, ChangesOfAFrameCommitTogetherInFirstChangeOrder)
{
    ASSERT_TRUE(app.Load(kPaintWorld));
    CKvoExternalBrowser* b = app.GetBrowser();
    CKvoExecutionContext* ctx = b->getExecutionContext();
    CKvoSAINode* paint = ctx->GetNode("PAINT");
    CNamedEventLog log;
    log.Listen(paint->GetNode(), "emissiveColor_changed");
    log.Listen(paint->GetNode(), "diffuseColor_changed");
    SetColor(paint, "diffuseColor", color3(1, 1, 0));
    SetColor(paint, "emissiveColor", color3(0, 1, 1));
    // The second change of diffuseColor replaces its value but keeps its place, so diffuseColor is
    // still sent before emissiveColor, with one event for each field.
    SetColor(paint, "diffuseColor", color3(1, 0, 1));
    EXPECT_TRUE(log.events.empty());
    app.Frame();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"diffuseColor_changed", "emissiveColor_changed"}));

    // Between beginUpdate and endUpdate nothing reaches the scene; one
    // endUpdate ends any number of beginUpdate.
    log.events.clear();
    b->beginUpdate();
    b->beginUpdate();
    SetColor(paint, "emissiveColor", color3(0.5f, 0, 0));
    app.Frame();
    app.Frame();
    EXPECT_TRUE(log.events.empty());
    b->endUpdate();
    // endUpdate only lifts the hold. The change is committed by the next frame.
    EXPECT_TRUE(log.events.empty());
    app.Frame();
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"emissiveColor_changed"}));
    EXPECT_EQ(Emissive(paint->GetNode()).r, 0.5f);

    // A handle the client lets go of while it is queued is still
    // committed, then freed.
    SetColor(paint, "emissiveColor", color3(0, 0, 0.25f));
    // The node pointer is taken before the handle is let go, since the handle must not be used
    // afterwards. The world keeps the node alive.
    CKvoNode* node = paint->GetNode();
    paint->UnRef();
    app.Frame();
    EXPECT_EQ(Emissive(node).b, 0.25f);
    ctx->UnRef();
}

TEST(ExternalBrowser, NoExecutionContextWithoutAWorld)
{
    CBrowserPlayer app;
    EXPECT_EQ(app.GetBrowser()->getExecutionContext(), nullptr);
}

// ---- the matrix ----

TEST(SAIMatrix, TextTransformAndProducts)
{
    CKvoSAIMatrix4 identity;
    CKvoString* text = identity.toString();
    EXPECT_STREQ(text->GetBuf(), "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1");
    text->UnRef();

    CKvoSAIMatrix4 m;
    // The arguments are translation, rotation, scale, scale orientation and centre.
    m.setTransform(point3(1, 2, 3), sKvoRotation(), point3(2, 2, 2), sKvoRotation(), point3(0, 0, 0));
    point3 t, s;
    sKvoRotation r;
    m.getTransform(t, r, s);
    EXPECT_EQ(t, point3(1, 2, 3));
    EXPECT_EQ(s, point3(2, 2, 2));
    EXPECT_NEAR(r.angle, 0.0f, 1e-6f);
    // The translation row is added to the product.
    EXPECT_EQ(m.multVecMatrix(point3(1, 0, 0)), point3(3, 2, 3));
    CKvoSAIMatrix4* inv = m.inverse();
    CKvoSAIMatrix4* back = inv->multRight(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((*back)[i], identity[i], 1e-6f) << i;
    CKvoSAIMatrix4* tr = m.transpose();
    // The translation lies in elements 12 to 14, so transposing moves its x of 1 to element 3, and
    // the 0 from element 3 goes to element 12.
    EXPECT_EQ((*tr)[3], 1.0f);
    EXPECT_EQ((*tr)[12], 0.0f);
    for (CKvoSAIMatrix4* p : {inv, back, tr})
        p->UnRef();

    auto* five = new CKvoArray<double>;
    for (double v : {9.0, 8.0, 7.0, 6.0, 5.0})
        five->push_back(v);
    CKvoSAIMatrix4 partial(five);
    // The array is released before the matrix is read, so the matrix must hold its own copy of the
    // values. The five values fill elements 0 to 4, and the remaining elements keep the identity,
    // such as 1 at 5, 10 and 15.
    five->UnRef();
    EXPECT_EQ(partial[4], 5.0f);
    for (int i = 5; i < 16; ++i)
        EXPECT_EQ(partial[i], identity[i]) << i;
}

} // namespace
