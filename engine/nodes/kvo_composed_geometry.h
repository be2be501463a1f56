// The base of the mesh-building geometries that take their data from
// Color, Coordinate, Normal and TextureCoordinate children (IndexedFaceSet,
// the triangle sets, ElevationGrid): the four data children, the
// orientation and binding flags, and how a change inside a data child
// reaches the geometry so that it rebuilds its mesh.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_geometry.h"

class CKvoColor;
class CKvoDevice;
class CKvoPrimitive;
class CKvoCoordinate;
class CKvoNormal;
class CKvoTextureCoordinate;

// Change bits of the state word: which source changed since the last build.
enum eKvoComposedChange : std::uint32_t {
    eKvoChangedCcw = 512,
    eKvoChangedColor = 1024,
    eKvoChangedColorPerVertex = 2048,
    eKvoChangedCoord = 4096,
    eKvoChangedNormal = 8192,
    eKvoChangedNormalPerVertex = 16384,
    eKvoChangedTexCoord = 32768,
    eKvoChangedIndex = 65536
};

// The implementation of a node when it is of the data class T, else null.
template <class T>
T* KvoDataNode(CKvoNode* node)
{
    return KvoIsNodeOf(node, T::GetClassData()) ? static_cast<T*>(node->GetImplementation()) : nullptr;
}

// Puts a data child into a node field of a geometry: the old child is
// removed (its reference released), the new one added as a child and stored.
// Marks the geometry changed (and its bounds when the field moves, as for
// coordinates). True when a new node was stored, false when the field was
// already that node, is now null, or the group refused the node.
KVO_API bool KvoReplaceDataChild(CKvoGroup* geometry, CKvoNode*& field, CKvoNode* node, bool bounds = false);

class KVO_API CKvoComposedGeometry : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoComposedGeometry)

public:
    ~CKvoComposedGeometry() override;

    static CKvoClassMember m_fieldccw;
    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fieldcolorPerVertex;
    static CKvoClassMember m_fieldcoord;
    static CKvoClassMember m_fieldnormal;
    static CKvoClassMember m_fieldnormalPerVertex;
    static CKvoClassMember m_fieldtexCoord;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_coord;
    static CKvoClassMember m_methodset_normal;
    static CKvoClassMember m_methodset_texCoord;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackcoord_changed;
    static CKvoClassMember m_callbacknormal_changed;
    static CKvoClassMember m_callbacktexCoord_changed;

    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    void ChildChanged(CKvoNode* node) override;
    // 5 with a colour node, else 0.
    int GetRenderFlags() override;
    CKvoNode* GetTexCoord() override;

    // The flag and node setters also mark the geometry changed, so that a
    // route or a script that sets them rebuilds the mesh.
    void SetCcw(bool on);
    bool GetCcw() { return m_ccw != 0; }
    void SetColorPerVertex(bool on);
    bool GetColorPerVertex() { return m_colorPerVertex != 0; }
    void SetNormalPerVertex(bool on);
    bool GetNormalPerVertex() { return m_normalPerVertex != 0; }
    void SetColor(CKvoNode* node);
    void GetColor(CKvoNode** out) { *out = m_color; }
    void SetCoord(CKvoNode* node);
    void GetCoord(CKvoNode** out) { *out = m_coord; }
    void SetNormal(CKvoNode* node);
    void GetNormal(CKvoNode** out) { *out = m_normal; }
    void SetTexCoord(CKvoNode* node);
    void GetTexCoordNode(CKvoNode** out) { *out = m_texCoord; }

    CKvoNode* GetColorNode() const { return m_color; }
    CKvoNode* GetCoordNode() const { return m_coord; }
    CKvoNode* GetNormalNode() const { return m_normal; }
    CKvoNode* GetTexCoordNode() const { return m_texCoord; }

    // Shared by IndexedFaceSet and the triangle sets: build the mesh, then
    // the geometry base's realize.
    virtual void CreateMesh() {}

    enum { kColorChanged, kCoordChanged, kNormalChanged, kTexCoordChanged, kListCount };

protected:
    CKvoComposedGeometry() = default;

    void SetDataNode(CKvoNode*& field, CKvoNode* node, std::uint32_t bit, int list);
    // The field of the data class of the node (or null when none matches).
    CKvoNode** FieldFor(CKvoNode* node);
    // Drops the mesh and builds a new one; with a mesh, its box and
    // triangle count follow and the world is marked changed.
    void RebuildMesh();
    // The triangle sets' shared update: rebuild a mesh that has primitives,
    // or build one for a set that has none yet.
    void RebuildSet();

    CKvoNode* m_color = nullptr;
    CKvoNode* m_coord = nullptr;
    CKvoNode* m_normal = nullptr;
    CKvoNode* m_texCoord = nullptr;
    std::uint8_t m_ccw = 1;
    std::uint8_t m_colorPerVertex = 1;
    std::uint8_t m_normalPerVertex = 1;
    CKvoCallbackBlock<kListCount> m_lists;
};
