// The pointer state of one layer: the pointer position and pick ray of the
// frame and the hits under the pointer, which the pointing-device sensors
// read when they are polled. The layer resets it in its traversal and fills
// it in its pick pass.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_export.h"
#include "engine/core/point3.h"

class cApplication;
class CKvoNode;

// One hit under the pointer: the node hit, the nodes of its path below the
// layer, and where and how it was hit. Every node is reference-held.
struct KVO_API sKvoPointerHit {
    CKvoNode* node = nullptr;
    std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> path;
    point3 point{0, 0, 0};
    point3 normal{0, 0, 0};
    float texCoord[2] = {0, 0};
};

class KVO_API CKvoPickManager : public CKvoAllocated {
public:
    using HitList = std::vector<sKvoPointerHit, CKvoAllocator<sKvoPointerHit>>;

    explicit CKvoPickManager(cApplication* app) : m_app(app) {}

    // Chooses, once per Reset, the group of the pointing-device sensors
    // that the pointer is over: walking the first hit's path from the
    // innermost node out, the first group with an enabled pointing-device
    // sensor among its children, or with the group flag (an Anchor).
    virtual void FindSensorGroup();
    // When group is the sensor group: the first hit into out, and true.
    virtual bool GetHitFor(CKvoNode* group, sKvoPointerHit* out);
    virtual void GetRay(point3* from, point3* to) const
    {
        *from = m_from;
        *to = m_to;
    }
    CKvoNode* GetSensorGroup() const { return m_sensorGroup; }
    virtual ~CKvoPickManager();
    CKvoPickManager(const CKvoPickManager&) = delete;
    CKvoPickManager& operator=(const CKvoPickManager&) = delete;

    // A new frame: the pointer position and ray; the old hits are released.
    virtual void Reset(int x, int y, const point3& from, const point3& to);
    // Takes the references of the hit's nodes.
    void AddHit(const sKvoPointerHit& hit);
    HitList& GetHits() { return m_hits; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    const point3& GetRayFrom() const { return m_from; }
    const point3& GetRayTo() const { return m_to; }
    cApplication* GetApp() const { return m_app; }

protected:
    void ClearHits();

    cApplication* m_app;
    int m_x = -1;
    int m_y = -1;
    point3 m_from{1e-5f, 1e-5f, 1e-5f};
    point3 m_to{1e-5f, 1e-5f, 1e-5f};
    // Not held: a node of the first hit's path, which the hit holds.
    CKvoNode* m_sensorGroup = nullptr;
    bool m_groupChosen = false;
    HitList m_hits;
};
