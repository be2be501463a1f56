// The cursor of one update traversal: where the walk stands in the scene
// (world matrix, path of grouping nodes, current render group, collision and
// screen modes) and what it adds to the render graph (drawables).
#pragma once

#include "engine/core/kvo_object.h"
#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_node.h"

class CKvoCamera;
class CKvoDrawable;
class CKvoLightGroup;
class CKvoRenderGraph;
class CKvoRenderGroup;

class KVO_API CKvoVisitor : public CKvoObject {
public:
    explicit CKvoVisitor(CKvoCamera* camera = nullptr) : m_camera(camera) {}
    ~CKvoVisitor() override;

    virtual void Visit(CKvoNode* node) = 0;
    virtual void Visit2(CKvoNode* node);

    CKvoCamera* GetCamera() const { return m_camera; }

protected:
    CKvoCamera* m_camera;
};

class KVO_API CKvoUpdateVisitor : public CKvoVisitor {
public:
    CKvoUpdateVisitor();
    ~CKvoUpdateVisitor() override;

    void Visit(CKvoNode* node) override;
    void Visit2(CKvoNode* node) override;
    virtual void Init(CKvoRenderGraph* graph, CKvoCamera* camera);
    // Into the current group; dropped without one.
    virtual void AddDrawable(CKvoDrawable* drawable);
    // The light group of the node that owns the current render group; null
    // when that group has no grouping owner.
    virtual CKvoLightGroup* GetCurrentLightGroup();
    virtual CKvoLightGroup* GetGlobalLightGroup();
    virtual void PushPath(CKvoGroup* group);
    // The group and the path instance of it that the traversal is in.
    void PushPath(CKvoGroup* group, sKvoPathInstance* instance) { m_path.Add(group, instance); }
    virtual void PopPath();
    virtual CKvoNodePath& GetNodePath();
    virtual void SetWorldMatrix(matrix4* matrix);
    virtual void GetWorldMatrix(matrix4* matrix);
    virtual void SetCurrentGroup(CKvoRenderGroup* group);
    virtual CKvoRenderGroup* GetCurrentGroup();
    virtual CKvoRenderGraph* GetRenderGraph();
    virtual void SetCollide(bool collide);
    virtual bool GetCollide();
    virtual void SetScreenMode(bool on);
    virtual bool GetScreenMode();
    virtual void SetScreenMatrix(matrix4* matrix);
    virtual void GetScreenMatrix(matrix4* matrix);

private:
    matrix4 m_worldMatrix;
    bool m_collide = false;
    CKvoRenderGroup* m_currentGroup = nullptr;
    CKvoRenderGraph* m_renderGraph = nullptr;
    bool m_screenMode = false;
    matrix4 m_screenMatrix;
    CKvoNodePath m_path;
};
