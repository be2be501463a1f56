// The rules of the Proto Binding dialog that do not depend on its window:
// whether an IS binding of a body node is valid, the summary of a set of
// bindings, and stepping through the bindings.
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"

class CGenericNode;
class CIsConnect;
class CNode__;
class CVrmlDoc;

// An IS binding is valid when the interface holds a field declaration named
// like the record's proto field (the first counts), the node has a field
// matching the record's node field in one of its event forms (the first
// counts), both have the same type and the access types may be connected
// (interface access first).
bool IsProtoBindingValid(CVrmlDoc* document, CGenericNode* interfaceNode, CNode__* node, const CIsConnect* record);
// "Warning: N Binding is/s are invalid; Fields have mismatched types", or
// "All Bindings are valid".
CString ProtoBindingSummary(int invalidCount);
// "Total number of Node Field Bindings: N".
CString ProtoBindingCount(int count);
// The binding to go to from the current one (-1: none) among count bindings,
// next or previous, circular; with invalidOnly the first binding that is
// not valid within one round (-1 when all are valid).
int StepProtoBinding(int count, int current, bool next, bool invalidOnly, const std::function<bool(int)>& isValid);
