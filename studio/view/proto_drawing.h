// The views' rule for PROTO expansions: a "ProtoInstance" (or a "ProtoBody"
// shown with its defaults) is rebuilt when it is stale, or when it has none
// and the last attempt did not fail.
#pragma once

class CGenericNode;
class CNode__;
class CVrmlView;

// The expansion to draw or measure, built first when the rule asks; null
// when there is none.
CNode__* EnsureProtoExpansion(CGenericNode* node, CVrmlView* view, bool declarationMode);
