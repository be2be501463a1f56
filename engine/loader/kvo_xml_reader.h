// The X3D XML reader: platform/xml's SAX2 reader parses the document, and the
// reader's content, lexical and error handlers turn its elements into the
// loader's node-building operations, the same ones the classic parser drives.
// Attribute texts become field values by the XML encoding's token rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/kvo_class.h"
#include "engine/core/kvo_image.h"
#include "engine/loader/kvo_scene_reader.h"
#include "platform/xml/saxreader.h"

class CKvoAttributeSymbol;
class CKvoClassSymbol;
class CKvoField;
class CKvoRefObject;
class CKvoString;
template <class T>
class CKvoArray;

class KVO_API CKvoXmlReader : public CKvoSceneReader {
public:
    // Sets the loader's encoding to X3D XML and its specification version to "3.0".
    explicit CKvoXmlReader(CKvoFileLoader* loader);
    ~CKvoXmlReader() override;

    // A path or file: URL (fromFile) or the document text; 0 on success, 1 on failure.
    int Load(const char* source, bool fromFile) override;
    // The line of the document being read (1-based), or the last one seen.
    int GetLineNumber() override;

    // The value of a field of that type read from an attribute text: the
    // address of a single value or of the array pointer, valid until the next
    // call; null for node types, MFImage and a malformed SFImage.
    void* ParseValue(eValueType type, const char* text, std::size_t length);

    // The element operations, called from the dispatch of startElement and
    // endElement; a failure result stops the parse.
    HRESULT StartProtoDeclare(ISAXAttributes* attributes, bool external);
    void EndProtoDeclare(bool external);
    HRESULT StartProtoInstance(ISAXAttributes* attributes);
    HRESULT EndProtoInstance();
    HRESULT Connect(ISAXAttributes* attributes);
    HRESULT StartFieldDeclaration(ISAXAttributes* attributes);
    void EndFieldDeclaration();
    HRESULT StartFieldValue(ISAXAttributes* attributes);
    void EndFieldValue();
    void Route(ISAXAttributes* attributes);
    HRESULT StartNode(std::string_view name, ISAXAttributes* attributes, bool isProtoInstance);
    HRESULT EndNode(std::string_view name, bool isProtoInstance);

private:
    // What is known of one element name of the document being parsed.
    struct ElementName;
    // What an open node element is.
    // Declaration and ExternDeclaration mark the start of a PROTO declaration:
    // nodes inside it have no parent outside it.
    enum class NodeKind { Node, Script, Shader, ProtoInstance, Declaration, ExternDeclaration };
    // What the start of each open element did, so that its end undoes it.
    enum class ElementKind : unsigned char {
        Ignored, Root, Head, Scene, Include, ProtoDeclare, ExternProtoDeclare, ProtoInstance, ProtoInterface,
        Field, FieldValue, IS, Node
    };
    struct NodeEntry {
        // The node's class (null for an unknown type or a failed USE).
        CKvoClassSymbol* cls;
        // The parent's member that receives the node (null when unresolved).
        CKvoAttributeSymbol* member;
        NodeKind kind;
        bool use;
        // The class is a standard node type: its fields and container field
        // stay as they are for the whole load.
        bool standard = false;
        // The member is known to be the parent's own.
        bool memberOwn = false;
        // The element's name entry, for a node of a standard class (else null).
        ElementName* known = nullptr;
    };
    struct FieldValueEntry {
        std::string name;
        CKvoAttributeSymbol* member;
        // The node-stack depth at which the fieldValue opened.
        std::size_t depth;
    };
    struct FieldDeclaration {
        std::string name;
        int type = -1;
        int access = -1;
        // A copy of the parsed default value (null when none).
        CKvoField* value = nullptr;
        bool nodeEnded = false;
        std::size_t depth = 0;
    };
    // Documents open through INCLUDE, the outer one first.
    struct Document {
        std::string path;
        std::string folder;
    };

    // The three SAX handlers, parts of the reader; their reference counts do nothing.
    struct ContentHandler : ISAXContentHandler {
        CKvoXmlReader* reader = nullptr;
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT putDocumentLocator(ISAXLocator* locator) override;
        HRESULT startDocument() override { return S_OK; }
        HRESULT endDocument() override { return S_OK; }
        HRESULT startPrefixMapping(const char*, int, const char*, int) override { return S_OK; }
        HRESULT endPrefixMapping(const char*, int) override { return S_OK; }
        HRESULT startElement(const char* uri, int uriLength, const char* localName, int localNameLength,
                             const char* qName, int qNameLength, ISAXAttributes* attributes) override;
        HRESULT endElement(const char* uri, int uriLength, const char* localName, int localNameLength,
                           const char* qName, int qNameLength) override;
        HRESULT StartGuarded(const char* uri, int uriLength, const char* localName, int localNameLength,
                             const char* qName, int qNameLength, ISAXAttributes* attributes);
        HRESULT EndGuarded(const char* uri, int uriLength, const char* localName, int localNameLength,
                           const char* qName, int qNameLength);
        HRESULT characters(const char* text, int length) override;
        HRESULT ignorableWhitespace(const char*, int) override { return S_OK; }
        HRESULT processingInstruction(const char*, int, const char*, int) override { return S_OK; }
        HRESULT skippedEntity(const char*, int) override { return S_OK; }
    };
    struct LexicalHandler : ISAXLexicalHandler {
        CKvoXmlReader* reader = nullptr;
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT startDTD(const char*, int, const char*, int, const char*, int) override { return S_OK; }
        HRESULT endDTD() override { return S_OK; }
        HRESULT startCDATA() override;
        HRESULT endCDATA() override;
        HRESULT EndCdataGuarded();
        HRESULT comment(const char*, int) override { return S_OK; }
    };
    struct ErrorHandler : ISAXErrorHandler {
        CKvoXmlReader* reader = nullptr;
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT error(ISAXLocator* locator, const char* message, HRESULT code) override;
        HRESULT fatalError(ISAXLocator* locator, const char* message, HRESULT code) override;
        HRESULT ignorableWarning(ISAXLocator* locator, const char* message, HRESULT code) override;
    };

    // What an attribute name of a node element is for.
    enum class AttributeRole : unsigned char { Field, Def, Use, ContainerField };
    // Answers about the names of one parse, kept by the names' addresses.
    struct NameCache;

    HRESULT StartElement(std::string_view name, ElementName* known, ISAXAttributes* attributes,
                         ElementKind* kind);
    // StartNode with what is known of the element's name (null: nothing).
    HRESULT StartNode(std::string_view name, ElementName* known, ISAXAttributes* attributes, bool isProtoInstance);
    void EndElement(std::string_view name, ElementKind kind, HRESULT* result);
    HRESULT Include(ISAXAttributes* attributes);
    // The role of an attribute by its local name (NUL-terminated).
    static AttributeRole RoleOfAttribute(const char* name);
    // Makes the node of an element: USE, DEF, the begin operation, the
    // container member in the parent and the attribute fields. known: the
    // element's name entry (null for a ProtoInstance).
    NodeEntry OpenNode(std::string_view name, ElementName* known, ISAXAttributes* attributes,
                       const NodeEntry* parent, bool isProtoInstance);
    // containerField: the element's attribute (empty when it has none).
    // own: the member is known to be the parent's own (see FieldOf).
    CKvoAttributeSymbol* ContainerMember(const NodeEntry& parent, const NodeEntry& child,
                                         std::string_view containerField, bool* own);
    // The node's own field attributes gathered by OpenNode, in document order.
    void SetAttributeFields(const NodeEntry& entry, bool isProtoInstance);
    // LookupAttribute of the node being built, answered from the parse's
    // names for the standard node types.
    // name: the attribute's interned local name (NUL-terminated).
    // own: the field is known to be the node's own (SetOwnValue may take it).
    // type: the field's value type (eNoValueType when there is none).
    CKvoAttributeSymbol* FieldOf(const NodeEntry& entry, const char* name, bool* own, eValueType* type);
    // True when the end tag's name is the text of the node's class.
    bool EndTagMatches(const NodeEntry& entry, std::string_view name);
    void PushNode(const NodeEntry& entry) { m_nodes.push_back(entry); }
    void PopNode() { m_nodes.pop_back(); }
    NodeEntry* TopNode() { return m_nodes.empty() ? nullptr : &m_nodes.back(); }
    // True when the innermost open node is a Script or ShaderProgram being built.
    bool InScriptOrShader() const;

    // Runs a callback of the parse: what it throws (a load bound, exhausted
    // memory) becomes the message and stops the parse there, for no
    // exception may pass through the parser below.
    template <class Callback>
    static HRESULT Guarded(CKvoXmlReader* reader, Callback callback);
    // Formats and writes one console line.
    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the message and answers the failure that stops the parse.
    HRESULT Stop(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A new string of the text, owned by the caller (count 1).
    CKvoString* NewText(std::string_view text);
    // A new string of the text, kept until the load ends.
    CKvoString* Keep(std::string_view text);
    // The string of a node type name, made once per name and load.
    CKvoString* TypeName(std::string_view name);
    void ReleaseKept();

    // Value building.
    void Hold(CKvoRefObject* built);
    CKvoArray<CKvoString*>* ReadStrings(const char* text, std::size_t length);

    ContentHandler m_content;
    LexicalHandler m_lexical;
    ErrorHandler m_errorHandler;
    ISAXLocator* m_locator = nullptr;
    int m_lastLine = 0;

    bool m_rootSeen = false;
    bool m_inHead = false;
    bool m_headChecked = false;
    bool m_sceneStarted = false;
    bool m_inProtoInterface = false;
    bool m_inIS = false;
    bool m_inUse = false;
    int m_includeDepth = 0;
    int m_loadDepth = 0;
    std::vector<Document> m_documents;
    std::vector<ElementKind> m_elements;

    bool m_inCdata = false;
    std::string m_cdata;

    std::vector<NodeEntry> m_nodes;
    // The field attributes of the element being opened (views into its
    // attributes, valid during its start callback).
    struct FieldAttribute {
        // Interned and NUL-terminated.
        const char* name;
        std::string_view value;
    };
    std::vector<FieldAttribute> m_fieldAttributes;
    // The names of the parse under way (each INCLUDE parses with its own).
    NameCache* m_names = nullptr;
    // Moves on whenever the reader's own calls may have added class symbols
    // (Scripts, shaders, PROTO declarations, included documents): class
    // lookups kept from before are asked again.
    unsigned m_classEpoch = 0;
    std::vector<FieldValueEntry> m_fieldValues;
    std::vector<CKvoArray<CKvoString*>*> m_urls;
    std::vector<FieldDeclaration> m_declarations;

    // Single values, read by the loader during its call.
    union {
        bool b;
        int i;
        float f[4];
        double d;
        CKvoString* s;
    } m_single{};
    // The SFString made last, released when the next one is made.
    CKvoString* m_string = nullptr;
    sKvoImage m_image;
    // The array built last, released when the next one is built.
    CKvoRefObject* m_held = nullptr;
    std::vector<float> m_floats;
    std::vector<double> m_doubles;
    std::vector<int> m_ints;
    std::vector<CKvoString*> m_kept;
    std::unordered_map<std::string, CKvoString*> m_typeNames;
};
