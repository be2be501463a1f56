// Extrusion: a 2-D cross-section swept along a 3-D spine, scaled and
// rotated at each spine point, with optional caps. The sides are indexed
// triangle lists (split before 16-bit indices run out); each cap is a fan,
// or an indexed list from the tessellator when the cross-section is not
// convex.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_geometry.h"

class CKvoPrimitive;

class KVO_API CKvoExtrusion : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoExtrusion)

public:
    using Point2Array = CKvoArray<sKvoPoint2>;
    using RotationArray = CKvoArray<sKvoRotation>;
    using PointArray = CKvoArray<point3>;
    using MatrixList = std::vector<matrix4, CKvoAllocator<matrix4>>;

    CKvoExtrusion();
    ~CKvoExtrusion() override;

    static CKvoClassMember m_fieldbeginCap;
    static CKvoClassMember m_fieldccw;
    static CKvoClassMember m_fieldconvex;
    static CKvoClassMember m_fieldcreaseAngle;
    static CKvoClassMember m_fieldcrossSection;
    static CKvoClassMember m_fieldendCap;
    static CKvoClassMember m_fieldorientation;
    static CKvoClassMember m_fieldscale;
    static CKvoClassMember m_fieldspine;
    static CKvoClassMember m_methodset_crossSection;
    static CKvoClassMember m_methodset_orientation;
    static CKvoClassMember m_methodset_scale;
    static CKvoClassMember m_methodset_spine;

    void Realize() override;
    void Update() override;

    // The cap of the ring of positions (the first or the last spine point).
    virtual void BuildCap(bool begin, const point3* ring);
    // The triangle indices of the cap polygon (KvoFree), or null.
    virtual int* TessellateCap(int count, const sKvoVertex* vertices, int& indexCount);
    // A new mesh from the fields; the mesh stays empty when there is nothing
    // to sweep.
    virtual void Build();

    // One matrix per spine point: the cross-section point (x, y) lies at
    // x * row 0 + y * row 2 + row 3.
    void ComputeSpineFrames(MatrixList* frames);

    // The flags and the crease angle take effect at the next rebuild.
    void SetBeginCap(bool on) { m_beginCap = on; }
    bool GetBeginCap() { return m_beginCap; }
    void SetCcw(bool on) { m_ccw = on; }
    bool GetCcw() { return m_ccw; }
    void SetConvex(bool on) { m_convex = on; }
    bool GetConvex() { return m_convex; }
    void SetCreaseAngle(float a) { m_creaseAngle = a; }
    float GetCreaseAngle() { return m_creaseAngle; }
    void SetEndCap(bool on) { m_endCap = on; }
    bool GetEndCap() { return m_endCap; }
    void SetCrossSection(Point2Array* value);
    void GetCrossSection(Point2Array** out) { *out = m_crossSection; }
    void SetOrientation(RotationArray* value);
    void GetOrientation(RotationArray** out) { *out = m_orientation; }
    void SetScale(Point2Array* value);
    void GetScale(Point2Array** out) { *out = m_scale; }
    void SetSpine(PointArray* value);
    void GetSpine(PointArray** out) { *out = m_spine; }

protected:
    void AddPrimitive(CKvoPrimitive* p, bool generateNormals, bool buffer);
    bool SpineClosed() const;

    Point2Array* m_crossSection;
    RotationArray* m_orientation;
    Point2Array* m_scale;
    PointArray* m_spine;
    float m_creaseAngle = 0.0f;
    bool m_beginCap = true;
    bool m_ccw = true;
    bool m_convex = true;
    bool m_endCap = true;
    // Cap texture coordinates of the build in progress.
    std::vector<sKvoPoint2, CKvoAllocator<sKvoPoint2>> m_capTex;
};
