// What outside parties register with the application: an event source
// whose queued changes the frame's event step delivers before any node's
// (the external browser of outside clients), and a resource the world
// releases when it goes (a media player).
#pragma once

#include "engine/core/kvo_export.h"

class KVO_API CKvoExternalEventSource {
public:
    virtual ~CKvoExternalEventSource() = default;
    // Delivers what the source queued since the last frame.
    virtual void ProcessEvents() = 0;
};

class KVO_API CKvoExternalResource {
public:
    virtual ~CKvoExternalResource() = default;
    // Gives the resource up; the resource may delete itself.
    virtual void Release() = 0;
};
