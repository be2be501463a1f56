// The items of LOD and Switch groups, added and deleted from their page,
// each as one undo step.
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

void CVrmlDoc::AddChoiceItem(CGroup* group) {
  if (!group) return;
  CGroup* choice = group->AddChoice();
  // Numbering and announcing the new choice records its creation: the one
  // undo step of the addition (its undo takes the choice and its carrier).
  SelectNode(choice, true);
  group->SetWhichChoice(static_cast<int>(group->m_Children.GetCount()) - 1);
  // The active choice follows the new item without a step of its own: the
  // current node's edit starts again from here.
  if (m_pCurrentNode) RecordNodeEdit(nullptr, m_pCurrentNode);
}

void CVrmlDoc::DeleteChoiceItem(CGroup* group) {
  if (!group || group->m_Children.IsEmpty()) return;
  const int which = group->m_nWhichChoice;
  CNode__* item = ListGetAtIndex(group->m_Children, which < 0 ? 0 : which);
  if (!item) return;
  if (m_pCurrentNode == item || m_pCurrentNode == item->GetLinkedNode()) SetCurrentNode(nullptr, true);
  CNode__* current = m_pCurrentNode;
  if (current) RecordNodeEdit(current, nullptr);
  // The carrier goes with the choice it holds, as a "Delete Node" step; its
  // dependants are not listed.
  DeleteNode(item, true, true, 1 | 4);
  const int count = static_cast<int>(group->m_Children.GetCount());
  group->SetWhichChoice(which > count - 1 ? which - 1 : which);
  if (current) RecordNodeEdit(nullptr, current);
}
