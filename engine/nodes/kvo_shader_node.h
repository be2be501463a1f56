// The base of the shader nodes of an Appearance: a grouping node that binds
// its device programs when a drawable that uses it is drawn.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoDevice;

class KVO_API CKvoShaderNode : public CKvoGroup {
public:
    ~CKvoShaderNode() override;

    virtual void ApplyToDevice(CKvoDevice* device) = 0;

protected:
    CKvoShaderNode() = default;
};
