/*
 * Keeps the viewer in step with the viewpoint and navigation info bound in the world's layer, and
 * steps through the list of viewpoints. Realize makes sure there is a viewpoint to bind, creating
 * one when the list is empty. The stepping methods move m_cursor and bind what it points at, while
 * SetBoundViewpoint sets the cursor again from the node actually bound. The viewer is reached
 * through the application and may be missing, in which case the viewer settings are skipped.
 */
#include "engine/behaviour/kvo_world_layer.h"

#include <algorithm>

#include "engine/host/application.h"
#include "engine/host/kvo_navigation_info.h"
#include "engine/host/kvo_viewer.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"

namespace {
// The default viewpoint stands 10 units out on the side the viewpoints of
// the coordinate convention look from.
constexpr float kDefaultViewpointDistance = 10.0f;
} // namespace

CKvoWorldLayer::CKvoWorldLayer(cApplication* app) : m_application(app)
{
    m_app = app;
}

CKvoWorldLayer::~CKvoWorldLayer() = default;

void CKvoWorldLayer::Realize()
{
    CKvoLayer3D::Realize();
    if (!m_camera)
        return;
    PruneViewpoints();
    Lock();
    // The pointer is copied out under the lock, so that the binding below runs without holding it.
    CKvoViewpoint* first = m_viewpoints.empty() ? nullptr : m_viewpoints.front();
    const bool none = m_viewpoints.empty();
    Unlock();
    if (!none) {
        BindToViewpoint(first);
        return;
    }
    auto* viewpoint = new CKvoViewpoint;
    if (m_application)
        m_application->AddGlobalObject(viewpoint);
    // Without an application, or with the option at 1, the viewpoint stands at z = 10, otherwise
    // at z = -10.
    const bool flipped = !m_application || m_application->GetOptions(eKvoOptionCoordinateSwitch) == 1;
    viewpoint->SetPosition(point3(0, 0, flipped ? kDefaultViewpointDistance : -kDefaultViewpointDistance));
    auto* description = new CKvoString(kDefaultViewpointName);
    viewpoint->SetDescription(description);
    description->UnRef();
    AddChild(viewpoint);
    // The local reference is given up only after AddChild, since the binding below still uses the
    // node and relies on it being held elsewhere.
    viewpoint->UnRef();
    BindToViewpoint(viewpoint);
}

// Choosing the viewpoint that is already bound calls Restore on it instead of binding it again, as
// happens when the list has a single entry. A cursor past the end does nothing.
void CKvoWorldLayer::BindAtCursor()
{
    Lock();
    CKvoViewpoint* v = m_cursor < m_viewpoints.size() ? m_viewpoints[m_cursor] : nullptr;
    Unlock();
    if (!v)
        return;
    if (v != m_viewpoint)
        BindToViewpoint(v);
    else
        v->Restore();
}

void CKvoWorldLayer::FirstViewpoint()
{
    PruneViewpoints();
    if (m_viewpoints.empty())
        return;
    m_cursor = 0;
    BindAtCursor();
}

void CKvoWorldLayer::LastViewpoint()
{
    PruneViewpoints();
    if (m_viewpoints.empty())
        return;
    m_cursor = m_viewpoints.size() - 1;
    BindAtCursor();
}

void CKvoWorldLayer::NextViewpoint()
{
    PruneViewpoints();
    if (m_viewpoints.empty())
        return;
    // With three viewpoints, cursor 2 wraps to 0, and so does 3, the value SetBoundViewpoint
    // leaves for a node not in the list.
    m_cursor = m_cursor + 1 >= m_viewpoints.size() ? 0 : m_cursor + 1;
    if (m_cursor > m_viewpoints.size())
        m_cursor = 0;
    BindAtCursor();
}

void CKvoWorldLayer::PreviousViewpoint()
{
    PruneViewpoints();
    if (m_viewpoints.empty())
        return;
    // Moves the cursor to one past the end, so that the decrement lands on the last entry: with
    // three viewpoints, 0 becomes 3 and then 2. A cursor left too high by a shrunken list is
    // caught as well.
    if (m_cursor == 0 || m_cursor > m_viewpoints.size())
        m_cursor = m_viewpoints.size();
    --m_cursor;
    BindAtCursor();
}

void CKvoWorldLayer::SetBoundNavigationInfo(CKvoNavigationInfo* node)
{
    // The node is pushed before its isBound changes, so the change mark
    // that isBound sets comes too late for this update: the values are
    // derived afresh here, so that the viewer never gets stale ones.
    if (node) {
        node->SetChanged();
        node->Update();
    }
    CKvoLayer3D::SetBoundNavigationInfo(node);
    CKvoViewer* viewer = m_application ? m_application->GetViewer() : nullptr;
    if (!viewer)
        return;
    if (node) {
        viewer->SetNavigationMode(node->GetNavigationMode());
        viewer->SetSpeed(node->GetSpeed());
        viewer->SetCollisionRadius(node->GetCollisionRadius());
        viewer->SetAvatarHeight(node->GetAvatarHeight());
        viewer->SetMaxStepHeight(node->GetMaxStepHeight());
        viewer->SetLookAt(node->GetLookAt());
        viewer->SetTransitionMode(node->GetTransitionMode());
    } else {
        // Resets each setting the branch above writes, so that none survives from a node bound
        // earlier.
        viewer->SetNavigationMode(eNavigationModeWalk);
        viewer->SetSpeed(1.0);
        viewer->SetCollisionRadius(0.25);
        viewer->SetAvatarHeight(1.6);
        viewer->SetMaxStepHeight(0.75);
        viewer->SetLookAt(false);
        viewer->SetTransitionMode(eNavigationTransitionLinear);
    }
}

void CKvoWorldLayer::SetBoundViewpoint(CKvoViewpoint* node)
{
    CKvoLayer3D::SetBoundViewpoint(node);
    PruneViewpoints();
    Lock();
    auto it = std::find(m_viewpoints.begin(), m_viewpoints.end(), node);
    // A node that is not in the list, null included, leaves the cursor at the list's size, which
    // the stepping methods accept.
    m_cursor = static_cast<std::size_t>(it - m_viewpoints.begin());
    Unlock();
    if (m_application)
        m_application->AdviseViewpointBound(node);
}

void CKvoWorldLayer::UpdateBindables()
{
    CKvoLayer3D::UpdateBindables();
    CKvoViewer* viewer = m_application ? m_application->GetViewer() : nullptr;
    if (!viewer)
        return;
    if (m_viewpoint) {
        const matrix4 m(m_viewpoint->GetWorldMatrixD());
        // Subtracting the transformed origin removes the translation, so each length is the scale
        // along one axis: scale 2 with an x offset of 5 takes the unit x point to 7, and 7 - 5
        // gives 2. Rotation does not change these lengths.
        const point3 origin = m * point3(0, 0, 0);
        const point3D scale((m * point3(1, 0, 0) - origin).Mag(), (m * point3(0, 1, 0) - origin).Mag(),
                            (m * point3(0, 0, 1) - origin).Mag());
        viewer->SetViewScale(scale);
        viewer->SetCenterOfRotation(point3D(m * m_viewpoint->GetCenterOfRotation()));
    }
    // Sent on each update, so a speed changed on the bound node reaches the viewer without a new
    // binding.
    viewer->SetSpeed(m_navigationInfo ? m_navigationInfo->GetSpeed() : 1.0);
}

bool CKvoWorldLayer::IsWorldLayer()
{
    return true;
}
