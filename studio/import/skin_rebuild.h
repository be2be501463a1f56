// The rebuild of a script-driven character on classic import: a face set
// whose Coordinate is DEF "PointList", moved by the Script "DEF Welder
// Script" (its function "VtxTransform", rotations R0 and positions P), driven
// by ROUTEs into its "pos_..." and "rot_..." functions and by TimeSensors
// named after gestures ("TS0" .. "TS7") and the walk ("TsWalk"). The import
// driver runs these passes before parsing, after parsing and after the
// TimeSensor networks became animations; each does nothing when the
// construct is not there, and none of them reports an error.
#pragma once

class CGroup;
class CHAnimJoint;
class CVrmlParse;

// Finds the script's R0 and P arrays and the "PointList" points in the text
// and hands them to RebuildGeneratedSkin.
void FindGeneratedSkinArrays(char* text, CVrmlParse* reader);

// Reads the script's VtxTransform code: makes a joint per ".setTransform",
// links joints by ".multRight", and transforms each vertex loop's points by
// its matrix into the bind pose. Hands the bind points, the root joint and
// the joints' vertex ranges to the context and sets its skin-found flag.
// rotations hold 4 doubles an entry, positions and points 3.
void RebuildGeneratedSkin(char* text, CVrmlParse* reader, const double* rotations, const double* positions,
                          const double* points, int rotationCount, int positionCount, int pointCount);

// After parsing: puts the rebuilt skeleton and the skin Shape under a new
// humanoid that takes the import group's place, keeps the gesture and walk
// TimeSensors, fills the humanoid's skin tables and points the ROUTEs that
// fed the script at the joints. True when a humanoid was built.
bool BuildHumanoidFromSkin(CVrmlParse* reader, CGroup*& importGroup);

// The position in the context's joint list of the first joint with the
// number, -1 when none; the first joint of the list with the number, or null.
int FindJointPosition(CVrmlParse* reader, int jointNumber);
CHAnimJoint* FindJointByNumber(CVrmlParse* reader, int jointNumber);

// After the animation conversion: animations "TS0" .. "TS7" become gestures
// 1 .. 8 (no loop, no AutoStart); "TsWalk" becomes the walk (loop on, no
// AutoStart).
void ConfigureGestureAnimations(CVrmlParse* reader, CGroup* importGroup);

// Adds nothing: a classic import has no walk animation at this point, and
// a walk ends at the end of its cycle without a terminating animation.
void AddWalkTerminator(CVrmlParse* reader, CGroup* importGroup);

// Before the animation conversion: nodes of the animation list that the
// scene still refers into, and ROUTEs that end in the scene, go back under
// the import group (so nothing kept points at a node about to be freed).
void KeepReferencedSkinLeftovers(CVrmlParse* reader, CGroup* importGroup);
// At the end of the import: frees the nodes left in the animation list.
void DeleteSkinLeftovers(CVrmlParse* reader);
