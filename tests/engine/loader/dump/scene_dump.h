// Writes a loaded scene in the classic encoding: node types (Scripts and
// ShaderPrograms by those names, with their declarations), DEF and USE,
// field values, routes (those of PROTO bodies after the scene's); PROTO
// instances as their expanded bodies. The text loads again.
//
// inputOutput fields (and the declared fields of Scripts and ShaderPrograms)
// are read through the nodes' getters; values equal to a fresh node's are not
// written. initializeOnly fields have no getter: those the world gave are
// written when the scene was loaded while an InitValueRecorder lived on the
// thread.
#pragma once

#include <map>
#include <string>
#include <vector>

class CKvoNode;
class CKvoScene;
struct CKvoClassMember;

// Records the initializeOnly values that loads on this thread store into
// their nodes, from its construction to its end.
class InitValueRecorder {
public:
    InitValueRecorder();
    ~InitValueRecorder();
    InitValueRecorder(const InitValueRecorder&) = delete;
    InitValueRecorder& operator=(const InitValueRecorder&) = delete;

    // A value as written: a text, or the nodes of a node field.
    struct Value {
        std::string text;
        bool nodes = false;
        std::vector<CKvoNode*> list;
    };
    // The value recorded for the node's member, or null.
    const Value* Find(CKvoNode* node, const CKvoClassMember* member) const;
    // The recorder living on this thread, or null.
    static InitValueRecorder* Current();

private:
    static void Record(void* data, CKvoNode* node, CKvoClassMember* member, const void* value);
    std::map<CKvoNode*, std::map<const CKvoClassMember*, Value>> m_values;
    InitValueRecorder* m_outer;
};

std::string DumpScene(CKvoScene* scene);
// The node type names the engine can make, in the class table's order.
std::vector<std::string> BuiltTypes();
