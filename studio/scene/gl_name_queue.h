// OpenGL display-list and texture names that scene objects give up. The scene
// model never touches OpenGL itself: the view installs a deleter that knows
// whether a rendering context is current on this thread. A name is deleted at
// once only then; otherwise it waits in the application's queue until the view
// drains it with a context of its own.
#pragma once

#include <vector>

class IGLNameDeleter {
 public:
  virtual ~IGLNameDeleter() = default;
  // Whether an OpenGL rendering context is current on the calling thread.
  virtual bool IsContextCurrent() = 0;
  virtual void DeleteDisplayList(int name) = 0;
  virtual void DeleteTexture(int name) = 0;
};

// Installs the view's deleter (null removes it); returns the previous one.
IGLNameDeleter* SetGLNameDeleter(IGLNameDeleter* deleter);

// Releases a display-list name (names of 0 or below are none): deleted at once
// when a context is current, otherwise queued.
void ReleaseDisplayListName(int name);
// Releases a texture name (0 is none) in the same way.
void ReleaseTextureName(int name);

// The names waiting for deletion, in the order they were released; taking
// them empties the queue.
std::vector<int> TakePendingDisplayLists();
std::vector<int> TakePendingTextures();
// Deletes every waiting name through the deleter; call with a current context.
void DrainPendingGLNames(IGLNameDeleter& deleter);
