#include "engine/behaviour/kvo_pick_manager.h"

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

void CKvoPickManager::AddHit(const sKvoPointerHit& hit)
{
    m_hits.push_back(hit);
}

void CKvoPickManager::ClearHits()
{
    for (sKvoPointerHit& hit : m_hits) {
        if (hit.node)
            hit.node->UnRef();
        for (CKvoNode* node : hit.path)
            if (node)
                node->UnRef();
    }
    m_hits.clear();
}
