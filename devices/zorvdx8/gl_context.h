// The OpenGL context a device draws with: off screen in memory (OSMesa) or
// on an X11 window (GLX). A context is made lazily, by the first MakeCurrent
// on the thread that draws; until then it holds only its settings.
#pragma once

#include <memory>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/mfc/wintypes.h"

class cGLContext {
public:
    virtual ~cGLContext();

    // Makes the context when it does not exist yet and binds it to the
    // calling thread; false when that is impossible.
    virtual bool MakeCurrent() = 0;
    // Unbinds the context from the calling thread.
    virtual void ReleaseCurrent() = 0;
    // The entry points, valid once MakeCurrent succeeded.
    virtual const ZorvGLApi& Api() const = 0;
    // The drawing area: client rectangle and the screen position of its
    // top-left corner. Call on the context's thread.
    virtual bool Measure(RECT* client, POINT* screenOrigin) = 0;
    // The new size of the drawing area (off screen: the buffer's size).
    virtual void Resize(int width, int height) = 0;
    // Copies the finished frame, top row first, RGBA.
    virtual bool Capture(std::vector<unsigned char>* rgba, int* width, int* height) = 0;
    // Shows the finished frame.
    virtual void Swap() = 0;
    // Whether the frame is kept in memory anyway (reading it back is cheap).
    virtual bool IsOffscreen() const = 0;
};

// An off-screen context of the size (OSMesa).
std::unique_ptr<cGLContext> MakeOffscreenContext(int width, int height);
// A context on the X11 window (GLX, loaded when first needed).
std::unique_ptr<cGLContext> MakeWindowContext(unsigned long window);
