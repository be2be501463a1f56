// The document's share of the H-Anim scene walks: finding the scene's first
// humanoid, and the per-joint step of the walks that animate a skeleton.
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"

CNode__* CVrmlDoc::FindFirstHumanoid() {
  CObList humanoids;
  CSceneWalker walker(this, SceneWalkOp::CollectHumanoids, 0);
  walker.m_list = &humanoids;
  walker.Walk(nullptr);
  return humanoids.IsEmpty() ? nullptr : static_cast<CNode__*>(humanoids.GetHead());
}

void CVrmlDoc::HAnimToolStep(int op, CNode__* node, std::intptr_t arg, int flags) {
  if (op != static_cast<int>(SceneWalkOp::AddJointsToAnimation)) return;
  // Every joint's inner group becomes an animated node of the walk's
  // animation, with the walk's number of keys.
  CHAnimJoint* joint = node ? node->AsHAnimJoint(true) : nullptr;
  auto* animation = reinterpret_cast<CObject*>(arg);
  if (!joint || !joint->m_pLinkedNode || !animation || !animation->IsKindOf(RUNTIME_CLASS(CTProc))) return;
  static_cast<CTProc*>(animation)->AddAnimatedNode(joint->m_pLinkedNode, false, flags);
}
