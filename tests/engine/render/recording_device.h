// A device and graphics object that draw nothing and record every call the
// engine makes, as text lines such as "SetLightEnable(9,0)", so tests can
// assert exact call sequences. The recorded objects (lights, materials, fog,
// vertex buffers) record their calls into the same log.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/kvo_device.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_texture_data.h"
#include "engine/render/kvo_viewport.h"

// Device, graphics and recorded objects hold plain pointers to one shared log, so their lines
// interleave in the order the calls were made. The log must outlive them: a light, for example,
// still writes to it from its destructor.
class CCallLog {
public:
    // A member function's hidden this counts as argument 1, so the format string is argument 2 and
    // the values start at 3. With the attribute the compiler checks call sites as it does for
    // printf.
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // A longer line is cut to 511 characters, not overrun. A line with a whole matrix fits: 16
        // numbers of at most 12 characters and 15 commas make 207, plus the call name.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lines.emplace_back(text);
    }
    // The lines that begin with the prefix.
    std::vector<std::string> Starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        // Compares only the first prefix.size() characters. A line shorter than the prefix cannot
        // match, and an empty prefix matches every line. "SetLight" also finds
        // "SetLightEnable(4,0)", so add the bracket to pick out one call.
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
    // Compares whole lines, arguments included: "EnableFog(1)" is found, "EnableFog" alone is not.
    bool Has(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    void Clear() { lines.clear(); }

    // Public so that a test can compare the whole sequence at once, which also catches calls it
    // did not expect.
    std::vector<std::string> lines;
};

// Writes the 16 elements in storage order with six significant digits, so smaller rounding
// differences do not show. Identity starts "1,0,0,0,0,1". Expected lines should be built with this
// function too, so that both sides are rounded alike.
inline std::string MatrixText(const matrix4& m)
{
    std::string s;
    char n[32];
    for (int i = 0; i < 16; ++i) {
        // Only element 0 goes without a leading comma, so the text has no separator at either end.
        std::snprintf(n, sizeof n, i ? ",%g" : "%g", m.m[i]);
        s += n;
    }
    return s;
}

// The setters keep their values in public fields and log nothing; of this object's own calls only
// the deletion reaches the log. Tests check values through the fields or getters.
class CRecordingLight : public CKvoGraphics::Light {
public:
    CRecordingLight(CCallLog* log, int type) : m_log(log), m_type(type) {}
    ~CRecordingLight() override { m_log->Add("Light.Delete"); }
    void SetType(int t) override { m_type = t; }
    int GetType() override { return m_type; }
    // The value is copied, as in the other setters here, so the caller's object may go away after
    // the call.
    void SetDirection(const point3* d) override { direction = *d; }
    void GetDirection(point3* d) override { *d = direction; }
    void SetPosition(const point3* p) override { position = *p; }
    void GetPosition(point3* p) override { *p = position; }
    void SetDiffuse(const color4* c) override { diffuse = *c; }
    void GetDiffuse(color4* c) override { *c = diffuse; }
    void SetSpecular(const color4* c) override { specular = *c; }
    void GetSpecular(color4* c) override { *c = specular; }
    void SetAmbient(const color4* c) override { ambient = *c; }
    void GetAmbient(color4* c) override { *c = ambient; }
    void SetRange(float r) override { range = r; }
    float GetRange() override { return range; }
    void SetAttenuation(float a, float b, float c) override
    {
        attenuation[0] = a;
        attenuation[1] = b;
        attenuation[2] = c;
    }
    void GetAttenuation(float* a, float* b, float* c) override
    {
        *a = attenuation[0];
        *b = attenuation[1];
        *c = attenuation[2];
    }
    void SetInnerAngle(float a) override { inner = a; }
    float GetInnerAngle() override { return inner; }
    void SetOuterAngle(float a) override { outer = a; }
    float GetOuterAngle() override { return outer; }

    point3 direction = point3(0, 0, 0), position = point3(0, 0, 0);
    color4 diffuse = color4(0, 0, 0, 0), specular = color4(0, 0, 0, 0), ambient = color4(0, 0, 0, 0);
    float range = 0, attenuation[3] = {0, 0, 0}, inner = 0, outer = 0;

private:
    CCallLog* m_log;
    int m_type;
};

// Nothing here writes to the log. That a material was used shows only as the device's
// "SetMaterial" line.
class CRecordingMaterial : public CKvoGraphics::Material {
public:
    void Copy(Material* other) override
    {
        // The cast gives null for a null pointer or another material class, and this material then
        // keeps its values.
        if (auto* o = dynamic_cast<CRecordingMaterial*>(other)) {
            diffuse = o->diffuse;
            specular = o->specular;
            emissive = o->emissive;
            ambient = o->ambient;
            power = o->power;
        }
    }
    void SetDiffuse(const color4* c) override { diffuse = *c; }
    void GetDiffuse(color4* c) override { *c = diffuse; }
    void SetSpecular(const color4* c) override { specular = *c; }
    void GetSpecular(color4* c) override { *c = specular; }
    void SetEmissive(const color4* c) override { emissive = *c; }
    void GetEmissive(color4* c) override { *c = emissive; }
    void SetAmbient(const color4* c) override { ambient = *c; }
    void GetAmbient(color4* c) override { *c = ambient; }
    void SetPower(float p) override { power = p; }
    float GetPower() override { return power; }

    color4 diffuse = color4(0, 0, 0, 0), specular = color4(0, 0, 0, 0), emissive = color4(0, 0, 0, 0),
           ambient = color4(0, 0, 0, 0);
    float power = 0;
};

class CRecordingFog : public CKvoGraphics::Fog {
public:
    void SetColor(float r, float g, float b) override { color = color3(r, g, b); }
    void SetMode(int m) override { mode = m; }
    void SetStart(float s) override { start = s; }
    void SetEnd(float e) override { end = e; }
    void SetDensity(float d) override { density = d; }

    color3 color = color3(0, 0, 0);
    // Stays -1 until SetMode is called, so a test can tell that no mode was set.
    int mode = -1;
    float start = 0, end = 0, density = 0;
};

// Logs that the engine buffered, updated or rendered, without looking at any vertices or touching
// the device.
class CRecordingBuffer : public CKvoPrimitiveBuffer {
public:
    explicit CRecordingBuffer(CCallLog* log) : m_log(log) {}
    int BufferVertices(CKvoDevice*) override
    {
        m_log->Add("Buffer.BufferVertices");
        return 0;
    }
    void Update() override { m_log->Add("Buffer.Update"); }
    void Render(CKvoDevice*) override { m_log->Add("Buffer.Render"); }

private:
    CCallLog* m_log;
};

// Exists to fill fields inherited from the base texture, which the graphics object could not
// otherwise set from outside. It makes no log lines itself.
class CRecordingTexture : public CKvoGraphics::Texture {
public:
    CRecordingTexture(CKvoDevice* device, CKvoTextureData* data, int option) : Texture(device, data, option) {}
    // Alpha, grey and size as the picture has them.
    void TakeFlags(CKvoTextureData* data)
    {
        // The data is used without a null check, so the caller tests it first, as CreateTexture
        // does.
        m_hasAlpha = data->HasAlpha();
        m_grayscale = data->IsGrayScale();
        m_width = data->GetWidth();
        m_height = data->GetHeight();
    }
    // An array parameter is really a pointer, so the compiler does not enforce the 6: the caller
    // must pass at least six entries. Only the pointers are copied, not the pictures.
    void SetFaces(CKvoTextureData* faces[6])
    {
        for (int i = 0; i < 6; ++i)
            m_faces[i] = faces[i];
    }
};

// A factory that logs most creation calls and returns recording objects made with new. It keeps no
// pointer to them itself, so releasing them is up to whoever receives them.
class CRecordingGraphics : public CKvoGraphics {
public:
    CRecordingGraphics(cApplication* app, CCallLog* log) : CKvoGraphics(app), m_log(log) {}
    // Set: textures take alpha, grey and size from their texture data
    // (which must then be real).
    bool readsPictures = false;

    Light* CreateLight(int type) override
    {
        m_log->Add("CreateLight(%d)", type);
        return new CRecordingLight(m_log, type);
    }
    Material* CreateMaterial() override { return new CRecordingMaterial; }
    Fog* CreateFog() override { return new CRecordingFog; }
    // Returns null and logs nothing, as do the movie and empty cube versions, so code under test
    // gets no texture from these calls.
    Texture* CreateImageTexture(CKvoDevice*, sKvoImage*, int) override { return nullptr; }
    Texture* CreateTexture(CKvoDevice* device, CKvoTextureData* data, int option, int a, int b) override
    {
        m_log->Add("CreateTexture(%d,%d,%d)", option, a, b);
        auto* t = new CRecordingTexture(device, data, option);
        // Null data is skipped even when the flag is set; the texture then keeps what its
        // constructor gave it.
        if (readsPictures && data)
            t->TakeFlags(data);
        return t;
    }
    Texture* CreateMovieTexture(CKvoDevice*, int) override { return nullptr; }
    Texture* CreateCubeTexture(CKvoDevice* device, CKvoTextureData* faces[6], int option, int a) override
    {
        m_log->Add("CreateCubeTexture(%d,%d)", option, a);
        // The texture is built with null data and gets its pictures through SetFaces. TakeFlags is
        // not called, so readsPictures has no effect on cube textures.
        auto* t = new CRecordingTexture(device, nullptr, option);
        t->SetFaces(faces);
        return t;
    }
    Texture* CreateEmptyCubeTexture(CKvoDevice*, int) override { return nullptr; }
    bool SetCubeFace(CKvoDevice*, Texture*, int face, Texture*) override
    {
        m_log->Add("SetCubeFace(%d)", face);
        return true;
    }
    CKvoPrimitiveBuffer* CreateVertexBuffer(CKvoPrimitive*) override
    {
        m_log->Add("CreateVertexBuffer");
        return new CRecordingBuffer(m_log);
    }
    // Only declared here, because the body creates a CRecordingShader and that class must be
    // complete first.
    Shader* CreateShader(CKvoShaderProgram*) override;
    void DrawBoxOutline(CKvoDevice*, const point3*, std::uint32_t color) override
    {
        // The colour is padded to eight lower-case hex digits: 0xff is logged as "000000ff".
        m_log->Add("DrawBoxOutline(%08x)", color);
    }
    void DrawBoxAxes(CKvoDevice*, const point3*, std::uint32_t color) override
    {
        m_log->Add("DrawBoxAxes(%08x)", color);
    }

private:
    CCallLog* m_log;
};

// Compiling and loading report success without reading the source or opening the file, so tests
// can pass any text or path.
class CRecordingShader : public CKvoGraphics::Shader {
public:
    explicit CRecordingShader(CCallLog* log) : m_log(log) {}
    bool CompileSource(cApplication*, const char* source) override
    {
        // The source goes into the line as it is. Add's buffer leaves room for its first 490
        // characters after the 21 of "Shader.CompileSource(".
        m_log->Add("Shader.CompileSource(%s)", source);
        return true;
    }
    bool LoadFile(cApplication*, const char* path) override
    {
        m_log->Add("Shader.LoadFile(%s)", path);
        return true;
    }
    // Logs the name and type only. The value is ignored, so two calls that differ just in value
    // give the same line.
    void SetParameter(const char* name, int type, const void*) override
    {
        m_log->Add("Shader.SetParameter(%s,%d)", name, type);
    }

private:
    CCallLog* m_log;
};

// Must be inline: it is defined in a header outside its class, and several test files may include
// it.
inline CKvoGraphics::Shader* CRecordingGraphics::CreateShader(CKvoShaderProgram*)
{
    m_log->Add("CreateShader");
    return new CRecordingShader(m_log);
}

// Most calls are only logged. Matrices, ortho values and bound shaders are also stored, so that
// later reads give back what was set.
class CRecordingDevice : public CKvoDevice {
public:
    CRecordingDevice(cApplication* app, CCallLog* log, int width = 800, int height = 600)
        : CKvoDevice(nullptr, app), measuredClient{0, 0, width, height}, m_log(log)
    {
        // Done in this constructor's body because measuredClient and measuredOrigin are set by now
        // and virtual calls reach this class's overrides. From the base constructor they would
        // not. The viewport is made only if the rectangles were updated.
        if (UpdateRectangles())
            MakeViewport();
        // Drops the lines that setting up produced, and also anything written earlier to the same
        // log.
        m_log->Clear();
    }

    // The texture stages the device offers (1 at first).
    void SetTextureLevels(int n) { m_textureLevels = n; }
    void SetLightEnable(int index, bool on) override { m_log->Add("SetLightEnable(%d,%d)", index, on ? 1 : 0); }
    void BeginScene() override { m_log->Add("BeginScene"); }
    void EndScene() override { m_log->Add("EndScene"); }
    void GetWorldMatrix(matrix4* out) override { *out = world; }
    void SetWorldMatrix(const matrix4* m) override
    {
        world = *m;
        m_log->Add("SetWorldMatrix(%s)", MatrixText(*m).c_str());
    }
    void GetViewMatrix(matrix4* out) override { *out = view; }
    void SetViewMatrix(const matrix4* m) override
    {
        view = *m;
        m_log->Add("SetViewMatrix(%s)", MatrixText(*m).c_str());
    }
    void GetProjectionMatrix(matrix4* out) override { *out = projection; }
    void SetProjectionMatrix(const matrix4* m) override
    {
        projection = *m;
        m_log->Add("SetProjectionMatrix(%s)", MatrixText(*m).c_str());
    }
    // Kept apart from projection: GetProjectionMatrix still returns the matrix last given to
    // SetProjectionMatrix.
    void SetOrthoProjection(float l, float r, float b, float t, float n, float f) override
    {
        const float args[6] = {l, r, b, t, n, f};
        for (int i = 0; i < 6; ++i)
            ortho[i] = args[i];
        m_log->Add("SetOrthoProjection(%g,%g,%g,%g,%g,%g)", l, r, b, t, n, f);
    }
    void SetViewport(int x, int y, int w, int h, float mn, float mx) override
    {
        m_log->Add("SetViewport(%d,%d,%d,%d,%g,%g)", x, y, w, h, mn, mx);
    }
    void Clear(bool target, bool depth, std::uint32_t color, float z) override
    {
        m_log->Add("Clear(%d,%d,%08x,%g)", target ? 1 : 0, depth ? 1 : 0, color, z);
    }
    void Present(int flags) override { m_log->Add("Present(%d)", flags); }
    void DrawText(int x, int y, std::uint32_t color, const char* text) override
    {
        m_log->Add("DrawText(%d,%d,%08x,%s)", x, y, color, text);
    }
    // The line does not say which material was sent, so tests can count these calls but not tell
    // materials apart.
    void SetMaterial(CKvoGraphics::Material*) override { m_log->Add("SetMaterial"); }
    void SetStageTexture(int stage, CKvoGraphics::Texture* t) override
    {
        m_log->Add("SetStageTexture(%d,%s)", stage, t ? "texture" : "null");
    }
    void SetStageState(int stage, int state, int value) override
    {
        m_log->Add("SetStageState(%d,%d,%d)", stage, state, value);
    }
    void SetStageMatrix(int stage, const matrix4*) override { m_log->Add("SetStageMatrix(%d)", stage); }
    void GetDefaultStageMatrix(matrix4* out) override { out->MakeIdent(); }
    void SetLight(int index, CKvoGraphics::Light*) override { m_log->Add("SetLight(%d)", index); }
    void EnableDepthBuffer(bool on) override { m_log->Add("EnableDepthBuffer(%d)", on ? 1 : 0); }
    void EnableFog(bool on) override { m_log->Add("EnableFog(%d)", on ? 1 : 0); }
    void SetFog(CKvoGraphics::Fog*) override { m_log->Add("SetFog"); }
    void EnableAlphaBlend(bool on) override { m_log->Add("EnableAlphaBlend(%d)", on ? 1 : 0); }
    void EnableLighting(bool on) override { m_log->Add("EnableLighting(%d)", on ? 1 : 0); }
    void SetRenderFlags(int flags) override { m_log->Add("SetRenderFlags(%d)", flags); }
    void HandleSize(int w, int h) override { m_log->Add("HandleSize(%d,%d)", w, h); }
    void BeginFrame() override { m_log->Add("BeginFrame"); }
    void Reset() override { m_log->Add("Reset"); }
    // Reports an empty frame: zero sizes, with null allowed for either, and an untouched buffer.
    // The call is not logged.
    int ReadFrame(unsigned char*, int, int* w, int* h) override
    {
        if (w)
            *w = 0;
        if (h)
            *h = 0;
        return 0;
    }
    void SetVertexShader(CKvoGraphics::Shader* s) override
    {
        // This is the base class's field. Setting it here lets engine code that reads it see the
        // program last bound, or null.
        m_vertexShader = s;
        m_log->Add("SetVertexShader(%s)", s ? "shader" : "null");
    }
    void SetFragmentShader(CKvoGraphics::Shader* s) override
    {
        m_fragmentShader = s;
        m_log->Add("SetFragmentShader(%s)", s ? "shader" : "null");
    }
    // Comes to 21845 exactly.
    int GetMaxPrimitiveCount() override { return 65535 / 3; }

    // The window as the test sets it up.
    bool MeasureClientArea(RECT* client, POINT* origin) override
    {
        *client = measuredClient;
        *origin = measuredOrigin;
        // Measuring always succeeds, with whatever the two public fields hold at that moment.
        return true;
    }

    // The protected engine-side state, for assertions.
    using CKvoDevice::ActiveLightCount;
    using CKvoDevice::ActiveLightSlots;
    using CKvoDevice::IsLightActive;
    using CKvoDevice::MakeViewport;
    using CKvoDevice::UpdateRectangles;
    RECT ClientRect() const { return m_clientRect; }
    RECT ScreenRect() const { return m_screenRect; }

    // Left, top, right, bottom: the defaults give {0, 0, 800, 600}. A test can imitate a resize by
    // changing this and calling UpdateRectangles.
    RECT measuredClient;
    POINT measuredOrigin = {0, 0};
    matrix4 world = matrix4::Identity, view = matrix4::Identity, projection = matrix4::Identity;
    float ortho[6] = {0, 0, 0, 0, 0, 0};

private:
    CCallLog* m_log;
};
