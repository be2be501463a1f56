// The Background node: a bindable node whose bound instance clears its
// layer's frame to its colour before the layer draws, then draws its sky and
// ground spheres (coloured by angle bands) and its six panorama pictures on
// the faces of a cube, all around a private camera that turns with the
// viewer but never moves.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_url_object.h"
#include "engine/render/kvo_graphics.h"

class CKvoDevice;

class CKvoCamera;
class CKvoMesh;
class CKvoBackground;

// The url part of one panorama face: it fetches the face's url and hands
// the file to its Background with the face index.
class KVO_API CKvoPanoramaUrl : public CKvoUrlObject {
public:
    CKvoPanoramaUrl() = default;
    void Attach(CKvoBackground* owner, int face)
    {
        m_owner = owner;
        m_face = face;
    }
    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) override;
    // Ends every load of the face: none calls back afterwards.
    void Cancel() { CancelLoads(); }

private:
    CKvoBackground* m_owner = nullptr;
    int m_face = 0;
};

class KVO_API CKvoBackground : public CKvoBindableNode {
    KVO_DECLARE_CLASS(CKvoBackground)

public:
    using FloatArray = CKvoArray<float>;
    using ColorArray = CKvoArray<color3>;
    using StringArray = CKvoArray<CKvoString*>;

    CKvoBackground();
    ~CKvoBackground() override;

    static CKvoClassMember m_fieldgroundAngle;
    static CKvoClassMember m_fieldgroundColor;
    static CKvoClassMember m_fieldbackUrl;
    static CKvoClassMember m_fieldbottomUrl;
    static CKvoClassMember m_fieldfrontUrl;
    static CKvoClassMember m_fieldleftUrl;
    static CKvoClassMember m_fieldrightUrl;
    static CKvoClassMember m_fieldtopUrl;
    static CKvoClassMember m_fieldskyAngle;
    static CKvoClassMember m_fieldskyColor;
    static CKvoClassMember m_methodset_groundAngle;
    static CKvoClassMember m_methodset_groundColor;
    static CKvoClassMember m_methodset_backUrl;
    static CKvoClassMember m_methodset_bottomUrl;
    static CKvoClassMember m_methodset_frontUrl;
    static CKvoClassMember m_methodset_leftUrl;
    static CKvoClassMember m_methodset_rightUrl;
    static CKvoClassMember m_methodset_topUrl;
    static CKvoClassMember m_methodset_skyAngle;
    static CKvoClassMember m_methodset_skyColor;
    static CKvoClassMember m_callbackgroundAngle_changed;
    static CKvoClassMember m_callbackgroundColor_changed;
    static CKvoClassMember m_callbackbackUrl_changed;
    static CKvoClassMember m_callbackbottomUrl_changed;
    static CKvoClassMember m_callbackfrontUrl_changed;
    static CKvoClassMember m_callbackleftUrl_changed;
    static CKvoClassMember m_callbackrightUrl_changed;
    static CKvoClassMember m_callbacktopUrl_changed;
    static CKvoClassMember m_callbackskyAngle_changed;
    static CKvoClassMember m_callbackskyColor_changed;

    // Panorama faces, in the order of the url fields.
    enum { eBack = 0, eBottom = 1, eFront = 2, eLeft = 3, eRight = 4, eTop = 5 };
    // State bits of the setters: angles or colours changed, urls changed.
    enum : std::uint32_t { kSpheresChanged = 256, kUrlsChanged = 512 };

    // The bindable realize; in a world the sky and ground spheres, the
    // panorama faces and their pictures, and the private camera.
    void Realize() override;
    // Rebuilds the spheres after an angle or colour change; fetches the
    // pictures again after a url change.
    void Update() override;
    void SetBaseUrl(CKvoString* url) override;
    // With a reference for the caller, as every node's; null when none is
    // set.
    CKvoString* GetBaseUrl() override;

    // Drops the six pictures and asks for each face whose first url is
    // text.
    virtual void LoadPanoramaTextures();
    // A face's file arrived (network thread): its picture, chosen by the
    // local name's extension, else the url's, becomes the face's texture.
    // Answers the texture data, or null.
    virtual CKvoTextureData* OnPanoramaLoaded(CKvoString* url, CKvoString* localFile, int face);
    // A face's picture from the asset cache.
    virtual void UsePanoramaData(CKvoTextureData* data, int face);
    CKvoGraphics::Texture* GetPanoramaTexture(int face) const
    {
        return face >= 0 && face < 6 ? m_textures[face] : nullptr;
    }
    // The shared mesh of a face for the node's device (null before
    // Realize).
    CKvoMesh* GetPanoramaFace(int face) const { return face >= 0 && face < 6 ? m_faces[face] : nullptr; }

    // Around the private camera, which turns with the layer's camera but
    // never moves: clears colour and depth to the background colour, then
    // draws the sky and ground spheres.
    virtual void Render(CKvoDevice* device);
    // At most one sky colour and fewer than two ground colours.
    virtual bool IsPlainColor();
    // The last sky colour (black without one), opaque.
    virtual color4 GetBackgroundColor();

    void SetGroundAngle(FloatArray* value);
    void SetGroundColor(ColorArray* value);
    void SetBackUrl(StringArray* value);
    void SetBottomUrl(StringArray* value);
    void SetFrontUrl(StringArray* value);
    void SetLeftUrl(StringArray* value);
    void SetRightUrl(StringArray* value);
    void SetTopUrl(StringArray* value);
    void SetSkyAngle(FloatArray* value);
    void SetSkyColor(ColorArray* value);
    void GetGroundAngle(FloatArray** out) { *out = m_groundAngle; }
    void GetGroundColor(ColorArray** out) { *out = m_groundColor; }
    void GetBackUrl(StringArray** out) { *out = m_urls[0]; }
    void GetBottomUrl(StringArray** out) { *out = m_urls[1]; }
    void GetFrontUrl(StringArray** out) { *out = m_urls[2]; }
    void GetLeftUrl(StringArray** out) { *out = m_urls[3]; }
    void GetRightUrl(StringArray** out) { *out = m_urls[4]; }
    void GetTopUrl(StringArray** out) { *out = m_urls[5]; }
    void GetSkyAngle(FloatArray** out) { *out = m_skyAngle; }
    void GetSkyColor(ColorArray** out) { *out = m_skyColor; }

    // Null when not needed.
    CKvoMesh* GetSkyMesh() const { return m_skyMesh; }
    CKvoMesh* GetGroundMesh() const { return m_groundMesh; }

    // A sphere of 18 rings of 18 vertices from the pole (the zenith for the
    // sky, the nadir for the ground) to the maximum angle, seen from inside.
    static CKvoMesh* BuildSphere(CKvoDevice* device, float radius, float maxAngle, bool sky);
    // Colours each ring by its angle's place among the angle bands.
    static void ColorSphere(CKvoMesh* mesh, const FloatArray* angles, const ColorArray* colors, bool sky);

protected:
    void RebuildSpheres();
    // Takes this device's shared face meshes (built on first demand).
    void BuildPanoramaFaces();
    void SetPanoramaTexture(int face, CKvoGraphics::Texture* texture);
    bool HasPanorama() const;
    CKvoDevice* Device();

    // Holds the new array, sends its event and marks the node.
    template <class A>
    void Replace(A*& slot, A* value, CKvoCallbackList& changed, std::uint32_t bits);

    FloatArray* m_groundAngle;
    ColorArray* m_groundColor;
    // back, bottom, front, left, right, top.
    StringArray* m_urls[6];
    FloatArray* m_skyAngle;
    ColorArray* m_skyColor;
    CKvoCallbackList m_groundAngleChanged;
    CKvoCallbackList m_groundColorChanged;
    CKvoCallbackList m_backUrlChanged;
    CKvoCallbackList m_bottomUrlChanged;
    CKvoCallbackList m_frontUrlChanged;
    CKvoCallbackList m_leftUrlChanged;
    CKvoCallbackList m_rightUrlChanged;
    CKvoCallbackList m_topUrlChanged;
    CKvoCallbackList m_skyAngleChanged;
    CKvoCallbackList m_skyColorChanged;
    CKvoMesh* m_skyMesh = nullptr;
    CKvoMesh* m_groundMesh = nullptr;
    // Owned: released with the node.
    CKvoCamera* m_camera = nullptr;
    CKvoString* m_baseUrl = nullptr;
    // One reference each; written under the world's lock.
    CKvoGraphics::Texture* m_textures[6] = {};
    // One reference each on the shared meshes.
    CKvoMesh* m_faces[6] = {};
    CKvoPanoramaUrl m_panoramaUrls[6];
};
