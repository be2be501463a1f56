// The queues of OpenGL names awaiting deletion.
#include "studio/scene/gl_name_queue.h"

#include <mutex>

namespace {

// The lock guards the deleter pointer and both queues.
struct PendingNames {
  std::mutex lock;
  IGLNameDeleter* deleter = nullptr;
  std::vector<int> displayLists;
  std::vector<int> textures;
};

// Never destroyed: records and shapes released by static destructors at
// program end still find it.
PendingNames& Pending() {
  static PendingNames* pending = new PendingNames;
  return *pending;
}

}  // namespace

IGLNameDeleter* SetGLNameDeleter(IGLNameDeleter* deleter) {
  PendingNames& p = Pending();
  std::lock_guard<std::mutex> guard(p.lock);
  IGLNameDeleter* previous = p.deleter;
  p.deleter = deleter;
  return previous;
}

void ReleaseDisplayListName(int name) {
  if (name <= 0) return;
  PendingNames& p = Pending();
  std::unique_lock<std::mutex> guard(p.lock);
  IGLNameDeleter* deleter = p.deleter;
  // This check runs with the lock held, so IsContextCurrent must not call back into these
  // functions.
  if (deleter && deleter->IsContextCurrent()) {
    // Unlocked first because std::mutex is not recursive: a deleter that released another name
    // would otherwise block itself.
    guard.unlock();
    deleter->DeleteDisplayList(name);
    return;
  }
  p.displayLists.push_back(name);
}

void ReleaseTextureName(int name) {
  // Only 0 is refused here, so a negative value still counts as a texture name, unlike for display
  // lists.
  if (name == 0) return;
  PendingNames& p = Pending();
  std::unique_lock<std::mutex> guard(p.lock);
  IGLNameDeleter* deleter = p.deleter;
  if (deleter && deleter->IsContextCurrent()) {
    guard.unlock();
    deleter->DeleteTexture(name);
    return;
  }
  p.textures.push_back(name);
}

std::vector<int> TakePendingDisplayLists() {
  PendingNames& p = Pending();
  std::lock_guard<std::mutex> guard(p.lock);
  std::vector<int> names;
  // Swapping with an empty vector takes the names and empties the queue in one step under the
  // lock.
  names.swap(p.displayLists);
  return names;
}

std::vector<int> TakePendingTextures() {
  PendingNames& p = Pending();
  std::lock_guard<std::mutex> guard(p.lock);
  std::vector<int> names;
  names.swap(p.textures);
  return names;
}

void DrainPendingGLNames(IGLNameDeleter& deleter) {
  // The names have left the queue before the first deletion, so without a current context they
  // would be lost. Names queued during this loop wait for the next drain.
  for (int name : TakePendingDisplayLists()) deleter.DeleteDisplayList(name);
  for (int name : TakePendingTextures()) deleter.DeleteTexture(name);
}
