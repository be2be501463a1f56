// The base of every geometry node: it keeps the node's mesh, which the
// subclasses build from their fields, and answers bounds, drawing and
// transparency for it. Geometry is drawn through its Shape's drawables.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoDevice;
class CKvoMesh;

class KVO_API CKvoGeometry : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoGeometry)

public:
    ~CKvoGeometry() override;

    void Update() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    float GetRadius() override;
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void GetObjectCenter(point3* center) override;

    // The node's box from the mesh (all zero without one).
    virtual void GenBoundingBox();
    virtual void Render(CKvoDevice* device, int level);
    virtual CKvoMesh* GetMesh();
    virtual bool HasAlpha();

    // Replaces the mesh (the geometry takes over the caller's reference)
    // and the box that follows it.
    void SetMesh(CKvoMesh* mesh);

protected:
    CKvoGeometry() = default;

    std::uint8_t m_solid = 1;
    CKvoMesh* m_mesh = nullptr;
};
