// The names that the drawing pushes for picking: 32-bit numbers handed out
// by one process-wide registry (a node is never named by its address, which
// does not fit the selection buffer's 32-bit names).
#pragma once

#include <cstdint>

class CNode__;

// The node's name, made on first use (never 0).
std::uint32_t PickNameOf(CNode__* node);
// The node a name stands for; null for an unknown name.
CNode__* NodeOfPickName(std::uint32_t name);
// Forgets every name (for example before a new document's first pick).
void ForgetPickNames();
