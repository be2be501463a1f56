/*
 * Connects the property sheet to its pages for routes and generic nodes. LoadBehaviourPages sorts
 * the node by type and passes it, with the sheet's document, to the matching pages the sheet has.
 * HandBehaviourPick offers a picked node to the route page or the use page.
 */
#include "studio/properties/behaviour_pages.h"

#include "studio/properties/field_page.h"
#include "studio/properties/generic_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/route_page.h"
#include "studio/properties/use_page.h"
#include "studio/scene/generic_node.h"

void LoadBehaviourPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet || !node) return;
  CVrmlDoc* document = sheet->GetDocument();
  if (auto* route = dynamic_cast<CRoute*>(node)) {
    if (auto* page = dynamic_cast<CRouteDlg*>(sheet->Page(kPageRoute))) page->SetRoute(route, document);
    return;
  }
  CGenericNode* generic = node->AsGenericNode();
  if (!generic) return;
  if (auto* page = dynamic_cast<CUseDlg*>(sheet->Page(kPageUse))) page->SetNode(generic, document);
  if (auto* page = dynamic_cast<CFieldDlg*>(sheet->Page(kPageField))) page->SetField(generic, document);
  if (auto* page = dynamic_cast<CGenericDlg*>(sheet->Page(kPageGeneric))) page->SetNode(generic, document);
}

bool HandBehaviourPick(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet || !node) return false;
  CPropertyPage* current = sheet->GetCurrentKindPage();
  // Being present isn't enough: the page must also be the current one, so a pick made while
  // another page is in front returns false.
  if (auto* page = dynamic_cast<CRouteDlg*>(sheet->Page(kPageRoute)); page && page == current) {
    page->SetPickedNode(node);
    return true;
  }
  if (auto* page = dynamic_cast<CUseDlg*>(sheet->Page(kPageUse)); page && page == current) {
    page->SetPickedNode(node);
    return true;
  }
  return false;
}
