// Appearance and Material. The Appearance keeps the four nodes that decide
// how a Shape's geometry looks (material, shader, texture, texture
// transform) as its children; the Material turns the lighting fields into a
// device material of the graphics library, and a white-diffuse copy that a
// Shape uses when an RGB texture replaces the diffuse colour.
#pragma once

#include "engine/core/color.h"
#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_graphics.h"

class CKvoShaderNode;
class CKvoTexture;
class CKvoTextureTransform;
class CKvoMaterial;

class KVO_API CKvoAppearance : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoAppearance)

public:
    CKvoAppearance() = default;
    ~CKvoAppearance() override;

    static CKvoClassMember m_fieldmaterial;
    static CKvoClassMember m_fieldshader;
    static CKvoClassMember m_fieldtexture;
    static CKvoClassMember m_fieldtextureTransform;
    static CKvoClassMember m_methodset_material;
    static CKvoClassMember m_methodset_shader;
    static CKvoClassMember m_methodset_texture;
    static CKvoClassMember m_methodset_textureTransform;
    static CKvoClassMember m_callbackmaterial_changed;
    static CKvoClassMember m_callbackshader_changed;
    static CKvoClassMember m_callbacktexture_changed;
    static CKvoClassMember m_callbacktextureTransform_changed;

    // Updates the members of their expected class that are changed.
    void Update() override;
    // Children are sorted into the members by class.
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;

    void SetMaterial(CKvoNode* node);
    void SetShader(CKvoNode* node);
    void SetTexture(CKvoNode* node);
    void SetTextureTransform(CKvoNode* node);
    void GetMaterial(CKvoNode** out);
    void GetShader(CKvoNode** out);
    void GetTexture(CKvoNode** out);
    void GetTextureTransform(CKvoNode** out);

    // The members' implementations when they are of the class the member
    // expects, else null.
    CKvoMaterial* GetMaterialNode();
    CKvoShaderNode* GetShaderNode();
    CKvoTexture* GetTextureNode();
    CKvoTextureTransform* GetTextureTransformNode();

protected:
    // Not referenced apart: the child list holds the reference.
    CKvoNode* m_material = nullptr;
    CKvoNode* m_shader = nullptr;
    CKvoNode* m_texture = nullptr;
    CKvoNode* m_textureTransform = nullptr;
    // The _changed lists of the four members, made with the first listener:
    // nearly no Appearance of a world has one.
    enum { kMaterialChanged, kShaderChanged, kTextureChanged, kTextureTransformChanged };
    CKvoCallbackBlock<4> m_listeners;

private:
    // Sends on list changed of the block.
    void SetMember(CKvoNode*& member, CKvoNode* node, std::size_t changed);
    // Which member a node belongs in by its class; null for other nodes.
    CKvoNode** MemberFor(CKvoNode* node);
};

class KVO_API CKvoMaterial : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoMaterial)

public:
    CKvoMaterial();
    // Deletes both device materials.
    ~CKvoMaterial() override;

    static CKvoClassMember m_fieldambientIntensity;
    static CKvoClassMember m_fielddiffuseColor;
    static CKvoClassMember m_fieldemissiveColor;
    static CKvoClassMember m_fieldshininess;
    static CKvoClassMember m_fieldspecularColor;
    static CKvoClassMember m_fieldtransparency;
    static CKvoClassMember m_methodset_ambientIntensity;
    static CKvoClassMember m_methodset_diffuseColor;
    static CKvoClassMember m_methodset_emissiveColor;
    static CKvoClassMember m_methodset_shininess;
    static CKvoClassMember m_methodset_specularColor;
    static CKvoClassMember m_methodset_transparency;
    static CKvoClassMember m_callbackambientIntensity_changed;
    static CKvoClassMember m_callbackdiffuseColor_changed;
    static CKvoClassMember m_callbackemissiveColor_changed;
    static CKvoClassMember m_callbackshininess_changed;
    static CKvoClassMember m_callbackspecularColor_changed;
    static CKvoClassMember m_callbacktransparency_changed;

    // Makes the device material and computes it.
    void Realize() override;
    // Recomputes the device material of a realized node.
    void Update() override;

    // The clamped fields keep 0..1 (NaN gives 0); their events carry the
    // value as received.
    void SetAmbientIntensity(float value);
    void SetDiffuseColor(color3 value);
    void SetEmissiveColor(color3 value);
    void SetShininess(float value);
    void SetSpecularColor(color3 value);
    void SetTransparency(float value);
    float GetAmbientIntensity() { return m_ambientIntensity; }
    color3 GetDiffuseColor() { return m_diffuseColor; }
    color3 GetEmissiveColor() { return m_emissiveColor; }
    float GetShininess() { return m_shininess; }
    color3 GetSpecularColor() { return m_specularColor; }
    float GetTransparency() { return m_transparency; }

    // Null before Realize.
    CKvoGraphics::Material* GetDeviceMaterial() const { return m_deviceMaterial; }
    // The device material with a white diffuse colour of the same
    // transparency, refreshed at every call; null without a world.
    CKvoGraphics::Material* GetTexturedMaterial();

protected:
    float m_ambientIntensity = 0.2f;
    color3 m_diffuseColor;
    color3 m_emissiveColor;
    float m_shininess = 0.2f;
    color3 m_specularColor;
    float m_transparency = 0.0f;
    CKvoGraphics::Material* m_deviceMaterial = nullptr;
    CKvoGraphics::Material* m_texturedMaterial = nullptr;
    // The _changed lists of the six fields, made with the first listener:
    // nearly no Material of a world has one.
    enum {
        kAmbientIntensityChanged,
        kDiffuseColorChanged,
        kEmissiveColorChanged,
        kShininessChanged,
        kSpecularColorChanged,
        kTransparencyChanged
    };
    CKvoCallbackBlock<6> m_listeners;

private:
    CKvoGraphics* GetGraphics();
    void ComputeDeviceMaterial();
    // Store, mark changed, send: the clamped value is stored, the value as
    // received is sent, on list changed of the block.
    void SetClamped(float& field, float value, std::size_t changed);
    void SetColor(color3& field, color3 value, std::size_t changed);
};
