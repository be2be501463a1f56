#include "engine/loader/kvo_xml_reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <string_view>
#include <typeinfo>

#include <sys/stat.h>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_url_object.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_load_bounds.h"
#include "engine/loader/kvo_symbols.h"

// The reading state between the SAX callbacks: where the reader is in the
// document (root, head, Scene), the open node elements with the parent's
// member that receives each one, the open fieldValue and field elements and
// the url lists of open ExternProtoDeclare elements.

namespace {

// INCLUDE elements nest at most this deep.
constexpr std::size_t kMaxIncludeDepth = 16;

// An attribute without namespace, by its local name.
bool Attribute(ISAXAttributes* attributes, const char* name, std::string_view* out)
{
    const char* value = nullptr;
    int length = 0;
    if (!attributes ||
        FAILED(attributes->getValueFromName("", 0, name, static_cast<int>(std::strlen(name)), &value, &length)))
        return false;
    *out = std::string_view(value ? value : "", length > 0 ? static_cast<std::size_t>(length) : 0);
    return true;
}

bool NonEmpty(ISAXAttributes* attributes, const char* name, std::string* out)
{
    std::string_view value;
    if (!Attribute(attributes, name, &value) || value.empty())
        return false;
    out->assign(value);
    return true;
}

eValueType XmlTypeOf(const CKvoAttributeSymbol* a)
{
    return a ? a->GetMember()->Resolved()->m_type : eNoValueType;
}

bool IsNodeType(int type)
{
    return type == eSFNode || type == eMFNode;
}

// The 24 type names, in the order of eValueType.
const char* const kTypeNames[] = {
    "SFBool",   "MFBool",   "SFColor",    "MFColor",    "SFDouble", "MFDouble", "SFFloat",  "MFFloat",
    "SFImage",  "MFImage",  "SFInt32",    "MFInt32",    "SFNode",   "MFNode",   "SFRotation", "MFRotation",
    "SFString", "MFString", "SFTime",     "MFTime",     "SFVec2f",  "MFVec2f",  "SFVec3f",  "MFVec3f"};

int TypeByName(std::string_view name)
{
    for (int i = 0; i < static_cast<int>(sizeof kTypeNames / sizeof kTypeNames[0]); ++i)
        if (name == kTypeNames[i])
            return i;
    return -1;
}

int AccessByName(std::string_view name)
{
    if (name == "inputOnly" || name == "eventIn")
        return eKvoEventIn;
    if (name == "outputOnly" || name == "eventOut")
        return eKvoEventOut;
    if (name == "initializeOnly" || name == "field")
        return eKvoInitializeOnly;
    if (name == "inputOutput" || name == "exposedField")
        return eKvoField;
    return -1;
}

// A member of the class's own that can hold a value or nodes.
CKvoAttributeSymbol* MemberOf(CKvoClassSymbol* cls, const std::string& name)
{
    return cls ? cls->GetAttributes()->Find(name.c_str(), eKvoInitializeOnly | eKvoField) : nullptr;
}

// The folder part of a path, with its final '/'; empty for a bare name.
std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

// A message of any length.
std::string Formatted(const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// What an element inside the Scene is when it is no node.
enum class SceneElement {
    Node, Passed, Route, Include, ProtoDeclare, ExternProtoDeclare, ProtoInstance, ProtoInterface, Field,
    FieldValue, IS, Connect
};

// Every element of a world is told apart here: a node name is compared only
// with the few statement names of its first letter (most with none).
SceneElement SceneElementOf(std::string_view name)
{
    auto is = [&name](std::string_view statement) { return name == statement; };
    if (name.empty())
        return SceneElement::Node;
    switch (name[0]) {
    case 'c':
        if (is("component"))
            return SceneElement::Passed;
        if (is("connect"))
            return SceneElement::Connect;
        break;
    case 'I':
        if (is("IMPORT"))
            return SceneElement::Passed;
        if (is("INCLUDE"))
            return SceneElement::Include;
        if (is("IS"))
            return SceneElement::IS;
        break;
    case 'E':
        if (is("EXPORT"))
            return SceneElement::Passed;
        if (is("ExternProtoDeclare"))
            return SceneElement::ExternProtoDeclare;
        break;
    case 'R':
        if (is("ROUTE"))
            return SceneElement::Route;
        break;
    case 'P':
        if (is("ProtoDeclare"))
            return SceneElement::ProtoDeclare;
        if (is("ProtoInstance"))
            return SceneElement::ProtoInstance;
        if (is("ProtoInterface"))
            return SceneElement::ProtoInterface;
        if (is("ProtoBody"))
            return SceneElement::Passed;
        break;
    case 'f':
        if (is("field"))
            return SceneElement::Field;
        if (is("fieldValue"))
            return SceneElement::FieldValue;
        break;
    default:
        break;
    }
    return SceneElement::Node;
}

bool IsFileElement(std::string_view name)
{
    return name == "head" || name == "meta" || name == "Scene" || name == "X3D" || name == "KELVO";
}

} // namespace

// Element and attribute names come from the SAX reader interned for the
// parse: equal names at one address. What the reader works out from a name
// (the element's kind, its type name, the member a standard type has under
// it) is therefore kept by that address for the rest of the parse.
struct CKvoXmlReader::ElementName {
    // A SceneElement.
    unsigned char scene = 0;
    bool fileElement = false;
    bool script = false;
    bool shader = false;
    // TypeName of the name, made the first time a node of it is begun.
    CKvoString* typeName = nullptr;
    // The class that the last node of this name was begun with, and whether
    // it is a standard type.
    CKvoClassSymbol* cls = nullptr;
    bool standard = false;
    // The class that the name stands for in that scope, looked up while the
    // reader's class epoch was the one kept.
    CKvoProtoSymbol* lookupScope = nullptr;
    unsigned lookupEpoch = 0;
    CKvoClassSymbol* lookedUp = nullptr;
    // The interned name, and the standard class whose text was found to be
    // the name at the end of one of its elements (the end tag check).
    const char* text = nullptr;
    CKvoClassSymbol* endMatched = nullptr;
};

struct CKvoXmlReader::NameCache {
    // Entries found by two addresses (the second one may be null), open
    // addressing in a power-of-two array; entries are never removed.
    template <class Entry>
    class Table {
    public:
        Entry* Find(const void* a, const void* b)
        {
            if (m_slots.empty())
                return nullptr;
            for (std::size_t i = Hash(a, b) & m_mask;; i = (i + 1) & m_mask) {
                Slot& slot = m_slots[i];
                if (slot.a == a && slot.b == b)
                    return &slot.entry;
                if (!slot.a)
                    return nullptr;
            }
        }
        // a is not null and (a, b) is not in the table yet.
        Entry& Add(const void* a, const void* b)
        {
            if (2 * (m_count + 1) > m_slots.size())
                Grow();
            ++m_count;
            std::size_t i = Hash(a, b) & m_mask;
            while (m_slots[i].a)
                i = (i + 1) & m_mask;
            m_slots[i].a = a;
            m_slots[i].b = b;
            return m_slots[i].entry;
        }

    private:
        struct Slot {
            const void* a = nullptr;
            const void* b = nullptr;
            Entry entry{};
        };
        static std::size_t Hash(const void* a, const void* b)
        {
            std::uint64_t x = reinterpret_cast<std::uintptr_t>(a) ^ (reinterpret_cast<std::uintptr_t>(b) << 1);
            x *= 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>(x >> 29);
        }
        void Grow()
        {
            std::vector<Slot> old = std::move(m_slots);
            m_slots.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
            m_mask = m_slots.size() - 1;
            for (Slot& slot : old)
                if (slot.a) {
                    std::size_t i = Hash(slot.a, slot.b) & m_mask;
                    while (m_slots[i].a)
                        i = (i + 1) & m_mask;
                    m_slots[i] = std::move(slot);
                }
        }
        std::vector<Slot> m_slots;
        std::size_t m_mask = 0;
        std::size_t m_count = 0;
    };

    // By element name. The entries themselves stay where they were made
    // (open node entries point at theirs) while the table grows.
    Table<ElementName*> elements;
    std::deque<ElementName> elementNames;
    struct Field {
        CKvoAttributeSymbol* member;
        // The member's value type (eNoValueType without a member): a
        // standard class's members keep theirs for the whole load.
        eValueType type;
        // The class finds the member through this attribute symbol (the
        // loader's check that a value goes to the node being built).
        bool own;
    };
    // By standard class and field attribute name: the field (null: none).
    Table<Field> fields;
    // By standard parent class and standard child class: the parent's member
    // that receives the child without a containerField of its own.
    Table<Field> containers;
};

CKvoXmlReader::CKvoXmlReader(CKvoFileLoader* loader) : CKvoSceneReader(loader)
{
    m_content.reader = this;
    m_lexical.reader = this;
    m_errorHandler.reader = this;
    if (m_loader) {
        m_loader->SetEncodingType(eKvoEncodingXML);
        m_loader->SetSpecificationVersion("3.0");
    }
}

CKvoXmlReader::~CKvoXmlReader()
{
    Hold(nullptr);
    if (m_string)
        m_string->UnRef();
    for (CKvoArray<CKvoString*>* urls : m_urls)
        if (urls)
            urls->UnRef();
    for (FieldDeclaration& d : m_declarations)
        if (d.value)
            d.value->UnRef();
    ReleaseKept();
}

// ---------------------------------------------------------------------------
// Loading

int CKvoXmlReader::Load(const char* source, bool fromFile)
{
    if (!source)
        source = "";
    ISAXXMLReader* sax = nullptr;
    if (FAILED(CreateSAXXMLReader(&sax)) || !sax) {
        WriteToConsole("Could not create SAX reader to load XML.");
        return 1;
    }
    sax->putContentHandler(&m_content);
    sax->putErrorHandler(&m_errorHandler);
    sax->putProperty(kSaxLexicalHandlerProperty, static_cast<ISAXLexicalHandler*>(&m_lexical));

    bool outermost = m_loadDepth == 0;
    if (outermost) {
        // Includes are taken relative to the world's own location: a world
        // from the web its base URL (never the folder of its cache copy),
        // otherwise the caller's path (never a temporary copy), else a local
        // base URL.
        std::string named = m_loader ? m_loader->GetDisplayName() : std::string();
        const char* baseUrl =
            m_loader && m_loader->GetBaseUrl() && m_loader->GetBaseUrl()->GetBuf() ? m_loader->GetBaseUrl()->GetBuf()
                                                                                   : "";
        std::string base;
        if (CKvoUrlObject::IsWebPath(baseUrl))
            base = baseUrl;
        else if (named.empty() || CKvoUrlObject::IsWebPath(named.c_str()))
            SaxUrlToPath(baseUrl, &base);
        if (CKvoUrlObject::IsWebPath(named.c_str()))
            named.clear();
        std::string own = !named.empty() ? named : fromFile ? std::string(source) : std::string();
        m_documents.push_back({own.empty() ? std::string() : RealPath(own),
                               !base.empty() ? FolderOf(base) : !named.empty() ? FolderOf(named)
                                               : fromFile                       ? FolderOf(source)
                                                                                : std::string()});
    }
    ++m_loadDepth;
    NameCache names;
    NameCache* outerNames = m_names;
    m_names = &names;
    // Only a regular file is opened: a FIFO or a device would hold the
    // parse for ever. It fails as a file that cannot be opened does.
    HRESULT hr = E_FAIL;
    std::string local;
    struct stat named {};
    if (fromFile && SaxUrlToPath(source, &local) && ::stat(local.c_str(), &named) == 0 && !S_ISREG(named.st_mode))
        m_errorHandler.fatalError(nullptr, ("cannot open '" + local + "': not a regular file").c_str(), E_FAIL);
    else
        hr = fromFile ? sax->parseURL(source) : sax->parse(source, std::strlen(source));
    m_names = outerNames;
    --m_loadDepth;
    sax->Release();
    m_locator = nullptr;
    if (outermost) {
        m_documents.clear();
        ReleaseKept();
    }
    if (FAILED(hr)) {
        WriteToConsole("Done parsing XML with errors.");
        return 1;
    }
    return 0;
}

int CKvoXmlReader::GetLineNumber()
{
    // A locator at the end of its parse answers 0: the last line stays known.
    int line = 0;
    if (m_locator && SUCCEEDED(m_locator->getLineNumber(&line)) && line > 0)
        m_lastLine = line;
    return m_lastLine;
}

HRESULT CKvoXmlReader::Include(ISAXAttributes* attributes)
{
    std::string name;
    if (!NonEmpty(attributes, "filename", &name))
        return S_OK;
    int line = GetLineNumber();
    // The name is taken against the including document's location, the
    // one rule for local files deciding what a world from the web may read.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const std::string base = m_documents.empty() ? std::string() : m_documents.back().folder;
    const std::string full = CKvoUrlObject::ComputeFullName(name.c_str(), base.c_str());
    if (CKvoUrlObject::IsRefusedLocalReference(full.c_str(), base.c_str())) {
        Say("Warning: %s", CKvoUrlObject::RefusedLocalText(full.c_str()).c_str());
        return S_OK;
    }
    std::string path;
    // XML worlds are read offline: only local files are included.
    if (!SaxUrlToPath(full.c_str(), &path) || path.empty()) {
        Say("Warning: INCLUDE of '%s' at line %d refused: only local files can be included", name.c_str(), line);
        return S_OK;
    }
    if (m_documents.size() > kMaxIncludeDepth) {
        Say("Warning: INCLUDE of '%s' at line %d refused: includes nest deeper than %zu", name.c_str(), line,
            kMaxIncludeDepth);
        return S_OK;
    }
    // Only regular files: a device or a pipe could block the load for ever.
    std::string real = RealPath(path);
    struct stat info {};
    if (real.empty() || ::stat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Say("Warning: cannot read INCLUDE file '%s' at line %d; skipping", path.c_str(), line);
        return S_OK;
    }
    for (const Document& d : m_documents)
        if (d.path == real) {
            Say("Warning: INCLUDE of '%s' at line %d refused: it includes itself", name.c_str(), line);
            return S_OK;
        }

    // The include's own lines name the included file; afterwards the outer
    // document's lines are reported again.
    ISAXLocator* outer = m_locator;
    std::string outerName = m_loader ? m_loader->GetDisplayName() : std::string();
    m_documents.push_back({real, FolderOf(path)});
    if (m_loader)
        m_loader->SetDisplayName(path.c_str());
    int status = Load(path.c_str(), true);
    // The included document may have declared classes in the scope.
    ++m_classEpoch;
    m_documents.pop_back();
    m_locator = outer;
    if (m_loader)
        m_loader->SetDisplayName(outerName.c_str());
    // A document that stopped half-way leaves its elements open.
    if (status != 0)
        return Stop("Error at line %d: the INCLUDE file '%s' has errors", GetLineNumber(), path.c_str());
    return S_OK;
}

// ---------------------------------------------------------------------------
// Element dispatch

HRESULT CKvoXmlReader::StartElement(std::string_view name, ElementName* known, ISAXAttributes* attributes,
                                    ElementKind* kind)
{
    *kind = ElementKind::Ignored;
    if (m_includeDepth > 0 && (known ? known->fileElement : IsFileElement(name)))
        return S_OK;
    if (!m_rootSeen) {
        if (name == "X3D" || name == "KELVO") {
            m_rootSeen = true;
            *kind = ElementKind::Root;
            return S_OK;
        }
        return Stop("Unknown tag (%.*s); expected %s tag to start scene.", static_cast<int>(name.size()), name.data(),
                    "X3D");
    }
    if (m_inHead) {
        std::string key, content;
        if (name == "meta" && NonEmpty(attributes, "name", &key) && NonEmpty(attributes, "content", &content))
            m_loader->AddMetaData(Keep(key), Keep(content));
        return S_OK;
    }
    if (!m_headChecked) {
        if (name == "head") {
            m_inHead = true;
            *kind = ElementKind::Head;
            return S_OK;
        }
        m_headChecked = true;
    }
    if (!m_sceneStarted) {
        if (name == "Scene") {
            m_sceneStarted = true;
            *kind = ElementKind::Scene;
            return S_OK;
        }
        return Stop("Unknown tag (%.*s); expected %s tag to start scene.", static_cast<int>(name.size()), name.data(),
                    "Scene");
    }
    switch (known ? static_cast<SceneElement>(known->scene) : SceneElementOf(name)) {
    case SceneElement::Passed:
        return S_OK;
    case SceneElement::Route:
        Route(attributes);
        return S_OK;
    case SceneElement::Include:
        *kind = ElementKind::Include;
        ++m_includeDepth;
        return Include(attributes);
    case SceneElement::ProtoDeclare:
        *kind = ElementKind::ProtoDeclare;
        return StartProtoDeclare(attributes, false);
    case SceneElement::ExternProtoDeclare:
        *kind = ElementKind::ExternProtoDeclare;
        m_inProtoInterface = true;
        return StartProtoDeclare(attributes, true);
    case SceneElement::ProtoInstance:
        *kind = ElementKind::ProtoInstance;
        return StartProtoInstance(attributes);
    case SceneElement::ProtoInterface:
        *kind = ElementKind::ProtoInterface;
        m_inProtoInterface = true;
        return S_OK;
    case SceneElement::Field:
        *kind = ElementKind::Field;
        return StartFieldDeclaration(attributes);
    case SceneElement::FieldValue:
        *kind = ElementKind::FieldValue;
        return StartFieldValue(attributes);
    case SceneElement::IS:
        *kind = ElementKind::IS;
        m_inIS = true;
        return S_OK;
    case SceneElement::Connect:
        if (!m_inIS)
            return Stop("Connect tags must appear within an IS element");
        return Connect(attributes);
    case SceneElement::Node:
        break;
    }
    if (m_inUse)
        return Stop("Warning: child elements under a USE");
    *kind = ElementKind::Node;
    return StartNode(name, known, attributes, false);
}

void CKvoXmlReader::EndElement(std::string_view name, ElementKind kind, HRESULT* result)
{
    *result = S_OK;
    switch (kind) {
    case ElementKind::Ignored:
    case ElementKind::Root:
        break;
    case ElementKind::Head:
        m_inHead = false;
        m_headChecked = true;
        break;
    case ElementKind::Scene:
        m_sceneStarted = false;
        break;
    case ElementKind::Include:
        if (m_includeDepth > 0)
            --m_includeDepth;
        break;
    case ElementKind::ProtoDeclare:
        EndProtoDeclare(false);
        break;
    case ElementKind::ExternProtoDeclare:
        m_inProtoInterface = false;
        EndProtoDeclare(true);
        break;
    case ElementKind::ProtoInstance:
        *result = EndProtoInstance();
        break;
    case ElementKind::ProtoInterface:
        m_inProtoInterface = false;
        break;
    case ElementKind::Field:
        EndFieldDeclaration();
        break;
    case ElementKind::FieldValue:
        EndFieldValue();
        break;
    case ElementKind::IS:
        m_inIS = false;
        break;
    case ElementKind::Node:
        *result = EndNode(name, false);
        break;
    }
}

// ---------------------------------------------------------------------------
// Nodes

bool CKvoXmlReader::InScriptOrShader() const
{
    if (m_nodes.empty())
        return false;
    const NodeEntry& top = m_nodes.back();
    return !top.use && (top.kind == NodeKind::Script || top.kind == NodeKind::Shader);
}

HRESULT CKvoXmlReader::StartNode(std::string_view name, ISAXAttributes* attributes, bool isProtoInstance)
{
    return StartNode(name, nullptr, attributes, isProtoInstance);
}

HRESULT CKvoXmlReader::StartNode(std::string_view name, ElementName* known, ISAXAttributes* attributes,
                                 bool isProtoInstance)
{
    // OpenNode leaves the stack as it is: the parent entry stays in place
    // until the new one is pushed.
    const NodeEntry* parent = m_nodes.empty() ? nullptr : &m_nodes.back();
    NodeEntry entry = OpenNode(name, known, attributes, parent, isProtoInstance);
    PushNode(entry);
    return S_OK;
}

// Inline: it runs for every attribute of every node element.
inline CKvoXmlReader::AttributeRole CKvoXmlReader::RoleOfAttribute(const char* name)
{
    // Read from the text itself: a field name is told apart by its first
    // byte or two, where a lookup by the name's address cost a hash and a
    // probe for every attribute.
    switch (name[0]) {
    case 'D':
        return name[1] == 'E' && name[2] == 'F' && name[3] == '\0' ? AttributeRole::Def : AttributeRole::Field;
    case 'U':
        return name[1] == 'S' && name[2] == 'E' && name[3] == '\0' ? AttributeRole::Use : AttributeRole::Field;
    case 'c':
        return std::strcmp(name + 1, "ontainerField") == 0 ? AttributeRole::ContainerField : AttributeRole::Field;
    default:
        return AttributeRole::Field;
    }
}

CKvoXmlReader::NodeEntry CKvoXmlReader::OpenNode(std::string_view name, ElementName* known,
                                                 ISAXAttributes* attributes, const NodeEntry* parent,
                                                 bool isProtoInstance)
{
    NodeEntry entry{nullptr, nullptr, isProtoInstance ? NodeKind::ProtoInstance : NodeKind::Node, false};
    // DEF, USE and containerField, and the field attributes that are set once
    // the node is begun, in one pass over the attributes.
    std::string_view def, use, container;
    m_fieldAttributes.clear();
    int count = 0;
    const SaxAttribute* list = attributes ? attributes->List(&count) : nullptr;
    for (int i = 0; i < count; ++i) {
        const SaxAttribute& attribute = list[i];
        if (attribute.hasUri)
            continue;
        const AttributeRole role = RoleOfAttribute(attribute.localName);
        std::string_view text(attribute.value, static_cast<std::size_t>(attribute.valueLength));
        if (role != AttributeRole::Field) {
            std::string_view* slot = role == AttributeRole::Def ? &def : role == AttributeRole::Use ? &use : &container;
            if (slot->empty() && !text.empty())
                *slot = text;
            continue;
        }
        m_fieldAttributes.push_back({attribute.localName, text});
    }
    if (!use.empty()) {
        // The loader keeps no reference to the name it looks up.
        CKvoString* used = NewText(use);
        entry.cls = m_loader->UseNode(used);
        used->UnRef();
        entry.use = true;
        m_inUse = true;
        if (!entry.cls)
            return entry;
    } else {
        if (!def.empty()) {
            // The node symbol that DefNode makes keeps the name for as long
            // as the scope: the reader need not keep it to the end of the load.
            CKvoString* defined = NewText(def);
            m_loader->DefNode(defined);
            defined->UnRef();
        }
        bool script = known ? known->script : name == "Script";
        bool shader = known ? known->shader : name == "ShaderProgram";
        if (!isProtoInstance && script) {
            Hold(nullptr);
            entry.cls = m_loader->BeginMakeScript();
            ++m_classEpoch;
            entry.kind = NodeKind::Script;
        } else if (!isProtoInstance && shader) {
            Hold(nullptr);
            entry.cls = m_loader->BeginMakeShader();
            ++m_classEpoch;
            entry.kind = NodeKind::Shader;
        } else if (known) {
            if (!known->typeName)
                known->typeName = TypeName(name);
            CKvoProtoSymbol* scope = m_loader->GetCurrentScope();
            if (!scope || known->lookupScope != scope || known->lookupEpoch != m_classEpoch) {
                known->lookedUp = m_loader->LookupClassSymbol(known->typeName->GetBuf());
                known->lookupScope = scope;
                known->lookupEpoch = m_classEpoch;
            }
            entry.cls = m_loader->BeginMakeNode(known->typeName, known->lookedUp);
        } else {
            entry.cls = m_loader->BeginMakeNode(TypeName(name));
        }
    }
    // Only the symbols of the standard types are plain class symbols; the
    // class of a name changes only where a PROTO of that name is in scope.
    if (entry.cls && entry.kind == NodeKind::Node) {
        if (known && known->cls == entry.cls) {
            entry.standard = known->standard;
        } else {
            entry.standard = typeid(*entry.cls) == typeid(CKvoClassSymbol);
            if (known) {
                known->cls = entry.cls;
                known->standard = entry.standard;
            }
        }
    }
    if (entry.standard)
        entry.known = known;
    if (parent && parent->cls && entry.cls)
        entry.member = ContainerMember(*parent, entry, container, &entry.memberOwn);
    if (!entry.use)
        SetAttributeFields(entry, isProtoInstance);
    return entry;
}

CKvoAttributeSymbol* CKvoXmlReader::ContainerMember(const NodeEntry& parentEntry, const NodeEntry& childEntry,
                                                    std::string_view containerField, bool* own)
{
    *own = false;
    CKvoClassSymbol* parent = parentEntry.cls;
    CKvoClassSymbol* child = childEntry.cls;
    std::size_t depth = m_nodes.size();
    // A node directly inside a fieldValue goes to that field of the instance.
    const FieldValueEntry* value =
        !m_fieldValues.empty() && m_fieldValues.back().depth == depth ? &m_fieldValues.back() : nullptr;
    if (value && value->member && IsNodeType(XmlTypeOf(value->member)))
        return value->member;
    // A standard child in a standard parent, by its default container field:
    // the same member every time.
    bool byDefault = !value && containerField.empty() && parentEntry.standard && childEntry.standard && m_names;
    if (byDefault)
        if (NameCache::Field* found = m_names->containers.Find(parent, child)) {
            *own = found->own;
            return found->member;
        }
    std::string tried(containerField);
    if (tried.empty()) {
        CKvoString* field = child->GetDefaultContainerField();
        tried = field && field->GetBuf() && *field->GetBuf() ? field->GetBuf() : "children";
    }
    if (CKvoAttributeSymbol* member = MemberOf(parent, tried)) {
        if (byDefault) {
            NameCache::Field& kept = m_names->containers.Add(parent, child);
            kept.member = member;
            kept.own = parent->FindAttributeByMember(member->GetMember()) == member;
            *own = kept.own;
        }
        return member;
    }
    if (value) {
        if (CKvoAttributeSymbol* member = MemberOf(parent, value->name))
            return member;
    } else if (!m_declarations.empty() && m_declarations.back().depth == depth) {
        const FieldDeclaration& declared = m_declarations.back();
        if (CKvoAttributeSymbol* member = MemberOf(parent, declared.name))
            return member;
        // The node is the default of a node field being declared: the
        // declaration takes it when it ends.
        if (IsNodeType(declared.type))
            return nullptr;
    }
    Say("Warning: unknown container field: %s at line %d", tried.c_str(), GetLineNumber());
    return nullptr;
}

CKvoAttributeSymbol* CKvoXmlReader::FieldOf(const NodeEntry& entry, const char* name, bool* own, eValueType* type)
{
    // The names of attributes are interned like those of elements.
    if (entry.standard && m_names) {
        NameCache::Field* found = m_names->fields.Find(entry.cls, name);
        if (!found) {
            CKvoAttributeSymbol* member = m_loader->LookupAttribute(name);
            found = &m_names->fields.Add(entry.cls, name);
            found->member = member;
            found->type = XmlTypeOf(member);
            found->own = member && entry.cls->FindAttributeByMember(member->GetMember()) == member;
        }
        *own = found->own;
        *type = found->type;
        return found->member;
    }
    *own = false;
    CKvoAttributeSymbol* member = m_loader->LookupAttribute(name);
    *type = XmlTypeOf(member);
    return member;
}

void CKvoXmlReader::SetAttributeFields(const NodeEntry& entry, bool isProtoInstance)
{
    for (std::size_t i = 0; i < m_fieldAttributes.size(); ++i) {
        const std::string_view text = m_fieldAttributes[i].value;
        const char* name = m_fieldAttributes[i].name;
        bool own = false;
        eValueType type = eNoValueType;
        CKvoAttributeSymbol* member = FieldOf(entry, name, &own, &type);
        if (!member) {
            if (!(isProtoInstance && std::strcmp(name, "name") == 0))
                Say("Warning: unknown field '%s' at line %d; skipping", name, GetLineNumber());
            continue;
        }
        if (IsNodeType(type))
            continue;
        if (void* value = ParseValue(type, text.data(), text.size())) {
            if (own)
                m_loader->SetOwnValue(member, value);
            else
                m_loader->SetValue(member, value);
        }
    }
}

bool CKvoXmlReader::EndTagMatches(const NodeEntry& entry, std::string_view name)
{
    // A standard class keeps its text for the whole load: once the name of
    // an end tag is found to be it, the same interned name is not compared
    // again.
    ElementName* known = entry.known && entry.known->text == name.data() ? entry.known : nullptr;
    if (known && known->endMatched == entry.cls)
        return true;
    if (name != entry.cls->GetText())
        return false;
    if (known)
        known->endMatched = entry.cls;
    return true;
}

HRESULT CKvoXmlReader::EndNode(std::string_view name, bool isProtoInstance)
{
    if (m_nodes.empty())
        return S_OK;
    NodeEntry entry = m_nodes.back();
    if (entry.use) {
        // The element's type must be the used node's.
        if (entry.cls && !isProtoInstance) {
            const char* expected = dynamic_cast<CKvoScriptClassSymbol*>(entry.cls)   ? "Script"
                                   : dynamic_cast<CKvoShaderClassSymbol*>(entry.cls) ? "ShaderProgram"
                                                                                     : entry.cls->GetText();
            if (name != expected)
                return Stop("Unexpected end tag (%.*s); expected to match %s.", static_cast<int>(name.size()),
                            name.data(), expected);
        }
    } else if (entry.kind == NodeKind::Script) {
        m_loader->EndMakeScript();
    } else if (entry.kind == NodeKind::Shader) {
        m_loader->EndMakeShader();
    } else {
        // The check once made for this name and class is not called again.
        bool matched = entry.known && entry.known->text == name.data() && entry.known->endMatched == entry.cls;
        if (entry.cls && !isProtoInstance && !matched && !EndTagMatches(entry, name))
            return Stop("Unexpected end tag (%.*s); expected to match %s.", static_cast<int>(name.size()), name.data(),
                        entry.cls->GetText());
        m_loader->EndMakeNode();
    }
    PopNode();
    NodeEntry* top = TopNode();
    if (top && top->cls && entry.member) {
        eValueType type = XmlTypeOf(entry.member);
        if (type == eSFNode && entry.memberOwn)
            m_loader->SetOwnValue(entry.member, nullptr);
        else if (type == eSFNode)
            m_loader->SetValue(entry.member, nullptr);
        else if (type == eMFNode)
            m_loader->AppendNode(entry.member);
    }
    m_inUse = false;
    if (!m_declarations.empty() && m_declarations.back().depth == m_nodes.size())
        m_declarations.back().nodeEnded = true;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Prototypes

HRESULT CKvoXmlReader::StartProtoDeclare(ISAXAttributes* attributes, bool external)
{
    std::string name;
    // Without a name the declaration could not be ended in step with its start.
    if (!NonEmpty(attributes, "name", &name))
        return Stop("Error at line %d: %s requires a name", GetLineNumber(),
                    external ? "ExternProtoDeclare" : "ProtoDeclare");
    m_loader->BeginProtoDeclaration(Keep(name), external ? 1 : 0);
    ++m_classEpoch;
    if (external) {
        std::string_view url;
        m_urls.push_back(Attribute(attributes, "url", &url) ? ReadStrings(url.data(), url.size()) : nullptr);
    }
    PushNode({nullptr, nullptr, external ? NodeKind::ExternDeclaration : NodeKind::Declaration, false});
    return S_OK;
}

void CKvoXmlReader::EndProtoDeclare(bool external)
{
    if (!m_nodes.empty() &&
        (m_nodes.back().kind == NodeKind::Declaration || m_nodes.back().kind == NodeKind::ExternDeclaration))
        PopNode();
    // The declaration becomes a class of the enclosing scope.
    ++m_classEpoch;
    if (!external) {
        m_loader->EndProtoDeclaration(nullptr);
        return;
    }
    CKvoArray<CKvoString*>* urls = nullptr;
    if (!m_urls.empty()) {
        urls = m_urls.back();
        m_urls.pop_back();
    }
    m_loader->EndProtoDeclaration(urls ? &urls : nullptr);
    if (urls)
        urls->UnRef();
}

HRESULT CKvoXmlReader::StartProtoInstance(ISAXAttributes* attributes)
{
    if (m_inUse)
        return Stop("Warning: child elements under a USE");
    std::string name;
    if (NonEmpty(attributes, "name", &name))
        return StartNode(name, attributes, true);
    if (NonEmpty(attributes, "USE", &name))
        return StartNode("ProtoInstance", attributes, true);
    return Stop("Error at line %d: ProtoInstance requires a name or USE attribute", GetLineNumber());
}

HRESULT CKvoXmlReader::EndProtoInstance()
{
    return EndNode("ProtoInstance", true);
}

HRESULT CKvoXmlReader::Connect(ISAXAttributes* attributes)
{
    std::string nodeField, protoField;
    if (!NonEmpty(attributes, "nodeField", &nodeField) || !NonEmpty(attributes, "protoField", &protoField))
        return Stop("Connect tag requires nodeField and protoField values");
    m_loader->AddIS(Keep(nodeField), Keep(protoField));
    return S_OK;
}

// ---------------------------------------------------------------------------
// Field declarations and field values

HRESULT CKvoXmlReader::StartFieldDeclaration(ISAXAttributes* attributes)
{
    bool inInterface = m_inProtoInterface && !m_nodes.empty() &&
                       (m_nodes.back().kind == NodeKind::Declaration ||
                        m_nodes.back().kind == NodeKind::ExternDeclaration);
    if (!InScriptOrShader() && !inInterface)
        return Stop("Error at line %d: field declarations allowed only in Script, Shader or ProtoInterface",
                    GetLineNumber());
    FieldDeclaration declared;
    declared.depth = m_nodes.size();
    std::string_view text;
    if (Attribute(attributes, "name", &text))
        declared.name.assign(text);
    if (Attribute(attributes, "accessType", &text)) {
        declared.access = AccessByName(text);
        if (declared.access < 0)
            return Stop("Error at line %d: Unknown field access type %.*s", GetLineNumber(),
                        static_cast<int>(std::min<std::size_t>(text.size(), 1023)), text.data());
    }
    if (Attribute(attributes, "type", &text)) {
        declared.type = TypeByName(text);
        if (declared.type < 0)
            return Stop("Error at line %d: Unknown field type %.*s", GetLineNumber(),
                        static_cast<int>(std::min<std::size_t>(text.size(), 1023)), text.data());
    }
    if (declared.name.empty() || declared.type < 0 || declared.access < 0)
        return Stop("Error: field declaration is missing required values");
    if (!IsNodeType(declared.type) && Attribute(attributes, "value", &text)) {
        // A copy: nodes read before the declaration ends reuse the value slots.
        if (void* value = ParseValue(eValueType(declared.type), text.data(), text.size()))
            declared.value = CKvoField::CreateField(eValueType(declared.type), value);
    }
    m_declarations.push_back(std::move(declared));
    return S_OK;
}

void CKvoXmlReader::EndFieldDeclaration()
{
    if (m_declarations.empty())
        return;
    FieldDeclaration declared = std::move(m_declarations.back());
    m_declarations.pop_back();
    bool inExtern = !m_nodes.empty() && m_nodes.back().kind == NodeKind::ExternDeclaration;
    eValueType type = eValueType(declared.type);
    if (type == eSFNode && !declared.nodeEnded && !inExtern)
        m_loader->NullNode();
    CKvoString* name = Keep(declared.name);
    if (declared.access == eKvoEventIn) {
        m_loader->AddEventIn(type, name);
    } else if (declared.access == eKvoEventOut) {
        m_loader->AddEventOut(type, name);
    } else {
        m_loader->SetFieldAccess(eKvoClassMemberType(declared.access));
        m_loader->AddField(type, name, declared.value ? declared.value->GetData() : nullptr);
    }
    if (declared.value)
        declared.value->UnRef();
}

HRESULT CKvoXmlReader::StartFieldValue(ISAXAttributes* attributes)
{
    std::string name;
    if (!NonEmpty(attributes, "name", &name))
        return Stop("Field value requires a name");
    FieldValueEntry entry{name, nullptr, m_nodes.size()};
    const NodeEntry* top = TopNode();
    // An instance of an unknown type has been reported already: its values
    // are passed over.
    if (!top || !top->cls || top->use) {
        m_fieldValues.push_back(std::move(entry));
        return S_OK;
    }
    entry.member = m_loader->LookupAttribute(name.c_str());
    if (!entry.member)
        return Stop("Unknown field name %s", name.c_str());
    eValueType type = XmlTypeOf(entry.member);
    std::string_view text;
    // The value is handed over at once: nodes inside the element would reuse
    // the value slots before its end.
    if (!IsNodeType(type) && Attribute(attributes, "value", &text))
        if (void* value = ParseValue(type, text.data(), text.size()))
            m_loader->SetValue(entry.member, value);
    m_fieldValues.push_back(std::move(entry));
    return S_OK;
}

void CKvoXmlReader::EndFieldValue()
{
    if (!m_fieldValues.empty())
        m_fieldValues.pop_back();
}

void CKvoXmlReader::Route(ISAXAttributes* attributes)
{
    std::string fromNode, fromField, toNode, toField;
    if (!NonEmpty(attributes, "fromNode", &fromNode) || !NonEmpty(attributes, "fromField", &fromField) ||
        !NonEmpty(attributes, "toNode", &toNode) || !NonEmpty(attributes, "toField", &toField)) {
        Say("Warning: ROUTE at line %d needs fromNode, fromField, toNode and toField; skipping", GetLineNumber());
        return;
    }
    m_loader->MakeRoute(Keep(fromNode), Keep(fromField), Keep(toNode), Keep(toField));
}

// ---------------------------------------------------------------------------
// Messages and strings

void CKvoXmlReader::Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    WriteToConsole(text.c_str());
}

HRESULT CKvoXmlReader::Stop(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    WriteToConsole(text.c_str());
    return E_FAIL;
}

CKvoString* CKvoXmlReader::NewText(std::string_view text)
{
    // Document texts hold no NUL: the copy is the whole view.
    return CKvoString::WithText(text.data(), text.size());
}

CKvoString* CKvoXmlReader::Keep(std::string_view text)
{
    m_kept.push_back(NewText(text));
    return m_kept.back();
}

CKvoString* CKvoXmlReader::TypeName(std::string_view name)
{
    std::string key(name);
    auto found = m_typeNames.find(key);
    if (found != m_typeNames.end())
        return found->second;
    CKvoString* text = Keep(key);
    m_typeNames.emplace(std::move(key), text);
    return text;
}

void CKvoXmlReader::ReleaseKept()
{
    for (CKvoString* s : m_kept)
        s->UnRef();
    m_kept.clear();
    m_typeNames.clear();
}

// ---------------------------------------------------------------------------
// The SAX handlers

HRESULT CKvoXmlReader::ContentHandler::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_ISAXLexicalHandler) {
        *object = static_cast<ISAXLexicalHandler*>(&reader->m_lexical);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CKvoXmlReader::LexicalHandler::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_ISAXLexicalHandler) {
        *object = static_cast<ISAXLexicalHandler*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CKvoXmlReader::ErrorHandler::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_ISAXLexicalHandler) {
        *object = static_cast<ISAXLexicalHandler*>(&reader->m_lexical);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CKvoXmlReader::ContentHandler::putDocumentLocator(ISAXLocator* locator)
{
    if (locator)
        reader->m_locator = locator;
    else if (reader->m_locator) {
        // The last line stays known for the messages after the parse.
        reader->GetLineNumber();
        reader->m_locator = nullptr;
    }
    return S_OK;
}

template <class Callback>
HRESULT CKvoXmlReader::Guarded(CKvoXmlReader* reader, Callback callback)
{
    try {
        return callback();
    } catch (const CKvoError& error) {
        reader->Say("%s", error.GetText());
    } catch (const std::bad_alloc&) {
        reader->Say("%s", "Out of memory");
    }
    return E_FAIL;
}

HRESULT CKvoXmlReader::ContentHandler::startElement(const char* ns, int nsLength, const char* localName,
                                                    int localNameLength, const char* qName, int qNameLength,
                                                    ISAXAttributes* attributes)
{
    if (reader->m_elements.size() >= static_cast<std::size_t>(kKvoMaxNesting))
        return reader->Stop("XML parse error at line %d: elements nest deeper than %d levels", reader->GetLineNumber(),
                            kKvoMaxNesting);
    return Guarded(reader, [&] {
        return StartGuarded(ns, nsLength, localName, localNameLength, qName, qNameLength, attributes);
    });
}

HRESULT CKvoXmlReader::ContentHandler::StartGuarded(const char*, int, const char* localName, int localNameLength,
                                                    const char*, int, ISAXAttributes* attributes)
{
    std::string_view name(localName ? localName : "",
                          localNameLength > 0 ? static_cast<std::size_t>(localNameLength) : 0);
    ElementName* known = nullptr;
    if (localName && reader->m_names) {
        ElementName** found = reader->m_names->elements.Find(localName, nullptr);
        known = found ? *found : nullptr;
        if (!known) {
            known = &reader->m_names->elementNames.emplace_back();
            reader->m_names->elements.Add(localName, nullptr) = known;
            known->text = localName;
            known->scene = static_cast<unsigned char>(SceneElementOf(name));
            known->fileElement = IsFileElement(name);
            known->script = name == "Script";
            known->shader = name == "ShaderProgram";
        }
    }
    ElementKind kind = ElementKind::Ignored;
    HRESULT hr = reader->StartElement(name, known, attributes, &kind);
    if (SUCCEEDED(hr))
        reader->m_elements.push_back(kind);
    return hr;
}

HRESULT CKvoXmlReader::ContentHandler::endElement(const char* ns, int nsLength, const char* localName,
                                                  int localNameLength, const char* qName, int qNameLength)
{
    return Guarded(reader,
                   [&] { return EndGuarded(ns, nsLength, localName, localNameLength, qName, qNameLength); });
}

HRESULT CKvoXmlReader::ContentHandler::EndGuarded(const char*, int, const char* localName, int localNameLength,
                                                  const char*, int)
{
    if (reader->m_elements.empty())
        return S_OK;
    std::string_view name(localName ? localName : "",
                          localNameLength > 0 ? static_cast<std::size_t>(localNameLength) : 0);
    ElementKind kind = reader->m_elements.back();
    reader->m_elements.pop_back();
    HRESULT hr = S_OK;
    reader->EndElement(name, kind, &hr);
    return hr;
}

HRESULT CKvoXmlReader::ContentHandler::characters(const char* text, int length)
{
    // Only the text of CDATA sections is kept (the source of Scripts and shaders).
    if (reader->m_inCdata && text && length > 0)
        reader->m_cdata.append(text, static_cast<std::size_t>(length));
    return S_OK;
}

HRESULT CKvoXmlReader::LexicalHandler::startCDATA()
{
    reader->m_inCdata = true;
    reader->m_cdata.clear();
    return S_OK;
}

HRESULT CKvoXmlReader::LexicalHandler::endCDATA()
{
    return Guarded(reader, [&] { return EndCdataGuarded(); });
}

HRESULT CKvoXmlReader::LexicalHandler::EndCdataGuarded()
{
    reader->m_inCdata = false;
    if (!reader->InScriptOrShader())
        return S_OK;
    CKvoAttributeSymbol* url = reader->m_loader->LookupAttribute("url");
    if (url && XmlTypeOf(url) == eMFString) {
        auto* array = new CKvoArray<CKvoString*>();
        auto* source = new CKvoString(reader->m_cdata.c_str());
        array->push_back(source);
        source->UnRef();
        reader->Hold(array);
        reader->m_loader->SetValue(url, &reader->m_held);
    }
    reader->m_cdata.clear();
    return S_OK;
}

HRESULT CKvoXmlReader::ErrorHandler::error(ISAXLocator* locator, const char* message, HRESULT)
{
    int line = 0;
    if (locator)
        locator->getLineNumber(&line);
    reader->Say("XML parse error at line %d: %.2047s", line, message ? message : "");
    return S_OK;
}

HRESULT CKvoXmlReader::ErrorHandler::fatalError(ISAXLocator* locator, const char* message, HRESULT code)
{
    return error(locator, message, code);
}

HRESULT CKvoXmlReader::ErrorHandler::ignorableWarning(ISAXLocator* locator, const char* message, HRESULT)
{
    int line = 0;
    if (locator)
        locator->getLineNumber(&line);
    reader->Say("XML parse warning at line %d: %.2047s", line, message ? message : "");
    return S_OK;
}
