// Sensors and navigation of a running simulation, driven through the
// simulator's own entry points (the pick is replaced by a table of pixels).
#include "simulation_fixture.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/winmsg.h"
#include "studio/document/node_matrices.h"

#include <cmath>
#include <map>

namespace {

// Drives a running simulation with mouse, key and step calls and checks its log and fields. The
// pick becomes a lookup in picks_, so a test decides what lies under a pixel by filling the table.
// Tests build nodes and trigger entries first, start with Debug(), feed input, and call StepOnce
// where a step has to work out the effect.
class SensorTest : public SimulationTest {
 protected:
  void SetUp() override {
    SimulationTest::SetUp();
    savedPick_ = CSceneSimulator::PickHook();
    // The lookup is exact: a pixel that was not entered hits nothing. The lambda holds this, so it
    // must not outlive the fixture, which is why TearDown puts the old hook back.
    CSceneSimulator::PickHook() = [this](CSceneSimulator*, int x, int y) -> CNode__* {
      auto found = picks_.find({x, y});
      return found == picks_.end() ? nullptr : found->second;
    };
  }
  void TearDown() override {
    CSceneSimulator::PickHook() = savedPick_;
    SimulationTest::TearDown();
  }
  // A node in its carrier at a place, turned about x by an angle.
  static CGroup* Place(CNode__* node, CNode__* parent, double x, double y, double z, double turnX = 0) {
    double m[12];
    SetIdentityMatrix(m);
    if (turnX != 0) {
      const double axis[3] = {1, 0, 0};
      AxisAngleToMatrix(axis, turnX, m);
    }
    // The place is written after the rotation, so it stands whatever AxisAngleToMatrix leaves in
    // these elements.
    m[9] = x;
    m[10] = y;
    m[11] = z;
    return new CGroup(m, parent, node);
  }
  // A plain group holding a box and a sensor beside it; the box's shape is
  // returned.
  CShape* BoxWithSensor(CSensor* sensor, double z = 0) {
    // Shape and sensor are siblings under one group, and through that group a pick of the shape
    // reaches the sensor. Callers therefore enter the shape in picks_, not the sensor.
    auto* group = new CGroup;
    Place(group, Ground(), 0, 0, z);
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
    Carry(shape, group);
    Carry(sensor, group);
    return shape;
  }
  // The sensor is not in the scene yet; BoxWithSensor has to carry it. AddSensor of the base
  // fixture hangs it straight under the ground instead.
  CSensor* NewSensor(const char* name, int type) {
    auto* sensor = new CSensor;
    sensor->m_strDefName = name;
    sensor->m_nSensorType = type;
    return sensor;
  }
  CViewPoint* AddViewpoint(const char* name, double z, int jump = 1, double turnX = 0) {
    auto* vp = new CViewPoint;
    vp->m_strDefName = name;
    vp->m_strDescription = name;
    vp->m_bJump = jump;
    Place(vp, Ground(), 0, 0, z, turnX);
    return vp;
  }
  static void Steps(CSceneSimulator* sim, int n) {
    for (int i = 0; i < n; ++i) sim->StepOnce();
  }
  static void Click(CSceneSimulator* sim, int x1, int y1, int x2, int y2) {
    sim->OnMouseDown(x1, y1, nullptr);
    sim->OnMouseUp(x2, y2, nullptr);
  }

  std::map<std::pair<int, int>, CNode__*> picks_;
  std::function<CNode__*(CSceneSimulator*, int, int)> savedPick_;
};

// Press and release land on different sensors that both listen to the click, event 0, so either
// could fire if the two ends were not compared. The last click also shows that the failed ones
// leave nothing behind that blocks it.
TEST_F(SensorTest, AClickCountsOnlyWhenPressAndReleaseMeetTheSameSensor) {
  CLight* light = AddLight("Lamp");
  CSensor* first = NewSensor("First", 0);
  CSensor* second = NewSensor("Second", 0);
  Entry(first->m_Triggers, light, 0, 0);
  Entry(second->m_Triggers, light, 0, 0);
  picks_[{10, 10}] = BoxWithSensor(first);
  picks_[{50, 50}] = BoxWithSensor(second);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->m_nSensorFlags & 1, 1);
  Click(sim, 10, 10, 50, 50);
  Click(sim, 10, 10, 70, 70);  // released over nothing
  EXPECT_TRUE(LinesWith("Sensor Triggered; First").empty());
  EXPECT_TRUE(LinesWith("Sensor Triggered; Second").empty());
  Click(sim, 10, 10, 10, 10);
  EXPECT_EQ(LinesWith("Sensor Triggered; First").size(), 1u);
}

// The text after # is looked up among the viewpoints' names. Back was added second, hence number
// 1; an unknown name selects the default viewpoint, which is outside the list and has number -1.
TEST_F(SensorTest, AnAnchorHashUrlGoesToTheNamedViewpointOrTheDefaultOne) {
  AddViewpoint("Front", 10);
  CViewPoint* back = AddViewpoint("Back", -10);
  auto* anchor = new CGroup;
  anchor->m_nSubtype = kGroupAnchor;
  anchor->m_strUrl = "#Back";
  Carry(anchor, Ground());
  auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
  Carry(shape, anchor);
  auto* sensor = NewSensor("Touch", 0);  // makes the press look for sensors
  BoxWithSensor(sensor);
  picks_[{5, 5}] = shape;
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  Click(sim, 5, 5, 5, 5);
  EXPECT_EQ(sim->m_pCurrentViewpoint, back);
  EXPECT_EQ(sim->m_nCurrentViewpoint, 1);
  // Changing the URL during the run shows that it is read at the click and not stored at the
  // start.
  anchor->m_strUrl = "#Nowhere";
  Click(sim, 5, 5, 5, 5);
  EXPECT_EQ(sim->m_pCurrentViewpoint, sim->m_pDefaultViewpoint);
  EXPECT_EQ(sim->m_nCurrentViewpoint, -1);
}

// With limits 0 and 1 the far drag stops at 1; with 1 and 0 they are disregarded and the output
// must pass 1, the larger of the two. The cases share one document, so earlier nodes stay in it
// and the new box takes over the same pixel.
TEST_F(SensorTest, DragLimitsClampOnlyWhenTheyAreOrdered) {
  struct Case {
    int type;
    double min, max;
    bool clamped;
  } cases[] = {{4, 0, 1, true}, {4, 1, 0, false}, {5, 0, 1.57, true}, {5, 2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.min);
    CSensor* sensor = NewSensor("Drag", c.type);
    sensor->m_bFirstLimit = 1;
    sensor->m_dFirstMin = c.min;
    sensor->m_dFirstMax = c.max;
    Entry(sensor->m_Triggers, AddLight("Lamp"), 0, 0);
    picks_[{200, 150}] = BoxWithSensor(sensor, -10);
    CSceneSimulator* sim = Debug();
    ASSERT_TRUE(sim);
    sim->OnMouseDown(200, 150, nullptr);
    ASSERT_EQ(sim->m_pActiveDrag, sensor);
    sim->OnMouseMove(395, 150, nullptr);  // far to the right
    sim->StepOnce();
    // The limit applies to element 0 of the output for type 4 and to element 3 for type 5; the
    // stored offset uses the same index.
    const double out = c.type == 4 ? sim->m_LastDragOutput[0] : sim->m_LastDragOutput[3];
    if (c.clamped)
      EXPECT_NEAR(out, c.max, 1e-9);
    else
      EXPECT_GT(out, std::max(c.min, c.max));
    sim->OnMouseUp(395, 150, nullptr);
    // The auto offset keeps the output for the next drag.
    EXPECT_NEAR(sim->SensorOffset(sensor)[c.type == 4 ? 0 : 3], out, 1e-9);
    sim->Terminate();
    picks_.clear();
  }
}

// The entry's event number is 1, which on a touch sensor means that the mouse enters. Hover,
// press, drag, release and leaving are all played through, so that no phase can take the number
// for its own event.
TEST_F(SensorTest, TrackPointEntriesNeverFire) {
  CSensor* sensor = NewSensor("Plane", 4);
  Entry(sensor->m_Triggers, AddLight("Lamp"), 0, 1);  // "Send Track Point ROUTE"
  picks_[{200, 150}] = BoxWithSensor(sensor, -10);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->OnMouseMove(200, 150, nullptr);
  sim->StepOnce();  // mouse over
  sim->OnMouseDown(200, 150, nullptr);
  for (int x = 210; x < 260; x += 10) {
    sim->OnMouseMove(x, 150, nullptr);
    sim->StepOnce();
  }
  sim->OnMouseUp(250, 150, nullptr);
  sim->OnMouseMove(0, 0, nullptr);
  sim->StepOnce();  // mouse leaves
  EXPECT_TRUE(LinesWith("Sensor Triggered").empty());
}

TEST_F(SensorTest, MouseOverEntersAndLeavesATouchSensor) {
  CSensor* sensor = NewSensor("Over", 0);
  CLight* light = AddLight("Lamp");
  Entry(sensor->m_Triggers, light, 0, 1);  // "Enter Mouse Over"
  Entry(sensor->m_Triggers, light, 0, 2);  // "Exit Mouse Over"
  picks_[{20, 20}] = BoxWithSensor(sensor);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_TRUE(sim->m_nSensorFlags & 0x10);
  sim->OnMouseMove(20, 20, nullptr);
  // Three steps with the pointer at rest give one line: the entry fires on the change from outside
  // to inside, not at every step.
  Steps(sim, 3);
  EXPECT_EQ(LinesWith("Sensor Triggered; Over").size(), 1u);
  EXPECT_EQ(sim->m_pSensorUnderMouse, sensor);
  sim->OnMouseMove(0, 0, nullptr);
  Steps(sim, 3);
  EXPECT_EQ(LinesWith("Sensor Triggered; Over").size(), 2u);
  EXPECT_EQ(sim->m_pSensorUnderMouse, nullptr);
}

TEST_F(SensorTest, AHeldKeyPressesOnceAndAnUnseenReleaseGivesBoth) {
  CLight* light = AddLight("Lamp");
  CSensor* press = AddSensor("Press", 3);
  CSensor* release = AddSensor("Release", 3);
  Entry(press->m_Triggers, light, 0, 0);
  Entry(release->m_Triggers, light, 0, 1);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->OnKey(false, 'A', 0, nullptr);
  // The first key-down has flags 0 and counts; the five marked 0x4000 are repeats of the held key
  // and must add nothing.
  for (int i = 0; i < 5; ++i) sim->OnKey(false, 'A', 0x4000, nullptr);  // auto-repeat
  EXPECT_EQ(LinesWith("Sensor Triggered; Press").size(), 1u);
  sim->OnKey(true, 'A', 0, nullptr);
  EXPECT_EQ(LinesWith("Sensor Triggered; Release").size(), 1u);
  sim->OnKey(true, 'B', 0, nullptr);  // never seen pressed
  EXPECT_EQ(LinesWith("Sensor Triggered; Press").size(), 2u);
  EXPECT_EQ(LinesWith("Sensor Triggered; Release").size(), 2u);
  // A sensor for Shift fires only while Shift is down.
  press->m_nModifierKeys = 4;
  // C and D are fresh keys, so the rule for held keys cannot be what keeps C from counting. The
  // modifier is set during the run and is obeyed from the next key on.
  sim->OnKey(false, 'C', 0, nullptr);
  EXPECT_EQ(LinesWith("Sensor Triggered; Press").size(), 2u);
  AfxSimulateKeyState(VK_SHIFT, true);
  sim->OnKey(false, 'D', 0, nullptr);
  AfxSimulateKeyState(VK_SHIFT, false);
  EXPECT_EQ(LinesWith("Sensor Triggered; Press").size(), 3u);
}

// The box is 10 wide around the origin, so its sides are at 5 on each axis. The viewpoint stands
// at the origin too, which makes the user offset the camera's place. Entering and leaving write
// the same log text, so the expected counts are running totals.
TEST_F(SensorTest, AProximityBoxFiresEnteredAndExitedOnce) {
  AddViewpoint("Origin", 0);
  CSensor* sensor = AddSensor("Near", 2);
  const double size[3] = {10, 10, 10};
  std::copy(size, size + 3, sensor->m_Size);
  CLight* light = AddLight("Lamp");
  Entry(sensor->m_Triggers, light, 0, 0);
  Entry(sensor->m_Triggers, light, 0, 1);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->BeginNavigationDrag(0, 0, 0, false);  // held still: the camera is updated every step
  // 4.9 on all axes is just inside, 5.1 on x just outside. The first place is outside and is set
  // before any step, because the viewpoint is in the middle of the box and a step there would
  // count as entering.
  const double places[][3] = {{0, 0, 20}, {4.9, -4.9, 4.9}, {4, 0, 0}, {5.1, 0, 0}, {0, 0, 30}};
  const size_t expected[] = {0, 1, 1, 2, 2};
  for (int i = 0; i < 5; ++i) {
    std::copy(places[i], places[i] + 3, sim->m_UserOffset + 9);
    Steps(sim, 3);
    EXPECT_EQ(LinesWith("Sensor Triggered; Near").size(), expected[i]) << i;
  }
  EXPECT_EQ(sensor->m_bActive, 0);
}

// ---------------------------------------------------------------- navigation

TEST_F(SensorTest, WalkSlideAndLookDragsMoveByTheSpeedTable) {
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->m_nSpeed, 2);
  sim->BeginNavigationDrag(100, 100, 0, false);
  sim->MoveNavigationDrag(100, 150, 0, false);  // 50 pixels below the press
  double before[12];
  // The pointer rests during the loop, yet the camera goes on by 5 at every step: the distance
  // from the press sets a speed, here 0.1 per pixel and step.
  for (int step = 0; step < 3; ++step) {
    std::copy(sim->m_Camera, sim->m_Camera + 12, before);
    sim->StepOnce();
    EXPECT_NEAR(sim->m_Camera[11] - before[11], -5.0, 1e-9);
    EXPECT_NEAR(sim->m_Camera[9] - before[9], 0.0, 1e-9);
  }
  EXPECT_NEAR(doc_.m_ViewerPosition[2], sim->m_Camera[11], 1e-12);
  // Ctrl looks around: the place stays, the camera turns.
  sim->MoveNavigationDrag(100, 150, 0x0008, false);
  std::copy(sim->m_Camera, sim->m_Camera + 12, before);
  sim->StepOnce();
  for (int i = 9; i < 12; ++i) EXPECT_NEAR(sim->m_Camera[i], before[i], 1e-9);
  EXPECT_GT(std::fabs(sim->m_Camera[7] - before[7]), 1e-4);
  // Shift slides at the slow speed.
  sim->SetSpeed(1);
  sim->SetSpeed(7);  // ignored
  // The offset is still measured from the press at 100,100, so this is 10 pixels, or 0.33 at the
  // slow 0.033 per pixel. The length is compared because looking around has turned the camera and
  // the slide need not follow one axis.
  sim->MoveNavigationDrag(110, 100, 0x0004, false);
  std::copy(sim->m_Camera, sim->m_Camera + 12, before);
  sim->StepOnce();
  double moved[3] = {sim->m_Camera[9] - before[9], sim->m_Camera[10] - before[10], sim->m_Camera[11] - before[11]};
  EXPECT_NEAR(VectorLength(3, moved), 10 * 0.033, 1e-9);
  sim->EndNavigationDrag();
  std::copy(sim->m_Camera, sim->m_Camera + 12, before);
  sim->StepOnce();
  EXPECT_NEAR(sim->m_Camera[11], before[11], 1e-12);
}

// 100 pixels at 0.007 rad turn the camera 0.7 rad from where the drag began, and two steps must
// not make it 1.4. The distance r to the pivot stays, and the straight line between old and new
// place is 2 r sin(0.7 / 2), hence the 0.35.
TEST_F(SensorTest, ExamineTurnsTheCameraAboutThePickedNode) {
  CGroup* box = AddBox("Target", 3);
  // AddBox returns the carrier, while a pick gives the shape inside it. The carrier's x of 3 is
  // the pivot used below.
  picks_[{100, 100}] = box->m_pLinkedNode;
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  sim->SetDragMode(3);
  const double start[3] = {sim->m_Camera[9], sim->m_Camera[10], sim->m_Camera[11]};
  const double pivot[3] = {3, 0, 0};
  auto distance = [&pivot](const double* p) {
    const double d[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
    return VectorLength(3, d);
  };
  sim->OnMouseDown(100, 100, nullptr);
  sim->BeginNavigationDrag(100, 100, 0, false);
  sim->MoveNavigationDrag(200, 100, 0, false);  // 100 pixels: 0.7 rad
  Steps(sim, 2);                                // positional: the same place at every step
  EXPECT_NEAR(distance(sim->m_Camera + 9), distance(start), 1e-9);
  const double moved[3] = {sim->m_Camera[9] - start[0], sim->m_Camera[10] - start[1], sim->m_Camera[11] - start[2]};
  EXPECT_NEAR(VectorLength(3, moved), 2 * distance(start) * std::sin(0.35), 1e-9);
}

TEST_F(SensorTest, NextAndPreviousWrapAroundTheList) {
  CViewPoint* a = AddViewpoint("A", 10);
  AddViewpoint("B", 20);
  CViewPoint* c = AddViewpoint("C", 30);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->m_pCurrentViewpoint, a);
  // The run starts at number 0 of three; one back wraps to 2, and one forward from there to 0.
  sim->NextViewpoint(-1);
  EXPECT_EQ(sim->m_pCurrentViewpoint, c);
  EXPECT_EQ(sim->m_nCurrentViewpoint, 2);
  sim->NextViewpoint(+1);
  EXPECT_EQ(sim->m_pCurrentViewpoint, a);
  EXPECT_EQ(sim->m_nCurrentViewpoint, 0);
}

TEST_F(SensorTest, BindingAViewpointJumpsIn2SecondsOrKeepsThePicture) {
  AddViewpoint("Start", 10);
  CViewPoint* jump = AddViewpoint("Jump", 50);
  CViewPoint* stay = AddViewpoint("Stay", 90, 0);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_NEAR(sim->m_Camera[11], 10, 1e-9);
  EXPECT_EQ(sim->BindViewpoint(jump, false), 1);
  sim->StepOnce();  // 0.25 s of the 2 s
  EXPECT_GT(sim->m_Camera[11], 10.5);
  EXPECT_LT(sim->m_Camera[11], 49.5);
  // With the step above this makes nine steps, 2.25 s, so the 2 s are over and the camera must
  // have arrived.
  Steps(sim, 8);
  EXPECT_NEAR(sim->m_Camera[11], 50, 1e-9);
  // Stay is at 90 but was made with jump 0, so it becomes the current viewpoint while the camera
  // remains at 50.
  EXPECT_EQ(sim->BindViewpoint(stay, false), 1);
  Steps(sim, 2);
  EXPECT_NEAR(sim->m_Camera[11], 50, 1e-9);
  EXPECT_EQ(sim->m_pCurrentViewpoint, stay);
}

// The viewpoint is turned by 45 degrees, so the z part of the up axis, element 5, starts at about
// 0.707 in size. Straightening is a transition spread over steps; m_nTransition is 0 again once it
// has finished.
TEST_F(SensorTest, StraightenLevelsACameraLookingDownInPlace) {
  AddViewpoint("Down", 10, 1, -0.785398163);
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  const double place[3] = {sim->m_Camera[9], sim->m_Camera[10], sim->m_Camera[11]};
  EXPECT_GT(std::fabs(sim->m_Camera[5]), 0.5);  // the up axis leans
  sim->Straighten();
  Steps(sim, 10);
  EXPECT_NEAR(sim->m_Camera[1], 0, 1e-9);  // the side axis is horizontal
  EXPECT_NEAR(sim->m_Camera[4], 1, 1e-9);  // the up axis is up
  EXPECT_NEAR(sim->m_Camera[7], 0, 1e-9);  // the view axis is level
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(sim->m_Camera[9 + i], place[i], 1e-9);
  EXPECT_EQ(sim->m_nTransition, 0);
}

TEST_F(SensorTest, BindableStacksFollowTheBindRules) {
  auto* background = new CBackG;
  Carry(background, Ground());
  auto* fogA = new CFog;
  auto* fogB = new CFog;
  auto* fogC = new CFog;
  for (CFog* fog : {fogA, fogB, fogC}) Carry(fog, Ground());
  CSceneSimulator* sim = Debug();
  ASSERT_TRUE(sim);
  EXPECT_EQ(sim->BindBackground(background, false), 1);
  EXPECT_EQ(sim->BindBackground(background, false), 0);
  EXPECT_EQ(sim->BindFog(fogA, false), fogA == sim->GetBoundFog() ? 0 : 1);
  // The result tells whether the current fog changed, not whether the stack did. Taking C off the
  // top gives 1 and brings B back; taking A out from below gives 0, although A is gone from the
  // stack, because B stays current.
  EXPECT_EQ(sim->BindFog(fogB, false), 1);
  EXPECT_EQ(sim->BindFog(fogC, false), 1);
  EXPECT_EQ(sim->BindFog(fogC, true), 1);  // the top: the previous one is current
  EXPECT_EQ(sim->GetBoundFog(), fogB);
  EXPECT_EQ(sim->BindFog(fogA, true), 0);  // below the top: removed all the same
  EXPECT_EQ(sim->m_FogStack.Find(fogA), nullptr);
  EXPECT_EQ(sim->GetBoundFog(), fogB);
}

}  // namespace
