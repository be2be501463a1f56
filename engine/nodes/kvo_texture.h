// The base of every texture node and the single textures: ImageTexture (a
// picture loaded by url), PixelTexture (a picture given inline) and
// ComposedCubeMapTexture (six child textures as one cube). A Shape's
// render state asks a texture how many stages it spans and whether it has
// alpha, and has it bind its stages for each drawing pass.
#pragma once

#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_image.h"
#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_graphics.h"

class CKvoDevice;
class CKvoTextureData;

class KVO_API CKvoTexture : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoTexture)

public:
    ~CKvoTexture() override;

    static CKvoClassMember m_fieldrepeatS;
    static CKvoClassMember m_fieldrepeatT;

    virtual void SetStageIndex(int index) { m_stageIndex = index; }
    virtual int GetStageIndex() { return m_stageIndex; }
    virtual bool HasAlpha();
    virtual bool IsGrayScale();
    // Binds the stages first .. first + count - 1 for a pass: the base binds
    // its one stage.
    virtual void ApplyStages(CKvoDevice* device, bool blend, bool lit, int firstStage, int stageCount);
    // Stage 0: the device texture with its repeat, filter and colour states.
    virtual void ApplyStage(CKvoDevice* device, bool blend, bool lit);
    // 2 a plain texture, 3 a cube map.
    virtual int GetTextureType() { return 2; }
    // A child texture delivered its picture; only the cube map acts.
    virtual bool ChildTextureLoaded(CKvoNode*, CKvoTextureData*) { return false; }
    virtual int GetStageCount();
    // Under the node's own lock.
    virtual bool HasDeviceTexture();

    void Realize() override;

    void SetRepeatS(bool value);
    void SetRepeatT(bool value);
    void GetRepeatS(bool* out) const { *out = m_repeatS; }
    void GetRepeatT(bool* out) const { *out = m_repeatT; }
    bool GetRepeatS() const { return m_repeatS; }
    bool GetRepeatT() const { return m_repeatT; }

    CKvoGraphics::Texture* GetDeviceTexture() const { return m_deviceTexture; }
    // Takes a reference on the new texture and drops the old one.
    void SetDeviceTexture(CKvoGraphics::Texture* texture);

protected:
    CKvoTexture() = default;

    bool m_repeatS = true;
    bool m_repeatT = true;
    int m_stageIndex = 0;
    // One reference held.
    CKvoGraphics::Texture* m_deviceTexture = nullptr;
};

// Stage 0 for meshes that carry their own texture surface: as the texture
// base's set-up, with states 2 and 3 at 0 and alpha blending turned on for a
// blended draw.
KVO_API void SetupTextureStage(CKvoDevice* device, bool blend, bool lit, CKvoGraphics::Texture* texture,
                               bool repeatS, bool repeatT);

class KVO_API CKvoImageTexture : public CKvoTexture, public CKvoUrlObject {
    KVO_DECLARE_CLASS(CKvoImageTexture)

public:
    CKvoImageTexture() = default;
    ~CKvoImageTexture() override;

    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_callbackurl_changed;

    // The picture of the url arrived: the device texture is made from it
    // (shared through the application's texture cache).
    virtual void SetTextureData(CKvoTextureData* data);

    void Realize() override;
    void Update() override;
    void SetBaseUrl(CKvoString* url) override { CKvoUrlObject::SetBaseUrl(url); }
    CKvoString* GetBaseUrl() override { return CKvoUrlObject::GetBaseUrl(); }

    void SetUrlField(CKvoArray<CKvoString*>* urls);
    void GetUrlField(CKvoArray<CKvoString*>** out) { CKvoUrlObject::GetUrl(out); }

    // The picture format of a file name's extension (0 BMP, 1 JPEG, 2 PNG,
    // 3 GIF), or -1.
    static int FormatOfName(const char* name);

    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) override;

protected:
    CKvoCallbackList m_urlChanged;
};

class KVO_API CKvoPixelTexture : public CKvoTexture {
    KVO_DECLARE_CLASS(CKvoPixelTexture)

public:
    CKvoPixelTexture() = default;
    ~CKvoPixelTexture() override;

    static CKvoClassMember m_fieldimage;

    // Keeps a copy of the value that shares its pixels; a texture made once
    // is not rebuilt for a later image.
    virtual void SetImage(const sKvoImage& image);
    virtual void GetImage(sKvoImage* out);
    virtual sKvoImage* GetImage() { return m_image; }

    void Realize() override;

protected:
    sKvoImage* m_image = nullptr;
};

// Six child textures combined into one cube texture. Face indices, the
// order of every six-entry array here and of the device's cube texture:
// 0 right, 1 left, 2 top, 3 bottom, 4 front, 5 back. The cube is made once
// all six faces have delivered square pictures of one size; a face that
// arrives afterwards replaces its face in place.
class KVO_API CKvoComposedCubeMapTexture : public CKvoTexture {
    KVO_DECLARE_CLASS(CKvoComposedCubeMapTexture)

public:
    enum { eRight = 0, eLeft = 1, eTop = 2, eBottom = 3, eFront = 4, eBack = 5 };

    CKvoComposedCubeMapTexture() = default;
    ~CKvoComposedCubeMapTexture() override;

    static CKvoClassMember m_fieldfront;
    static CKvoClassMember m_fieldback;
    static CKvoClassMember m_fieldleft;
    static CKvoClassMember m_fieldright;
    static CKvoClassMember m_fieldtop;
    static CKvoClassMember m_fieldbottom;
    static CKvoClassMember m_methodset_front;
    static CKvoClassMember m_methodset_back;
    static CKvoClassMember m_methodset_left;
    static CKvoClassMember m_methodset_right;
    static CKvoClassMember m_methodset_top;
    static CKvoClassMember m_methodset_bottom;
    static CKvoClassMember m_callbackfront_changed;
    static CKvoClassMember m_callbackback_changed;
    static CKvoClassMember m_callbackleft_changed;
    static CKvoClassMember m_callbackright_changed;
    static CKvoClassMember m_callbacktop_changed;
    static CKvoClassMember m_callbackbottom_changed;

    int GetTextureType() override { return 3; }
    bool ChildTextureLoaded(CKvoNode* child, CKvoTextureData* data) override;
    void Realize() override;
    void Update() override;

    // Replaces the node of a face (a child of this node) and sends the
    // face's event.
    void SetFace(int face, CKvoNode* node);
    CKvoNode* GetFace(int face) const { return face >= 0 && face < 6 ? m_faces[face] : nullptr; }
    CKvoTextureData* GetFaceData(int face) const { return face >= 0 && face < 6 ? m_faceData[face] : nullptr; }

    void SetFront(CKvoNode* node) { SetFace(eFront, node); }
    void SetBack(CKvoNode* node) { SetFace(eBack, node); }
    void SetLeft(CKvoNode* node) { SetFace(eLeft, node); }
    void SetRight(CKvoNode* node) { SetFace(eRight, node); }
    void SetTop(CKvoNode* node) { SetFace(eTop, node); }
    void SetBottom(CKvoNode* node) { SetFace(eBottom, node); }
    void GetFront(CKvoNode** out) { *out = m_faces[eFront]; }
    void GetBack(CKvoNode** out) { *out = m_faces[eBack]; }
    void GetLeft(CKvoNode** out) { *out = m_faces[eLeft]; }
    void GetRight(CKvoNode** out) { *out = m_faces[eRight]; }
    void GetTop(CKvoNode** out) { *out = m_faces[eTop]; }
    void GetBottom(CKvoNode** out) { *out = m_faces[eBottom]; }

protected:
    // The cube from the six faces' data when all six are square and of one
    // size; false otherwise.
    bool BuildCube();
    [[noreturn]] void ThrowTextureError(const CKvoError& error);

    // Held as children of the node.
    CKvoNode* m_faces[6] = {};
    // One reference each.
    CKvoTextureData* m_faceData[6] = {};
    // The faces' events, by face index.
    CKvoCallbackBlock<6> m_faceChanged;
};
