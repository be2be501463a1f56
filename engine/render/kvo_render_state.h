// What one drawable needs of the device, sent in full or as the difference
// from the previous drawable; the drawable that draws a geometry's mesh with
// it in as many passes as its texture stages need; render lights and the
// chained light groups through which lights reach drawables.
#pragma once

#include <list>
#include <vector>

#include "engine/core/matrix4.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_render_object.h"

class cApplication;
class CKvoCamera;
class CKvoDevice;
class CKvoGeometry;
class CKvoLightGroup;
class CKvoMultiTextureCoordinate;
class CKvoShaderNode;
class CKvoTexture;
class CKvoTextureTransform;

// Render-flag bit of a lit appearance (it has a material).
constexpr int kKvoRenderFlagLit = 8;

class KVO_API CKvoRenderState : public CKvoAllocated {
public:
    CKvoRenderState();
    virtual ~CKvoRenderState();
    CKvoRenderState(const CKvoRenderState&) = delete;
    CKvoRenderState& operator=(const CKvoRenderState&) = delete;

    // Sends everything: the default state at the start of a draw.
    virtual void ApplyAll(CKvoDevice* device, CKvoCamera* camera);
    // Sends what differs from the previous state.
    virtual void Apply(CKvoDevice* device, CKvoCamera* camera, CKvoRenderState* previous);
    virtual void SetMatrix(const matrix4& matrix);
    virtual const matrix4& GetMatrix();
    virtual void SetMaterial(CKvoGraphics::Material* material);
    virtual CKvoGraphics::Material* GetMaterial();
    virtual void SetShader(CKvoShaderNode* shader);
    virtual CKvoShaderNode* GetShader();
    // Texture, coordinate generator and texture transform are referenced.
    virtual void SetTexture(CKvoTexture* texture);
    virtual CKvoTexture* GetTexture();
    virtual void SetTextureCoordinateGenerator(CKvoMultiTextureCoordinate* generator);
    virtual CKvoMultiTextureCoordinate* GetTextureCoordinateGenerator();
    virtual void SetTextureTransform(CKvoTextureTransform* transform);
    virtual CKvoTextureTransform* GetTextureTransform();
    virtual void SetLightGroup(CKvoLightGroup* group);
    virtual CKvoLightGroup* GetLightGroup();
    virtual void SetRenderFlags(int flags);
    virtual int GetRenderFlags();
    virtual void SetTransparent(bool transparent);
    virtual bool IsTransparent();
    // The first call makes the screen and effective matrices.
    virtual void SetScreenMatrix(matrix4* matrix);
    virtual matrix4* GetScreenMatrix();

    // Null until the first SetScreenMatrix.
    matrix4* GetEffectiveMatrix() const { return m_effectiveMatrix; }
    // Switches off every light of the old chain, then loads and switches
    // every light of the new chain by its on flag (both may be null). It runs
    // for every drawable, also when both chains are the same.
    static void SwitchLights(CKvoDevice* device, CKvoLightGroup* oldGroup, CKvoLightGroup* newGroup);

    // The matrix that draws: the effective one when present.
    const matrix4& GetDrawMatrix() const { return m_effectiveMatrix ? *m_effectiveMatrix : m_matrix; }

protected:
    // The stage reset of ApplyAll for stages first .. end - 1.
    static void ResetStages(CKvoDevice* device, int first, int end);

    matrix4 m_matrix;
    CKvoGraphics::Material* m_material = nullptr;
    CKvoShaderNode* m_shader = nullptr;
    CKvoTexture* m_texture = nullptr;
    CKvoMultiTextureCoordinate* m_texGen = nullptr;
    CKvoTextureTransform* m_textureTransform = nullptr;
    CKvoLightGroup* m_lightGroup = nullptr;
    int m_renderFlags = 0;
    bool m_transparent = false;
    matrix4* m_screenMatrix = nullptr;
    matrix4* m_effectiveMatrix = nullptr;

    friend class CKvoDrawable;
};

// CKvoRenderState::SwitchLights.
KVO_API void SwitchLights(CKvoDevice* device, CKvoLightGroup* oldGroup, CKvoLightGroup* newGroup);

class KVO_API CKvoDrawable : public CKvoRenderObject {
public:
    CKvoDrawable();
    // Leaves the screen-drawable list and its group; releases the geometry.
    ~CKvoDrawable() override;

    void Attach(CKvoRenderGroup* group) override;
    void Detach() override;
    // The geometry's box through the draw matrix, rebuilt when empty.
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void Cull(CKvoFrustum* frustum, CKvoDrawableList* visible) override;
    // The mesh's own tests in the drawable's space (through the inverse of
    // its draw matrix); hits come back in world space with their paths.
    void TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                  sKvoRenderGraphPickList* list) override;
    void SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                       sKvoRenderGraphPickList* list) override;
    void CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode, bool collideOnly,
                        sKvoRenderGraphPickList* list) override;

    // Draws the mesh with the state, sending what differs from *current,
    // which then becomes this drawable's state. The last two are 0.
    virtual void Render(CKvoDevice* device, CKvoRenderState** current, CKvoCamera* camera, int a, int b);
    // Referenced; empties the box.
    virtual void SetGeometry(CKvoGeometry* geometry);
    virtual CKvoGeometry* GetGeometry();

    // The embedded state. Its matrix setters empty the drawable's box.
    CKvoRenderState* GetRenderState() { return &m_state; }

private:
    class State : public CKvoRenderState {
    public:
        explicit State(CKvoDrawable* owner) : m_owner(owner) {}
        void SetMatrix(const matrix4& matrix) override;
        void SetScreenMatrix(matrix4* matrix) override;
        // The flag, or else the texture's alpha (then kept in the flag).
        bool IsTransparent() override;

    private:
        CKvoDrawable* m_owner;
    };

    friend class CKvoRenderGraph;

    State m_state;
    CKvoGeometry* m_geometry = nullptr;
    // The graph whose screen-drawable list holds this drawable.
    CKvoRenderGraph* m_screenGraph = nullptr;
};

class KVO_API CKvoRenderLight : public CKvoRenderObject {
public:
    CKvoRenderLight() = default;
    // Leaves every light group that lists it; deletes the device light.
    ~CKvoRenderLight() override;

    virtual void SetIndex(int index);
    // Asks the application's graphics object for a device light of the type.
    virtual void CreateDeviceLight(cApplication* app, int type);
    virtual int GetIndex();
    virtual CKvoGraphics::Light* GetDeviceLight();
    virtual void SetOn(bool on);
    virtual bool GetOn();
    virtual void SetType(int type);
    virtual int GetType();

private:
    friend class CKvoLightGroup;

    CKvoGraphics::Light* m_deviceLight = nullptr;
    int m_index = -1;
    bool m_on = false;
    // The light groups that list this light.
    std::vector<CKvoLightGroup*, CKvoAllocator<CKvoLightGroup*>> m_groups;
};

// Lights (not owned) scoped to one grouping node, chained to the enclosing
// node's group (not owned).
class KVO_API CKvoLightGroup : public CKvoAllocated {
public:
    using LightList = std::list<CKvoRenderLight*, CKvoAllocator<CKvoRenderLight*>>;

    CKvoLightGroup() = default;
    // Unlinks its lights; groups chained to this one lose their parent.
    virtual ~CKvoLightGroup();
    CKvoLightGroup(const CKvoLightGroup&) = delete;
    CKvoLightGroup& operator=(const CKvoLightGroup&) = delete;

    virtual void Add(CKvoRenderLight* light);
    // The first equal entry.
    virtual void Remove(CKvoRenderLight* light);
    virtual void SetParent(CKvoLightGroup* parent);
    virtual void Clear();

    CKvoLightGroup* GetParent() const { return m_parent; }
    const LightList& GetLights() const { return m_lights; }

private:
    void Unlink(CKvoRenderLight* light);

    LightList m_lights;
    CKvoLightGroup* m_parent = nullptr;
    // Groups whose parent is this one.
    std::vector<CKvoLightGroup*, CKvoAllocator<CKvoLightGroup*>> m_chained;

    friend class CKvoRenderLight;
};
