// The Text node and its FontStyle and ExtrudedFontStyle: the node draws its
// strings through a text mesh with a font chosen from its font style child
// (a FontStyle, an ExtrudedFontStyle or a ScreenFontStyle). FontStyle and
// ExtrudedFontStyle fonts are made at 72 points and scaled by size; only a
// ScreenFontStyle's point size reaches the system font.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_string.h"
#include "engine/nodes/kvo_geometry.h"

class CKvoFont;

// Justification codes.
enum eKvoJustify : int { eKvoJustifyBegin = 0, eKvoJustifyMiddle = 1, eKvoJustifyEnd = 2, eKvoJustifyFirst = 3 };

// The name tables of the font styles (exact, case-sensitive).
KVO_API int JustifyCodeFromName(const char* name);
KVO_API int FamilyCodeFromName(const char* name);
KVO_API int StyleFlagsFromName(const char* name);

// The fields that FontStyle and ExtrudedFontStyle share. It has no class
// record of its own: both styles are plain nodes to the class records.
class KVO_API CKvoFontStyleFields : public CKvoNode {
public:
    using StringArray = CKvoArray<CKvoString*>;

    ~CKvoFontStyleFields() override;

    void GetFamily(StringArray** out) { *out = m_family; }
    bool GetHorizontal() { return m_horizontal; }
    void GetJustifyList(StringArray** out) { *out = m_justify; }
    void GetLanguage(CKvoString** out) { *out = m_language; }
    bool GetLeftToRight() { return m_leftToRight; }
    float GetSize() { return m_size; }
    float GetSpacing() { return m_spacing; }
    void GetStyle(CKvoString** out) { *out = m_style; }
    bool GetTopToBottom() { return m_topToBottom; }
    StringArray* FamilyList() const { return m_family; }
    StringArray* JustifyList() const { return m_justify; }
    CKvoString* StyleWord() const { return m_style; }
    // The code of justify entry i, or fallback without one.
    int JustifyEntry(int i, int fallback) const;

protected:
    CKvoFontStyleFields();
    void StoreFamily(StringArray* value);
    void StoreJustify(StringArray* value);
    void StoreLanguage(CKvoString* value);
    void StoreStyle(CKvoString* value);

    StringArray* m_family;
    StringArray* m_justify;
    CKvoString* m_language;
    CKvoString* m_style;
    float m_size = 1.0f;
    float m_spacing = 1.0f;
    bool m_horizontal = true;
    bool m_leftToRight = true;
    bool m_topToBottom = true;
};

class KVO_API CKvoFontStyle : public CKvoFontStyleFields {
    KVO_DECLARE_CLASS(CKvoFontStyle)

public:
    static CKvoClassMember m_fieldfamily;
    static CKvoClassMember m_fieldhorizontal;
    static CKvoClassMember m_fieldjustify;
    static CKvoClassMember m_fieldlanguage;
    static CKvoClassMember m_fieldleftToRight;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_fieldspacing;
    static CKvoClassMember m_fieldstyle;
    static CKvoClassMember m_fieldtopToBottom;

    CKvoFontStyle() = default;
    ~CKvoFontStyle() override;

    // Entry i of justify; without one BEGIN for entry 0 and FIRST after.
    virtual int GetJustify(int i);

    // The setters store and mark nothing: edits show at the Text node's
    // next rebuild.
    void SetFamily(StringArray* value) { StoreFamily(value); }
    void SetHorizontal(bool value) { m_horizontal = value; }
    void SetJustify(StringArray* value) { StoreJustify(value); }
    void SetLanguage(CKvoString* value) { StoreLanguage(value); }
    void SetLeftToRight(bool value) { m_leftToRight = value; }
    void SetSize(float value) { m_size = value; }
    void SetSpacing(float value) { m_spacing = value; }
    void SetStyle(CKvoString* value) { StoreStyle(value); }
    void SetTopToBottom(bool value) { m_topToBottom = value; }
};

class KVO_API CKvoExtrudedFontStyle : public CKvoFontStyleFields {
    KVO_DECLARE_CLASS(CKvoExtrudedFontStyle)

public:
    static CKvoClassMember m_fieldfamily;
    static CKvoClassMember m_fieldhorizontal;
    static CKvoClassMember m_fieldjustify;
    static CKvoClassMember m_fieldlanguage;
    static CKvoClassMember m_fieldleftToRight;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_fieldspacing;
    static CKvoClassMember m_fielddepth;
    static CKvoClassMember m_fieldstyle;
    static CKvoClassMember m_fieldtopToBottom;
    static CKvoClassMember m_fieldback;
    static CKvoClassMember m_fieldside;
    static CKvoClassMember m_fieldfront;

    CKvoExtrudedFontStyle() = default;
    ~CKvoExtrudedFontStyle() override;

    // Entry i of justify; BEGIN without one.
    virtual int GetJustify(int i);

    void SetFamily(StringArray* value) { StoreFamily(value); }
    void SetHorizontal(bool value) { m_horizontal = value; }
    void SetJustify(StringArray* value) { StoreJustify(value); }
    void SetLanguage(CKvoString* value) { StoreLanguage(value); }
    void SetLeftToRight(bool value) { m_leftToRight = value; }
    void SetSize(float value) { m_size = value; }
    void SetSpacing(float value) { m_spacing = value; }
    void SetStyle(CKvoString* value) { StoreStyle(value); }
    void SetTopToBottom(bool value) { m_topToBottom = value; }
    void SetDepth(float value) { m_depth = value; }
    // These mark the node, so that its Text parent rebuilds.
    void SetBack(bool value);
    void SetSide(bool value);
    void SetFront(bool value);
    float GetDepth() { return m_depth; }
    bool GetBack() { return m_back; }
    bool GetSide() { return m_side; }
    bool GetFront() { return m_front; }

protected:
    void MarkTexts();

    float m_depth = 0.1f;
    bool m_back = true;
    bool m_side = true;
    bool m_front = true;
};

class KVO_API CKvoText : public CKvoGeometry {
    KVO_DECLARE_CLASS(CKvoText)

public:
    using StringArray = CKvoArray<CKvoString*>;
    using FloatArray = CKvoArray<float>;

    // State bits of the Text node's own fields.
    enum : std::uint32_t {
        kStringChanged = 512,
        kLengthChanged = 1024,
        kMaxExtentChanged = 2048,
        kFontStyleChanged = 4096
    };

    static CKvoClassMember m_fieldstring;
    static CKvoClassMember m_fieldlength;
    static CKvoClassMember m_fieldmaxExtent;
    static CKvoClassMember m_fieldfontStyle;
    static CKvoClassMember m_methodset_string;
    static CKvoClassMember m_methodset_length;
    static CKvoClassMember m_methodset_maxExtent;
    static CKvoClassMember m_methodset_fontStyle;
    static CKvoClassMember m_callbackstring_changed;
    static CKvoClassMember m_callbacklength_changed;
    static CKvoClassMember m_callbackmaxExtent_changed;
    static CKvoClassMember m_callbackfontStyle_changed;

    CKvoText();
    ~CKvoText() override;

    void Realize() override;
    void Update() override;
    // A restyled ExtrudedFontStyle (or ScreenFontStyle) child makes the node
    // rebuild as its own edits do.
    void PreTraverse() override;
    // Clears such a style's mark once every Text that shares it has seen it.
    void PostTraverse() override;
    // Takes a FontStyle, ExtrudedFontStyle or ScreenFontStyle as the font
    // style; any other node is refused and nothing changes.
    void AddChild(CKvoNode* node) override;
    void RemoveChild(CKvoNode* node) override;

    virtual void CreateMesh();
    virtual void CreateFont();
    virtual float GetTextScale();
    // Warns of a size not above 0 in a FontStyle or a ScreenFontStyle.
    virtual void CheckFontStyle(CKvoNode* style);

    void SetString(StringArray* value);
    void SetLength(FloatArray* value);
    void SetMaxExtent(float value);
    void SetFontStyle(CKvoNode* node);
    void GetString(StringArray** out) { *out = m_string; }
    void GetLength(FloatArray** out) { *out = m_length; }
    float GetMaxExtent() { return m_maxExtent; }
    void GetFontStyle(CKvoNode** out) { *out = m_fontStyle; }

    StringArray* Strings() const { return m_string; }
    FloatArray* Lengths() const { return m_length; }
    CKvoNode* GetFontStyleNode() const { return m_fontStyle; }
    // The implementation node of the font style, or null.
    CKvoNode* GetFontStyleImplementation() const;
    CKvoFont* GetFont() const { return m_font; }

protected:
    StringArray* m_string;
    FloatArray* m_length;
    float m_maxExtent = 0.0f;
    // Not referenced apart: the child list holds the reference.
    CKvoNode* m_fontStyle = nullptr;
    // One reference held.
    CKvoFont* m_font = nullptr;
    enum { kStringList, kLengthList, kMaxExtentList, kFontStyleList };
    CKvoCallbackBlock<4> m_listeners;
};
