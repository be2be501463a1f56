// The scene simulator: Debug and Quick Preview, the stepped and the real
// clock with the time factor, the frame economy, restoration at the end and
// restarts.
#include "simulation_fixture.h"
#include "studio/document/creation_hooks.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/view/vrml_view.h"

#include <algorithm>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Times are in milliseconds at 250 a step. Debug opens paused, Run takes the first step itself,
// and three idle calls bring the clock to 1000. After Pause an idle call changes nothing, while
// StepOnce still moves one step, to 1250.
TEST_F(SimulationTest, DebugStartsPausedAndRunsPausesAndStepsOnTheSteppedClock) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_EQ(SimulationActive, 2);
  EXPECT_TRUE(sim->IsOutputOpen());
  // A false return means that the paused simulator took no step, which the step count of 0
  // confirms.
  EXPECT_FALSE(sim->OnIdle());
  EXPECT_EQ(sim->m_nStepCount, 0);
  sim->Run();  // one step at once
  EXPECT_EQ(sim->m_nCurrentTime, 250);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sim->OnIdle());
  EXPECT_EQ(sim->m_nCurrentTime, 1000);
  EXPECT_EQ(sim->Pause(), CSceneSimulator::kStepped);
  EXPECT_FALSE(sim->OnIdle());
  EXPECT_EQ(sim->m_nCurrentTime, 1000);
  sim->StepOnce();
  EXPECT_EQ(sim->m_nCurrentTime, 1250);
  // Five steps have run by now, yet the front of the log is still the heading of the first, so
  // steps are numbered from 0 and lines are added behind it.
  EXPECT_EQ(sim->GetLogLines().front(), "\r\nStep Number 0\r\n");
  sim->Terminate();
  // After Terminate only the globals and the document are read, no longer sim.
  EXPECT_EQ(g_pSceneSimulator, nullptr);
  EXPECT_EQ(SimulationActive, 0);
  EXPECT_EQ(doc_.m_nRunningSimulations, 0);
}

TEST_F(SimulationTest, TheRealClockRunsScaledByTheTimeFactorAndCannotBePaused) {
  std::int64_t now = 1000;
  // The clock is a replaceable function. This one reads the local variable, so time moves only
  // when the test adds to it.
  CSceneSimulator::RealClock() = [&now] { return now; };
  doc_.m_dAnimationTimeFactor = 2.0;
  CGroup* box = AddBox("Box");
  CTProc* anim = AddAnimation("Spin", 10.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 10);
  CSceneSimulator* sim = QuickPreview();
  ASSERT_TRUE(sim);
  EXPECT_FALSE(sim->IsOutputOpen());
  now += 2500;  // a quarter of the cycle on the doubled clock
  EXPECT_TRUE(sim->OnIdle());
  // 2500 ms of real time times the factor 2 is 5 s, half of the 10 s cycle, so x is halfway from 0
  // to 10.
  EXPECT_NEAR(box->m_Translation[0], 5, 1e-9);
  now += 2500;  // 5 s of real time: one whole cycle
  sim->OnIdle();
  // At 5000 ms the doubled clock stands at 10 s, where the loop begins again at the first key.
  EXPECT_NEAR(box->m_Translation[0], 0, 1e-9);
  // Pause returns the kind of clock and leaves a real-clock simulation running. Run and StepOnce
  // do not move its time either.
  EXPECT_EQ(sim->Pause(), CSceneSimulator::kRealClock);
  const int time = sim->m_nCurrentTime;
  sim->Run();
  sim->StepOnce();
  EXPECT_EQ(sim->m_nCurrentTime, time);
  EXPECT_TRUE(sim->OnIdle());  // still running

  // The stepped clock of Debug ignores the factor.
  doc_.OnDebugScene();
  ASSERT_TRUE(g_pSceneSimulator);
  // Four steps of 250 ms make 1 s, a tenth of the cycle, so x is 1. With the factor applied it
  // would be 2.
  for (int i = 0; i < 4; ++i) g_pSceneSimulator->StepOnce();
  EXPECT_EQ(g_pSceneSimulator->m_nCurrentTime, 1000);
  EXPECT_NEAR(box->m_Translation[0], 1, 1e-9);
}

// The animation does not start by itself, so nothing moves until it is fired. Run draws once and
// nine idle calls draw nine times, which makes ten; the next ten idle calls still step but draw
// nothing.
TEST_F(SimulationTest, AStillSceneStopsDrawingAfterTenSteps) {
  CGroup* box = AddBox("Box");
  CTProc* anim = AddAnimation("Later", 1.0, 0, 0);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 1);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->Run();
  for (int i = 0; i < 9; ++i) sim->OnIdle();
  EXPECT_EQ(sim->m_nRedrawCount, 10);
  for (int i = 0; i < 10; ++i) sim->OnIdle();
  EXPECT_EQ(sim->m_nRedrawCount, 10);
  // Action 0 starts the animation. One moving node is enough for the very next idle call to draw
  // again.
  anim->Fire(0, sim->m_nCurrentTime, &doc_, nullptr, nullptr, 0, nullptr);  // now something moves
  sim->OnIdle();
  EXPECT_EQ(sim->m_nRedrawCount, 11);
}

// The start values all differ from what the animation and its triggers set (x 2 against 0 to 9,
// light on, choice 0, sensor enabled), so each check after an ending can fail if one restoration
// is left out.
TEST_F(SimulationTest, EndingPutsBackEveryChangeAlsoOfAnAnimationStoppedHalfWay) {
  CGroup* box = AddBox("Box", 2);
  const double turn[4] = {1, 0, 0, 0.5};
  box->SetNodeTransform(nullptr, turn, nullptr, nullptr, 1, 1);
  CLight* light = AddLight("Lamp", 1);
  CGroup* choice = AddChoiceGroup("Choice", kGroupSwitch, 3);
  choice->SetWhichChoice(0);
  CSensor* sensor = AddSensor("Touch");
  CTProc* anim = AddAnimation("Move", 1.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, box);
  const double r0[4] = {0, 0, 1, 0}, r1[4] = {0, 0, 1, 3};
  Key(entry, 0, 0, r0);
  Key(entry, 1, 9, r1);
  Entry(anim->m_Triggers, light, 1, 1);
  Entry(anim->m_Triggers, choice, 3, 1);
  Entry(anim->m_Triggers, sensor, 1, 1);

  // The endings share one scene, so a value that one of them failed to put back would also spoil
  // the next round. The trace name tells which ending failed.
  struct Ending {
    const char* name;
    std::function<void()> end;
  } endings[] = {
      {"End", [] { g_pSceneSimulator->End(false, false, false); }},
      {"Terminate", [] { g_pSceneSimulator->Terminate(); }},
      {"Quick Preview again", [this] {
         // The second preview takes over from the running Debug simulation, whose changes must be
         // undone at that moment; the new one is then ended as well.
         doc_.OnQuickPreview();
         g_pSceneSimulator->Terminate();
       }},
      {"a scene-changing command", [this] { doc_.StopLiveModes(); }},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ASSERT_TRUE(Debug());
    g_pSceneSimulator->Run();
    g_pSceneSimulator->OnIdle();
    // Run and one idle call reach 500 ms of the 1 s cycle, so x is 4.5, halfway from 0 to 9.
    // Action 1 then stops the animation there, and restoration must work without it running.
    anim->Fire(1, g_pSceneSimulator->m_nCurrentTime, &doc_, nullptr, nullptr, 0, nullptr);  // stopped half-way
    EXPECT_NEAR(box->m_Translation[0], 4.5, 1e-9);
    EXPECT_EQ(light->m_bOn, 0);
    EXPECT_EQ(choice->m_nWhichChoice, 2);
    EXPECT_EQ(sensor->m_bEnabled, 0);
    ending.end();
    EXPECT_EQ(g_pSceneSimulator, nullptr);
    EXPECT_NEAR(box->m_Translation[0], 2, 1e-12);
    EXPECT_NEAR(box->m_Rotation[3], 0.5, 1e-12);
    // The keys turn about z and the box stood turned about x, so the axis must come back as well
    // as the angle.
    EXPECT_EQ(box->m_Rotation[0], 1);
    EXPECT_EQ(light->m_bOn, 1);
    EXPECT_EQ(choice->m_nWhichChoice, 0);
    EXPECT_EQ(sensor->m_bEnabled, 1);
  }
}

// A restart keeps the same simulator object but begins again at step 0 with the scene put back to
// its start.
TEST_F(SimulationTest, RestartStartsEveryBehaviourOncePerStart) {
  CGroup* box = AddBox("Box");
  CTProc* anim = AddAnimation("Auto", 1.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 1);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->Run();
  sim->OnIdle();
  EXPECT_NEAR(box->m_Translation[0], 0.5, 1e-9);
  // Two rounds are needed to show a build-up: a start fired twice, a log line kept from the
  // previous start or a second snapshot of the node would raise a count above 1.
  for (int i = 0; i < 2; ++i) {
    sim->Restart();
    ASSERT_EQ(g_pSceneSimulator, sim);
    EXPECT_EQ(LinesWith("Autostarted").size(), 1u);
    EXPECT_EQ(sim->m_SavedStates.GetCount(), 1);  // one snapshot of the one animated node
    EXPECT_NEAR(box->m_Translation[0], 0, 1e-12);
    EXPECT_EQ(sim->m_nStepCount, 0);
  }
  sim->End(false, false, false);
  EXPECT_NEAR(box->m_Translation[0], 0, 1e-12);
}

// The points are animated in place, so the test keeps its own copy to compare with at the end.
TEST_F(SimulationTest, AnExtrusionsAnimatedCrossSectionComesBack) {
  auto* extrusion = new CExtrusion;
  auto* shape = new CShape(extrusion, new CAppearance(nullptr));
  Carry(shape, Ground());
  C2DData* section = extrusion->GetCrossSection();
  ASSERT_TRUE(section);
  const double xs[4] = {1, -1, -1, 1}, ys[4] = {1, 1, -1, -1};
  C2DPointsRecord square;
  square.xs = xs;
  square.ys = ys;
  square.count = 4;
  section->SetCrossSection(&square);
  // The loops below index 2 * n values in several arrays, so the count must be right before they
  // run.
  ASSERT_EQ(section->m_pointCount, 4);
  const int n = section->m_pointCount;
  std::vector<double> before(section->m_points, section->m_points + 2 * n);
  CTProc* anim = AddAnimation("Morph", 1.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, shape);
  CKeyData* a = Key(entry, 0, 0);
  CKeyData* b = Key(entry, 1, 0);
  a->m_pCrossSection = new C2DData(*section);
  auto* wide = new C2DData(*section);
  // The second key is three times the size of the first. Halfway, at 500 ms, the factor is (1 + 3)
  // / 2 = 2.
  for (int i = 0; i < 2 * n; ++i) wide->m_points[i] *= 3;
  b->m_pCrossSection = wide;
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->Run();
  g_pSceneSimulator->OnIdle();
  // Only magnitudes are compared, so the sign of the stored point does not matter.
  EXPECT_NEAR(std::fabs(section->m_points[0]), std::fabs(before[0]) * 2, 1e-9);
  g_pSceneSimulator->End(false, false, false);
  for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(section->m_points[i], before[i], 1e-12);
}

TEST_F(SimulationTest, ASweepsAnimatedVertebraeComeBack) {
  auto* sweep = new CSweep;
  // A section of its own: the simulation gives a sweep without one a Box.
  const double xs[] = {0, 1, 0}, ys[] = {0, 0, 1};
  C2DPointsRecord triangle{xs, ys, 3};
  sweep->m_crossSection->SetCrossSection(&triangle);
  auto* shape = new CShape(sweep, new CAppearance(nullptr));
  Carry(shape, Ground());
  double matrix[12];
  for (int i = 0; i < 2; ++i) {
    SetIdentityMatrix(matrix);
    // Elements 9 to 11 hold the translation, so this puts vertebra 0 at y = 0 and vertebra 1 at y
    // = 1.
    matrix[10] = i;
    sweep->AppendVertebra(matrix, 0);
  }
  ASSERT_EQ(sweep->GetVertebraCount(), 2);
  CTProc* anim = AddAnimation("Bend", 1.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, shape);
  for (int k = 0; k < 2; ++k) {
    CKeyData* key = Key(entry, k, 0);
    key->m_pVertebraKeys = new CObList;
    for (int i = 0; i < 2; ++i) {
      auto* vertebra = new CKeyData;
      // The product is 4 only for vertebra 1 in the second key and 0 elsewhere, so halfway through
      // vertebra 1 stands at x = 2. Its y is the same in both keys.
      vertebra->m_Translation[0] = 4.0 * k * i;
      vertebra->m_Translation[1] = i;
      key->m_pVertebraKeys->AddTail(vertebra);
    }
  }
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->Run();
  g_pSceneSimulator->OnIdle();
  EXPECT_NEAR(sweep->GetVertebra(1)->m_Translation[0], 2, 1e-9);
  g_pSceneSimulator->End(false, false, false);
  EXPECT_EQ(sweep->GetVertebra(1)->m_Translation[0], 0);
  EXPECT_EQ(sweep->GetVertebra(1)->m_Translation[1], 1);
}

TEST_F(SimulationTest, TheTransformComesBackAsItStoodNotAsTheSetterWouldStoreIt) {
  CGroup* box = AddBox("Box");
  const double rotation[4] = {1, 1, 0, 0.4}, scale[3] = {-1, 2, 1e-6};
  // The fields are written directly because the values are ones a setter may change: an axis that
  // is not of unit length, a negative scale and a tiny one. RebuildMatrix then brings the matrix
  // into line with them.
  std::copy(rotation, rotation + 4, box->m_Rotation);
  std::copy(scale, scale + 3, box->m_Scale);
  box->RebuildMatrix();
  CTProc* anim = AddAnimation("Turn", 1.0, 1, 1);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 1);
  Key(entry, 1, 2);
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->Run();
  // The animation must really have altered the scale; otherwise the exact comparisons after the
  // end would prove nothing.
  EXPECT_NE(box->m_Scale[0], -1);
  g_pSceneSimulator->End(false, false, false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box->m_Rotation[i], rotation[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box->m_Scale[i], scale[i]);
  EXPECT_EQ(box->m_Translation[0], 0);
}

TEST_F(SimulationTest, AFramingBoxPlacesTheDefaultViewpointToFillTheView) {
  auto* view = new CVrmlView;
  view->AttachDocument(&doc_);
  // The view gets its size before the simulator is made, as the distance depends on the ratio of
  // width to height, here 2.
  view->OnSize(0, 200, 100);
  const double box[4] = {0.5, -0.25, 2, 1};
  auto* sim = new CSceneSimulator(&doc_, CSceneSimulator::kRealClock, nullptr, 10, box, nullptr, 0.0, false);
  ASSERT_EQ(g_pSceneSimulator, sim);
  EXPECT_EQ(sim->m_pView, view);
  // Stored 1.3 times larger; the vertical field is the viewpoint's 0.785398
  // for a wide view, the distance that of the fuller of the two sides.
  const double half = std::tan(0.785398 / 2);
  // Both terms equal 0.65 / half, about 1.569, because the box has the same ratio of 2 to 1 as the
  // view.
  const double d = std::max(2.6 / (2 * 2 * half), 1.3 / (2 * half));
  CGroup* carrier = sim->m_pDefaultViewpointGroup;
  EXPECT_NEAR(carrier->m_Translation[0], 0.5, 1e-12);
  EXPECT_NEAR(carrier->m_Translation[1], -0.25, 1e-12);
  EXPECT_NEAR(carrier->m_Translation[2], d, 1e-9);
  // The simulation holds a pointer to the view, so it ends before the view is deleted.
  sim->End(false, false, false);
  delete view;
}

}  // namespace
