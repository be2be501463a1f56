// Inline and Anchor in a running application: an inlined file's shapes,
// names and routes, a missing file, set_url, and the Anchor's status line
// and links.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_inline.h"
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

} // namespace
