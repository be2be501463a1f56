// The behaviour entries as X3D event networks: one table of entries (owner,
// event, target, action) with the ROUTE lines and generated nodes each gives,
// the BooleanToggle of toggled nodes, and a whole network in XML checked
// against the DTD.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "writer_fixture.h"
#include "xml_validation.h"

namespace trigger_network_test {

// The queued ROUTE lines joined by "|".
std::string Routes(CSceneWriter& writer) {
  std::string out;
  // The writer queues its ROUTE lines here instead of printing them with the nodes, so they do not
  // show up in Text(). Reading leaves the queue unchanged.
  for (POSITION pos = writer.m_RouteLines.GetHeadPosition(); pos;) {
    if (!out.empty()) out += "|";
    out += writer.m_RouteLines.GetNext(pos).GetString();
  }
  return out;
}

// The generated nodes of a classic text as "Type Name" joined by ", ".
std::string Nodes(const std::string& text) {
  std::string out;
  // Only named nodes match. The DEF name is captured first and the type second, and they are
  // swapped for output: "DEF Xvert0 BooleanFilter {" gives "BooleanFilter Xvert0".
  std::regex head("DEF (\\S+) (\\S+) \\{");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator(); ++it) {
    if (!out.empty()) out += ", ";
    out += (*it)[2].str() + " " + (*it)[1].str();
  }
  return out;
}

// The scene of the table: one node of every target kind and the two kinds
// of owner, all named.
struct Scene {
  Scene() {
    animation.m_strDefName = "A";
    other.m_strDefName = "B";
    light.m_strDefName = "L";
    sw.m_strDefName = "SW";
    sw.m_nSubtype = kGroupSwitch;
    group.m_strDefName = "G";
    group.m_nSubtype = kGroupTransform;
    shape.m_strDefName = "SH";
    viewpoint.m_strDefName = "VP";
    sound.m_strDefName = "SND";
    sensor.m_strDefName = "TS";
    touch.m_strDefName = "TS";
    plane.m_strDefName = "PS";
    // The sensor type decides which events the owner can send: type 4 gives translation_changed,
    // while the touch sensor keeps its default type and gives touchTime and isOver.
    plane.m_nSensorType = 4;
    keyboard.m_strDefName = "KS";
    keyboard.m_nSensorType = 3;
    movie.m_strDefName = "MV";
    // A Shape takes movie actions only through a texture that carries the movie flag. The member
    // shape has no Appearance and so serves as the case without one.
    movie.m_pAppearance = new CAppearance;
    auto* texture = new CImageTexture;
    texture->m_nTextureFlags |= kTextureMovie;
    movie.m_pAppearance->m_Textures.AddTail(texture);
  }
  CTProc animation, other;
  CLight light;
  CGroup sw, group;
  CShape shape, movie;
  CViewPoint viewpoint;
  CSound sound;
  CSensor sensor, touch, plane, keyboard;
};

// Each row is one behaviour entry written into a fresh scene and writer, so generated names start
// at Xvert0 in every row. The expected strings are exact, including the order of routes and nodes,
// and a row with two empty strings says that the entry must write nothing.
TEST(TriggerNetworks, EntriesBecomeTheirNetworks) {
  enum Owner { kTouch, kAnimation, kPlane, kKeyboard };
  // The values of both enums index the arrays owners and targets in the loop below, so the order
  // here and there must be changed together.
  enum Target { kOther, kLight, kSwitch, kGroup, kShape, kViewpoint, kSound, kMovie };
  struct Case {
    const char* what;
    Owner owner;
    // The meaning depends on the owner: 0 is a touch for the touch sensor, but the start of an
    // animation, seen as isActive turning true.
    int event;
    Target target;
    // The meaning depends on the target: 2 starts an animation, toggles a light, hides a group and
    // binds a Viewpoint.
    int action;
    // A pausable animation gets resumeTime along with startTime when it is started, and pauseTime
    // in place of stopTime when it is stopped.
    bool pausable;
    // A toggled target has a BooleanToggle that holds its current state. An entry that sets the
    // target directly must send the same value to toggle___L.toggle as well, or the next toggling
    // would start from an outdated state.
    bool toggled;
    const char* routes;
    // The toggle___ nodes are never listed here, although routes name them: WriteToggleNodes
    // writes them, not WriteNetwork.
    const char* nodes;
  };
  // Events are converted where the types differ. A BooleanTrigger makes TRUE of a time, a
  // TimeTrigger makes a time of a boolean, and an IntegerTrigger makes a choice number of one. A
  // BooleanFilter is needed because isActive fires at start and at stop: in "starts turns a light
  // off", inputTrue of Xvert0 lets only the TRUE of the start pass, and inputNegate of Xvert1
  // turns it into the FALSE that L.on needs. For "stops turns a light on", inputFalse passes the
  // FALSE and the negation makes it TRUE.
  const Case cases[] = {
      {"touch starts an animation: a time feeds a time", kTouch, 0, kOther, 2, false, false,
       "ROUTE TS.touchTime TO B.startTime", ""},
      {"touch starts a pausable animation", kTouch, 0, kOther, 2, true, false,
       "ROUTE TS.touchTime TO B.resumeTime|ROUTE TS.touchTime TO B.startTime", ""},
      {"touch event 5 is a touch", kTouch, 5, kOther, 2, false, false, "ROUTE TS.touchTime TO B.startTime", ""},
      {"cycle stops an animation", kAnimation, 1, kOther, 1, false, false, "ROUTE A.cycleTime TO B.stopTime", ""},
      {"a pausable animation stops by pausing", kAnimation, 1, kOther, 1, true, false,
       "ROUTE A.cycleTime TO B.pauseTime", ""},
      {"starts turns a light on", kAnimation, 0, kLight, 0, false, false,
       "ROUTE A.isActive TO Xvert0.set_boolean|ROUTE Xvert0.inputTrue TO L.on", "BooleanFilter Xvert0"},
      {"starts turns a light off", kAnimation, 0, kLight, 1, false, false,
       "ROUTE A.isActive TO Xvert0.set_boolean|ROUTE Xvert0.inputTrue TO Xvert1.set_boolean|"
       "ROUTE Xvert1.inputNegate TO L.on",
       "BooleanFilter Xvert0, BooleanFilter Xvert1"},
      {"stops (isActive false) turns a light on", kAnimation, 2, kLight, 0, false, false,
       "ROUTE A.isActive TO Xvert0.set_boolean|ROUTE Xvert0.inputFalse TO Xvert1.set_boolean|"
       "ROUTE Xvert1.inputNegate TO L.on",
       "BooleanFilter Xvert0, BooleanFilter Xvert1"},
      {"touch turns a light off", kTouch, 0, kLight, 1, false, false,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO Xvert1.set_boolean|"
       "ROUTE Xvert1.inputNegate TO L.on",
       "BooleanTrigger Xvert0, BooleanFilter Xvert1"},
      {"touch turns a toggled light on: the toggle follows", kTouch, 0, kLight, 0, false, true,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO L.on|"
       "ROUTE TS.touchTime TO Xvert1.set_triggerTime|ROUTE Xvert1.triggerTrue TO toggle___L.toggle",
       "BooleanTrigger Xvert0, BooleanTrigger Xvert1"},
      {"touch toggles a light", kTouch, 0, kLight, 2, false, true,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO toggle___L.set_boolean|"
       "ROUTE toggle___L.toggle TO L.on",
       "BooleanTrigger Xvert0"},
      {"touch toggles an animation", kTouch, 0, kOther, 3, false, true,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO toggle___B.set_boolean|"
       "ROUTE toggle___B.toggle TO Xvert1.set_boolean|ROUTE Xvert1.inputTrue TO Xvert2.set_boolean|"
       "ROUTE Xvert1.inputFalse TO Xvert3.set_boolean|ROUTE Xvert2.triggerTime TO B.resumeTime|"
       "ROUTE Xvert2.triggerTime TO B.startTime|ROUTE Xvert3.triggerTime TO B.pauseTime",
       "BooleanTrigger Xvert0, BooleanFilter Xvert1, TimeTrigger Xvert2, TimeTrigger Xvert3"},
      {"starting a toggled animation sets its toggle", kTouch, 0, kOther, 2, false, true,
       "ROUTE TS.touchTime TO B.startTime|ROUTE TS.touchTime TO Xvert0.set_triggerTime|"
       "ROUTE Xvert0.triggerTrue TO toggle___B.toggle",
       "BooleanTrigger Xvert0"},
      {"an animation's start starts another through a time trigger", kAnimation, 0, kOther, 2, false, false,
       "ROUTE A.isActive TO Xvert0.set_boolean|ROUTE Xvert0.inputTrue TO Xvert1.set_boolean|"
       "ROUTE Xvert1.triggerTime TO B.startTime",
       "BooleanFilter Xvert0, TimeTrigger Xvert1"},
      {"touch picks choice 2 of a Switch", kTouch, 0, kSwitch, 3, false, false,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO Xvert1.set_boolean|"
       "ROUTE Xvert1.triggerValue TO SW.whichChoice",
       "BooleanTrigger Xvert0, IntegerTrigger Xvert1"},
      {"touch hides a group through its hide switch", kTouch, 0, kGroup, 2, false, false,
       "ROUTE TS.touchTime TO Xvert0.set_triggerTime|ROUTE Xvert0.triggerTrue TO Xvert1.set_boolean|"
       "ROUTE Xvert1.triggerValue TO hide_switch_G.whichChoice",
       "BooleanTrigger Xvert0, IntegerTrigger Xvert1"},
      {"a drag moves a group directly", kPlane, 0, kGroup, 0, false, false,
       "ROUTE PS.translation_changed TO G.set_translation", ""},
      {"a drag does not turn a group (types differ)", kPlane, 0, kGroup, 1, false, false, "", ""},
      {"a time does not feed a direct move", kTouch, 0, kGroup, 0, false, false, "", ""},
      {"isOver binds a Viewpoint directly", kTouch, 3, kViewpoint, 2, false, false,
       "ROUTE TS.isOver TO VP.set_bind", ""},
      {"a time does not feed a direct bind", kTouch, 0, kViewpoint, 2, false, false, "", ""},
      {"touch plays a Sound's clip", kTouch, 0, kSound, 0, false, false, "ROUTE TS.touchTime TO AClip_SND.startTime",
       ""},
      {"a Shape without a movie texture takes no action", kTouch, 0, kShape, 0, false, false, "", ""},
      {"touch stops a Shape's movie", kTouch, 0, kMovie, 1, false, false, "ROUTE TS.touchTime TO MovieTexture_MV.stopTime",
       ""},
      {"a cycle pauses a Shape's movie directly", kAnimation, 5, kMovie, 6, false, false,
       "ROUTE A.cycleTime TO MovieTexture_MV.pauseTime", ""},
      {"a keyboard event without X3D counterpart", kKeyboard, 2, kLight, 0, false, false, "", ""},
      {"an action without X3D counterpart", kTouch, 0, kLight, 9, false, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    // This flag is what makes the animation B pausable. The other targets do not have their own
    // setting in the table.
    scene.other.m_bNamePrefix = c.pausable ? 1 : 0;
    CNode__* targets[] = {&scene.other, &scene.light, &scene.sw, &scene.group, &scene.shape, &scene.viewpoint,
                          &scene.sound,  &scene.movie};
    CNode__* owners[] = {&scene.touch, &scene.animation, &scene.plane, &scene.keyboard};
    CTrigger entry;
    entry.m_pTarget = targets[c.target];
    entry.m_nAction = c.action;
    entry.m_nEvent = c.event;
    MemoryWriter w(false);
    w->PushDefScope();
    // Being a key in the map marks the node as toggled. It has to be there before the network is
    // written, since the extra routes to the toggle depend on it.
    if (c.toggled) w->m_ToggleMap.SetAt(entry.m_pTarget, 0);
    entry.WriteNetwork(&w.Get(), owners[c.owner]);
    w->PopDefScope();
    // Text() closes the stream, so all writing has to be finished by now. The route queue belongs
    // to the writer and can still be read.
    std::string text = w.Text();
    EXPECT_EQ(Routes(w.Get()), c.routes);
    EXPECT_EQ(Nodes(text), c.nodes);
    // The route to whichChoice does not show which choice is sent, so the key is checked in the
    // node text. Action 3 gives key 2, one less than the action.
    if (c.target == kSwitch) {
      EXPECT_NE(text.find(" integerKey 2\n"), std::string::npos) << text;
    }
  }
}

// A ROUTE addresses nodes by their DEF names, so a target without a name cannot be reached. The
// entry must then leave out its helper nodes too, or they would stay behind unconnected.
TEST(TriggerNetworks, AnEntryWhoseTargetIsGoneOrNamelessWritesNothing) {
  Scene scene;
  CLight nameless;
  // The casts give both list elements the same pointer type, which the braced list needs.
  for (CNode__* target : {static_cast<CNode__*>(nullptr), static_cast<CNode__*>(&nameless)}) {
    CTrigger entry;
    entry.m_pTarget = target;
    MemoryWriter w(false);
    w->PushDefScope();
    entry.WriteNetwork(&w.Get(), &scene.touch);
    w->PopDefScope();
    EXPECT_EQ(w.Text(), "");
    EXPECT_EQ(Routes(w.Get()), "");
  }
}

// The two entries are identical, yet each gets its own BooleanTrigger and BooleanFilter. The names
// come from one counter in the writer, so the second pair continues with Xvert2 and Xvert3.
TEST(TriggerNetworks, ASensorWritesItsNetworksOncePerPassAndNamesStayUnique) {
  Scene scene;
  scene.touch.m_Triggers.AddTail(new CTrigger);
  scene.touch.m_Triggers.AddTail(new CTrigger);
  for (POSITION pos = scene.touch.m_Triggers.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CTrigger*>(scene.touch.m_Triggers.GetNext(pos));
    entry->m_pTarget = &scene.light;
    entry->m_nAction = 1;
  }
  MemoryWriter w(false);
  w->PushDefScope();
  // The flag arms the sensor for one pass. The second call below finds the work done and adds
  // nothing, otherwise there would be eight nodes.
  scene.touch.m_bModified = 1;
  scene.touch.WriteTriggerNetworks(&w.Get());
  scene.touch.WriteTriggerNetworks(&w.Get());
  w->PopDefScope();
  EXPECT_EQ(Nodes(w.Text()), "BooleanTrigger Xvert0, BooleanFilter Xvert1, BooleanTrigger Xvert2, BooleanFilter Xvert3");
  EXPECT_EQ(w->m_nGeneratedNodeCounter, 4);
}

TEST(TriggerNetworks, OneBooleanToggleForEachToggledNodeOfTheScope) {
  Scene scene;
  // A toggle starts with the state its node has in the scene: m_bOn for a light and m_bAutoStart
  // for an animation. That gives TRUE for L and A, and FALSE for B.
  scene.light.m_bOn = 1;
  scene.other.m_bAutoStart = 0;
  scene.animation.m_bAutoStart = 1;
  // A node inside a PROTO declaration belongs to that declaration's scope.
  CGenericNode declaration, body;
  declaration.m_strNodeType = "ProtoDeclare";
  body.m_strNodeType = "ProtoBody";
  // The parent links are how the light is found to lie inside the declaration: inner to body to
  // declaration.
  body.SetParent(&declaration);
  CLight inner;
  inner.m_strDefName = "IL";
  inner.SetParent(&body);
  for (bool xml : {false, true}) {
    SCOPED_TRACE(xml);
    MemoryWriter w(xml);
    w->PushDefScope();
    // Two entries toggling the same light still give one toggle.
    w->m_ToggleMap.SetAt(&scene.light, 0);
    w->m_ToggleMap.SetAt(&scene.light, 0);
    w->m_ToggleMap.SetAt(&scene.other, 0);
    w->m_ToggleMap.SetAt(&scene.animation, 0);
    // This light is in the map too but must be missing from the expected text, because the null
    // argument below asks for the scene's own scope.
    w->m_ToggleMap.SetAt(&inner, 0);
    w->WriteToggleNodes(nullptr);
    w->PopDefScope();
    // The map was filled in the order L, B, A, but the toggles come out as A, B, L, so the file
    // does not depend on the order of the entries.
    const char* expected =
        xml ? "<BooleanToggle DEF='toggle___A'\n toggle='true'\n/>\n<BooleanToggle DEF='toggle___B'\n toggle='false'\n/>\n"
              "<BooleanToggle DEF='toggle___L'\n toggle='true'\n/>\n"
            : "DEF toggle___A BooleanToggle {\n toggle TRUE\n}\nDEF toggle___B BooleanToggle {\n toggle FALSE\n}\n"
              "DEF toggle___L BooleanToggle {\n toggle TRUE\n}\n";
    EXPECT_EQ(w.Text(), expected);
  }
  MemoryWriter w(false);
  w->PushDefScope();
  // The reverse case: with the declaration as scope only the inner light gets a toggle, and the
  // scene's light is left out.
  w->m_ToggleMap.SetAt(&scene.light, 0);
  w->m_ToggleMap.SetAt(&inner, 0);
  w->WriteToggleNodes(&declaration);
  w->PopDefScope();
  EXPECT_EQ(w.Text(), "DEF toggle___IL BooleanToggle {\n toggle TRUE\n}\n");
  // All these nodes live on the stack, so the links are undone by hand, child first, before the
  // destructors run.
  inner.SetParent(nullptr);
  body.SetParent(nullptr);
}

// A touch sensor that toggles a light and switches a Switch, written as the
// end of a scene: every generated node and ROUTE is valid X3D.
TEST(TriggerNetworks, AWholeNetworkInXmlIsValid) {
  Scene scene;
  // The action also picks the target: 2 toggles the light and 1 sets the Switch.
  for (int action : {2, 1}) {
    auto* entry = new CTrigger;
    entry->m_pTarget = action == 2 ? static_cast<CNode__*>(&scene.light) : &scene.sw;
    entry->m_nAction = action;
    scene.touch.m_Triggers.AddTail(entry);
  }
  MemoryWriter w(true);
  // The document head is printed by hand, because only a complete X3D document can be checked
  // against the DTD.
  w->Print("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile='Immersive' version='3.0'>\n<Scene>\n");
  w->PushDefScope();
  scene.touch.Write(&w.Get());
  scene.light.Write(&w.Get());
  // The Switch only has to exist under its name. In the X3D DTD the node names of a ROUTE are
  // references to DEF names, and a reference to a missing one is an error.
  w->WriteNodeBegin("Switch", "SW", nullptr);
  w->WriteNodeEnd();
  // The light is entered before the networks and the toggle nodes are written, since both consult
  // the map.
  w->m_ToggleMap.SetAt(&scene.light, 0);
  scene.touch.m_bModified = 1;
  scene.touch.WriteTriggerNetworks(&w.Get());
  w->WriteToggleNodes(nullptr);
  // The queued routes are printed last, after the generated nodes and the toggle, so that every
  // name they use has been defined above them.
  for (POSITION pos = w->m_RouteLines.GetHeadPosition(); pos;) w->WriteRoute(w->m_RouteLines.GetNext(pos));
  w->PopDefScope();
  w->Print("</Scene>\n</X3D>\n");
  std::string text = w.Text();
  // This is the last step of the toggling: the state held by the toggle reaches the light. The DTD
  // check alone would not notice if it were absent.
  EXPECT_NE(text.find("<ROUTE fromNode='toggle___L' fromField='toggle' toNode='L' toField='on'/>"), std::string::npos)
      << text;
  std::string path = ::testing::TempDir() + "trigger_network.x3d";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the validator opens it.
  std::ofstream(path) << text;
  EXPECT_EQ(xml_validation::ValidationProblem(path), "") << text;
  std::remove(path.c_str());
}

}  // namespace trigger_network_test
