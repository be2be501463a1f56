// The texture transform node as a drawable's render state uses it: it loads
// the texture-stage matrices of one pass.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoDevice;

class KVO_API CKvoTextureTransform : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoTextureTransform)

public:
    CKvoTextureTransform() = default;
    ~CKvoTextureTransform() override;

    virtual void ApplyStages(CKvoDevice* device, int firstStage, int stageCount);
    // Stage 0's matrix.
    virtual void ApplyStage(CKvoDevice* device);
    virtual int GetStageCount();
};
