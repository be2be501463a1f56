// The drawing area's size, told to the device as its viewport.
#pragma once

#include "engine/core/kvo_object.h"

class CKvoDevice;

class KVO_API CKvoViewport : public CKvoObject {
public:
    // Stores the values and sends the device the viewport of the whole area.
    CKvoViewport(CKvoDevice* device, int width, int height);

    // Only stores the new size: the device makes a new viewport when its
    // window's size changes.
    virtual void HandleSize(int width, int height);
    virtual int Width();
    virtual int Height();

protected:
    // The device's SetViewport (0, 0, width, height, 0.0, 1.0).
    void MakeD3DViewport();

    CKvoDevice* m_device;
    int m_width;
    int m_height;
};
