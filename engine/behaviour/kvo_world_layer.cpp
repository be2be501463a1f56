#include "engine/behaviour/kvo_world_layer.h"

#include "engine/host/application.h"
#include "engine/render/kvo_camera.h"

namespace {
// The default viewpoint: (0, 0, 10) looking along -z under the default
// coordinate convention, (0, 0, -10) looking along +z under the other; both
// land at the same place once the layer's scale is applied.
constexpr float kDefaultViewpointDistance = 10.0f;
constexpr float kDefaultFieldOfView = 0.785398f;
} // namespace

CKvoWorldLayer::CKvoWorldLayer(cApplication* app)
{
    m_app = app;
}

CKvoWorldLayer::~CKvoWorldLayer() = default;

void CKvoWorldLayer::Realize()
{
    CKvoLayer3D::Realize();
    if (!m_camera)
        return;
    bool flipped = m_app && m_app->GetOptions(eKvoOptionCoordinateSwitch) == 1;
    point3 position(0, 0, flipped ? kDefaultViewpointDistance : -kDefaultViewpointDistance);
    point3 direction(0, 0, flipped ? -1.0f : 1.0f);
    // The camera works in world coordinates: the layer's matrix places it.
    const matrix4& m = GetLayerMatrix();
    point3 worldPosition = m * position;
    point3 worldDirection = (m * direction) - (m * point3(0, 0, 0));
    m_camera->SetFieldOfView(kDefaultFieldOfView);
    m_camera->SetPosition(worldPosition);
    m_camera->SetOrientation(worldDirection, point3(0, 1, 0));
}

bool CKvoWorldLayer::IsWorldLayer()
{
    return true;
}
