// Animation playback: cycle fractions and their wraps, the end of a last
// cycle, stop and resume, the key segment search, and the spline channels
// with their tangents.
#include <cmath>

#include "simulation_fixture.h"

namespace {

// The keys drive the group that FindKeyTransformGroup gives for the node, so its x is read there
// afresh on each call and not from the node itself.
double X(CNode__* node) { return FindKeyTransformGroup(node)->m_Translation[0]; }

// One cycle lasts four seconds and takes x from 0 to 4, so x equals the seconds spent in the
// current cycle. The light starts on, which is why the first step, itself reported as a cycle,
// turns it off.
TEST_F(SimulationTest, ALoopingAnimationWrapsAndReportsEachCycle) {
  CGroup* box = AddBox("Box");
  CLight* light = AddLight("Lamp");
  CTProc* anim = AddAnimation("Anim", 4.0, 1, 0);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 4);
  Entry(anim->m_Triggers, light, 2, 1);  // every "Cycles" toggles the light
  ASSERT_TRUE(Debug());
  anim->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  g_pSceneSimulator->ClearLog();

  // The rows run in order on the same animation, and each depends on the state the one before
  // left. At 5000 ms, 5 / 4 = 1.25 cycles wraps to fraction 0.25, giving x = 1 again, and the new
  // cycle toggles the light back on.
  struct Case {
    int time;
    double x;
    const char* log;
    int lightOn;
  } cases[] = {{0, 0, "Restarted Loop", 0}, {1000, 1, "Running", 0}, {5000, 1, "Restarted Loop", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    g_pSceneSimulator->ClearLog();
    anim->StepBehavior(c.time, &doc_);
    EXPECT_NEAR(X(box), c.x, 1e-9);
    EXPECT_EQ(LinesWith(c.log).size(), 1u);
    EXPECT_EQ(light->m_bOn, c.lightOn);
  }
}

// Here the last number given to Entry is the event and the one before it the action. Action 1
// turns a light off, so both lights being off shows that both events reached their targets.
TEST_F(SimulationTest, ANonLoopingAnimationEndsOnItsLastStateAndFiresStopsThenItsEndEvent) {
  CGroup* box = AddBox("Box");
  CLight* first = AddLight("First");
  CLight* second = AddLight("Second");
  CTProc* anim = AddAnimation("Once", 1.0, 0, 0);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 2);
  // The entry for event 3 goes into the list ahead of the one for event 2. The log order checked
  // below therefore comes from the order of the events, not from that of the list.
  Entry(anim->m_Triggers, second, 1, 3);
  Entry(anim->m_Triggers, first, 1, 2);
  ASSERT_TRUE(Debug());
  anim->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  anim->StepBehavior(500, &doc_);
  EXPECT_NEAR(X(box), 1, 1e-9);
  // This drops the lines from the start and the first step, so that the count of three covers the
  // ending step alone.
  g_pSceneSimulator->ClearLog();
  anim->StepBehavior(1100, &doc_);
  EXPECT_NEAR(X(box), 2, 1e-9);  // fraction 1.0, not 0.1 of a second cycle
  EXPECT_EQ(anim->m_bRunning, 0);
  EXPECT_EQ(first->m_bOn, 0);
  EXPECT_EQ(second->m_bOn, 0);
  const auto& log = g_pSceneSimulator->GetLogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Animation; Once: Terminated at end of cycle\r\n");
  EXPECT_NE(log[1].find("Triggered Light: First"), std::string::npos);   // event 2 first
  EXPECT_NE(log[2].find("Triggered Light: Second"), std::string::npos);  // then event 3
  // Once ended, the animation takes no further steps and answers 0.
  EXPECT_EQ(anim->StepBehavior(2000, &doc_), 0);
}

// Actions 0, 1 and 2 of Fire are start, stop and resume here. The stop at 3000 ms leaves x at 3,
// and the ten seconds until the resume must not count as playing time.
TEST_F(SimulationTest, RestartContinuesWhereStopLeftWithoutACycleAndDoesNothingWhileRunning) {
  CGroup* box = AddBox("Box");
  CLight* light = AddLight("Lamp");
  CTProc* anim = AddAnimation("Anim", 10.0, 1, 0);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 10);
  Entry(anim->m_Triggers, light, 2, 1);
  ASSERT_TRUE(Debug());
  anim->Fire(0, 0, &doc_, nullptr, nullptr, 0, nullptr);
  anim->StepBehavior(0, &doc_);  // the first step reports a cycle
  EXPECT_EQ(light->m_bOn, 0);
  anim->Fire(1, 3000, &doc_, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(anim->StepBehavior(8000, &doc_), 0);  // stopped
  anim->Fire(2, 13000, &doc_, nullptr, nullptr, 0, nullptr);
  anim->StepBehavior(13000, &doc_);
  // The position alone does not prove the resume: had the pause counted, 13 s of a 10 s loop would
  // be 1.3 cycles and also give x = 3. The light settles it, since a cycle passed in between would
  // have toggled it back on.
  EXPECT_NEAR(X(box), 3, 1e-9);
  EXPECT_EQ(light->m_bOn, 0);  // no "Cycles"

  g_pSceneSimulator->ClearLog();
  // A resume while running must leave the start time alone, or the position would jump at the next
  // step.
  const int before = anim->m_nStartTime;
  EXPECT_EQ(anim->Fire(2, 20000, &doc_, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(anim->m_nStartTime, before);
  EXPECT_TRUE(LinesWith("Triggered Light").empty());
}

// The key at or before the fraction and the one after it give local = (fraction - t0) / (t1 - t0),
// and x is ten times that. For keys at 0 and 0.5, fraction 0.75 gives 1.5 and x = 15, with no
// clamping to the last key.
TEST_F(SimulationTest, TheSegmentSearchWrapsWholeCyclesAndExtrapolatesPastTheLastKey) {
  CGroup* box = AddBox("Box");
  struct Case {
    std::vector<double> times;
    double fraction;
    double x;
    double local;
  } cases[] = {
      {{0, 1}, 1.0, 10, 1.0},     // 1.0 stays 1.0
      {{0, 1}, 1.5, 5, 0.5},      // 1.5 is 0.5
      {{0, 0.5}, 0.75, 15, 1.5},  // behind the last key: extrapolated
      {{0.5, 0.5}, 0.75, 5, 0.5},  // equal key times: the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    // A new animation for each row keeps the keys of earlier rows out of the search.
    CTProc anim;
    CNodeKeyData* entry = Animate(&anim, box);
    Key(entry, c.times[0], 0);
    Key(entry, c.times[1], 10);
    int key = -1;
    double local = -1;
    EXPECT_EQ(anim.ApplyFraction(c.fraction, -1, &key, &local, nullptr, nullptr), 1);
    EXPECT_NEAR(local, c.local, 1e-9);
    EXPECT_NEAR(X(box), c.x, 1e-9);
    // Fraction 0 would put the box at x = 0 in the three rows whose first key is at time 0, so an
    // unchanged x there shows that the result went to the buffer.
    double buffer[10] = {};
    EXPECT_EQ(anim.ApplyFraction(0.0, -1, nullptr, nullptr, nullptr, buffer), 1);
    EXPECT_NEAR(X(box), c.x, 1e-9);  // a buffer leaves the scene alone
  }
}

// A rotation is stored as an axis in three values and an angle in the fourth. Both keys turn about
// y, so the slerp reduces to a linear angle: fraction 0.25 gives a quarter of pi / 2.
TEST_F(SimulationTest, RotationsFollowTheSlerpOfTheirKeys) {
  CGroup* box = AddBox("Box");
  CTProc anim;
  CNodeKeyData* entry = Animate(&anim, box);
  const double a[4] = {0, 1, 0, 0}, b[4] = {0, 1, 0, 1.5707963267948966};
  Key(entry, 0, 0, a);
  Key(entry, 1, 0, b);
  for (double f : {0.1, 0.25, 0.6}) {
    anim.ApplyFraction(f, 2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(box->m_Rotation[3], f * 1.5707963267948966, 1e-9) << f;
    EXPECT_NEAR(box->m_Rotation[1], 1, 1e-9);
  }
}

// ---------------------------------------------------------------- splines

struct SplineKeys {
  // Keys are appended as given and not sorted, so tests add them in time order.
  CNodeKeyData entry;
  CKeyData* Add(double time, double x, double y = 0) {
    auto* key = new CKeyData;
    key->m_dTime = time;
    key->m_Translation[0] = x;
    key->m_Translation[1] = y;
    entry.m_Keys.AddTail(key);
    return key;
  }
  CKeyData* At(int i) { return static_cast<CKeyData*>(ObListGetAt(entry.m_Keys, i)); }
  // The x, y and z of a key's leaving tangent start at value 20, those of its arriving tangent at
  // 11. A user tangent is put in at 2. These offsets must follow the layout ComputeTangents
  // writes.
  static const double* Out(CKeyData* k) { return k->m_KeyValues + 20; }
  static const double* In(CKeyData* k) { return k->m_KeyValues + 11; }
};

// With two keys on an open curve both tangents are zero, and the Hermite form shrinks to 3t^2 -
// 2t^3. At t = 0.25 that is 0.15625, so x = 1.5625. EvaluateSpline works out the tangents itself
// when they are not ready.
TEST(KeySplines, TwoKeysEaseInAndOut) {
  SplineKeys s;
  s.entry.m_nInterpolation = 1;
  CKeyData* a = s.Add(0, 0);
  CKeyData* b = s.Add(1, 10);
  for (double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
    double out[3] = {-1, -1, -1};
    s.entry.EvaluateSpline(0, t, a, b, out);
    EXPECT_NEAR(out[0], 10 * (3 * t * t - 2 * t * t * t), 1e-12) << t;
  }
  // Bit 15 records that the tangents are computed, so later evaluations can reuse them.
  EXPECT_TRUE(s.entry.m_nInterpolation & (1 << 15));
}

TEST(KeySplines, TangentFactorsFollowTheKeySpacing) {
  {  // closed, evenly spaced: the ends share 0.5 (P1 - P(n-2))
    SplineKeys s;
    s.entry.m_nInterpolation = 1 | (1 << 3);
    // Four intervals of 0.25 make the spacing factor 1. With P1 = (1, 1) and P3 = (6, 3), both
    // ends get the tangent (-2.5, -1), although y differs between the first and last key.
    const double xs[] = {0, 1, 3, 6, 0};
    for (int i = 0; i < 5; ++i) s.Add(i * 0.25, xs[i], i);
    s.entry.ComputeTangents(0);
    for (int k : {0, 4}) {
      EXPECT_NEAR(SplineKeys::Out(s.At(k))[0], 0.5 * (1 - 6), 1e-12);
      EXPECT_NEAR(SplineKeys::In(s.At(k))[1], 0.5 * (1 - 3), 1e-12);
    }
    EXPECT_NEAR(SplineKeys::Out(s.At(2))[0], 0.5 * (6 - 1), 1e-12);  // s = 1 inside
  }
  {  // open, keys at 0, 0.2, 1: the middle key's factor is 0.4; the ends are flat
    SplineKeys s;
    s.entry.m_nInterpolation = 1;
    s.Add(0, 0);
    s.Add(0.2, 2);
    s.Add(1, 10);
    s.entry.ComputeTangents(0);
    // The factor is twice the interval before the key over the sum of both: 2 * 0.2 / (0.2 + 0.8)
    // = 0.4. It scales the arriving and the leaving side alike, so both are 5 * 0.4 = 2.
    EXPECT_NEAR(SplineKeys::Out(s.At(1))[0], 0.5 * 10 * 0.4, 1e-12);
    EXPECT_NEAR(SplineKeys::In(s.At(1))[0], 0.5 * 10 * 0.4, 1e-12);
    EXPECT_EQ(SplineKeys::Out(s.At(0))[0], 0);
    EXPECT_EQ(SplineKeys::In(s.At(2))[0], 0);
  }
  {  // equal times around a key: no tangent there
    SplineKeys s;
    s.entry.m_nInterpolation = 1 | (1 << 3);
    s.Add(0, 0);
    s.Add(0, 5);
    s.Add(1, 10);
    s.Add(1, 0);
    s.entry.ComputeTangents(0);
    // The neighbours are 10 apart, so the zero can only come from the spacing: the interval before
    // this key has no length, and 2 * 0 / 1 = 0.
    EXPECT_EQ(SplineKeys::Out(s.At(1))[0], 0);
  }
}

TEST(KeySplines, UserTangentsAtTheEndsAndEverywhere) {
  {  // End with Normalize: end tangents as long as their chords; a tiny one kept as it is
    SplineKeys s;
    // Bit 0 turns the spline on, bit 6 is Normalize and bit 9 is End.
    s.entry.m_nInterpolation = 1 | (1 << 6) | (1 << 9);
    CKeyData* first = s.Add(0, 0);
    s.Add(0.5, 3);
    CKeyData* last = s.Add(1, 3, 4);
    // The first tangent has length 2 and is stretched to the chord length 3. The last would grow
    // to 4 if it were scaled, but it is too short to give a dependable direction.
    const double up[3] = {0, 2, 0}, tiny[3] = {1e-8, 0, 0};
    std::copy(up, up + 3, first->m_KeyValues + 2);
    std::copy(tiny, tiny + 3, last->m_KeyValues + 2);
    s.entry.ComputeTangents(0);
    // |P1 - P0| = 3; s_0 = 2 * (0 + 1 - 0.5) / (0.5 - 0.5 + 0 + 1) = 1
    EXPECT_NEAR(SplineKeys::Out(first)[1], 3, 1e-12);
    EXPECT_NEAR(SplineKeys::In(last)[0], 1e-8, 1e-20);
  }
  {  // All with Normalize: every tangent as long as the average chord
    SplineKeys s;
    s.entry.m_nInterpolation = 1 | (1 << 6) | (1 << 12);
    for (int i = 0; i < 3; ++i) {
      CKeyData* key = s.Add(i * 0.5, i * 2.0);
      // The chords on both sides of the middle key are 2 long, so its tangent of length 5 is cut
      // to 2.
      key->m_KeyValues[2] = 5;
    }
    s.entry.ComputeTangents(0);
    EXPECT_NEAR(SplineKeys::Out(s.At(1))[0], 2, 1e-12);
  }
}

TEST_F(SimulationTest, SplineOffLeavesTheOutputAndAnyChangeOfTheAnimationInvalidatesTangents) {
  SplineKeys s;
  CKeyData* a = s.Add(0, 0);
  CKeyData* b = s.Add(1, 10);
  double out[3] = {7, 7, 7};
  s.entry.EvaluateSpline(0, 0.5, a, b, out);
  EXPECT_EQ(out[0], 7);
  // With bit 0 clear the evaluation returns before any tangent work, so the computed mark stays
  // clear too.
  EXPECT_EQ(s.entry.m_nInterpolation & (1 << 15), 0);

  CGroup* box = AddBox("Box");
  CTProc* anim = AddAnimation("Anim", 1.0, 1, 0);
  CNodeKeyData* entry = Animate(anim, box);
  Key(entry, 0, 0);
  Key(entry, 1, 10);
  entry->m_nInterpolation = 1 | 4;
  anim->ApplyFraction(0.25, -1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(X(box), 10 * (3 * 0.0625 - 2 * 0.015625), 1e-12);
  // The mask covers bits 15 to 17, the computed marks that belong to switches 0 to 2. Switches 0
  // and 2 are on, so bit 16 stays clear.
  EXPECT_EQ(entry->m_nInterpolation & 0x38000, (1 << 15) | (1 << 17));
  // Whether the curve is closed affects the end tangents, so changing the loop must clear the
  // marks and force a new computation.
  anim->SetLoop(0);
  EXPECT_EQ(entry->m_nInterpolation & 0x38000, 0);
}

}  // namespace
