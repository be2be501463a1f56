// The base of every geometry node: it keeps the node's mesh, which the
// subclasses build from their fields, and answers bounds, drawing and
// transparency for it. Geometry is drawn through its Shape's drawables.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoCamera;
class CKvoDevice;
class CKvoMesh;
struct matrix4;

class KVO_API CKvoGeometry : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoGeometry)

public:
    ~CKvoGeometry() override;

    static CKvoClassMember m_fieldsolid;

    // Group realize, the box of the mesh and its triangle count.
    void Realize() override;
    void Update() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    float GetRadius() override;
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void GetObjectCenter(point3* center) override;
    int GetTriangleCount() override;

    // The node's box from the mesh (all zero without one).
    virtual void GenBoundingBox();
    // The box before the geometry scale: the node's box, or the unit box of
    // the primitives that draw a unit mesh.
    virtual void GetUnscaledBoundingBox(CKvoBoundingBox* box);
    virtual void Render(CKvoDevice* device, int level);
    // What a drawable calls to draw the geometry: Render, for geometry whose
    // mesh does not depend on the camera that looks at it or on its place.
    virtual void RenderFor(CKvoDevice* device, int level, CKvoCamera* camera, const matrix4& world);
    // The scale the Shape applies to the mesh when it draws.
    virtual void SetGeometryScale(float x, float y, float z);
    virtual void GetGeometryScale(point3* scale);
    virtual int GetRenderFlags();
    // The texture-coordinate node of geometries that have one.
    virtual CKvoNode* GetTexCoord();
    virtual CKvoMesh* GetMesh();
    virtual bool HasAlpha();

    // Read by subclasses at their next rebuild.
    void SetSolid(bool solid);
    bool GetSolid() { return m_solid != 0; }
    // Replaces the mesh (the geometry takes over the caller's reference)
    // and the box that follows it.
    void SetMesh(CKvoMesh* mesh);

protected:
    CKvoGeometry() = default;

    std::uint8_t m_solid = 1;
    CKvoMesh* m_mesh = nullptr;
    point3 m_geometryScale{1, 1, 1};
    std::int32_t m_triangleCount = 0;
};
