// The device-side value objects: lights, materials and fog. They only hold
// values; the device copies them when they are set on it, so they may be
// made and changed on any thread.
#pragma once

#include "engine/render/kvo_graphics.h"

// The defaults describe a white directional light along +z, with black specular and ambient parts.
struct sGLLightValues {
    int type = eKvoLightDirectional;
    point3 direction = point3(0, 0, 1);
    point3 position = point3(0, 0, 0);
    color4 diffuse = color4(1, 1, 1, 1);
    color4 specular = color4(0, 0, 0, 1);
    color4 ambient = color4(0, 0, 0, 1);
    float range = 0;
    // Kept in the order of SetAttenuation's arguments.
    float attenuation[3] = {1, 0, 0};
    float innerAngle = 0;
    float outerAngle = 0;
};

// Holds one sGLLightValues and checks nothing: the type and the numbers are stored as given. The
// setters and getters that take pointers dereference them at once, so null must not be passed; the
// setters copy the value, and the caller's object may go afterwards.
class cGLLight : public CKvoGraphics::Light {
public:
    explicit cGLLight(int type) { m_values.type = type; }

    void SetType(int type) override { m_values.type = type; }
    int GetType() override { return m_values.type; }
    void SetDirection(const point3* d) override { m_values.direction = *d; }
    void GetDirection(point3* d) override { *d = m_values.direction; }
    void SetPosition(const point3* p) override { m_values.position = *p; }
    void GetPosition(point3* p) override { *p = m_values.position; }
    void SetDiffuse(const color4* c) override { m_values.diffuse = *c; }
    void GetDiffuse(color4* c) override { *c = m_values.diffuse; }
    void SetSpecular(const color4* c) override { m_values.specular = *c; }
    void GetSpecular(color4* c) override { *c = m_values.specular; }
    void SetAmbient(const color4* c) override { m_values.ambient = *c; }
    void GetAmbient(color4* c) override { *c = m_values.ambient; }
    void SetRange(float r) override { m_values.range = r; }
    float GetRange() override { return m_values.range; }
    void SetAttenuation(float c, float l, float q) override
    {
        m_values.attenuation[0] = c;
        m_values.attenuation[1] = l;
        m_values.attenuation[2] = q;
    }
    void GetAttenuation(float* c, float* l, float* q) override
    {
        *c = m_values.attenuation[0];
        *l = m_values.attenuation[1];
        *q = m_values.attenuation[2];
    }
    void SetInnerAngle(float a) override { m_values.innerAngle = a; }
    float GetInnerAngle() override { return m_values.innerAngle; }
    void SetOuterAngle(float a) override { m_values.outerAngle = a; }
    float GetOuterAngle() override { return m_values.outerAngle; }

    // A reference to the live values, not a snapshot: later setter calls show through it, and it
    // must not outlive the light. Whoever needs fixed values has to copy the struct.
    const sGLLightValues& Values() const { return m_values; }

private:
    sGLLightValues m_values;
};

// Defaults as the fixed-function pipeline's: grey diffuse and ambient, no
// specular or emission.
struct sGLMaterialValues {
    color4 diffuse = color4(0.8f, 0.8f, 0.8f, 1);
    color4 ambient = color4(0.2f, 0.2f, 0.2f, 1);
    color4 specular = color4(0, 0, 0, 1);
    color4 emissive = color4(0, 0, 0, 1);
    float power = 0;
};

// Holds one sGLMaterialValues, with the same pointer rule as the light: setters copy from the
// pointer and getters write through it, without a null check.
class cGLMaterial : public CKvoGraphics::Material {
public:
    void Copy(Material* other) override
    {
        // A null material or one of another class fails the cast, and the present values stay as
        // they were. Otherwise all five values are taken over at once.
        if (auto* o = dynamic_cast<cGLMaterial*>(other))
            m_values = o->m_values;
    }
    void SetDiffuse(const color4* c) override { m_values.diffuse = *c; }
    void GetDiffuse(color4* c) override { *c = m_values.diffuse; }
    void SetSpecular(const color4* c) override { m_values.specular = *c; }
    void GetSpecular(color4* c) override { *c = m_values.specular; }
    void SetEmissive(const color4* c) override { m_values.emissive = *c; }
    void GetEmissive(color4* c) override { *c = m_values.emissive; }
    void SetAmbient(const color4* c) override { m_values.ambient = *c; }
    void GetAmbient(color4* c) override { *c = m_values.ambient; }
    void SetPower(float p) override { m_values.power = p; }
    float GetPower() override { return m_values.power; }

    // Refers to the live values, as with the light, so Copy and the setters change what a held
    // reference shows.
    const sGLMaterialValues& Values() const { return m_values; }

private:
    sGLMaterialValues m_values;
};

// The defaults are white with a range from 0 to 1; the mode is a plain number, stored without a
// check.
struct sGLFogValues {
    color4 color = color4(1, 1, 1, 1);
    int mode = 0;
    float start = 0;
    float end = 1;
    float density = 1;
};

class cGLFog : public CKvoGraphics::Fog {
public:
    // The caller gives no alpha; it is fixed at 1, as in the default colour.
    void SetColor(float r, float g, float b) override { m_values.color = color4(r, g, b, 1); }
    void SetMode(int mode) override { m_values.mode = mode; }
    // Start and end are stored independently, so their order is not enforced: setting a start of 5
    // while the end is still 1 is accepted.
    void SetStart(float start) override { m_values.start = start; }
    void SetEnd(float end) override { m_values.end = end; }
    void SetDensity(float density) override { m_values.density = density; }

    // The fog has no getters of its own here, so this is how its values are read back.
    const sGLFogValues& Values() const { return m_values; }

private:
    sGLFogValues m_values;
};
