// Turns bytes into a sequence of node-building calls (nodes, DEF, USE,
// values, routes, field declarations, IS, PROTO and EXTERNPROTO, Scripts and
// ShaderPrograms), then makes the scene and an instance of every PROTO the
// file declared. Nothing may crash or leak, whatever the order of the calls.
#include <cstddef>
#include <cstdint>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_string.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"

namespace {

// Case 0 of Drive builds nodes from this list and case 10 declares PROTOs from it, so a PROTO may
// take the name of a standard type such as Group, or give a meaning to one such as Foo.
const char* const kTypes[] = {"Group", "Foo", "Transform", "P", "Q", "ShaderProgram", "Script", "Box"};
// Few names, so that DEF, USE and ROUTE often meet on the same one; the last holds bytes outside
// ASCII.
const char* const kNames[] = {"A", "B", "C", "\xc3\xa9"};
const char* const kFields[] = {"children", "bboxCenter", "bboxSize", "metadata", "url", "f", "n", "x",
                               "set_children", "children_changed", "directOutput", "type"};

// Reading past the end gives 0 instead of failing, so a call begun on the last byte still gets its
// operands. The one-byte input 2 becomes DefNode("A"): the 2 chooses the case and the missing byte
// picks entry 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    unsigned Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // N comes from the array itself, so the index stays in range when a list grows: byte 9 on a
    // list of four picks entry 1.
    template <std::size_t N>
    const char* Pick(const char* const (&list)[N])
    {
        return list[Next() % N];
    }

private:
    // Borrowed from the caller, which must keep the bytes alive while they are read.
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Owns one reference for the length of a scope. The loader must take its own reference to a name
// it keeps, since this one is dropped right after the call.
struct Text {
    CKvoString* s;
    explicit Text(const char* t) : s(new CKvoString(t)) {}
    ~Text() { s->UnRef(); }
};

// Sets a field to a fresh value of the field's own type. SetValue takes an untyped pointer, so a
// value of another type would be misread and the fault would lie in this harness rather than in
// the loader.
void SetSomeValue(CKvoFileLoader& loader, const char* name)
{
    // Null for an unknown name and inside a skipped node; SetValue is still called then, with
    // nulls, as that call must be harmless too.
    CKvoAttributeSymbol* a = loader.LookupAttribute(name);
    if (!a) {
        loader.SetValue(nullptr, nullptr);
        return;
    }
    eValueType type = a->GetMember()->Resolved()->m_type;
    CKvoField* value = CKvoField::CreateField(type, nullptr);
    // The value is released just after the call, so the loader cannot rely on this storage later.
    loader.SetValue(a, value ? value->GetData() : nullptr);
    if (value)
        value->UnRef();
}

// One byte chooses a call and the bytes after it give its operands, so the order of reads in a
// case fixes what a stored input means. The calls may come in an order no file would give; only
// the ends of Scripts and shaders are held back until one is open.
void Drive(CKvoFileLoader& loader, Bytes& in)
{
    int scripts = 0;
    int shaders = 0;
    // The step limit bounds the work a long input can ask for.
    for (int steps = 0; in.More() && steps < 4096; ++steps) {
        // Bytes wrap at 20: 20 is case 0 again, and 19 and 39 both reach the default case.
        switch (in.Next() % 20) {
        case 0: { Text t(in.Pick(kTypes)); loader.BeginMakeNode(t.s); break; }
        case 1: loader.EndMakeNode(); break;
        case 2: { Text t(in.Pick(kNames)); loader.DefNode(t.s); break; }
        case 3: { Text t(in.Pick(kNames)); loader.UseNode(t.s); break; }
        case 4: loader.NullNode(); break;
        case 5: SetSomeValue(loader, in.Pick(kFields)); break;
        case 6: loader.AppendNode(loader.LookupAttribute(in.Pick(kFields))); break;
        case 7: {
            // Declarators of one declaration are initialized from left to right, so the four bytes
            // go to a, f, b and g in that order. As arguments of a single call their order would
            // be unspecified.
            Text a(in.Pick(kNames)), f(in.Pick(kFields)), b(in.Pick(kNames)), g(in.Pick(kFields));
            loader.MakeRoute(a.s, f.s, b.s, g.s);
            break;
        }
        case 8: {
            auto type = static_cast<eValueType>(in.Next() % 26);
            Text n(in.Pick(kFields));
            // Half of the choices declare the field without a value, the form used when its nodes
            // were built beforehand or it has no default.
            CKvoField* value = in.Next() % 2 ? CKvoField::CreateField(type, nullptr) : nullptr;
            loader.AddField(type, n.s, value ? value->GetData() : nullptr);
            if (value)
                value->UnRef();
            break;
        }
        case 9: { Text a(in.Pick(kFields)), b(in.Pick(kFields)); loader.AddIS(a.s, b.s); break; }
        // The EXTERNPROTO flag is chosen here and the URL list in case 12's neighbour below,
        // separately, so a declaration may begin as one kind and end as the other.
        case 10: { Text n(in.Pick(kTypes)); loader.BeginProtoDeclaration(n.s, static_cast<int>(in.Next() % 2)); break; }
        case 11: {
            auto* urls = new CKvoArray<CKvoString*>;
            Text u("other.wrl#P");
            urls->push_back(u.s);
            loader.EndProtoDeclaration(in.Next() % 2 ? &urls : nullptr);
            urls->UnRef();
            break;
        }
        case 12: loader.BeginMakeScript(); ++scripts; break;
        // Only the number of open Scripts is checked, not the nesting: a Script may be ended while
        // a shader begun after it is still open.
        case 13: if (scripts > 0) { loader.EndMakeScript(); --scripts; } break;
        case 14: loader.BeginMakeShader(); ++shaders; break;
        case 15: if (shaders > 0) { loader.EndMakeShader(); --shaders; } break;
        case 16: loader.SetFieldAccess(in.Next() % 2 ? eKvoInitializeOnly : eKvoField); break;
        case 17: {
            auto type = static_cast<eValueType>(in.Next() % 24);
            Text n(in.Pick(kFields)), is(in.Pick(kFields));
            if (in.Next() % 2)
                loader.AddISEventIn(type, n.s, is.s);
            else
                loader.AddISEventOut(type, n.s, is.s);
            break;
        }
        case 18: {
            auto type = static_cast<eValueType>(in.Next() % 24);
            Text n(in.Pick(kFields)), is(in.Pick(kFields));
            loader.AddISField(type, n.s, is.s);
            break;
        }
        default: {
            Text n(in.Pick(kFields));
            // The overload that takes an attribute already looked up, which may be null here.
            loader.AddIS(loader.LookupAttribute(n.s->GetBuf()), n.s);
            break;
        }
        }
    }
    // A reader ends what it began, whatever it read.
    while (scripts-- > 0)
        loader.EndMakeScript();
    while (shaders-- > 0)
        loader.EndMakeShader();
    // Declarations end the nodes left open in their bodies.
    while (loader.GetCurrentScope() != loader.GetSceneSymbol())
        loader.EndProtoDeclaration(nullptr);
    // What is still open now belongs to the scene itself, since the scopes of the PROTOs were
    // closed first.
    while (loader.GetClassStackDepth() > 0)
        loader.EndMakeNode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    // Without an application, so messages have no console to go to.
    auto* loader = new CKvoFileLoader(nullptr, nullptr, 1);
    Drive(*loader, in);
    loader->FinishLoad();
    // A CKvoError is an accepted outcome and ends the creating early; another exception type would
    // escape and count as a crash.
    try {
        CKvoScene* scene = loader->GetSceneSymbol()->CreateScene(nullptr, nullptr);
        scene->UnRef();
        CKvoSymbolTable* protos = loader->GetSceneSymbol()->GetClassSymbols();
        for (int i = 0; i < protos->GetCount(); ++i) {
            auto* symbol = static_cast<CKvoClassSymbol*>(protos->GetSymbol(i));
            // Create may give null even where CanCreate agrees, so both are checked before the
            // release.
            if (CKvoObject* object = symbol->CanCreate() ? symbol->GetClass()->Create() : nullptr)
                object->UnRef();
        }
    } catch (const CKvoError&) {
    }
    // Last, after the objects made from its symbols were released.
    delete loader;
    return 0;
}
