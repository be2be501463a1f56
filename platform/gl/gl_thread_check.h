// Bookkeeping of which thread calls OpenGL. A context belongs to the thread
// that made it current; the drawing code notes each call, so that tests can
// prove that a thread issued none, and debug builds stop at a call made on a
// thread that does not own the context.
#pragma once

#include <thread>

// Counts one GL call on the calling thread.
void ZorvGLNoteCall();
// The GL calls counted on the calling thread so far.
unsigned long ZorvGLCallsOnThisThread();

// Debug builds abort when a GL call is made on another thread than the
// context's owner; release builds only count the call.
#ifdef NDEBUG
#define ZORV_GL_ASSERT_OWNER(owner) ((void)0)
#else
#include <cassert>
#define ZORV_GL_ASSERT_OWNER(owner) assert((owner) == std::this_thread::get_id() && "OpenGL called off its thread")
#endif
