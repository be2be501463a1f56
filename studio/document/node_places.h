// Where a node stands: the carrier Transform that holds it as its linked
// node, the entry (the node or its carrier) that stands among the parent's
// children, the entry's position there, taking it out and putting it back
// at a position; and the new grouping nodes made around nodes.
#pragma once

#include <cstdint>

#include "studio/document/node_matrices.h"

class CGroup;
class CNode__;

// The Transform group directly above the node whose linked node it is, or null.
CGroup* CarrierOf(CNode__* node);
// The node's carrier when it has one, else the node itself.
CNode__* PlaceEntryOf(CNode__* node);
// The entry's position among its parent group's children; -1 when its
// parent is no group (or it has none).
std::int32_t PlaceIndexOf(CNode__* entry);
// Takes the entry out of its parent's children (or node fields) and clears
// its parent link.
void DetachEntry(CNode__* entry);
// Puts the entry under the parent: a group's children (those of a Transform
// that carries no node too) at the position (the end for a negative or too
// large one), else through AttachToParent.
void AttachEntryAt(CNode__* entry, CNode__* parent, std::int32_t index);

// A new grouping node of the model's H-Anim class (a Joint or Humanoid with
// the model's H-Anim settings, else a plain group) with the matrix, under
// the parent, holding the linked node.
CGroup* NewGroupForNode(const double* matrix, CNode__* parent, CNode__* linkedNode, CNode__* model);
// A carrier Transform at the translation under the parent (attached) and a
// new inner plain group as its linked node; returns the inner group and the
// carrier through the out pointer.
CGroup* NewCarrierWithGroup(CNode__* parent, const double* translation, CGroup** carrierOut);

// The world point in the node's local frame; copied without a node.
void WorldToNodeLocal(CNode__* node, const double* world, double* out);
// Whether a locked grouping node stands at or above the node's parent
// (beyond its carrier).
bool IsInLockedGroup(CNode__* node);
