// The main layer of every world: the perspective layer that holds the loaded
// scene. Its camera starts where the default viewpoint stands.
#pragma once

#include "engine/behaviour/kvo_layer.h"

class KVO_API CKvoWorldLayer : public CKvoLayer3D {
public:
    explicit CKvoWorldLayer(cApplication* app);
    ~CKvoWorldLayer() override;

    void Realize() override;
    bool IsWorldLayer() override;
};
