// The node object through which a script reads and writes the fields of a
// scene node: a built-in object (kind 0) over a Scene Access Interface node
// handle. Declared here for the object model; its operations are defined
// with the Script node, which owns the handles and their event sink.
#pragma once

#include "engine/script/es_object.h"

class CKvoSAINode;
class CKvoNode;

class KVO_API CKvoESNodeObject : public CKvoESBuiltinObject {
public:
    // Takes one reference on the handle.
    CKvoESNodeObject(CKvoESContext* context, CKvoSAINode* handle);
    ~CKvoESNodeObject() override;

    // The node's field converted to a value. "Attempt to get property of
    // NULL node" without a node; "Attempt to get value of unknown property
    // '%s'" for a name the node's class does not list.
    sKvoESValue GetProperty(const char* name) override;
    // The value converted by the member's field type and written through the
    // handle (an input event of the context's own Script node is delivered at
    // once). "Attempt to set property of NULL node", "Attempt to set value of
    // unknown property '%s'", "Incompatible field types", "Expected field object".
    void PutProperty(const char* name, const sKvoESValue& value) override;
    // With arguments: PutProperty with the first one. Without:
    // getBoundingBoxCenter and getBoundingBoxSize answer a new SFVec3f, any
    // other name undefined.
    sKvoESValue CallMethod(const char* name, int argc, sKvoESValue* argv) override;

    CKvoSAINode* GetHandle() const;
    // The node the handle stands for, or null.
    CKvoNode* GetNode() const;
};

// A new node object over the handle, in the context.
KVO_API CKvoESNodeObject* KvoESNewNodeObject(CKvoSAINode* handle, CKvoESContext* context);
// The node object a value holds, or null.
KVO_API CKvoESNodeObject* KvoESGetNodeObject(const sKvoESValue& value);
