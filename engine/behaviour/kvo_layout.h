// The screen-placement nodes. A Layout describes a rectangle (size, offset,
// their units, alignment and how children are scaled); a Layer2D uses it to
// build a pixel-exact orthographic view, and a LayoutGroup to place a
// sub-rectangle inside the rectangle of the nearest enclosing Layer2D or
// LayoutGroup. A ScreenGroup switches its subtree to screen-matrix
// traversal; a ScreenFontStyle is the font style of screen-aligned text.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_string.h"
#include "engine/core/vertex_records.h"
#include "engine/nodes/kvo_group.h"

// A Layout as its users read it: the codes of its strings, or the
// fallbacks when there is no Layout.
struct KVO_API sKvoLayoutValues {
    // Units: 0 world, 1 fraction, 2 pixel.
    int offsetUnits[2] = {0, 0};
    int sizeUnits[2] = {0, 0};
    // Horizontal: 0 left, 1 centre, 2 right; vertical: 0 bottom, 1 centre,
    // 2 top.
    int align[2] = {1, 1};
    // 0 none, 1 pixel, 2 fraction, 3 stretch.
    int scaleMode[2] = {0, 0};
    sKvoPoint2 offset{0, 0};
    sKvoPoint2 size{1, 1};
};

class KVO_API CKvoLayout : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoLayout)

public:
    using StringArray = CKvoArray<CKvoString*>;

    static CKvoClassMember m_fieldoffset;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_fieldoffsetUnits;
    static CKvoClassMember m_fieldsizeUnits;
    static CKvoClassMember m_fieldalign;
    static CKvoClassMember m_fieldscaleMode;
    static CKvoClassMember m_methodset_offset;
    static CKvoClassMember m_methodset_size;
    static CKvoClassMember m_methodset_offsetUnits;
    static CKvoClassMember m_methodset_sizeUnits;
    static CKvoClassMember m_methodset_align;
    static CKvoClassMember m_methodset_scaleMode;
    static CKvoClassMember m_callbackoffset_changed;
    static CKvoClassMember m_callbacksize_changed;
    static CKvoClassMember m_callbackoffsetUnits_changed;
    static CKvoClassMember m_callbacksizeUnits_changed;
    static CKvoClassMember m_callbackalign_changed;
    static CKvoClassMember m_callbackscaleMode_changed;

    CKvoLayout();
    ~CKvoLayout() override;

    // Each setter stores the value (arrays by reference), marks the node
    // changed, tells its parents and sends the _changed output.
    void SetOffset(sKvoPoint2 value);
    void SetSize(sKvoPoint2 value);
    void SetOffsetUnits(StringArray* value);
    void SetSizeUnits(StringArray* value);
    void SetAlign(StringArray* value);
    void SetScaleMode(StringArray* value);
    void GetOffset(sKvoPoint2* out) const { *out = m_offset; }
    void GetSize(sKvoPoint2* out) const { *out = m_size; }
    void GetOffsetUnits(StringArray** out) const { *out = m_offsetUnits; }
    void GetSizeUnits(StringArray** out) const { *out = m_sizeUnits; }
    void GetAlign(StringArray** out) const { *out = m_align; }
    void GetScaleMode(StringArray** out) const { *out = m_scaleMode; }

    // Keeps the node of an owner's layout field: the new node is referenced
    // and learns the owner as its parent, so that a change of its fields
    // reaches the owner; the old node forgets the owner and is released.
    static void Hold(CKvoNode*& slot, CKvoNode* node, CKvoGroup* owner);

    // The values of the node set in a layout field: the Layout's codes, or
    // the fallbacks for none or for a node that is no Layout.
    static sKvoLayoutValues Read(CKvoNode* node);

protected:
    sKvoPoint2 m_offset{0, 0};
    sKvoPoint2 m_size{1, 1};
    StringArray* m_offsetUnits;
    StringArray* m_sizeUnits;
    StringArray* m_align;
    StringArray* m_scaleMode;
    CKvoCallbackList m_offsetChanged;
    CKvoCallbackList m_sizeChanged;
    CKvoCallbackList m_offsetUnitsChanged;
    CKvoCallbackList m_sizeUnitsChanged;
    CKvoCallbackList m_alignChanged;
    CKvoCallbackList m_scaleModeChanged;
};

class KVO_API CKvoLayoutGroup : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoLayoutGroup)

public:
    static CKvoClassMember m_fieldlayout;
    static CKvoClassMember m_methodset_layout;
    static CKvoClassMember m_callbacklayout_changed;

    CKvoLayoutGroup();
    ~CKvoLayoutGroup() override;

    // The group's realize, marked so that the first pass lays it out.
    void Realize() override;
    // Lays the group out in its reference box, then the group's update.
    void Update() override;
    // The children under the group's scale and translation.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;
    void ParentChanged(CKvoGroup* group) override;
    void ChildChanged(CKvoNode* child) override;

    // Holds a reference on the new Layout node.
    void SetLayout(CKvoNode* layout);
    void GetLayout(CKvoNode** out) { *out = m_layout; }
    CKvoNode* GetLayout() const { return m_layout; }
    void GetBoxSize(float* width, float* height) const;
    void GetBoxPixels(float* width, float* height) const;
    void GetChildScale(float* x, float* y) const;
    void GetTranslation(float* x, float* y) const;

protected:
    void ComputeLayout();

    CKvoNode* m_layout;
    float m_boxWidth = 1, m_boxHeight = 1;
    float m_boxPixelWidth = 1, m_boxPixelHeight = 1;
    float m_scaleX = 1, m_scaleY = 1;
    float m_translationX = 0, m_translationY = 0;
    CKvoCallbackList m_layoutChanged;
};

class KVO_API CKvoScreenGroup : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoScreenGroup)

public:
    CKvoScreenGroup();
    ~CKvoScreenGroup() override;

    // The group's traversal with the visitor in screen mode.
    void Traverse(CKvoUpdateVisitor* visitor) override;
};

class KVO_API CKvoScreenFontStyle : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoScreenFontStyle)

public:
    using StringArray = CKvoArray<CKvoString*>;

    static CKvoClassMember m_fieldfamily;
    static CKvoClassMember m_fieldhorizontal;
    static CKvoClassMember m_fieldjustify;
    static CKvoClassMember m_fieldlanguage;
    static CKvoClassMember m_fieldleftToRight;
    static CKvoClassMember m_fieldpointSize;
    static CKvoClassMember m_fieldspacing;
    static CKvoClassMember m_fieldstyle;
    static CKvoClassMember m_fieldtopToBottom;

    CKvoScreenFontStyle();
    ~CKvoScreenFontStyle() override;

    // The justification code of the i-th justify string: 1 "MIDDLE", 2
    // "END", otherwise ("BEGIN", "FIRST", none) 0.
    virtual int GetJustification(int i);

    void SetFamily(StringArray* value);
    void SetHorizontal(bool value);
    void SetJustify(StringArray* value);
    void SetLanguage(CKvoString* value);
    void SetLeftToRight(bool value);
    void SetPointSize(float value);
    void SetSpacing(float value);
    void SetStyle(CKvoString* value);
    void SetTopToBottom(bool value);
    void GetFamily(StringArray** out) const { *out = m_family; }
    void GetHorizontal(bool* out) const { *out = m_horizontal; }
    void GetJustify(StringArray** out) const { *out = m_justify; }
    void GetLanguage(CKvoString** out) const { *out = m_language; }
    void GetLeftToRight(bool* out) const { *out = m_leftToRight; }
    void GetPointSize(float* out) const { *out = m_pointSize; }
    void GetSpacing(float* out) const { *out = m_spacing; }
    void GetStyle(CKvoString** out) const { *out = m_style; }
    void GetTopToBottom(bool* out) const { *out = m_topToBottom; }

protected:
    StringArray* m_family;
    bool m_horizontal = true;
    StringArray* m_justify;
    CKvoString* m_language;
    bool m_leftToRight = true;
    float m_pointSize = 1.0f;
    float m_spacing = 1.0f;
    CKvoString* m_style;
    bool m_topToBottom = true;
};
