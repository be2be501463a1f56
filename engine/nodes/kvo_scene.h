// The top-level container of one loaded world: a PROTO instance with the
// file's information, its META statements and the link to the layer that
// takes over its root nodes once a world is made for it.
#pragma once

#include "engine/nodes/kvo_proto.h"

class CKvoLayer;
class CKvoSymbolTable;

class KVO_API CKvoScene : public CKvoProto {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    // The run-time class of the symbol that made the instance, else this record.
    CKvoClass* GetClass() override;

public:
    CKvoScene();
    ~CKvoScene() override;

    CKvoArray<CKvoNode*>* GetRootNodes() override;
    const char* GetSpecificationVersion() override { return m_specVersion; }
    int GetEncoding() override { return m_encoding; }
    const char* GetWorldURL() override { return m_worldUrl; }

    virtual void SetApplication(cApplication* app) { m_app = app; }
    cApplication* GetApplication() const { return m_app; }
    // The pointer is kept, not copied.
    virtual void SetSpecificationVersion(const char* version) { m_specVersion = version; }
    virtual void SetEncoding(int encoding) { m_encoding = encoding; }
    virtual void SetWorldURL(const char* url);
    virtual CKvoString* GetMetaData(CKvoString* name);
    virtual void SetMetaData(CKvoString* name, CKvoString* value);
    virtual CKvoNode* GetExportedNode(const char* name);
    virtual void AddRootNode(CKvoNode* node);
    virtual void RemoveRootNode(CKvoNode* node);
    virtual void SetRootLayer(CKvoLayer* layer) { m_rootLayer = layer; }
    virtual CKvoLayer* GetRootLayer() { return m_rootLayer; }

private:
    cApplication* m_app = nullptr;
    const char* m_specVersion = nullptr;
    int m_encoding = 0;
    char* m_worldUrl = nullptr;
    CKvoLayer* m_rootLayer = nullptr;
    CKvoSymbolTable* m_meta;
};
