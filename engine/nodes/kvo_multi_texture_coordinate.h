// The per-stage texture coordinates of a geometry as a drawable's render
// state uses them: it sets the stages' coordinate generation for one pass.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoDevice;

class KVO_API CKvoMultiTextureCoordinate : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoMultiTextureCoordinate)

public:
    CKvoMultiTextureCoordinate() = default;
    ~CKvoMultiTextureCoordinate() override;

    // True when the stage matrices must be restored after the draw.
    virtual bool ApplyTexGen(CKvoDevice* device, int firstStage, int stageCount);
    virtual int GetCount();
};
