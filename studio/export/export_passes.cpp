/*
 * Forwards the search for generic nodes and runs two marking passes, each of which begins with a
 * clearing walk so that marks of an earlier run do not carry over.
 */
#include "studio/export/export_passes.h"

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/sensors_animation.h"

void ExportFindGenericNodes(CVrmlDoc* document, const char* typeName, CObList& out) {
  if (document) document->FindGenericNodes(typeName, out);
}

void CVrmlDoc::MarkTriggeredAnimations(CNode__* start, CObList& entries) {
  CSceneWalker clear(this, SceneWalkOp::ClearAnimationMark, 0);
  clear.Walk(start);
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    auto* entry = dynamic_cast<CTrigger*>(entries.GetNext(pos));
    // Actions other than 2 and 3 mark nothing, and a target that is null or no CTProc fails the
    // cast below.
    if (!entry || (entry->m_nAction != 2 && entry->m_nAction != 3)) continue;
    if (auto* animation = dynamic_cast<CTProc*>(entry->m_pTarget)) animation->m_bNamePrefix = 1;
  }
}

void CVrmlDoc::ComputeAnimatedChannels(CNode__* root) {
  CSceneWalker clear(this, SceneWalkOp::ClearNodeMark, 0);
  clear.Walk(root);
  CSceneWalker masks(this, SceneWalkOp::AnimationChangeMasks, 0);
  masks.Walk(root);
}
