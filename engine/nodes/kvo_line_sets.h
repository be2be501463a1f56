// The unlit geometries: IndexedLineSet (poly lines as -1-separated runs of
// coordinate indices), LineSet (poly lines as counts of consecutive
// coordinates) and PointSet (one point per coordinate). They take Color and
// Coordinate children like composed geometry, and their meshes hold poly
// lines and point lists with a position and a packed colour per vertex.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_geometry.h"

// What the three share: the two data children, their setters and events,
// and a full rebuild whenever the node is marked changed.
class KVO_API CKvoUnlitGeometry : public CKvoGeometry {
public:
    using IndexArray = CKvoArray<int>;
    ~CKvoUnlitGeometry() override;

    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fieldcoord;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_coord;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackcoord_changed;

    void Realize() override;
    void Update() override;
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    void ChildChanged(CKvoNode* node) override;

    // Builds the node's mesh from its fields (no mesh when there is nothing
    // to draw).
    virtual void CreateMesh() = 0;

    void SetColor(CKvoNode* node);
    void GetColor(CKvoNode** out) { *out = m_color; }
    void SetCoord(CKvoNode* node);
    void GetCoord(CKvoNode** out) { *out = m_coord; }

    enum { kColorChanged, kCoordChanged, kOwnChanged0, kOwnChanged1, kOwnChanged2, kListCount };
    static constexpr std::uint32_t kColorBit = 512;

protected:
    explicit CKvoUnlitGeometry(std::uint32_t coordBit) : m_coordBit(coordBit) {}
    // Stores an index array, sets its change bit, marks the node changed and
    // sends the event.
    void SetIndexArray(IndexArray*& slot, IndexArray* value, std::uint32_t bit, int list);

    CKvoNode* m_color = nullptr;
    CKvoNode* m_coord = nullptr;
    std::uint32_t m_coordBit;
    CKvoCallbackBlock<kListCount> m_lists;
};

class KVO_API CKvoIndexedLineSet : public CKvoUnlitGeometry {
    KVO_DECLARE_CLASS(CKvoIndexedLineSet)

public:
    CKvoIndexedLineSet();
    ~CKvoIndexedLineSet() override;

    static CKvoClassMember m_fieldcolorIndex;
    static CKvoClassMember m_fieldcolorPerVertex;
    static CKvoClassMember m_fieldcoordIndex;
    static CKvoClassMember m_methodset_colorIndex;
    static CKvoClassMember m_methodset_colorPerVertex;
    static CKvoClassMember m_methodset_coordIndex;
    static CKvoClassMember m_callbackcolorIndex_changed;
    static CKvoClassMember m_callbackcolorPerVertex_changed;
    static CKvoClassMember m_callbackcoordIndex_changed;

    void CreateMesh() override;

    void SetColorIndex(IndexArray* value);
    void GetColorIndex(IndexArray** out) { *out = m_colorIndex; }
    void SetColorPerVertex(bool on);
    bool GetColorPerVertex() { return m_colorPerVertex != 0; }
    void SetCoordIndex(IndexArray* value);
    void GetCoordIndex(IndexArray** out) { *out = m_coordIndex; }

protected:
    IndexArray* m_colorIndex;
    IndexArray* m_coordIndex;
    std::uint8_t m_colorPerVertex = 1;
};

class KVO_API CKvoLineSet : public CKvoUnlitGeometry {
    KVO_DECLARE_CLASS(CKvoLineSet)

public:
    CKvoLineSet();
    ~CKvoLineSet() override;

    static CKvoClassMember m_fieldlineCount;
    static CKvoClassMember m_methodset_lineCount;
    static CKvoClassMember m_callbacklineCount_changed;

    void CreateMesh() override;

    void SetLineCount(IndexArray* value);
    void GetLineCount(IndexArray** out) { *out = m_lineCount; }

protected:
    IndexArray* m_lineCount;
};

class KVO_API CKvoPointSet : public CKvoUnlitGeometry {
    KVO_DECLARE_CLASS(CKvoPointSet)

public:
    // Points per point list.
    static constexpr int kPointsPerList = 32768;

    CKvoPointSet();
    ~CKvoPointSet() override;

    void CreateMesh() override;
};
