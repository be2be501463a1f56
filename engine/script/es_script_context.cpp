/*
 * Binds a script context to one Script node and its application. The context makes a browser
 * object of its own, set up with the node's base URL, and passes console and status text on to the
 * application. Node handles are made on demand and kept in a list until they are released
 * together. The node can detach itself first; the context then goes on without it.
 */
#include "engine/script/es_script_context.h"

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/host/kvo_browser.h"
#include "engine/host/kvo_sai.h"
#include "engine/script/es_node_object.h"
#include "engine/script/kvo_script.h"

CKvoScriptContext::CKvoScriptContext(CKvoScript* node, cApplication* app)
    : CKvoESContext(this, node ? node->GetScriptClass() : nullptr), m_node(node), m_app(app),
      m_browser(new CKvoBrowser(app))
{
    if (CKvoString* base = node ? node->GetBaseUrl() : nullptr)
        m_baseUrl = base->GetBuf() ? base->GetBuf() : "";
    m_browser->SetBaseUrl(m_baseUrl.c_str());
    m_browser->SetOwningNode(node);
    SetStepBudget(CKvoScript::kStepBudget);
}

CKvoScriptContext::~CKvoScriptContext()
{
    ReleaseNodeHandles();
    // Null after DetachNode, so a node that has gone is not called.
    if (m_node)
        m_node->ClearContext();
    m_browser->SetOwningNode(nullptr);
    m_browser->UnRef();
    if (m_thisHandle)
        m_thisHandle->UnRef();
}

void CKvoScriptContext::DetachNode()
{
    m_node = nullptr;
    m_browser->SetOwningNode(nullptr);
}

CKvoScriptContext* CKvoScriptContext::Of(CKvoESContext* context)
{
    return dynamic_cast<CKvoScriptContext*>(context);
}

void CKvoScriptContext::WriteToConsole(const char* text)
{
    if (m_app)
        m_app->WriteToConsole(text);
}

void CKvoScriptContext::SetStatusText(const char* text)
{
    if (m_app)
        m_app->SetStatusText(text);
}

CKvoSAINode* CKvoScriptContext::GetNodeHandle(CKvoNode* node)
{
    if (!node)
        return nullptr;
    // One handle per node: a repeated request returns the same pointer. No reference is added for
    // the caller, so it is good only until ReleaseNodeHandles unless the caller takes one.
    for (CKvoSAINode* h : m_nodeHandles)
        if (h->GetNode() == node)
            return h;
    auto* handle = new CKvoSAINode(node);
    handle->SetSink(m_node);
    m_nodeHandles.push_back(handle);
    return handle;
}

void CKvoScriptContext::ReleaseNodeHandles()
{
    std::vector<CKvoSAINode*> handles;
    // The member list is emptied before the first UnRef, so code reached from a release finds no
    // half-released handles.
    handles.swap(m_nodeHandles);
    for (CKvoSAINode* h : handles)
        h->UnRef();
}

void CKvoScriptContext::MakeThisObject()
{
    // A second call changes nothing, and a detached context gets no object.
    if (!m_node || m_thisHandle)
        return;
    // The node owns this context: its own handle holds no reference on it.
    m_thisHandle = new CKvoSAINode(m_node, false);
    m_thisHandle->SetSink(m_node);
    CKvoESNodeObject* self = KvoESNewNodeObject(m_thisHandle, this);
    SetThisObject(self);
    KeepValue(GetThisValue());
}
