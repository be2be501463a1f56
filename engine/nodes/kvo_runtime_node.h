// The base of the nodes whose fields are declared in the scene file (Script
// and ShaderProgram): each node is made through a run-time class of the
// loader and keeps the declared fields and their eventOut entries itself,
// next to its url.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_runtime_fields.h"

class KVO_API CKvoRunTimeNode : public CKvoNode {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    // The run-time class that made the node, else the node kind's record.
    CKvoClass* GetClass() override { return m_runTimeClass ? m_runTimeClass : GetStaticClass(); }

    static CKvoClassMember m_fieldurl;
    static CKvoClassMember m_methodset_url;
    static CKvoClassMember m_callbackurl_changed;

    ~CKvoRunTimeNode() override;

    void SetValue(CKvoClassMember* member, void* value) override;
    void GetValue(CKvoClassMember* member, void* value) override;
    void CallMethod(CKvoClassMember* member, void* value) override;
    CKvoCallback* AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData) override;
    void RemoveCallback(CKvoClassMember* member, CKvoCallback* callback) override;
    void CallCallbacks(CKvoClassMember* member, void* value) override;

    // The run-time class that made the node: it answers GetClass.
    virtual void SetRunTimeClass(CKvoClass* cls) { m_runTimeClass = cls; }
    virtual CKvoClass* GetRunTimeClass() { return m_runTimeClass; }
    virtual void AllocFields(int n) { m_fields.AllocFields(n); }
    virtual void AddFieldEntry(CKvoClassMember* member) { m_fields.AddFieldEntry(member); }
    virtual CKvoRunTimeFields::Entry* FindFieldEntry(CKvoClassMember* member)
    {
        return m_fields.FindFieldEntry(member);
    }
    // The declared field of the member, or null before it has a value.
    CKvoField* GetDeclaredField(const CKvoClassMember* member) const { return m_fields.GetField(member); }

    // The url array is held with a reference.
    virtual void SetUrl(CKvoArray<CKvoString*>* url);
    // Hands out the array with a reference for the caller.
    virtual void GetUrl(CKvoArray<CKvoString*>** out);
    // The url member's getter: the array lent, as member getters lend.
    void LendUrl(CKvoArray<CKvoString*>** out) { *out = m_url; }
    CKvoArray<CKvoString*>* GetUrlArray() const { return m_url; }

protected:
    CKvoRunTimeNode();
    // The record of the node kind itself, whose members the node handles
    // through their accessors.
    virtual CKvoClass* GetStaticClass() = 0;
    bool IsDeclared(const CKvoClassMember* member)
    {
        return CKvoRunTimeFields::IsDeclared(GetStaticClass(), m_runTimeClass, member);
    }
    // Members of the node kind's record go through their accessors; any
    // other member that is not declared on the node is ignored.
    bool IsStatic(const CKvoClassMember* member)
    {
        return member && CKvoRunTimeFields::IsStatic(GetStaticClass(), member);
    }

    CKvoClass* m_runTimeClass = nullptr;
    CKvoRunTimeFields m_fields;
    CKvoArray<CKvoString*>* m_url;
    CKvoCallbackList m_urlChanged;
};
