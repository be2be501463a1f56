// The sheet's side of the behaviour pages (ROUTE, USE, field declaration
// and generic node pages): giving them their node, and the picks they ask for.
#pragma once

class CNode__;
class CNodePropSheet;

// Gives the shown generic node or ROUTE to the page that edits it.
void LoadBehaviourPages(CNodePropSheet* sheet, CNode__* node);
// Hands a node picked for a ROUTE end (tool mode 51) or a USE target (56)
// to the page that asked for it; whether one took it.
bool HandBehaviourPick(CNodePropSheet* sheet, CNode__* node);
