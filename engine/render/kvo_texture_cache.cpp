/*
 * Looks up device textures in two lists the application holds, one for plain textures and one for
 * cubes, and fills them on a miss. The application is reached through the device, so a null device
 * or one without an application gives null. The FindOrCreate calls search first and ask the
 * graphics object for a new texture only when that fails. SetCubeFaceTexture touches neither list.
 */
#include "engine/render/kvo_texture_cache.h"

#include "engine/host/application.h"
#include "engine/render/kvo_device.h"

namespace {

cApplication* AppOf(CKvoDevice* device)
{
    return device ? device->GetApp() : nullptr;
}

} // namespace

CKvoGraphics::Texture* FindCachedTexture(CKvoTextureData* data, CKvoDevice* device, int option)
{
    cApplication* app = AppOf(device);
    if (!app)
        return nullptr;
    // Data and device are compared by address, so two pictures with equal pixels are different
    // keys.
    for (CKvoGraphics::Texture* t : app->GetCachedTextures())
        if (t && t->GetTextureData() == data && t->GetDevice() == device && t->GetOption() == option)
            return t;
    return nullptr;
}

CKvoGraphics::Texture* FindOrCreateCachedTexture(CKvoTextureData* data, CKvoDevice* device, int option, int a,
                                                 int b)
{
    if (CKvoGraphics::Texture* found = FindCachedTexture(data, device, option))
        return found;
    cApplication* app = AppOf(device);
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (!graphics)
        return nullptr;
    // a and b are no part of the key: a hit answers the texture as it was first created, whatever
    // values are passed now.
    CKvoGraphics::Texture* made = graphics->CreateTexture(device, data, option, a, b);
    // A failed creation is not stored, so the next request tries again.
    if (made)
        app->GetCachedTextures().push_back(made);
    return made;
}

CKvoGraphics::Texture* FindCachedCubeTexture(CKvoTextureData* faces[6], CKvoDevice* device, int option)
{
    cApplication* app = AppOf(device);
    if (!app || !faces)
        return nullptr;
    for (CKvoGraphics::Texture* t : app->GetCachedCubeTextures()) {
        if (!t || t->GetDevice() != device || t->GetOption() != option)
            continue;
        bool same = true;
        // Order counts: the same six pictures on other faces make another cube.
        for (int i = 0; i < 6 && same; ++i)
            same = t->GetFace(i) == faces[i];
        if (same)
            return t;
    }
    return nullptr;
}

CKvoGraphics::Texture* FindOrCreateCachedCubeTexture(CKvoTextureData* faces[6], CKvoDevice* device, int option,
                                                     int a)
{
    if (CKvoGraphics::Texture* found = FindCachedCubeTexture(faces, device, option))
        return found;
    cApplication* app = AppOf(device);
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (!graphics || !faces)
        return nullptr;
    CKvoGraphics::Texture* made = graphics->CreateCubeTexture(device, faces, option, a);
    if (made)
        app->GetCachedCubeTextures().push_back(made);
    return made;
}

bool SetCubeFaceTexture(CKvoGraphics::Texture* cube, int face, CKvoGraphics::Texture* faceTexture,
                        CKvoDevice* device)
{
    if (!cube || !faceTexture || !device)
        return false;
    cApplication* app = device->GetApp();
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    return graphics ? graphics->SetCubeFace(device, cube, face, faceTexture) : false;
}
