// A ShaderProgram node: one vertex or fragment program of a ProgramShader,
// with its url and type, and the parameter fields that the scene file
// declares on it (kept by the node itself). Its record has no create
// function: nodes come from the loader's run-time shader classes. The
// program is inline text with a language prefix in its first url, or a
// program file fetched through the url machinery.
#pragma once

#include "engine/host/kvo_url_object.h"
#include "engine/nodes/kvo_runtime_node.h"
#include "engine/render/kvo_graphics.h"

class CKvoShaderProgram;

// The url part of a ShaderProgram: a fetched program file goes to the
// node's UrlLoaded.
class KVO_API CKvoShaderProgramUrl : public CKvoUrlObject {
public:
    explicit CKvoShaderProgramUrl(CKvoShaderProgram* owner) : m_owner(owner) {}
    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}
    void Cancel() { CancelLoads(); }

private:
    CKvoShaderProgram* m_owner;
};

class KVO_API CKvoShaderProgram : public CKvoRunTimeNode {
public:
    static CKvoClass m_class;
    static CKvoClass* m_classdata;
    static CKvoClass* GetClassData() { return m_classdata; }
    static CKvoClassMember m_inittype;

    CKvoShaderProgram();
    ~CKvoShaderProgram() override;

    // Type codes.
    enum { eFragment = 0, eVertex = 1, eUnknown = 2 };

    // In a world: an unknown type gives a warning and leaves the node
    // unrealized; inline program text makes the device program at once,
    // a program file is fetched first.
    void Realize() override;

    // The warning of a program whose type is neither "VERTEX" nor
    // "FRAGMENT".
    void WarnUnknownType(cApplication* app);
    // The first url is program text with a language prefix.
    virtual bool HasInlineSource();
    // A fetched program file became the device program.
    virtual void UrlLoaded(CKvoString* localFile);
    virtual void CreateFromSource();
    // Sends the declared fields and event ins to the device program.
    virtual void ApplyParameters();
    // Null when none was made.
    virtual CKvoGraphics::Shader* GetDeviceShader() { return m_deviceShader; }
    CKvoShaderProgramUrl* GetUrlObject() { return &m_urlObject; }

    // Replaces the type text and sets the type code from it.
    virtual void SetType(CKvoString* type);
    CKvoString* GetType() const { return m_type; }
    virtual int ParseType();
    virtual int GetShaderType() { return m_typeCode; }
    virtual void SetShaderClass(CKvoClass* cls) { SetRunTimeClass(cls); }
    virtual CKvoClass* GetShaderClass() { return GetRunTimeClass(); }

protected:
    CKvoClass* GetStaticClass() override { return m_classdata; }
    void SetDeviceShader(CKvoGraphics::Shader* shader);
    // One console line when a program that this device cannot run made no
    // device program.
    void ReportNotRun(const char* what);

    CKvoString* m_type;
    int m_typeCode = eVertex;
    // Owned.
    CKvoGraphics::Shader* m_deviceShader = nullptr;
    CKvoShaderProgramUrl m_urlObject{this};
};
