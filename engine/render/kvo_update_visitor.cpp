/*
 * Holds the state of a scene walk and hangs drawables into the render graph. Init starts a walk at
 * the graph itself; after that the setters and the path calls move the state, and AddDrawable
 * targets the group set last. The setters do not nest: code that changes the matrix, group or
 * modes for a subtree must read the old value first and put it back itself.
 */
#include "engine/render/kvo_update_visitor.h"

#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_render_graph.h"

CKvoVisitor::~CKvoVisitor() = default;

void CKvoVisitor::Visit2(CKvoNode*) {}

CKvoUpdateVisitor::CKvoUpdateVisitor()
    : CKvoVisitor(nullptr), m_worldMatrix(matrix4::Identity), m_screenMatrix(matrix4::Identity)
{
}

CKvoUpdateVisitor::~CKvoUpdateVisitor() = default;

void CKvoUpdateVisitor::Visit(CKvoNode*) {}

void CKvoUpdateVisitor::Visit2(CKvoNode*) {}

// m_path is not cleared here, so each PushPath of a walk needs its PopPath before the next Init.
void CKvoUpdateVisitor::Init(CKvoRenderGraph* graph, CKvoCamera* camera)
{
    m_worldMatrix = matrix4::Identity;
    // The graph serves as a render group too, so drawables go straight into it until
    // SetCurrentGroup names another.
    m_currentGroup = graph;
    m_renderGraph = graph;
    m_camera = camera;
    m_collide = false;
    m_screenMode = false;
    m_screenMatrix = matrix4::Identity;
}

void CKvoUpdateVisitor::AddDrawable(CKvoDrawable* drawable)
{
    if (m_currentGroup && drawable)
        m_currentGroup->AddChild(drawable);
}

CKvoLightGroup* CKvoUpdateVisitor::GetCurrentLightGroup()
{
    if (!m_currentGroup)
        return nullptr;
    CKvoNode* owner = m_currentGroup->GetOwner();
    // The cast to CKvoGroup below relies on this IsGroup test.
    if (!owner || !owner->IsGroup())
        return nullptr;
    return static_cast<CKvoGroup*>(owner)->GetLightGroup();
}

CKvoLightGroup* CKvoUpdateVisitor::GetGlobalLightGroup()
{
    return m_renderGraph ? m_renderGraph->GetGlobalLightGroup() : nullptr;
}

void CKvoUpdateVisitor::PushPath(CKvoGroup* group)
{
    m_path.Add(group);
}

void CKvoUpdateVisitor::PopPath()
{
    m_path.RemoveLast();
}

CKvoNodePath& CKvoUpdateVisitor::GetNodePath()
{
    return m_path;
}

void CKvoUpdateVisitor::SetWorldMatrix(matrix4* matrix)
{
    // A null pointer keeps the former matrix.
    if (matrix)
        m_worldMatrix = *matrix;
}

void CKvoUpdateVisitor::GetWorldMatrix(matrix4* matrix)
{
    if (matrix)
        *matrix = m_worldMatrix;
}

void CKvoUpdateVisitor::SetCurrentGroup(CKvoRenderGroup* group)
{
    m_currentGroup = group;
}

CKvoRenderGroup* CKvoUpdateVisitor::GetCurrentGroup()
{
    return m_currentGroup;
}

CKvoRenderGraph* CKvoUpdateVisitor::GetRenderGraph()
{
    return m_renderGraph;
}

void CKvoUpdateVisitor::SetCollide(bool collide)
{
    m_collide = collide;
}

bool CKvoUpdateVisitor::GetCollide()
{
    return m_collide;
}

void CKvoUpdateVisitor::SetScreenMode(bool on)
{
    m_screenMode = on;
}

bool CKvoUpdateVisitor::GetScreenMode()
{
    return m_screenMode;
}

void CKvoUpdateVisitor::SetScreenMatrix(matrix4* matrix)
{
    if (matrix)
        m_screenMatrix = *matrix;
}

void CKvoUpdateVisitor::GetScreenMatrix(matrix4* matrix)
{
    if (matrix)
        *matrix = m_screenMatrix;
}
