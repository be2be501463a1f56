// The script context of one Script node: the node's own browser services
// (with the node's base URL and the node as containing node), the object
// that stands for the node (this), the node handles made during a call, and
// the application's console and status line for its messages.
#pragma once

#include <string>
#include <vector>

#include "engine/script/es_context.h"
#include "engine/script/es_host.h"

class cApplication;
class CKvoBrowser;
class CKvoNode;
class CKvoSAINode;
class CKvoScript;

class KVO_API CKvoScriptContext : public iKvoESHost, public CKvoESContext {
public:
    // The node owns the context: the context holds no reference on it.
    CKvoScriptContext(CKvoScript* node, cApplication* app);
    ~CKvoScriptContext() override;

    void WriteToConsole(const char* text) override;
    void SetStatusText(const char* text) override;

    // A handle for the node, with the Script node's sink, made once per
    // call (the context keeps it until the call ends); null for no node.
    virtual CKvoSAINode* GetNodeHandle(CKvoNode* node);
    void ReleaseNodeHandles() override;
    // Makes the object for the Script node itself; after a successful compile.
    void MakeThisObject();

    // The node is going: the context (which may live on as a global object
    // of the application) forgets it.
    void DetachNode();
    CKvoScript* GetScriptNode() const { return m_node; }
    CKvoBrowser* GetBrowser() const { return m_browser; }
    cApplication* GetApp() const { return m_app; }
    // The context of a script object's context, when it is a Script node's.
    static CKvoScriptContext* Of(CKvoESContext* context);

protected:
    bool PassesOnMethodErrors() const override { return m_node != nullptr; }

private:
    CKvoScript* m_node;
    cApplication* m_app;
    CKvoBrowser* m_browser;
    std::string m_baseUrl;
    CKvoSAINode* m_thisHandle = nullptr;
    std::vector<CKvoSAINode*> m_nodeHandles;
};
