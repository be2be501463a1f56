// The rendering context, its sharing and extension detection, and the frame
// cycle of the 3-D view, drawn off screen and read back.
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "studio/scene/gl_name_queue.h"
#include "studio/scene/numeric.h"
#include "view_fixture.h"

namespace {

// A node whose drawing the tests watch: it counts its draws, can ask for a
// nested frame, and can defer itself as a transparent shape.
class CDrawProbe : public CGroup {
 public:
  // In the opaque pass a probe checks that blending is off and draws its children; in the
  // transparent pass it records its id, checks that blending is on and leaves the children out.
  void Draw(CVrmlView* view, int flags) override {
    // Counted before any early return, so a deferred probe counts once when it defers itself and
    // again when it is drawn in the transparent pass.
    ++draws;
    // If the nested call did draw, it would come back here and raise the count above 1.
    if (nest) view->DrawScene(this, kDrawPartial);
    // Without the test for the pass, a probe would defer itself again when its deferred draw
    // arrives.
    if (deferMe && !view->m_bTransparentPass) {
      view->DeferTransparentShape(this);
      return;
    }
    if (view->m_bTransparentPass) {
      // Both queries start from the value that fails their check, so a query that writes nothing
      // is noticed.
      GLboolean blend = GL_FALSE;
      ViewGL().GetBooleanv(GL_BLEND, &blend);
      if (order) order->push_back(id);
      if (blendSeen) *blendSeen = *blendSeen && blend;
      return;
    }
    GLboolean blend = GL_TRUE;
    ViewGL().GetBooleanv(GL_BLEND, &blend);
    if (blendSeen && blend) *blendSeen = false;
    for (CDrawProbe* child : children) child->Draw(view, flags);
  }
  int draws = 0;
  bool nest = false;
  bool deferMe = false;
  int id = 0;
  // Set by the test and shared by several probes, so the ids form one common sequence. Null
  // records nothing.
  std::vector<int>* order = nullptr;
  // Starts true in the test and is only ever cleared, so one wrong blend state in any probe
  // remains visible at the end.
  bool* blendSeen = nullptr;
  // Not owned, and separate from the group's own child list, so that a test can build a small tree
  // from probes on the stack.
  std::vector<CDrawProbe*> children;
};

}  // namespace

TEST_F(ViewTest, SecondViewSharesTheFirstViewsLists) {
  CVrmlView* first = MakeView();
  first->AcquireDC();
  ASSERT_NE(first->m_hRC, nullptr);
  GLuint list = ViewGL().GenLists(1);
  ViewGL().NewList(list, GL_COMPILE);
  ViewGL().EndList();
  // The first context is let go before the second view acquires its own, so the list query below
  // runs in the second context.
  first->ReleaseGLDC();

  CVrmlView* second = MakeView();
  second->AcquireDC();
  EXPECT_EQ(second->m_nShareState, 1);
  EXPECT_EQ(ViewGL().IsList(list), GL_TRUE);
  EXPECT_EQ(second->m_nShareGroup, first->m_nShareGroup);
  second->ReleaseGLDC();
}

TEST_F(ViewTest, FailedSharingRunsPrivatelyAndRemakesTheTitleBar) {
  CVrmlView* first = MakeView(120, 40);
  first->DrawScene(nullptr, 0);
  CViewGLContext::SetFailSharing(true);
  CVrmlView* second = MakeView(120, 40);
  // On a black background, any light in the top rows must come from the title bar.
  second->m_backgroundColour[0] = second->m_backgroundColour[1] = second->m_backgroundColour[2] = 0;
  second->DrawScene(nullptr, 0);
  EXPECT_EQ(second->m_nShareState, -1);
  EXPECT_EQ(second->m_bTextureObjects, 0);
  EXPECT_NE(second->m_nShareGroup, first->m_nShareGroup);
  // The title bar is drawn in the private context too: its top rows are not
  // the black background.
  auto frame = Frame(second);
  const unsigned char* top = Pixel(frame, second, 60, 5);
  EXPECT_GT(top[0] + top[1] + top[2], 0);
}

TEST_F(ViewTest, EditorKindsGetNoContext) {
  for (int kind : {kViewKindCrossSection, kViewKindTexCoordEditor}) {
    CVrmlView* view = MakeView();
    view->m_nViewKind = kind;
    view->AcquireDC();
    EXPECT_EQ(view->m_hRC, nullptr);
    // These kinds still acquire a device context even without a rendering context, so the release
    // must clear it as usual.
    view->ReleaseGLDC();
    EXPECT_EQ(view->m_pDC, nullptr);
  }
}

TEST_F(ViewTest, ExtensionStringsDecideTheCapabilities) {
  struct Case {
    const char* version;
    const char* extensions;
    int vertArraySwitch;
    int textureObjects, vertexArrays, multiTexture;
  };
  // The first two rows show that version 1.1 brings texture objects without the extension while
  // the string 1.2 alone does not. In the last row the switch turns off vertex arrays that the
  // driver offers, and a name that merely begins with GL_EXT_texture_object does not count.
  const Case cases[] = {
      {"1.1.0", "", 1, 1, 0, 0},
      {"1.2", "GL_ARB_multitexture", 1, 0, 0, 1},
      {"2.1 Mesa", "GL_EXT_texture_object GL_EXT_vertex_array", 1, 1, 1, 0},
      {"2.1 Mesa", "GL_EXT_vertex_array GL_EXT_texture_objectX", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CVrmlView* view = MakeView();
    // The switches belong to the shared application object; the fixture's TearDown sets them back
    // to 1.
    ViewTestApp().m_oglSwitches[2] = c.vertArraySwitch;
    view->DetectExtensionsFrom(c.version, c.extensions);
    EXPECT_EQ(view->m_bTextureObjects, c.textureObjects) << c.version << " / " << c.extensions;
    EXPECT_EQ(view->m_bVertexArrays, c.vertexArrays) << c.extensions;
    EXPECT_EQ(view->m_bMultiTexture, c.multiTexture) << c.extensions;
  }
}

TEST_F(ViewTest, InformationTextListsOneShortNameALine) {
  CVrmlView* view = MakeView();
  // 93 characters, too long for the list, so the name is left out whole instead of being cut. The
  // double space in the next line must not produce an empty entry.
  std::string longName = "GL_" + std::string(90, 'x');
  std::string names = "GL_A  GL_B " + longName + " GL_C";
  view->DetectExtensionsFrom("1.5", names.c_str());
  std::string text = GetViewGLInfo().m_strInfo.GetString();
  EXPECT_EQ(text, "OpenGL Version:1.5\r\nOpenGL Extensions:\r\nGL_A\r\nGL_B\r\nGL_C\r\n");
}

TEST_F(ViewTest, FrameAskedForDuringAFrameDrawsNothing) {
  CVrmlView* view = MakeView();
  CDrawProbe probe;
  probe.nest = true;
  view->m_backgroundColour[0] = 1;
  view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
  view->DrawScene(&probe, kDrawPartial);
  EXPECT_EQ(probe.draws, 1);
  EXPECT_EQ(view->m_bInFrame, 0);
  auto frame = Frame(view);
  // Red shows that the outer frame was cleared and finished although a second one was asked for in
  // the middle.
  EXPECT_EQ(Pixel(frame, view, 30, 30)[0], 255);
}

TEST_F(ViewTest, OverlayWithoutPartialBitsDrawsAFullFrame) {
  CVrmlView* view = MakeView();
  CDrawProbe probe;
  Ground()->AddChild(&probe);
  view->m_backgroundColour[0] = 0;
  view->m_backgroundColour[1] = 1;
  view->m_backgroundColour[2] = 0;
  view->DrawScene(&probe, kDrawOverlay);
  // The whole scene was drawn: cleared to the view's colour, the probe drawn
  // once as part of the scene (through its group), not as an overlay of its
  // own.
  EXPECT_EQ(probe.draws, 1);
  auto frame = Frame(view);
  EXPECT_EQ(Pixel(frame, view, 30, 30)[1], 255);
  // A partial overlay draws the probe over the kept frame without clearing.
  view->m_backgroundColour[1] = 0;
  // The background is black by now, so a clear would turn the pixel black; the green of the
  // earlier frame has to survive.
  view->DrawScene(&probe, kDrawOverlay | kDrawPartial);
  EXPECT_EQ(probe.draws, 2);
  frame = Frame(view);
  EXPECT_EQ(Pixel(frame, view, 30, 30)[1], 255);
  // The probe is a local object and dies before the document, so the ground group must not keep a
  // pointer to it.
  Ground()->m_Children.RemoveAll();
}

TEST_F(ViewTest, TransparentShapesOfOneDepthDrawInDeferralOrder) {
  CVrmlView* view = MakeView();
  CDrawProbe root, a, b, c;
  std::vector<int> order;
  bool blendOnlyThere = true;
  // The root does not defer itself, so it is the one that checks blending in the opaque pass; the
  // three children check it in the transparent one.
  root.blendSeen = &blendOnlyThere;
  int id = 1;
  for (CDrawProbe* p : {&a, &b, &c}) {
    p->deferMe = true;
    p->id = id++;
    p->order = &order;
    p->blendSeen = &blendOnlyThere;
    root.children.push_back(p);
  }
  view->DrawScene(&root, kDrawPartial);
  // Equal depths must keep the order of deferral, which a sort that is not stable could break.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(blendOnlyThere);
  EXPECT_TRUE(view->m_deferred.IsEmpty());
}

TEST_F(ViewTest, NamesQueuedWithoutAContextGoAtTheNextMakeCurrent) {
  // The queues are shared by the whole process, so names left by earlier tests are thrown away
  // first.
  TakePendingDisplayLists();
  TakePendingTextures();
  ReleaseDisplayListName(7);
  ReleaseTextureName(9);
  CVrmlView* view = MakeView();
  view->AcquireDC();
  view->ReleaseGLDC();
  // Taking returns what is still waiting, so an empty result means that AcquireDC has already
  // dealt with both names.
  EXPECT_TRUE(TakePendingDisplayLists().empty());
  EXPECT_TRUE(TakePendingTextures().empty());
}

TEST_F(ViewTest, HeightZeroCountsAsOneInTheAspect) {
  CVrmlView* view = MakeView(80, 0);
  view->AcquireDC();
  GLfloat projection[16];
  ViewGL().GetFloatv(GL_PROJECTION_MATRIX, projection);
  view->ReleaseGLDC();
  double hfov, vfov;
  // The expected angles use 80 / 1 as the aspect, since a height of 0 would mean a division by
  // zero.
  FieldOfViewAngles(80.0, view->m_dFieldOfView, 0, &hfov, &vfov);
  EXPECT_NEAR(view->m_dVFov, vfov, 1e-9);
  EXPECT_NEAR(view->m_dHFov, hfov, 1e-9);
}

TEST_F(ViewTest, RootThatIsNoGroupClipsAtTheDefaultRange) {
  CGroup* root = doc_.m_pRootGroup;
  doc_.m_pRootGroup = nullptr;
  CVrmlView* view = MakeView();
  view->AcquireDC();
  view->ReleaseGLDC();
  // Put back before the checks, so that the fixture's teardown finds the document whole whatever
  // they say.
  doc_.m_pRootGroup = root;
  EXPECT_NEAR(view->m_dNear, 2.02, 1e-12);
  EXPECT_NEAR(view->m_dFar, 2020, 1e-9);
}

TEST_F(ViewTest, OnlySevenSceneLightsAndTheHeadlightAreOn) {
  // One light more than the seven places left beside the headlight, which takes GL_LIGHT7.
  for (int i = 0; i < 8; ++i) {
    auto* light = new CLight();
    light->m_nLightType = kLightPoint;
    Ground()->AddChild(light);
  }
  CVrmlView* view = MakeView();
  // Held until the end of the test, because the IsEnabled queries need the view's context to be
  // current.
  view->AcquireDC();
  view->DrawScene(nullptr, 0);
  EXPECT_EQ(view->m_nSceneLights, 7);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(ViewGL().IsEnabled(GL_LIGHT0 + i)) << i;
  view->m_bHeadlight = 0;
  // Changing the headlight flag alone is not relied on; this makes the next frame set up the
  // lights again.
  view->InvalidateLights();
  view->DrawScene(nullptr, 0);
  EXPECT_FALSE(ViewGL().IsEnabled(GL_LIGHT7));
  view->ReleaseGLDC();
}

TEST_F(ViewTest, CaptionCharactersOutside32To127AreBlanks) {
  CVrmlView* view = MakeView(200, 40);
  view->DrawScene(nullptr, 0);  // loads the font
  int blanks = view->DrawFontText("a  b  ", 0, 0, 16, true);
  EXPECT_GT(blanks, 0);
  // Two control characters and the two bytes of a UTF-8 letter stand where the first text has
  // blanks. The literal is split because \x1f followed by b would be read as one longer hex
  // escape.
  EXPECT_EQ(view->DrawFontText("a\x01\x1f" "b\xc3\xa9", 0, 0, 16, true), blanks);
}

TEST_F(ViewTest, MissingTitleBarFilesDropOnlyTheTitleBar) {
  CVrmlView* view = MakeView(100, 40);
  view->m_backgroundColour[0] = view->m_backgroundColour[1] = view->m_backgroundColour[2] = 0;
  view->DrawScene(nullptr, 0);
  auto frame = Frame(view);
  const unsigned char* banner = Pixel(frame, view, 50, 5);
  EXPECT_GT(banner[0] + banner[1] + banner[2], 0);

  SetViewInstallFolder("/nonexistent-folder/");
  view->DrawScene(nullptr, 0);
  frame = Frame(view);
  // Rows 1 and 5 lie in the title bar and 20 and 39 below it; black in each shows that the frame
  // is still cleared and drawn without the bar.
  for (int y : {1, 5, 20, 39}) {
    const unsigned char* p = Pixel(frame, view, 50, y);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << y;
  }
  // The folder is a global setting, so it is put back for whatever runs next.
  SetViewInstallFolder(nullptr);
}

TEST_F(ViewTest, RenderWorldDrawsANewWorld) {
  std::filesystem::path out = std::filesystem::temp_directory_path() / "zorv_render_world_new.png";
  std::string command = std::string(ZORV_RENDER_WORLD) + " --size 96x64 --ortho --view iso --print-camera --new " +
                        out.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // pclose waits for the program and returns its status. Its error output was joined to the pipe,
  // so a failure prints the program's own messages.
  EXPECT_EQ(pclose(pipe), 0) << output;
  double ppu = 0, eye[3] = {}, axis[3] = {};
  std::size_t at = output.find("ppu=");
  ASSERT_NE(at, std::string::npos) << output;
  // Reading starts at "ppu=" since other text may come before it, and all seven numbers must be
  // read.
  ASSERT_EQ(std::sscanf(output.c_str() + at, "ppu=%lf eye=%lf,%lf,%lf axis=%lf,%lf,%lf", &ppu, &eye[0], &eye[1],
                        &eye[2], &axis[0], &axis[1], &axis[2]),
            7);
  EXPECT_NEAR(axis[0], 0.5529, 1e-4);
  EXPECT_NEAR(axis[1], 0.6352, 1e-4);
  EXPECT_NEAR(axis[2], 0.5393, 1e-4);
  // A new world fits the unit box: 0.98 of the window over its projected span.
  EXPECT_GT(ppu, 10);
  EXPECT_NE(output.rfind("rendered 96x64 in "), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove(out);
}

TEST_F(ViewTest, LayersDrawBackgroundFirstAndForegroundLast) {
  std::vector<int> order;
  struct CLayerProbe : public CGroup {
    void Draw(CVrmlView*, int) override { order->push_back(id); }
    std::vector<int>* order = nullptr;
    int id = 0;
  };
  // Children in list order: a foreground layer, a plain group, a background
  // layer, a layer tied to another view.
  const int kinds[4][3] = {{kGroupLayer2D, 0, 0}, {kGroupPlain, 0, 0}, {kGroupLayer3D, 1, 0}, {kGroupLayer2D, 1, 99}};
  std::vector<CLayerProbe*> probes;
  for (int i = 0; i < 4; ++i) {
    auto* probe = new CLayerProbe();
    // Each row gives the subtype, the layer type (0 foreground, 1 background) and the owning view,
    // where 0 ties the layer to no view.
    probe->m_nSubtype = kinds[i][0];
    probe->Extra().m_nLayerType = kinds[i][1];
    probe->m_nOwningView = kinds[i][2];
    probe->order = &order;
    probe->id = i + 1;
    Ground()->AddChild(probe);
  }
  CVrmlView* view = MakeView();
  view->DrawScene(nullptr, 0);
  // Background layer 3, plain group 2, foreground layer 1: the reverse of the list order. Probe 4
  // belongs to view 99 and does not appear.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(view->m_nLayerPass, 0);
}
