// The render graph, its drawables, render states and light groups, drawn
// through the recording device: what is sent, in which order, and what is
// left out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "recording_device.h"
#include "render_test_nodes.h"
#include "test_application.h"

namespace {

// Gives each test an 800 by 600 device, a camera and an empty graph. Member order matters: members
// die in reverse, so drawables go before the graph they hang in, and the log outlives the
// application and everything that writes to it.
struct Graph : ::testing::Test {
    void SetUp() override
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 800, 600);
        app.SetDevice(device);
        // At the origin looking along +z.
        camera = new CKvoCamera(&app, 0, true);
        // 45 degrees in all, 22.5 to each side of the axis. The screen drawable test works out its
        // expected scale from this angle and the height of 600.
        camera->SetFieldOfView(static_cast<float>(M_PI / 4));
        camera->SetToDevice(device);
        // Removes what creating the device and camera logged, so tests see only their own calls.
        log.Clear();
    }
    void TearDown() override
    {
        // Drawables go first, while the graph and the geometries they point to still exist. Only
        // then does the fixture give up its own geometry references.
        drawables.clear();
        for (CTestGeometry* g : geometries)
            g->UnRef();
        camera->UnRef();
    }
    // A drawable of a unit box centred at (0, 0, z), under the parent.
    CKvoDrawable* Add(const char* name, float z, CKvoRenderGroup* parent = nullptr)
    {
        auto* g = new CTestGeometry(&log, name);
        // The box reaches half a unit each way, so with z = 5 it spans 4.5 to 5.5 along the view
        // axis.
        g->MakeMesh(device, point3(-0.5f, -0.5f, -0.5f), point3(0.5f, 0.5f, 0.5f));
        geometries.push_back(g);
        auto d = std::make_unique<CKvoDrawable>();
        d->SetGeometry(g);
        d->GetRenderState()->SetMatrix(matrix4::Translation(point3(0, 0, z)));
        (parent ? parent : &graph)->AddChild(d.get());
        // Moving the unique_ptr does not move the drawable, so the raw pointer the group was given
        // stays valid.
        drawables.push_back(std::move(d));
        return drawables.back().get();
    }
    // The bracket keeps out "DrawBoxOutline(", "DrawBoxAxes(" and "DrawText(".
    std::vector<std::string> Draws() const { return log.Starting("Draw("); }

    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    CKvoCamera* camera = nullptr;
    CKvoRenderGraph graph;
    std::vector<CTestGeometry*> geometries;
    std::vector<std::unique_ptr<CKvoDrawable>> drawables;
};

TEST_F(Graph, EmptyGraphAppliesTheDefaultStateAndDrawsNothing)
{
    graph.Render(device, camera);
    const std::vector<std::string> expected = {
        "SetWorldMatrix(" + MatrixText(matrix4::Identity) + ")",
        "SetRenderFlags(0)",
        "EnableAlphaBlend(0)",
        "SetStageTexture(0,null)",
        "SetStageMatrix(0)",
        "SetStageState(0,8,16)",
        "SetStageState(0,10,0)",
        "EnableLighting(1)",
        "EnableFog(0)",
    };
    // Compares the whole log, so an extra call or a changed order fails as well as a missing one.
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(graph.GetVisibleCount(), 0);
}

TEST_F(Graph, FogIsTurnedOffWhenNull)
{
    CRecordingFog fog;
    graph.SetFog(&fog);
    graph.Render(device, camera);
    EXPECT_TRUE(log.Has("EnableFog(1)"));
    EXPECT_TRUE(log.Has("SetFog"));
    // Without this the lines of the first frame would still be there and the check that SetFog is
    // absent would fail.
    log.Clear();
    graph.SetFog(nullptr);
    graph.Render(device, camera);
    EXPECT_TRUE(log.Has("EnableFog(0)"));
    EXPECT_FALSE(log.Has("SetFog"));
}

TEST_F(Graph, OneMaterialIsSentOnce)
{
    CRecordingMaterial material;
    Add("a", 5)->GetRenderState()->SetMaterial(&material);
    Add("b", 6)->GetRenderState()->SetMaterial(&material);
    graph.Render(device, camera);
    // Both states point to the same material, so the second drawable must not cause another call.
    EXPECT_EQ(log.Starting("SetMaterial").size(), 1u);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw(a,0)", "Draw(b,0)"}));
    EXPECT_EQ(graph.GetVisibleCount(), 2);
}

TEST_F(Graph, NoShaderAfterAShaderClearsBothPrograms)
{
    auto* shader = new CTestShader(&log);
    Add("a", 5)->GetRenderState()->SetShader(shader);
    Add("b", 6);
    graph.Render(device, camera);
    std::vector<std::string> shaders;
    // Keeps shader bindings and draws in their common order. "Shader(" matches both Set calls but
    // not "CreateShader", which has no bracket; rfind with position 0 is a starts-with test.
    for (const std::string& l : log.lines)
        if (l.find("Shader(") != std::string::npos || l.rfind("Draw(", 0) == 0)
            shaders.push_back(l);
    // Drawable b has no shader, so both programs must be unbound before it draws. The order is
    // part of the check: vertex first when binding, fragment first when clearing.
    EXPECT_EQ(shaders, (std::vector<std::string>{"SetVertexShader(shader)", "SetFragmentShader(shader)", "Draw(a,0)",
                                                 "SetFragmentShader(null)", "SetVertexShader(null)", "Draw(b,0)"}));
    shader->UnRef();
}

TEST_F(Graph, LightChainsAreSwitchedOffBeforeTheNextChainIsOn)
{
    CKvoRenderLight outer, inner;
    outer.CreateDeviceLight(&app, eKvoLightDirectional);
    inner.CreateDeviceLight(&app, eKvoLightDirectional);
    // Different indices make the two lights distinguishable in the log: 3 is the enclosing
    // group's, 4 the inner group's.
    outer.SetIndex(3);
    inner.SetIndex(4);
    outer.SetOn(true);
    inner.SetOn(true);
    CKvoLightGroup scope, enclosing;
    enclosing.Add(&outer);
    scope.Add(&inner);
    // Links the groups into a chain, so a drawable given only scope is also lit by the enclosing
    // group's light.
    scope.SetParent(&enclosing);
    // The same chain twice in a row is still switched off and on again.
    Add("a", 5)->GetRenderState()->SetLightGroup(&scope);
    Add("b", 6)->GetRenderState()->SetLightGroup(&scope);
    graph.Render(device, camera);
    std::vector<std::string> seen;
    bool afterFirst = false;
    // Collects only what lies between the two draws: it starts after Draw(a,0) and stops at
    // Draw(b,0). The prefix "SetLight" takes in both SetLight and SetLightEnable.
    for (const std::string& l : log.lines) {
        if (l == "Draw(a,0)")
            afterFirst = true;
        else if (l == "Draw(b,0)")
            break;
        else if (afterFirst && l.rfind("SetLight", 0) == 0)
            seen.push_back(l);
    }
    // Both lights go off before either is set again, and the chain runs from the inner group
    // outwards, so 4 comes before 3 in both halves.
    EXPECT_EQ(seen, (std::vector<std::string>{"SetLightEnable(4,0)", "SetLightEnable(3,0)", "SetLight(4)",
                                              "SetLightEnable(4,1)", "SetLight(3)", "SetLightEnable(3,1)"}));
    // A light that goes away leaves its groups.
    {
        CKvoRenderLight gone;
        scope.Add(&gone);
    }
    // The light declared in the block was destroyed at its end, so only inner is left.
    EXPECT_EQ(scope.GetLights().size(), 1u);
}

TEST_F(Graph, AGroupBoxOutsideTheFrustumSkipsItsSubtree)
{
    CKvoRenderGroup behind, ahead;
    graph.AddChild(&behind);
    graph.AddChild(&ahead);
    Add("hidden", 5, &behind);
    Add("shown", 7, &ahead);
    CKvoBoundingBox outside;
    // The box lies far behind the camera although the child at z = 5 is in view. If the child is
    // missing from the draws, the group's box alone must have decided it.
    outside.SetCenterSize(point3(0, 0, -50), point3(1, 1, 1));
    behind.SetBoundingBox(outside);
    graph.Render(device, camera);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw(shown,0)"}));
    EXPECT_EQ(graph.GetVisibleCount(), 1);
    // Drawables behind the camera are culled one by one too.
    Add("behindCamera", -5);
    log.Clear();
    graph.Render(device, camera);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw(shown,0)"}));
    // The groups are locals while the graph and drawables belong to the fixture. They are taken
    // apart here, before the groups go out of scope and leave dangling pointers.
    graph.RemoveChild(&behind);
    graph.RemoveChild(&ahead);
    drawables.clear();
}

TEST_F(Graph, NoGeometryOrNoMeshDrawsNothingAndKeepsTheState)
{
    CKvoDrawable bare;
    auto* meshless = new CTestGeometry(&log, "meshless");
    CKvoDrawable empty;
    empty.SetGeometry(meshless);
    CKvoRenderState other;
    // Render gets the address of this pointer and can replace it with the state it applies.
    // Finding it unchanged shows that neither drawable applied its state.
    CKvoRenderState* current = &other;
    bare.Render(device, &current, camera, 0, 0);
    empty.Render(device, &current, camera, 0, 0);
    EXPECT_EQ(current, &other);
    EXPECT_TRUE(log.lines.empty());
    meshless->UnRef();
}

TEST_F(Graph, TransparentDrawablesFollowFarthestFirst)
{
    Add("near", 10)->GetRenderState()->SetTransparent(true);
    Add("opaque", 30);
    Add("far", 20)->GetRenderState()->SetTransparent(true);
    graph.Render(device, camera);
    // The opaque one comes first although it is farthest and was added second. The transparent
    // ones follow by falling depth, 20 before 10, against the order they were added in.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"Draw(opaque,0)", "Draw(far,0)", "Draw(near,0)"}));
    EXPECT_EQ(graph.GetVisibleCount(), 3);
    // The two transparent drawables follow each other, so blending is switched on once for both.
    EXPECT_EQ(log.Starting("EnableAlphaBlend(1)").size(), 1u);
}

TEST_F(Graph, ScreenDrawablesCoverOnePixelPerUnitAtTheirDepth)
{
    CKvoDrawable* d = Add("screen", 10);
    matrix4 screen = matrix4::Identity;
    d->GetRenderState()->SetScreenMatrix(&screen);
    // The screen matrix was set after the drawable joined the graph, so this also checks that the
    // graph learns of the later change.
    ASSERT_EQ(graph.GetScreenDrawables().size(), 1u);
    graph.UpdateScreenDrawables(device, camera);
    // Half the view height at depth 10 is tan(22.5°) * 10 = 4.14214 units, shared by 300 pixels,
    // half of 600. One pixel is therefore 0.0138071 units.
    const float s = std::tan(static_cast<float>(M_PI / 8)) * 10.0f / 300.0f;
    EXPECT_NEAR(s, 0.0138071f, 1e-6f);
    EXPECT_NEAR(d->GetRenderState()->GetEffectiveMatrix()->m[0], s, 1e-6f);
    EXPECT_NEAR(d->GetRenderState()->GetEffectiveMatrix()->m[14], 10.0f, 1e-5f);

    // Once per frame: the camera has not moved, so the second update keeps it.
    d->GetRenderState()->SetMatrix(matrix4::Translation(point3(0, 0, 20)));
    graph.UpdateScreenDrawables(device, camera);
    EXPECT_NEAR(d->GetRenderState()->GetEffectiveMatrix()->m[0], s, 1e-6f);
    graph.Render(device, camera);
    graph.Render(device, camera);
    // Depth 20 shows twice the height on the same 300 pixels, so the scale doubles to about
    // 0.0276142.
    EXPECT_NEAR(d->GetRenderState()->GetEffectiveMatrix()->m[0], 2 * s, 1e-6f);

    graph.RemoveChild(d);
    EXPECT_TRUE(graph.GetScreenDrawables().empty());
}

TEST_F(Graph, TexturesSpanPassesAndLeftoverStagesAreReset)
{
    auto* texture = new CTestTexture(&log, 2, true);
    CKvoDrawable* a = Add("textured", 5);
    a->GetRenderState()->SetTexture(texture);
    a->GetRenderState()->SetRenderFlags(kKvoRenderFlagLit);
    Add("plain", 6);
    // One reference is the test's own, the other the render state's.
    EXPECT_EQ(texture->GetRefCount(), 2);
    graph.Render(device, camera);
    // One texture stage on this device: a pass per stage, blended because the
    // texture has alpha (so the plain one is drawn first).
    std::vector<std::string> seen;
    for (const std::string& l : log.lines)
        if (l.rfind("Texture.", 0) == 0 || l.rfind("Draw(", 0) == 0 || l.rfind("SetStageTexture", 0) == 0)
            seen.push_back(l);
    // The texture has two stages and the device one, so there are two passes. The last two
    // arguments are first stage and count: 0,1 and then 1,1. The pass number is also the level in
    // the Draw line.
    EXPECT_EQ(seen, (std::vector<std::string>{"SetStageTexture(0,null)", "Draw(plain,0)",
                                              "Texture.ApplyStages(1,1,0,1)", "Draw(textured,0)",
                                              "Texture.ApplyStages(1,1,1,1)", "Draw(textured,1)"}));
    drawables.clear();
    EXPECT_EQ(texture->GetRefCount(), 1);
    texture->UnRef();
}

TEST_F(Graph, DeletedDrawablesLeaveTheirGroup)
{
    CKvoRenderGroup group;
    graph.AddChild(&group);
    CKvoDrawable* d = Add("gone", 5, &group);
    matrix4 screen = matrix4::Identity;
    d->GetRenderState()->SetScreenMatrix(&screen);
    // Deletes the drawable without RemoveChild. Its destructor must take it out of both the group
    // and the screen list, or the render below would follow a dangling pointer.
    drawables.clear();
    EXPECT_EQ(group.GetChildCount(), 0);
    EXPECT_TRUE(graph.GetScreenDrawables().empty());
    graph.Render(device, camera);
    graph.RemoveChild(&group);
}

TEST_F(Graph, BoundingBoxesAreOutlinedDownTheTree)
{
    CKvoRenderGroup group;
    graph.AddChild(&group);
    Add("a", 5, &group);
    // Null asks for no copy of the box; the call is made for what it updates before the boxes are
    // drawn.
    graph.GetBoundingBox(nullptr);
    graph.DrawBoundingBox(device);
    // The graph, the group and the drawable: an outline and corner edges each.
    EXPECT_EQ(log.Starting("DrawBoxOutline").size(), 3u);
    EXPECT_EQ(log.Starting("DrawBoxAxes").size(), 3u);
    CKvoRenderObject* path[2] = {nullptr, nullptr};
    // The path runs from the root down to the drawable's parent. The drawable itself is not in it,
    // so two entries suffice here.
    drawables[0]->FillPath(path, 2);
    EXPECT_EQ(path[0], &graph);
    EXPECT_EQ(path[1], &group);
    drawables.clear();
    graph.RemoveChild(&group);
}

TEST(KvoUpdateVisitor, InitAndPaths)
{
    CKvoRenderGraph graph;
    CKvoUpdateVisitor v;
    // Popping an empty path must do nothing, even before Init.
    v.PopPath();
    EXPECT_EQ(v.GetNodePath().GetSize(), 0);
    v.Init(&graph, nullptr);
    EXPECT_EQ(v.GetCurrentGroup(), static_cast<CKvoRenderGroup*>(v.GetRenderGraph()));
    matrix4 m;
    v.GetWorldMatrix(&m);
    EXPECT_EQ(MatrixText(m), MatrixText(matrix4::Identity));
    v.GetScreenMatrix(&m);
    EXPECT_EQ(MatrixText(m), MatrixText(matrix4::Identity));
    // Without an owning group there is no scoped light group.
    EXPECT_EQ(v.GetCurrentLightGroup(), nullptr);
    EXPECT_EQ(v.GetGlobalLightGroup(), graph.GetGlobalLightGroup());
    CKvoDrawable d;
    // With no current group there is nowhere to add a drawable, so AddDrawable must leave it
    // without a parent.
    v.SetCurrentGroup(nullptr);
    v.AddDrawable(&d);
    EXPECT_EQ(d.GetParent(), nullptr);
}

} // namespace
