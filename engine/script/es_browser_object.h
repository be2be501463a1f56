// The script objects of the browser services: the Browser global, and the
// execution-context and scene objects over the Scene Access Interface.
#pragma once

#include "engine/script/es_object.h"

class CKvoBrowser;
class CKvoExecutionContext;
class CKvoSAIScene;

class KVO_API CKvoESBrowserObject : public CKvoESBuiltinObject {
public:
    // Takes one reference on the browser.
    CKvoESBrowserObject(CKvoESContext* context, CKvoBrowser* browser);
    CKvoClass* GetClass() override { return &m_class; }
    CKvoBrowser* GetBrowser() const;
    static CKvoClass m_class;
};

class KVO_API CKvoESExecutionContext : public CKvoESBuiltinObject {
public:
    // Takes one reference on the context.
    CKvoESExecutionContext(CKvoESContext* context, CKvoExecutionContext* ctx);
    CKvoClass* GetClass() override { return &m_class; }
    CKvoExecutionContext* GetExecutionContext() const;
    // getNode (0), getImportedNode (1), createNode (2), createProto (3),
    // getExportedNode (4): a node object, or undefined.
    sKvoESValue LookupNode(int argc, sKvoESValue* argv, int which);
    static CKvoClass m_class;
};

class KVO_API CKvoESScene : public CKvoESExecutionContext {
public:
    CKvoESScene(CKvoESContext* context, CKvoSAIScene* scene);
    CKvoClass* GetClass() override { return &m_class; }
    static CKvoClass m_class;
};
