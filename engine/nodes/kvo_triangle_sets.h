// The composed geometries that give triangles directly: IndexedTriangleSet
// (index triples into the coordinates), TriangleSet (every three
// coordinates), TriangleFanSet and TriangleStripSet (runs of coordinates as
// fans or strips, lengths in fanCount or stripCount). Data is bound strictly
// per vertex.
#pragma once

#include "engine/nodes/kvo_composed_geometry.h"

// Realize and Update of the four sets.
class KVO_API CKvoTriangleSetBase : public CKvoComposedGeometry {
public:
    using IndexArray = CKvoArray<int>;
    ~CKvoTriangleSetBase() override;

    void Realize() override;
    void Update() override;

protected:
    CKvoTriangleSetBase() = default;
};

class KVO_API CKvoIndexedTriangleSet : public CKvoTriangleSetBase {
    KVO_DECLARE_CLASS(CKvoIndexedTriangleSet)

public:
    CKvoIndexedTriangleSet();
    ~CKvoIndexedTriangleSet() override;

    static CKvoClassMember m_fieldindex;
    static CKvoClassMember m_methodset_index;

    void CreateMesh() override;
    // Also marks the set changed, so that a new index list rebuilds.
    void SetIndex(IndexArray* value);
    void GetIndex(IndexArray** out) { *out = m_index; }

protected:
    IndexArray* m_index;
};

class KVO_API CKvoTriangleSet : public CKvoTriangleSetBase {
    KVO_DECLARE_CLASS(CKvoTriangleSet)

public:
    CKvoTriangleSet();
    ~CKvoTriangleSet() override;
    void CreateMesh() override;
};

// Fans and strips: one primitive per entry of the count list.
class KVO_API CKvoTriangleRunSet : public CKvoTriangleSetBase {
public:
    ~CKvoTriangleRunSet() override;
    void CreateMesh() override;

protected:
    CKvoTriangleRunSet();
    void SetCounts(IndexArray* value);
    virtual CKvoPrimitive* NewRun(CKvoDevice* device) = 0;

    IndexArray* m_counts;
    CKvoCallbackList m_countsChanged;
};

class KVO_API CKvoTriangleFanSet : public CKvoTriangleRunSet {
    KVO_DECLARE_CLASS(CKvoTriangleFanSet)

public:
    CKvoTriangleFanSet();
    ~CKvoTriangleFanSet() override;

    static CKvoClassMember m_fieldfanCount;
    static CKvoClassMember m_methodset_fanCount;
    static CKvoClassMember m_callbackfanCount_changed;

    void SetFanCount(IndexArray* value) { SetCounts(value); }
    void GetFanCount(IndexArray** out) { *out = m_counts; }

protected:
    CKvoPrimitive* NewRun(CKvoDevice* device) override;
};

class KVO_API CKvoTriangleStripSet : public CKvoTriangleRunSet {
    KVO_DECLARE_CLASS(CKvoTriangleStripSet)

public:
    CKvoTriangleStripSet();
    ~CKvoTriangleStripSet() override;

    static CKvoClassMember m_fieldstripCount;
    static CKvoClassMember m_methodset_stripCount;
    static CKvoClassMember m_callbackstripCount_changed;

    void SetStripCount(IndexArray* value) { SetCounts(value); }
    void GetStripCount(IndexArray** out) { *out = m_counts; }

protected:
    CKvoPrimitive* NewRun(CKvoDevice* device) override;
};
