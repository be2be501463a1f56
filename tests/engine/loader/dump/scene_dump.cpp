/*
 * Writes a loaded scene back as VRML97 or X3D text, and records initializeOnly values during
 * loading so that they can be written too. DumpScene gives each root to a Writer, whose Node,
 * Fields and Nodes call one another down the graph and append to one string; a caller cuts the
 * string back when a child yields nothing. PROTO instances are written as their bodies, and IS
 * links are indexed on the way to find values passed through them. Routes come last, since they
 * need the names given while writing nodes. A recorder has to be alive on the thread during both
 * loading and dumping for its values to appear.
 */
#include "scene_dump.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

#include "engine/behaviour/kvo_route.h"
#include "engine/core/color.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_image.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbol_table.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/loader/proto_builder.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_node.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_runtime_node.h"
#include "engine/nodes/kvo_scene.h"

namespace {

// The innermost recorder alive on this thread; each one remembers the one before it, so they nest
// like a stack.
thread_local InitValueRecorder* t_recorder = nullptr;

// std::to_chars without a precision gives the shortest text that reads back to the same value,
// whatever the locale. T has to stay the stored type: the float 0.1 prints as 0.1, but widened to
// double it would print as 0.10000000149011612.
template <class T>
std::string Number(T value)
{
    if constexpr (std::is_floating_point_v<T>)
        if (value == 0)
            return "0"; // -0 reads back as the integer 0
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Escapes quotes and backslashes and copies other characters as they are, line breaks included:
// a"b gives "a\"b". A missing string or buffer gives an empty pair of quotes.
std::string Quote(const CKvoString* s)
{
    std::string out = "\"";
    for (const char* p = s && s->GetBuf() ? s->GetBuf() : ""; *p; ++p) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out + "\"";
}

// Width, height and component count, then one hexadecimal number per pixel; an image without
// pixels ends after the three numbers.
std::string Image(const sKvoImage& image)
{
    std::string out = Number(image.width) + " " + Number(image.height) + " " + Number(image.components);
    if (CKvoPixelArray* pixels = image.GetPixels())
        for (std::int32_t p : *pixels) {
            char hex[16];
            // The cast prints a negative pixel by its 32 bits, -1 as 0xFFFFFFFF. The longest text,
            // a space, 0x and eight digits, fits the buffer with its terminator.
            std::snprintf(hex, sizeof hex, " 0x%X", static_cast<unsigned>(p));
            out += hex;
        }
    return out;
}

// One single value of a (single-valued) type, from its layout in memory.
std::string Single(eValueType type, const void* v)
{
    // The type decides how the memory is read, so it has to match what v points to. A string is
    // held as a pointer, the other types handled here in place. Node types have no text and fall
    // to the empty default.
    switch (type) {
    case eSFBool: return *static_cast<const bool*>(v) ? "TRUE" : "FALSE";
    case eSFColor: {
        auto* c = static_cast<const color3*>(v);
        return Number(c->r) + " " + Number(c->g) + " " + Number(c->b);
    }
    case eSFDouble: case eSFTime: return Number(*static_cast<const double*>(v));
    case eSFFloat: return Number(*static_cast<const float*>(v));
    case eSFImage: return Image(*static_cast<const sKvoImage*>(v));
    case eSFInt32: return Number(*static_cast<const int*>(v));
    case eSFRotation: {
        auto* r = static_cast<const sKvoRotation*>(v);
        return Number(r->x) + " " + Number(r->y) + " " + Number(r->z) + " " + Number(r->angle);
    }
    case eSFString: return Quote(*static_cast<CKvoString* const*>(v));
    case eSFVec2f: {
        auto* p = static_cast<const sKvoPoint2*>(v);
        return Number(p->x) + " " + Number(p->y);
    }
    case eSFVec3f: {
        auto* p = static_cast<const point3*>(v);
        return Number(p->x) + " " + Number(p->y) + " " + Number(p->z);
    }
    default: return {};
    }
}

// Takes the address of the member that holds the array pointer, not the array. Null and empty
// arrays both give "[]", which Field compares against; the values 1 and 2 give "[ 1, 2 ]".
template <class T>
std::string List(eValueType single, const void* arrayPointer)
{
    auto* array = *static_cast<CKvoArray<T>* const*>(arrayPointer);
    std::string out = "[";
    if (array)
        for (std::size_t i = 0; i < array->size(); ++i)
            out += (i ? ", " : " ") + Single(single, &(*array)[i]);
    return out + (out.size() > 1 ? " ]" : "]");
}

// The text of a value that is not a node, in its member layout.
std::string ValueText(eValueType type, const void* v)
{
    switch (type) {
    case eMFBool: return List<bool>(eSFBool, v);
    case eMFColor: return List<color3>(eSFColor, v);
    case eMFDouble: return List<double>(eSFDouble, v);
    case eMFTime: return List<double>(eSFTime, v);
    case eMFFloat: return List<float>(eSFFloat, v);
    case eMFImage: return List<sKvoImage>(eSFImage, v);
    case eMFInt32: return List<int>(eSFInt32, v);
    case eMFRotation: return List<sKvoRotation>(eSFRotation, v);
    case eMFString: return List<CKvoString*>(eSFString, v);
    case eMFVec2f: return List<sKvoPoint2>(eSFVec2f, v);
    case eMFVec3f: return List<point3>(eSFVec3f, v);
    default: return Single(type, v);
    }
}

// Indexed by the enum value, so the names have to keep the order of eValueType: single types at
// even positions, each followed by its multiple type. The tests for type % 2 == 1 elsewhere rest
// on the same pairing. A value out of range is written as SFBool.
const char* TypeName(eValueType type)
{
    static const char* const names[] = {"SFBool",  "MFBool",  "SFColor",    "MFColor",    "SFDouble", "MFDouble",
                                        "SFFloat", "MFFloat", "SFImage",    "MFImage",    "SFInt32",  "MFInt32",
                                        "SFNode",  "MFNode",  "SFRotation", "MFRotation", "SFString", "MFString",
                                        "SFTime",  "MFTime",  "SFVec2f",    "MFVec2f",    "SFVec3f",  "MFVec3f"};
    return type >= 0 && type < eNoValueType ? names[type] : "SFBool";
}

// The value of a field declaration without a value of its own.
const char* DefaultText(eValueType type)
{
    // The multiple types share the default branch, an empty list.
    switch (type) {
    case eSFBool: return "FALSE";
    case eSFColor: case eSFVec3f: return "0 0 0";
    case eSFImage: return "0 0 0";
    case eSFRotation: return "0 0 1 0";
    case eSFString: return "\"\"";
    case eSFVec2f: return "0 0";
    case eSFNode: return "NULL";
    case eSFDouble: case eSFFloat: case eSFInt32: case eSFTime: return "0";
    default: return "[]";
    }
}

// A value of the type, from its member layout, as the recorder keeps it;
// false for a string or array that is not there.
bool MakeValue(eValueType type, const void* value, InitValueRecorder::Value* v)
{
    // Nodes are kept as nodes, not as text, because their DEF names are settled only while a
    // Writer runs. A null SFNode gives a list with one null entry, and a missing MFNode array an
    // empty list; both count as values.
    if (type == eSFNode) {
        v->nodes = true;
        v->list.push_back(*static_cast<CKvoNode* const*>(value));
    } else if (type == eMFNode) {
        v->nodes = true;
        if (auto* array = *static_cast<CKvoArray<CKvoNode*>* const*>(value))
            v->list.assign(array->begin(), array->end());
    } else {
        // Odd types are the multiple ones; they and SFString are stored as pointers that may be
        // null.
        const bool pointer = type % 2 == 1 || type == eSFString;
        if (pointer && !*static_cast<void* const*>(value))
            return false;
        v->text = ValueText(type, value);
    }
    return true;
}

// Room for any value a getter copies out. Getters lend what they answer.
struct ValueRoom {
    ValueRoom() = default;
    ValueRoom(const ValueRoom&) = delete;
    ValueRoom& operator=(const ValueRoom&) = delete;
    // Zeroed, so that a getter that writes nothing leaves a null pointer or a zero to read.
    alignas(16) unsigned char raw[64] = {};
    sKvoImage image;
    // The getter's write and the later read have to pass the same type, or they would look at
    // different members.
    void* For(eValueType type) { return type == eSFImage ? static_cast<void*>(&image) : raw; }
};

void Read(CKvoNode* node, CKvoClassMember* m, eValueType type, ValueRoom* room)
{
    node->GetValue(m, room->For(type));
}

// Holds the state of one dump: the names given, the nodes whose braces are open, and the PROTO
// instances with their links. Functions that return false may leave a started line in out, so
// callers note its size before and cut back to it.
class Writer {
public:
    explicit Writer(bool vrml97) : m_vrml97(vrml97) {}
    ~Writer()
    {
        // Releases the comparison nodes made by DefaultOf; the entry is null for a class that got
        // none.
        for (auto& [cls, node] : m_defaults)
            if (node)
                reinterpret_cast<CKvoObject*>(node)->UnRef();
    }

    std::string out;
    // The PROTO instances met, in the order met: their bodies' routes are
    // written after the scene's.
    std::vector<CKvoProto*> instances;

    // Writes a node (or USE); false when nothing was written (an EXTERNPROTO
    // instance whose file never came).
    bool Node(CKvoNode* node, int indent)
    {
        if (!node) {
            out += "NULL";
            return true;
        }
        // The node whose name is written. It starts at the outermost instance and moves inward
        // while no name is found: an unnamed instance with a body node named Lamp is written as
        // DEF Lamp, but an instance named Desk keeps Desk.
        CKvoNode* named = node;
        // A body may begin with another PROTO instance: down to a real node.
        for (int depth = 0; node && IsInstance(node); ++depth) {
            // Done at the first meeting only, so a reused instance does not write its body's
            // routes twice. The links have to be indexed before the body's fields are written,
            // since InitValue looks them up.
            if (m_instanceSet.insert(node).second) {
                instances.push_back(static_cast<CKvoProto*>(node));
                IndexLinks(static_cast<CKvoProto*>(node));
            }
            // Follows up to 64 nested instances; a deeper chain, or an instance without a body,
            // ends in null and nothing is written.
            node = depth < 64 ? static_cast<CKvoProto*>(node)->GetImplementation() : nullptr;
            if (node && NameOf(named).empty())
                named = node;
        }
        if (!node)
            return false;
        // A node written under a name before becomes a USE. One without a name has no entry here
        // and is written out again.
        if (auto it = m_names.find(named); it != m_names.end()) {
            out += "USE " + it->second;
            return true;
        }
        std::string name = NameOf(named);
        if (name.empty() && named != node)
            name = NameOf(node);
        if (!name.empty()) {
            std::string unique = name;
            // PROTO bodies have name scopes of their own, but the output is one scope. A second
            // Box becomes Box_2, and a third Box_3.
            for (int n = 2; m_usedNames.count(unique); ++n)
                unique = name + "_" + std::to_string(n);
            m_usedNames.insert(unique);
            // Entered before the fields are written, so that a reference back from inside the body
            // becomes a USE.
            m_names[named] = unique;
            // The body's own routes refer to the real node, not to the instance, so both get the
            // name.
            if (named != node)
                m_names[node] = unique;
            out += "DEF " + unique + " ";
        }
        m_open.insert(node);
        CKvoClass* cls = node->GetClass();
        CKvoClassSymbol* owner = cls->GetOwnerSymbol();
        // The class of such a node has an owner symbol of its own, so the type's keyword is
        // written instead of the class name.
        bool script = dynamic_cast<CKvoScriptClassSymbol*>(owner) != nullptr;
        bool shader = dynamic_cast<CKvoShaderClassSymbol*>(owner) != nullptr;
        out += script ? "Script" : shader ? "ShaderProgram" : cls->GetName();
        out += " {";
        // Marks where the body starts: if Fields adds nothing, the node closes on the same line as
        // "{ }".
        std::size_t empty = out.size();
        Fields(node, cls, indent + 2, script || shader);
        out += out.size() == empty ? " }" : "\n" + Pad(indent) + "}";
        m_open.erase(node);
        return true;
    }

    // Writes the routes of one scope, the scene or a PROTO instance. Both ends need a DEF name in
    // the output, so a route to or from an unnamed node is left out.
    void Routes(CKvoProto* scope)
    {
        for (int i = 0; i < scope->GetRouteCount(); ++i) {
            CKvoRoute* route = scope->GetRoute(i);
            // A route's source is a node for every route a file makes.
            CKvoNode* source = dynamic_cast<CKvoNode*>(route->GetSource());
            // Named instances have entries in m_names too, so finding both ends is not enough and
            // the test for instances follows.
            auto from = source ? m_names.find(source) : m_names.end();
            auto to = m_names.find(route->GetTarget());
            // A route of a PROTO instance's interface has no written node.
            if (from == m_names.end() || to == m_names.end() || IsInstance(source) ||
                IsInstance(route->GetTarget()))
                continue;
            out += "ROUTE " + from->second + "." + route->GetEventOut()->m_name + " TO " + to->second + "." +
                   route->GetEventIn()->m_name + "\n";
        }
    }

private:
    // A scene is also a CKvoProto but is no instance to be replaced by its body. Null gives false.
    static bool IsInstance(CKvoNode* node)
    {
        return dynamic_cast<CKvoProto*>(node) && !dynamic_cast<CKvoScene*>(node);
    }
    static std::string NameOf(CKvoNode* node)
    {
        CKvoString* name = node->GetName();
        return name && name->GetBuf() ? name->GetBuf() : "";
    }
    static std::string Pad(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

    // A fresh node of the class, made once and kept until the Writer ends, to tell which values
    // differ from the initial ones. Classes with an owner symbol get null, so their values are
    // written without that comparison. Null is cached as well.
    CKvoNode* DefaultOf(CKvoClass* cls)
    {
        auto it = m_defaults.find(cls);
        if (it != m_defaults.end())
            return it->second;
        CKvoObject* object = cls->GetOwnerSymbol() ? nullptr : cls->Create();
        auto* node = reinterpret_cast<CKvoNode*>(object);
        m_defaults[cls] = node;
        return node;
    }

    // Walks from the node's own class up through its bases. The first member with a name wins, so
    // one redefined in a derived class hides that of its base.
    void Fields(CKvoNode* node, CKvoClass* cls, int indent, bool runTime)
    {
        std::set<std::string> seen;
        // A field that answers through the getter of one written already is
        // another name of the same value (Switch's choice and LOD's level are
        // their children): it is written once.
        std::set<KvoAccessor> getters;
        CKvoClass* staticBase = runTime ? cls->GetSuperClass() : nullptr;
        // Only the fields the reader takes for the type: engine classes have
        // members of their own (a Shape's children) that no file names.
        CKvoClassSymbol* symbol = cls->GetOwnerSymbol();
        // A class without an owner symbol is looked up by name in the loader's table. If no symbol
        // is found, the filter by attribute below lets the members through.
        if (!symbol)
            if (CKvoSymbolTable* table = CKvoFileLoader::GetClassSymbols())
                symbol = dynamic_cast<CKvoClassSymbol*>(table->LookupSymbol(cls->GetName()));
        for (CKvoClass* c = cls; c; c = c->GetSuperClass()) {
            CKvoClassMember** table = c->GetMemberTable();
            for (std::int32_t i = 0; i < c->GetNumMembers(); ++i) {
                CKvoClassMember* m = table[i];
                if (!m || !m->m_name || !seen.insert(m->m_name).second)
                    continue;
                // In a Script or ShaderProgram, a member of its own class was declared by the
                // world, unless the built-in base finds the very same member. Declared ones need a
                // declaration line with access and type, not just a name and value.
                if (c == cls && runTime && (!staticBase || staticBase->FindClassMember(m->m_name) != m)) {
                    Declaration(node, m, indent);
                    continue;
                }
                const CKvoClassMember* r = m->Resolved();
                if (symbol && !symbol->FindAttribute(m->m_name))
                    continue;
                // Events hold no value, so members of other kinds are passed over here.
                if (r->m_kind == eKvoField) {
                    if (r->m_accessor1.function && !getters.insert(r->m_accessor1.function).second)
                        continue;
                    Field(node, cls, m, r->m_type, indent);
                }
                else if (r->m_kind == eKvoInitializeOnly)
                    InitField(node, m, r, indent);
            }
        }
    }

    void Declaration(CKvoNode* node, CKvoClassMember* m, int indent)
    {
        // Indexed by the kind's value, 1, 2, 4 or 8, with empty strings in the gaps. Kind 4 gives
        // eventIn in VRML97 and inputOnly in X3D. The check below has to come before the lookup,
        // as it keeps other kinds out.
        static const char* const vrml[] = {"", "field", "exposedField", "", "eventIn", "", "", "", "eventOut"};
        static const char* const x3d[] = {"", "initializeOnly", "inputOutput", "", "inputOnly", "", "", "", "outputOnly"};
        int kind = m->m_kind;
        if (kind != eKvoInitializeOnly && kind != eKvoField && kind != eKvoEventIn && kind != eKvoEventOut)
            return;
        // VRML97 Scripts have no exposedField: it is written the X3D way.
        const char* word = (m_vrml97 && kind != eKvoField ? vrml : x3d)[kind];
        out += "\n" + Pad(indent) + word + " " + TypeName(m->m_type) + " " + m->m_name;
        if (kind == eKvoEventIn || kind == eKvoEventOut)
            return;
        auto* runTime = dynamic_cast<CKvoRunTimeNode*>(node);
        // A declared value lives in the run-time node's field object; without one the type's
        // default text is written, because a field declaration needs a value.
        CKvoField* field = runTime ? runTime->GetDeclaredField(m) : nullptr;
        void* data = field ? field->GetData() : nullptr;
        out += " ";
        if (!data) {
            out += DefaultText(m->m_type);
        } else if (m->m_type == eSFNode) {
            // Node writes NULL itself for a null pointer; this covers an instance with no body,
            // where the declaration would otherwise end without a value.
            if (!Node(*static_cast<CKvoNode**>(data), indent))
                out += "NULL";
        } else if (m->m_type == eMFNode) {
            Nodes(*static_cast<CKvoArray<CKvoNode*>**>(data), indent);
        } else {
            out += ValueText(m->m_type, data);
        }
    }

    // Writes a bracketed list, leaving out null entries and instances without a body. If nothing
    // remains the text ends in "[]", which Field and InitField look for to drop the whole field.
    void Nodes(CKvoArray<CKvoNode*>* nodes, int indent)
    {
        out += "[";
        if (nodes)
            for (CKvoNode* n : *nodes) {
                // Taken before the line break and padding, so that an entry left out leaves no
                // blank line.
                std::size_t before = out.size();
                out += "\n" + Pad(indent + 2);
                if (!n || !Node(n, indent + 2))
                    out.resize(before);
            }
        out += out.back() == '[' ? "]" : "\n" + Pad(indent) + "]";
    }

    // Files each IS link of the instance under the body node's member, so
    // that an initializeOnly value the body got through the instance can be
    // found from the body node.
    void IndexLinks(CKvoProto* instance)
    {
        CKvoClass* cls = instance->GetClass();
        CKvoClassMember** table = cls->GetMemberTable();
        for (std::int32_t i = 0; i < cls->GetNumMembers(); ++i) {
            CKvoClassMember* m = table[i];
            CKvoProto::ISLinkList* links = m ? instance->GetISLinks(m) : nullptr;
            if (!links)
                continue;
            // Keyed by the resolved member, the form InitValue searches with. try_emplace keeps
            // the first link found for a body member; later ones do not replace it.
            for (const CKvoProto::ISLink& link : *links)
                if (link.node && link.member)
                    m_isSources.try_emplace({link.node, link.member->Resolved()}, instance, m);
        }
    }

    // The value a node's initializeOnly member was given: recorded for the
    // node itself, else what it got through IS from its PROTO instance (that
    // instance's recorded value, what an enclosing instance passed on, or the
    // declaration's default). Null when nothing gave it one.
    const InitValueRecorder::Value* InitValue(CKvoNode* node, const CKvoClassMember* r, int depth)
    {
        // Searches from the inside out. If an outer instance's member is linked to an inner
        // instance's, and that to a body node's, the body node is asked first, then the inner
        // instance, then the outer, and each instance's declared default is tried after the
        // instances around it.
        InitValueRecorder* recorder = InitValueRecorder::Current();
        if (!recorder)
            return nullptr;
        if (const InitValueRecorder::Value* value = recorder->Find(node, r))
            return value;
        auto source = m_isSources.find({node, r});
        // No link means the node got nothing through IS; the depth limit ends the recursion on
        // very long chains or a loop of links.
        if (source == m_isSources.end() || depth > 64)
            return nullptr;
        auto [instance, member] = source->second;
        if (const InitValueRecorder::Value* passed = InitValue(instance, member->Resolved(), depth + 1))
            return passed;
        auto known = m_defaultValues.find({instance, member});
        if (known != m_defaultValues.end())
            return known->second ? &*known->second : nullptr;
        // The slot exists before the default is looked up, so a missing default is remembered as
        // empty and not searched for again. Map entries stay in place as others are added, so the
        // returned pointer holds for the Writer's life.
        std::optional<InitValueRecorder::Value>& slot = m_defaultValues[{instance, member}];
        CKvoProtoSymbol* symbol = instance->GetProtoSymbol();
        // An EXTERNPROTO instance takes its defaults from the PROTO that
        // defines it.
        CKvoProtoSymbol* defining = symbol && symbol->GetResolved() ? symbol->GetResolved() : symbol;
        // The defining PROTO has members of its own, so the instance's member has to be mapped to
        // its counterpart before the attribute is searched.
        CKvoClassMember* declared = defining && defining != symbol ? defining->MapMember(member) : member;
        CKvoAttributeSymbol* attribute = defining && declared ? defining->FindAttributeByMember(declared) : nullptr;
        CKvoField* field = attribute ? attribute->GetValue() : nullptr;
        void* data = field ? field->GetData() : nullptr;
        InitValueRecorder::Value value;
        if (data && MakeValue(declared->Resolved()->m_type, data, &value))
            slot = std::move(value);
        return slot ? &*slot : nullptr;
    }

    // An initializeOnly field as the world gave it, when it was recorded.
    void InitField(CKvoNode* node, CKvoClassMember* m, const CKvoClassMember* r, int indent)
    {
        // A value found here is written even if it equals the engine's initial one; unlike Field,
        // no fresh node is consulted.
        const InitValueRecorder::Value* value = InitValue(node, r, 0);
        if (!value)
            return;
        std::size_t before = out.size();
        out += "\n" + Pad(indent) + m->m_name + " ";
        if (!value->nodes) {
            out += value->text;
            return;
        }
        if (r->m_type == eSFNode) {
            CKvoNode* child = value->list.empty() ? nullptr : value->list.front();
            // A child that is still being written is left out, as it cannot stand inside itself.
            if (!child || m_open.count(child) || !Node(child, indent))
                out.resize(before);
            return;
        }
        // Nodes takes an engine array, so the recorded list is copied into a temporary one and
        // released after writing.
        auto* nodes = new CKvoArray<CKvoNode*>(value->list.size());
        for (CKvoNode* n : value->list)
            nodes->push_back(n);
        Nodes(nodes, indent);
        nodes->UnRef();
        if (out.compare(out.size() - 2, 2, "[]") == 0)
            out.resize(before);
    }

    // Writes a field read through its getter if it differs from that of a fresh node. Getters lend
    // what they answer, so nothing read here is released.
    void Field(CKvoNode* node, CKvoClass* cls, CKvoClassMember* m, eValueType type, int indent)
    {
        ValueRoom value;
        Read(node, m, type, &value);
        if (type == eSFNode) {
            CKvoNode* child = *reinterpret_cast<CKvoNode**>(value.raw);
            // A node's own ancestors (a Script field naming its parent) are
            // not written inside themselves.
            if (!child || m_open.count(child))
                return;
            std::size_t before = out.size();
            out += "\n" + Pad(indent) + m->m_name + " ";
            if (!Node(child, indent))
                out.resize(before);
            return;
        }
        if (type == eMFNode) {
            auto* nodes = *reinterpret_cast<CKvoArray<CKvoNode*>**>(value.raw);
            if (!nodes || nodes->empty())
                return;
            std::size_t before = out.size();
            out += "\n" + Pad(indent) + m->m_name + " ";
            Nodes(nodes, indent);
            if (out.compare(out.size() - 2, 2, "[]") == 0)
                out.resize(before); // only instances whose files never came
            return;
        }
        // Strings and arrays come as pointers; a node without one has no value.
        const bool pointer = type % 2 == 1 || type == eSFString;
        // The multiple types and strings are read as a pointer first, since ValueText would turn a
        // missing one into "[]" or an empty string.
        if (pointer && !*reinterpret_cast<void**>(value.raw))
            return;
        std::string text = ValueText(type, value.For(type));
        // Compares the written texts, not the memory. A float of -0 prints as 0, so it counts as
        // equal to an initial 0 and is left out.
        if (CKvoNode* fresh = DefaultOf(cls)) {
            ValueRoom initial;
            Read(fresh, m, type, &initial);
            bool none = pointer && !*reinterpret_cast<void**>(initial.raw);
            if (!none && ValueText(type, initial.For(type)) == text)
                return;
            // No array at first and an empty one now mean the same, so the field is left out.
            if (none && text == "[]")
                return;
        }
        out += "\n" + Pad(indent) + m->m_name + " " + text;
    }

    bool m_vrml97;
    // Written nodes and named instances with their DEF names in the output; Routes looks up its
    // ends here.
    std::map<CKvoNode*, std::string> m_names;
    // The names taken so far in the whole output, across PROTO bodies.
    std::set<std::string> m_usedNames;
    // The nodes whose braces are not closed yet, that is, the ancestors of what is being written.
    std::set<CKvoNode*> m_open;
    std::map<CKvoClass*, CKvoNode*> m_defaults;
    std::set<CKvoNode*> m_instanceSet;
    // (body node, its member) -> (instance, interface member) of an IS link.
    std::map<std::pair<CKvoNode*, const CKvoClassMember*>, std::pair<CKvoProto*, CKvoClassMember*>> m_isSources;
    // An empty optional records that the declaration was searched and gave no default.
    std::map<std::pair<CKvoProto*, CKvoClassMember*>, std::optional<InitValueRecorder::Value>> m_defaultValues;
};

} // namespace

// Takes over as the loader's observer, so values of later loads come here and not to the recorder
// around it.
InitValueRecorder::InitValueRecorder() : m_outer(t_recorder)
{
    t_recorder = this;
    ProtoBuilder::SetInitValueObserver(&InitValueRecorder::Record, this);
}

// Puts the outer recorder back, or no observer when there is none. Recorders therefore have to end
// in reverse order of their making, on the same thread.
InitValueRecorder::~InitValueRecorder()
{
    t_recorder = m_outer;
    if (m_outer)
        ProtoBuilder::SetInitValueObserver(&InitValueRecorder::Record, m_outer);
    else
        ProtoBuilder::SetInitValueObserver(nullptr, nullptr);
}

// Null when no recorder is alive; a Writer then leaves out initializeOnly fields.
InitValueRecorder* InitValueRecorder::Current() { return t_recorder; }

// Expects the resolved member, since Record files values under that. The pointer leads into the
// map, so a later Record for the same node can change or remove what it shows.
const InitValueRecorder::Value* InitValueRecorder::Find(CKvoNode* node, const CKvoClassMember* member) const
{
    auto n = m_values.find(node);
    if (n == m_values.end())
        return nullptr;
    auto v = n->second.find(member);
    return v == n->second.end() ? nullptr : &v->second;
}

// The loader's callback; data is the recorder given to SetInitValueObserver. Plain values are
// turned into text at once, so the memory behind value need not outlast the call.
void InitValueRecorder::Record(void* data, CKvoNode* node, CKvoClassMember* member, const void* value)
{
    auto* self = static_cast<InitValueRecorder*>(data);
    if (!member) {
        // A new node: whatever was recorded at its address belonged to a freed one.
        self->m_values.erase(node);
        return;
    }
    const CKvoClassMember* r = member->Resolved();
    Value v;
    // A later value for the same member replaces the earlier one; a missing string or array leaves
    // it as it was.
    if (MakeValue(r->m_type, value, &v))
        self->m_values[node][r] = std::move(v);
}

std::string DumpScene(CKvoScene* scene)
{
    const char* version = scene ? scene->GetSpecificationVersion() : nullptr;
    // Only the version "2.0" gives VRML97. Any other, and a scene without a version, is written
    // with the X3D header; a null scene gives that header alone.
    bool vrml97 = version && std::string(version) == "2.0";
    Writer writer(vrml97);
    writer.out = vrml97 ? "#VRML V2.0 utf8\n" : "#X3D V3.0 utf8\nPROFILE Full\n";
    if (!scene)
        return writer.out;
    CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
    if (roots) {
        for (CKvoNode* node : *roots) {
            // A root that is null or yields nothing is cut away with whatever Node had begun.
            std::size_t before = writer.out.size();
            if (node && writer.Node(node, 0))
                writer.out += "\n";
            else
                writer.out.resize(before);
        }
        roots->UnRef();
    }
    // Not before the last root: a route may lead to a node written after its source, and its name
    // is known only now. Writing the roots has also filled the list of instances.
    writer.Routes(scene);
    for (std::size_t i = 0; i < writer.instances.size(); ++i)
        writer.Routes(writer.instances[i]);
    return writer.out;
}

// Lists the types the loader can create, in the order of its symbol table.
std::vector<std::string> BuiltTypes()
{
    std::vector<std::string> names;
    CKvoString text("#VRML V2.0 utf8\n");
    // Loading a world that is just a header makes the loader set up its class symbols. The scene
    // itself is not needed and is released at once.
    if (CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, nullptr, 0))
        scene->UnRef();
    CKvoSymbolTable* table = CKvoFileLoader::GetClassSymbols();
    // Without a table the list stays empty; symbols that are no classes or cannot be created are
    // left out.
    for (int i = 0; table && i < table->GetCount(); ++i) {
        auto* symbol = dynamic_cast<CKvoClassSymbol*>(table->GetSymbol(i));
        if (symbol && symbol->CanCreate())
            names.emplace_back(symbol->GetText());
    }
    return names;
}
