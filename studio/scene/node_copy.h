// What the copy constructors of the node classes share.
#pragma once

class CNode__;
class CGenericNode;

// Copy flag bit 0: a grouping node copies its settings but not its children
// (a Transform group still copies the node it carries), and node-valued
// fields of generic nodes are not copied. Bit 1: the USE target is dropped.
constexpr int kCopyShallowGroup = 1;
constexpr int kCopyNoUseTarget = 2;

// The last steps for an embedded child node of a copy (copied with a null
// parent): listed among the owner's embedded children, marked as embedded
// (generic flag 8), named by its fixed type and, when given, container
// field, and owned by the copy.
void AdoptEmbeddedNode(CNode__* owner, CGenericNode& embedded, const char* typeName, const char* containerField);
