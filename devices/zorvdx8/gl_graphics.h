// The graphics object of our device library: it makes the device-side
// objects. Making them touches no OpenGL state, so any thread may ask.
#pragma once

#include "engine/render/kvo_graphics.h"

class cGLGraphics : public CKvoGraphics {
public:
    explicit cGLGraphics(cApplication* app) : CKvoGraphics(app) {}

    Light* CreateLight(int type) override;
    Material* CreateMaterial() override;
    Fog* CreateFog() override;
    // Textures keep a copy of their picture until the render thread loads
    // it (see gl_texture.h). No shader program runs on this device.
    Texture* CreateImageTexture(CKvoDevice* device, sKvoImage* image, int option) override;
    Texture* CreateTexture(CKvoDevice* device, CKvoTextureData* data, int option, int a, int b) override;
    Texture* CreateMovieTexture(CKvoDevice* device, int option) override;
    Texture* CreateCubeTexture(CKvoDevice* device, CKvoTextureData* faces[6], int option, int a) override;
    Texture* CreateEmptyCubeTexture(CKvoDevice* device, int size) override;
    bool SetCubeFace(CKvoDevice* device, Texture* cube, int face, Texture* faceTexture) override;
    CKvoPrimitiveBuffer* CreateVertexBuffer(CKvoPrimitive* primitive) override;
    Shader* CreateShader(CKvoShaderProgram* program) override;
    void DrawBoxOutline(CKvoDevice* device, const point3* corners, std::uint32_t color) override;
    void DrawBoxAxes(CKvoDevice* device, const point3* points, std::uint32_t color) override;
};
