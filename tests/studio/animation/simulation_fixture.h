// A document with the default scene and fake windows that count redraws, and
// builders of the nodes that behaviour tests need: boxes in carriers,
// lights, sensors, Switch groups and animation nodes with keys.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"

// Stands in for the document's windows, so that redraw requests are counted and nothing has to be
// drawn.
class CountingPanels : public CDocumentPanels {
 public:
  void RedrawAllViews(int) override { ++redraws; }
  void MarkViewsForFullRedraw() override { ++fullRedraws; }
  int redraws = 0;
  int fullRedraws = 0;
};

// Holds a document with the default scene for tests that run a simulation without windows. The
// builders put nodes under the ground group, Entry, Animate and Key fill the lists that the
// simulation reads, and Debug() or QuickPreview() then starts the run. TearDown ends a run that a
// test left open.
class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes get their default answer, so no test waits for a user.
    previous_ = AfxSetMessageBoxHandler([](LPCTSTR, UINT type, UINT) { return AfxDefaultMessageBoxAnswer(type); });
    doc_.BuildDefaultScene();
    // The panels are attached after the scene is built, so that building it is not counted as
    // redraws.
    doc_.m_pPanels = &panels_;
  }
  void TearDown() override {
    if (g_pSceneSimulator) g_pSceneSimulator->End(false, false, false);
    SimulationActive = 0;
    // panels_ is declared after doc_ and is therefore destroyed first; without this line the
    // document would hold a dangling pointer during its own destruction.
    doc_.m_pPanels = nullptr;
    CSceneSimulator::RealClock() = savedClock_;
    AfxSetMessageBoxHandler(previous_);
  }

  CGroup* Ground() { return doc_.GetGroundGroup(); }

  // The node is placed along x alone, since element 9 of the matrix is the x of the translation.
  // What comes back is the carrier, whereas AddLight and AddSensor return the node itself.
  static CGroup* Carry(CNode__* node, CNode__* parent, double x = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    return new CGroup(matrix, parent, node);
  }
  // A Box in its carrier Transform; the carrier is returned.
  CGroup* AddBox(const char* name, double x = 0) {
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
    shape->m_strDefName = name;
    return Carry(shape, Ground(), x);
  }
  CLight* AddLight(const char* name, int on = 1) {
    auto* light = new CLight;
    light->m_strDefName = name;
    light->m_bOn = on;
    Carry(light, Ground());
    return light;
  }
  CSensor* AddSensor(const char* name, int type = 0) {
    auto* sensor = new CSensor;
    sensor->m_strDefName = name;
    sensor->m_nSensorType = type;
    Carry(sensor, Ground());
    return sensor;
  }
  // A Switch (or LOD) with the given number of boxes as its choices.
  CGroup* AddChoiceGroup(const char* name, int subtype, int children) {
    auto* group = new CGroup;
    group->m_strDefName = name;
    group->m_nSubtype = subtype;
    Carry(group, Ground());
    for (int i = 0; i < children; ++i) {
      auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
      Carry(shape, group);
    }
    return group;
  }
  CTProc* AddAnimation(const char* name, double seconds, int loop, int autoStart) {
    auto* animation = new CTProc;
    animation->m_strDefName = name;
    animation->m_dDuration = seconds;
    animation->m_bLoop = loop;
    animation->m_bAutoStart = autoStart;
    Carry(animation, Ground());
    return animation;
  }
  static CNodeKeyData* Animate(CTProc* animation, CNode__* node) {
    auto* entry = new CNodeKeyData;
    entry->m_pNode = node;
    animation->m_NodeKeys.AddTail(entry);
    return entry;
  }
  // Sets just the x of the translation; without a rotation the key keeps the one it was
  // constructed with. Keys are appended in the order of the calls and are not sorted by time here.
  static CKeyData* Key(CNodeKeyData* entry, double time, double x, const double* rotation = nullptr) {
    auto* key = new CKeyData;
    key->m_dTime = time;
    key->m_Translation[0] = x;
    for (int i = 0; rotation && i < 4; ++i) key->m_Rotation[i] = rotation[i];
    entry->m_Keys.AddTail(key);
    return key;
  }
  // The meaning of the event number depends on the sensor: 0 is a click on a touch sensor but a
  // key press on a key sensor.
  static CTrigger* Entry(CObList& list, CNode__* target, int action, int event) {
    auto* entry = new CTrigger;
    entry->m_pTarget = target;
    entry->m_nAction = action;
    entry->m_nEvent = event;
    list.AddTail(entry);
    return entry;
  }

  // A Debug simulation (paused on the stepped clock, the log open).
  CSceneSimulator* Debug() {
    // The simulator is reached through the global pointer, which is null if no run began, so tests
    // check the result before using it.
    doc_.OnDebugScene();
    return g_pSceneSimulator;
  }
  CSceneSimulator* QuickPreview() {
    doc_.OnQuickPreview();
    return g_pSceneSimulator;
  }
  // The log lines that contain the text.
  static std::vector<std::string> LinesWith(const char* text) {
    std::vector<std::string> out;
    // Without a simulation the result is empty as well, so a check for no lines proves something
    // only while a run exists.
    if (!g_pSceneSimulator) return out;
    for (const std::string& line : g_pSceneSimulator->GetLogLines())
      if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
  }

  CVrmlDoc doc_;
  CountingPanels panels_;
  AfxMessageBoxHandler previous_;
  std::function<std::int64_t()> savedClock_ = CSceneSimulator::RealClock();
};
