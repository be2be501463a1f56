/*
 * Keeps the drawing area's size and sends it to the device once, at construction.
 */
#include "engine/render/kvo_viewport.h"

#include "engine/render/kvo_device.h"

CKvoViewport::CKvoViewport(CKvoDevice* device, int width, int height)
    : m_device(device), m_width(width), m_height(height)
{
    MakeD3DViewport();
}

void CKvoViewport::HandleSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

int CKvoViewport::Width()
{
    return m_width;
}

int CKvoViewport::Height()
{
    return m_height;
}

void CKvoViewport::MakeD3DViewport()
{
    // Depth 0.0 to 1.0 is the full Direct3D depth range.
    if (m_device)
        m_device->SetViewport(0, 0, m_width, m_height, 0.0f, 1.0f);
}
