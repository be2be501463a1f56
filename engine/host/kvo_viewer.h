// The viewer: the engine's navigation. It turns mouse drags, the wheel and
// the arrow keys into moves of the world's camera in the navigation mode
// that the bound NavigationInfo selects, offers the programmatic moves of
// the dashboard, the context menu and scripts, and reports every finished
// move to the application as a camera-change record (for undo and redo).
// Moves are scaled by the time since the previous poll, computed in double
// precision and stored in the camera's single-precision setters.
#pragma once

#include "engine/core/kvo_object.h"
#include "engine/core/point3.h"
#include "engine/host/kvo_navigation_modes.h"

class cApplication;
class cKeyboard;
class CKvoCamera;
class CKvoViewpoint;
class CKvoWorld;
struct sKvoViewerAnimation;

// Scan codes of the keyboard's key-state query.
enum eKvoScanCode : int {
    eKvoScanEscape = 1,
    eKvoScanLeftControl = 29,
    eKvoScanLeftShift = 42,
    eKvoScanRightShift = 54,
    eKvoScanRightControl = 157,
    eKvoScanUp = 200,
    eKvoScanLeft = 203,
    eKvoScanRight = 205,
    eKvoScanDown = 208
};

class KVO_API CKvoViewer : public CKvoObject {
public:
    CKvoViewer(cApplication* app, eNavigationMode mode);
    ~CKvoViewer() override;

    virtual void BeginNavigate(int buttons, int x, int y);
    virtual void EndNavigate();
    // One move of the mode's drag kind: d1, d2 slide or move, d3, d4 turn.
    virtual void DoFly(double d1, double d2, double d3, double d4);
    virtual void DoCameraMove(point3D& position, point3D& direction, point3D& up, double forward, double turn);
    virtual void DoCameraTilt(const point3D& position, point3D& direction, point3D& up, double pitch, double roll);
    virtual void DoCameraPan(point3D& position, const point3D& direction, const point3D& up, double a, double b);
    virtual void DoCameraOrbit(point3D& position, point3D& direction, point3D& up, double a, double b);
    virtual void DoCollide(const point3D& oldPosition, point3D& position, point3D& direction, point3D& up);
    virtual void ApplyGravity();
    virtual void DoExamine(double tx, double ty, double rx, double ry);
    virtual void DoWorldRotate(point3D& position, point3D& direction, point3D& up, double a, double b);
    virtual void MouseFly(int x, int y);
    virtual void MouseExamine(int x, int y);
    virtual void HandleKeyboard(int key);
    // The first arrow key that is down (Left, Right, Up, Down), else -1.
    virtual int PollNavKey();
    // The speed times the view scale, times the user-speed factor.
    virtual point3D CalcSpeed();
    // The world's swept-sphere test in single precision: true when the
    // sphere moving from from to to is stopped, hit the stop position.
    virtual bool TestCollision(const point3D& from, const point3D& to, double radius, point3D& hit, point3D& normal);
    // The world's terrain test along the segment: true with the point found.
    virtual bool TestTerrain(const point3D& from, const point3D& to, double radius, point3D& hit);
    virtual void GetFrustumCenter(point3D& out);
    // The application clock's frame time.
    virtual double GetTickCount();
    virtual double GetElapsedTime();
    virtual void SeekTo(int x, int y);
    // Reports the move since the move start and starts the next one here.
    virtual void SaveCameraPos();
    virtual void SetViewpointUserOffsets(const point3D& position, const point3D& direction, const point3D& up);
    virtual void GetViewpointDefaultOrientation(point3D& direction, point3D& up);
    virtual void ComputeExamineCenter();
    virtual bool Animating();
    virtual void SetupAnimation();
    virtual void RunAnimation();
    virtual void EndAnimation();
    // Once per frame: mouse drags and arrow keys (when allowed), gravity,
    // and the tick.
    virtual void Poll(bool mouse, bool keys);
    virtual void HandleMouseMove(int x, int y);
    virtual void HandleZScroll(double delta, bool fast, bool unused);
    // Puts the camera at the pose, reporting the move when advise is set.
    virtual void ChangeCamera(CKvoViewpoint* viewpoint, const point3D& position, const point3D& direction,
                              const point3D& up, bool advise);
    // False: the camera is placed at once.
    virtual bool SetAnimationTarget(const point3D& position, const point3D& direction, const point3D& up);
    virtual void Move(eKvoViewerNavAxis axis, int amount);
    virtual void Rotate(eKvoViewerNavAxis axis, int amount);
    virtual void Orbit(eKvoViewerNavAxis axis, int amount);
    // Holds the newly bound viewpoint and waits for the user's first move
    // before gravity acts again.
    virtual void AdviseViewpointBound(CKvoViewpoint* viewpoint);
    virtual cApplication* GetApplication();
    virtual CKvoWorld* GetWorld();
    virtual void SetCamera(CKvoCamera* camera);
    virtual CKvoCamera* GetCamera();
    virtual void SetNavigationMode(eNavigationMode mode);
    virtual eNavigationMode GetNavigationMode();
    virtual void SetTransitionMode(eNavigationTransitionMode mode);
    virtual eNavigationTransitionMode GetTransitionMode();
    virtual bool AnimateTransitions();
    virtual void SetSpeed(double speed);
    virtual double GetSpeed();
    virtual void SetViewScale(point3D scale);
    virtual point3D GetViewScale();
    virtual void SetCollide(bool collide);
    virtual bool GetCollide();
    virtual void SetCollisionRadius(double radius);
    virtual double GetCollisionRadius();
    virtual void SetAvatarHeight(double height);
    virtual double GetAvatarHeight();
    virtual void SetMaxStepHeight(double height);
    virtual double GetMaxStepHeight();

    // Ignored when within 0.001 of the stored centre in every component.
    void SetCenterOfRotation(point3D centre);
    void SetLookAt(bool on);
    void SetSeekMode(int bits);
    void SetUserSpeed(eUserSpeed speed);
    void Straighten();
    void GetCameraOrientation(point3D& direction, point3D& up);

    CKvoViewpoint* GetBoundViewpoint() const { return m_viewpoint; }
    bool GetLookAt() const { return m_lookAt; }
    point3D GetCenterOfRotation() const { return m_centerOfRotation; }
    point3 GetExamineCenter() const { return m_examineCenter; }
    eUserSpeed GetUserSpeed() const { return m_userSpeed; }
    bool GetMovedSinceBind() const { return m_movedSinceBind; }
    bool GetFirstGravityPass() const { return m_firstGravityPass; }
    bool GetCenterPinned() const { return m_centerPinned; }
    bool GetGravity() const { return m_gravity; }
    double GetLastTick() const { return m_lastTick; }
    int GetSeekMode() const { return m_seekMode; }

protected:
    bool ShiftDown();
    bool KeyDown(int scanCode);
    // The camera's pose in double precision.
    void ReadCamera(point3D& position, point3D& direction, point3D& up);
    void WriteCamera(const point3D& position, const point3D& direction, const point3D& up);
    void StartMove();

    cApplication* m_app;
    CKvoWorld* m_world;
    CKvoCamera* m_camera = nullptr;
    cKeyboard* m_keyboard;
    CKvoViewpoint* m_viewpoint = nullptr;
    float m_lastX = -1, m_lastY = -1;
    float m_startX = 0, m_startY = 0;
    float m_windowWidth = 0, m_windowHeight = 0;
    double m_speed = 1.0;
    eUserSpeed m_userSpeed = eUserSpeed2;
    double m_lastPanX = 0, m_lastPanY = 0;
    double m_lastRotX = 0, m_lastRotY = 0;
    eNavigationMode m_mode;
    eNavigationTransitionMode m_transitionMode = eNavigationTransitionLinear;
    bool m_pan = false, m_tilt = false, m_zoom = false, m_orbit = false;
    CKvoViewpoint* m_startViewpoint = nullptr;
    point3D m_startPosition, m_startDirection, m_startUp;
    point3D m_viewScale;
    point3D m_orbitCenter;
    bool m_collide = true;
    double m_collisionRadius = 0.25;
    double m_avatarHeight = 1.6;
    double m_maxStepHeight = 0.75;
    bool m_gravity;
    bool m_movedSinceBind = false;
    point3D m_centerOfRotation;
    point3 m_examineCenter;
    bool m_lookAt = false;
    bool m_centerPinned = false;
    int m_seekMode = 0;
    bool m_movePending = false;
    double m_lastTick = -1.0;
    sKvoViewerAnimation* m_animation = nullptr;
    point3D m_defaultDirection;
    point3D m_defaultUp;
    bool m_firstGravityPass = true;
    // A viewpoint was bound since the move start was taken.
    bool m_moveStartStale = false;
};
