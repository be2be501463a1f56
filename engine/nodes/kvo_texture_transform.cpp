#include "engine/nodes/kvo_texture_transform.h"

#include "engine/render/kvo_device.h"

KVO_IMPLEMENT_CLASS(CKvoTextureTransform, CKvoGroup, &KvoCreate<CKvoTextureTransform>, nullptr, 0)

CKvoTextureTransform::~CKvoTextureTransform() = default;

void CKvoTextureTransform::ApplyStages(CKvoDevice* device, int, int)
{
    ApplyStage(device);
}

// Without fields of its own yet the transform is the identity: the device's
// default stage matrix.
void CKvoTextureTransform::ApplyStage(CKvoDevice* device)
{
    if (!device)
        return;
    matrix4 m;
    device->GetDefaultStageMatrix(&m);
    device->SetStageMatrix(0, &m);
}

int CKvoTextureTransform::GetStageCount()
{
    return 1;
}
