// A call that the engine hands to the host to run later on the host's own
// thread (CKvoPlugin::PostAppMsgCall): the host runs it once with
// KvoRunThreadedCallback, or drops it with KvoDiscardThreadedCallback; both
// free it.
#pragma once

#include "engine/core/kvo_export.h"

struct KVO_API sKvoThreadedCallback {
    void (*function)(void* data) = nullptr;
    void* data = nullptr;
    // Frees data when the call is dropped without running; may be null.
    void (*discard)(void* data) = nullptr;
};

KVO_API void KvoRunThreadedCallback(sKvoThreadedCallback* callback);
KVO_API void KvoDiscardThreadedCallback(sKvoThreadedCallback* callback);
