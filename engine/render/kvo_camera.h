// A camera: position, viewing direction and up vector, a field of view and
// near and far distances, or an orthographic view volume. It sends the view
// and projection matrices to the device, keeps the view frustum for culling,
// answers pick rays for mouse positions, and owns the headlight, a device
// light that follows it.
#pragma once

#include "engine/core/frustum.h"
#include "engine/core/kvo_object.h"
#include "engine/core/matrix4.h"
#include "engine/core/point3.h"
#include "engine/render/kvo_graphics.h"

class cApplication;
class CKvoDevice;

class KVO_API CKvoCamera : public CKvoObject {
public:
    // Asks the application's graphics object for the headlight (a
    // directional light) with the given device light index.
    CKvoCamera(cApplication* app, int lightIndex, bool headlightOn);
    ~CKvoCamera() override;

    // matrix := the camera-to-world matrix of position, direction and up (an
    // orthographic camera first returns to the origin, looking along +z).
    virtual void UpdateMatrix();
    // Sends the projection for the device's viewport; nothing when the
    // viewport or the camera's parameters are degenerate.
    virtual void SetProjectionMatrix(CKvoDevice* device);
    // Sends the headlight, the view matrix and the projection.
    virtual void SetToDevice(CKvoDevice* device);
    // The segment under pixel (x, y) from the viewport's top-left corner.
    virtual void GetPickRay(CKvoDevice* device, int x, int y, point3* start, point3* end);
    virtual void SetNearDistance(double d);
    virtual double GetNearDistance();
    virtual void SetFarDistance(double d);
    virtual double GetFarDistance();
    // The camera-to-world matrix in floats.
    virtual matrix4 GetMatrix();

    // Full angle in radians, spanning the smaller side of the viewport.
    void SetFieldOfView(float fov) { m_fieldOfView = fov; }
    float GetFieldOfView() const { return static_cast<float>(m_fieldOfView); }
    void GetFieldOfView(float* out) const { *out = static_cast<float>(m_fieldOfView); }
    void SetPosition(const point3& p);
    point3 GetPosition() const { return point3(m_position); }
    void GetPosition(point3* out) const { *out = point3(m_position); }
    // Both vectors are stored normalised.
    void SetOrientation(const point3& direction, const point3& up);
    void GetOrientation(point3* direction, point3* up) const;
    void SetHeadlightOn(bool on);
    bool GetHeadlightOn() const { return m_headlightOn; }
    const CKvoFrustum& GetFrustum() const { return m_frustum; }
    void SetOrthographic(bool on);
    bool GetOrthographic() const { return m_orthographic; }
    void SetOrthoParams(float x0, float x1, float y0, float y1, float z0, float z1);
    // Copies the six parameters out; answers the orthographic flag.
    bool GetOrthoParams(float* params) const;
    float GetOrthoX0() const { return static_cast<float>(m_orthoX0); }
    float GetOrthoX1() const { return static_cast<float>(m_orthoX1); }
    float GetOrthoY0() const { return static_cast<float>(m_orthoY0); }
    float GetOrthoY1() const { return static_cast<float>(m_orthoY1); }
    float GetOrthoZ0() const { return static_cast<float>(m_orthoZ0); }
    float GetOrthoZ1() const { return static_cast<float>(m_orthoZ1); }

    CKvoGraphics::Light* GetHeadlight() const { return m_headlight; }
    int GetLightIndex() const { return m_lightIndex; }
    // The last perspective projection sent (identity before the first).
    const matrix4D& GetProjection() const { return m_projection; }

protected:
    // Loads direction, position and colours into the headlight.
    void LoadHeadlight();

    double m_fieldOfView;
    point3D m_position;
    point3D m_direction;
    point3D m_up;
    CKvoGraphics::Light* m_headlight = nullptr;
    bool m_headlightOn;
    int m_lightIndex;
    matrix4D m_matrix;
    double m_near = 0.5;
    double m_far = 4000.0;
    matrix4D m_projection;
    CKvoFrustum m_frustum;
    bool m_orthographic = false;
    double m_orthoX0 = -1, m_orthoX1 = 1, m_orthoY0 = -1, m_orthoY1 = 1, m_orthoZ0 = -1, m_orthoZ1 = 1;
};
