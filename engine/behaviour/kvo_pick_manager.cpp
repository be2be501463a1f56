/*
 * Keeps the hits found under one pointer position and decides which group's sensors they belong
 * to. Reset stores the position and ray and drops the old hits, and AddHit appends new ones. The
 * first query afterwards picks the group from the first hit, so the hits must be in place before
 * GetHitFor is called.
 */
#include "engine/behaviour/kvo_pick_manager.h"

#include "engine/behaviour/kvo_pick_sensors.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_node.h"

CKvoPickManager::~CKvoPickManager()
{
    ClearHits();
}

void CKvoPickManager::Reset(int x, int y, const point3& from, const point3& to)
{
    m_x = x;
    m_y = y;
    m_from = from;
    m_to = to;
    ClearHits();
}

void CKvoPickManager::FindSensorGroup()
{
    if (m_groupChosen)
        return;
    // Set before the empty test, so a query made without hits also settles the answer, as no
    // group, until ClearHits.
    m_groupChosen = true;
    m_sensorGroup = nullptr;
    if (m_hits.empty())
        return;
    const auto& path = m_hits.front().path;
    for (std::size_t k = path.size(); k-- > 0;) {
        CKvoNode* node = path[k];
        if (!node || !node->IsGroup())
            continue;
        auto* group = static_cast<CKvoGroup*>(node);
        for (CKvoNode* child : group->GetChildList()) {
            // A disabled sensor does not claim the hit, which leaves it to a group further out.
            CKvoNode* impl = child ? child->GetImplementation() : nullptr;
            if (impl && KvoIsNodeOf(impl, CKvoPickSensor::GetClassData()) &&
                static_cast<CKvoPickSensor*>(impl)->IsEnabled()) {
                m_sensorGroup = node;
                return;
            }
        }
        if (group->GetGroupFlag()) {
            m_sensorGroup = node;
            return;
        }
    }
}

bool CKvoPickManager::GetHitFor(CKvoNode* group, sKvoPointerHit* out)
{
    FindSensorGroup();
    if (!group || group != m_sensorGroup || m_hits.empty())
        return false;
    if (out)
        *out = m_hits.front();
    return true;
}

void CKvoPickManager::AddHit(const sKvoPointerHit& hit)
{
    m_hits.push_back(hit);
}

void CKvoPickManager::ClearHits()
{
    // The hit node and each path entry hold separate references, so a node that is in both is
    // released twice.
    for (sKvoPointerHit& hit : m_hits) {
        if (hit.node)
            hit.node->UnRef();
        for (CKvoNode* node : hit.path)
            if (node)
                node->UnRef();
    }
    m_hits.clear();
    m_sensorGroup = nullptr;
    m_groupChosen = false;
}
