// Inline and Anchor in a running application: an inlined file's shapes,
// names and routes, a missing file, set_url, and the Anchor's status line
// and links.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <vector>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_inline.h"
#include "engine/host/kvo_load_sensor.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "tests/engine/host/network/network_test_support.h"

namespace {

class InlineTest : public NetworkTest {
protected:
    static void Write(const std::string& name, const std::string& text) { std::ofstream(Folder() + name) << text; }

    // Loads the world and runs frames until its loads are served (no
    // network thread: each frame serves what is queued).
    void Open(cKelvoApp& app, const std::string& name)
    {
        // Off screen, with the engine's clock.
        app.Init();
        app.SetURL(("file://" + Folder() + name).c_str());
        app.SceneInit();
        for (int i = 0; i < 6; ++i) {
            usleep(15000);
            app.Simulate();
        }
        ASSERT_NE(app.GetWorld(), nullptr);
    }
    static CKvoNode* Named(CKvoProto* scope, const char* name) { return scope ? scope->GetNamedNode(name) : nullptr; }
    static point3 Translation(CKvoNode* node)
    {
        point3 t(-1, -1, -1);
        if (node)
            static_cast<CKvoTransform*>(node->GetImplementation())->GetTranslation(&t);
        return t;
    }
};

TEST_F(InlineTest, TheInlinedFileShowsWithItsOwnNamesAndRoutes)
{
    // Both files name a Transform B; the inlined file's route moves its own.
    Write("inner.wrl", "#VRML V2.0 utf8\n"
                       "DEF B Transform { children Shape { geometry Box {} } }\n"
                       "DEF TS TimeSensor { loop TRUE cycleInterval 1 }\n"
                       "DEF PI PositionInterpolator { key [0 1] keyValue [5 5 5, 5 5 5] }\n"
                       "ROUTE TS.fraction_changed TO PI.set_fraction\n"
                       "ROUTE PI.value_changed TO B.set_translation\n");
    Write("outer.wrl", "#VRML V2.0 utf8\n"
                       "DEF B Transform { }\n"
                       "DEF IN Inline { url \"inner.wrl\" }\n"
                       "DEF GONE Inline { url \"missing.wrl\" }\n");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    Open(app, "outer.wrl");
    CKvoScene* outer = app.GetWorld()->GetContainingScene();
    auto* in = static_cast<CKvoInline*>(Named(outer, "IN"));
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->GetLoadedScene(), nullptr);
    EXPECT_TRUE(in->IsRealized());
    EXPECT_EQ(in->GetChildCount(), 3);
    CKvoNode* innerB = Named(in->GetLoadedScene(), "B");
    ASSERT_NE(innerB, nullptr);
    EXPECT_NE(innerB, Named(outer, "B"));
    // Nodes inside resolve their scene to the inlined one.
    EXPECT_EQ(innerB->GetContainingScene(), in->GetLoadedScene());
    EXPECT_EQ(Translation(innerB), point3(5, 5, 5));
    EXPECT_EQ(Translation(Named(outer, "B")), point3(0, 0, 0));
    EXPECT_EQ(in->GetTriangleCount(), 12);

    // The missing file leaves its Inline empty, the rest runs on.
    auto* gone = static_cast<CKvoInline*>(Named(outer, "GONE"));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->GetChildCount(), 0);
    EXPECT_EQ(gone->GetLoadedScene(), nullptr);

    // set_url: url_changed, and the children stay.
    int changes = 0;
    CKvoCallback* cb = in->AddCallback(
        &CKvoInline::m_callbackurl_changed,
        [](CKvoObject*, CKvoClassMember*, void*, void* count) { ++*static_cast<int*>(count); }, &changes);
    auto* urls = MakeList({"other.wrl"});
    in->CallMethod(&CKvoInline::m_methodset_url, &urls);
    urls->UnRef();
    for (int i = 0; i < 2; ++i) {
        usleep(15000);
        app.Simulate();
    }
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(in->GetChildCount(), 3);
    in->RemoveCallback(&CKvoInline::m_callbackurl_changed, cb);
    app.Finish();
}

TEST_F(InlineTest, AnInlineOfItsOwnFileIsRefused)
{
    Write("self.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }\nInline { url \"self.wrl\" }\n");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    Open(app, "self.wrl");
    bool warned = false;
    for (const std::string& line : host.Console())
        warned = warned || line.find("is inside an Inline of the same file") != std::string::npos;
    EXPECT_TRUE(warned);
    app.Finish();
}

TEST_F(InlineTest, AnchorStatusLineAndLinks)
{
    Write("anchors.wrl", "#VRML V2.0 utf8\n"
                         "DEF VP Viewpoint { position 0 0 10 }\n"
                         "DEF VQ Viewpoint { position 0 0 20 }\n"
                         "DEF NOTVP Transform {}\n"
                         "DEF A1 Anchor { url \"#VQ\" description \"To Q\" }\n"
                         "DEF A2 Anchor { url \"other.wrl#VP\" }\n"
                         "DEF A3 Anchor { url \"#NOTVP\" }\n"
                         "DEF A4 Anchor { }\n"
                         "DEF A5 Anchor { url \"next.wrl\" parameter \"target=side\" }\n");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    Open(app, "anchors.wrl");
    CKvoScene* scene = app.GetWorld()->GetContainingScene();
    auto anchor = [&](const char* name) { return static_cast<CKvoAnchor*>(Named(scene, name)); };
    auto bound = [&](const char* name) {
        return static_cast<CKvoViewpoint*>(Named(scene, name)->GetImplementation())->IsBound();
    };
    struct Hover {
        const char* anchor;
        const char* status;
    } hovers[] = {{"A1", "To Q"}, {"A2", "other.wrl#VP"}, {"A4", ""}};
    for (const Hover& h : hovers) {
        anchor(h.anchor)->PointerOver(true);
        EXPECT_EQ(host.Status().back(), h.status) << h.anchor;
        anchor(h.anchor)->PointerOver(false);
        EXPECT_EQ(host.Status().back(), "") << h.anchor;
    }
    anchor("A1")->Activate();
    EXPECT_TRUE(bound("VQ"));
    anchor("A2")->Activate();
    EXPECT_TRUE(bound("VP"));
    // Not a Viewpoint, or no url: nothing.
    anchor("A3")->Activate();
    anchor("A4")->Activate();
    EXPECT_TRUE(bound("VP"));
    EXPECT_TRUE(host.Links().empty());
    // Any other url goes to the host, in the frame its parameter names.
    anchor("A5")->Activate();
    ASSERT_TRUE(host.WaitPosted(5));
    host.RunPosted();
    ASSERT_EQ(host.Links().size(), 1u);
    EXPECT_EQ(host.Links()[0], Folder() + "next.wrl side");
    app.Finish();
}

// What a LoadSensor sent, one text per event in order.
struct sLoadEvents {
    std::vector<std::string> sent;
    std::vector<CKvoCallback*> callbacks;
    CKvoLoadSensor* sensor = nullptr;

    explicit sLoadEvents(CKvoLoadSensor* s) : sensor(s)
    {
        auto add = [&](CKvoClassMember* member, KvoCallbackFunction f) {
            callbacks.push_back(sensor->AddCallback(member, f, this));
        };
        add(&CKvoSensor::m_callbackisActive, [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
            static_cast<sLoadEvents*>(self)->sent.push_back(std::string("isActive ") +
                                                            (*static_cast<bool*>(v) ? "TRUE" : "FALSE"));
        });
        add(&CKvoLoadSensor::m_callbackisLoaded, [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
            static_cast<sLoadEvents*>(self)->sent.push_back(std::string("isLoaded ") +
                                                            (*static_cast<bool*>(v) ? "TRUE" : "FALSE"));
        });
        add(&CKvoLoadSensor::m_callbackprogress, [](CKvoObject*, CKvoClassMember*, void* v, void* self) {
            static_cast<sLoadEvents*>(self)->sent.push_back("progress " + std::to_string(*static_cast<float*>(v)));
        });
        add(&CKvoLoadSensor::m_callbackloadTime, [](CKvoObject*, CKvoClassMember*, void*, void* self) {
            static_cast<sLoadEvents*>(self)->sent.push_back("loadTime");
        });
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }
};

CKvoArray<CKvoNode*>* NodeList(std::initializer_list<CKvoNode*> nodes)
{
    // The array takes its own reference on each node it holds.
    auto* list = new CKvoArray<CKvoNode*>;
    for (CKvoNode* n : nodes)
        list->push_back(n);
    return list;
}

TEST(LoadSensor, MeanProgressAndOneIsLoaded)
{
    auto* a = new CKvoInline;
    auto* b = new CKvoInline;
    auto* plain = new CKvoTransform;
    auto* sensor = new CKvoLoadSensor;
    sLoadEvents events(sensor);
    CKvoUrlObject* ua = sensor->GetUrlObject(a);
    CKvoUrlObject* ub = sensor->GetUrlObject(b);
    ASSERT_NE(ua, nullptr);
    EXPECT_EQ(sensor->GetUrlObject(plain), nullptr);

    // An empty list sends nothing, whatever is told.
    sensor->Poll();
    sensor->NotifyLoaded(ua);
    sensor->Poll();
    EXPECT_TRUE(events.Take().empty());

    auto* list = NodeList({a, b});
    sensor->SetWatchList(list);
    list->UnRef();
    sensor->Poll();
    sensor->NotifyLoadStarted(ua);
    sensor->NotifyProgress(ua, 0.5f);
    sensor->NotifyLoaded(ub);
    sensor->Poll();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"isActive TRUE", "progress 0.750000"}));
    sensor->Poll();
    EXPECT_TRUE(events.Take().empty());
    // 0.9995 counts as loaded; progress and isLoaded in the same poll, once
    // (no loadTime outside a world).
    sensor->NotifyProgress(ua, 0.999f);
    sensor->Poll();
    sensor->Poll();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"progress 0.999500", "isLoaded TRUE"}));

    // A failure sets the outputs FALSE once and the watch goes on; a new
    // list restarts from 0, and a node without a url object never loads.
    list = NodeList({a, plain});
    sensor->SetWatchList(list);
    list->UnRef();
    sensor->Poll();
    sensor->NotifyLoadFailed(ua);
    sensor->Poll();
    sensor->Poll();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"isActive FALSE", "isLoaded FALSE"}));
    sensor->NotifyLoaded(ua);
    sensor->Poll();
    sensor->Poll();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"progress 0.500000"}));

    // Setting a field sends its _changed with the same value too.
    int changes = 0;
    CKvoCallback* cb = sensor->AddCallback(
        &CKvoLoadSensor::m_callbacktimeOut_changed,
        [](CKvoObject*, CKvoClassMember*, void*, void* n) { ++*static_cast<int*>(n); }, &changes);
    sensor->SetTimeOut(0.0f);
    EXPECT_EQ(changes, 1);
    sensor->RemoveCallback(&CKvoLoadSensor::m_callbacktimeOut_changed, cb);
    // The sensor leaves the url objects before it goes: telling them later
    // reaches nothing.
    sensor->UnRef();
    ub->urlProgressHandler(0.5f);
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{a, b, plain})
        o->UnRef();
}

TEST_F(InlineTest, ALoadSensorOfInlinesLoadedBeforeItsWatchStillReports)
{
    Write("part.wrl", "#VRML V2.0 utf8\nShape { geometry Box {} }\n");
    Write("watched.wrl", "#VRML V2.0 utf8\n"
                         "DEF I1 Inline { url \"part.wrl\" }\n"
                         "DEF I2 Inline { url \"part.wrl\" }\n"
                         "DEF LS LoadSensor { }\n");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    Open(app, "watched.wrl");
    CKvoScene* scene = app.GetWorld()->GetContainingScene();
    auto* sensor = static_cast<CKvoLoadSensor*>(Named(scene, "LS")->GetImplementation());
    sLoadEvents events(sensor);
    // Both local files are in already; a watch set now reports them loaded.
    auto* list = NodeList({Named(scene, "I1"), Named(scene, "I2")});
    sensor->CallMethod(&CKvoLoadSensor::m_methodset_watchList, &list);
    list->UnRef();
    for (int i = 0; i < 3; ++i) {
        usleep(15000);
        app.Simulate();
    }
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"progress 1.000000", "isLoaded TRUE", "loadTime"}));
    app.Finish();
}

} // namespace
