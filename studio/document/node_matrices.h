// World matrices of scene nodes.
#pragma once

class CNode__;

// The 3x4 world matrix of a node: the local matrices of the grouping nodes on
// the parent chain from the node (included when it is a group) up to stop
// (excluded) or the top, the topmost applied last; a group whose identity
// flag is set is skipped. With reset the result starts from identity, else
// it is multiplied onto what out holds.
void GetNodeWorldMatrix(CNode__* node, double* out, bool reset, CNode__* stop);
