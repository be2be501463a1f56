// Exact snapshots of Transform groups for the simulation's restoration.
#include "studio/animation/transform_snapshots.h"

#include <cstring>

#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

CKeyData* SnapshotTransform(CNode__* node) {
  auto* key = new CKeyData;
  if (CGroup* group = FindKeyTransformGroup(node)) {
    std::memcpy(key->m_Translation, group->m_Translation, sizeof key->m_Translation);
    std::memcpy(key->m_Rotation, group->m_Rotation, sizeof key->m_Rotation);
    std::memcpy(key->m_Scale, group->m_Scale, sizeof key->m_Scale);
  }
  return key;
}

void RestoreTransform(CGroup* group, const CObject* snapshot) {
  if (!group || !snapshot) return;
  auto* key = static_cast<const CKeyData*>(snapshot);
  // The setter notifies and marks what depends on the transform; the exact
  // values then replace what it made of them.
  group->SetNodeTransform(key->m_Translation, key->m_Rotation, nullptr, key->m_Scale, 1, 0);
  if (std::memcmp(group->m_Translation, key->m_Translation, sizeof key->m_Translation) ||
      std::memcmp(group->m_Rotation, key->m_Rotation, sizeof key->m_Rotation) ||
      std::memcmp(group->m_Scale, key->m_Scale, sizeof key->m_Scale)) {
    std::memcpy(group->m_Translation, key->m_Translation, sizeof key->m_Translation);
    std::memcpy(group->m_Rotation, key->m_Rotation, sizeof key->m_Rotation);
    std::memcpy(group->m_Scale, key->m_Scale, sizeof key->m_Scale);
    group->RebuildMatrix();
  }
}
