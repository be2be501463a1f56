/*
 * Keeps a camera pose in double precision, turns it into a camera-to-world matrix, and feeds a
 * device the light, view and projection derived from it. Pose setters rebuild the matrix at once,
 * while lens and light changes reach the device only at the next SetToDevice. SetProjectionMatrix
 * also refreshes the frustum, and in perspective it stores the projection that GetPickRay later
 * reads, so picking follows the last projection sent.
 */
#include "engine/render/kvo_camera.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_viewport.h"

namespace {

// The default field of view: the double whose high word is 0x3FE921FB and
// whose low word is 0 (pi / 4 cut to single-precision accuracy).
double DefaultFieldOfView()
{
    std::uint64_t bits = std::uint64_t(0x3FE921FBu) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A zero vector comes back unchanged, which avoids dividing by zero.
point3D Normalized(const point3D& v)
{
    point3D r = v;
    double len = r.Mag();
    if (len > 0)
        r /= len;
    return r;
}

// The viewport size of the device, or false when there is none usable.
bool ViewportSize(CKvoDevice* device, double* w, double* h)
{
    CKvoViewport* viewport = device ? device->GetViewport() : nullptr;
    if (!viewport)
        return false;
    *w = viewport->Width();
    *h = viewport->Height();
    // Callers divide by both sizes, so anything under one pixel counts as unusable.
    return *w >= 1 && *h >= 1;
}

} // namespace

CKvoCamera::CKvoCamera(cApplication* app, int lightIndex, bool headlightOn)
    : m_fieldOfView(DefaultFieldOfView()),
      m_position(0, 0, 0),
      m_direction(0, 0, 1),
      m_up(0, 1, 0),
      m_headlightOn(headlightOn),
      m_lightIndex(lightIndex)
{
    m_matrix.MakeIdent();
    m_projection.MakeIdent();
    // Without an application or graphics object the headlight stays null, and SetToDevice then
    // skips the light steps.
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (graphics)
        m_headlight = graphics->CreateLight(eKvoLightDirectional);
    if (m_headlight) {
        LoadHeadlight();
        m_headlight->SetSpecular(&color4::White);
    }
}

CKvoCamera::~CKvoCamera()
{
    delete m_headlight;
}

// Needs a non-null headlight; both callers test it first. An unlit headlight is loaded with black
// diffuse as well as being disabled on the device.
void CKvoCamera::LoadHeadlight()
{
    point3 direction(m_direction), position(m_position);
    m_headlight->SetDirection(&direction);
    m_headlight->SetPosition(&position);
    m_headlight->SetDiffuse(m_headlightOn ? &color4::White : &color4::Black);
    m_headlight->SetAmbient(&color4::Black);
}

void CKvoCamera::UpdateMatrix()
{
    if (m_orthographic) {
        // This overwrites the stored pose, so leaving orthographic mode later does not bring the
        // earlier position or orientation back.
        m_position = point3D(0, 0, 0);
        m_direction = point3D(0, 0, 1);
        m_up = point3D(0, 1, 0);
    }
    point3D target = m_position;
    target += m_direction;
    m_matrix.ToObjectLookAt(m_position, target, m_up);
}

void CKvoCamera::SetToDevice(CKvoDevice* device)
{
    if (!device)
        return;
    if (m_headlight) {
        LoadHeadlight();
        device->SetLight(m_lightIndex, m_headlight);
        // The values are loaded before the switch. The device drops a request to turn a light on
        // once its limit of active lights is reached.
        device->EnableLight(m_lightIndex, m_headlightOn);
    }
    // The inverse is computed in doubles and narrowed only afterwards, which limits rounding when
    // the camera is far from the origin.
    double inverse[16];
    InvertMatrix4D(inverse, m_matrix);
    matrix4 view;
    for (int n = 0; n < 16; ++n)
        view.m[n] = static_cast<float>(inverse[n]);
    device->SetViewMatrix(&view);
    SetProjectionMatrix(device);
}

void CKvoCamera::SetProjectionMatrix(CKvoDevice* device)
{
    double w, h;
    if (!ViewportSize(device, &w, &h))
        return;
    double r = h / w;
    if (!m_orthographic) {
        // Equal distances would divide by zero in depth, and a half angle with a sine near zero
        // would do so in c. Returning here leaves the previous projection and frustum in force.
        if (std::fabs(m_far - m_near) < 0.01 || std::fabs(std::sin(m_fieldOfView / 2)) < 0.01)
            return;
        double c = 1.0 / std::tan(m_fieldOfView / 2);
        double xs, ys;
        // The angle spans the smaller side: at 800 x 600 with a right angle, r = 0.75 and c = 1,
        // so xs = 0.75 and ys = 1, and the view reaches 1.333 sideways and 1 upwards at unit
        // distance.
        if (r >= 1) {
            xs = c;
            ys = c / r;
        } else {
            xs = c * r;
            ys = c;
        }
        // After division by w = z, z = m_near gives 0 and z = m_far gives 1.
        double depth = m_far / (m_far - m_near);
        m_projection = matrix4D(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, depth, 1, 0, 0, -m_near * depth, 0);
        m_frustum.SetPerspective(point3(m_position), point3(m_direction), point3(m_up), static_cast<float>(1 / xs),
                                 static_cast<float>(1 / ys), static_cast<float>(m_near), static_cast<float>(m_far));
        matrix4 projection(m_projection);
        device->SetProjectionMatrix(&projection);
        return;
    }
    double x0 = m_orthoX0, x1 = m_orthoX1, y0 = m_orthoY0, y1 = m_orthoY1;
    double wv = x1 - x0, hv = y1 - y0;
    if (wv < 0.0001 || hv < 0.0001 || m_orthoZ1 - m_orthoZ0 < 0.0001)
        return;
    // Widen the volume along one axis so that it has the viewport's shape.
    double k = r / (hv / wv);
    // A 2 x 2 volume at 800 x 600 gives k = 0.75 and e = 0.333, so x runs from -1.333 to 1.333.
    // Only the local copies widen, so repeated calls do not accumulate.
    if (k >= 1) {
        double e = hv * (k - 1) / 2;
        y1 += e;
        y0 -= e;
    } else {
        double e = wv * (1 / k - 1) / 2;
        x1 += e;
        x0 -= e;
    }
    m_frustum.SetOrthographic(static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(y0),
                              static_cast<float>(y1), static_cast<float>(m_orthoZ0), static_cast<float>(m_orthoZ1));
    // The depth bounds are negated and swapped: z parameters 0 and 10 become near -10 and far 0.
    device->SetOrthoProjection(static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(y0),
                               static_cast<float>(y1), static_cast<float>(-m_orthoZ1), static_cast<float>(-m_orthoZ0));
}

// Either output may be null. Without a usable viewport both ends collapse onto the camera
// position.
void CKvoCamera::GetPickRay(CKvoDevice* device, int x, int y, point3* start, point3* end)
{
    point3D X = m_matrix.GetAxis(0), Y = m_matrix.GetAxis(1), Z = m_matrix.GetAxis(2), P = m_matrix.GetLoc();
    double W, H;
    if (!ViewportSize(device, &W, &H)) {
        if (start)
            *start = point3(P);
        if (end)
            *end = point3(P);
        return;
    }
    point3D a, b;
    if (m_orthographic) {
        double ox = m_orthoX0 + (x / W) * (m_orthoX1 - m_orthoX0);
        double oy = m_orthoY0 + (1 - y / H) * (m_orthoY1 - m_orthoY0);
        point3D base = P;
        base += X * ox;
        base += Y * oy;
        a = base;
        // Orthographic rays are parallel, so the segment extends along the viewing axis in both
        // directions from the pixel's point.
        a -= Z * 1e10;
        b = base;
        b += Z * 1e10;
    } else {
        double tx = 1 / m_projection.m[0], ty = 1 / m_projection.m[5];
        // Pixel y grows downwards, hence the opposite sign for v: row 0 gives +ty and column 0
        // gives -tx.
        double u = tx * (2.0 * x / W - 1), v = ty * (1 - 2.0 * y / H);
        point3D ray = Z;
        ray += Y * v;
        ray += X * u;
        a = P;
        // The ray is deliberately not normalised: its component along Z is 1, so these factors
        // land on the near and far planes even for off-centre pixels.
        a += ray * m_near;
        b = P;
        b += ray * m_far;
    }
    if (start)
        *start = point3(a);
    if (end)
        *end = point3(b);
}

void CKvoCamera::SetNearDistance(double d)
{
    m_near = d;
}

double CKvoCamera::GetNearDistance()
{
    return m_near;
}

void CKvoCamera::SetFarDistance(double d)
{
    m_far = d;
}

double CKvoCamera::GetFarDistance()
{
    return m_far;
}

matrix4 CKvoCamera::GetMatrix()
{
    return matrix4(m_matrix);
}

void CKvoCamera::SetPosition(const point3& p)
{
    m_position = point3D(p);
    UpdateMatrix();
}

void CKvoCamera::SetOrientation(const point3& direction, const point3& up)
{
    // The two vectors are normalised separately and not made perpendicular to each other here.
    m_direction = Normalized(point3D(direction));
    m_up = Normalized(point3D(up));
    UpdateMatrix();
}

void CKvoCamera::GetOrientation(point3* direction, point3* up) const
{
    if (direction)
        *direction = point3(m_direction);
    if (up)
        *up = point3(m_up);
}

void CKvoCamera::SetHeadlightOn(bool on)
{
    m_headlightOn = on;
    UpdateMatrix();
}

void CKvoCamera::SetOrthographic(bool on)
{
    m_orthographic = on;
    UpdateMatrix();
}

void CKvoCamera::SetOrthoParams(float x0, float x1, float y0, float y1, float z0, float z1)
{
    // Nothing is checked here; an extent below 0.0001 on any axis makes SetProjectionMatrix return
    // without sending.
    m_orthoX0 = x0;
    m_orthoX1 = x1;
    m_orthoY0 = y0;
    m_orthoY1 = y1;
    m_orthoZ0 = z0;
    m_orthoZ1 = z1;
    UpdateMatrix();
}

bool CKvoCamera::GetOrthoParams(float* params) const
{
    // The array needs room for six floats; null just queries the flag.
    if (params) {
        params[0] = static_cast<float>(m_orthoX0);
        params[1] = static_cast<float>(m_orthoX1);
        params[2] = static_cast<float>(m_orthoY0);
        params[3] = static_cast<float>(m_orthoY1);
        params[4] = static_cast<float>(m_orthoZ0);
        params[5] = static_cast<float>(m_orthoZ1);
    }
    return m_orthographic;
}
