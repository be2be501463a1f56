/*
 * Sorts every member access by where the member was declared. Members of the node kind's record or
 * its bases go to CKvoNode; those declared on the run-time class go to m_fields; anything else,
 * null included, is dropped. The url is an ordinary static member, held by reference, and
 * replacing it marks the node changed and tells the url_changed listeners.
 */
#include "engine/nodes/kvo_runtime_node.h"

constinit CKvoClassMember CKvoRunTimeNode::m_fieldurl = KvoFieldMember(
    "url", eMFString, &KvoGetterOf<&CKvoRunTimeNode::LendUrl>, &KvoSetterOf<&CKvoRunTimeNode::SetUrl>);
// Shares its setter with the url field, so either way in raises url_changed.
constinit CKvoClassMember CKvoRunTimeNode::m_methodset_url =
    KvoMethodMember("set_url", eMFString, &KvoSetterOf<&CKvoRunTimeNode::SetUrl>);
constinit CKvoClassMember CKvoRunTimeNode::m_callbackurl_changed =
    KvoCallbackMember("url_changed", eMFString, &KvoCallbackListOf<&CKvoRunTimeNode::m_urlChanged>);

// No create function is given: GetStaticClass is pure virtual, so only derived kinds can be made.
KVO_IMPLEMENT_CLASS(CKvoRunTimeNode, CKvoNode, nullptr, nullptr, 0)

CKvoRunTimeNode::CKvoRunTimeNode() : m_url(new CKvoArray<CKvoString*>) {}

CKvoRunTimeNode::~CKvoRunTimeNode()
{
    m_url->UnRef();
}

void CKvoRunTimeNode::SetUrl(CKvoArray<CKvoString*>* url)
{
    // Null and the array already held are ignored, so setting the same array again notifies
    // nobody, even if its contents were altered.
    if (!url || url == m_url)
        return;
    url->Ref();
    m_url->UnRef();
    m_url = url;
    SetChanged();
    // Called last, so a listener that reads the url finds the new array. The value passed is the
    // address of the array pointer.
    m_urlChanged.CallCallbacks(&m_url);
}

void CKvoRunTimeNode::GetUrl(CKvoArray<CKvoString*>** out)
{
    m_url->Ref();
    *out = m_url;
}

void CKvoRunTimeNode::SetValue(CKvoClassMember* member, void* value)
{
    if (IsStatic(member))
        CKvoNode::SetValue(member, value);
    else if (IsDeclared(member))
        m_fields.SetValue(member, value);
}

void CKvoRunTimeNode::GetValue(CKvoClassMember* member, void* value)
{
    if (IsStatic(member))
        CKvoNode::GetValue(member, value);
    else if (IsDeclared(member))
        m_fields.GetValue(member, value);
}

void CKvoRunTimeNode::CallMethod(CKvoClassMember* member, void* value)
{
    // A declared event in or field only stores what it receives: nothing
    // here runs code.
    if (IsStatic(member))
        CKvoNode::CallMethod(member, value);
    else if (IsDeclared(member))
        m_fields.SetValue(member, value);
}

CKvoCallback* CKvoRunTimeNode::AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData)
{
    if (IsStatic(member))
        return CKvoNode::AddCallback(member, function, userData);
    // Null also comes back for a declared member that has no entry from AddFieldEntry.
    return IsDeclared(member) ? m_fields.AddCallback(this, member, function, userData) : nullptr;
}

void CKvoRunTimeNode::RemoveCallback(CKvoClassMember* member, CKvoCallback* callback)
{
    if (IsStatic(member))
        CKvoNode::RemoveCallback(member, callback);
    else if (IsDeclared(member))
        m_fields.RemoveCallback(member, callback);
}

// Reaches the listeners without storing the value; a declared eventOut that should also keep it
// needs SetValue too.
void CKvoRunTimeNode::CallCallbacks(CKvoClassMember* member, void* value)
{
    if (IsStatic(member))
        CKvoNode::CallCallbacks(member, value);
    else if (IsDeclared(member))
        m_fields.CallCallbacks(member, value);
}
