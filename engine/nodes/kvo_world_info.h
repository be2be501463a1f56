// The WorldInfo node: the world's title and information strings, kept so
// that files load and scripts and the access interface can read them.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_node.h"

class KVO_API CKvoWorldInfo : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoWorldInfo)

public:
    using StringArray = CKvoArray<CKvoString*>;

    CKvoWorldInfo();
    ~CKvoWorldInfo() override;

    static CKvoClassMember m_fieldinfo;
    static CKvoClassMember m_fieldtitle;

    // Hold a reference on the new value; null is refused.
    void SetInfo(StringArray* info);
    void SetTitle(CKvoString* title);
    void GetInfo(StringArray** out) const { *out = m_info; }
    void GetTitle(CKvoString** out) const { *out = m_title; }
    StringArray* GetInfo() const { return m_info; }
    CKvoString* GetTitle() const { return m_title; }

protected:
    StringArray* m_info;
    CKvoString* m_title;
};
