/*
 * Turns the reader's calls into records of a ProtoBuilder stream, using the class on top of the
 * class stack to decide what a field name means. Opening a node pushes its class and closing it
 * pops, so the calls must nest; a DEF name comes before the node it names, and a field's access is
 * set before the field is added. Inside a node that cannot be created, a skip depth holds back
 * values, USEs, routes and IS connections while names are still looked up. A PROTO declaration
 * swaps in a scope of its own and sets the state around it aside until it ends.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <cstring>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/proto_builder.h"

// The node-building operations of the loader: each checks the call against
// the symbols, writes its warning, and records what is valid into the code
// stream of the current scope.

namespace {

// Process-wide numbers of the run-time Script and ShaderProgram classes.
std::atomic<int> g_scriptCounter{0};
std::atomic<int> g_shaderCounter{0};

// The kinds of field that can be given a value in a node body; events are left out.
constexpr int kKindsWithValue = eKvoInitializeOnly | eKvoField;

// A null string or a null buffer reads as "", so the result can go to a lookup or to "%s" without
// a test.
const char* Text(const CKvoString* s)
{
    return s && s->GetBuf() ? s->GetBuf() : "";
}

// An attribute of the class itself: a PROTO's interface list without the
// interfaces of the scopes around it.
CKvoAttributeSymbol* OwnAttribute(CKvoClassSymbol* cls, const char* name, int kindMask)
{
    // A null class answers null. Callers pass Top() directly, which is null while a node of
    // unknown type is open.
    return cls ? cls->GetAttributes()->Find(name, kindMask) : nullptr;
}

// The same lookup for a field of any access kind.
CKvoAttributeSymbol* OwnAttribute(CKvoClassSymbol* cls, const char* name)
{
    return cls ? cls->GetAttributes()->Find(name) : nullptr;
}

// 0 for a null attribute. The kind is read from the resolved member, as the type is in TypeOf.
int KindOf(const CKvoAttributeSymbol* a)
{
    return a ? a->GetMember()->Resolved()->m_kind : 0;
}

// A null attribute reads as eNoValueType, so two missing attributes compare as equal types.
// Callers that compare types must still test for null.
eValueType TypeOf(const CKvoAttributeSymbol* a)
{
    return a ? a->GetMember()->Resolved()->m_type : eNoValueType;
}

bool IsNodeType(eValueType type)
{
    return type == eSFNode || type == eMFNode;
}

// "set_" + name or name + "_changed".
void Derived(char* out, std::size_t size, const char* format, const char* name)
{
    // The result is cut to fit and always terminated. With the callers' 512 bytes, "set_" leaves
    // room for a name of 507 characters and "_changed" for one of 503.
    std::snprintf(out, size, format, name);
}

} // namespace

// m_classStack and m_openDefs have one entry per open node and must shrink together. A null result
// means either that no node was open or that the open one had an unknown type.
CKvoClassSymbol* CKvoFileLoader::PopClass()
{
    if (!InNode())
        return nullptr;
    CKvoClassSymbol* top = m_classStack.back();
    m_classStack.pop_back();
    m_openDefs.pop_back();
    return top;
}

// All three tests are needed: a known node inside a skipped one has a creatable class on top, yet
// m_skipDepth is above 0 and its values must not be recorded.
bool CKvoFileLoader::CanBuild() const
{
    return Top() && Top()->CanCreate() && m_skipDepth == 0;
}

// Where a field declaration belongs: an open shader comes first, then an open Script, then the
// PROTO or scene itself. BeginProtoDeclaration clears both pointers, so interface fields of a
// PROTO declared inside a Script go to the PROTO.
CKvoRunTimeClassSymbol* CKvoFileLoader::FieldTarget() const
{
    if (m_shader)
        return m_shader;
    if (m_script)
        return m_script;
    return m_scope;
}

void CKvoFileLoader::AddClassSymbol(CKvoClassSymbol* symbol)
{
    m_scope->AddClassSymbol(symbol);
}

CKvoClassSymbol* CKvoFileLoader::LookupClassSymbol(const char* name)
{
    return m_scope->LookupClassSymbol(name);
}

void CKvoFileLoader::AddNodeSymbol(CKvoNodeSymbol* symbol)
{
    m_scope->AddNodeSymbol(symbol);
}

CKvoNodeSymbol* CKvoFileLoader::LookupNodeSymbol(const char* name)
{
    // The cast relies on the node table holding nothing but CKvoNodeSymbol objects, which is what
    // AddNodeSymbol puts in.
    return static_cast<CKvoNodeSymbol*>(m_scope->GetNodeSymbols()->LookupSymbol(name));
}

CKvoClassSymbol* CKvoFileLoader::BeginMakeNode(CKvoString* name)
{
    return BeginMakeNode(name, LookupClassSymbol(Text(name)));
}

// Pushes an entry even when the node is skipped, with a null symbol for an unknown type, so that
// EndMakeNode always has one to pop. A known type that cannot be created differs from an unknown
// one only in its message and in the class pushed.
CKvoClassSymbol* CKvoFileLoader::BeginMakeNode(CKvoString* name, CKvoClassSymbol* symbol)
{
    ProtoBuilder* stream = Stream();
    if (symbol && symbol->CanCreate()) {
        // The waiting DEF name gets its class and index here, as soon as the type is known.
        // UseNode and MakeRoute read both from the symbol later.
        if (m_pendingDef) {
            m_pendingDef->SetClassSymbol(symbol);
            if (stream)
                m_pendingDef->SetDefIndex(stream->RecordNamedDef(m_pendingDef->GetName()));
        }
        if (stream)
            stream->RecordBeginNode(symbol->GetClass());
        // The pending DEF is cleared before the body is read, or the first child would take the
        // name too. It goes on the stack beside the class so that UseNode can tell that the node
        // is still open.
        CKvoNodeSymbol* def = m_pendingDef;
        m_pendingDef = nullptr;
        PushClass(symbol, def);
        return symbol;
    }
    if (symbol)
        Message("Unimplemented node type '%s' at line %d; skipping", Text(name), LineNumber());
    else
        Message("Unknown node type '%s' at line %d; skipping", Text(name), LineNumber());
    // Counts nested skipped nodes; EndMakeNode takes one off for each. The DEF name is dropped
    // without a class, which MakeRoute reports as unimplemented.
    ++m_skipDepth;
    m_pendingDef = nullptr;
    PushClass(symbol);
    return symbol;
}

void CKvoFileLoader::EndMakeNode()
{
    if (!InNode())
        return;
    CKvoClassSymbol* symbol = PopClass();
    m_pendingDef = nullptr;
    ProtoBuilder* stream = Stream();
    // The same CanCreate test as in BeginMakeNode, so begin and end records pair up and a created
    // node leaves the skip depth alone.
    if (symbol && symbol->CanCreate()) {
        if (stream)
            stream->RecordEndNode();
        return;
    }
    // For an unknown node inside another, the depth goes 1, 2 on opening. Closing the inner one
    // gives 1 and records nothing; closing the outer one gives 0 and records a single null for the
    // whole subtree.
    if (m_skipDepth > 0)
        --m_skipDepth;
    // The skipped node leaves an empty place in its parent's field.
    if (m_skipDepth == 0 && stream)
        stream->RecordNull();
}

// Each Script gets a class of its own, as its fields are declared in its body. The class is
// registered under a generated name such as "ScriptClass_0" before BeginMakeNode runs, because
// that call finds it by name.
CKvoClassSymbol* CKvoFileLoader::BeginMakeScript()
{
    char text[32];
    std::snprintf(text, sizeof text, "ScriptClass_%d", g_scriptCounter.fetch_add(1));
    auto* name = new CKvoString(text);
    auto* symbol = new CKvoScriptClassSymbol(name);
    symbol->SetLife(m_life);
    // The Script around this one, or null, is kept so that EndMakeScript can return to it.
    m_outerScripts.push_back(m_script);
    m_script = symbol;
    m_scope->AddClassSymbol(symbol);
    CKvoClassSymbol* result = BeginMakeNode(name);
    // Gives up the reference held since the string was created; the calls above are done with the
    // name.
    name->UnRef();
    return result;
}

// With Script B inside Script A, the saved list is null, A. Ending B makes A current again and
// leaves null; ending A takes that null, so no Script is open.
void CKvoFileLoader::EndMakeScript()
{
    if (m_script)
        m_script->CompleteClass();
    EndMakeNode();
    // Only the Scripts opened in this scope are given back.
    std::size_t base = m_scopeStates.empty() ? 0 : m_scopeStates.back().outerScripts;
    // Entries below base belong to Scripts around the PROTO being declared. At the base the
    // current Script becomes null and the list keeps its entries.
    m_script = m_outerScripts.size() > base ? m_outerScripts.back() : nullptr;
    if (m_outerScripts.size() > base)
        m_outerScripts.pop_back();
}

// Works as BeginMakeScript does, with a separate counter and a separate list of outer shaders.
// While m_shader is set, FieldTarget sends field declarations to this class.
CKvoClassSymbol* CKvoFileLoader::BeginMakeShader()
{
    char text[32];
    std::snprintf(text, sizeof text, "ShaderClass_%d", g_shaderCounter.fetch_add(1));
    auto* name = new CKvoString(text);
    auto* symbol = new CKvoShaderClassSymbol(name);
    symbol->SetLife(m_life);
    m_outerShaders.push_back(m_shader);
    m_shader = symbol;
    m_scope->AddClassSymbol(symbol);
    CKvoClassSymbol* result = BeginMakeNode(name);
    name->UnRef();
    return result;
}

// The counterpart of EndMakeScript, with the base taken from the shaders saved when the current
// declaration began.
void CKvoFileLoader::EndMakeShader()
{
    if (m_shader)
        m_shader->CompleteClass();
    EndMakeNode();
    std::size_t base = m_scopeStates.empty() ? 0 : m_scopeStates.back().outerShaders;
    m_shader = m_outerShaders.size() > base ? m_outerShaders.back() : nullptr;
    if (m_outerShaders.size() > base)
        m_outerShaders.pop_back();
}

// The name enters the scope at once, before its node is opened, so a USE inside that node finds it
// and can be refused. It stays pending until the next BeginMakeNode binds or drops it.
void CKvoFileLoader::DefNode(CKvoString* name)
{
    if (!name)
        return;
    auto* symbol = new CKvoNodeSymbol(name);
    m_pendingDef = symbol;
    AddNodeSymbol(symbol);
}

// Answers the class of the named node, or null when the USE is refused. A refused USE outside
// skipped nodes still records a null, so the parent's field gets its place.
CKvoClassSymbol* CKvoFileLoader::UseNode(CKvoString* name)
{
    // Inside a node of unknown type there is no field to fill, so nothing is recorded and no
    // message is written.
    if (InNode() && !Top())
        return nullptr;
    ProtoBuilder* stream = Stream();
    if (CKvoNodeSymbol* symbol = LookupNodeSymbol(Text(name))) {
        // A node cannot be placed inside itself: it would hold itself alive.
        if (std::find(m_openDefs.begin(), m_openDefs.end(), symbol) != m_openDefs.end()) {
            // For example, in DEF A Group { children USE A } the symbol of A is still in
            // m_openDefs when the USE is read.
            Message("Warning: USE of node '%s' inside its own definition at line %d; skipping", Text(name),
                    LineNumber());
            if (m_skipDepth == 0 && stream)
                stream->RecordNull();
            return nullptr;
        }
        if (m_skipDepth == 0 && stream)
            stream->RecordUse(symbol->GetDefIndex());
        return symbol->GetClassSymbol();
    }
    Message("Attempt to USE non-existent or unimplemented node '%s' at line %d; skipping", Text(name), LineNumber());
    if (m_skipDepth == 0 && stream)
        stream->RecordNull();
    return nullptr;
}

// An explicit NULL leaves the same record as a refused USE or a skipped node.
void CKvoFileLoader::NullNode()
{
    if (m_skipDepth == 0 && Stream())
        Stream()->RecordNull();
}

// Looks the attribute's member up in the class on top and compares pointers, so a field of the
// same name from another class does not pass. A null attribute or an unknown top class answers
// false.
bool CKvoFileLoader::OfNodeBeingBuilt(const CKvoAttributeSymbol* attribute) const
{
    return attribute && Top() && Top()->FindAttributeByMember(attribute->GetMember()) == attribute;
}

void CKvoFileLoader::SetValue(CKvoAttributeSymbol* attribute, void* value)
{
    // A member of another class would be dispatched on the wrong node.
    if (OfNodeBeingBuilt(attribute))
        SetOwnValue(attribute, value);
}

// The caller must have checked that the attribute belongs to the node being built, as SetValue
// does; it is used here without a null test.
void CKvoFileLoader::SetOwnValue(CKvoAttributeSymbol* attribute, void* value)
{
    if (!CanBuild() || !Stream())
        return;
    CKvoClassMember* member = attribute->GetMember();
    eValueType type = member->Resolved()->m_type;
    // Node fields ignore value, because their nodes are already in the stream. Other types need a
    // value, and a null one records nothing. The last argument is 1 in a PROTO and 0 in the scene
    // itself.
    if (type == eSFNode)
        Stream()->RecordSFNode(member);
    else if (type == eMFNode)
        Stream()->RecordMFNode(member);
    else if (value && type != eNoValueType)
        Stream()->RecordValue(member, value, m_scope != m_sceneSymbol ? 1 : 0);
}

// Adds to an MFNode field instead of setting it. A field of another type or class, or one in a
// skipped node, is passed over without a message.
void CKvoFileLoader::AppendNode(CKvoAttributeSymbol* attribute)
{
    if (!CanBuild() || !Stream() || !OfNodeBeingBuilt(attribute) || TypeOf(attribute) != eMFNode)
        return;
    Stream()->RecordAppend(attribute->GetMember());
}

// Finds a field that can be assigned in the open node. An eventIn or eventOut answers null, as
// does any name while the type is unknown.
CKvoAttributeSymbol* CKvoFileLoader::LookupAttribute(const char* name)
{
    return OwnAttribute(Top(), name, kKindsWithValue);
}

// Resolves both nodes, then both fields, then compares types. The first failure writes its message
// and drops the route. Messages appear inside skipped nodes too, where the route itself is not
// recorded.
void CKvoFileLoader::MakeRoute(CKvoString* fromNode, CKvoString* fromField, CKvoString* toNode, CKvoString* toField)
{
    CKvoNodeSymbol* source = LookupNodeSymbol(Text(fromNode));
    CKvoNodeSymbol* target = LookupNodeSymbol(Text(toNode));
    if (!source || !source->GetClassSymbol()) {
        Message("Warning: non-existent or unimplemented node '%s' in ROUTE statement at line %d; skipping.",
                Text(fromNode), LineNumber());
        return;
    }
    if (!target || !target->GetClassSymbol()) {
        Message("Warning: non-existent or unimplemented node '%s' in ROUTE statement at line %d; skipping.",
                Text(toNode), LineNumber());
        return;
    }
    char name[512];
    // The name as written is tried first, then its event form: "rotation" as a source falls back
    // to "rotation_changed", and as a target to "set_rotation". One buffer serves both because the
    // first lookup is over before it is reused.
    CKvoAttributeSymbol* out = OwnAttribute(source->GetClassSymbol(), Text(fromField), eKvoEventOut);
    if (!out) {
        Derived(name, sizeof name, "%s_changed", Text(fromField));
        out = OwnAttribute(source->GetClassSymbol(), name, eKvoEventOut);
    }
    CKvoAttributeSymbol* in = OwnAttribute(target->GetClassSymbol(), Text(toField), eKvoEventIn);
    if (!in) {
        Derived(name, sizeof name, "set_%s", Text(toField));
        in = OwnAttribute(target->GetClassSymbol(), name, eKvoEventIn);
    }
    if (!out) {
        Message("Warning: unknown field '%s' of node '%s' in ROUTE statement at line %d; skipping.", Text(fromField),
                Text(fromNode), LineNumber());
        return;
    }
    if (!in) {
        Message("Warning: unknown field '%s' of node '%s' in ROUTE statement at line %d; skipping.", Text(toField),
                Text(toNode), LineNumber());
        return;
    }
    // The types must be identical; an SFNode output does not connect to an MFNode input.
    if (TypeOf(out) != TypeOf(in)) {
        Message("Warning: incompatible field types in ROUTE statement at line %d; skipping.", LineNumber());
        return;
    }
    if (m_skipDepth == 0 && Stream())
        Stream()->RecordRoute(source->GetDefIndex(), out->GetMember(), target->GetDefIndex(), in->GetMember());
}

// Declares a field with the access in m_fieldAccess, which must be set beforehand. A type outside
// eSFBool up to, but not including, eNoValueType answers null and declares nothing.
CKvoAttributeSymbol* CKvoFileLoader::AddField(eValueType type, CKvoString* name, void* value)
{
    if (type < eSFBool || type >= eNoValueType)
        return nullptr;
    CKvoRunTimeClassSymbol* target = FieldTarget();
    // Node defaults come from the nodes recorded just before, never from the
    // value pointer.
    CKvoAttributeSymbol* attribute = target->AddField(name, type, m_fieldAccess, IsNodeType(type) ? nullptr : value);
    if (IsNodeType(type) && m_skipDepth == 0 && Stream()) {
        CKvoClassMember* member = attribute->GetMember();
        // A Script or shader is itself the node being built, so its default nodes are recorded as
        // an ordinary field value. Those of a PROTO belong to its interface, and an external
        // declaration records none.
        if (target == m_shader || target == m_script) {
            if (type == eSFNode)
                Stream()->RecordSFNode(member);
            else
                Stream()->RecordMFNode(member);
        } else if (!m_scope->IsExternal()) {
            if (type == eSFNode)
                Stream()->RecordInterfaceSFNode(member);
            else
                Stream()->RecordInterfaceMFNode(member);
        }
    }
    // Any other access also gets its two event forms: "size" brings "set_size" and "size_changed".
    // MakeRoute and DoAddIS look for exactly these names.
    if (m_fieldAccess == eKvoInitializeOnly)
        return attribute;
    char derived[512];
    Derived(derived, sizeof derived, "set_%s", Text(name));
    auto* setName = new CKvoString(derived);
    target->AddField(setName, type, eKvoEventIn, nullptr);
    setName->UnRef();
    Derived(derived, sizeof derived, "%s_changed", Text(name));
    auto* changedName = new CKvoString(derived);
    target->AddField(changedName, type, eKvoEventOut, nullptr);
    changedName->UnRef();
    return attribute;
}

// The field must exist before it can be connected, so AddIS runs second; a refused type has no
// attribute and is not connected.
CKvoAttributeSymbol* CKvoFileLoader::AddField(eValueType type, CKvoString* name, void* value, CKvoString* isName)
{
    CKvoAttributeSymbol* attribute = AddField(type, name, value);
    if (attribute)
        AddIS(attribute, isName);
    return attribute;
}

void CKvoFileLoader::AddISField(eValueType type, CKvoString* name, CKvoString* isName)
{
    AddField(type, name, nullptr, isName);
}

// Events carry no value and get no derived names. A type out of range is ignored.
void CKvoFileLoader::AddEventIn(eValueType type, CKvoString* name)
{
    if (type >= eSFBool && type < eNoValueType)
        FieldTarget()->AddField(name, type, eKvoEventIn, nullptr);
}

void CKvoFileLoader::AddEventOut(eValueType type, CKvoString* name)
{
    if (type >= eSFBool && type < eNoValueType)
        FieldTarget()->AddField(name, type, eKvoEventOut, nullptr);
}

void CKvoFileLoader::AddISEventIn(eValueType type, CKvoString* name, CKvoString* isName)
{
    AddEventIn(type, name);
    // AddEventIn answers nothing, so the new event is found again by name in the class that
    // received it.
    if (CKvoAttributeSymbol* attribute = OwnAttribute(FieldTarget(), Text(name)))
        AddIS(attribute, isName);
}

void CKvoFileLoader::AddISEventOut(eValueType type, CKvoString* name, CKvoString* isName)
{
    AddEventOut(type, name);
    if (CKvoAttributeSymbol* attribute = OwnAttribute(FieldTarget(), Text(name)))
        AddIS(attribute, isName);
}

// Looks up both names before giving up, so that one statement can report both as unknown. The
// node's field comes from the open node's class and the interface field from the current scope.
void CKvoFileLoader::AddIS(CKvoString* nodeField, CKvoString* protoField)
{
    if (!Top())
        return;
    CKvoAttributeSymbol* node = OwnAttribute(Top(), Text(nodeField));
    if (!node)
        Message("Warning: unknown field '%s' at line %d; skipping", Text(nodeField), LineNumber());
    CKvoAttributeSymbol* proto = m_scope->FindAttribute(Text(protoField));
    if (!proto)
        Message("Warning: unknown PROTO field in IS statement: '%s' at line %d; skipping", Text(protoField),
                LineNumber());
    if (TypeOf(node) != TypeOf(proto)) {
        Message("Warning: different field types in IS connect ( %s IS %s ) at line %d; skipping.", Text(nodeField),
                Text(protoField), LineNumber());
        return;
    }
    // Two missing ends both read as eNoValueType and pass the type test above, so they still have
    // to be ruled out here.
    if (node && proto)
        DoAddIS(node, proto);
}

// For a field already found: only the interface name is looked up, and the type check is left to
// DoAddIS.
void CKvoFileLoader::AddIS(CKvoAttributeSymbol* nodeAttribute, CKvoString* protoField)
{
    if (!nodeAttribute)
        return;
    CKvoAttributeSymbol* proto = m_scope->FindAttribute(Text(protoField));
    if (!proto) {
        Message("Warning: unknown PROTO field in IS statement: '%s' at line %d; skipping", Text(protoField),
                LineNumber());
        return;
    }
    DoAddIS(nodeAttribute, proto);
}

// The interface attribute serves for its name alone; the field connected is the one of that name
// in the current scope. An empty name is passed over silently.
void CKvoFileLoader::AddIS(CKvoAttributeSymbol* nodeAttribute, CKvoAttributeSymbol* protoAttribute)
{
    if (!nodeAttribute || !protoAttribute || !*protoAttribute->GetText())
        return;
    CKvoAttributeSymbol* proto = m_scope->FindAttribute(protoAttribute->GetText());
    if (!proto) {
        Message("Warning: Cant find Proto Interface field for IS: %s", protoAttribute->GetText());
        return;
    }
    DoAddIS(nodeAttribute, proto);
}

// Both attributes must be non-null. A null stream means that the checks and warnings still run but
// nothing is recorded, as in a skipped node.
void CKvoFileLoader::DoAddIS(CKvoAttributeSymbol* node, CKvoAttributeSymbol* proto)
{
    ProtoBuilder* stream = m_skipDepth == 0 ? Stream() : nullptr;
    CKvoClassSymbol* cls = Top();
    // The connection is made on the node being built: the field must be one of its own.
    if (!OfNodeBeingBuilt(node))
        stream = nullptr;
    // Values pass along the connection unchanged: both ends must hold the
    // same type, whichever form of AddIS was called.
    if (TypeOf(node) != TypeOf(proto)) {
        Message("Warning: different field types in IS connect ( %s IS %s ) at line %d; skipping.", node->GetText(),
                proto->GetText(), LineNumber());
        return;
    }
    int pk = KindOf(proto);
    int nk = KindOf(node);
    char pName[512];
    char nName[512];
    // An inputOutput interface needs an inputOutput node field and makes up to three connections.
    // For "radius IS size" they are size to radius, set_size to set_radius and size_changed to
    // radius_changed; an event pair with a missing end is left out.
    if (pk == eKvoField) {
        if (nk != eKvoField) {
            Message("Warning: incompatible field access for IS: field '%s' at line %d; skipping", node->GetText(),
                    LineNumber());
            return;
        }
        if (stream)
            stream->RecordIS(proto->GetMember(), node->GetMember());
        Derived(pName, sizeof pName, "set_%s", proto->GetText());
        Derived(nName, sizeof nName, "set_%s", node->GetText());
        CKvoAttributeSymbol* pIn = m_scope->FindAttribute(pName, eKvoEventIn);
        CKvoAttributeSymbol* nIn = OwnAttribute(cls, nName, eKvoEventIn);
        if (pIn && nIn && stream)
            stream->RecordIS(pIn->GetMember(), nIn->GetMember());
        Derived(pName, sizeof pName, "%s_changed", proto->GetText());
        Derived(nName, sizeof nName, "%s_changed", node->GetText());
        CKvoAttributeSymbol* pOut = m_scope->FindAttribute(pName, eKvoEventOut);
        CKvoAttributeSymbol* nOut = OwnAttribute(cls, nName, eKvoEventOut);
        if (pOut && nOut && stream)
            stream->RecordIS(pOut->GetMember(), nOut->GetMember());
        return;
    }
    // A node field that is an event or initializeOnly connects only to an interface of the same
    // kind.
    if (nk != eKvoField) {
        if (pk != nk) {
            Message("Warning: incompatible field access for IS: field '%s' at line %d; skipping", node->GetText(),
                    LineNumber());
            return;
        }
        if (stream)
            stream->RecordIS(proto->GetMember(), node->GetMember());
        return;
    }
    // An inputOutput node field behind an event or initializeOnly interface.
    CKvoAttributeSymbol* replacement = node;
    // Only the matching half of the node field is connected: for "translation IS move" with move
    // an eventIn, that is set_translation. An initializeOnly interface keeps the field itself.
    if (pk == eKvoEventIn) {
        Derived(nName, sizeof nName, "set_%s", node->GetText());
        replacement = OwnAttribute(cls, nName, eKvoEventIn);
    } else if (pk == eKvoEventOut) {
        Derived(nName, sizeof nName, "%s_changed", node->GetText());
        replacement = OwnAttribute(cls, nName, eKvoEventOut);
    }
    if (!replacement) {
        Message("Warning: unknown field '%s' at line %d; skipping", proto->GetText(), LineNumber());
        return;
    }
    if (stream)
        stream->RecordIS(proto->GetMember(), replacement->GetMember());
}

// Makes the new PROTO the current scope. Its parent is the scope that was current, to which
// EndProtoDeclaration returns.
void CKvoFileLoader::BeginProtoDeclaration(CKvoString* name, int external)
{
    auto* symbol = new CKvoProtoSymbol(m_app, name, m_scope, external);
    symbol->SetLife(m_life);
    // The declaration is read on its own: nodes, Scripts and skipped nodes
    // open around it are not part of its body.
    m_scopeStates.push_back({m_classStack.size(), m_skipDepth, m_script, m_shader, m_outerScripts.size(),
                             m_outerShaders.size()});
    // A PROTO declared two skipped nodes deep is still recorded: the depth is 0 for its body and
    // goes back to 2 at its end. The state has to be saved above before these lines clear it.
    m_skipDepth = 0;
    m_script = nullptr;
    m_shader = nullptr;
    m_pendingDef = nullptr;
    m_scope = symbol;
}

// Without an open declaration there is nothing to end, so the scene's own scope is never closed
// here.
void CKvoFileLoader::EndProtoDeclaration(CKvoArray<CKvoString*>** urls)
{
    if (m_scope == m_sceneSymbol || !m_scope->GetEnclosing())
        return;
    CKvoProtoSymbol* symbol = m_scope;
    // A body left open ends with its declaration.
    while (InNode())
        EndMakeNode();
    if (!m_scopeStates.empty()) {
        const ScopeState& outer = m_scopeStates.back();
        m_skipDepth = outer.skipDepth;
        m_script = outer.script;
        m_shader = outer.shader;
        // EndMakeNode does not touch these lists, so Scripts or shaders left open in the body may
        // have added entries. Cutting back to the saved size drops them; std::min keeps resize
        // from growing a list.
        m_outerScripts.resize(std::min(m_outerScripts.size(), outer.outerScripts));
        m_outerShaders.resize(std::min(m_outerShaders.size(), outer.outerShaders));
        m_scopeStates.pop_back();
    }
    // The class is completed before the enclosing scope can hand it out, and it is registered
    // there only now that its body has been read.
    symbol->CompleteClass();
    m_pendingDef = nullptr;
    m_scope = symbol->GetEnclosing();
    m_scope->AddClassSymbol(symbol);
    // A PROTO with a body, or an external one without a url list, is finished at this point.
    // Otherwise the place is set before loading starts, in a form such as "world.wrl:12: ".
    if (symbol->IsExternal() && urls && *urls) {
        // What loading its file says is told at the declaration's place.
        if (!m_displayName.empty())
            symbol->SetDeclaredAt(m_displayName + ":" + std::to_string(LineNumber()) + ": ");
        symbol->StartLoading(*urls, m_baseUrl);
    }
}
