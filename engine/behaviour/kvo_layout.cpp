/*
 * Lays out groups of nodes in rectangular boxes nested inside a Layer2D, and supplies a group that
 * switches its subtree to screen mode and a font style node. A Layout keeps its units, alignment
 * and scale modes as strings, which Read turns into numeric codes for the Layer2D and the
 * LayoutGroup alike. A LayoutGroup computes its box, scale and translation from the nearest box
 * above it during Update, and Traverse then applies scale and translation to the visitor's world
 * matrix. Boxes are therefore settled from the outside in, and a group whose box changes notifies
 * its children. Hold registers the owner as a parent of its Layout, which is how a change in the
 * Layout gets back to the group.
 */
#include "engine/behaviour/kvo_layout.h"

#include <cctype>
#include <cmath>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_string_array.h"
#include "engine/render/kvo_update_visitor.h"

using LO = CKvoLayout;
using LG = CKvoLayoutGroup;
using SF = CKvoScreenFontStyle;

// Each record ties a scene name to accessors. A field and its set_ method share one setter, so
// both routes have the same null handling, change marking and callbacks. constinit makes the
// compiler insist on constant initialisation, so the records are ready before any dynamic
// initialiser runs.
constinit CKvoClassMember LO::m_fieldoffset =
    KvoFieldMember("offset", eSFVec2f, &KvoGetterOf<&LO::GetOffset>, &KvoSetterOf<&LO::SetOffset>);
constinit CKvoClassMember LO::m_fieldsize =
    KvoFieldMember("size", eSFVec2f, &KvoGetterOf<&LO::GetSize>, &KvoSetterOf<&LO::SetSize>);
constinit CKvoClassMember LO::m_fieldoffsetUnits = KvoFieldMember(
    "offsetUnits", eMFString, &KvoGetterOf<&LO::GetOffsetUnits>, &KvoSetterOf<&LO::SetOffsetUnits>);
constinit CKvoClassMember LO::m_fieldsizeUnits =
    KvoFieldMember("sizeUnits", eMFString, &KvoGetterOf<&LO::GetSizeUnits>, &KvoSetterOf<&LO::SetSizeUnits>);
constinit CKvoClassMember LO::m_fieldalign =
    KvoFieldMember("align", eMFString, &KvoGetterOf<&LO::GetAlign>, &KvoSetterOf<&LO::SetAlign>);
constinit CKvoClassMember LO::m_fieldscaleMode =
    KvoFieldMember("scaleMode", eMFString, &KvoGetterOf<&LO::GetScaleMode>, &KvoSetterOf<&LO::SetScaleMode>);
constinit CKvoClassMember LO::m_methodset_offset =
    KvoMethodMember("set_offset", eSFVec2f, &KvoSetterOf<&LO::SetOffset>);
constinit CKvoClassMember LO::m_methodset_size = KvoMethodMember("set_size", eSFVec2f, &KvoSetterOf<&LO::SetSize>);
constinit CKvoClassMember LO::m_methodset_offsetUnits =
    KvoMethodMember("set_offsetUnits", eMFString, &KvoSetterOf<&LO::SetOffsetUnits>);
constinit CKvoClassMember LO::m_methodset_sizeUnits =
    KvoMethodMember("set_sizeUnits", eMFString, &KvoSetterOf<&LO::SetSizeUnits>);
constinit CKvoClassMember LO::m_methodset_align =
    KvoMethodMember("set_align", eMFString, &KvoSetterOf<&LO::SetAlign>);
constinit CKvoClassMember LO::m_methodset_scaleMode =
    KvoMethodMember("set_scaleMode", eMFString, &KvoSetterOf<&LO::SetScaleMode>);
constinit CKvoClassMember LO::m_callbackoffset_changed =
    KvoCallbackMember("offset_changed", eSFVec2f, &KvoCallbackListOf<&LO::m_offsetChanged>);
constinit CKvoClassMember LO::m_callbacksize_changed =
    KvoCallbackMember("size_changed", eSFVec2f, &KvoCallbackListOf<&LO::m_sizeChanged>);
constinit CKvoClassMember LO::m_callbackoffsetUnits_changed =
    KvoCallbackMember("offsetUnits_changed", eMFString, &KvoCallbackListOf<&LO::m_offsetUnitsChanged>);
constinit CKvoClassMember LO::m_callbacksizeUnits_changed =
    KvoCallbackMember("sizeUnits_changed", eMFString, &KvoCallbackListOf<&LO::m_sizeUnitsChanged>);
constinit CKvoClassMember LO::m_callbackalign_changed =
    KvoCallbackMember("align_changed", eMFString, &KvoCallbackListOf<&LO::m_alignChanged>);
constinit CKvoClassMember LO::m_callbackscaleMode_changed =
    KvoCallbackMember("scaleMode_changed", eMFString, &KvoCallbackListOf<&LO::m_scaleModeChanged>);

// GetLayout is overloaded, and the cast picks the form that writes through a CKvoNode**, which is
// the one the field getter is built from.
constinit CKvoClassMember LG::m_fieldlayout =
    KvoFieldMember("layout", eSFNode, &KvoGetterOf<static_cast<void (LG::*)(CKvoNode**)>(&LG::GetLayout)>,
                   &KvoSetterOf<&LG::SetLayout>);
constinit CKvoClassMember LG::m_methodset_layout =
    KvoMethodMember("set_layout", eSFNode, &KvoSetterOf<&LG::SetLayout>);
constinit CKvoClassMember LG::m_callbacklayout_changed =
    KvoCallbackMember("layout_changed", eSFNode, &KvoCallbackListOf<&LG::m_layoutChanged>);

// The font style exposes plain fields, with no set_ methods and no _changed callbacks; its setters
// accordingly just store the value and mark the node changed.
constinit CKvoClassMember SF::m_fieldfamily =
    KvoFieldMember("family", eMFString, &KvoGetterOf<&SF::GetFamily>, &KvoSetterOf<&SF::SetFamily>);
constinit CKvoClassMember SF::m_fieldhorizontal =
    KvoFieldMember("horizontal", eSFBool, &KvoGetterOf<&SF::GetHorizontal>, &KvoSetterOf<&SF::SetHorizontal>);
constinit CKvoClassMember SF::m_fieldjustify =
    KvoFieldMember("justify", eMFString, &KvoGetterOf<&SF::GetJustify>, &KvoSetterOf<&SF::SetJustify>);
constinit CKvoClassMember SF::m_fieldlanguage =
    KvoFieldMember("language", eSFString, &KvoGetterOf<&SF::GetLanguage>, &KvoSetterOf<&SF::SetLanguage>);
constinit CKvoClassMember SF::m_fieldleftToRight =
    KvoFieldMember("leftToRight", eSFBool, &KvoGetterOf<&SF::GetLeftToRight>, &KvoSetterOf<&SF::SetLeftToRight>);
constinit CKvoClassMember SF::m_fieldpointSize =
    KvoFieldMember("pointSize", eSFFloat, &KvoGetterOf<&SF::GetPointSize>, &KvoSetterOf<&SF::SetPointSize>);
constinit CKvoClassMember SF::m_fieldspacing =
    KvoFieldMember("spacing", eSFFloat, &KvoGetterOf<&SF::GetSpacing>, &KvoSetterOf<&SF::SetSpacing>);
constinit CKvoClassMember SF::m_fieldstyle =
    KvoFieldMember("style", eSFString, &KvoGetterOf<&SF::GetStyle>, &KvoSetterOf<&SF::SetStyle>);
constinit CKvoClassMember SF::m_fieldtopToBottom =
    KvoFieldMember("topToBottom", eSFBool, &KvoGetterOf<&SF::GetTopToBottom>, &KvoSetterOf<&SF::SetTopToBottom>);

namespace {
// A member has to be listed in its class's table as well as defined above, since the table is what
// the class registration below receives. Members inherited from CKvoNode are listed again here.
CKvoClassMember* layoutMembers[] = {&CKvoNode::m_fieldmetadata,
                                    &CKvoNode::m_methodset_metadata,
                                    &CKvoNode::m_callbackmetadata_changed,
                                    &LO::m_fieldoffset,
                                    &LO::m_fieldsize,
                                    &LO::m_fieldoffsetUnits,
                                    &LO::m_fieldsizeUnits,
                                    &LO::m_fieldalign,
                                    &LO::m_fieldscaleMode,
                                    &LO::m_methodset_offset,
                                    &LO::m_methodset_size,
                                    &LO::m_methodset_offsetUnits,
                                    &LO::m_methodset_sizeUnits,
                                    &LO::m_methodset_align,
                                    &LO::m_methodset_scaleMode,
                                    &LO::m_callbackoffset_changed,
                                    &LO::m_callbacksize_changed,
                                    &LO::m_callbackoffsetUnits_changed,
                                    &LO::m_callbacksizeUnits_changed,
                                    &LO::m_callbackalign_changed,
                                    &LO::m_callbackscaleMode_changed};

// Unlike the screen group's table, this one leaves out bboxCenter and bboxSize.
CKvoClassMember* layoutGroupMembers[] = {&CKvoNode::m_fieldmetadata,
                                         &CKvoNode::m_methodset_metadata,
                                         &CKvoNode::m_callbackmetadata_changed,
                                         &CKvoGroup::m_fieldchildren,
                                         &LG::m_fieldlayout,
                                         &CKvoGroup::m_methodaddChildren,
                                         &CKvoGroup::m_methodremoveChildren,
                                         &CKvoGroup::m_methodset_children,
                                         &LG::m_methodset_layout,
                                         &CKvoGroup::m_callbackchildren_changed,
                                         &LG::m_callbacklayout_changed};

CKvoClassMember* screenGroupMembers[] = {&CKvoNode::m_fieldmetadata,
                                         &CKvoNode::m_methodset_metadata,
                                         &CKvoNode::m_callbackmetadata_changed,
                                         &CKvoGroup::m_fieldbboxCenter,
                                         &CKvoGroup::m_fieldbboxSize,
                                         &CKvoGroup::m_fieldchildren,
                                         &CKvoGroup::m_methodaddChildren,
                                         &CKvoGroup::m_methodremoveChildren,
                                         &CKvoGroup::m_methodset_children,
                                         &CKvoGroup::m_callbackchildren_changed};

CKvoClassMember* screenFontStyleMembers[] = {&CKvoNode::m_fieldmetadata,   &CKvoNode::m_methodset_metadata,
                                             &CKvoNode::m_callbackmetadata_changed,
                                             &SF::m_fieldfamily,           &SF::m_fieldhorizontal,
                                             &SF::m_fieldjustify,          &SF::m_fieldlanguage,
                                             &SF::m_fieldleftToRight,      &SF::m_fieldpointSize,
                                             &SF::m_fieldspacing,          &SF::m_fieldstyle,
                                             &SF::m_fieldtopToBottom};


// The upper-case first letter of element i, or 0 when there is none.
char FirstLetter(const CKvoArray<CKvoString*>* array, std::size_t i)
{
    // A missing array, element or buffer gives 0, which the code functions below map to their
    // default. The cast to unsigned char is needed because toupper is undefined for negative
    // values, which a plain char can hold for non-ASCII text.
    if (!array || i >= array->size() || !(*array)[i] || !(*array)[i]->GetBuf())
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>((*array)[i]->GetBuf()[0])));
}

int UnitCode(char c)
{
    // 1 is a fraction of the reference box, 2 is pixels, and 0 covers the rest, such as "WORLD" or
    // a missing entry. A LayoutGroup takes 0 as the parent's own units, while a Layer2D treats it
    // like a fraction.
    return c == 'F' ? 1 : c == 'P' ? 2 : 0;
}

int ScaleModeCode(char c)
{
    // 1 is pixel, 2 fraction, 3 stretch; 0 stands for "NONE" and for anything not recognised.
    return c == 'P' ? 1 : c == 'F' ? 2 : c == 'S' ? 3 : 0;
}

// The x code from element 0, also taken for y unless element 1 is there.
void ReadPair(const CKvoArray<CKvoString*>* array, int (*code)(char), int out[2])
{
    // Both codes are set first, so that an empty or null array still leaves defined values. With
    // UnitCode, {"PIXEL"} gives 2, 2 and {"PIXEL", "FRACTION"} gives 2, 1.
    out[0] = out[1] = 0;
    if (!array || array->empty())
        return;
    out[0] = out[1] = code(FirstLetter(array, 0));
    // An element 1 that is present but null does not fall back to element 0: it gives code 0.
    if (array->size() > 1)
        out[1] = code(FirstLetter(array, 1));
}

void HoldString(CKvoString*& slot, CKvoString* value)
{
    // A null value keeps the old string, so the slot stays non-null for the getters and the
    // destructor.
    if (!value)
        return;
    // The new string is referenced before the old one is released; if both are the same object,
    // the other order could destroy it in between.
    value->Ref();
    slot->UnRef();
    slot = value;
}

// These values must match what ScaleModeCode and UnitCode return. The Layer2D source has its own
// constants for the same codes, so a renumbering has to be made there too.
constexpr int kLayoutModePixel = 1;
constexpr int kLayoutModeFraction = 2;
constexpr int kLayoutModeStretch = 3;
constexpr int kLayoutUnitFraction = 1;
constexpr int kLayoutUnitPixel = 2;
} // namespace

// The member count is worked out from the table's size, so adding an entry to a table needs no
// change here.
KVO_IMPLEMENT_CLASS(CKvoLayout, CKvoNode, &KvoCreate<CKvoLayout>, layoutMembers,
                    static_cast<std::int32_t>(sizeof layoutMembers / sizeof layoutMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoLayoutGroup, CKvoGroup, &KvoCreate<CKvoLayoutGroup>, layoutGroupMembers,
                    static_cast<std::int32_t>(sizeof layoutGroupMembers / sizeof layoutGroupMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoScreenGroup, CKvoGroup, &KvoCreate<CKvoScreenGroup>, screenGroupMembers,
                    static_cast<std::int32_t>(sizeof screenGroupMembers / sizeof screenGroupMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoScreenFontStyle, CKvoNode, &KvoCreate<CKvoScreenFontStyle>, screenFontStyleMembers,
                    static_cast<std::int32_t>(sizeof screenFontStyleMembers / sizeof screenFontStyleMembers[0]))

CKvoLayout::CKvoLayout()
    : m_offsetUnits(KvoMakeStringArray({"WORLD", "WORLD"})), m_sizeUnits(KvoMakeStringArray({"WORLD", "WORLD"})),
      m_align(KvoMakeStringArray({"CENTER", "MIDDLE"})), m_scaleMode(KvoMakeStringArray({"NONE", "NONE"}))
{
}

CKvoLayout::~CKvoLayout()
{
    // No null tests are needed: the constructor fills all four arrays and the setters refuse null.
    m_offsetUnits->UnRef();
    m_sizeUnits->UnRef();
    m_align->UnRef();
    m_scaleMode->UnRef();
}

// The parents notified here are the owners that Hold registered, so they can lay themselves out
// again. The callbacks run last, when the new value is already stored, and they run even if the
// value is the same as before.
void CKvoLayout::SetOffset(sKvoPoint2 value)
{
    m_offset = value;
    SetChanged();
    NotifyParents();
    m_offsetChanged.CallCallbacks(&m_offset);
}

void CKvoLayout::SetSize(sKvoPoint2 value)
{
    m_size = value;
    SetChanged();
    NotifyParents();
    m_sizeChanged.CallCallbacks(&m_size);
}

void CKvoLayout::SetOffsetUnits(StringArray* value)
{
    // A null array is ignored altogether: nothing is stored, marked or reported. This keeps the
    // array valid for Read and the destructor, and the other three array setters follow the same
    // rule.
    if (!value)
        return;
    KvoHoldArray(m_offsetUnits, value);
    SetChanged();
    NotifyParents();
    m_offsetUnitsChanged.CallCallbacks(&m_offsetUnits);
}

void CKvoLayout::SetSizeUnits(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_sizeUnits, value);
    SetChanged();
    NotifyParents();
    m_sizeUnitsChanged.CallCallbacks(&m_sizeUnits);
}

void CKvoLayout::SetAlign(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_align, value);
    SetChanged();
    NotifyParents();
    m_alignChanged.CallCallbacks(&m_align);
}

void CKvoLayout::SetScaleMode(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_scaleMode, value);
    SetChanged();
    NotifyParents();
    m_scaleModeChanged.CallCallbacks(&m_scaleMode);
}

// Swaps the Layout held in a slot, keeping the reference and the parent link in step. The slot
// must be null or hold a node taken through this method, because the old node is both unlinked and
// released. A null node empties the slot, which is what the owners' destructors ask for.
void CKvoLayout::Hold(CKvoNode*& slot, CKvoNode* node, CKvoGroup* owner)
{
    if (node == slot)
        return;
    // The new node is secured before the old one is let go, so it survives even if the old node
    // held the last other reference to it.
    if (node) {
        node->Ref();
        node->AddParent(owner);
    }
    if (slot) {
        slot->RemoveParent(owner);
        slot->UnRef();
    }
    slot = node;
}

// Turns a Layout into plain values for both kinds of owner. A null node, or one whose
// implementation is not a Layout, gives the defaults of sKvoLayoutValues, so callers need no
// checks of their own.
sKvoLayoutValues CKvoLayout::Read(CKvoNode* node)
{
    sKvoLayoutValues v;
    CKvoNode* impl = node ? node->GetImplementation() : nullptr;
    CKvoClass* cls = impl ? impl->GetClass() : nullptr;
    if (!cls || !cls->IsA(CKvoLayout::GetClassData()))
        return v;
    // The cast is made on the implementation, whose class was just tested, and not on the node
    // passed in, which may be a different object.
    auto* layout = static_cast<CKvoLayout*>(impl);
    v.size = layout->m_size;
    v.offset = layout->m_offset;
    ReadPair(layout->m_offsetUnits, UnitCode, v.offsetUnits);
    ReadPair(layout->m_sizeUnits, UnitCode, v.sizeUnits);
    ReadPair(layout->m_scaleMode, ScaleModeCode, v.scaleMode);
    // Alignment does not go through ReadPair: a missing entry keeps the default instead of
    // becoming 0, and the vertical entry is not copied from the horizontal one. {"RIGHT", "TOP"}
    // gives 2, 2; {"LEFT"} gives 0 across and leaves the vertical default.
    const char h = FirstLetter(layout->m_align, 0);
    if (h)
        v.align[0] = h == 'C' || h == 'M' ? 1 : h == 'R' ? 2 : 0;
    // Vertical codes count upwards: 0 is the bottom, 1 the middle, 2 the top.
    const char vert = FirstLetter(layout->m_align, 1);
    if (vert)
        v.align[1] = vert == 'C' || vert == 'M' ? 1 : vert == 'T' ? 2 : 0;
    return v;
}

// The slot has to be null before Hold reads it. Hold takes a reference of its own, so the one from
// the creation is dropped and the Layout then lives as long as the slot, or another holder, keeps
// it.
CKvoLayoutGroup::CKvoLayoutGroup() : m_layout(nullptr)
{
    auto* layout = new CKvoLayout;
    CKvoLayout::Hold(m_layout, layout, this);
    layout->UnRef();
}

CKvoLayoutGroup::~CKvoLayoutGroup()
{
    // Goes through Hold rather than a bare UnRef so that a Layout also held elsewhere does not
    // keep this group as a parent after it is gone.
    CKvoLayout::Hold(m_layout, nullptr, this);
}

void CKvoLayoutGroup::SetLayout(CKvoNode* layout)
{
    // Null is accepted here, unlike in the array setters of the Layout: the slot is emptied and
    // the group is laid out with the default values.
    CKvoLayout::Hold(m_layout, layout, this);
    SetBoundsDirty();
    m_layoutChanged.CallCallbacks(&m_layout);
}

// The box in the units of the children, that is, after division by the child scale. Nested
// LayoutGroups read it as their reference box.
void CKvoLayoutGroup::GetBoxSize(float* width, float* height) const
{
    *width = m_boxWidth;
    *height = m_boxHeight;
}

// The same box in pixels; together with GetBoxSize it tells a nested group how many pixels one
// unit covers.
void CKvoLayoutGroup::GetBoxPixels(float* width, float* height) const
{
    *width = m_boxPixelWidth;
    *height = m_boxPixelHeight;
}

// The number of parent units that one child unit covers, on each axis.
void CKvoLayoutGroup::GetChildScale(float* x, float* y) const
{
    *x = m_scaleX;
    *y = m_scaleY;
}

// The centre of the box relative to the centre of the reference box, in the parent's units:
// alignment plus offset.
void CKvoLayoutGroup::GetTranslation(float* x, float* y) const
{
    *x = m_translationX;
    *y = m_translationY;
}

void CKvoLayoutGroup::Realize()
{
    CKvoGroup::Realize();
    SetBoundsDirty();
}

void CKvoLayoutGroup::Update()
{
    // The layout comes before the base update, so that the base works with the group's current box
    // and scale.
    ComputeLayout();
    CKvoGroup::Update();
}

// Works out the box, child scale and translation from the Layout and the box above. For example,
// in a box of 800 × 600 units and pixels, a size of 0.5, 0.5 in fractions aligned left and top
// gives a box of 400 × 300 with its centre at -200, 150. With scale mode "FRACTION" the child
// scale is 400, 300 and the children see a box of 1 × 1.
void CKvoLayoutGroup::ComputeLayout()
{
    const sKvoLayoutValues layout = CKvoLayout::Read(m_layout);
    // The reference box: the nearest Layer2D or LayoutGroup above.
    float bw = 1, bh = 1, pw = 1, ph = 1;
    // Other groups on the way up are skipped, so the scale of a Transform in between does not
    // enter the reference box. The search stops at the first match: an inner LayoutGroup hides the
    // Layer2D above it.
    for (CKvoNode* node = GetParent(); node; node = node->GetParent()) {
        CKvoNode* impl = node->GetImplementation();
        CKvoClass* cls = impl ? impl->GetClass() : nullptr;
        if (!cls)
            continue;
        if (cls->IsA(CKvoLayer2D::GetClassData())) {
            auto* layer = static_cast<CKvoLayer2D*>(impl);
            layer->GetBoxSize(&bw, &bh);
            layer->GetBoxPixels(&pw, &ph);
            break;
        }
        if (cls->IsA(CKvoLayoutGroup::GetClassData())) {
            auto* group = static_cast<CKvoLayoutGroup*>(impl);
            group->GetBoxSize(&bw, &bh);
            group->GetBoxPixels(&pw, &ph);
            break;
        }
    }
    // Without a box above, the four values are still 1 and the method ends here; a Layer2D not
    // laid out yet also reports 1 pixel. The previous results are then kept, and the divisions by
    // these values below are avoided.
    if (pw <= 1.1f || ph <= 1.1f || bw <= 1e-10f || bh <= 1e-10f)
        return;
    // Converts a length to the parent's units. In a box 2 units wide that covers 400 pixels, a
    // fraction of 0.5 is 1 unit, 100 pixels are 0.5 units, and a world value passes unchanged.
    auto inParent = [](float value, int unit, float box, float pixels) {
        return unit == kLayoutUnitFraction ? value * box : unit == kLayoutUnitPixel ? value * box / pixels : value;
    };
    const float sw = inParent(layout.size.x, layout.sizeUnits[0], bw, pw);
    const float sh = inParent(layout.size.y, layout.sizeUnits[1], bh, ph);
    const float ox = inParent(layout.offset.x, layout.offsetUnits[0], bw, pw);
    const float oy = inParent(layout.offset.y, layout.offsetUnits[1], bh, ph);
    // Positions are measured from the centre of the reference box, so centring needs no shift. A
    // box 1 wide at the left of one 4 wide moves by -(4 - 1) / 2 = -1.5 and so spans -2 to -1.
    const float ax = layout.align[0] == 0 ? -(bw - sw) / 2 : layout.align[0] == 2 ? (bw - sw) / 2 : 0.0f;
    const float ay = layout.align[1] == 0 ? -(bh - sh) / 2 : layout.align[1] == 2 ? (bh - sh) / 2 : 0.0f;
    // In pixel mode one child unit is one pixel, in fraction mode it is the full size of this box,
    // and otherwise it equals a parent unit. Stretch starts from 1 here and is settled below.
    float kx = layout.scaleMode[0] == kLayoutModePixel ? bw / pw : layout.scaleMode[0] == kLayoutModeFraction ? sw : 1.0f;
    float ky = layout.scaleMode[1] == kLayoutModePixel ? bh / ph : layout.scaleMode[1] == kLayoutModeFraction ? sh : 1.0f;
    // The ratio of units per pixel on y to units per pixel on x. Stretch uses it to give a child
    // unit the same pixel length on both axes. For a 1 × 1 box on 400 × 200 pixels it is 2: a ky
    // of 0.5 covers 100 pixels, and kx = 0.5 / 2 = 0.25 covers 100 pixels as well.
    const float a = (bh / bw) / (ph / pw);
    if (layout.scaleMode[0] == kLayoutModeStretch)
        kx = ky / a;
    // This runs after the x case and uses its result. If both axes stretch, kx becomes 1 / a and
    // ky comes back to 1, so the pixel lengths still agree.
    if (layout.scaleMode[1] == kLayoutModeStretch)
        ky = a * kx;
    const float boxW = sw / kx, boxH = sh / ky;
    const float pixW = sw * pw / bw, pixH = sh * ph / bh;
    // The comparison must precede the assignments below. It looks at the box sizes alone, as
    // nested groups read nothing else; a new offset moves the group through its translation
    // without a notification. The tolerance keeps rounding noise from setting off new layouts.
    const bool changed = std::fabs(boxW - m_boxWidth) > 1e-6f || std::fabs(boxH - m_boxHeight) > 1e-6f ||
                         std::fabs(pixW - m_boxPixelWidth) > 1e-6f || std::fabs(pixH - m_boxPixelHeight) > 1e-6f;
    m_boxWidth = boxW;
    m_boxHeight = boxH;
    m_boxPixelWidth = pixW;
    m_boxPixelHeight = pixH;
    m_scaleX = kx;
    m_scaleY = ky;
    m_translationX = ax + ox;
    m_translationY = ay + oy;
    // Sent after the fields are stored, so that a nested group reading the box in response gets
    // the new one.
    if (changed)
        NotifyChildren();
}

void CKvoLayoutGroup::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // The visitor's matrix is shared by the whole pass. It is put back after the children, or the
    // siblings that follow would inherit this group's placement.
    matrix4 saved;
    visitor->GetWorldMatrix(&saved);
    // Depth has no layout of its own and takes the mean of the two scales: 2 and 4 give 3.
    matrix4 local = matrix4::Scale(point3(m_scaleX, m_scaleY, (m_scaleX + m_scaleY) / 2));
    local.Translate(point3(m_translationX, m_translationY, 0));
    // The group's placement is combined with the matrix of the groups above, so nested
    // LayoutGroups accumulate.
    matrix4 placed = local * saved;
    visitor->SetWorldMatrix(&placed);
    CKvoGroup::Traverse(visitor);
    visitor->SetWorldMatrix(&saved);
}

void CKvoLayoutGroup::PostTraverse()
{
    CKvoGroup::PostTraverse();
}

void CKvoLayoutGroup::ParentChanged(CKvoGroup*)
{
    // The box above may have changed, and this group's box depends on it, so it is marked for
    // another layout.
    SetBoundsDirty();
}

void CKvoLayoutGroup::ChildChanged(CKvoNode*)
{
    // The group is a parent of its Layout too, so an edit to the Layout arrives here just like a
    // change in one of the children.
    SetBoundsDirty();
}

CKvoScreenGroup::CKvoScreenGroup() = default;

CKvoScreenGroup::~CKvoScreenGroup() = default;

void CKvoScreenGroup::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // The earlier mode is restored instead of false, so that a screen group nested in another does
    // not switch the mode off for the rest of the outer one.
    const bool before = visitor->GetScreenMode();
    visitor->SetScreenMode(true);
    CKvoGroup::Traverse(visitor);
    visitor->SetScreenMode(before);
}

// The arrays and strings made here are owned by the node until a setter replaces them. As the
// setters do not store null, GetJustification and the destructor use the pointers without testing
// them.
CKvoScreenFontStyle::CKvoScreenFontStyle()
    : m_family(KvoMakeStringArray({"SERIF"})), m_justify(KvoMakeStringArray({"BEGIN"})), m_language(new CKvoString("")),
      m_style(new CKvoString("PLAIN"))
{
}

CKvoScreenFontStyle::~CKvoScreenFontStyle()
{
    m_family->UnRef();
    m_justify->UnRef();
    m_language->UnRef();
    m_style->UnRef();
}

// Gives 0 for begin, 1 for middle and 2 for end. An index out of range, a null entry or an unknown
// word counts as begin. The whole word is compared with its case, unlike the first-letter test of
// the Layout: "middle" gives 0.
int CKvoScreenFontStyle::GetJustification(int i)
{
    // The negative test comes first because a negative index cast to size_t would turn into a huge
    // number.
    if (i < 0 || static_cast<std::size_t>(i) >= m_justify->size() || !(*m_justify)[i])
        return 0;
    const char* s = (*m_justify)[static_cast<std::size_t>(i)]->GetBuf();
    if (!s)
        return 0;
    const std::string text(s);
    if (text == "MIDDLE")
        return 1;
    if (text == "END")
        return 2;
    return 0;
}

void CKvoScreenFontStyle::SetFamily(StringArray* value)
{
    // Null leaves both the array and the changed mark alone. Parents are not notified from here,
    // in contrast to the Layout's setters.
    if (!value)
        return;
    KvoHoldArray(m_family, value);
    SetChanged();
}

void CKvoScreenFontStyle::SetHorizontal(bool value)
{
    m_horizontal = value;
    SetChanged();
}

void CKvoScreenFontStyle::SetJustify(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_justify, value);
    SetChanged();
}

void CKvoScreenFontStyle::SetLanguage(CKvoString* value)
{
    // HoldString skips a null, so the old language stays; the node is marked changed in either
    // case. SetStyle works the same way.
    HoldString(m_language, value);
    SetChanged();
}

void CKvoScreenFontStyle::SetLeftToRight(bool value)
{
    m_leftToRight = value;
    SetChanged();
}

void CKvoScreenFontStyle::SetPointSize(float value)
{
    m_pointSize = value;
    SetChanged();
}

void CKvoScreenFontStyle::SetSpacing(float value)
{
    m_spacing = value;
    SetChanged();
}

void CKvoScreenFontStyle::SetStyle(CKvoString* value)
{
    HoldString(m_style, value);
    SetChanged();
}

void CKvoScreenFontStyle::SetTopToBottom(bool value)
{
    m_topToBottom = value;
    SetChanged();
}
