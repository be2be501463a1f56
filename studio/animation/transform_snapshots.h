// Snapshots of a Transform (or vertebra) group's translation, rotation and
// scale that a simulation takes at its start and puts back exactly at its
// end: the values as they stand (an unnormalised axis, a negative scale),
// not as the transform setter would store them.
#pragma once

class CGroup;
class CKeyData;
class CNode__;
class CObject;

// The snapshot of the Transform or vertebra group that carries the node
// (an identity key when there is none).
CKeyData* SnapshotTransform(CNode__* node);
// Puts the snapshot back on the group (nothing for a null group or key).
void RestoreTransform(CGroup* group, const CObject* snapshot);
