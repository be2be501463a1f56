// ElevationGrid: a regular grid of xDimension x zDimension heights in the
// x-z plane, turned into triangles with colours, normals and texture
// coordinates from the data nodes. An indexed builder shares the grid's
// vertices; a per-quad builder gives every quad its own corners (for
// per-quad colours or normals, and for grids too big for 16-bit indices) and
// splits the triangles over several primitives.
#pragma once

#include "engine/nodes/kvo_composed_geometry.h"

class KVO_API CKvoElevationGrid : public CKvoComposedGeometry {
    KVO_DECLARE_CLASS(CKvoElevationGrid)

public:
    using FloatArray = CKvoArray<float>;
    CKvoElevationGrid();
    ~CKvoElevationGrid() override;

    static CKvoClassMember m_fieldcreaseAngle;
    static CKvoClassMember m_fieldheight;
    static CKvoClassMember m_fieldxDimension;
    static CKvoClassMember m_fieldxSpacing;
    static CKvoClassMember m_fieldzDimension;
    static CKvoClassMember m_fieldzSpacing;
    static CKvoClassMember m_methodset_height;

    void Realize() override;
    void Update() override;
    void CreateMesh() override;

    // The dimensions, spacings and crease angle take effect at the next
    // rebuild; a new height array rebuilds.
    void SetCreaseAngle(float angle) { m_creaseAngle = angle; }
    float GetCreaseAngle() { return m_creaseAngle; }
    void SetHeight(FloatArray* value);
    void GetHeight(FloatArray** out) { *out = m_height; }
    void SetXDimension(std::int32_t n) { m_xDimension = n; }
    std::int32_t GetXDimension() { return m_xDimension; }
    void SetXSpacing(float s) { m_xSpacing = s; }
    float GetXSpacing() { return m_xSpacing; }
    void SetZDimension(std::int32_t n) { m_zDimension = n; }
    std::int32_t GetZDimension() { return m_zDimension; }
    void SetZSpacing(float s) { m_zSpacing = s; }
    float GetZSpacing() { return m_zSpacing; }

protected:
    struct sGridSources;
    bool BuildIndexed(const sGridSources& s);
    void BuildPerQuad(const sGridSources& s);

    FloatArray* m_height;
    float m_creaseAngle = 0.0f;
    float m_xSpacing = 1.0f;
    float m_zSpacing = 1.0f;
    std::int32_t m_xDimension = 0;
    std::int32_t m_zDimension = 0;
};
