// The base of every texture node: what a drawable's render state asks of its
// texture (how many stages it spans, whether it has alpha, binding its
// stages for one pass).
#pragma once

#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_graphics.h"

class CKvoDevice;

class KVO_API CKvoTexture : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoTexture)

public:
    ~CKvoTexture() override;

    virtual bool HasAlpha();
    virtual bool IsGrayScale();
    // Binds the stages first .. first + count - 1 for a pass: the base binds
    // its one stage.
    virtual void ApplyStages(CKvoDevice* device, bool blend, bool lit, int firstStage, int stageCount);
    // Stage 0: the device texture.
    virtual void ApplyStage(CKvoDevice* device, bool blend, bool lit);
    virtual int GetStageCount();

    CKvoGraphics::Texture* GetDeviceTexture() const { return m_deviceTexture; }

protected:
    CKvoTexture() = default;

    // One reference held.
    CKvoGraphics::Texture* m_deviceTexture = nullptr;
};
