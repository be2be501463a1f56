// The symbols of the scene loader: attribute symbols name members, node
// symbols DEF names, class symbols node types; PROTO symbols are scopes whose
// class and node tables chain outward to "#Browser", and like the script and
// shader class symbols they own a class record made at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_critical_section.h"
#include "engine/host/kvo_url_object.h"
#include "engine/loader/kvo_symbol_table.h"

class cApplication;
class CKvoField;
class CKvoNode;
class CKvoObject;
class CKvoProto;
class CKvoScene;
class CKvoRefObject;
class ProtoBuilder;

// File encodings of a scene: the classic text encoding (VRML97 and X3D
// classic) and X3D XML.
enum eKvoX3DEncoding : std::int32_t {
    eKvoEncodingUnknown = -1,
    eKvoEncodingClassic = 3,
    eKvoEncodingXML = 4
};

class KVO_API CKvoAttributeSymbol : public CKvoSymbol {
public:
    // Takes ownership of the default value (may be null).
    CKvoAttributeSymbol(CKvoString* name, CKvoClassMember* member, CKvoField* value = nullptr);
    ~CKvoAttributeSymbol() override;

    CKvoClassMember* GetMember() const { return m_member; }
    CKvoField* GetValue() const { return m_value; }
    // Replaces the default value, taking ownership of the new one.
    void SetValue(CKvoField* value);

private:
    CKvoClassMember* m_member;
    CKvoField* m_value;
};

// An ordered list of attribute symbols; it owns them.
class KVO_API CKvoAttributeList {
public:
    CKvoAttributeList() = default;
    ~CKvoAttributeList();
    CKvoAttributeList(const CKvoAttributeList&) = delete;
    CKvoAttributeList& operator=(const CKvoAttributeList&) = delete;

    int Add(CKvoAttributeSymbol* symbol);
    CKvoAttributeSymbol* Find(const char* name) const;
    CKvoAttributeSymbol* Find(const CKvoClassMember* member) const;
    CKvoAttributeSymbol* Find(const char* name, int kindMask) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CKvoAttributeSymbol* Get(int i) const { return m_items[static_cast<std::size_t>(i)]; }

private:
    std::vector<CKvoAttributeSymbol*, CKvoAllocator<CKvoAttributeSymbol*>> m_items;
    // A hash of each item's name, side by side: a lookup by name compares
    // these and reads the text only of an item whose hash matches, instead
    // of following every item to its name (a node type has dozens).
    std::vector<std::uint64_t, CKvoAllocator<std::uint64_t>> m_keys;
    // An open-addressed index of the items by key (-1 for a free slot, at
    // most half the slots taken), so that a lookup looks at the few items
    // whose key lands near its own instead of at every key of the list.
    // Items are only ever added, in order, and a probe from a key's slot
    // meets the items of that key in the order they were added: the first
    // match is the one a scan in order finds.
    std::vector<std::int32_t, CKvoAllocator<std::int32_t>> m_slots;
    void Index(std::size_t item);
    CKvoAttributeSymbol* Probe(const char* name, int kindMask, bool anyKind) const;
    // The slot where a probe for the key starts.
    std::size_t SlotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>(key ^ (key >> 32)) & (m_slots.size() - 1);
    }
};

class CKvoClassSymbol;

class KVO_API CKvoNodeSymbol : public CKvoSymbol {
public:
    explicit CKvoNodeSymbol(CKvoString* name) : CKvoSymbol(name) {}

    CKvoClassSymbol* GetClassSymbol() const { return m_classSymbol; }
    void SetClassSymbol(CKvoClassSymbol* symbol) { m_classSymbol = symbol; }
    int GetDefIndex() const { return m_defIndex; }
    void SetDefIndex(int index) { m_defIndex = index; }

private:
    // Every DEF name of a world has a symbol: with no unused word it takes
    // a 32-byte block, not a 48-byte one.
    CKvoClassSymbol* m_classSymbol = nullptr;
    int m_defIndex = -1;
};

class KVO_API CKvoClassSymbol : public CKvoSymbol {
public:
    CKvoClassSymbol(CKvoString* name, CKvoClass* cls);
    ~CKvoClassSymbol() override;

    // Prepares an object just created by the symbol's own run-time class;
    // the standard classes have nothing to prepare.
    virtual void Instantiate(CKvoObject* object);
    virtual int AddAttribute(const char* name, CKvoClassMember* member);
    virtual CKvoAttributeSymbol* FindAttributeByMember(const CKvoClassMember* member);
    virtual CKvoAttributeSymbol* FindAttribute(const char* name, int kindMask);
    virtual CKvoAttributeSymbol* FindAttribute(const char* name);
    virtual CKvoClass* GetClass() { return m_class; }
    virtual CKvoAttributeList* GetAttributes() { return &m_attributes; }
    virtual void SetDefaultContainerField(CKvoString* name);
    virtual CKvoString* GetDefaultContainerField() { return m_containerField; }

    // True when nodes of the class can be made.
    bool CanCreate() const { return m_class && m_class->GetCreateObject(); }

protected:
    CKvoClass* m_class;
    CKvoAttributeList m_attributes;
    CKvoString* m_containerField;
};

// A class symbol that owns a class record made at run time, whose member
// table grows as fields are declared on the symbol.
class KVO_API CKvoRunTimeClassSymbol : public CKvoClassSymbol {
public:
    CKvoRunTimeClassSymbol(CKvoString* name, KvoCreateFunction create, CKvoClass* base);
    ~CKvoRunTimeClassSymbol() override;

    // A new member {name, type, kind, next index} with its attribute symbol
    // (default made from the value when one is given).
    virtual CKvoAttributeSymbol* AddField(CKvoString* name, eValueType type, eKvoClassMemberType kind, void* value);
    // Appends the members declared since the last call to the class record.
    virtual void CompleteClass();

    int GetDeclaredCount() const { return m_declared; }

    // What keeps the loader that made the symbol (CKvoFileLoader::GetLife):
    // every node made from the symbol holds it, so that the symbol lasts as
    // long as the nodes that use its class. Null for symbols of no loader.
    void SetLife(CKvoRefObject* life) { m_life = life; }
    CKvoRefObject* GetLife() const { return m_life; }

protected:
    // Gives a Script or ShaderProgram node made by this class its class,
    // field room, eventOut entries and declared defaults.
    void InstantiateRunTimeNode(CKvoObject* object);

    // Copies the base record's members into the run-time record, one
    // attribute symbol for each (scripts and shaders keep their node's fields).
    void InheritBaseMembers(CKvoClass* base);

    int m_declared = 0;
    CKvoRefObject* m_life = nullptr;
    CKvoClass m_ownClass;
    std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>> m_memberTable;
    // Members made here, freed with the symbol.
    std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>> m_ownMembers;
};

// The run-time class of one Script of a file: derived from the Script
// record, holding the Script members and the fields the file declares.
class KVO_API CKvoScriptClassSymbol : public CKvoRunTimeClassSymbol {
public:
    explicit CKvoScriptClassSymbol(CKvoString* name);
    void Instantiate(CKvoObject* object) override;
};

// The run-time class of one ShaderProgram of a file; its nodes go to the
// "programs" field of their parent by default.
class KVO_API CKvoShaderClassSymbol : public CKvoRunTimeClassSymbol {
public:
    explicit CKvoShaderClassSymbol(CKvoString* name);
    void Instantiate(CKvoObject* object) override;
};

// An EXTERNPROTO declaration loads its file through its url-object part.
class KVO_API CKvoProtoSymbol : public CKvoRunTimeClassSymbol, public CKvoUrlObject {
public:
    CKvoProtoSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing, int external);
    ~CKvoProtoSymbol() override;

    void Instantiate(CKvoObject* object) override;
    CKvoAttributeSymbol* FindAttribute(const char* name, int kindMask) override;
    CKvoAttributeSymbol* FindAttribute(const char* name) override;

    virtual void AddClassSymbol(CKvoClassSymbol* symbol);
    virtual void AddNodeSymbol(CKvoNodeSymbol* symbol);
    virtual CKvoClassSymbol* LookupClassSymbol(const char* name);
    virtual CKvoNodeSymbol* LookupNodeSymbol(const char* name);
    virtual CKvoSymbolTable* GetClassSymbols() { return &m_classTable; }
    virtual CKvoSymbolTable* GetNodeSymbols() { return &m_nodeTable; }

    ProtoBuilder* GetBuilder() const { return m_builder; }
    CKvoProtoSymbol* GetEnclosing() const { return m_enclosing; }
    bool IsExternal() const { return m_external != 0; }
    cApplication* GetApplication() const { return m_app; }
    CKvoProtoSymbol* GetResolved() const { return m_resolved; }

    // Resolves an EXTERNPROTO with a scene symbol read from its file: the
    // PROTO named after the '#' of the url, else by the declaration's own name.
    // Waiting instances receive their bodies. Answers true when found.
    bool Resolve(CKvoProtoSymbol* loaded, const char* url, CKvoString* baseUrl);
    // Keeps the url list (with a reference) and the base URL of an
    // EXTERNPROTO declaration and loads its file.
    void StartLoading(CKvoArray<CKvoString*>* urls, CKvoString* baseUrl);
    CKvoArray<CKvoString*>* GetUrls() { return GetUrl(); }
    CKvoString* GetUrlBase() { return GetBaseUrl(); }
    // The declaration's file has been read: LoadScene on it and resolve.
    // The answer holds the loaded scene symbol; null when nothing resolved.
    CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) override;
    // A file read before: resolve with its scene symbol.
    void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) override;
    // No url of an EXTERNPROTO could be had: its waiting instances stay
    // empty and are let go.
    void HandleUrlFailed(CKvoString* url) override;
    // A queued request for the declaration's file keeps its loader.
    CKvoRefObject* GetRequestKeeper() override { return m_life; }
    // The member of this declaration with the same name as the other one.
    CKvoClassMember* MapMember(const CKvoClassMember* member);
    // "<file>:<line>: " of the declaration (the file named as its loader
    // names it: a web world by its URL), put before the lines that loading
    // the declaration's file writes; empty for a world read from a text.
    void SetDeclaredAt(const std::string& where) { m_declaredAt = where; }

    // Replays a code stream into an instance and gives it its defaults.
    void ReplayInto(CKvoProto* instance, ProtoBuilder* stream, CKvoProtoSymbol* defining);

protected:
    // For scopes whose instances are of a class derived from CKvoProto.
    CKvoProtoSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing, int external,
                    KvoCreateFunction create, CKvoClass* base);

    CKvoCriticalSection m_lock;
    CKvoSymbolTable m_classTable;
    CKvoSymbolTable m_nodeTable;
    CKvoProtoSymbol* m_enclosing;
    CKvoProtoSymbol* m_resolved = nullptr;
    ProtoBuilder* m_builder = nullptr;
    ProtoBuilder* m_resolvedBuilder = nullptr;
    int m_external;
    cApplication* m_app;
    std::vector<CKvoProto*, CKvoAllocator<CKvoProto*>> m_waiting;
    // Set once the EXTERNPROTO's load ended without a body: instances made
    // later stay empty instead of waiting (a waiting instance keeps the
    // loader, which keeps the list).
    bool m_loadEnded = false;
    // The loader of the resolved declaration, held while this one uses it.
    CKvoRefObject* m_resolvedLife = nullptr;
    std::string m_declaredAt;
    // Writes a console line after the declaration's place.
    void Say(const std::string& text);
    // Ends the load without a body (see m_loadEnded).
    void EndWaiting();
    // Node symbols hidden by a later DEF of their name.
    std::vector<CKvoSymbol*, CKvoAllocator<CKvoSymbol*>> m_hidden;
};

class KVO_API CKvoSceneSymbol : public CKvoProtoSymbol {
public:
    CKvoSceneSymbol(cApplication* app, CKvoString* name, CKvoProtoSymbol* enclosing);
    ~CKvoSceneSymbol() override;

    virtual void AddMetaData(CKvoString* key, CKvoString* value);
    // Makes the scene: one replay of the top-level stream, then the file
    // information. The caller owns the scene.
    CKvoScene* CreateScene(cApplication* app, CKvoString* baseUrl);

    void SetEncodingType(eKvoX3DEncoding encoding) { m_encoding = encoding; }
    eKvoX3DEncoding GetEncodingType() const { return m_encoding; }
    // Keeps its own copy of the text.
    void SetSpecificationVersion(const char* version);
    const char* GetSpecificationVersion() const { return m_version; }

private:
    eKvoX3DEncoding m_encoding = eKvoEncodingUnknown;
    char* m_version = nullptr;
    std::vector<CKvoString*, CKvoAllocator<CKvoString*>> m_metaKeys;
    std::vector<CKvoString*, CKvoAllocator<CKvoString*>> m_metaValues;
};
