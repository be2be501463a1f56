// The Math global (constants and functions on numbers) and the Matrix4
// objects over the Scene Access Interface's matrix.
#pragma once

#include "engine/script/es_object.h"

class CKvoSAIMatrix4;

class KVO_API CKvoESMathObject : public CKvoESBuiltinObject {
public:
    // Seeds the C library's generator with the calendar time.
    explicit CKvoESMathObject(CKvoESContext* context);
    CKvoClass* GetClass() override { return &m_class; }
    // PI besides the record's members.
    sKvoESValue GetProperty(const char* name) override;
    // max and min (any number of arguments) besides the record's members.
    sKvoESValue CallMethod(const char* name, int argc, sKvoESValue* argv) override;
    static CKvoClass m_class;
};

class KVO_API CKvoESMatrix4 : public CKvoESBuiltinObject {
public:
    // Takes one reference on the matrix.
    CKvoESMatrix4(CKvoESContext* context, CKvoSAIMatrix4* matrix);
    CKvoClass* GetClass() override { return &m_class; }
    // Elements 0 to 15; any other index throws "Matrix4: index out of bounds".
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
    static CKvoClass m_class;
};
