#include "engine/nodes/kvo_texture.h"

#include "engine/render/kvo_device.h"

// The record names the node base: class tests treat textures as plain nodes.
KVO_IMPLEMENT_CLASS(CKvoTexture, CKvoNode, nullptr, nullptr, 0)

CKvoTexture::~CKvoTexture()
{
    if (m_deviceTexture)
        m_deviceTexture->UnRef();
}

bool CKvoTexture::HasAlpha()
{
    return false;
}

bool CKvoTexture::IsGrayScale()
{
    return false;
}

void CKvoTexture::ApplyStages(CKvoDevice* device, bool blend, bool lit, int, int)
{
    ApplyStage(device, blend, lit);
}

void CKvoTexture::ApplyStage(CKvoDevice* device, bool, bool)
{
    if (device)
        device->SetStageTexture(0, m_deviceTexture);
}

int CKvoTexture::GetStageCount()
{
    return 1;
}
