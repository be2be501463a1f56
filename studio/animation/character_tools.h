// Look-ups that the H-Anim character tools share.
#pragma once

class CHAnimHumanoid;
class CHAnimJoint;
class CNode__;
class CObList;

// The first humanoid on the parent chain from the node itself, or null.
CHAnimHumanoid* FindEnclosingHumanoid(CNode__* node);
// The first joint of the list whose H-Anim name is the name, byte for byte.
CHAnimJoint* FindJointByHAnimName(const CObList& joints, const char* name);
