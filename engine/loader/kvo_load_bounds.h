// The limits that every load keeps to, whatever its file says: how deep its
// elements and nodes may nest and how many nodes a world may expand to once
// every USE and PROTO instance is made. Past one, the load writes one message
// and fails; nothing of it is kept.
#pragma once

#include <cstdint>

// Elements of an XML document, and nodes in a world (a USE counting the node
// it names, a PROTO instance its body): well past the 165 bracketed Groups
// that the classic reader's own stack takes, and shallow enough that every
// walk of a world may go one call per level.
constexpr int kKvoMaxNesting = 1000;

// Nodes that one world may expand to (many-shapes.x3d makes 1,000,000).
constexpr std::uint64_t kKvoMaxExpandedNodes = 5000000;
