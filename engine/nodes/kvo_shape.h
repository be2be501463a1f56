// The Shape node, where the scene graph meets the render graph: for every
// path by which the update traversal reaches it, the Shape owns one drawable
// and loads into it the geometry, the appearance's material, shader, texture
// and texture transform, render flags, transparency, the world matrix with
// the geometry scale, the scoped light group and the collide flag. Its
// children are exactly its geometry and its appearance.
#pragma once

#include "engine/nodes/kvo_group.h"

class CKvoDrawable;

class KVO_API CKvoShape : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoShape)

public:
    CKvoShape() = default;
    ~CKvoShape() override;

    static CKvoClassMember m_fieldgeometry;
    static CKvoClassMember m_fieldappearance;
    static CKvoClassMember m_methodset_geometry;
    static CKvoClassMember m_methodset_appearance;
    static CKvoClassMember m_callbackgeometry_changed;
    static CKvoClassMember m_callbackappearance_changed;

    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    // The geometry's, when the Shape has one; otherwise out is not written.
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void GetObjectCenter(point3* center) override;
    // Geometry and appearance children land in their members.
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;

    virtual void UpdateDrawables();
    virtual void UpdateDrawable(CKvoDrawable* drawable);

    // Nothing when the node is the current one; null only removes.
    void SetGeometry(CKvoNode* node);
    void SetAppearance(CKvoNode* node);
    void GetGeometry(CKvoNode** out);
    void GetAppearance(CKvoNode** out);
    CKvoNode* GetGeometryNode() const { return m_geometry; }
    CKvoNode* GetAppearanceNode() const { return m_appearance; }

    // The drawable of path instance i, made (owned by the instance) when
    // missing; an existing one takes the path.
    CKvoDrawable* GetDrawable(int i, CKvoNodePath& path);

protected:
    // Not referenced apart: the child list holds the reference.
    CKvoNode* m_geometry = nullptr;
    CKvoNode* m_appearance = nullptr;
    // The two _changed lists, made with the first listener: nearly no
    // Shape of a world has one.
    enum { kGeometryChanged, kAppearanceChanged };
    CKvoCallbackBlock<2> m_listeners;

private:
    void SetMember(CKvoNode*& member, CKvoNode* node, std::size_t changed);
};
