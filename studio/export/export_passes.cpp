#include "studio/export/export_passes.h"

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"

void ExportFindGenericNodes(CVrmlDoc* document, const char* typeName, CObList& out) {
  if (!document) return;
  CSceneWalker walker(document, SceneWalkOp::CollectGenericOfType, 0);
  walker.m_text = typeName;
  walker.m_list = &out;
  walker.Walk(nullptr);
}

void CVrmlDoc::MarkTriggeredAnimations(CNode__* start, CObList& entries) {
  CSceneWalker walker(this, SceneWalkOp::ClearAnimationMark, 0);
  walker.m_list = &entries;
  walker.Walk(start);
}

void CVrmlDoc::ComputeAnimatedChannels(CNode__* root) {
  CSceneWalker clear(this, SceneWalkOp::ClearNodeMark, 0);
  clear.Walk(root);
  CSceneWalker masks(this, SceneWalkOp::AnimationChangeMasks, 0);
  masks.Walk(root);
}
