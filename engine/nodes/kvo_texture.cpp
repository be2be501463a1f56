/*
 * Turns picture data into device textures and binds them to stage 0. A picture fetched by url
 * reaches SetTextureData through HandleUrlLoaded or HandleAssetLoaded; it is offered to parent
 * textures first and then looked up in the texture cache. An inline picture becomes a texture at
 * Realize, and the cube map collects what its children offer through ChildTextureLoaded until six
 * faces match. A new texture is stored by SetDeviceTexture, which keeps one reference, and
 * ApplyStage reads it with the repeat flags at bind time. Cache lookups run under the world lock,
 * released before an error is thrown on.
 */
#include "engine/nodes/kvo_texture.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_texture_cache.h"
#include "engine/render/kvo_texture_data.h"

// ---- the texture base -------------------------------------------------------

constinit CKvoClassMember CKvoTexture::m_fieldrepeatS =
    KvoFieldMember("repeatS", eSFBool, &KvoGetterOf<static_cast<void (CKvoTexture::*)(bool*) const>(&CKvoTexture::GetRepeatS)>,
                   &KvoSetterOf<&CKvoTexture::SetRepeatS>);
// GetRepeatT is overloaded, so the cast picks the form that writes through a pointer.
constinit CKvoClassMember CKvoTexture::m_fieldrepeatT =
    KvoFieldMember("repeatT", eSFBool, &KvoGetterOf<static_cast<void (CKvoTexture::*)(bool*) const>(&CKvoTexture::GetRepeatT)>,
                   &KvoSetterOf<&CKvoTexture::SetRepeatT>);

// The record names the node base: class tests treat textures as plain nodes.
KVO_IMPLEMENT_CLASS(CKvoTexture, CKvoNode, nullptr, nullptr, 0)

namespace {

// Stage-state codes of the device: 0, 1 clamp s and t; 2 filtered
// minification; 3 cube texture; 4, 5 colour arguments; 6, 7 alpha
// arguments; 8 colour mode, 9 alpha mode. Arguments: 0 the texture, 1 what
// lies below. Modes: 0 MODULATE, 17 SELECTARG1.
enum : int {
    kClampS = 0,
    kClampT = 1,
    kFilter = 2,
    kCube = 3,
    kColorArg1 = 4,
    kColorArg2 = 5,
    kAlphaArg1 = 6,
    kAlphaArg2 = 7,
    kColorOp = 8,
    kAlphaOp = 9
};
constexpr int kModulate = 0;
constexpr int kSelectArg1 = 17;

// Works on stage 0 in three steps: bind the texture, choose the colour rule, then for a blended
// draw the alpha rule. Without blend the alpha states keep what an earlier draw left in them.
void SetupStage(CKvoDevice* device, bool blend, bool lit, CKvoGraphics::Texture* texture, bool repeatS,
                bool repeatT, bool grayscale, int filter, int cube, bool enableBlend)
{
    if (!device)
        return;
    if (!texture) {
        device->SetStageTexture(0, nullptr);
        return;
    }
    device->SetStageTexture(0, texture);
    device->SetStageState(0, kClampS, repeatS ? 0 : 1);
    device->SetStageState(0, kClampT, repeatT ? 0 : 1);
    // MODULATE multiplies the texel by what lies below: a grey texel of 0.5 over a colour of 0.8
    // gives 0.4. A grayscale texture takes this path even when unlit, so that the colour beneath
    // still shows.
    if (grayscale || lit) {
        device->SetStageState(0, kColorArg1, 1);
        device->SetStageState(0, kColorArg2, 0);
        device->SetStageState(0, kColorOp, kModulate);
    } else {
        device->SetStageState(0, kColorArg1, 0);
        device->SetStageState(0, kColorOp, kSelectArg1);
    }
    device->SetStageState(0, kFilter, filter);
    device->SetStageState(0, kCube, cube);
    if (!blend)
        return;
    if (enableBlend)
        device->EnableAlphaBlend(true);
    // Alpha follows lit alone: an unlit grayscale texture modulates its colour yet takes its alpha
    // straight from the texture.
    if (lit) {
        device->SetStageState(0, kAlphaArg1, 1);
        device->SetStageState(0, kAlphaArg2, 0);
        device->SetStageState(0, kAlphaOp, kModulate);
    } else {
        device->SetStageState(0, kAlphaArg1, 0);
        device->SetStageState(0, kAlphaOp, kSelectArg1);
    }
}

} // namespace

CKvoTexture::~CKvoTexture()
{
    if (m_deviceTexture)
        m_deviceTexture->UnRef();
}

void CKvoTexture::SetDeviceTexture(CKvoGraphics::Texture* texture)
{
    // The new reference is taken before the old one is given up, so that setting the texture
    // already held cannot destroy it on the way.
    if (texture)
        texture->Ref();
    Lock();
    CKvoGraphics::Texture* old = m_deviceTexture;
    m_deviceTexture = texture;
    Unlock();
    // Dropped outside the lock, since the last UnRef may destroy the texture and other threads
    // should not wait for that.
    if (old)
        old->UnRef();
}

void CKvoTexture::SetRepeatS(bool value)
{
    m_repeatS = value;
    SetChanged();
}

void CKvoTexture::SetRepeatT(bool value)
{
    m_repeatT = value;
    SetChanged();
}

bool CKvoTexture::HasAlpha()
{
    return m_deviceTexture && m_deviceTexture->HasAlpha();
}

bool CKvoTexture::IsGrayScale()
{
    return m_deviceTexture && m_deviceTexture->IsGrayScale();
}

bool CKvoTexture::HasDeviceTexture()
{
    Lock();
    const bool has = m_deviceTexture != nullptr;
    Unlock();
    return has;
}

void CKvoTexture::ApplyStages(CKvoDevice* device, bool blend, bool lit, int, int)
{
    ApplyStage(device, blend, lit);
}

void CKvoTexture::ApplyStage(CKvoDevice* device, bool blend, bool lit)
{
    CKvoGraphics::Texture* t = m_deviceTexture;
    // Filtering is turned on above 1024 texels: 32 x 32 gives exactly 1024 and stays at 0, 64 x 32
    // gives 2048 and yields 1. The product is formed in 64 bits because two large sides could
    // overflow an int.
    const int filter = t && static_cast<long long>(t->GetWidth()) * t->GetHeight() > 1024 ? 1 : 0;
    // The last argument keeps EnableAlphaBlend out of this path: for a blended draw only the alpha
    // states are set here.
    SetupStage(device, blend, lit, t, m_repeatS, m_repeatT, t && t->IsGrayScale(), filter,
               GetTextureType() == 3 ? 1 : 0, false);
}

int CKvoTexture::GetStageCount()
{
    return 1;
}

void CKvoTexture::Realize()
{
    CKvoGroup::Realize();
}

void SetupTextureStage(CKvoDevice* device, bool blend, bool lit, CKvoGraphics::Texture* texture, bool repeatS,
                       bool repeatT)
{
    SetupStage(device, blend, lit, texture, repeatS, repeatT, texture && texture->IsGrayScale(), 0, 0, true);
}

// ---- ImageTexture -------------------------------------------------------------

constinit CKvoClassMember CKvoImageTexture::m_fieldurl =
    KvoFieldMember("url", eMFString, &KvoGetterOf<&CKvoImageTexture::GetUrlField>,
                   &KvoSetterOf<&CKvoImageTexture::SetUrlField>);
constinit CKvoClassMember CKvoImageTexture::m_methodset_url =
    KvoMethodMember("set_url", eMFString, &KvoSetterOf<&CKvoImageTexture::SetUrlField>);
constinit CKvoClassMember CKvoImageTexture::m_callbackurl_changed =
    KvoCallbackMember("url_changed", eMFString, &KvoCallbackListOf<&CKvoImageTexture::m_urlChanged>);

namespace {
// CKvoTexture's own record carries no member table, so the repeat fields are listed again here.
// The count given to KVO_IMPLEMENT_CLASS is computed from the array, so a new entry needs no
// second edit.
CKvoClassMember* imageTextureMembers[] = {&CKvoNode::m_fieldmetadata,          &CKvoNode::m_methodset_metadata,
                                          &CKvoNode::m_callbackmetadata_changed, &CKvoImageTexture::m_fieldurl,
                                          &CKvoTexture::m_fieldrepeatS,          &CKvoTexture::m_fieldrepeatT,
                                          &CKvoImageTexture::m_methodset_url,    &CKvoImageTexture::m_callbackurl_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoImageTexture, CKvoTexture, &KvoCreate<CKvoImageTexture>, imageTextureMembers,
                    static_cast<std::int32_t>(sizeof imageTextureMembers / sizeof imageTextureMembers[0]))

CKvoImageTexture::~CKvoImageTexture()
{
    // No load may call into the node once its destruction began.
    CancelLoads();
}

void CKvoImageTexture::SetUrlField(CKvoArray<CKvoString*>* urls)
{
    CKvoUrlObject::SetUrl(urls);
    SetStateBits(9);
    SetChanged();
    CKvoArray<CKvoString*>* value = CKvoUrlObject::GetUrl();
    // The callbacks get the address of a local variable, so a listener must not keep that address
    // beyond the call.
    m_urlChanged.CallCallbacks(&value);
}

// Judges by the ending alone, ignoring case, and does not open the file: "wall.JPG" gives JPEG,
// while a null name, a name without a dot or "wall.png?x=1" gives -1, as all that follows the dot
// must match.
int CKvoImageTexture::FormatOfName(const char* name)
{
    // For "pics.png/wall" the last dot lies in a directory name, which leaves ".png/wall" and so
    // gives -1.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot)
        return -1;
    // An extension is what follows the last '.' of the name's last part.
    if (std::strchr(dot, '/'))
        return -1;
    if (strcasecmp(dot, ".bmp") == 0)
        return eKvoTextureDataBmp;
    if (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0 || strcasecmp(dot, ".jpe") == 0)
        return eKvoTextureDataJpeg;
    if (strcasecmp(dot, ".png") == 0)
        return eKvoTextureDataPng;
    if (strcasecmp(dot, ".gif") == 0)
        return eKvoTextureDataGif;
    return -1;
}

void CKvoImageTexture::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    // A base url set earlier wins. Otherwise the enclosing proto is asked before the scene, and
    // the result must be in place before Load starts, so that relative urls have something to
    // resolve against.
    if (!CKvoUrlObject::GetBaseUrl()) {
        CKvoProto* context = GetProtoContext();
        if (!context)
            context = GetContainingScene();
        // A scene or proto context hands out its base url with a reference
        // for the caller.
        if (CKvoString* base = context ? context->GetBaseUrl() : nullptr) {
            CKvoUrlObject::SetBaseUrl(base);
            base->UnRef();
        }
    }
    Load(world->GetApp(), false);
    CKvoTexture::Realize();
    ClearChanged();
}

void CKvoImageTexture::Update()
{
    if (IsChanged() && IsRealized()) {
        // The old texture goes at once, so until the new picture arrives ApplyStage binds null to
        // the stage.
        SetDeviceTexture(nullptr);
        if (CKvoWorld* world = GetWorld()) {
            Load(world->GetApp(), false);
            ClearStateBits(9);
        }
    }
    ClearChanged();
}

CKvoAsset* CKvoImageTexture::HandleUrlLoaded(CKvoString* url, CKvoString* localFile)
{
    const char* local = localFile ? localFile->GetBuf() : nullptr;
    // The local file's name is tried first, and the url decides when that has no known extension.
    // A download stored as "tmp01" from a url ending in "wall.png" is thus read as PNG.
    int format = FormatOfName(local);
    if (format < 0)
        format = FormatOfName(url ? url->GetBuf() : nullptr);
    CKvoTextureData* data = nullptr;
    // An unknown format skips the loading, and the asset is returned with null data, which
    // SetTextureData ignores if HandleAssetLoaded passes it on later.
    if (format >= 0) {
        CKvoWorld* world = GetWorld();
        cApplication* app = world ? world->GetApp() : nullptr;
        data = CKvoTextureData::LoadTextureData(app, local, format);
        if (data)
            SetTextureData(data);
    }
    return new CKvoAsset(localFile, 1, data);
}

void CKvoImageTexture::HandleAssetLoaded(CKvoString*, CKvoAsset* asset)
{
    if (asset)
        SetTextureData(static_cast<CKvoTextureData*>(asset->GetData()));
}

void CKvoImageTexture::SetTextureData(CKvoTextureData* data)
{
    if (!data)
        return;
    // Parents hear of the data before the world is checked and outside the lock taken below, since
    // a cube map takes the world lock itself. Parents that are not textures are passed over.
    if (ParentList* parents = GetParents())
        for (CKvoNode* parent : *parents)
            if (KvoIsNodeOf(parent, CKvoTexture::GetClassData()))
                static_cast<CKvoTexture*>(parent->GetImplementation())->ChildTextureLoaded(this, data);
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    cApplication* app = world->GetApp();
    world->Lock();
    try {
        // In contrast to PixelTexture, no UnRef follows SetDeviceTexture here: the cache's result
        // is not treated as a reference this method owns.
        CKvoGraphics::Texture* texture =
            FindOrCreateCachedTexture(data, app ? app->GetDevice() : nullptr, 0, 0, 0);
        SetDeviceTexture(texture);
        SetStateBits(8);
        SetChanged();
        ClearStateBits(9);
    } catch (const CKvoError& e) {
        // Unlocked before the message is built and thrown on, because the Unlock after the catch
        // block is not reached from here.
        world->Unlock();
        CKvoArray<CKvoString*>* urls = CKvoUrlObject::GetUrl();
        const char* first = urls && !urls->empty() && (*urls)[0] && (*urls)[0]->GetBuf() ? (*urls)[0]->GetBuf() : "unknown";
        const std::string text = std::string("Error loading texture '") + first + "' : " + e.GetText() + "; exiting";
        if (app)
            app->Warn(text.c_str());
        throw CKvoError(text.c_str());
    }
    world->Unlock();
}

// ---- PixelTexture -------------------------------------------------------------

constinit CKvoClassMember CKvoPixelTexture::m_fieldimage =
    KvoFieldMember("image", eSFImage,
                   &KvoGetterOf<static_cast<void (CKvoPixelTexture::*)(sKvoImage*)>(&CKvoPixelTexture::GetImage)>,
                   &KvoSetterOf<&CKvoPixelTexture::SetImage>);

namespace {
CKvoClassMember* pixelTextureMembers[] = {&CKvoNode::m_fieldmetadata,          &CKvoNode::m_methodset_metadata,
                                          &CKvoNode::m_callbackmetadata_changed, &CKvoPixelTexture::m_fieldimage,
                                          &CKvoTexture::m_fieldrepeatS,          &CKvoTexture::m_fieldrepeatT};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoPixelTexture, CKvoTexture, &KvoCreate<CKvoPixelTexture>, pixelTextureMembers,
                    static_cast<std::int32_t>(sizeof pixelTextureMembers / sizeof pixelTextureMembers[0]))

CKvoPixelTexture::~CKvoPixelTexture()
{
    if (m_image)
        m_image->UnRef();
}

void CKvoPixelTexture::SetImage(const sKvoImage& image)
{
    // The value handed in may be gone after the call: the copy shares its
    // pixel array instead.
    auto* copy = new sKvoImage(image);
    // Released only after the copy exists, so the image that GetImage() returns, which is m_image
    // itself, can be passed in.
    if (m_image)
        m_image->UnRef();
    m_image = copy;
}

void CKvoPixelTexture::GetImage(sKvoImage* out)
{
    if (out)
        *out = m_image ? *m_image : sKvoImage();
}

void CKvoPixelTexture::Realize()
{
    CKvoTexture::Realize();
    CKvoWorld* world = GetWorld();
    // An image with a zero side gives no texture, and a texture already held is kept, so realizing
    // again creates nothing.
    if (!world || !m_image || m_image->width == 0 || m_image->height == 0 || m_deviceTexture)
        return;
    cApplication* app = world->GetApp();
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (!graphics)
        return;
    CKvoGraphics::Texture* texture = graphics->CreateImageTexture(app->GetDevice(), m_image, 0);
    if (texture) {
        SetDeviceTexture(texture);
        // CreateImageTexture hands over one reference and SetDeviceTexture adds its own; the first
        // is dropped so that only the node's remains.
        texture->UnRef();
    }
}

// ---- ComposedCubeMapTexture ---------------------------------------------------

using CubeMap = CKvoComposedCubeMapTexture;

constinit CKvoClassMember CubeMap::m_fieldfront =
    KvoFieldMember("front", eSFNode, &KvoGetterOf<&CubeMap::GetFront>, &KvoSetterOf<&CubeMap::SetFront>);
constinit CKvoClassMember CubeMap::m_fieldback =
    KvoFieldMember("back", eSFNode, &KvoGetterOf<&CubeMap::GetBack>, &KvoSetterOf<&CubeMap::SetBack>);
constinit CKvoClassMember CubeMap::m_fieldleft =
    KvoFieldMember("left", eSFNode, &KvoGetterOf<&CubeMap::GetLeft>, &KvoSetterOf<&CubeMap::SetLeft>);
constinit CKvoClassMember CubeMap::m_fieldright =
    KvoFieldMember("right", eSFNode, &KvoGetterOf<&CubeMap::GetRight>, &KvoSetterOf<&CubeMap::SetRight>);
constinit CKvoClassMember CubeMap::m_fieldtop =
    KvoFieldMember("top", eSFNode, &KvoGetterOf<&CubeMap::GetTop>, &KvoSetterOf<&CubeMap::SetTop>);
constinit CKvoClassMember CubeMap::m_fieldbottom =
    KvoFieldMember("bottom", eSFNode, &KvoGetterOf<&CubeMap::GetBottom>, &KvoSetterOf<&CubeMap::SetBottom>);
constinit CKvoClassMember CubeMap::m_methodset_front =
    KvoMethodMember("set_front", eSFNode, &KvoSetterOf<&CubeMap::SetFront>);
constinit CKvoClassMember CubeMap::m_methodset_back =
    KvoMethodMember("set_back", eSFNode, &KvoSetterOf<&CubeMap::SetBack>);
constinit CKvoClassMember CubeMap::m_methodset_left =
    KvoMethodMember("set_left", eSFNode, &KvoSetterOf<&CubeMap::SetLeft>);
constinit CKvoClassMember CubeMap::m_methodset_right =
    KvoMethodMember("set_right", eSFNode, &KvoSetterOf<&CubeMap::SetRight>);
constinit CKvoClassMember CubeMap::m_methodset_top =
    KvoMethodMember("set_top", eSFNode, &KvoSetterOf<&CubeMap::SetTop>);
constinit CKvoClassMember CubeMap::m_methodset_bottom =
    KvoMethodMember("set_bottom", eSFNode, &KvoSetterOf<&CubeMap::SetBottom>);
// The six events share one block and are told apart by index, so the index given here must equal
// the one SetFace passes to CallCallbacks: front is entry 4 in both.
constinit CKvoClassMember CubeMap::m_callbackfront_changed =
    KvoCallbackMember("front_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eFront>);
constinit CKvoClassMember CubeMap::m_callbackback_changed =
    KvoCallbackMember("back_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eBack>);
constinit CKvoClassMember CubeMap::m_callbackleft_changed =
    KvoCallbackMember("left_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eLeft>);
constinit CKvoClassMember CubeMap::m_callbackright_changed =
    KvoCallbackMember("right_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eRight>);
constinit CKvoClassMember CubeMap::m_callbacktop_changed =
    KvoCallbackMember("top_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eTop>);
constinit CKvoClassMember CubeMap::m_callbackbottom_changed =
    KvoCallbackMember("bottom_changed", eSFNode, &KvoCallbackListIn<&CubeMap::m_faceChanged, CubeMap::eBottom>);

namespace {
// Unlike the other textures' tables, this one leaves out repeatS and repeatT, so the cube map does
// not offer them as fields.
CKvoClassMember* cubeMapMembers[] = {
    &CKvoNode::m_fieldmetadata,        &CKvoNode::m_methodset_metadata,  &CKvoNode::m_callbackmetadata_changed,
    &CubeMap::m_fieldfront,            &CubeMap::m_fieldback,            &CubeMap::m_fieldleft,
    &CubeMap::m_fieldright,            &CubeMap::m_fieldtop,             &CubeMap::m_fieldbottom,
    &CubeMap::m_methodset_front,       &CubeMap::m_methodset_back,       &CubeMap::m_methodset_left,
    &CubeMap::m_methodset_right,       &CubeMap::m_methodset_top,        &CubeMap::m_methodset_bottom,
    &CubeMap::m_callbackfront_changed, &CubeMap::m_callbackback_changed, &CubeMap::m_callbackleft_changed,
    &CubeMap::m_callbackright_changed, &CubeMap::m_callbacktop_changed,  &CubeMap::m_callbackbottom_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoComposedCubeMapTexture, CKvoTexture, &KvoCreate<CKvoComposedCubeMapTexture>,
                    cubeMapMembers, static_cast<std::int32_t>(sizeof cubeMapMembers / sizeof cubeMapMembers[0]))

CKvoComposedCubeMapTexture::~CKvoComposedCubeMapTexture()
{
    // Only the picture data is released here: the pointers in m_faces are held as children and
    // carry no reference of their own.
    for (CKvoTextureData*& data : m_faceData)
        if (data) {
            data->UnRef();
            data = nullptr;
        }
}

void CKvoComposedCubeMapTexture::SetFace(int face, CKvoNode* node)
{
    // Setting the node a face already has, null on an empty face included, sends no event, and
    // neither does a bad index.
    if (face < 0 || face >= 6 || node == m_faces[face])
        return;
    if (CKvoNode* old = m_faces[face]) {
        // The entry is emptied before the child goes, so code run by RemoveChild cannot find the
        // leaving node in this face.
        m_faces[face] = nullptr;
        RemoveChild(old);
    }
    if (node) {
        // The face is named before the child joins: a realized cube
        // realizes the child at once, and its picture may arrive then.
        m_faces[face] = node;
        const int before = GetChildCount();
        AddChild(node);
        // A refused child (the node itself or an ancestor) is no face.
        if (GetChildCount() == before)
            m_faces[face] = nullptr;
        SetChanged();
    }
    // Sent for a cleared or refused face too; listeners then read null from the entry.
    m_faceChanged.CallCallbacks(static_cast<std::size_t>(face), &m_faces[face]);
}

void CKvoComposedCubeMapTexture::Realize()
{
    CKvoTexture::Realize();
}

void CKvoComposedCubeMapTexture::Update()
{
    // The cube texture is not renewed here: a face that reloads its picture calls
    // ChildTextureLoaded, and the work is done there.
    for (CKvoNode* face : m_faces)
        if (face)
            face->Update();
}

void CKvoComposedCubeMapTexture::ThrowTextureError(const CKvoError& error)
{
    // The cube has no url of its own: the message names the node kind.
    const std::string text = std::string("Error loading texture 'ComposedCubeMapTexture' : ") + error.GetText() +
                             "; exiting";
    CKvoWorld* world = GetWorld();
    if (cApplication* app = world ? world->GetApp() : nullptr)
        app->Warn(text.c_str());
    throw CKvoError(text.c_str());
}

// Records the child's data for one face, then either replaces that face in the existing cube or
// tries to build one. Returns true only when the device texture took the new picture.
bool CKvoComposedCubeMapTexture::ChildTextureLoaded(CKvoNode* child, CKvoTextureData* data)
{
    if (!child || !data)
        return false;
    // One call fills at most one face. A node used as front and back fills entry 4 with the first
    // delivery; when the same data comes again, entry 4 already matches and entry 5 is filled.
    for (int i = 0; i < 6; ++i) {
        CKvoNode* face = m_faces[i];
        if (!face || face != child || !KvoIsNodeOf(face, CKvoTexture::GetClassData()))
            continue;
        // A node used for two faces is handled at its next face.
        if (m_faceData[i] == data)
            continue;
        data->Ref();
        if (m_faceData[i])
            m_faceData[i]->UnRef();
        m_faceData[i] = data;

        CKvoWorld* world = GetWorld();
        cApplication* app = world ? world->GetApp() : nullptr;
        CKvoDevice* device = app ? app->GetDevice() : nullptr;
        // An existing cube is patched in place, which spares rebuilding the other faces. When
        // SetCubeFaceTexture reports false, control falls through to BuildCube.
        if (m_deviceTexture && world) {
            world->Lock();
            bool replaced = false;
            try {
                CKvoGraphics::Texture* faceTexture = FindOrCreateCachedTexture(data, device, 0, 0, 0);
                replaced = SetCubeFaceTexture(m_deviceTexture, i, faceTexture, device);
            } catch (const CKvoError& e) {
                world->Unlock();
                ThrowTextureError(e);
            }
            world->Unlock();
            if (replaced)
                return true;
        }
        return BuildCube();
    }
    return false;
}

bool CKvoComposedCubeMapTexture::BuildCube()
{
    // The first face with a picture fixes the size; every face must match.
    int size = -1;
    // Five faces of 256 x 256 and one of 128 x 128 count 5, so no cube is made. A face still
    // without data is not counted and has the same effect.
    int counted = 0;
    for (CKvoTextureData* data : m_faceData) {
        if (!data)
            continue;
        if (size < 0) {
            if (data->GetWidth() != data->GetHeight() || data->GetWidth() <= 0)
                return false;
            size = data->GetWidth();
        }
        if (data->GetWidth() == size && data->GetHeight() == size)
            ++counted;
    }
    if (counted != 6)
        return false;
    CKvoWorld* world = GetWorld();
    if (!world)
        return false;
    cApplication* app = world->GetApp();
    world->Lock();
    bool made = false;
    try {
        // The old cube is released before the new one is made, so if the cache yields null the
        // node has no device texture and false is returned.
        SetDeviceTexture(nullptr);
        CKvoGraphics::Texture* cube =
            FindOrCreateCachedCubeTexture(m_faceData, app ? app->GetDevice() : nullptr, 0, 0);
        if (cube) {
            SetDeviceTexture(cube);
            SetStateBits(8);
            SetChanged();
            made = true;
        }
    } catch (const CKvoError& e) {
        world->Unlock();
        ThrowTextureError(e);
    }
    world->Unlock();
    return made;
}
