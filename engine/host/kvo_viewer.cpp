/*
 * Turns mouse, keyboard and wheel input into camera poses, and handles viewpoint transitions,
 * seeking, collision and gravity. Poll advances a running transition, reads the input under the
 * application's exclusive grab and passes it to HandleMouseMove or HandleKeyboard. Both end in
 * DoFly or DoExamine, which read the camera's pose, change it according to the active drag flag,
 * write it back and store it in the bound viewpoint. Time-based moves scale with the time since
 * m_lastTick, so Poll sets that value after the input and gravity steps. StartMove records the
 * pose a move begins from, and SaveCameraPos reports old and new pose to the application.
 */
#include "engine/host/kvo_viewer.h"

#include <algorithm>
#include <cmath>

#include "engine/behaviour/kvo_pick_manager.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/host/application.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/host/input_layer.h"
#include "engine/host/kvo_camera_change.h"
#include "engine/render/kvo_device.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"

namespace {
// Turn rate of a mouse drag per pixel of travel and second.
constexpr double kDragTurnRate = 0.0003978873679601047;
// Slide per pixel of travel and second.
constexpr double kDragSlideRate = 0.05;
// A quarter of pi in single precision: the keys' turn rate per second.
constexpr double kKeyTurnRate = 0.7853981256484985;
// One thousandth of pi in single precision: examine rotation per pixel.
constexpr double kExamineRate = 0.003141592502593994;
// Mouse travel under which a drag counts as no travel.
constexpr int kDeadZone = 2;
// Falling speed of walk mode, units per second (no acceleration).
constexpr double kFallSpeed = 9.8;
// Length of the downward ray of terrain following.
constexpr double kTerrainRay = 1e10;
// Length of a viewpoint transition, seconds.
constexpr double kTransitionTime = 2.0;
// The part of the way to the sought point that a seek moves.
constexpr double kSeekFraction = 0.66667;

// Holds the world lock for the scope; nothing without a world.
class WorldLock {
public:
    explicit WorldLock(CKvoWorld* world) : m_world(world)
    {
        if (m_world)
            m_world->Lock();
    }
    ~WorldLock()
    {
        if (m_world)
            m_world->Unlock();
    }
    // A copy would unlock the world a second time when it is destroyed.
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

private:
    CKvoWorld* m_world;
};

// The vector as a row vector through the rotation by angle about axis.
point3D Rotated(const point3D& v, const point3D& axis, double angle)
{
    // A zero axis defines no rotation, so the vector comes back unchanged. Straighten relies on
    // this when the camera is already upright and its cross product is zero.
    if (axis.MagSquared() == 0.0 || angle == 0.0)
        return v;
    matrix4D r;
    r.ToAxisAngle(axis, angle);
    return r * v;
}

// The unit vector of up x direction.
point3D LeftOf(const point3D& direction, const point3D& up)
{
    // For direction (0, 0, -1) and up (0, 1, 0) this gives (-1, 0, 0). Parallel inputs give the
    // zero vector, which callers must expect.
    point3D left = Cross(up, direction);
    const double mag = left.Mag();
    return mag > 0.0 ? left * (1.0 / mag) : left;
}

// The rotation of a camera pose: maps (0, 0, 1) to the direction and
// (0, 1, 0) to the up vector.
sKvoRotation PoseRotation(const point3D& direction, const point3D& up)
{
    // RunAnimation undoes this by applying the rotation to (0, 0, 1) and (0, 1, 0), so both places
    // must keep the same axis convention.
    const matrix4D frame = matrix4D::ObjectLookAt(point3D(0, 0, 0), direction, up);
    sKvoQuaternion q;
    QuaternionFromMatrix(q, matrix4(frame));
    return QuaternionToRotation(q);
}

// Multiplier that CalcSpeed applies on top of the set speed. The steps are not even: the last one
// jumps from 100 to 10000, and a value without a case leaves the speed as it is.
double UserSpeedFactor(eUserSpeed speed)
{
    switch (speed) {
    case eUserSpeed0:
        return static_cast<double>(0.01f);
    case eUserSpeed1:
        return static_cast<double>(0.1f);
    case eUserSpeed3:
        return 10.0;
    case eUserSpeed4:
        return 100.0;
    case eUserSpeed5:
        return 10000.0;
    default:
        return 1.0;
    }
}
} // namespace

// The world and the keyboard are fetched once, here, and either may be null; later code tests the
// pointers. Gravity starts on only in walk mode, the same rule that SetNavigationMode applies.
CKvoViewer::CKvoViewer(cApplication* app, eNavigationMode mode)
    : m_app(app),
      m_world(app ? app->GetWorld() : nullptr),
      m_keyboard(app && app->GetInput() ? app->GetInput()->GetKeyboard() : nullptr),
      m_mode(mode),
      m_startPosition(0, 0, 0),
      m_startDirection(0, 0, -1),
      m_startUp(0, 1, 0),
      m_viewScale(1, 1, 1),
      m_orbitCenter(0, 0, 0),
      m_gravity(mode == eNavigationModeWalk),
      m_centerOfRotation(0, 0, 0),
      m_examineCenter(0, 0, 0),
      m_defaultDirection(0, 0, -1),
      m_defaultUp(0, 1, 0)
{
}

// The transition from the camera's pose to the bound viewpoint's: two keys
// for the position and two for the orientation, eased over the duration.
struct sKvoViewerAnimation : public CKvoAllocated {
    // Null until SetAnimationTarget supplies the first target; RunAnimation does nothing while it
    // is null.
    CKvoViewpoint* viewpoint = nullptr;
    float positionKeys[2] = {0, 1};
    point3 positionValues[2];
    float orientationKeys[2] = {0, 1};
    sKvoRotation orientationValues[2];
    double startTime = 0;
    double duration = kTransitionTime;
    point3D startPosition, startDirection, startUp;
    // The end pose at full precision. The last step writes it directly, so the transition lands on
    // it without interpolation error.
    point3D targetPosition, targetDirection, targetUp;
};

// Gives back the reference that AdviseViewpointBound took on the bound viewpoint.
CKvoViewer::~CKvoViewer()
{
    EndAnimation();
    if (m_viewpoint)
        m_viewpoint->UnRef();
}

bool CKvoViewer::KeyDown(int scanCode)
{
    return m_keyboard && m_keyboard->GetKeyState(scanCode);
}

bool CKvoViewer::ShiftDown()
{
    return KeyDown(eKvoScanLeftShift) || KeyDown(eKvoScanRightShift);
}

// Needs a camera: callers test m_camera first. The camera works in single precision, the moves in
// double.
void CKvoViewer::ReadCamera(point3D& position, point3D& direction, point3D& up)
{
    position = point3D(m_camera->GetPosition());
    point3 d, u;
    m_camera->GetOrientation(&d, &u);
    direction = point3D(d);
    up = point3D(u);
}

void CKvoViewer::WriteCamera(const point3D& position, const point3D& direction, const point3D& up)
{
    m_camera->SetPosition(point3(position));
    m_camera->SetOrientation(point3(direction), point3(up));
}

// Fixes the pose and viewpoint that the next SaveCameraPos reports as the old ones. Without a
// camera the earlier start pose stays.
void CKvoViewer::StartMove()
{
    m_moveStartStale = false;
    m_startViewpoint = m_viewpoint;
    if (m_camera)
        ReadCamera(m_startPosition, m_startDirection, m_startUp);
}

void CKvoViewer::BeginNavigate(int buttons, int x, int y)
{
    m_lastPanX = m_lastPanY = 0;
    // Right wins over middle when both are down. With neither, no flag is set, and a drag moves
    // and turns the camera, or rotates it in examine mode.
    if (buttons & eKvoMouseRight)
        m_pan = true;
    else if (buttons & eKvoMouseMiddle) {
        if (m_mode == eNavigationModeExamine)
            m_zoom = true;
        else
            m_tilt = true;
    }
    StartMove();
    // Both points start equal but serve different drags: MouseFly measures from the start point,
    // MouseExamine from the last recorded one.
    m_lastX = m_startX = static_cast<float>(x);
    m_lastY = m_startY = static_cast<float>(y);
    if (CKvoDevice* device = m_app ? m_app->GetDevice() : nullptr) {
        m_windowWidth = static_cast<float>(device->Width());
        m_windowHeight = static_cast<float>(device->Height());
    }
    // The centre is chosen once per drag, after the window size is known, because the choice may
    // need a pick at the window's middle.
    if (m_mode == eNavigationModeExamine)
        ComputeExamineCenter();
}

// Clears the remembered rotation, which would otherwise keep an examine view spinning in the next
// drag. The change is reported only if the mouse left the dead zone; after a grab taken for keys
// alone nothing is pending, as HandleKeyboard has already reported each step.
void CKvoViewer::EndNavigate()
{
    m_lastX = m_lastY = -1;
    m_lastPanX = m_lastPanY = m_lastRotX = m_lastRotY = 0;
    m_pan = m_tilt = m_zoom = m_orbit = false;
    if (m_movePending)
        SaveCameraPos();
    m_movePending = false;
}

// The meaning of the four amounts depends on the drag flag. Panning takes d1 along left and d2
// along up; tilting takes d4 as pitch and d3 as reversed roll; with no flag set, d2 moves forward
// and d3 turns.
void CKvoViewer::DoFly(double d1, double d2, double d3, double d4)
{
    if (!m_camera)
        return;
    WorldLock lock(m_world);
    point3D position, direction, up;
    ReadCamera(position, direction, up);
    const point3D old = position;
    if (m_pan)
        DoCameraPan(position, direction, up, d1, d2);
    else if (m_tilt)
        DoCameraTilt(position, direction, up, d4, -d3);
    else if (m_orbit)
        DoCameraOrbit(position, direction, up, d4, d3);
    else
        DoCameraMove(position, direction, up, d2, d3);
    // Walk and fly moves keep out of the collision geometry; examine moves
    // (the wheel's zoom) pass through it.
    const bool colliding = m_collide && (m_mode == eNavigationModeWalk || m_mode == eNavigationModeFly);
    // A pure turn leaves the position alone and needs no collision test.
    if (colliding && (std::fabs(position.x - old.x) >= 0.001 || std::fabs(position.y - old.y) >= 0.001 ||
                      std::fabs(position.z - old.z) >= 0.001))
        DoCollide(old, position, direction, up);
    WriteCamera(position, direction, up);
    SetViewpointUserOffsets(position, direction, up);
}

// Steps along the view direction, then turns about the world's y axis rather than the camera's up,
// so a turn keeps the pitch. From (0, 0, 10) looking along (0, 0, -1), a forward amount of 2 leads
// to (0, 0, 8).
void CKvoViewer::DoCameraMove(point3D& position, point3D& direction, point3D& up, double forward, double turn)
{
    const matrix4D frame = matrix4D::ObjectLookAt(position, position + direction, up);
    position = frame * point3D(0, 0, forward);
    direction = Rotated(direction, point3D(0, 1, 0), turn);
    up = Rotated(up, point3D(0, 1, 0), turn);
}

void CKvoViewer::DoCameraTilt(const point3D&, point3D& direction, point3D& up, double pitch, double roll)
{
    // Taken before the roll, so the pitch turns about the left axis of the pose as it came in.
    const point3D left = LeftOf(direction, up);
    const point3D axis = direction;
    direction = Rotated(direction, axis, roll);
    up = Rotated(up, axis, roll);
    direction = Rotated(direction, left, pitch);
    up = Rotated(up, left, pitch);
}

void CKvoViewer::DoCameraPan(point3D& position, const point3D& direction, const point3D& up, double a, double b)
{
    const point3D left = LeftOf(direction, up);
    point3D d = direction;
    if (d.MagSquared() > 0.0)
        d.Normalize();
    // Removes the part of up that lies along the view, so the slide stays in the picture plane
    // even if the two vectors are not perpendicular.
    point3D u = up - d * Dot(up, d);
    if (u.MagSquared() > 0.0)
        u.Normalize();
    position += left * a;
    position += u * b;
}

namespace {
// Rotation of the camera about a centre: by b about up, then by a about left.
void RotateAbout(const point3D& centre, point3D& position, point3D& direction, point3D& up, double a, double b)
{
    direction.Normalize();
    up.Normalize();
    const point3D left = LeftOf(direction, up);
    matrix4D byUp, byLeft;
    byUp.ToAxisAngle(up, b);
    // Looking straight along the up vector leaves no left axis, so x stands in for it.
    byLeft.ToAxisAngle(left.MagSquared() > 0.0 ? left : point3D(1, 0, 0), a);
    const matrix4D m = byUp * byLeft;
    // Normalising again after each step keeps rounding errors from building up over a long drag.
    direction = (m * direction).Normalized();
    up = (m * up).Normalized();
    // Position and orientation turn by the same matrix, so the distance to the centre stays the
    // same and the centre keeps its place in the view. A centre equal to the position turns the
    // camera on the spot.
    position = centre + m * (position - centre);
}
} // namespace

void CKvoViewer::DoWorldRotate(point3D& position, point3D& direction, point3D& up, double a, double b)
{
    point3D centre(m_examineCenter);
    if (std::fabs(centre.x) < 1e-6)
        centre.x = 0;
    if (std::fabs(centre.y) < 1e-6)
        centre.y = 0;
    if (std::fabs(centre.z) < 1e-6)
        centre.z = 0;
    RotateAbout(centre, position, direction, up, a, b);
}

void CKvoViewer::DoCameraOrbit(point3D& position, point3D& direction, point3D& up, double a, double b)
{
    RotateAbout(m_orbitCenter, position, direction, up, a, b);
}

// Replaces the end point when the way is blocked: what remains of the move after the hit loses its
// part along the normal and continues along the surface. Going from the origin to (3, 0, -4) with
// a hit at (1.5, 0, -2) and normal (0, 0, 1), the rest is (1.5, 0, -2), the slide (1.5, 0, 0) and
// the new end (3, 0, -2).
void CKvoViewer::DoCollide(const point3D& from, point3D& to, point3D&, point3D&)
{
    point3D hit, normal;
    if (!TestCollision(from, to, m_collisionRadius, hit, normal))
        return;
    if (normal.MagSquared() > 0.0)
        normal.Normalize();
    const point3D rest = to - hit;
    const point3D slide = rest - normal * Dot(rest, normal);
    // A head-on hit leaves almost no slide, and the camera then stops at the hit.
    if (slide.Mag() > 0.00001) {
        // One slide along the surface; a second surface in its way stops it.
        const point3D candidate = hit + slide;
        point3D hit2, normal2;
        to = TestCollision(hit, candidate, m_collisionRadius, hit2, normal2) ? hit2 : candidate;
    } else
        to = hit;
}

// Lets the camera fall to its height above the terrain, or lifts it over a step. Down comes from
// the bound viewpoint's default up, not from the camera, so looking around or rolling does not
// change the direction of the fall. Without terrain below, the position stays.
void CKvoViewer::ApplyGravity()
{
    if (!m_camera)
        return;
    WorldLock lock(m_world);
    const point3D start(m_camera->GetPosition());
    point3D direction, up;
    GetViewpointDefaultOrientation(direction, up);
    point3D end = start;
    DoCameraPan(end, direction, up, 0, -kTerrainRay);
    point3D down = end - start;
    if (down.MagSquared() > 0.0)
        down.Normalize();
    const double fall = GetElapsedTime() * kFallSpeed;
    const double height = m_avatarHeight;
    point3D position = start;
    point3D hit;
    if (down.MagSquared() > 0.0 && TestTerrain(start, end, m_collisionRadius, hit)) {
        const double d = Dot(hit - start, down);
        // With height 1.6 and 0.1 seconds elapsed, the fall is 0.98. Ground at distance 5 leaves
        // 4.02, so the camera falls freely; ground at 2 would leave 1.02, so it is set at exactly
        // 1.6. Ground closer than the height lifts the camera only by up to the maximum step,
        // except on the first pass after ChangeCamera was given a viewpoint, when a larger lift is
        // allowed.
        if (d >= height) {
            const point3D next = start + down * fall;
            position = Dot(hit - next, down) >= height ? next : hit - down * height;
        } else if (height - d <= m_maxStepHeight || (m_firstGravityPass && d > 0.0))
            position = hit - down * height;
    }
    m_firstGravityPass = false;
    m_camera->SetPosition(point3(position));
    point3D cameraDirection, cameraUp;
    GetCameraOrientation(cameraDirection, cameraUp);
    SetViewpointUserOffsets(position, cameraDirection, cameraUp);
}

// On false, hit and normal keep their old values, so callers must test the result before using
// them.
bool CKvoViewer::TestCollision(const point3D& from, const point3D& to, double radius, point3D& hit, point3D& normal)
{
    if (!m_world)
        return false;
    point3 h(0, 0, 0), n(0, 0, 0);
    if (!m_world->TestCollision(point3(from), point3(to), static_cast<float>(radius), &h, &n))
        return false;
    hit = point3D(h);
    normal = point3D(n);
    return true;
}

bool CKvoViewer::TestTerrain(const point3D& from, const point3D& to, double radius, point3D& hit)
{
    if (!m_world)
        return false;
    point3 h(0, 0, 0);
    if (!m_world->TestTerrain(point3(from), point3(to), static_cast<float>(radius), &h))
        return false;
    // The world answers where the swept sphere's centre stops; the terrain
    // lies one radius further along the ray.
    point3D along = to - from;
    if (along.MagSquared() > 0.0)
        along.Normalize();
    // With radius 0.25 and a ray straight down onto ground at y 0, the world answers y 0.25 and
    // this gives 0. ApplyGravity therefore measures its height from the ground itself.
    hit = point3D(h) + along * radius;
    return true;
}

// Examine counterpart of DoFly, without a collision test. Depending on the flag it pans by tx and
// ty, zooms by ty, or circles the examine centre by rx about up and ry about left.
void CKvoViewer::DoExamine(double tx, double ty, double rx, double ry)
{
    if (!m_camera)
        return;
    WorldLock lock(m_world);
    point3D position, direction, up;
    ReadCamera(position, direction, up);
    if (m_pan)
        DoCameraPan(position, direction, up, -tx, -ty);
    else if (m_zoom)
        DoCameraMove(position, direction, up, ty, 0);
    else
        DoWorldRotate(position, direction, up, ry, rx);
    WriteCamera(position, direction, up);
    SetViewpointUserOffsets(position, direction, up);
}

// Acts like a joystick: the offset is taken from where the drag began, so holding the mouse still
// away from that point keeps the camera moving, faster the further it is. An offset of 100 pixels
// over 0.02 seconds gives a slide of 0.1 before speed is applied. The dead zone holds back the
// slide but not the turn.
void CKvoViewer::MouseFly(int x, int y)
{
    const int dx = static_cast<int>(static_cast<float>(x) - m_startX);
    const int dy = static_cast<int>(m_startY - static_cast<float>(y));
    const double k = GetElapsedTime();
    const double slideX = std::abs(dx) < kDeadZone ? 0.0 : dx * k * kDragSlideRate;
    const double slideY = std::abs(dy) < kDeadZone ? 0.0 : dy * k * kDragSlideRate;
    point3D s = CalcSpeed();
    double f = 1.0;
    if (ShiftDown()) {
        s *= 2.0;
        f = 2.0;
    }
    DoFly(s.x * slideX, s.z * slideY, f * dx * k * kDragTurnRate, -f * dy * k * kDragTurnRate);
    m_lastPanX = slideX;
    m_lastPanY = slideY;
    m_lastRotX = dx * k * kDragTurnRate;
    m_lastRotY = -dy * k * kDragTurnRate;
}

// Works on travel since the last recorded point, not on elapsed time: 100 pixels rotate by about
// 0.314 radians. A resting mouse repeats the last rotation, so the view keeps spinning while the
// button is held.
void CKvoViewer::MouseExamine(int x, int y)
{
    int dx = static_cast<int>(static_cast<float>(x) - m_lastX);
    int dy = static_cast<int>(static_cast<float>(y) - m_lastY);
    if (std::abs(dx) < kDeadZone)
        dx = 0;
    if (std::abs(dy) < kDeadZone)
        dy = 0;
    double rx = dx * kExamineRate;
    double ry = dy * kExamineRate;
    // Only a rotation with neither new travel nor a remembered spin can stop here; panning and
    // zooming go on.
    if (!m_pan && !m_zoom && rx == 0.0 && ry == 0.0 && m_lastRotX == 0.0 && m_lastRotY == 0.0)
        return;
    const point3D s = CalcSpeed();
    const double radius = m_world ? m_world->GetRadius() : 0.0;
    // Scaled by the world's radius so that large and small worlds pan at a similar apparent rate:
    // radius 50, 10 pixels and speed 1 give 0.5. Without a world the amount is zero.
    double tx = radius * dx * s.x * 0.001;
    double ty = -(radius * dy * s.y * 0.001);
    if (rx == 0.0)
        rx = m_lastRotX;
    if (ry == 0.0)
        ry = m_lastRotY;
    if (tx == 0.0)
        tx = m_lastPanX;
    if (ty == 0.0)
        ty = m_lastPanY;
    DoExamine(tx, ty, rx, ry);
    m_lastRotX = rx;
    m_lastRotY = ry;
}

// Applies one time-scaled step for one key. The arrows circle the centre in examine mode and
// otherwise turn or move; Shift doubles both speed and turn rate.
void CKvoViewer::HandleKeyboard(int key)
{
    if (m_moveStartStale)
        StartMove();
    const double k = GetElapsedTime();
    point3D s = CalcSpeed();
    double r = kKeyTurnRate;
    if (ShiftDown()) {
        s *= 2.0;
        r *= 2.0;
    }
    const bool examine = m_mode == eNavigationModeExamine;
    switch (key) {
    case eKvoScanLeft:
        examine ? DoExamine(0, 0, -r * k, 0) : DoFly(0, 0, -r * k, 0);
        m_movedSinceBind = true;
        break;
    case eKvoScanRight:
        examine ? DoExamine(0, 0, r * k, 0) : DoFly(0, 0, r * k, 0);
        m_movedSinceBind = true;
        break;
    case eKvoScanUp:
        examine ? DoExamine(0, 0, 0, -r * k) : DoFly(0, s.z * k, 0, 0);
        m_movedSinceBind = true;
        break;
    case eKvoScanDown:
        examine ? DoExamine(0, 0, 0, r * k) : DoFly(0, -s.z * k, 0, 0);
        m_movedSinceBind = true;
        break;
    default:
        break;
    }
    // Each step is reported separately, and its end becomes the start of the next.
    SaveCameraPos();
}

// Returns the first pressed key in the order left, right, up, down, or -1. Only one key acts at a
// time, so Left and Up together just turn.
int CKvoViewer::PollNavKey()
{
    for (int key : {eKvoScanLeft, eKvoScanRight, eKvoScanUp, eKvoScanDown})
        if (KeyDown(key))
            return key;
    return -1;
}

point3D CKvoViewer::CalcSpeed()
{
    const double factor = UserSpeedFactor(m_userSpeed);
    return point3D(m_speed * m_viewScale.x * factor, m_speed * m_viewScale.y * factor,
                   m_speed * m_viewScale.z * factor);
}

void CKvoViewer::GetFrustumCenter(point3D& out)
{
    out = m_camera ? point3D(m_camera->GetFrustum().GetCenter()) : point3D(0, 0, 0);
}

double CKvoViewer::GetTickCount()
{
    CKvoTime* clock = m_app ? m_app->GetClock() : nullptr;
    return clock ? clock->GetCurrentTime() : 0.0;
}

// Time since the end of the last Poll that reached its last line.
double CKvoViewer::GetElapsedTime()
{
    return GetTickCount() - m_lastTick;
}

// Works from the world's first current pick hit rather than from the coordinates passed in, and
// does nothing without a hit. From z 10 towards a point at z 1 the camera stops at about z 4. With
// Shift it stays in place and only the examine centre changes.
void CKvoViewer::SeekTo(int, int)
{
    if (!m_camera || !m_world)
        return;
    {
        WorldLock lock(m_world);
        CKvoPickManager* picks = m_world->GetPickManager();
        if (!picks || picks->GetHits().empty())
            return;
        const point3D target(picks->GetHits().front().point);
        StartMove();
        point3D position = m_startPosition;
        if (!ShiftDown()) {
            position = position + (target - position) * kSeekFraction;
            m_camera->SetPosition(point3(position));
        }
        SetViewpointUserOffsets(position, m_startDirection, m_startUp);
        m_examineCenter = point3(target);
        // ComputeExamineCenter keeps a pinned centre for as long as its frustum test accepts it.
        m_centerPinned = true;
    }
    // Runs after the lock's scope has ended, so the application is not called with this lock held.
    SaveCameraPos();
}

// Reports the step from the recorded start pose to the camera's present one, then restarts from
// there, so successive reports join up without gaps.
void CKvoViewer::SaveCameraPos()
{
    if (!m_camera)
        return;
    sKvoCameraChange change;
    change.viewpoint = m_startViewpoint;
    change.oldPosition = m_startPosition;
    change.oldDirection = m_startDirection;
    change.oldUp = m_startUp;
    ReadCamera(change.newPosition, change.newDirection, change.newUp);
    if (m_app)
        m_app->AdviseCameraChange(&change);
    StartMove();
}

void CKvoViewer::SetViewpointUserOffsets(const point3D& position, const point3D& direction, const point3D& up)
{
    if (m_viewpoint)
        m_viewpoint->SaveUserOffsets(point3(position), point3(direction), point3(up));
}

void CKvoViewer::GetViewpointDefaultOrientation(point3D& direction, point3D& up)
{
    if (!m_viewpoint) {
        direction = point3D(0, 0, -1);
        up = point3D(0, 1, 0);
        return;
    }
    const matrix4D& frame = m_viewpoint->GetWorldMatrixD();
    // Subtracting the transformed origin removes the frame's translation and leaves directions. A
    // scaled frame can give lengths other than 1, so users must normalise.
    const point3D origin = frame * point3D(0, 0, 0);
    direction = frame * point3D(0, 0, -1) - origin;
    up = frame * point3D(0, 1, 0) - origin;
}

// Tries candidates in order: a pinned centre, then the centre of rotation or the world's object
// centre, each kept if the frustum classifies it as 0. After these come the world's centre if its
// box is not outside the frustum, the point picked at the window's middle, and last the camera's
// own position.
void CKvoViewer::ComputeExamineCenter()
{
    if (!m_camera || !m_world)
        return;
    const CKvoFrustum& frustum = m_camera->GetFrustum();
    if (m_centerPinned) {
        if (frustum.ClassifyPoint(m_examineCenter) == 0)
            return;
        m_centerPinned = false;
    }
    point3 candidate(m_centerOfRotation);
    if (!m_lookAt)
        m_world->GetObjectCenter(&candidate);
    m_examineCenter = candidate;
    if (frustum.ClassifyPoint(m_examineCenter) == 0)
        return;
    point3 picked(0, 0, 0);
    CKvoDrawable* drawable = nullptr;
    const bool hit = m_world->TestPick(static_cast<int>(m_windowWidth * 0.5f),
                                       static_cast<int>(m_windowHeight * 0.5f), &picked, &drawable);
    CKvoBoundingBox box;
    m_world->GetBoundingBox(&box);
    if (!frustum.IsBoxOutside(box)) {
        m_world->GetCenter(&m_examineCenter);
        return;
    }
    if (hit)
        m_examineCenter = picked;
    else
        m_examineCenter = m_camera->GetPosition();
}

bool CKvoViewer::Animating()
{
    return m_animation != nullptr;
}

// Captures the pose before the new viewpoint moves the camera. A transition already under way is
// kept.
void CKvoViewer::SetupAnimation()
{
    if (m_animation || !m_camera)
        return;
    auto* animation = new sKvoViewerAnimation;
    {
        WorldLock lock(m_world);
        ReadCamera(animation->startPosition, animation->startDirection, animation->startUp);
    }
    m_animation = animation;
}

// Returns false when no transition exists, and the pose is then not taken over.
bool CKvoViewer::SetAnimationTarget(const point3D& position, const point3D& direction, const point3D& up)
{
    sKvoViewerAnimation* a = m_animation;
    if (!a)
        return false;
    const bool first = !a->viewpoint;
    // The clock starts with the first target rather than with the bind, so time spent between the
    // two does not shorten the transition.
    if (first) {
        a->viewpoint = m_viewpoint;
        a->startTime = GetTickCount();
        a->positionValues[0] = point3(a->startPosition);
        a->orientationValues[0] = PoseRotation(a->startDirection, a->startUp);
    }
    // A target that moves during the transition is followed: only the end
    // keys change, the start time stays.
    a->targetPosition = position;
    a->targetDirection = direction;
    a->targetUp = up;
    a->positionValues[1] = point3(position);
    a->orientationValues[1] = PoseRotation(direction, up);
    return true;
}

void CKvoViewer::RunAnimation()
{
    sKvoViewerAnimation* a = m_animation;
    if (!a || !a->viewpoint || !m_camera)
        return;
    // Eases in and out with two parabolas that meet at the middle: a quarter of the time covers
    // 0.125 of the way, half covers 0.5 and three quarters cover 0.875.
    const double t = (GetTickCount() - a->startTime) / a->duration;
    double e = t;
    if (t < 1.0)
        e = t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    const bool finished = e < 0.0 || t >= 1.0;
    point3D position = a->targetPosition, direction = a->targetDirection, up = a->targetUp;
    if (!finished) {
        const point3D p0(a->positionValues[0]), p1(a->positionValues[1]);
        position = p0 + (p1 - p0) * e;
        const sKvoRotation& r0 = a->orientationValues[0];
        const sKvoRotation& r1 = a->orientationValues[1];
        sKvoRotation r = r0;
        // Nearly equal axes with the same angle need no interpolation, so the start rotation is
        // used as it is.
        if (!(std::fabs(r0.x - r1.x) < 0.001f && std::fabs(r0.y - r1.y) < 0.001f && std::fabs(r0.z - r1.z) < 0.001f &&
              r0.angle == r1.angle)) {
            sKvoQuaternion q0, q1, q;
            QuaternionFromAxisAngle(q0, r0.x, r0.y, r0.z, r0.angle);
            QuaternionFromAxisAngle(q1, r1.x, r1.y, r1.z, r1.angle);
            SlerpQuaternion(static_cast<float>(e), q0, q1, q);
            r = QuaternionToRotation(q);
        }
        const matrix4D m = matrix4D::AxisAngle(point3D(r.x, r.y, r.z), static_cast<double>(r.angle));
        direction = m * point3D(0, 0, 1);
        up = m * point3D(0, 1, 0);
    }
    {
        WorldLock lock(m_world);
        WriteCamera(position, direction, up);
    }
    if (finished) {
        // Ended before the restore, so Animating is already false while the viewpoint runs it. The
        // local pointer is dangling from here on.
        EndAnimation();
        if (m_viewpoint)
            m_viewpoint->Restore();
    }
}

void CKvoViewer::EndAnimation()
{
    delete m_animation;
    m_animation = nullptr;
}

// A transition advances even when navigation is off. Input is skipped while another object holds
// the grab, but gravity still runs.
void CKvoViewer::Poll(bool mouse, bool keys)
{
    if (Animating())
        RunAnimation();
    if (m_mode == eNavigationModeNone)
        return;
    CKvoObject* grab = m_app ? m_app->GetExclusiveGrab() : nullptr;
    if (m_app && (!grab || grab == this)) {
        const bool holding = grab == this;
        int key = -1;
        if (keys && m_app->HasFocus())
            key = PollNavKey();
        int x = 0, y = 0, buttons = 0;
        m_app->GetMouseInfo(&x, &y, &buttons);
        if (m_seekMode && KeyDown(eKvoScanEscape))
            SetSeekMode(0);
        // The grab outlives the mouse buttons while a navigation key is down, and is released only
        // when neither is in use.
        if (holding) {
            if (mouse && buttons)
                HandleMouseMove(x, y);
            else if (key == -1) {
                m_app->ReleaseExclusiveGrab();
                EndNavigate();
            }
        } else if (buttons && m_seekMode) {
            SeekTo(x, y);
            // Only the lowest bit is cleared: a mode of 1 ends after one seek, while 3 becomes 2
            // and seeking stays on.
            SetSeekMode(m_seekMode & ~1);
        } else if (buttons && mouse) {
            m_app->SetExclusiveGrab(this);
            BeginNavigate(buttons, x, y);
        } else if (!buttons && key != -1 && keys) {
            m_app->SetExclusiveGrab(this);
        }
        if (key != -1)
            HandleKeyboard(key);
    }
    // A freshly bound viewpoint may hover above the ground; the camera does not fall until the
    // user has moved.
    if (m_gravity && m_movedSinceBind)
        ApplyGravity();
    m_lastTick = GetTickCount();
}

void CKvoViewer::HandleMouseMove(int x, int y)
{
    if (m_mode == eNavigationModeWalk || m_mode == eNavigationModeFly)
        MouseFly(x, y);
    else if (m_mode == eNavigationModeExamine)
        MouseExamine(x, y);
    // The last point advances only after enough travel, so slow movement adds up: two polls of one
    // pixel each count as two. It must follow MouseExamine, which needs the previous point.
    if (std::fabs(static_cast<float>(x) - m_lastX) >= kDeadZone ||
        std::fabs(static_cast<float>(y) - m_lastY) >= kDeadZone) {
        m_movedSinceBind = true;
        m_movePending = true;
        m_lastX = static_cast<float>(x);
        m_lastY = static_cast<float>(y);
    }
}

// The step depends on the world's radius, not on time: radius 100 and delta 1 move 1.25 units at
// speed 1. The move is forward in examine mode too and is reported at once.
void CKvoViewer::HandleZScroll(double delta, bool fast, bool)
{
    if (m_mode == eNavigationModeNone)
        return;
    if (m_moveStartStale)
        StartMove();
    const double radius = m_world ? m_world->GetRadius() : 0.0;
    const double m = radius * delta * 0.0125;
    point3D s = CalcSpeed();
    if (fast)
        s *= 2.0;
    DoFly(0, s.z * m, 0, 0);
    SaveCameraPos();
}

void CKvoViewer::ChangeCamera(CKvoViewpoint* viewpoint, const point3D& position, const point3D& direction,
                              const point3D& up, bool advise)
{
    if (!m_camera)
        return;
    {
        WorldLock lock(m_world);
        WriteCamera(position, direction, up);
        if (viewpoint) {
            m_firstGravityPass = true;
            if (m_world)
                m_world->BindToViewpoint(viewpoint);
            // The pose is placed at once: a transition that the bind began
            // would end on the viewpoint's own pose, not on this one.
            EndAnimation();
        }
        // Has to follow the bind, since it writes to m_viewpoint, which AdviseViewpointBound
        // replaces.
        SetViewpointUserOffsets(position, direction, up);
    }
    // The report needs the old start pose, so it comes before the lines below overwrite it.
    if (advise) {
        sKvoCameraChange change;
        change.viewpoint = m_startViewpoint;
        change.oldPosition = m_startPosition;
        change.oldDirection = m_startDirection;
        change.oldUp = m_startUp;
        change.newPosition = position;
        change.newDirection = direction;
        change.newUp = up;
        if (m_app)
            m_app->AdviseCameraChange(&change);
    }
    m_moveStartStale = false;
    m_startViewpoint = viewpoint;
    m_startPosition = position;
    m_startDirection = direction;
    m_startUp = up;
}

// Borrows the pan flag for a single DoFly call on x and y. A positive z amount moves backwards,
// against the view direction. The change is not reported here.
void CKvoViewer::Move(eKvoViewerNavAxis axis, int amount)
{
    const double k = GetElapsedTime();
    const point3D s = CalcSpeed();
    switch (axis) {
    case eKvoViewerNavAxisX:
        m_pan = true;
        DoFly(amount * s.z * k, 0, 0, 0);
        m_pan = false;
        break;
    case eKvoViewerNavAxisY:
        m_pan = true;
        DoFly(0, amount * s.z * k, 0, 0);
        m_pan = false;
        break;
    case eKvoViewerNavAxisZ:
        DoFly(0, -amount * s.z * k, 0, 0);
        break;
    default:
        break;
    }
}

// The tilt flag makes DoFly read the amounts as pitch for x and roll for z; y uses its ordinary
// turn.
void CKvoViewer::Rotate(eKvoViewerNavAxis axis, int amount)
{
    const double k = GetElapsedTime();
    switch (axis) {
    case eKvoViewerNavAxisX:
        m_tilt = true;
        DoFly(0, 0, 0, amount * k);
        m_tilt = false;
        break;
    case eKvoViewerNavAxisY:
        DoFly(0, 0, amount * kKeyTurnRate * k, 0);
        break;
    case eKvoViewerNavAxisZ:
        m_tilt = true;
        DoFly(0, 0, amount * k, 0);
        m_tilt = false;
        break;
    default:
        break;
    }
}

// Circles the current examine centre in whichever mode is set, without choosing a new centre. The
// z axis has no effect.
void CKvoViewer::Orbit(eKvoViewerNavAxis axis, int amount)
{
    const double k = GetElapsedTime();
    if (axis == eKvoViewerNavAxisX)
        DoExamine(0, 0, 0, amount * kKeyTurnRate * k);
    else if (axis == eKvoViewerNavAxisY)
        DoExamine(0, 0, amount * kKeyTurnRate * k, 0);
}

void CKvoViewer::AdviseViewpointBound(CKvoViewpoint* viewpoint)
{
    if (!viewpoint)
        return;
    CKvoViewpoint* previous = m_viewpoint;
    // Taken before the previous reference is released, so binding the same viewpoint again cannot
    // drop its last reference.
    viewpoint->Ref();
    m_viewpoint = viewpoint;
    // The first viewpoint has no predecessor to come from and so gets no transition; neither does
    // binding the same one again.
    if (previous && previous != viewpoint && AnimateTransitions() && viewpoint->GetJump())
        SetupAnimation();
    if (previous)
        previous->UnRef();
    m_movedSinceBind = false;
    m_centerPinned = false;
    GetViewpointDefaultOrientation(m_defaultDirection, m_defaultUp);
    // The new viewpoint places the camera after this: the next move starts
    // from where it put it, not from the pose before the bind.
    m_moveStartStale = true;
}

cApplication* CKvoViewer::GetApplication()
{
    return m_app;
}

CKvoWorld* CKvoViewer::GetWorld()
{
    return m_world;
}

// Keeps the pointer without taking a reference, so the camera must outlive its use here. The start
// pose is read again so that the next report does not begin at the old camera's pose.
void CKvoViewer::SetCamera(CKvoCamera* camera)
{
    m_camera = camera;
    StartMove();
}

CKvoCamera* CKvoViewer::GetCamera()
{
    return m_camera;
}

void CKvoViewer::SetNavigationMode(eNavigationMode mode)
{
    m_mode = mode;
    m_gravity = mode == eNavigationModeWalk;
    if (m_app)
        m_app->AdviseNavigationModeChange(mode);
}

eNavigationMode CKvoViewer::GetNavigationMode()
{
    return m_mode;
}

void CKvoViewer::SetTransitionMode(eNavigationTransitionMode mode)
{
    m_transitionMode = mode;
}

eNavigationTransitionMode CKvoViewer::GetTransitionMode()
{
    return m_transitionMode;
}

// Both modes lead to the same eased motion, as RunAnimation does not look at the mode.
bool CKvoViewer::AnimateTransitions()
{
    return m_transitionMode == eNavigationTransitionAnimate || m_transitionMode == eNavigationTransitionLinear;
}

void CKvoViewer::SetSpeed(double speed)
{
    m_speed = speed;
}

double CKvoViewer::GetSpeed()
{
    return m_speed;
}

void CKvoViewer::SetViewScale(point3D scale)
{
    m_viewScale = scale;
}

point3D CKvoViewer::GetViewScale()
{
    return m_viewScale;
}

void CKvoViewer::SetCollide(bool collide)
{
    m_collide = collide;
}

bool CKvoViewer::GetCollide()
{
    return m_collide;
}

// Shared by the collision test of moves and the terrain test of gravity.
void CKvoViewer::SetCollisionRadius(double radius)
{
    m_collisionRadius = radius;
}

double CKvoViewer::GetCollisionRadius()
{
    return m_collisionRadius;
}

void CKvoViewer::SetAvatarHeight(double height)
{
    m_avatarHeight = height;
}

double CKvoViewer::GetAvatarHeight()
{
    return m_avatarHeight;
}

void CKvoViewer::SetMaxStepHeight(double height)
{
    m_maxStepHeight = height;
}

double CKvoViewer::GetMaxStepHeight()
{
    return m_maxStepHeight;
}

// Changes under 0.001 on all three axes are ignored, but the comparison is with the last accepted
// centre, so they add up: of two steps of 0.0006 the second is accepted.
void CKvoViewer::SetCenterOfRotation(point3D centre)
{
    if (std::fabs(centre.x - m_centerOfRotation.x) < 0.001 && std::fabs(centre.y - m_centerOfRotation.y) < 0.001 &&
        std::fabs(centre.z - m_centerOfRotation.z) < 0.001)
        return;
    m_centerOfRotation = centre;
    if (m_lookAt)
        m_examineCenter = point3(centre);
}

// Unpinning lets the next examine drag choose its centre again; the present one stays until then.
void CKvoViewer::SetLookAt(bool on)
{
    m_lookAt = on;
    m_centerPinned = false;
}

void CKvoViewer::SetSeekMode(int bits)
{
    m_seekMode = bits;
    WorldLock lock(m_world);
    if (m_world)
        m_world->SetSeekMode(bits != 0);
}

void CKvoViewer::SetUserSpeed(eUserSpeed speed)
{
    m_userSpeed = speed;
}

// Turns the whole camera by the smallest rotation that brings its up vector onto the viewpoint's
// default up. For up (1, 0, 0) and wanted (0, 1, 0) that is a quarter turn about (0, 0, 1).
void CKvoViewer::Straighten()
{
    if (!m_camera)
        return;
    {
        WorldLock lock(m_world);
        StartMove();
        point3D direction = m_startDirection, up = m_startUp;
        point3D defaultDirection, wanted;
        GetViewpointDefaultOrientation(defaultDirection, wanted);
        if (wanted.MagSquared() > 0.0)
            wanted.Normalize();
        point3D current = up;
        if (current.MagSquared() > 0.0)
            current.Normalize();
        // Rounding can push the product of two unit vectors slightly past 1, for which acos would
        // return NaN.
        const double cosine = std::clamp(Dot(current, wanted), -1.0, 1.0);
        const double angle = std::acos(cosine);
        point3D axis = Cross(current, wanted);
        // Upside down the cross product vanishes: turn about the right.
        if (axis.MagSquared() < 1e-18 && cosine < 0.0)
            axis = Cross(direction, up);
        direction = Rotated(direction, axis, angle);
        up = Rotated(up, axis, angle);
        m_camera->SetOrientation(point3(direction), point3(up));
        // StartMove has just read m_startPosition, so it is still the camera's present position.
        SetViewpointUserOffsets(m_startPosition, direction, up);
    }
    SaveCameraPos();
}

// Without a camera both outputs keep their values, so callers should test for one first, as
// ApplyGravity does.
void CKvoViewer::GetCameraOrientation(point3D& direction, point3D& up)
{
    if (!m_camera)
        return;
    point3 d, u;
    m_camera->GetOrientation(&d, &u);
    direction = point3D(d);
    up = point3D(u);
}
