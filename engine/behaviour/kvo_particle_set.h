// The engine's ParticleSet geometry: one camera-facing square per point of
// its coord node, with a per-particle edge length from size and a colour
// from color. The squares are built into triangle lists of at most 10,922
// particles each and turned towards the camera when it has moved.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_geometry.h"

class CKvoOctree;
class CKvoPrimitive;

class KVO_API CKvoParticleSet : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoParticleSet)

public:
    using FloatArray = CKvoArray<float>;
    // Six vertices a particle stay below 65,536 in one primitive.
    static constexpr int kChunk = 10922;

    CKvoParticleSet();
    ~CKvoParticleSet() override;

    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fieldcoord;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_coord;
    static CKvoClassMember m_methodset_size;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackcoord_changed;
    static CKvoClassMember m_callbacksize_changed;

    void Realize() override;
    void Update() override;
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;
    void ChildChanged(CKvoNode* node) override;
    void RenderFor(CKvoDevice* device, int level, CKvoCamera* camera, const matrix4& world) override;
    int GetRenderFlags() override;
    float GetRadius() override;
    void GetObjectCenter(point3* center) override;

    // Builds the squares in the local XY plane.
    virtual void CreateMesh();
    // Turns the squares towards the camera when it moved or turned.
    virtual void UpdateBillboards(CKvoDevice* device, CKvoCamera* camera, const matrix4& world);
    virtual void UpdateBillboardCell(CKvoPrimitive* quads, CKvoPrimitive* small, CKvoDevice* device,
                                     CKvoCamera* camera, CKvoOctree* cell, const point3* points,
                                     const point3* corners, const point3& cameraPosition, const matrix4& world,
                                     float pixelFactor);
    virtual void UpdateBillboardChunk(CKvoPrimitive* quads, CKvoPrimitive* small, CKvoDevice* device,
                                      CKvoCamera* camera, const matrix4& rotation, const point3* points,
                                      int pointCount, const float* sizes, int sizeCount,
                                      const point3& cameraPosition, const matrix4& world, float pixelFactor);

    void SetColor(CKvoNode* node);
    void GetColor(CKvoNode** out) { *out = m_color; }
    void SetCoord(CKvoNode* node);
    void GetCoord(CKvoNode** out) { *out = m_coord; }
    void SetSize(FloatArray* value);
    void GetSize(FloatArray** out) { *out = m_size; }

    CKvoMesh* GetSmallParticleMesh() const { return m_smallMesh; }
    bool BillboardsValid() const { return m_billboardsValid; }

protected:
    // The six corners of particle i of a chunk.
    void PlaceParticle(CKvoPrimitive* quads, int i, const point3& p, float size, const point3* corners);

    CKvoNode* m_color = nullptr;
    CKvoNode* m_coord = nullptr;
    FloatArray* m_size;
    CKvoMesh* m_smallMesh = nullptr;
    bool m_billboardsValid = false;
    point3 m_lastPosition{0, 0, 0};
    point3 m_lastDirection{0, 0, 0};
    point3 m_lastUp{0, 0, 0};
    // Particles of the chunk already placed in this pass (an octree lists a
    // particle's triangles in every leaf they reach).
    std::vector<std::uint32_t, CKvoAllocator<std::uint32_t>> m_placed;
    std::uint32_t m_pass = 0;
    // The edge of every particle of the chunk being placed.
    std::vector<float, CKvoAllocator<float>> m_sizes;
    enum { kColor, kCoord, kSize };
    CKvoCallbackBlock<3> m_lists;
};
