// The rendering context of one 3-D view: an OpenGL context that draws into a
// colour and depth buffer of the view's size in memory. A window view shows
// the buffer when it paints; off-screen views read it back. Contexts made
// with another one share its display lists and texture objects.
#pragma once

#include <cstddef>

#include "platform/gl/offscreen_context.h"

class CViewGLContext {
 public:
  CViewGLContext() = default;
  CViewGLContext(const CViewGLContext&) = delete;
  CViewGLContext& operator=(const CViewGLContext&) = delete;

  // Makes the context; with shareWith, one that shares that context's lists
  // and textures. False when no context could be made (or, for a shared one,
  // when sharing failed).
  bool Create(int width, int height, CViewGLContext* shareWith);
  bool MakeCurrent();
  void ReleaseCurrent();
  bool IsCurrent() const { return m_context.IsCurrent(); }
  bool Resize(int width, int height);
  // Ends a frame: the buffer holds the finished picture.
  void SwapBuffers();
  const ZorvGLApi& Api() const { return m_context.Api(); }
  int Width() const { return m_context.Width(); }
  int Height() const { return m_context.Height(); }
  std::size_t CopyTopDown(unsigned char* out, std::size_t capacity) const {
    return m_context.CopyTopDown(out, capacity);
  }
  // The number of the share group: the first context's own number, shared by
  // every context made with it.
  int ShareGroup() const { return m_nShareGroup; }

  // Tests make every sharing attempt fail, or every context creation
  // (standing in for a display without a usable pixel format).
  static void SetFailSharing(bool fail);
  static void SetFailPixelFormat(bool fail);
  static bool PixelFormatFails();

 private:
  CGLOffscreenContext m_context;
  int m_nShareGroup = 0;
};

// The table of the current context; every GL call of the view goes through it.
const ZorvGLApi& ViewGL();
