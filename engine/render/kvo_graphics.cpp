/*
 * Gives the graphics interfaces their out-of-line destructors, starts a texture's record, and
 * passes the making of the graphics object on to the application's platform.
 */
#include "engine/render/kvo_graphics.h"

#include "engine/host/application.h"
#include "engine/host/kvo_platform.h"

CKvoGraphics::Light::~Light() = default;
CKvoGraphics::Material::~Material() = default;
CKvoGraphics::Fog::~Fog() = default;
CKvoGraphics::Shader::~Shader() = default;
CKvoPrimitiveBuffer::~CKvoPrimitiveBuffer() = default;
CKvoMovieTextureBlitter::~CKvoMovieTextureBlitter() = default;

// All six faces start null, so GetFace gives null until a derived class fills them; size and alpha
// keep their header defaults.
CKvoGraphics::Texture::Texture(CKvoDevice* device, CKvoTextureData* data, int option)
    : m_device(device), m_data(data), m_faces{}, m_option(option)
{
}

CKvoGraphics::Texture::~Texture() = default;

CKvoGraphics::CKvoGraphics(cApplication* app) : m_app(app) {}

CKvoGraphics::~CKvoGraphics() = default;

CKvoGraphics* CKvoGraphics::CreateGraphics(cApplication* app)
{
    CKvoPlatform* platform = app ? app->GetPlatform() : nullptr;
    return platform ? platform->CreateGraphics(app) : nullptr;
}
