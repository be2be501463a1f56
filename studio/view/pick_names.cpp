/*
 * Numbers nodes on first request and keeps both directions, node to number and number to node, in
 * two maps filled together under one mutex. Clearing restarts the count at 1, so numbers obtained
 * earlier may then stand for other nodes.
 */
#include "studio/view/pick_names.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<CNode__*, std::uint32_t> names;
  std::unordered_map<std::uint32_t, CNode__*> nodes;
  std::uint32_t next = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::uint32_t PickNameOf(CNode__* node) {
  if (!node) return 0;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.names.find(node);
  if (it != r.names.end()) return it->second;
  std::uint32_t name = r.next++;
  // 0 is the answer for a null node, so the counter steps over it after 0xFFFFFFFF.
  if (r.next == 0) r.next = 1;
  r.names.emplace(node, name);
  r.nodes[name] = node;
  return name;
}

CNode__* NodeOfPickName(std::uint32_t name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.nodes.find(name);
  return it == r.nodes.end() ? nullptr : it->second;
}

void ForgetPickNames() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.names.clear();
  r.nodes.clear();
  r.next = 1;
}
