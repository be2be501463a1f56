// Behaviour firing (animation and sensor events, the log and its
// indentation, dead targets, runaway cascades) and the behaviours of lights,
// bindable nodes, sensors and groups as targets.
#include "simulation_fixture.h"

namespace {

TEST_F(SimulationTest, AutostartOfANodeThatDoesNotRunDoesNothing) {
  CLight* light = AddLight("Lamp");
  CTProc* anim = AddAnimation("Idle", 1.0, 1, 0);
  // On event 0 this entry would turn the lamp off (action 1), so a lamp that is still on at the
  // end proves that the entry was not carried out.
  Entry(anim->m_Triggers, light, 1, 0);
  ASSERT_TRUE(Debug());
  // Anything logged by the start of the run is dropped here, so an empty log can only mean that
  // the call below wrote nothing.
  g_pSceneSimulator->ClearLog();
  EXPECT_EQ(FireAnimationEvent(anim, 0, 200, &doc_, 0), 0);
  EXPECT_TRUE(g_pSceneSimulator->GetLogLines().empty());
  EXPECT_EQ(light->m_bOn, 1);
}

TEST_F(SimulationTest, ASensorLogsOnceAndFiresItsEntriesOnTheEventInOrder) {
  CLight* a = AddLight("A");
  CLight* b = AddLight("B");
  CLight* c = AddLight("C");
  CSensor* sensor = AddSensor("Touch");
  Entry(sensor->m_Triggers, a, 1, 0);
  // B's entry waits for event 1 while the other two wait for event 0. Firing event 0 must
  // therefore return 2, skip B, and keep the list order of A before C.
  Entry(sensor->m_Triggers, b, 1, 1);
  Entry(sensor->m_Triggers, c, 1, 0);
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->ClearLog();
  EXPECT_EQ(FireSensorEvent(sensor, 0, 0, &doc_, 1, nullptr), 2);
  const auto& log = g_pSceneSimulator->GetLogLines();
  ASSERT_EQ(log.size(), 3u);
  // The firing is made at depth 1, which gives three blanks. The sensor's own line comes first,
  // and its entries are logged at the same depth, not one deeper.
  EXPECT_EQ(log[0], "   Sensor Triggered; Touch\r\n");
  EXPECT_EQ(log[1], "   Triggered Light: A==> Turns Off\r\n");
  EXPECT_EQ(log[2], "   Triggered Light: C==> Turns Off\r\n");
  EXPECT_EQ(b->m_bOn, 1);

  sensor->m_bEnabled = 0;
  g_pSceneSimulator->ClearLog();
  // The first firing turned A off. It is lit again so that a disabled sensor that still fired
  // would be noticed.
  a->m_bOn = 1;
  EXPECT_EQ(FireSensorEvent(sensor, 0, -1, &doc_, 1, nullptr), 0);
  EXPECT_TRUE(g_pSceneSimulator->GetLogLines().empty());
  EXPECT_EQ(a->m_bOn, 1);
}

TEST_F(SimulationTest, NestedFiringsIndentDeeperAndDeadTargetsAreDropped) {
  CTProc* outer = AddAnimation("Outer", 1.0, 1, 0);
  CTProc* inner = AddAnimation("Inner", 1.0, 1, 0);
  CLight* light = AddLight("Lamp");
  Entry(outer->m_Triggers, nullptr, 0, 0);  // its target was deleted
  Entry(outer->m_Triggers, inner, 0, 0);
  Entry(inner->m_Triggers, light, 2, 0);
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->ClearLog();
  // The firing starts at depth 0 and each nested one is a level deeper, at three blanks a level:
  // Outer has none, Inner three, and the lamp that Inner toggles has six.
  outer->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  // Outer began with two entries. The one without a target is taken out of the list while it is
  // being walked, and the entry after it must still fire, as Inner's log line shows.
  EXPECT_EQ(outer->m_Triggers.GetCount(), 1);
  const auto& log = g_pSceneSimulator->GetLogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Triggered Animation: Outer==> Starts at Beginning\r\n");
  EXPECT_EQ(log[1], "   Triggered Animation: Inner==> Starts at Beginning\r\n");
  EXPECT_EQ(log[2], "      Triggered Light: Lamp==> Toggles Off\r\n");
  // The depth must be back at 0 after a cascade, or what is left over would count against the next
  // one.
  EXPECT_EQ(doc_.m_nFiringDepth, 0);
}

TEST_F(SimulationTest, ACascadeThatRefiresItselfStopsAtTheDepthGuard) {
  CTProc* anim = AddAnimation("Echo", 1.0, 1, 0);
  Entry(anim->m_Triggers, anim, 0, 0);  // "Starts" starts itself again
  ASSERT_TRUE(Debug());
  g_pSceneSimulator->ClearLog();
  anim->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(LinesWith("Firing stopped").size(), 1u);
  // The outermost firing at depth 0 logs a line too, hence the extra one: a limit of 3 would give
  // lines at depths 0, 1, 2 and 3, four in all. The notice of the stop appears once, although the
  // whole chain unwinds through it.
  EXPECT_EQ(LinesWith("Triggered Animation").size(), static_cast<size_t>(kMaxFiringDepth + 1));
  EXPECT_EQ(doc_.m_nFiringDepth, 0);
}

// ---------------------------------------------------------------- targets

TEST_F(SimulationTest, LightsSwitchAndReportTheirChange) {
  CLight* light = AddLight("Lamp", 1);
  // The rows share one lamp, so each starts from the state left by the row before and their order
  // matters. The lamp begins lit: action 0 changes nothing and returns 0, two toggles go off and
  // on with 2 each, action 1 turns it off, and action 3 takes its state from the value. Repeating
  // that last firing returns 0, as does the unknown action 7.
  struct Case {
    int action, value, on, result;
  } cases[] = {{0, 0, 1, 0}, {2, 0, 0, 2}, {2, 0, 1, 2}, {1, 0, 0, 2}, {3, 1, 1, 2}, {3, 1, 1, 0}, {7, 0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(light->Fire(c.action, 0, &doc_, nullptr, nullptr, c.value, nullptr), c.result);
    EXPECT_EQ(light->m_bOn, c.on);
  }
  EXPECT_EQ(light->GetActionName(2, 1), "Toggles");
  // The lamp is lit after the last row, so the longer name tells what a toggle would do now. A
  // second argument of 1 leaves the state out.
  EXPECT_EQ(light->GetActionName(2, 0), "Toggles Off");
}

TEST_F(SimulationTest, SwitchesChooseLevelsAndLODsAreNoTargetsButObeyEntries) {
  CGroup* choice = AddChoiceGroup("Choice", kGroupSwitch, 3);
  CGroup* lod = AddChoiceGroup("Levels", kGroupLOD, 2);
  // This is set before the run starts because it is the choice that End has to bring back.
  choice->SetWhichChoice(2);
  EXPECT_TRUE(choice->IsTriggerable());
  EXPECT_FALSE(lod->IsTriggerable());
  ASSERT_TRUE(Debug());
  // Action numbers are one above the level they choose: action 2 picks level 1, and action 0 gives
  // -1, no level. The result is 1 for a change and 0 when the level is already chosen.
  EXPECT_EQ(choice->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(choice->m_nWhichChoice, 1);
  EXPECT_EQ(choice->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(choice->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(choice->m_nWhichChoice, -1);
  // An LOD reports that it is not triggerable, yet a firing that reaches it still changes its
  // level.
  EXPECT_EQ(lod->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(lod->m_nWhichChoice, 1);
  g_pSceneSimulator->End(false, false, false);
  EXPECT_EQ(choice->m_nWhichChoice, 2);
}

TEST_F(SimulationTest, GroupsTakeRoutedValuesOfTheirOwnKindAndHide) {
  CGroup* carrier = AddBox("Box");
  // The length of the array is passed as the value argument. Action 0 moves the group when it gets
  // three numbers, and action 1 turns it when it gets four. No simulation is started in this test,
  // so groups obey without one.
  const double rotation[4] = {0, 1, 0, 1}, position[3] = {1, 2, 3};
  EXPECT_EQ(carrier->Fire(0, 0, &doc_, nullptr, nullptr, 4, rotation), 1);
  EXPECT_EQ(carrier->m_Translation[0], 0);
  EXPECT_EQ(carrier->Fire(0, 0, &doc_, nullptr, nullptr, 3, position), 1);
  EXPECT_EQ(carrier->m_Translation[2], 3);
  EXPECT_EQ(carrier->Fire(1, 0, &doc_, nullptr, nullptr, 4, rotation), 1);
  EXPECT_NEAR(carrier->m_Rotation[3], 1, 1e-12);
  EXPECT_EQ(carrier->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_TRUE(carrier->m_nOptions & 1u);
  EXPECT_EQ(carrier->Fire(3, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_FALSE(carrier->m_nOptions & 1u);
  EXPECT_EQ(carrier->Fire(9, 0, &doc_, nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(SimulationTest, BindableNodesBindOnlyInASimulationAndRoutedFalseUnbinds) {
  auto* fog = new CFog;
  fog->m_strDefName = "Mist";
  Carry(fog, Ground());
  // Without a simulation there is nothing to bind to, so the firing returns 0.
  EXPECT_EQ(fog->Fire(0, 0, &doc_, nullptr, nullptr, 1, nullptr), 0);
  ASSERT_TRUE(Debug());
  EXPECT_EQ(g_pSceneSimulator->GetBoundFog(), fog);  // the scene's fog is bound at start
  // Action 2 follows the routed value: 0 unbinds the fog and 1 binds it again.
  EXPECT_EQ(fog->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);
  EXPECT_NE(g_pSceneSimulator->GetBoundFog(), fog);
  EXPECT_EQ(fog->Fire(2, 0, &doc_, nullptr, nullptr, 1, nullptr), 1);
  EXPECT_EQ(g_pSceneSimulator->GetBoundFog(), fog);
  EXPECT_EQ(fog->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr), 0);  // already on top
  EXPECT_EQ(fog->GetActionName(2, 0), "");
}

TEST_F(SimulationTest, ASensorDisabledByAnActionIsEnabledAgainAtTheEnd) {
  CSensor* sensor = AddSensor("Touch");
  ASSERT_TRUE(Debug());
  EXPECT_EQ(sensor->Fire(2, 0, &doc_, nullptr, nullptr, 0, nullptr), 1);  // routed false: disable
  EXPECT_EQ(sensor->m_bEnabled, 0);
  // The sensor is already disabled, so nothing changes and the result is 0.
  EXPECT_EQ(sensor->Fire(1, 0, &doc_, nullptr, nullptr, 0, nullptr), 0);
  g_pSceneSimulator->End(false, false, false);
  EXPECT_EQ(sensor->m_bEnabled, 1);
  // This 0 has another cause than the one above: the sensor is enabled again, but no run is
  // active. The state is checked as well, to tell the two apart.
  EXPECT_EQ(sensor->Fire(1, 0, &doc_, nullptr, nullptr, 0, nullptr), 0);  // no simulation
  EXPECT_EQ(sensor->m_bEnabled, 1);
}

TEST(BehaviourNames, EventAndActionVocabularies) {
  EXPECT_EQ(GetAnimationEventName(1), "Cycles");
  EXPECT_EQ(GetAnimationEventName(3), "");
  // The first argument picks the sensor kind and the second its event. A number outside the
  // vocabulary gives an empty string.
  EXPECT_EQ(GetSensorEventName(2, 3), "Send orientation ROUTE (advanced)");
  EXPECT_EQ(GetSensorEventName(6, 0), "Send Orientation ROUTE");
  EXPECT_EQ(GetSensorEventName(1, 2), "");
  CGroup choice;
  choice.m_nSubtype = kGroupSwitch;
  for (int i = 0; i < 2; ++i) choice.AddChild(new CGroup);
  CStringArray names;
  // Two children give three actions, one for no level and one per child. Levels count from 0, so
  // names[2] is level 1.
  EXPECT_EQ(GetTargetActionNames(&choice, names), 3);
  EXPECT_EQ(names[0], "Set NO levels");
  EXPECT_EQ(names[2], "Set level # 1");
  CTProc anim;
  // The array still holds the group's names; the call must replace them, not append to them.
  EXPECT_EQ(GetTargetActionNames(&anim, names), 9);
  EXPECT_EQ(names[0], "Start at Begining");
  EXPECT_EQ(anim.GetActionName(3, 0), "Toggles On");
  EXPECT_EQ(choice.GetActionName(2, 0), "Activates Item # 1");
}

}  // namespace
