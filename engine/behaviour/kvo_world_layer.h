// The main layer of every world: the perspective layer that holds the loaded
// scene. It makes sure a viewpoint is always bound (a default one when the
// scene has none), keeps the cursor of viewpoint stepping, and hands the
// bound NavigationInfo and Viewpoint over to the application's viewer.
#pragma once

#include "engine/behaviour/kvo_layer.h"

class KVO_API CKvoWorldLayer : public CKvoLayer3D {
public:
    static constexpr const char* kDefaultViewpointName = "[Default Viewpoint]";

    explicit CKvoWorldLayer(cApplication* app);
    ~CKvoWorldLayer() override;

    // Step the cursor through the viewpoint list and bind the viewpoint
    // there; the one already bound goes back to its own pose.
    virtual void FirstViewpoint();
    virtual void LastViewpoint();
    virtual void NextViewpoint();
    virtual void PreviousViewpoint();

    void Realize() override;
    // Brought up to date and handed to the viewer: mode, speed, avatar,
    // look-at and transition mode; the defaults without one.
    void SetBoundNavigationInfo(CKvoNavigationInfo* node) override;
    // Moves the cursor to the viewpoint and tells the application.
    void SetBoundViewpoint(CKvoViewpoint* node) override;
    // The layer's part, then the bound viewpoint's scale and centre of
    // rotation and the speed go to the viewer.
    void UpdateBindables() override;
    bool IsWorldLayer() override;

    // The list position of the cursor; the list's size when the bound
    // viewpoint is not listed.
    std::size_t GetCursor() const { return m_cursor; }

protected:
    void BindAtCursor();

    cApplication* m_application;
    std::size_t m_cursor = 0;
};
