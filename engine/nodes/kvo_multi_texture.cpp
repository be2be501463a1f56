/*
 * Keeps a list of textures with per-entry mode, source and function strings, and binds them to
 * device texture stages. Setters store a field, mark the node changed and notify listeners; Update
 * then translates the strings into small integer codes, one slot per texture. ApplyStages reads
 * those codes back when drawing, so Update has to run after a change before the new modes take
 * effect. Unknown or missing strings fall back to default codes instead of failing.
 */
#include "engine/nodes/kvo_multi_texture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_device.h"

using MT = CKvoMultiTexture;

// Defines the field, its set_ method and its _changed callback from one name. The name is pasted
// into the identifiers, so it must match the static members declared in the header, and it is also
// the text of the field name.
#define KVO_MT_FIELD(name, type, Get, Set, list)                                                                   \
    constinit CKvoClassMember MT::m_field##name = KvoFieldMember(#name, type, &KvoGetterOf<&MT::Get>, &KvoSetterOf<&MT::Set>); \
    constinit CKvoClassMember MT::m_methodset_##name = KvoMethodMember("set_" #name, type, &KvoSetterOf<&MT::Set>); \
    constinit CKvoClassMember MT::m_callback##name##_changed =                                                      \
        KvoCallbackMember(#name "_changed", type, &KvoCallbackListOf<&MT::list>);

KVO_MT_FIELD(alpha, eSFFloat, GetAlpha, SetAlpha, m_alphaChanged)
KVO_MT_FIELD(color, eSFColor, GetColor, SetColor, m_colorChanged)
KVO_MT_FIELD(function, eMFString, GetFunction, SetFunction, m_functionChanged)
KVO_MT_FIELD(mode, eMFString, GetMode, SetMode, m_modeChanged)
KVO_MT_FIELD(source, eMFString, GetSource, SetSource, m_sourceChanged)
KVO_MT_FIELD(texture, eMFNode, GetTextures, SetTextures, m_textureChanged)
KVO_MT_FIELD(transparent, eSFBool, GetTransparent, SetTransparent, m_transparentChanged)
#undef KVO_MT_FIELD

namespace {
// Every member the macro defines must be entered here by hand as well, since this table is what
// the class registration receives.
CKvoClassMember* multiTextureMembers[] = {
    &CKvoNode::m_fieldmetadata,       &CKvoNode::m_methodset_metadata,   &CKvoNode::m_callbackmetadata_changed,
    &MT::m_fieldalpha,                &MT::m_fieldcolor,                 &MT::m_fieldfunction,
    &MT::m_fieldmode,                 &MT::m_fieldsource,                &MT::m_fieldtexture,
    &MT::m_fieldtransparent,          &MT::m_methodset_alpha,            &MT::m_methodset_color,
    &MT::m_methodset_function,        &MT::m_methodset_mode,             &MT::m_methodset_source,
    &MT::m_methodset_texture,         &MT::m_methodset_transparent,      &MT::m_callbackalpha_changed,
    &MT::m_callbackcolor_changed,     &MT::m_callbackfunction_changed,   &MT::m_callbackmode_changed,
    &MT::m_callbacksource_changed,    &MT::m_callbacktexture_changed,    &MT::m_callbacktransparent_changed};

const char* Text(const CKvoString* s)
{
    return s ? s->GetBuf() : nullptr;
}

// Gives null for a missing list or an index past its end, so lists shorter than the texture list
// are fine. A negative index is not checked; callers pass loop counters from 0 up.
CKvoString* Entry(CKvoArray<CKvoString*>* list, int i)
{
    return list && i < static_cast<int>(list->size()) ? (*list)[static_cast<std::size_t>(i)] : nullptr;
}

// The position in the keyword table is the code, so reordering a table changes the codes. Callers
// pass the table's length as unknown, which no keyword can return.
int Lookup(const char* text, const char* const* keywords, int count, int unknown)
{
    if (!text)
        return unknown;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(text, keywords[i]) == 0)
            return i;
    return unknown;
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoMultiTexture, CKvoTexture, &KvoCreate<CKvoMultiTexture>, multiTextureMembers,
                    static_cast<std::int32_t>(sizeof multiTextureMembers / sizeof multiTextureMembers[0]))

CKvoMultiTexture::CKvoMultiTexture()
    : m_function(new StringArray), m_mode(new StringArray), m_source(new StringArray), m_textures(new NodeArray)
{
}

CKvoMultiTexture::~CKvoMultiTexture()
{
    // The arrays are released through their common base; a slot may be null, hence the test.
    for (CKvoRefObject* held : std::initializer_list<CKvoRefObject*>{m_function, m_mode, m_source, m_textures})
        if (held)
            held->UnRef();
}

int CKvoMultiTexture::ParseMode(const CKvoString* text)
{
    // Update and ApplyTextureStage use 16 (OFF) and 20 (no match) as plain numbers. Inserting a
    // keyword would shift them, and the count passed below would need to change as well.
    static const char* const kModes[] = {"MODULATE",
                                         "REPLACE",
                                         "MODULATE2X",
                                         "MODULATE4X",
                                         "ADD",
                                         "ADDSIGNED",
                                         "ADDSIGNED2X",
                                         "SUBTRACT",
                                         "ADDSMOOTH ",
                                         "BLENDDIFFUSEALPHA",
                                         "BLENDTEXTUREALPHA",
                                         "BLENDFACTORALPHA",
                                         "BLENDCURRENTALPHA",
                                         "MODULATEALPHA_ADDCOLOR",
                                         "MODULATEINVALPHA_ADDCOLOR",
                                         "MODULATEINVCOLOR_ADDALPHA",
                                         "OFF",
                                         "SELECTARG1",
                                         "SELECTARG2",
                                         "DOTPRODUCT3"};
    return Lookup(Text(text), kModes, 20, 20);
}

int CKvoMultiTexture::ParseSource(const CKvoString* text)
{
    const char* t = Text(text);
    // An empty string counts as the default here, whereas a null one goes on to Lookup and comes
    // back as 4.
    if (t && !*t)
        return 0;
    static const char* const kSources[] = {"CURRENT", "DIFFUSE", "SPECULAR", "FACTOR"};
    return Lookup(t, kSources, 4, 4);
}

int CKvoMultiTexture::ParseFunction(const CKvoString* text)
{
    const char* t = Text(text);
    if (t && !*t)
        return 0;
    static const char* const kFunctions[] = {"NONE", "COMPLEMENT", "ALPHAREPLICATE"};
    return Lookup(t, kFunctions, 3, 3);
}

CKvoTexture* CKvoMultiTexture::GetTexture(int index)
{
    CKvoNode* node = m_textures && index >= 0 && index < static_cast<int>(m_textures->size())
                         ? (*m_textures)[static_cast<std::size_t>(index)]
                         : nullptr;
    // The class test must come before the static_cast, which checks nothing at run time. The cast
    // is applied to the node's implementation object, not to the node pointer itself.
    return KvoIsNodeOf(node, CKvoTexture::GetClassData()) ? static_cast<CKvoTexture*>(node->GetImplementation())
                                                          : nullptr;
}

void CKvoMultiTexture::SetAlpha(float value)
{
    m_alpha = value;
    SetChanged();
    m_alphaChanged.CallCallbacks(&m_alpha);
}

void CKvoMultiTexture::SetColor(color3 value)
{
    m_color = value;
    SetChanged();
    m_colorChanged.CallCallbacks(&m_color);
}

void CKvoMultiTexture::SetFunction(StringArray* value)
{
    KvoHoldArray(m_function, value);
    SetChanged();
    m_functionChanged.CallCallbacks(&m_function);
}

void CKvoMultiTexture::SetMode(StringArray* value)
{
    KvoHoldArray(m_mode, value);
    SetChanged();
    m_modeChanged.CallCallbacks(&m_mode);
}

void CKvoMultiTexture::SetSource(StringArray* value)
{
    KvoHoldArray(m_source, value);
    SetChanged();
    m_sourceChanged.CallCallbacks(&m_source);
}

void CKvoMultiTexture::SetTextures(NodeArray* value)
{
    KvoHoldArray(m_textures, value);
    // The textures are also the node's children, so the child list is renewed from the stored
    // array whenever the field is set; otherwise the two would drift apart.
    SetChildren(m_textures);
    SetChanged();
    m_textureChanged.CallCallbacks(&m_textures);
}

void CKvoMultiTexture::SetTransparent(bool value)
{
    m_transparent = value;
    SetChanged();
    m_transparentChanged.CallCallbacks(&m_transparent);
}

void CKvoMultiTexture::Realize()
{
    const int n = m_textures ? static_cast<int>(m_textures->size()) : 0;
    // Stage indices are handed out before the base class realizes. An entry that is no texture
    // still uses up its position, so indices match positions in the field. Entries past the eighth
    // get one too.
    for (int i = 0; i < n; ++i)
        if (CKvoTexture* t = GetTexture(i))
            t->SetStageIndex(i);
    CKvoTexture::Realize();
}

void CKvoMultiTexture::Update()
{
    if (IsChanged()) {
        // The code arrays have kMaxStages slots, so textures beyond the eighth get no codes. Slots
        // from n up keep their earlier values.
        const int n = std::min(kMaxStages, m_textures ? static_cast<int>(m_textures->size()) : 0);
        for (int i = 0; i < n; ++i) {
            if (CKvoTexture* t = GetTexture(i))
                t->Update();
            if (m_mode && i < static_cast<int>(m_mode->size())) {
                // One entry may hold a colour mode and an alpha mode split by a comma.
                // "MODULATE,REPLACE" gives colour 0 and alpha 1; "REPLACE" alone gives colour 1
                // and alpha 0. Blanks are not trimmed, so "ADD, REPLACE" gives colour 4, but its
                // alpha text " REPLACE" matches nothing and becomes 16, OFF.
                const std::string text = Text(Entry(m_mode, i)) ? Text(Entry(m_mode, i)) : "";
                const std::size_t comma = text.find(',');
                CKvoString colorText(text.substr(0, comma).c_str());
                const int color = ParseMode(&colorText);
                m_colorModes[i] = color == 20 ? 0 : color;
                if (comma != std::string::npos) {
                    CKvoString alphaText(text.substr(comma + 1).c_str());
                    const int alpha = ParseMode(&alphaText);
                    m_alphaModes[i] = alpha == 20 ? 16 : alpha;
                } else {
                    m_alphaModes[i] = 0;
                }
            } else {
                // With no mode entry for this texture, colour is modulated and alpha is off. This
                // differs from an entry without a comma, whose alpha code is 0.
                m_colorModes[i] = 0;
                m_alphaModes[i] = 16;
            }
            const int source = m_source && i < static_cast<int>(m_source->size()) ? ParseSource(Entry(m_source, i)) : 0;
            // The "no match" codes, 4 for a source and 3 for a function, are folded into 0 here,
            // so the stored arrays hold only codes of real keywords.
            m_sources[i] = source == 4 ? 0 : source;
            const int function =
                m_function && i < static_cast<int>(m_function->size()) ? ParseFunction(Entry(m_function, i)) : 0;
            m_functions[i] = function == 3 ? 0 : function;
        }
    }
    ClearChanged();
}

// One texture with alpha is enough, and the search stops there. It covers the whole list,
// including entries that ApplyStages would leave out.
bool CKvoMultiTexture::HasAlpha()
{
    const int n = m_textures ? static_cast<int>(m_textures->size()) : 0;
    for (int i = 0; i < n; ++i)
        if (CKvoTexture* t = GetTexture(i))
            if (t->HasAlpha())
                return true;
    return false;
}

int CKvoMultiTexture::GetStageCount()
{
    return m_textures ? static_cast<int>(m_textures->size()) : 0;
}

void CKvoMultiTexture::ApplyStages(CKvoDevice* device, bool blend, bool lit, int firstStage, int stageCount)
{
    if (!device)
        return;
    // GetStageCount is not capped, so the limit is applied here. With the multitexturing option at
    // 0 only entry 0 remains, and a call with firstStage 1 or more then binds nothing. Without a
    // world or application the option is not consulted.
    int n = std::min(kMaxStages, GetStageCount());
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (app && app->GetOptions(eKvoOptionMultiTexturing) == 0)
        n = std::min(n, 1);
    const int end = std::min(n, firstStage + stageCount);
    // h is the position in the texture list and h - firstStage the device stage. With 5 textures,
    // firstStage 2 and stageCount 2, entries 2 and 3 go to stages 0 and 1 but keep their own
    // modes. An entry that is no texture leaves its stage untouched.
    for (int h = firstStage; h < end; ++h)
        if (CKvoTexture* t = GetTexture(h))
            ApplyTextureStage(device, t, h - firstStage, h, blend, lit);
}

void CKvoMultiTexture::ApplyTextureStage(CKvoDevice* device, CKvoTexture* texture, int stage, int index, bool blend,
                                         bool)
{
    texture->Lock();
    CKvoGraphics::Texture* deviceTexture = texture->GetDeviceTexture();
    texture->Unlock();
    // Without a device texture the stage is unbound, so that a texture from an earlier draw does
    // not show; the stage states are left as they are.
    if (!deviceTexture) {
        device->SetStageTexture(stage, nullptr);
        return;
    }
    device->SetStageTexture(stage, deviceTexture);
    // The repeat flags come from this node, not from the single texture, so all stages bound here
    // share them.
    device->SetStageState(stage, 0, m_repeatS ? 0 : 1);
    device->SetStageState(stage, 1, m_repeatT ? 0 : 1);
    device->SetStageState(stage, 4, 1);
    device->SetStageState(stage, 5, 0);
    device->SetStageState(stage, 8, GetColorMode(index));
    device->SetStageState(stage, 2, 1);
    device->SetStageState(stage, 3, texture->GetTextureType() == 3 ? 1 : 0);
    // 16 is the code for OFF and also what a missing mode entry yields. In that case, or for a
    // draw without blending, states 9, 6 and 7 are not written.
    if (blend && GetAlphaMode(index) != 16) {
        device->SetStageState(stage, 9, GetAlphaMode(index));
        device->SetStageState(stage, 6, 1);
        device->SetStageState(stage, 7, 0);
    }
}
