/*
 * Holds the device settings a drawable needs and sends them to the device, using the previously
 * drawn state to skip some that have not changed. A drawable caches a world box for culling; its
 * Render applies the state, then texture stages, transforms and coordinate generation pass by
 * pass, and leaves its state in the caller's slot for the next drawable. Light groups form chains
 * through their parents, which SwitchLights walks to turn lights off and on. Lights and groups
 * list each other, so either can be destroyed first.
 */
#include "engine/render/kvo_render_state.h"

#include <algorithm>

#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry.h"
#include "engine/nodes/kvo_multi_texture_coordinate.h"
#include "engine/nodes/kvo_shader_node.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/nodes/kvo_texture_transform.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_render_graph.h"

namespace {

// Stage states of the stage reset: 8 the colour operation (16 modulate) and
// 10 the coordinate generation (0 none).
constexpr int kStageColorOp = 8;
constexpr int kStageColorOpDefault = 16;
constexpr int kStageTexGen = 10;

// The new value gains its reference before the old one loses its own, so an object kept alive only
// through the old value survives the swap. Passing null just releases the slot.
template <class T>
void Replace(T*& slot, T* value)
{
    if (value == slot)
        return;
    if (value)
        value->Ref();
    if (slot)
        slot->UnRef();
    slot = value;
}

// Takes out the first match only. A light added twice to a group is listed twice on both sides,
// and removing one entry from each keeps them paired.
template <class V>
void EraseOne(V& list, typename V::value_type item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

CKvoRenderState::CKvoRenderState() : m_matrix(matrix4::Identity) {}

CKvoRenderState::~CKvoRenderState()
{
    // Texture, generator and transform are counted references. The setters store material, shader
    // and light group as plain pointers without a reference, so those must outlive their use here.
    Replace<CKvoTexture>(m_texture, nullptr);
    Replace<CKvoMultiTextureCoordinate>(m_texGen, nullptr);
    Replace<CKvoTextureTransform>(m_textureTransform, nullptr);
    delete m_screenMatrix;
    delete m_effectiveMatrix;
}

// Covers stages first to end - 1. An empty or reversed range does nothing, which lets Render pass
// two clamped stage counts without comparing them.
void CKvoRenderState::ResetStages(CKvoDevice* device, int first, int end)
{
    if (first >= end)
        return;
    matrix4 m;
    device->GetDefaultStageMatrix(&m);
    for (int i = first; i < end; ++i) {
        device->SetStageTexture(i, nullptr);
        device->SetStageMatrix(i, &m);
        device->SetStageState(i, kStageColorOp, kStageColorOpDefault);
        device->SetStageState(i, kStageTexGen, 0);
    }
}

void CKvoRenderState::ApplyAll(CKvoDevice* device, CKvoCamera*)
{
    if (!device)
        return;
    device->SetWorldMatrix(&GetDrawMatrix());
    SwitchLights(device, nullptr, m_lightGroup);
    if (m_material)
        device->SetMaterial(m_material);
    if (m_shader)
        m_shader->ApplyToDevice(device);
    device->SetRenderFlags(m_renderFlags);
    device->EnableAlphaBlend(m_transparent);
    ResetStages(device, 0, device->MaxTextureLevels());
}

void CKvoRenderState::Apply(CKvoDevice* device, CKvoCamera* camera, CKvoRenderState* previous)
{
    if (!device)
        return;
    if (!previous) {
        ApplyAll(device, camera);
        return;
    }
    device->SetWorldMatrix(&GetDrawMatrix());
    SwitchLights(device, previous->GetLightGroup(), m_lightGroup);
    if (m_material && m_material != previous->GetMaterial())
        device->SetMaterial(m_material);
    if (m_renderFlags != previous->GetRenderFlags())
        device->SetRenderFlags(m_renderFlags);
    bool transparent = IsTransparent();
    if (transparent != previous->IsTransparent())
        device->EnableAlphaBlend(transparent);
    // A shader is applied again even when the previous state had the same one. Without one, the
    // device shaders are cleared only if the previous state had a shader.
    if (m_shader) {
        m_shader->ApplyToDevice(device);
    } else if (previous->GetShader()) {
        device->SetFragmentShader(nullptr);
        device->SetVertexShader(nullptr);
    }
}

void CKvoRenderState::SetMatrix(const matrix4& matrix)
{
    m_matrix = matrix;
}

const matrix4& CKvoRenderState::GetMatrix()
{
    return m_matrix;
}

void CKvoRenderState::SetMaterial(CKvoGraphics::Material* material)
{
    m_material = material;
}

CKvoGraphics::Material* CKvoRenderState::GetMaterial()
{
    return m_material;
}

void CKvoRenderState::SetShader(CKvoShaderNode* shader)
{
    m_shader = shader;
}

CKvoShaderNode* CKvoRenderState::GetShader()
{
    return m_shader;
}

void CKvoRenderState::SetTexture(CKvoTexture* texture)
{
    Replace(m_texture, texture);
}

CKvoTexture* CKvoRenderState::GetTexture()
{
    return m_texture;
}

void CKvoRenderState::SetTextureCoordinateGenerator(CKvoMultiTextureCoordinate* generator)
{
    Replace(m_texGen, generator);
}

CKvoMultiTextureCoordinate* CKvoRenderState::GetTextureCoordinateGenerator()
{
    return m_texGen;
}

void CKvoRenderState::SetTextureTransform(CKvoTextureTransform* transform)
{
    Replace(m_textureTransform, transform);
}

CKvoTextureTransform* CKvoRenderState::GetTextureTransform()
{
    return m_textureTransform;
}

void CKvoRenderState::SetLightGroup(CKvoLightGroup* group)
{
    m_lightGroup = group;
}

CKvoLightGroup* CKvoRenderState::GetLightGroup()
{
    return m_lightGroup;
}

void CKvoRenderState::SetRenderFlags(int flags)
{
    m_renderFlags = flags;
}

int CKvoRenderState::GetRenderFlags()
{
    return m_renderFlags;
}

void CKvoRenderState::SetTransparent(bool transparent)
{
    m_transparent = transparent;
}

bool CKvoRenderState::IsTransparent()
{
    return m_transparent;
}

void CKvoRenderState::SetScreenMatrix(matrix4* matrix)
{
    // Both matrices are created together as identity on the first call, even for a null argument.
    // Later null calls leave the screen matrix unchanged.
    if (!m_screenMatrix) {
        m_screenMatrix = new matrix4(matrix4::Identity);
        m_effectiveMatrix = new matrix4(matrix4::Identity);
    }
    if (matrix)
        *m_screenMatrix = *matrix;
}

matrix4* CKvoRenderState::GetScreenMatrix()
{
    return m_screenMatrix;
}

void SwitchLights(CKvoDevice* device, CKvoLightGroup* oldGroup, CKvoLightGroup* newGroup)
{
    CKvoRenderState::SwitchLights(device, oldGroup, newGroup);
}

// Old lights go off before new ones come on, so a light sent from the new chain ends up as its own
// on flag says even if the old chain held it too. Each walk starts at the innermost group, so
// where two lights share an index the one further out is sent last and wins.
void CKvoRenderState::SwitchLights(CKvoDevice* device, CKvoLightGroup* oldGroup, CKvoLightGroup* newGroup)
{
    if (!device)
        return;
    for (CKvoLightGroup* g = oldGroup; g; g = g->GetParent())
        for (CKvoRenderLight* light : g->GetLights())
            device->EnableLight(light->GetIndex(), false);
    for (CKvoLightGroup* g = newGroup; g; g = g->GetParent())
        for (CKvoRenderLight* light : g->GetLights()) {
            // A light without a device light or an index has nothing to send.
            if (!light->GetDeviceLight() || light->GetIndex() < 0)
                continue;
            device->SetLight(light->GetIndex(), light->GetDeviceLight());
            device->EnableLight(light->GetIndex(), light->GetOn());
        }
}

void CKvoDrawable::State::SetMatrix(const matrix4& matrix)
{
    CKvoRenderState::SetMatrix(matrix);
    m_owner->InvalidateBoundingBox();
}

void CKvoDrawable::State::SetScreenMatrix(matrix4* matrix)
{
    // Read before the base call, which creates the matrix and would make this false every time.
    bool first = !m_screenMatrix;
    CKvoRenderState::SetScreenMatrix(matrix);
    m_owner->InvalidateBoundingBox();
    // A drawable that becomes screen-sized while attached joins the list.
    if (first)
        if (CKvoRenderGraph* graph = m_owner->GetRenderGraph())
            graph->AddScreenDrawable(m_owner);
}

bool CKvoDrawable::State::IsTransparent()
{
    if (m_transparent)
        return true;
    if (m_texture)
        m_transparent = m_texture->HasAlpha();
    return m_transparent;
}

CKvoDrawable::CKvoDrawable() : m_state(this) {}

CKvoDrawable::~CKvoDrawable()
{
    // Needed here as well as in Detach, because the base destructor unlinks the object from its
    // parent without calling Detach.
    if (m_screenGraph)
        m_screenGraph->RemoveScreenDrawable(this);
    if (m_geometry)
        m_geometry->UnRef();
}

void CKvoDrawable::Attach(CKvoRenderGroup* group)
{
    // The parent must be set first, since GetRenderGraph climbs through it to find the graph.
    CKvoRenderObject::Attach(group);
    if (m_state.GetScreenMatrix())
        if (CKvoRenderGraph* graph = GetRenderGraph())
            graph->AddScreenDrawable(this);
}

void CKvoDrawable::Detach()
{
    if (m_screenGraph)
        m_screenGraph->RemoveScreenDrawable(this);
    CKvoRenderObject::Detach();
}

void CKvoDrawable::GetBoundingBox(CKvoBoundingBox* box)
{
    if (m_bounds.IsEmpty() && m_geometry) {
        // The box of the mesh as it is drawn: the draw matrix already holds
        // the geometry's own scale (the simple primitives' unit meshes).
        CKvoBoundingBox local;
        m_geometry->GetUnscaledBoundingBox(&local);
        if (!local.IsEmpty()) {
            const matrix4& m = m_state.GetDrawMatrix();
            for (point3& p : local.m_points)
                p = m * p;
            m_bounds = local;
        }
    }
    if (box)
        *box = m_bounds;
}

// The cached box is not rebuilt here, so a drawable whose box is still empty is left out. A null
// frustum accepts the rest.
void CKvoDrawable::Cull(CKvoFrustum* frustum, CKvoDrawableList* visible)
{
    if (m_bounds.IsEmpty() || (frustum && frustum->IsBoxOutside(m_bounds)) || !visible)
        return;
    visible->push_back(this);
}

// The slot behind current holds the state drawn last, or null at the start of a sequence.
// Returning early for a missing mesh leaves it untouched, so it still matches what was last sent
// to the device.
void CKvoDrawable::Render(CKvoDevice* device, CKvoRenderState** current, CKvoCamera* camera, int, int)
{
    CKvoMesh* mesh = m_geometry ? m_geometry->GetMesh() : nullptr;
    if (!device || !mesh)
        return;
    CKvoRenderState* previous = current ? *current : nullptr;
    m_state.Apply(device, camera, previous);

    const int n = device->MaxTextureLevels();
    CKvoTexture* texture = m_state.GetTexture();
    CKvoTexture* previousTexture = previous ? previous->GetTexture() : nullptr;
    CKvoTextureTransform* transform = m_state.GetTextureTransform();
    CKvoTextureTransform* previousTransform = previous ? previous->GetTextureTransform() : nullptr;
    CKvoMultiTextureCoordinate* texGen = m_state.GetTextureCoordinateGenerator();
    CKvoMultiTextureCoordinate* previousTexGen = previous ? previous->GetTextureCoordinateGenerator() : nullptr;

    const int ownCount = texture ? texture->GetStageCount() : 0;
    const int needed = texture ? ownCount : 1;
    // Stages the old texture used and the new one does not are put back to defaults. With 8 device
    // levels, 1 own stage and 3 previous ones, stages 1 and 2 are reset; with 3 own and 1 previous
    // the range is empty.
    if (texture != previousTexture && previousTexture)
        CKvoRenderState::ResetStages(device, std::min(n, ownCount), std::min(n, previousTexture->GetStageCount()));

    // A geometry built with primitives per texture stage draws one stage per pass.
    int perPass = mesh->GetLevelCount() > 1 ? 1 : n;
    // A step of 0 would keep the loop below from ending on a device that reports no texture
    // levels.
    if (perPass < 1)
        perPass = 1;
    const bool blend = m_state.IsTransparent();
    const bool lit = (m_state.GetRenderFlags() & kKvoRenderFlagLit) != 0;
    matrix4 defaultStage;
    device->GetDefaultStageMatrix(&defaultStage);

    // f is the first texture stage of the pass. Three stages on a device with two levels give
    // passes at 0 and 2; with per-stage primitives the passes are 0, 1 and 2. Without a texture
    // there is a single pass.
    for (int f = 0; f < needed; f += perPass) {
        if (texture != previousTexture) {
            if (texture)
                texture->ApplyStages(device, blend, lit, f, perPass);
            else if (f < n)
                for (int i = 0; i < n; ++i)
                    device->SetStageTexture(i, nullptr);
        }
        if (transform != previousTransform) {
            if (transform)
                transform->ApplyStages(device, f, perPass);
            else if (f < n)
                for (int i = 0; i < n; ++i)
                    device->SetStageMatrix(i, &defaultStage);
        }
        bool restore = false;
        if (texGen != previousTexGen) {
            if (texGen)
                restore = texGen->ApplyTexGen(device, f, perPass);
            else if (f < n)
                for (int i = 0; i < n; ++i)
                    device->SetStageState(i, kStageTexGen, 0);
        }
        m_geometry->RenderFor(device, f, camera, m_state.GetDrawMatrix());
        // When ApplyTexGen returns true, the stage matrices are set again after the draw, from the
        // transform or the default. The next drawable skips them if its transform pointer is the
        // same, so they must match this state's transform by then.
        if (restore) {
            if (transform)
                transform->ApplyStages(device, f, perPass);
            else
                for (int i = 0; i < n; ++i)
                    device->SetStageMatrix(i, &defaultStage);
        }
    }
    // The slot now points into this drawable, so the drawable must still exist when the next
    // Render reads it.
    if (current)
        *current = &m_state;
}

void CKvoDrawable::SetGeometry(CKvoGeometry* geometry)
{
    if (geometry != m_geometry) {
        if (geometry)
            geometry->Ref();
        if (m_geometry)
            m_geometry->UnRef();
        m_geometry = geometry;
    }
    // Runs even when the geometry is the same object, so setting it again makes the box follow a
    // changed mesh.
    InvalidateBoundingBox();
}

CKvoGeometry* CKvoDrawable::GetGeometry()
{
    return m_geometry;
}

CKvoRenderLight::~CKvoRenderLight()
{
    // Unlink drops one entry from m_groups each time round, which ends the loop and leaves no
    // group listing a freed light.
    while (!m_groups.empty())
        m_groups.back()->Unlink(this);
    delete m_deviceLight;
}

void CKvoRenderLight::SetIndex(int index)
{
    m_index = index;
}

void CKvoRenderLight::CreateDeviceLight(cApplication* app, int type)
{
    if (!app || !app->GetGraphics())
        return;
    CKvoGraphics::Light* light = app->GetGraphics()->CreateLight(type);
    delete m_deviceLight;
    m_deviceLight = light;
}

int CKvoRenderLight::GetIndex()
{
    return m_index;
}

CKvoGraphics::Light* CKvoRenderLight::GetDeviceLight()
{
    return m_deviceLight;
}

void CKvoRenderLight::SetOn(bool on)
{
    m_on = on;
}

bool CKvoRenderLight::GetOn()
{
    return m_on;
}

void CKvoRenderLight::SetType(int type)
{
    if (m_deviceLight)
        m_deviceLight->SetType(type);
}

int CKvoRenderLight::GetType()
{
    return m_deviceLight ? m_deviceLight->GetType() : -1;
}

CKvoLightGroup::~CKvoLightGroup()
{
    Clear();
    // Chained groups become roots; they are not handed on to this group's parent.
    for (CKvoLightGroup* g : m_chained)
        g->m_parent = nullptr;
    m_chained.clear();
    if (m_parent)
        EraseOne(m_parent->m_chained, this);
}

void CKvoLightGroup::Add(CKvoRenderLight* light)
{
    if (!light)
        return;
    m_lights.push_back(light);
    light->m_groups.push_back(this);
}

void CKvoLightGroup::Remove(CKvoRenderLight* light)
{
    auto it = std::find(m_lights.begin(), m_lights.end(), light);
    if (it == m_lights.end())
        return;
    m_lights.erase(it);
    EraseOne(light->m_groups, this);
}

void CKvoLightGroup::Unlink(CKvoRenderLight* light)
{
    Remove(light);
}

// The walk up from the new parent keeps the chains free of loops, which SwitchLights needs to
// finish. If A is already B's parent, calling SetParent(B) on A visits B, then A, and returns with
// A's old parent unchanged. A group is refused as its own parent the same way.
void CKvoLightGroup::SetParent(CKvoLightGroup* parent)
{
    if (parent == m_parent)
        return;
    // A chain that would lead back here is refused.
    for (CKvoLightGroup* g = parent; g; g = g->m_parent)
        if (g == this)
            return;
    if (m_parent)
        EraseOne(m_parent->m_chained, this);
    m_parent = parent;
    if (parent)
        parent->m_chained.push_back(this);
}

void CKvoLightGroup::Clear()
{
    for (CKvoRenderLight* light : m_lights)
        EraseOne(light->m_groups, this);
    m_lights.clear();
}
