// The record of one skin that follows its humanoid's joints while the
// "Deform Skin as Joints Move" mode, a simulation or the key editor runs:
// the skin, its humanoid, the joints in their depth-first order below the
// humanoid, and the skin's points as they were when the record was made.
#pragma once

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cobject.h"

class CFaces;
class CHAnimHumanoid;
class CNode__;

class CSkinDeformRecord : public CObject {
 public:
  CSkinDeformRecord(CFaces* skin, CHAnimHumanoid* humanoid);
  ~CSkinDeformRecord() override;
  CSkinDeformRecord(const CSkinDeformRecord&) = delete;
  CSkinDeformRecord& operator=(const CSkinDeformRecord&) = delete;

  CFaces* m_pSkin = nullptr;
  CObArray m_Joints;
  CHAnimHumanoid* m_pHumanoid = nullptr;
  double* m_pPointCopy = nullptr;  // 3 doubles a point
  int m_nPointCount = 0;
};

// The pose walk over the subtree: every Transform group's local matrix is
// multiplied in on the way down; each joint's poseMatrix becomes the
// accumulated matrix (start x ... x joint), or inverse(accumulated) x
// reference when a reference is given; joints are appended to the array.
void RunPoseWalk(CNode__* root, const double* start, const double* reference, CObArray* joints);
