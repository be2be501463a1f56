// A ShaderProgram node: one vertex or fragment program of a ProgramShader,
// with its url and type, and the parameter fields that the scene file
// declares on it (kept by the node itself). Its record has no create
// function: nodes come from the loader's run-time shader classes.
#pragma once

#include "engine/nodes/kvo_runtime_node.h"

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

    // Replaces the type text and sets the type code from it.
    virtual void SetType(CKvoString* type);
    CKvoString* GetType() const { return m_type; }
    virtual int ParseType();
    virtual int GetShaderType() { return m_typeCode; }
    virtual void SetShaderClass(CKvoClass* cls) { SetRunTimeClass(cls); }
    virtual CKvoClass* GetShaderClass() { return GetRunTimeClass(); }

protected:
    CKvoClass* GetStaticClass() override { return m_classdata; }

    CKvoString* m_type;
    int m_typeCode = eVertex;
};
