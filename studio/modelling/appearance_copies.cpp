// USE copies of appearances, textures and texture transforms: a Shape holds
// its own copy of a USE'd part, which remembers its source; when a source
// changes, the copies are made again at the next idle call. Also the small
// entry points that start scene walks for other parts of the studio.
#include <utility>
#include <vector>

#include "platform/mfc/cmaps.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"

CNode__* CNode__::GetEnclosingAppearance() {
  for (CNode__* node = this; node; node = node->m_pParent) {
    if (node->m_nNodeKind == kNodeAppearance) return node;
    if (node->IsChildNode() || node->m_nNodeKind == kNodeGroup || node->m_nNodeKind == kNodeGeneric) return nullptr;
  }
  return nullptr;
}

namespace {

bool InPending(CMapPtrToWord* pending, CNode__* node) {
  WORD value = 0;
  return !pending || (node && pending->Lookup(node, value));
}

// Puts the copy in the child's slot of the list, deleting the child; false
// when the child is no longer in the list.
bool ReplaceInList(CObList& list, CNode__* child, CNode__* copy) {
  POSITION pos = list.Find(child);
  if (!pos) return false;
  list.SetAt(pos, copy);
  child->SetParent(nullptr);
  delete child;
  return true;
}

}  // namespace

void CShape::RefreshUseCopies(CMapPtrToWord* pending) {
  CAppearance* appearance = m_pAppearance;
  if (!appearance) return;
  // The pairs (copy, source) first: the replacements below change the lists.
  std::pair<CNode__*, CNode__*> appearancePair{nullptr, nullptr};
  std::vector<std::pair<CNode__*, CNode__*>> parts;
  auto sourceOf = [](CNode__* child) -> CNode__* {
    CNode__* target = child ? child->m_pUseTarget : nullptr;
    return target && target != child && target->m_nNodeKind == child->m_nNodeKind ? target : nullptr;
  };
  if (CNode__* target = sourceOf(appearance)) appearancePair = {appearance, target};
  for (CObList* list : {&appearance->m_Textures, &appearance->m_TextureTransforms})
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(list->GetNext(pos));
      if (CNode__* target = sourceOf(child)) parts.emplace_back(child, target);
    }

  if (appearancePair.first && InPending(pending, appearancePair.second)) {
    auto* source = static_cast<CAppearance*>(appearancePair.second);
    auto* copy = new CAppearance(source, this, 2);
    appearance->SetParent(nullptr);
    delete appearance;
    m_pAppearance = copy;
    copy->SetParent(this);
    copy->m_pUseTarget = source;
  }
  for (auto& [child, target] : parts) {
    if (!InPending(pending, target->GetEnclosingAppearance())) continue;
    CAppearance* current = m_pAppearance;
    if (!current) break;
    if (child->m_nNodeKind == kNodeImageTexture) {
      auto* copy = new CImageTexture(static_cast<CImageTexture*>(target), current, 2);
      if (!ReplaceInList(current->m_Textures, child, copy)) {
        delete copy;
        continue;
      }
      copy->SetParent(current);
      copy->m_pUseTarget = target;
    } else {
      auto* copy = new CTextureTransform(static_cast<CTextureTransform*>(target), current, 2);
      if (!ReplaceInList(current->m_TextureTransforms, child, copy)) {
        delete copy;
        continue;
      }
      copy->SetParent(current);
      copy->m_pUseTarget = target;
    }
  }
  InvalidateCaches();
}

void CVrmlDoc::RefreshAppearanceCopies(CMapPtrToWord* pending) {
  CSceneWalker walker(this, SceneWalkOp::RefreshUseCopies, 0);
  walker.m_map = pending;
  walker.Walk(nullptr);
  RedrawAllViews(0);
}

int CVrmlDoc::ClassifySubtree(CNode__* node, CNode__* geometry) {
  if (!node) return 0;
  CSceneWalker walker(this, SceneWalkOp::ClassifySelection, reinterpret_cast<std::intptr_t>(geometry));
  return walker.Walk(node);
}

void CVrmlDoc::RunPreExportReferenceWalk(CNode__* node, CMapPtrToPtr* referrers) {
  if (!node) return;
  CMapPtrToPtr own;
  CSceneWalker walker(this, SceneWalkOp::MapReferrers, 0);
  walker.m_map = referrers ? referrers : &own;
  walker.Walk(node);
}
