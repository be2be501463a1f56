// The studio's animations as TimeSensors, interpolators, EaseInEaseOut and
// ROUTE lines, the key thinning, the spline options, the export test, and
// the Script that morphs swept and extruded shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "export_fixture.h"
#include "tests/studio/import/import_test_support.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "writer_fixture.h"
#include "xml_validation.h"

namespace animation_export_test {

// Builds small key-frame animations, sensors and shapes in memory and compares the text and ROUTE
// lines that the writer makes of them. AddRecord ties a node to an animation, AddKey fills in its
// keys, and WriteBehaviour or MorphScene then runs the writer's passes inside a DEF scope. Nodes
// go into the text at once, while ROUTE lines wait in the writer's m_RouteLines until a test joins
// them or writes them out. The later tests also validate the XML, read the classic text back
// through the import, and run whole exports of a document.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Joins the queued lines with a bar, so one comparison checks their number, order and text.
// GetNext moves the position on and makes it null after the last line.
std::string Routes(CSceneWriter& writer) {
  std::string out;
  for (POSITION pos = writer.m_RouteLines.GetHeadPosition(); pos;) {
    if (!out.empty()) out += "|";
    out += writer.m_RouteLines.GetNext(pos).GetString();
  }
  return out;
}

// Appends a key, so callers add keys in the order they should have in the list. A null translation
// or rotation leaves the values that CKeyData starts with; the returned key lets a caller set its
// other fields.
CKeyData* AddKey(CNodeKeyData* record, double time, const double* translation = nullptr,
                 const double* rotation = nullptr) {
  auto* key = new CKeyData;
  key->m_dTime = time;
  for (int i = 0; translation && i < 3; ++i) key->m_Translation[i] = translation[i];
  for (int i = 0; rotation && i < 4; ++i) key->m_Rotation[i] = rotation[i];
  record->m_Keys.AddTail(key);
  return key;
}

// Ties the node to the animation by pointer. The order of the records matters: their index goes
// into the interpolator names, such as D_pos0 and D_pos1.
CNodeKeyData* AddRecord(CTProc& animation, CNode__* node) {
  auto* record = new CNodeKeyData;
  record->m_pNode = node;
  animation.m_NodeKeys.AddTail(record);
  return record;
}

// What the behaviour pass writes for one animation: its nodes, then its
// queued ROUTE lines.
struct Pass {
  std::string text;
  std::string routes;
};

// Writes the nodes and then the routes of one animation with a new writer, so that two runs share
// nothing but the animation itself. The entries take the place of those that other nodes hand to
// the writer, such as a sensor's entry that starts the animation.
Pass WriteBehaviour(CTProc& animation, bool xml, CObList* entries = nullptr) {
  MemoryWriter w(xml);
  w->PushDefScope();
  // The pointers are copied, not the entries: the caller still has to delete them.
  if (entries)
    for (POSITION pos = entries->GetHeadPosition(); pos;) w->m_BehaviourEntries.AddTail(entries->GetNext(pos));
  // A pass writes an animation once, so the flag is raised again for a caller that writes the same
  // animation twice.
  animation.m_bModified = 1;
  animation.WriteKeyframeNodes(&w.Get());
  animation.WriteKeyframeRoutes(&w.Get());
  w->PopDefScope();
  Pass pass;
  pass.routes = Routes(w.Get());
  pass.text = w.Text();
  return pass;
}

TEST(AnimationExport, TheTimeSensorAtTheAnimationsPlace) {
  struct Case {
    bool xml, x3d;
    int pausable;
    double duration;
    int gesture;
    const char* expected;
  };
  // A duration of 0.01 comes out as 0.050: very short cycles are raised to that length.
  const Case cases[] = {
      {false, true, 0, 0.01, 0, "DEF A TimeSensor {\n cycleInterval 0.050\n loop TRUE\n startTime -1.000\n}\n"},
      {false, false, 1, 4.0, 0, "DEF A XTimeSensor {\n cycleInterval 4.000\n loop TRUE\n startTime -1.000\n}\n"},
      {false, true, 1, 4.0, 0, "DEF A TimeSensor {\n cycleInterval 4.000\n loop TRUE\n startTime -1.000\n}\n"},
      {true, true, 1, 10.0, 0, "<TimeSensor DEF='A'\n cycleInterval='10.000'\n loop='true'\n startTime='-1.000'\n/>\n"},
      // An avatar gesture is started from the Avatar PROTO's interface.
      {false, false, 0, 1.0, 3, "DEF A TimeSensor {\n cycleInterval 1.000\n loop TRUE\n startTime IS gesture3\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CTProc animation;
    animation.m_strDefName = "A";
    animation.m_dDuration = c.duration;
    // The case's pausable value travels in m_bNamePrefix. Together with VRML97 it selects
    // XTimeSensor and sets bit 32 in the utility mask; with X3D the plain TimeSensor is written.
    animation.m_bNamePrefix = static_cast<std::uint8_t>(c.pausable);
    animation.m_nGesture = c.gesture;
    MemoryWriter w(c.xml, c.x3d);
    // The gesture's IS line belongs to the avatar export, which flag 8 switches on.
    if (c.gesture) w->m_nExportFlags = 8;
    w->PushDefScope();
    animation.Write(&w.Get());
    // The second call in the same scope must add neither text nor a second behaviour node.
    animation.Write(&w.Get());  // once per pass
    w->PopDefScope();
    EXPECT_EQ(w.Text(), c.expected);
    EXPECT_EQ(w->m_BehaviourNodes.GetCount(), 1);
    EXPECT_EQ((w->m_nEventUtilityMask & 32) != 0, !c.x3d && c.pausable);
  }
}

TEST(AnimationExport, TheTimeSensorHandsItsEntriesOnAndPurgesDeadOnes) {
  CTProc animation;
  animation.m_strDefName = "A";
  CLight light;
  auto* live = new CTrigger;
  live->m_pTarget = &light;
  animation.m_Triggers.AddTail(live);
  // A new CTrigger has no target, which is how an entry looks after its target is gone.
  animation.m_Triggers.AddTail(new CTrigger);  // its target was deleted
  MemoryWriter w(false);
  w->PushDefScope();
  animation.Write(&w.Get());
  w->PopDefScope();
  ASSERT_EQ(w->m_BehaviourEntries.GetCount(), 1);
  EXPECT_EQ(w->m_BehaviourEntries.GetHead(), live);
  // Writing changes the animation: the entry without a target is taken out of its own list.
  EXPECT_EQ(animation.m_Triggers.GetCount(), 1);
}

TEST(AnimationExport, AnAnimationThatNothingStartsOrHearsLeavesOnlyItsTimeSensor) {
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  // The channels are bits: 1 for position, 2 for rotation, 4 for scale. They say which
  // interpolators are written, whatever values the keys hold.
  transform.m_nAnimatedChannels = 1;
  CTProc animation;
  animation.m_strDefName = "A";
  CNodeKeyData* record = AddRecord(animation, &transform);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  AddKey(record, 0, a);
  AddKey(record, 1, b);
  // Keys and channels alone are not enough: with no start and no listener the interpolators would
  // have no effect, so neither text nor routes come out.
  Pass silent = WriteBehaviour(animation, false);
  EXPECT_EQ(silent.text, "");
  EXPECT_EQ(silent.routes, "");
  // Starting at load, being started by an entry, receiving a ROUTE or an IS
  // connection, or firing an entry each make it written.
  struct Case {
    const char* what;
    std::function<void(CTProc&, CObList&, CRoute&)> arrange;
  };
  CLight light;
  light.m_strDefName = "L";
  const Case cases[] = {
      {"AutoStart", [](CTProc& p, CObList&, CRoute&) { p.m_bAutoStart = 1; }},
      {"an entry starts it",
       [](CTProc& p, CObList& entries, CRoute&) {
         auto* entry = new CTrigger;
         entry->m_pTarget = &p;
         entry->m_nAction = 2;
         entries.AddTail(entry);
       }},
      {"it fires an entry",
       [&light](CTProc& p, CObList&, CRoute&) {
         auto* entry = new CTrigger;
         entry->m_pTarget = &light;
         entry->m_nEvent = 1;
         p.m_Triggers.AddTail(entry);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new animation for each case, so that the start condition of one does not carry into the
    // next.
    CTProc p;
    p.m_strDefName = "A";
    CNodeKeyData* r = AddRecord(p, &transform);
    AddKey(r, 0, a);
    AddKey(r, 1, b);
    CObList entries;
    CRoute route;
    c.arrange(p, entries, route);
    Pass pass = WriteBehaviour(p, false, &entries);
    EXPECT_TRUE(Has(pass.text, "DEF A_pos0 PositionInterpolator {")) << pass.text;
    while (!entries.IsEmpty()) delete entries.RemoveTail();
  }
  // A ROUTE node that ends at the animation counts as well.
  CRoute route;
  route.m_pToNode = &animation;
  MemoryWriter w(false);
  w->PushDefScope();
  w->m_RouteNodes.AddTail(&route);
  // No entry names the animation, so bit 24 comes from the ROUTE node alone.
  EXPECT_EQ(w->GetIncomingActionMask(&animation, w->m_BehaviourEntries), 1 << 24);
  EXPECT_EQ(w->GetOutgoingEventMask(&animation, animation.m_Triggers), 0);
  w->PopDefScope();
}

// Three keys through the writer of one part; returns the written fields.
std::string Thinned(int part, const double (&values)[3][4], bool spline, const double (&times)[3] = {0, 0.5, 1}) {
  CTProc animation;
  animation.m_strDefName = "A";
  CNodeKeyData record;
  for (int i = 0; i < 3; ++i) {
    CKeyData* key = AddKey(&record, times[i]);
    // GetTransformPart gives the key's own array, so writing through the pointer fills the key.
    // Part 0 is the translation, 1 the rotation with its four numbers, and 2 the scale.
    double* target = key->GetTransformPart(part);
    for (int k = 0; k < (part == 1 ? 4 : 3); ++k) target[k] = values[i][k];
  }
  MemoryWriter w(false);
  animation.WriteKeysAndValues(&w.Get(), record.m_Keys, -1, part, part == 1 ? 4 : 3, spline);
  return w.Text();
}

TEST(AnimationExport, KeysThatInterpolationGivesAreLeftOut) {
  struct Case {
    const char* what;
    int part;
    double values[3][4];
    bool spline;
    double times[3];
    const char* expected;
  };
  // A middle key goes when the line between its neighbours passes through it at its time. From 0
  // to 4 the line gives 1 at time 0.25, so that key goes; at 0.5 it gives 2, so a y of 2.5 stays.
  // For rotations the neighbours must also lie close: 0 to 2 radians is more than a quarter turn,
  // about 1.571, and the key is kept though it fits.
  const Case cases[] = {
      {"a linear middle position goes", 0, {{0, 0, 0}, {1, 2, 0}, {2, 4, 0}}, false, {0, 0.5, 1},
       "key [\n 0 1 \n]\nkeyValue [\n 0 0 0\n 2 4 0\n]\n"},
      {"a middle that lies off the line stays", 0, {{0, 0, 0}, {1, 2.5, 0}, {2, 4, 0}}, false, {0, 0.5, 1},
       "key [\n 0 .5 1 \n]\nkeyValue [\n 0 0 0\n 1 2.5 0\n 2 4 0\n]\n"},
      {"the line is taken at the key's own time", 0, {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}}, false, {0, 0.25, 1},
       "key [\n 0 1 \n]\nkeyValue [\n 0 0 0\n 4 0 0\n]\n"},
      {"a spline keeps every key", 0, {{0, 0, 0}, {1, 2, 0}, {2, 4, 0}}, true, {0, 0.5, 1},
       "key [\n 0 .5 1 \n]\nkeyValue [\n 0 0 0\n 1 2 0\n 2 4 0\n]\n"},
      {"a small turn between neighbours drops the middle", 1, {{0, 1, 0, 0}, {0, 1, 0, 0.5}, {0, 1, 0, 1}}, false,
       {0, 0.5, 1}, "key [\n 0 1 \n]\nkeyValue [\n 0 1 0 0\n 0 1 0 1\n]\n"},
      {"more than a quarter turn between neighbours keeps it", 1, {{0, 1, 0, 0}, {0, 1, 0, 1}, {0, 1, 0, 2}}, false,
       {0, 0.5, 1}, "key [\n 0 .5 1 \n]\nkeyValue [\n 0 1 0 0\n 0 1 0 1\n 0 1 0 2\n]\n"},
      {"scale keys thin like positions", 2, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, false, {0, 0.5, 1},
       "key [\n 0 1 \n]\nkeyValue [\n 1 1 1\n 3 3 3\n]\n"},
      {"keys at one time: the middle is measured at half way", 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false,
       {0.5, 0.5, 0.5}, "key [\n .5 .5 \n]\nkeyValue [\n 0 0 0\n 2 0 0\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Thinned(c.part, c.values, c.spline, c.times), c.expected);
  }
}

TEST(AnimationExport, SevenKeptKeysGiveTwoKeyLines) {
  CTProc animation;
  CNodeKeyData record;
  for (int i = 0; i < 7; ++i) {
    // Squares bend all along: between 0 and 4 the line gives 2 where the key holds 1, so thinning
    // removes nothing.
    const double t[3] = {double(i * i), 0, 0};  // never linear
    AddKey(&record, i / 6.0, t);
  }
  MemoryWriter w(false);
  animation.WriteKeysAndValues(&w.Get(), record.m_Keys, -1, 0, 3, false);
  std::string text = w.Text();
  // Five times fit on a line, so seven keys need two.
  EXPECT_TRUE(Has(text, "key [\n 0 .16667 .33333 .5 .66667\n .83333 1 \n]\n")) << text;
  // Two key lines and seven value lines start with a blank; the closing brackets do not.
  EXPECT_EQ(Count(text, "\n "), 2 + 7);
}

TEST(AnimationExport, TwoAnimatedNodesGiveOneInterpolatorAndTwoRoutesEach) {
  CGroup first, second;
  first.m_strDefName = "T1";
  second.m_strDefName = "T2";
  first.m_nSubtype = second.m_nSubtype = kGroupTransform;
  first.m_nAnimatedChannels = second.m_nAnimatedChannels = 1;
  CTProc animation;
  animation.m_strDefName = "D";
  animation.m_bAutoStart = 1;
  const double a[3] = {0, 0, 0}, b[3] = {0, 3, 0};
  for (CGroup* node : {&first, &second}) {
    CNodeKeyData* record = AddRecord(animation, node);
    AddKey(record, 0, a);
    AddKey(record, 1, b);
  }
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    Pass pass = WriteBehaviour(animation, xml);
    EXPECT_EQ(Count(pass.text, xml ? "<PositionInterpolator DEF='D_pos" : "PositionInterpolator {"), 2) << pass.text;
    EXPECT_TRUE(Has(pass.text, xml ? "DEF='D_pos1'" : "DEF D_pos1 PositionInterpolator")) << pass.text;
    EXPECT_FALSE(Has(pass.text, "Orientation")) << pass.text;
    // A record gives two routes: the fraction into its interpolator and the value into its node.
    // The index follows the record's place, so T2 hangs on D_pos1.
    EXPECT_EQ(pass.routes,
              "ROUTE D.fraction_changed TO D_pos0.set_fraction|ROUTE D_pos0.value_changed TO T1.set_translation|"
              "ROUTE D.fraction_changed TO D_pos1.set_fraction|ROUTE D_pos1.value_changed TO T2.set_translation");
  }
  // Once per scope and once per pass.
  MemoryWriter w(false);
  w->PushDefScope();
  animation.m_bModified = 1;
  animation.WriteKeyframeNodes(&w.Get());
  // The repeated calls stand for an animation that is reached twice in one pass; two records still
  // give two interpolators and four routes.
  animation.WriteKeyframeNodes(&w.Get());
  animation.WriteKeyframeRoutes(&w.Get());
  animation.WriteKeyframeRoutes(&w.Get());
  w->PopDefScope();
  EXPECT_EQ(Count(w.Text(), "PositionInterpolator {"), 2);
  EXPECT_EQ(w->m_RouteLines.GetCount(), 4);
}

TEST(AnimationExport, AViewpointIsDrivenThroughPositionAndOrientation) {
  CViewPoint viewpoint;
  viewpoint.m_strDefName = "V";
  // Position and rotation, 1 + 2. The same bits as for a Transform lead to other field names here,
  // set_position and set_orientation.
  viewpoint.m_nAnimatedChannels = 3;
  CTProc animation;
  animation.m_strDefName = "D";
  animation.m_bAutoStart = 1;
  CNodeKeyData* record = AddRecord(animation, &viewpoint);
  AddKey(record, 0);
  AddKey(record, 1);
  Pass pass = WriteBehaviour(animation, false);
  EXPECT_TRUE(Has(pass.text, "DEF D_rot0 OrientationInterpolator {")) << pass.text;
  EXPECT_EQ(pass.routes,
            "ROUTE D.fraction_changed TO D_pos0.set_fraction|ROUTE D_pos0.value_changed TO V.set_position|"
            "ROUTE D.fraction_changed TO D_rot0.set_fraction|ROUTE D_rot0.value_changed TO V.set_orientation");
  // A ROUTE cannot name a nameless node, nor a nameless animation.
  viewpoint.m_strDefName.Empty();
  EXPECT_EQ(WriteBehaviour(animation, false).routes, "");
  animation.m_strDefName.Empty();
  // Without an animation name there is nothing to build names such as D_pos0 from, so the nodes go
  // as well.
  EXPECT_EQ(WriteBehaviour(animation, false).text, "");
}

TEST(AnimationExport, EasingRunsTheFractionThroughEaseInEaseOut) {
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  transform.m_nAnimatedChannels = 4;
  CTProc animation;
  animation.m_strDefName = "D";
  animation.m_bAutoStart = 1;
  animation.m_bEaseInOut = 1;
  CNodeKeyData* record = AddRecord(animation, &transform);
  // The pair of a key is its m_KeyValues 0 and 1. The first key gives 0 .25 and the second .5 0,
  // the number left unset being 0.
  AddKey(record, 0)->m_KeyValues[1] = 0.25;
  AddKey(record, 1)->m_KeyValues[0] = 0.5;
  Pass pass = WriteBehaviour(animation, false);
  EXPECT_TRUE(Has(pass.text, "DEF D_EIEO EaseInEaseOut {\n key [\n  0\n  1\n ]\n easeInEaseOut [\n  0 .25\n  .5 0\n ]\n}\n"))
      << pass.text;
  // The raw fraction goes into D_EIEO alone, and the interpolator gets the modified one. A direct
  // route from D to D_scl0 would feed it two fractions.
  EXPECT_EQ(pass.routes,
            "ROUTE D.fraction_changed TO D_EIEO.set_fraction|"
            "ROUTE D_EIEO.modifiedFraction_changed TO D_scl0.set_fraction|ROUTE D_scl0.value_changed TO T.set_scale");
}

TEST(AnimationExport, SplineOptions) {
  struct Case {
    const char* what;
    int bits;
    const char* expected;
  };
  // Bit 0 asks for a spline and bit 3 closes it; bit 12 brings in velocities, which a closed curve
  // leaves out even when the bit is set. Bits 6 and 9 together give normalised velocities at the
  // end keys: 1 + 64 + 512 + 4096 = 4673 writes the first and third key's velocity and not the
  // second's. Bit 3 without bit 0 has no effect.
  const Case cases[] = {
      {"closed: no velocities", 1 | 8 | (1 << 12), "DEF D_pos0 SplinePositionInterpolator {\n closed TRUE\n key ["},
      {"open without velocities", 1, "DEF D_pos0 SplinePositionInterpolator {\n closed FALSE\n key ["},
      {"velocities at the end keys", 1 | (1 << 6) | (1 << 9) | (1 << 12),
       " closed FALSE\n normalizeVelocity TRUE\n keyVelocity [\n  1 0 0\n  3 0 0\n ]\n key ["},
      {"velocities at every key", 1 | (1 << 12), " normalizeVelocity FALSE\n keyVelocity [\n  1 0 0\n  2 0 0\n  3 0 0\n ]\n"},
      {"no spline bit: a linear interpolator", 8, "DEF D_pos0 PositionInterpolator {\n key ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGroup transform;
    transform.m_strDefName = "T";
    transform.m_nSubtype = kGroupTransform;
    CTProc animation;
    animation.m_strDefName = "D";
    CNodeKeyData* record = AddRecord(animation, &transform);
    record->m_nInterpolation = c.bits;
    for (int i = 0; i < 3; ++i) {
      const double t[3] = {double(i), 0, 0};
      // Number 2 of the key values is the speed: the keys move along x, and 1, 2 and 3 come out as
      // the vectors 1 0 0, 2 0 0 and 3 0 0.
      AddKey(record, i / 2.0, t)->m_KeyValues[2] = i + 1;
    }
    MemoryWriter w(false);
    w->PushDefScope();
    animation.WriteInterpolators(&w.Get(), record->m_Keys, 0, -1, 1, record);
    w->PopDefScope();
    std::string text = w.Text();
    EXPECT_TRUE(Has(text, c.expected)) << text;
    // A spline keeps the middle key that a linear interpolator drops.
    EXPECT_EQ(Has(text, " .5 "), (c.bits & 1) != 0) << text;
  }
}

// ---------------------------------------------------------------- shape scripts

// An animated Shape whose geometry is a sweep of three vertebrae with a
// square section, or a plain extrusion of the given height.
struct MorphScene {
  // Builds an animated shape that is ready for keys: kNodeSweep gives a sweep, another kind a
  // plain extrusion. The animation starts at load, since a script is written only for an animation
  // that has a reason to run.
  explicit MorphScene(int kind) {
    shape.m_strDefName = "S";
    animation.m_strDefName = "D";
    animation.m_bAutoStart = 1;
    const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
    C2DPointsRecord square{xs, ys, 4};
    if (kind == kNodeSweep) {
      auto* sweep = new CSweep;
      sweep->SetCrossSection(&square);
      for (int i = 0; i < 3; ++i) {
        auto* vertebra = new CGroup;
        vertebra->m_nSubtype = kGroupVertebra;
        // Vertebra i stands at height i, which gives the points 0 1 0 and 0 2 0 in the script's
        // pos0 field.
        vertebra->m_Translation[1] = i;
        vertebra->SetParent(sweep);
        sweep->m_spine.AddTail(vertebra);
      }
      geometry = sweep;
    } else {
      auto* extrusion = new CExtrusion;
      extrusion->SetCrossSection(&square);
      extrusion->m_depth = 2.5;
      geometry = extrusion;
    }
    shape.m_pGeometry = geometry;
    geometry->SetParent(&shape);
    // The shape is record 0, which is where the 0 in shp0pnts, pos0 and pntxsect0 comes from.
    record = AddRecord(animation, &shape);
  }
  // Gives the text of WriteShapeScript alone, from a new writer, and an empty string when no
  // script is due. The flag is raised at each call, so one scene can be written repeatedly.
  std::string Script(bool xml) {
    MemoryWriter w(xml);
    w->PushDefScope();
    animation.m_bModified = 1;
    animation.WriteShapeScript(&w.Get());
    w->PopDefScope();
    return w.Text();
  }
  // Members are destroyed from last to first, so the animation, whose record points to the shape,
  // goes before the shape.
  CShape shape;
  CExtrusion* geometry = nullptr;
  CTProc animation;
  CNodeKeyData* record = nullptr;
};

TEST(ShapeScripts, ASweepWithSpineKeysOnlyHasNoKeyFields) {
  MorphScene scene(kNodeSweep);
  for (double time : {0.0, 1.0}) {
    CKeyData* key = AddKey(scene.record, time);
    // One list per key with an entry for each vertebra in spine order; the place in the list tells
    // which vertebra an entry moves.
    key->m_pVertebraKeys = new CObList;
    for (int i = 0; i < 3; ++i) {
      auto* vertebraKey = new CKeyData;
      vertebraKey->m_Translation[1] = i;
      // The middle vertebra moves sideways in the last key.
      if (i == 1 && time == 1.0) vertebraKey->m_Translation[0] = 0.5;
      key->m_pVertebraKeys->AddTail(vertebraKey);
    }
  }
  ASSERT_EQ(scene.record->GetSpineKeyCount(), 3);
  std::string text = scene.Script(false);
  EXPECT_EQ(text.rfind("DEF Script_D Script {\n directOutput TRUE\n", 0), 0u) << text;
  // The key times serve cross-section keys; spine movement comes in through interpolators, so
  // keyval must be missing.
  EXPECT_FALSE(Has(text, "keyval")) << text;
  EXPECT_FALSE(Has(text, "pntuse")) << text;
  EXPECT_TRUE(Has(text, " field SFNode shp0pnts USE S_pnts\n")) << text;
  EXPECT_TRUE(Has(text, " eventIn SFVec3f fnpos0spn1\n")) << text;
  // Vertebra 0 stands still in both keys, so it gets no input and no interpolator.
  EXPECT_FALSE(Has(text, "fnpos0spn0")) << text;
  EXPECT_TRUE(Has(text, " field MFVec3f pos0 [\n 0 0 0\n 0 1 0\n 0 2 0\n ]\n")) << text;
  // The y of the section changes sign: the corner 1 1 is written as 1 -1.
  EXPECT_TRUE(Has(text, " field MFFloat pntxsect0 [\n 0 0\n 1 0\n 1 -1\n 0 -1\n ]\n")) << text;
  EXPECT_TRUE(Has(text, " eventIn SFFloat shapeIt\n field SFBool bReady FALSE\n url \"javascript:\n")) << text;
  EXPECT_TRUE(Has(text, " function fnpos0spn1( pos, curtime ) {pos0[1] = pos;}\n")) << text;
  EXPECT_TRUE(Has(text, "    tmppnt[0] = pntxsect0[ipnt*2];\n")) << text;
  EXPECT_TRUE(Has(text, "  shp0pnts.set_point = pts0;\n }\n bReady = TRUE;\n }\n \"\n}\n")) << text;
  EXPECT_FALSE(Has(text, "locfrac")) << text;

  // Its ROUTEs: the vertebra interpolator into the script, and the fraction
  // into shapeIt, so that the script rebuilds the points.
  scene.shape.m_nAnimatedChannels = 0;
  Pass pass = WriteBehaviour(scene.animation, false);
  EXPECT_TRUE(Has(pass.text, "DEF D_pos0spn1 PositionInterpolator {")) << pass.text;
  // The routes around a shape script carry a line feed of their own, which is why one stands
  // before the bar.
  EXPECT_EQ(pass.routes,
            "ROUTE D.fraction_changed TO D_pos0spn1.set_fraction\n|"
            "ROUTE D_pos0spn1.value_changed TO Script_D.fnpos0spn1\n|"
            "ROUTE D.fraction_changed TO Script_D.shapeIt\n");
}

TEST(ShapeScripts, AnExtrusionsCrossSectionKeysFillBothRings) {
  MorphScene scene(kNodeExtrusion);
  for (double time : {0.0, 0.5, 1.0}) {
    CKeyData* key = AddKey(scene.record, time);
    auto* section = new C2DData(*scene.geometry->GetCrossSection());
    // The third corner goes out to x = 1, 1.5 and 2 in the three keys; the others stay.
    section->SetPoint(2, 1 + time, 1);
    key->m_pCrossSection = section;
  }
  ASSERT_TRUE(scene.record->HasCrossSectionKey());
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    std::string text = scene.Script(xml);
    EXPECT_TRUE(Has(text, xml ? " <field type='MFFloat' name='keyval' accessType='initializeOnly' value='\n"
                                "0.00000 0.50000 1.00000  '/>\n"
                              : " field MFFloat keyval [\n0.00000 0.50000 1.00000  ]\n"))
        << text;
    EXPECT_TRUE(Has(text, xml ? "name='nkeys' accessType='initializeOnly' value='3'" : " field SFInt32 nkeys 3\n")) << text;
    EXPECT_FALSE(Has(text, "pntuse")) << text;
    // The extrusion has two rings of four points, so point i and point i+4 take the same mix of
    // two neighbouring keys. They differ in height alone, 0 and the depth of 2.5.
    EXPECT_TRUE(Has(text, "   pts0[i+4].x = pts0[i].x = pntxsect0[ioffx+i*2] * locfrac + pntxsect0[ioffx2+i*2] * locfrac2;\n"))
        << text;
    EXPECT_TRUE(Has(text, "   pts0[i].y = 0.0;\n   pts0[i+4].y = 2.50000;\n  }\n")) << text;
    EXPECT_TRUE(Has(text, "  pts0.length = nspn0*npnts0;\n")) << text;
    EXPECT_EQ(Count(text, "  ioffx =  2*ikey*npnts0;\n"), 1) << text;
    EXPECT_TRUE(Has(text, xml ? "directOutput='true'>\n" : " directOutput TRUE\n")) << text;
    EXPECT_TRUE(Has(text, xml ? " <![CDATA[javascript:\n function initialize() {\n" : " url \"javascript:\n")) << text;
    EXPECT_TRUE(Has(text, xml ? " ]]>\n</Script>\n" : " \"\n}\n")) << text;
  }
  // The XML Script validates, with the coordinate node it drives.
  {
    std::string path = ::testing::TempDir() + "shape_script.x3d";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is validated. The Script uses S_pnts, and the empty Coordinate provides that name.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile='Immersive' version='3.0'>\n<Scene>\n"
                           "<Coordinate DEF='S_pnts'/>\n"
                        << scene.Script(true) << "</Scene>\n</X3D>\n";
    EXPECT_EQ(xml_validation::ValidationProblem(path), "");
    std::remove(path.c_str());
  }
  // Three cross sections of four points: twelve points, the last key's
  // third point moved.
  std::string text = scene.Script(false);
  EXPECT_TRUE(Has(text, " field MFFloat pntxsect0 [\n 0 0\n 1 0\n 1 -1\n 0 -1\n 0 0\n")) << text;
  EXPECT_TRUE(Has(text, " 2 -1\n 0 -1\n ]\n")) << text;
}

TEST(ShapeScripts, ASculpturesSectionKeysMorphEveryVertebraThroughPntuse) {
  MorphScene scene(kNodeExtrusion);
  // A sculpture of two vertebrae, each with a triangle of its own.
  auto* sculpture = new CSculpture;
  const double xs[3] = {0, 1, 0}, ys[3] = {0, 0, 1};
  C2DPointsRecord triangle{xs, ys, 3};
  for (int i = 0; i < 2; ++i) {
    auto* vertebra = new CGroup;
    vertebra->m_nSubtype = kGroupVertebra;
    auto* section = new C2DData;
    section->SetCrossSection(&triangle);
    vertebra->m_pCrossSection = section;
    vertebra->SetParent(sculpture);
    sculpture->m_spine.AddTail(vertebra);
  }
  // The extrusion from MorphScene is freed here because the shape gets a new geometry; from here
  // on the test uses sculpture and not scene.geometry.
  delete scene.shape.m_pGeometry;
  scene.shape.m_pGeometry = sculpture;
  sculpture->SetParent(&scene.shape);
  for (double time : {0.0, 1.0}) {
    CKeyData* key = AddKey(scene.record, time);
    key->m_pVertebraCrossSections = new CObList;
    for (int i = 0; i < 2; ++i) {
      auto* section = new C2DData(*sculpture->GetVertebraCrossSection(i));
      // The second point sits at x = 1 + time + i: 1 and 2 in the first key, 2 and 3 in the last.
      section->SetPoint(1, 1 + time + i, 0);
      key->m_pVertebraCrossSections->AddTail(section);
    }
  }
  ASSERT_EQ(scene.record->GetSectionKeyCount(), 2);
  std::string text = scene.Script(false);
  EXPECT_TRUE(Has(text, " field MFVec3f pntuse []\n field SFInt32 ikey 0\n field SFInt32 nkeys 2\n")) << text;
  // pntuse holds the section of one vertebra, three points, and is used again as the loop moves
  // along the spine.
  EXPECT_TRUE(Has(text, "  pntuse.length = 3;\n")) << text;
  // Key by key, vertebra by vertebra: the second point moves with both.
  EXPECT_TRUE(Has(text, " field MFFloat pntxsect0 [\n 0 0\n 1 0\n 0 -1\n 0 0\n 2 0\n 0 -1\n 0 0\n 2 0\n 0 -1\n 0 0\n 3 0\n")) << text;
  EXPECT_TRUE(Has(text, "  for( ioff=0,ispn=0; ispn<nspn0; ispn++,ioff+=npnts0 ){\n")) << text;
  // The values of a key fill 2 vertebrae * 3 points * 2 numbers = 12 places. For key 1 and
  // vertebra 1 the offset is 2*1*3*2 + 2*1*3 = 18, and the number at 20 is the moved x of 3.
  // ioffx2 lies 12 further on, at the same vertebra in the next key.
  EXPECT_TRUE(Has(text, "  ioffx =  2*ikey*npnts0*2 + 2*ispn*npnts0;\n  ioffx2 = ioffx + 2*npnts0*2;\n")) << text;
  EXPECT_TRUE(Has(text, "    pts0[itot]= m.multMatrixVec(pntuse[ipnt]);\n")) << text;
}

TEST(ShapeScripts, OnlyForAnAnimationThatMorphsAndIsWritten) {
  MorphScene scene(kNodeExtrusion);
  EXPECT_EQ(scene.Script(false), "");  // no shape keys
  // The sections equal the shape's own, so it is the presence of section keys that calls for the
  // script, not a change in them.
  for (double time : {0.0, 1.0}) AddKey(scene.record, time)->m_pCrossSection = new C2DData(*scene.geometry->GetCrossSection());
  scene.animation.m_bAutoStart = 0;
  EXPECT_EQ(scene.Script(false), "");  // nothing starts it
  scene.animation.m_bAutoStart = 1;
  EXPECT_TRUE(Has(scene.Script(false), "DEF Script_D Script {"));
}

TEST(ShapeScripts, FieldsFollowTheRecordListAndOneSectionPointGivesNoKeyFields) {
  MorphScene scene(kNodeExtrusion);
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  CShape second;
  second.m_strDefName = "S2";
  auto* extrusion = new CExtrusion;
  extrusion->CopyCrossSectionPoints(scene.geometry->GetCrossSection());
  second.m_pGeometry = extrusion;
  extrusion->SetParent(&second);
  // The plain Transform takes record index 1, which leaves a gap: the shapes become shp0 and shp2.
  CNodeKeyData* plain = AddRecord(scene.animation, &transform);
  CNodeKeyData* morphed = AddRecord(scene.animation, &second);
  for (double time : {0.0, 1.0}) {
    AddKey(scene.record, time)->m_pCrossSection = new C2DData(*scene.geometry->GetCrossSection());
    AddKey(plain, time);
    AddKey(morphed, time)->m_pCrossSection = new C2DData(*extrusion->GetCrossSection());
  }
  // A third key for this record alone, added after the key at 1.0. The scene's first record has
  // two, so nkeys 3 can come from the last record only.
  AddKey(morphed, 0.5)->m_pCrossSection = new C2DData(*extrusion->GetCrossSection());
  std::string text = scene.Script(false);
  EXPECT_TRUE(Has(text, " field SFNode shp0pnts USE S_pnts\n")) << text;
  EXPECT_TRUE(Has(text, " field SFNode shp2pnts USE S2_pnts\n")) << text;
  EXPECT_FALSE(Has(text, "shp1pnts")) << text;
  EXPECT_TRUE(Has(text, "  shp2pnts.set_point = pts2;\n")) << text;
  // The key times are those of the last record.
  EXPECT_TRUE(Has(text, " field SFInt32 nkeys 3\n")) << text;

  // A cross section of a single point: no key fields, no body.
  MorphScene single(kNodeExtrusion);
  const double x[1] = {0}, y[1] = {0};
  C2DPointsRecord point{x, y, 1};
  for (double time : {0.0, 1.0}) {
    auto* section = new C2DData;
    section->SetCrossSection(&point);
    AddKey(single.record, time)->m_pCrossSection = section;
  }
  // With one point there is no outline to rebuild, so the script keeps its frame around an empty
  // body.
  text = single.Script(false);
  EXPECT_FALSE(Has(text, "keyval")) << text;
  EXPECT_FALSE(Has(text, "shapeIt")) << text;
  EXPECT_TRUE(Has(text, " url \"javascript:\n \"\n}\n")) << text;
}

TEST(AnimationExport, TheAnimationProtoModeWritesOneInstanceAndWarnsOfWhatItCannotCarry) {
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  // Position and scale, 1 + 4, give two interpolators for one node. That is why T stands twice in
  // toNodes, in step with the two names in toEventIns.
  transform.m_nAnimatedChannels = 5;
  CTProc animation;
  animation.m_strDefName = "D";
  animation.m_bAutoStart = 1;
  animation.m_bEaseInOut = 1;
  CNodeKeyData* record = AddRecord(animation, &transform);
  AddKey(record, 0);
  AddKey(record, 1);
  CLight light;
  auto* entry = new CTrigger;
  entry->m_pTarget = &light;
  animation.m_Triggers.AddTail(entry);
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    MemoryWriter w(xml);
    // Switches the writer from a TimeSensor with separate interpolators to one PROTO instance that
    // holds them.
    w->m_nAnimationProtos = 1;
    w->PushDefScope();
    animation.m_bModified = 1;
    animation.Write(&w.Get());
    animation.WriteKeyframeNodes(&w.Get());
    w->PopDefScope();
    std::string text = w.Text();
    if (xml) {
      EXPECT_EQ(text.rfind("<ProtoInstance DEF='D'\n name='ROdu3DIravidovo'\n>\n <fieldValue\n  name='duration'\n  value='10.000'\n", 0),
                0u)
          << text;
      EXPECT_TRUE(Has(text, "  name='toEventIns'\n  value='\n   \"set_translation\"\n   \"set_scale\"\n  '\n")) << text;
      EXPECT_TRUE(Has(text, "  name='toNodes'\n >\n  <Transform USE='T'/>\n  <Transform USE='T'/>\n </fieldValue>\n"))
          << text;
      EXPECT_TRUE(Has(text, "  <PositionInterpolator DEF='D_scl0'\n")) << text;
    } else {
      EXPECT_EQ(text.rfind("DEF D ROdu3DIravidovo {\n duration 10.000\n loop TRUE\n toEventIns [\n  \"set_translation\"\n", 0),
                0u)
          << text;
      EXPECT_TRUE(Has(text, " toNodes [\n  USE T\n  USE T\n ]\n interpolators [\n  DEF D_pos0 PositionInterpolator {\n"))
          << text;
      EXPECT_TRUE(Has(text, "  DEF D_scl0 PositionInterpolator {\n")) << text;
    }
    EXPECT_FALSE(Has(text, "TimeSensor")) << text;
    EXPECT_FALSE(Has(text, "EaseInEaseOut {")) << text;
    // One warning for the entry and one for the easing, the two things the instance does not
    // carry.
    EXPECT_EQ(w->m_nWarningCount, 2);
    EXPECT_TRUE(Has(w->m_strMessages.GetString(), " is an Animation Node that sends Triggers\r\n")) << w->m_strMessages.GetString();
    EXPECT_TRUE(Has(w->m_strMessages.GetString(), " contains EaseInEaseOut.  This is not supported")) << w->m_strMessages.GetString();
    // Unlike a TimeSensor, the instance hands no entries on to the writer's list.
    EXPECT_EQ(w->m_BehaviourEntries.GetCount(), 0);
  }
}

// The behaviour pass of a network of an animation and a sensor in XML: the
// TimeSensor, interpolators and event utilities validate against the DTD.
TEST(AnimationExport, TheBehaviourPassInXmlIsValid) {
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  transform.m_nAnimatedChannels = 3;
  CTProc animation;
  animation.m_strDefName = "A";
  CNodeKeyData* record = AddRecord(animation, &transform);
  const double a[3] = {0, 0, 0}, b[3] = {0, 3, 0}, r[4] = {0, 1, 0, 1};
  AddKey(record, 0, a);
  AddKey(record, 1, b, r);
  CLight light;
  light.m_strDefName = "L";
  auto* lights = new CTrigger;
  lights->m_pTarget = &light;
  animation.m_Triggers.AddTail(lights);
  CSensor touch;
  touch.m_strDefName = "TS";
  auto* starts = new CTrigger;
  starts->m_pTarget = &animation;
  // Action 2 starts an animation, which becomes the route from touchTime to startTime.
  starts->m_nAction = 2;
  touch.m_Triggers.AddTail(starts);

  MemoryWriter w(true);
  w->Print("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile='Immersive' version='3.0'>\n<Scene>\n");
  w->PushDefScope();
  // An empty node with the name T is enough: the routes need a DEF to point at, and the DTD checks
  // such references.
  w->WriteNodeBegin("Transform", "T", nullptr);
  w->WriteNodeEnd();
  light.Write(&w.Get());
  touch.Write(&w.Get());
  animation.Write(&w.Get());
  animation.m_bModified = touch.m_bModified = 1;
  animation.WriteKeyframeNodes(&w.Get());
  animation.WriteKeyframeRoutes(&w.Get());
  touch.WriteTriggerNetworks(&w.Get());
  // The routes were only queued so far; they go out after the nodes, so both ends are defined by
  // then.
  for (POSITION pos = w->m_RouteLines.GetHeadPosition(); pos;) w->WriteRoute(w->m_RouteLines.GetNext(pos));
  w->PopDefScope();
  w->Print("</Scene>\n</X3D>\n");
  std::string text = w.Text();
  EXPECT_TRUE(Has(text, "<ROUTE fromNode='TS' fromField='touchTime' toNode='A' toField='startTime'/>")) << text;
  EXPECT_TRUE(Has(text, "<ROUTE fromNode='A_rot0' fromField='value_changed' toNode='T' toField='set_rotation'/>"))
      << text;
  std::string path = ::testing::TempDir() + "behaviour_pass.x3d";
  std::ofstream(path) << text;
  EXPECT_EQ(xml_validation::ValidationProblem(path), "") << text;
  std::remove(path.c_str());
}

// The channels come from every animation of a node: when a second
// animation turns the node, the first one drives its rotation as well.
TEST_F(ExportTest, AnAnimationDrivesTheChannelsThatAnyAnimationOfItsNodeChanges) {
  auto* transform = new CGroup;
  transform->m_strDefName = "T";
  transform->m_nSubtype = kGroupTransform;
  Ground()->m_Children.AddTail(transform);
  transform->SetParent(Ground());
  CTProc* animations[2] = {new CTProc, new CTProc};
  for (int i = 0; i < 2; ++i) {
    animations[i]->m_strDefName = i == 0 ? "Move" : "Turn";
    animations[i]->m_bAutoStart = 1;
    Ground()->m_Children.AddTail(animations[i]);
    animations[i]->SetParent(Ground());
    CNodeKeyData* record = AddRecord(*animations[i], transform);
    const double at[3] = {0, 0, 0}, moved[3] = {0, 2, 0}, turned[4] = {0, 1, 0, 1};
    AddKey(record, 0, at);
    // Move keeps the default rotation and Turn repeats one position, so each animation by itself
    // changes a single channel.
    AddKey(record, 1, i == 0 ? moved : at, i == 0 ? nullptr : turned);
  }
  doc_.ComputeAnimatedChannels(doc_.m_pRootGroup);
  // 1 from Move and 2 from Turn, joined on the node and not on either animation.
  EXPECT_EQ(transform->m_nAnimatedChannels, 3);
  Pass pass = WriteBehaviour(*animations[0], false);
  EXPECT_TRUE(Has(pass.text, "DEF Move_pos0 PositionInterpolator {")) << pass.text;
  // Move has no turn of its own, so both keys carry the default rotation 0 0 1 0. Written this
  // way, Move sets the node's rotation back after Turn has run.
  EXPECT_TRUE(Has(pass.text, "DEF Move_rot0 OrientationInterpolator {\n key [\n  0 1 \n ]\n keyValue [\n  0 0 1 0\n  0 0 1 0\n")) << pass.text;
  EXPECT_TRUE(Has(pass.routes, "ROUTE Move_rot0.value_changed TO T.set_rotation")) << pass.routes;
}

// The classic text of a behaviour pass (TimeSensor, interpolators, the
// shape script, event utilities, toggles and ROUTE lines) reads back without
// a complaint, every ROUTE with it.
TEST_F(ExportTest, TheClassicBehaviourPassReadsBack) {
  MorphScene scene(kNodeSweep);
  for (double time : {0.0, 1.0}) {
    CKeyData* key = AddKey(scene.record, time);
    key->m_pVertebraKeys = new CObList;
    for (int i = 0; i < 3; ++i) {
      auto* vertebraKey = new CKeyData;
      // Here the three vertebrae move together by 1, so each needs its own interpolator and pair
      // of routes.
      vertebraKey->m_Translation[1] = i + time;
      key->m_pVertebraKeys->AddTail(vertebraKey);
    }
  }
  CGroup transform;
  transform.m_strDefName = "T";
  transform.m_nSubtype = kGroupTransform;
  transform.m_nAnimatedChannels = 1;
  CNodeKeyData* moved = AddRecord(scene.animation, &transform);
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  AddKey(moved, 0, a);
  AddKey(moved, 1, b);
  CLight light;
  light.m_strDefName = "L";
  auto* toggles = new CTrigger;
  toggles->m_pTarget = &light;
  toggles->m_nAction = 2;
  scene.animation.m_Triggers.AddTail(toggles);

  MemoryWriter w(false, true);
  w->PushDefScope();
  w->Print("#X3D V3.0 utf8\nPROFILE Immersive\n");
  // Empty nodes with the names T and S_pnts, written before the routes and the script that refer
  // to them.
  w->WriteNodeBegin("Transform", "T", nullptr);
  w->WriteNodeEnd();
  w->WriteNodeBegin("Coordinate", "S_pnts", nullptr);
  w->WriteNodeEnd();
  light.Write(&w.Get());
  scene.animation.Write(&w.Get());
  // The light is entered in the toggle map by hand; WriteToggleNodes below writes its
  // BooleanToggle, named toggle___L.
  w->m_ToggleMap.SetAt(&light, 0);
  scene.animation.WriteKeyframeNodes(&w.Get());
  // Raised again before the script and before the routes, so that the pass just done does not stop
  // them.
  scene.animation.m_bModified = 1;
  scene.animation.WriteShapeScript(&w.Get());
  scene.animation.m_bModified = 1;
  scene.animation.WriteKeyframeRoutes(&w.Get());
  w->WriteToggleNodes(nullptr);
  int routes = 0;
  for (POSITION pos = w->m_RouteLines.GetHeadPosition(); pos; ++routes) w->WriteRoute(w->m_RouteLines.GetNext(pos));
  w->PopDefScope();
  std::string text = w.Text();
  ASSERT_TRUE(Has(text, "DEF Script_D Script {")) << text;
  ASSERT_TRUE(Has(text, "DEF toggle___L BooleanToggle {")) << text;
  // Two for each of three vertebrae, shapeIt, two for T, three for the toggle.
  EXPECT_EQ(routes, 12) << text;

  ImportRun run = ImportText(doc_, text, "behaviour.x3dv");
  ASSERT_NE(run.group, nullptr) << text;
  EXPECT_TRUE(run.messages.empty()) << (run.messages.empty() ? "" : run.messages[0]) << text;
  // The interpolator that moves T becomes the read animation's key record
  // again, with its two ROUTEs; the networks into the script and the
  // toggle stay as they were written.
  CObList read;
  doc_.CollectNodesOfKind(kNodeRoute, read, run.group);
  // Of the 12 routes written, 10 remain as nodes.
  EXPECT_EQ(read.GetCount(), routes - 2) << text;
  CObList animations;
  doc_.CollectNodesOfKind(kNodeTProc, animations, run.group);
  ASSERT_EQ(animations.GetCount(), 1);
  auto* animation = static_cast<CTProc*>(animations.GetHead());
  EXPECT_STREQ(animation->m_strDefName.GetString(), "D");
  EXPECT_EQ(animation->m_NodeKeys.GetCount(), 1);
  // The test frees the imported group itself, after the last use of the lists that point into it.
  delete run.group;
}

// A studio animation in a whole export leaves its TimeSensor in the scene.
TEST_F(ExportTest, AnAnimationIsExportedAsItsTimeSensor) {
  auto* animation = new CTProc;
  animation->m_strDefName = "Spin";
  animation->m_dDuration = 2;
  Ground()->m_Children.AddTail(animation);
  animation->SetParent(Ground());
  // The animation has no keys and nothing starts it, and its TimeSensor is written all the same.
  std::string text = Export(kClassicBody);
  EXPECT_TRUE(Has(text, "DEF Spin TimeSensor {\n")) << text;
  EXPECT_TRUE(Has(text, "cycleInterval 2.000\n")) << text;
}

// An animation's entry that hides a group routes to the Switch that the
// group writer puts around it, so the Switch is written.
TEST_F(ExportTest, AnAnimationThatHidesAGroupGetsItsHideSwitch) {
  // A plain group as the studio holds it: carried by an identity Transform.
  auto* door = new CGroup;
  door->m_strDefName = "Door";
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* carrier = new CGroup(identity, Ground(), nullptr);
  carrier->m_pLinkedNode = door;
  carrier->AddChild(door);
  auto* animation = new CTProc;
  animation->m_strDefName = "Close";
  Ground()->m_Children.AddTail(animation);
  animation->SetParent(Ground());
  auto* hide = new CTrigger;
  hide->m_pTarget = door;
  // On a group, action 2 hides it; on a light or an animation the same number toggles or starts.
  hide->m_nAction = 2;
  animation->m_Triggers.AddTail(hide);
  std::string text = Export(kClassicBody);
  // Tested first: once the route names hide_switch_Door, the Switch has to be there or the route
  // would lead nowhere.
  ASSERT_TRUE(Has(text, "TO hide_switch_Door.whichChoice")) << text;
  EXPECT_TRUE(Has(text, "DEF hide_switch_Door Switch {")) << text;
}

}  // namespace animation_export_test
