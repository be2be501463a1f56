// MultiTexture: up to 8 textures bound to consecutive device texture stages,
// each with its blend mode, source and function codes.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_string.h"
#include "engine/nodes/kvo_texture.h"

// Holds the fields of a multi-texture node in two forms: the strings and nodes as set, and the
// integer codes that Update derives from them for drawing. Setters change only the first form, so
// the codes lag behind until the next Update. Parsing and stage binding are virtual, which lets a
// subclass change the keywords or device states while keeping the loops that call them.
class KVO_API CKvoMultiTexture : public CKvoTexture {
    KVO_DECLARE_CLASS(CKvoMultiTexture)

public:
    // Also the length of the code arrays below. The initializer of m_alphaModes spells out one 16
    // per stage, so raising this limit without extending that list would start the new slots at 0,
    // MODULATE, instead of 16, OFF.
    static constexpr int kMaxStages = 8;
    using StringArray = CKvoArray<CKvoString*>;
    using NodeArray = CKvoArray<CKvoNode*>;

    CKvoMultiTexture();
    ~CKvoMultiTexture() override;

    static CKvoClassMember m_fieldalpha;
    static CKvoClassMember m_fieldcolor;
    static CKvoClassMember m_fieldfunction;
    static CKvoClassMember m_fieldmode;
    static CKvoClassMember m_fieldsource;
    static CKvoClassMember m_fieldtexture;
    static CKvoClassMember m_fieldtransparent;
    static CKvoClassMember m_methodset_alpha;
    static CKvoClassMember m_methodset_color;
    static CKvoClassMember m_methodset_function;
    static CKvoClassMember m_methodset_mode;
    static CKvoClassMember m_methodset_source;
    static CKvoClassMember m_methodset_texture;
    static CKvoClassMember m_methodset_transparent;
    static CKvoClassMember m_callbackalpha_changed;
    static CKvoClassMember m_callbackcolor_changed;
    static CKvoClassMember m_callbackfunction_changed;
    static CKvoClassMember m_callbackmode_changed;
    static CKvoClassMember m_callbacksource_changed;
    static CKvoClassMember m_callbacktexture_changed;
    static CKvoClassMember m_callbacktransparent_changed;

    // The i-th entry of texture when it is a texture, else null.
    virtual CKvoTexture* GetTexture(int index);
    // stage is the device stage to write to, while index is the entry's position in the texture
    // list and selects its modes. They differ whenever ApplyStages starts at a firstStage other
    // than 0.
    virtual void ApplyTextureStage(CKvoDevice* device, CKvoTexture* texture, int stage, int index, bool blend,
                                   bool lit);
    // 0 .. 19 for the mode keywords (compared whole and case-sensitively;
    // "ADDSMOOTH " keeps its trailing blank), 20 for anything else.
    virtual int ParseMode(const CKvoString* text);
    // 0 CURRENT (and ""), 1 DIFFUSE, 2 SPECULAR, 3 FACTOR, 4 anything else.
    virtual int ParseSource(const CKvoString* text);
    // 0 NONE (and ""), 1 COMPLEMENT, 2 ALPHAREPLICATE, 3 anything else.
    virtual int ParseFunction(const CKvoString* text);

    void Realize() override;
    void Update() override;
    bool HasAlpha() override;
    // Returns the full length of the texture list, which can exceed kMaxStages.
    int GetStageCount() override;
    void ApplyStages(CKvoDevice* device, bool blend, bool lit, int firstStage, int stageCount) override;

    void SetAlpha(float value);
    void SetColor(color3 value);
    void SetFunction(StringArray* value);
    void SetMode(StringArray* value);
    void SetSource(StringArray* value);
    void SetTextures(NodeArray* value);
    void SetTransparent(bool value);
    void GetAlpha(float* out) const { *out = m_alpha; }
    void GetColor(color3* out) const { *out = m_color; }
    void GetFunction(StringArray** out) const { *out = m_function; }
    void GetMode(StringArray** out) const { *out = m_mode; }
    void GetSource(StringArray** out) const { *out = m_source; }
    void GetTextures(NodeArray** out) const { *out = m_textures; }
    void GetTransparent(bool* out) const { *out = m_transparent; }

    // The four code getters accept any index. Outside 0 .. 7 they answer as Update does for a
    // texture with no entry: 0 here, 16 for the alpha mode.
    int GetColorMode(int i) const { return i >= 0 && i < kMaxStages ? m_colorModes[i] : 0; }
    int GetAlphaMode(int i) const { return i >= 0 && i < kMaxStages ? m_alphaModes[i] : 16; }
    int GetSourceCode(int i) const { return i >= 0 && i < kMaxStages ? m_sources[i] : 0; }
    int GetFunctionCode(int i) const { return i >= 0 && i < kMaxStages ? m_functions[i] : 0; }

protected:
    float m_alpha = 1;
    color3 m_color{1, 1, 1};
    // The four arrays are reference-counted; this node holds one reference to each and gives it
    // back in the destructor.
    StringArray* m_function = nullptr;
    StringArray* m_mode = nullptr;
    StringArray* m_source = nullptr;
    NodeArray* m_textures = nullptr;
    bool m_transparent = false;
    // Written by Update, one slot per texture; the initial values are those of a texture without
    // any entries.
    int m_colorModes[kMaxStages] = {};
    int m_alphaModes[kMaxStages] = {16, 16, 16, 16, 16, 16, 16, 16};
    int m_sources[kMaxStages] = {};
    int m_functions[kMaxStages] = {};
    // Each field has its own list, which the KVO_MT_FIELD lines tie to the callback name.
    CKvoCallbackList m_alphaChanged;
    CKvoCallbackList m_colorChanged;
    CKvoCallbackList m_functionChanged;
    CKvoCallbackList m_modeChanged;
    CKvoCallbackList m_sourceChanged;
    CKvoCallbackList m_textureChanged;
    CKvoCallbackList m_transparentChanged;
};
