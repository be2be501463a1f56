// The primitive geometry nodes Box, Cone, Cylinder and Sphere. Each builds
// its triangles once in a unit space (radius 1, extents -1 to +1) and puts
// its real size into the geometry scale, which the Shape applies when it
// draws, so a size change never rebuilds triangles. Box and Sphere share
// their meshes among the nodes of one device; Cone and Cylinder build one
// mesh each because their part flags differ from node to node.
#pragma once

#include "engine/nodes/kvo_geometry.h"

class KVO_API CKvoBox : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoBox)

public:
    CKvoBox();
    ~CKvoBox() override;

    static CKvoClassMember m_fieldsize;

    void Realize() override;
    void Update() override;
    void GenBoundingBox() override;
    void GetUnscaledBoundingBox(CKvoBoundingBox* box) override;

    void SetSize(point3 size);
    void GetSize(point3* size);

protected:
    point3 m_size;
};

class KVO_API CKvoCone : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoCone)

public:
    CKvoCone();
    ~CKvoCone() override;

    static CKvoClassMember m_fieldbottomRadius;
    static CKvoClassMember m_fieldheight;
    static CKvoClassMember m_fieldbottom;
    static CKvoClassMember m_fieldside;

    void Realize() override;
    void Update() override;
    void GenBoundingBox() override;
    void GetUnscaledBoundingBox(CKvoBoundingBox* box) override;

    void SetBottomRadius(float radius);
    float GetBottomRadius() { return m_bottomRadius; }
    void SetHeight(float height);
    float GetHeight() { return m_height; }
    void SetBottom(bool on);
    bool GetBottom() { return m_bottom; }
    void SetSide(bool on);
    bool GetSide() { return m_side; }

protected:
    float m_bottomRadius = 1.0f;
    float m_height = 2.0f;
    bool m_bottom = true;
    bool m_side = true;
};

class KVO_API CKvoCylinder : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoCylinder)

public:
    CKvoCylinder();
    ~CKvoCylinder() override;

    static CKvoClassMember m_fieldbottom;
    static CKvoClassMember m_fieldheight;
    static CKvoClassMember m_fieldradius;
    static CKvoClassMember m_fieldside;
    static CKvoClassMember m_fieldtop;

    void Realize() override;
    void Update() override;
    float GetRadius() override;
    void GenBoundingBox() override;
    void GetUnscaledBoundingBox(CKvoBoundingBox* box) override;

    void SetBottom(bool on);
    bool GetBottom() { return m_bottom; }
    void SetHeight(float height);
    float GetHeight() { return m_height; }
    void SetCylinderRadius(float radius);
    float GetCylinderRadius() { return m_radius; }
    void SetSide(bool on);
    bool GetSide() { return m_side; }
    void SetTop(bool on);
    bool GetTop() { return m_top; }

protected:
    bool m_bottom = true;
    float m_height = 2.0f;
    float m_radius = 1.0f;
    bool m_side = true;
    bool m_top = true;
};

class KVO_API CKvoSphere : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoSphere)

public:
    CKvoSphere();
    ~CKvoSphere() override;

    static CKvoClassMember m_fieldradius;

    void Realize() override;
    void Update() override;
    float GetRadius() override;
    void GenBoundingBox() override;
    void GetUnscaledBoundingBox(CKvoBoundingBox* box) override;

    void SetSphereRadius(float radius);
    float GetSphereRadius() { return m_radius; }

protected:
    float m_radius = 1.0f;
};
