// The application's caches of device textures: a texture made from the same
// data (or the same six cube faces) for the same device and option is made
// once and shared. The caches keep the creation reference; callers take
// their own with Ref.
#pragma once

#include "engine/render/kvo_graphics.h"

class CKvoDevice;
class CKvoTextureData;

KVO_API CKvoGraphics::Texture* FindCachedTexture(CKvoTextureData* data, CKvoDevice* device, int option);
// The cached texture, or a new one from the application's graphics object,
// appended to the cache when made.
KVO_API CKvoGraphics::Texture* FindOrCreateCachedTexture(CKvoTextureData* data, CKvoDevice* device, int option,
                                                         int a, int b);
KVO_API CKvoGraphics::Texture* FindCachedCubeTexture(CKvoTextureData* faces[6], CKvoDevice* device, int option);
KVO_API CKvoGraphics::Texture* FindOrCreateCachedCubeTexture(CKvoTextureData* faces[6], CKvoDevice* device,
                                                             int option, int a);
// False when any of cube, face texture or device is null; otherwise the
// graphics object's SetCubeFace.
KVO_API bool SetCubeFaceTexture(CKvoGraphics::Texture* cube, int face, CKvoGraphics::Texture* faceTexture,
                                CKvoDevice* device);
