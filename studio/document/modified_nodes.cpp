// The nodes that editing changed since the last idle time: the scene
// follows them once, when the studio is idle. And the window order the
// document asks of its view frames.
#include "platform/mfc/cmaps.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

void CVrmlDoc::PropagateModifiedNodes(CMapPtrToWord& modifiedNodes) {
  // The shapes whose appearance parts are uses of changed nodes settle them
  // (the shape fix-up), walked over the whole world with the changed nodes.
  CSceneWalker walker(this, SceneWalkOp::ShapeImportFixUp, 0);
  walker.m_map = &modifiedNodes;
  walker.Walk(m_pRootGroup);
}

void CVrmlDoc::RaiseModalViewFrames() {
  if (m_pPanels) m_pPanels->RaiseModalViewFrames();
}
