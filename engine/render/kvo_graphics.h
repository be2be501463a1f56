// The factory for the device-side objects that nodes keep (lights,
// materials, fog, textures, vertex buffers, shaders), one per application.
// The engine declares the interfaces; the graphics-device library implements
// every pure operation.
#pragma once

#include <cstdint>

#include "engine/core/color.h"
#include "engine/core/kvo_refobject.h"
#include "engine/core/point3.h"

class cApplication;
class CKvoDevice;
class CKvoPrimitive;
class CKvoPrimitiveBuffer;
class CKvoShaderProgram;
class CKvoTextureData;
struct sKvoImage;

// Light types of CreateLight.
enum eKvoLightType : int { eKvoLightDirectional = 0, eKvoLightPoint = 1, eKvoLightSpot = 2 };

class KVO_API CKvoGraphics : public CKvoAllocated {
public:
    // A device light. Its values reach the hardware at the next SetLight of
    // the device with this object.
    class KVO_API Light : public CKvoAllocated {
    public:
        virtual ~Light();
        virtual void SetType(int type) = 0;
        virtual int GetType() = 0;
        virtual void SetDirection(const point3* direction) = 0;
        virtual void GetDirection(point3* direction) = 0;
        virtual void SetPosition(const point3* position) = 0;
        virtual void GetPosition(point3* position) = 0;
        virtual void SetDiffuse(const color4* color) = 0;
        virtual void GetDiffuse(color4* color) = 0;
        virtual void SetSpecular(const color4* color) = 0;
        virtual void GetSpecular(color4* color) = 0;
        virtual void SetAmbient(const color4* color) = 0;
        virtual void GetAmbient(color4* color) = 0;
        virtual void SetRange(float range) = 0;
        virtual float GetRange() = 0;
        virtual void SetAttenuation(float constant, float linear, float quadratic) = 0;
        virtual void GetAttenuation(float* constant, float* linear, float* quadratic) = 0;
        // Cone half-angles of a spot light, in radians.
        virtual void SetInnerAngle(float angle) = 0;
        virtual float GetInnerAngle() = 0;
        virtual void SetOuterAngle(float angle) = 0;
        virtual float GetOuterAngle() = 0;
    };

    // A device material; the device copies its values at SetMaterial.
    class KVO_API Material : public CKvoAllocated {
    public:
        virtual ~Material();
        // Copies every value of the other material.
        virtual void Copy(Material* other) = 0;
        virtual void SetDiffuse(const color4* color) = 0;
        virtual void GetDiffuse(color4* color) = 0;
        virtual void SetSpecular(const color4* color) = 0;
        virtual void GetSpecular(color4* color) = 0;
        virtual void SetEmissive(const color4* color) = 0;
        virtual void GetEmissive(color4* color) = 0;
        virtual void SetAmbient(const color4* color) = 0;
        virtual void GetAmbient(color4* color) = 0;
        // Specular exponent.
        virtual void SetPower(float power) = 0;
        virtual float GetPower() = 0;
    };

    // A device fog; the device copies its values at SetFog. Modes: 0 linear,
    // 1 exponential, 2 exponential squared, 3 no fog.
    class KVO_API Fog : public CKvoAllocated {
    public:
        virtual ~Fog();
        virtual void SetColor(float r, float g, float b) = 0;
        virtual void SetMode(int mode) = 0;
        virtual void SetStart(float start) = 0;
        virtual void SetEnd(float end) = 0;
        virtual void SetDensity(float density) = 0;
    };

    // A device texture: made for one device from texture data (or the six
    // faces of a cube) with an option value, which the texture caches compare.
    class KVO_API Texture : public CKvoRefObject {
    public:
        Texture(CKvoDevice* device, CKvoTextureData* data, int option);
        ~Texture() override;

        CKvoDevice* GetDevice() const { return m_device; }
        CKvoTextureData* GetTextureData() const { return m_data; }
        // Face i (0 to 5) of a cube texture, in face order; null otherwise.
        CKvoTextureData* GetFace(int i) const { return (i >= 0 && i < 6) ? m_faces[i] : nullptr; }
        int GetOption() const { return m_option; }
        // What the picture holds, as the library made the texture.
        bool HasAlpha() const { return m_hasAlpha; }
        bool IsGrayScale() const { return m_grayscale; }
        int GetWidth() const { return m_width; }
        int GetHeight() const { return m_height; }

    protected:
        CKvoDevice* m_device;
        CKvoTextureData* m_data;
        CKvoTextureData* m_faces[6];
        int m_option;
        bool m_hasAlpha = false;
        bool m_grayscale = false;
        int m_width = 0;
        int m_height = 0;
    };

    // A vertex or fragment program of a ShaderProgram node.
    class KVO_API Shader : public CKvoAllocated {
    public:
        virtual ~Shader();
        // Compiles program text (the text after its language prefix).
        virtual bool CompileSource(cApplication* app, const char* source) = 0;
        // Loads a compiled program file.
        virtual bool LoadFile(cApplication* app, const char* path) = 0;
        // Sets a named program parameter from a field value of that type.
        virtual void SetParameter(const char* name, int valueType, const void* value) = 0;
    };

    explicit CKvoGraphics(cApplication* app);
    virtual ~CKvoGraphics();
    CKvoGraphics(const CKvoGraphics&) = delete;
    CKvoGraphics& operator=(const CKvoGraphics&) = delete;

    // The graphics object of the device library, through the application's
    // platform; null when the library or its entry point is missing.
    static CKvoGraphics* CreateGraphics(cApplication* app);

    cApplication* GetApp() const { return m_app; }

    // Type 0 directional, 1 point, 2 spot.
    virtual Light* CreateLight(int type) = 0;
    virtual Material* CreateMaterial() = 0;
    virtual Fog* CreateFog() = 0;
    virtual Texture* CreateImageTexture(CKvoDevice* device, sKvoImage* image, int option) = 0;
    virtual Texture* CreateTexture(CKvoDevice* device, CKvoTextureData* data, int option, int a, int b) = 0;
    virtual Texture* CreateMovieTexture(CKvoDevice* device, int option) = 0;
    virtual Texture* CreateCubeTexture(CKvoDevice* device, CKvoTextureData* faces[6], int option, int a) = 0;
    // An empty cube texture of the size whose faces SetCubeFace fills.
    virtual Texture* CreateEmptyCubeTexture(CKvoDevice* device, int size) = 0;
    virtual bool SetCubeFace(CKvoDevice* device, Texture* cube, int face, Texture* faceTexture) = 0;
    // The device buffer of a primitive; the primitive owns it.
    virtual CKvoPrimitiveBuffer* CreateVertexBuffer(CKvoPrimitive* primitive) = 0;
    virtual Shader* CreateShader(CKvoShaderProgram* program) = 0;
    // Outline of a box from its eight corners (in CKvoBoundingBox::GetCorners
    // order): the twelve edges.
    virtual void DrawBoxOutline(CKvoDevice* device, const point3* corners, std::uint32_t color) = 0;
    // The three edges from a box's corner to its adjacent corners (the four
    // points of a CKvoBoundingBox).
    virtual void DrawBoxAxes(CKvoDevice* device, const point3* points, std::uint32_t color) = 0;

protected:
    cApplication* m_app;
};

// A primitive's vertex and index data on the device. The buffer reads the
// primitive's lists itself.
class KVO_API CKvoPrimitiveBuffer : public CKvoAllocated {
public:
    virtual ~CKvoPrimitiveBuffer();
    // Loads the primitive's current vertices and indices for the device.
    virtual int BufferVertices(CKvoDevice* device) = 0;
    // The loaded data is stale; the next draw reloads it.
    virtual void Update() = 0;
    // Draws the primitive with the device's current state.
    virtual void Render(CKvoDevice* device) = 0;
};

// Copies decoded movie frames of one size, pitch and pixel size into a
// device texture, one frame per call.
class KVO_API CKvoMovieTextureBlitter : public CKvoAllocated {
public:
    virtual ~CKvoMovieTextureBlitter();
    virtual void CopyFrame(const unsigned char* frame) = 0;
};
