/*
 * Turns a text node's strings into a mesh, using a font picked from its one font style child.
 * Setters on the text node store the value, mark the node and call the listeners; a marked and
 * realized node is then rebuilt by Update, which reuses the font unless the style was replaced.
 * Realize makes the font first and the mesh second, because the mesh is constructed from the font.
 * The style classes share their storage through one base, and the static member tables expose the
 * fields of styles and text by name to the class records.
 */
#include "engine/nodes/kvo_text.h"

#include <cstring>

#include "engine/behaviour/kvo_layout.h"
#include "engine/core/kvo_string_array.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_font.h"
#include "engine/render/kvo_text_mesh.h"

// ---- name tables ------------------------------------------------------------

int JustifyCodeFromName(const char* name)
{
    // BEGIN needs no test of its own: null, "BEGIN" and any unknown word, such as "middle" in
    // lower case, all end at the same code.
    if (!name)
        return eKvoJustifyBegin;
    if (!std::strcmp(name, "MIDDLE"))
        return eKvoJustifyMiddle;
    if (!std::strcmp(name, "END"))
        return eKvoJustifyEnd;
    if (!std::strcmp(name, "FIRST"))
        return eKvoJustifyFirst;
    return eKvoJustifyBegin;
}

// Null and the empty string count as SERIF. A word outside the three generic families is taken as
// the name of a face, so "serif" in lower case gives kNamedFace, not kSerif.
int FamilyCodeFromName(const char* name)
{
    if (!name || !*name || !std::strcmp(name, "SERIF"))
        return CKvoFont::kSerif;
    if (!std::strcmp(name, "SANS"))
        return CKvoFont::kSans;
    if (!std::strcmp(name, "TYPEWRITER"))
        return CKvoFont::kTypewriter;
    return CKvoFont::kNamedFace;
}

// The result is a bit set: "BOLDITALIC" gives both flags joined. "PLAIN", null and unknown words
// give 0, so a bad word silently means a plain font.
int StyleFlagsFromName(const char* name)
{
    if (!name)
        return 0;
    if (!std::strcmp(name, "BOLD"))
        return CKvoFont::kBold;
    if (!std::strcmp(name, "ITALIC"))
        return CKvoFont::kItalic;
    if (!std::strcmp(name, "BOLDITALIC"))
        return CKvoFont::kBold | CKvoFont::kItalic;
    return 0;
}

// ---- shared style fields ----------------------------------------------------------

CKvoFontStyleFields::CKvoFontStyleFields()
    : m_family(KvoMakeStringArray({"SERIF"})), m_justify(KvoMakeStringArray({"BEGIN"})),
      m_language(new CKvoString("")), m_style(new CKvoString("PLAIN"))
{
}

// The four references are released without null tests. That holds because the constructor fills
// every slot and the Store methods ignore null; a new way to set these members has to keep that
// rule.
CKvoFontStyleFields::~CKvoFontStyleFields()
{
    m_family->UnRef();
    m_justify->UnRef();
    m_language->UnRef();
    m_style->UnRef();
}

// The fallback covers only an index outside the list. A null entry inside it goes through
// JustifyCodeFromName and yields BEGIN, whatever the fallback is. The sign test comes first
// because the cast to size_t would turn -1 into a huge number.
int CKvoFontStyleFields::JustifyEntry(int i, int fallback) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_justify->size())
        return fallback;
    CKvoString* entry = (*m_justify)[static_cast<std::size_t>(i)];
    return JustifyCodeFromName(entry ? entry->GetBuf() : nullptr);
}

void CKvoFontStyleFields::StoreFamily(StringArray* value)
{
    // Null leaves the old list in place, so m_family can be used without a null test elsewhere.
    if (value)
        KvoHoldArray(m_family, value);
}

void CKvoFontStyleFields::StoreJustify(StringArray* value)
{
    if (value)
        KvoHoldArray(m_justify, value);
}

namespace {

// Swaps the string in a slot and moves the held reference with it: the new value gains one, the
// old one loses one. Null is refused to keep the slot filled, and storing the same string again
// leaves its count alone.
void HoldText(CKvoString*& slot, CKvoString* value)
{
    if (!value || value == slot)
        return;
    value->Ref();
    slot->UnRef();
    slot = value;
}

} // namespace

void CKvoFontStyleFields::StoreLanguage(CKvoString* value)
{
    HoldText(m_language, value);
}

void CKvoFontStyleFields::StoreStyle(CKvoString* value)
{
    HoldText(m_style, value);
}

// ---- FontStyle ----------------------------------------------------------------

using FS = CKvoFontStyle;
using EFS = CKvoExtrudedFontStyle;
using SF = CKvoFontStyleFields;

// Defines the nine shared field members once per style class, since each class has its own
// statics. The getters are taken from the shared base, the setters from the concrete class, where
// they are public. The justify field uses GetJustifyList, which hands out the whole list;
// GetJustify(int) gives the code of one entry.
#define KVO_STYLE_FIELDS(cls)                                                                                      \
    constinit CKvoClassMember cls::m_fieldfamily =                                                                 \
        KvoFieldMember("family", eMFString, &KvoGetterOf<&SF::GetFamily>, &KvoSetterOf<&cls::SetFamily>);          \
    constinit CKvoClassMember cls::m_fieldhorizontal =                                                             \
        KvoFieldMember("horizontal", eSFBool, &KvoGetterOf<&SF::GetHorizontal>, &KvoSetterOf<&cls::SetHorizontal>); \
    constinit CKvoClassMember cls::m_fieldjustify =                                                                \
        KvoFieldMember("justify", eMFString, &KvoGetterOf<&SF::GetJustifyList>, &KvoSetterOf<&cls::SetJustify>);   \
    constinit CKvoClassMember cls::m_fieldlanguage =                                                               \
        KvoFieldMember("language", eSFString, &KvoGetterOf<&SF::GetLanguage>, &KvoSetterOf<&cls::SetLanguage>);    \
    constinit CKvoClassMember cls::m_fieldleftToRight = KvoFieldMember(                                            \
        "leftToRight", eSFBool, &KvoGetterOf<&SF::GetLeftToRight>, &KvoSetterOf<&cls::SetLeftToRight>);            \
    constinit CKvoClassMember cls::m_fieldsize =                                                                   \
        KvoFieldMember("size", eSFFloat, &KvoGetterOf<&SF::GetSize>, &KvoSetterOf<&cls::SetSize>);                 \
    constinit CKvoClassMember cls::m_fieldspacing =                                                                \
        KvoFieldMember("spacing", eSFFloat, &KvoGetterOf<&SF::GetSpacing>, &KvoSetterOf<&cls::SetSpacing>);        \
    constinit CKvoClassMember cls::m_fieldstyle =                                                                  \
        KvoFieldMember("style", eSFString, &KvoGetterOf<&SF::GetStyle>, &KvoSetterOf<&cls::SetStyle>);             \
    constinit CKvoClassMember cls::m_fieldtopToBottom = KvoFieldMember(                                            \
        "topToBottom", eSFBool, &KvoGetterOf<&SF::GetTopToBottom>, &KvoSetterOf<&cls::SetTopToBottom>);

// The members are constinit, so they are complete before any dynamic initialiser runs and the
// tables below can point at them regardless of the order in which files are initialised.
KVO_STYLE_FIELDS(FS)
KVO_STYLE_FIELDS(EFS)
#undef KVO_STYLE_FIELDS

constinit CKvoClassMember EFS::m_fielddepth =
    KvoFieldMember("depth", eSFFloat, &KvoGetterOf<&EFS::GetDepth>, &KvoSetterOf<&EFS::SetDepth>);
constinit CKvoClassMember EFS::m_fieldback =
    KvoFieldMember("back", eSFBool, &KvoGetterOf<&EFS::GetBack>, &KvoSetterOf<&EFS::SetBack>);
constinit CKvoClassMember EFS::m_fieldside =
    KvoFieldMember("side", eSFBool, &KvoGetterOf<&EFS::GetSide>, &KvoSetterOf<&EFS::SetSide>);
constinit CKvoClassMember EFS::m_fieldfront =
    KvoFieldMember("front", eSFBool, &KvoGetterOf<&EFS::GetFront>, &KvoSetterOf<&EFS::SetFront>);

namespace {
// The class record gets its members from this table, with the count computed by sizeof in
// KVO_IMPLEMENT_CLASS. A new member has to be defined and also listed here.
CKvoClassMember* fontStyleMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &FS::m_fieldfamily,         &FS::m_fieldhorizontal,          &FS::m_fieldjustify,
    &FS::m_fieldlanguage,       &FS::m_fieldleftToRight,         &FS::m_fieldsize,
    &FS::m_fieldspacing,        &FS::m_fieldstyle,               &FS::m_fieldtopToBottom};
CKvoClassMember* extrudedFontStyleMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &EFS::m_fieldfamily,        &EFS::m_fieldhorizontal,         &EFS::m_fieldjustify,
    &EFS::m_fieldlanguage,      &EFS::m_fieldleftToRight,        &EFS::m_fieldsize,
    &EFS::m_fieldspacing,       &EFS::m_fielddepth,              &EFS::m_fieldstyle,
    &EFS::m_fieldtopToBottom,   &EFS::m_fieldback,               &EFS::m_fieldside,
    &EFS::m_fieldfront};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoFontStyle, CKvoNode, &KvoCreate<CKvoFontStyle>, fontStyleMembers,
                    static_cast<std::int32_t>(sizeof fontStyleMembers / sizeof fontStyleMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoExtrudedFontStyle, CKvoNode, &KvoCreate<CKvoExtrudedFontStyle>, extrudedFontStyleMembers,
                    static_cast<std::int32_t>(sizeof extrudedFontStyleMembers / sizeof extrudedFontStyleMembers[0]))

FS::~CKvoFontStyle() = default;

// With justify holding only "END", entry 0 gives 2 (END), while entry 1 is outside the list and
// gives 3 (FIRST).
int FS::GetJustify(int i)
{
    return JustifyEntry(i, i == 0 ? eKvoJustifyBegin : eKvoJustifyFirst);
}

EFS::~CKvoExtrudedFontStyle() = default;

// Unlike FontStyle, a missing entry is BEGIN at every index: with only "END" in the list, entry 1
// gives 0.
int EFS::GetJustify(int i)
{
    return JustifyEntry(i, eKvoJustifyBegin);
}

// Marks the style and also its Text parents directly. The style's own mark is not enough for
// sharing, because the first Text to finish its PostTraverse clears it.
void EFS::MarkTexts()
{
    SetChanged();
    // Every Text that shares the style rebuilds, not only the first one
    // that the update reaches.
    for (CKvoNode* parent : *GetParents())
        if (KvoIsNodeOf(parent, CKvoText::GetClassData()))
            parent->SetChanged();
}

void EFS::SetBack(bool value)
{
    m_back = value;
    MarkTexts();
}

void EFS::SetSide(bool value)
{
    m_side = value;
    MarkTexts();
}

void EFS::SetFront(bool value)
{
    m_front = value;
    MarkTexts();
}

// ---- Text ---------------------------------------------------------------------

using TX = CKvoText;

constinit CKvoClassMember TX::m_fieldstring =
    KvoFieldMember("string", eMFString, &KvoGetterOf<&TX::GetString>, &KvoSetterOf<&TX::SetString>);
constinit CKvoClassMember TX::m_fieldlength =
    KvoFieldMember("length", eMFFloat, &KvoGetterOf<&TX::GetLength>, &KvoSetterOf<&TX::SetLength>);
constinit CKvoClassMember TX::m_fieldmaxExtent =
    KvoFieldMember("maxExtent", eSFFloat, &KvoGetterOf<&TX::GetMaxExtent>, &KvoSetterOf<&TX::SetMaxExtent>);
constinit CKvoClassMember TX::m_fieldfontStyle =
    KvoFieldMember("fontStyle", eSFNode, &KvoGetterOf<&TX::GetFontStyle>, &KvoSetterOf<&TX::SetFontStyle>);
constinit CKvoClassMember TX::m_methodset_string =
    KvoMethodMember("set_string", eMFString, &KvoSetterOf<&TX::SetString>);
constinit CKvoClassMember TX::m_methodset_length =
    KvoMethodMember("set_length", eMFFloat, &KvoSetterOf<&TX::SetLength>);
constinit CKvoClassMember TX::m_methodset_maxExtent =
    KvoMethodMember("set_maxExtent", eSFFloat, &KvoSetterOf<&TX::SetMaxExtent>);
constinit CKvoClassMember TX::m_methodset_fontStyle =
    KvoMethodMember("set_fontStyle", eSFNode, &KvoSetterOf<&TX::SetFontStyle>);
constinit CKvoClassMember TX::m_callbackstring_changed =
    KvoCallbackMember("string_changed", eMFString, &KvoCallbackListIn<&TX::m_listeners, TX::kStringList>);
constinit CKvoClassMember TX::m_callbacklength_changed =
    KvoCallbackMember("length_changed", eMFFloat, &KvoCallbackListIn<&TX::m_listeners, TX::kLengthList>);
constinit CKvoClassMember TX::m_callbackmaxExtent_changed =
    KvoCallbackMember("maxExtent_changed", eSFFloat, &KvoCallbackListIn<&TX::m_listeners, TX::kMaxExtentList>);
constinit CKvoClassMember TX::m_callbackfontStyle_changed =
    KvoCallbackMember("fontStyle_changed", eSFNode, &KvoCallbackListIn<&TX::m_listeners, TX::kFontStyleList>);

namespace {
CKvoClassMember* textMembers[] = {
    &CKvoNode::m_fieldmetadata,       &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &CKvoGeometry::m_fieldsolid,      &TX::m_fieldstring,              &TX::m_fieldlength,
    &TX::m_fieldmaxExtent,            &TX::m_fieldfontStyle,           &TX::m_methodset_string,
    &TX::m_methodset_length,          &TX::m_methodset_maxExtent,      &TX::m_methodset_fontStyle,
    &TX::m_callbackstring_changed,    &TX::m_callbacklength_changed,   &TX::m_callbackmaxExtent_changed,
    &TX::m_callbackfontStyle_changed};

// Three separate tests are needed because the base shared by FontStyle and ExtrudedFontStyle has
// no class record to test against.
bool IsFontStyle(CKvoNode* node)
{
    return KvoIsNodeOf(node, CKvoFontStyle::GetClassData()) ||
           KvoIsNodeOf(node, CKvoExtrudedFontStyle::GetClassData()) ||
           KvoIsNodeOf(node, CKvoScreenFontStyle::GetClassData());
}

// Null when the node is in no world or the world has no application; callers treat both cases
// alike.
cApplication* AppOf(CKvoNode* node)
{
    CKvoWorld* world = node->GetWorld();
    return world ? world->GetApp() : nullptr;
}

} // namespace

KVO_IMPLEMENT_CLASS(CKvoText, CKvoGeometry, &KvoCreate<CKvoText>, textMembers,
                    static_cast<std::int32_t>(sizeof textMembers / sizeof textMembers[0]))

TX::CKvoText() : m_string(new StringArray), m_length(new FloatArray)
{
    // An inherited member cannot appear in the initialiser list, so it is set in the body.
    m_solid = 0;
}

// The font is null until one has been made, hence the test; the two arrays are never null, as
// their setters refuse null. The style is not released here, since the child list holds its
// reference.
TX::~CKvoText()
{
    if (m_font)
        m_font->UnRef();
    m_string->UnRef();
    m_length->UnRef();
}

// Font and mesh are made from this node, while m_fontStyle keeps the node that was set as the
// field's value.
CKvoNode* TX::GetFontStyleImplementation() const
{
    return m_fontStyle ? m_fontStyle->GetImplementation() : nullptr;
}

void TX::SetString(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_string, value);
    SetChanged();
    SetStateBits(kStringChanged);
    // Listeners are called last and get the address of the member, so they see the new array on a
    // node that is already marked.
    m_listeners.CallCallbacks(kStringList, &m_string);
}

void TX::SetLength(FloatArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_length, value);
    SetChanged();
    SetStateBits(kLengthChanged);
    m_listeners.CallCallbacks(kLengthList, &m_length);
}

// There is no test for an equal value: setting the same extent again still marks the node and
// calls the listeners.
void TX::SetMaxExtent(float value)
{
    m_maxExtent = value;
    SetChanged();
    SetStateBits(kMaxExtentChanged);
    m_listeners.CallCallbacks(kMaxExtentList, &m_maxExtent);
}

void TX::SetFontStyle(CKvoNode* node)
{
    if (node == m_fontStyle)
        return;
    if (CKvoNode* old = m_fontStyle) {
        // The old style leaves before the new one enters, so the child list does not hold both.
        RemoveChild(old);
        m_fontStyle = nullptr;
    }
    if (!node)
        return;
    // AddChild, not this method, assigns m_fontStyle, after it has checked the node's type.
    AddChild(node);
    SetChanged();
    SetStateBits(kFontStyleChanged);
    m_listeners.CallCallbacks(kFontStyleList, &m_fontStyle);
}

void TX::AddChild(CKvoNode* node)
{
    if (!node || !IsFontStyle(node))
        return;
    // The child count before and after the group call shows whether the group took the node;
    // m_fontStyle is set only then, so it never points at a node that the list does not hold.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    // The group refuses the node itself and its ancestors.
    if (GetChildCount() == before)
        return;
    m_fontStyle = node;
}

void TX::RemoveChild(CKvoNode* node)
{
    // The pointer is cleared before the group lets go of the node, because it carries no reference
    // of its own and the group's may be the last.
    if (node && node == m_fontStyle)
        m_fontStyle = nullptr;
    CKvoGroup::RemoveChild(node);
}

float TX::GetTextScale()
{
    return 1.0f;
}

// Leaves one reference in m_font but does not release a font already there, so callers release it
// and set the member to null first, as Realize and Update do. Without a world, a styled text gets
// no font. For example, family "SANS" with style "BOLD" in a FontStyle asks for kSans, kBold and
// point size 0.
void TX::CreateFont()
{
    CKvoNode* style = GetFontStyleImplementation();
    StringArray* family = nullptr;
    CKvoString* word = nullptr;
    int pointSize = 0;
    if (KvoIsNodeOf(style, CKvoFontStyle::GetClassData()) ||
        KvoIsNodeOf(style, CKvoExtrudedFontStyle::GetClassData())) {
        // Both classes derive from the shared fields, so one cast serves either.
        auto* fields = static_cast<CKvoFontStyleFields*>(style);
        family = fields->FamilyList();
        word = fields->StyleWord();
    } else if (KvoIsNodeOf(style, CKvoScreenFontStyle::GetClassData())) {
        auto* screen = static_cast<CKvoScreenFontStyle*>(style);
        screen->GetFamily(&family);
        screen->GetStyle(&word);
        float points = 0.0f;
        screen->GetPointSize(&points);
        // Truncated toward zero; what no int holds (or NaN) is cut first.
        constexpr float kMostPoints = 100000.0f;
        // 12.7 gives 12 and 200000 gives 100000. Zero, negative values and NaN fail both
        // comparisons and give 0. The limits matter because converting a float that no int can
        // hold is undefined.
        pointSize = points >= kMostPoints ? static_cast<int>(kMostPoints) : points > 0.0f ? static_cast<int>(points) : 0;
    } else {
        // The default font is in no cache: its one reference is the node's.
        m_font = CKvoFont::CreateDefaultFont();
        return;
    }
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    // This word stays only when the style supplies no family array at all. An empty list or a null
    // first entry means SERIF, and entries after the first are not looked at: "SANS", "SERIF" asks
    // for SANS.
    const char* familyWord = "TYPEWRITER";
    if (family)
        familyWord = !family->empty() && (*family)[0] ? (*family)[0]->GetBuf() : "SERIF";
    cApplication* app = world->GetApp();
    m_font = CKvoFont::FindFont(familyWord, FamilyCodeFromName(familyWord),
                                StyleFlagsFromName(word ? word->GetBuf() : nullptr), pointSize, app);
    // The cache keeps its own reference; without an application the new
    // font's one reference is the node's already.
    if (app)
        m_font->Ref();
}

// Only warns; the style's value stays as it is. Without an application there is nowhere to send
// the warning, so nothing is checked.
void TX::CheckFontStyle(CKvoNode* style)
{
    cApplication* app = AppOf(this);
    if (!app || !style)
        return;
    if (KvoIsNodeOf(style, CKvoFontStyle::GetClassData())) {
        // Written as a negated comparison so that NaN is reported too; a test for size <= 0 would
        // let it pass.
        if (!(static_cast<CKvoFontStyle*>(style)->GetSize() > 0.0f))
            app->Warn("Invalid size in FontStyle; using default");
    } else if (KvoIsNodeOf(style, CKvoScreenFontStyle::GetClassData())) {
        float points = 0.0f;
        static_cast<CKvoScreenFontStyle*>(style)->GetPointSize(&points);
        if (!(points > 0.0f))
            app->Warn("Invalid size in FontStyleExt; using default");
    }
}

// Needs m_font to be made beforehand, as the mesh receives it here. Without an application there
// is no device, and no mesh is made.
void TX::CreateMesh()
{
    CKvoNode* style = GetFontStyleImplementation();
    CheckFontStyle(style);
    cApplication* app = AppOf(this);
    if (!app)
        return;
    auto* mesh = new CKvoTextMesh(app->GetDevice(), this, m_font, style);
    SetMesh(mesh);
    mesh->SetDiffuseColor(color4::White);
}

void TX::Realize()
{
    // CreateFont overwrites the pointer, so the reference from an earlier Realize would be lost
    // unless it is released here.
    if (m_font) {
        m_font->UnRef();
        m_font = nullptr;
    }
    CreateFont();
    CreateMesh();
    CKvoGeometry::Realize();
    // Everything set so far is already in the new mesh; clearing the mark keeps the next Update
    // from building it again.
    ClearChanged();
}

// Passes a style's mark on to this node, before the base call so that the base already finds the
// node changed. Nodes not yet realized are skipped, since Realize reads the style afresh.
void TX::PreTraverse()
{
    CKvoNode* style = GetFontStyleImplementation();
    if (IsRealized() && style && style->IsChanged())
        SetStateBits(eKvoStateChanged);
    CKvoGeometry::PreTraverse();
}

void TX::PostTraverse()
{
    CKvoGeometry::PostTraverse();
    CKvoNode* style = GetFontStyleImplementation();
    // Left set, the mark would make PreTraverse flag this node on every traversal and rebuild the
    // mesh each time.
    if (style && style->IsChanged())
        style->ClearStateBits(eKvoStateChanged);
}

// Rebuilds the mesh in place where it can, then refreshes the data derived from it. Without an
// application it returns before ClearChanged, so the node stays marked and a later call tries
// again.
void TX::Update()
{
    if (!IsRealized() || !IsChanged())
        return;
    // The font is replaced only when another style node was set; a change of string, length or
    // extent keeps the present one.
    if (TestStateBits(kFontStyleChanged)) {
        if (m_font) {
            m_font->UnRef();
            m_font = nullptr;
        }
        CreateFont();
    }
    CKvoNode* style = GetFontStyleImplementation();
    CheckFontStyle(style);
    cApplication* app = AppOf(this);
    if (!app)
        return;
    // Null both when there is no mesh and when the mesh is of another type; either way CreateMesh
    // supplies a new one.
    auto* mesh = dynamic_cast<CKvoTextMesh*>(m_mesh);
    if (mesh) {
        mesh->Rebuild(app->GetDevice(), this, m_font, style);
        mesh->SetDiffuseColor(color4::White);
    } else {
        CreateMesh();
    }
    // The box and the triangle count come after the rebuild, because they describe the new mesh.
    // The count falls to 0 if there is none.
    GenBoundingBox();
    m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
    ClearChanged();
}
