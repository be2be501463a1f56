// Whole-scene passes over the animations and H-Anim characters: the avatar
// gestures that the export prepares and that a sensor may start, sorting
// every animation's keys, the pick-filter test of behaviour targets and the
// test for H-Anim names. Each is a scene walk with its operation code.
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/sensors_animation.h"

int CVrmlDoc::PrepareGestureAnimations(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::PrepareGestures, 0);
  walker.m_result = 0;
  walker.Walk(start);
  return walker.m_result;
}

void CVrmlDoc::AttachGestureAnimationsToSensor(int gesture, CNode__* sensor, CNode__* start) {
  // Gestures are numbered 1 to 8; 9 starts and 10 stops the walking animation.
  if (!sensor || sensor->m_nNodeKind != kNodeSensor || gesture < 1 || gesture > 10) return;
  CSceneWalker walker(this, SceneWalkOp::AddGestureTriggers, 0);
  walker.m_value = gesture;
  walker.m_arg = reinterpret_cast<std::intptr_t>(sensor);
  walker.Walk(start);
}

void CVrmlDoc::SortAllAnimationKeys(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::SortAnimationKeys, 0);
  walker.Walk(start);
}

bool CVrmlDoc::SceneHasHAnim(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::FindHAnimNamed, 0);
  walker.m_result = 0;
  walker.Walk(start);
  return walker.m_result != 0;
}

bool IsNodeTriggerable(CNode__* node) { return node && node->IsTriggerable(); }
