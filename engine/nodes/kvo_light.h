// The light nodes' base and the directional light, as far as grouping needs
// them: a group keeps the directional lights among its children.
#pragma once

#include "engine/nodes/kvo_node.h"

class KVO_API CKvoLight : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoLight)

public:
    ~CKvoLight() override;

protected:
    CKvoLight() = default;
};

class KVO_API CKvoDirectionalLight : public CKvoLight {
    KVO_DECLARE_CLASS(CKvoDirectionalLight)

public:
    CKvoDirectionalLight() = default;
    ~CKvoDirectionalLight() override;
};
