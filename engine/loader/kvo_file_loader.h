// The entry point through which a world becomes a scene. One loader exists
// per load: the readers call its node-building operations in document order,
// it checks them against the class symbols and records what is valid into
// the code stream of the current scope (the top-level scene symbol or the
// PROTO being declared). "#Browser", the scope that holds the standard node
// types, is shared by all loaders of the process.
#pragma once

#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_refobject.h"
#include "engine/loader/kvo_symbols.h"

class cApplication;
class CKvoFileLoader;
class CKvoScene;
class CKvoSceneReader;
class CKvoString;

// What keeps a loader alive: its load while it runs, each scene made from
// it, each PROTO instance, Script and ShaderProgram made from its classes,
// an asset that holds its scene symbol (a cached EXTERNPROTO file), each
// EXTERNPROTO of another loader resolved by one of its declarations, and a
// queued request for one of its EXTERNPROTO files. Those hold a reference;
// the last one released deletes the loader, on whatever thread it is.
class KVO_API CKvoLoaderLife : public CKvoRefObject {
public:
    explicit CKvoLoaderLife(CKvoFileLoader* loader) : m_loader(loader) {}
    ~CKvoLoaderLife() override;

private:
    // Null once the loader is gone another way (deleted by its owner, or
    // by UnloadAllClassSymbols); changed under the loaders' lock.
    CKvoFileLoader* m_loader;
    friend class CKvoFileLoader;
};

class KVO_API CKvoFileLoader : public CKvoAllocated {
public:
    CKvoFileLoader(cApplication* app, CKvoString* baseUrl, int console);
    virtual ~CKvoFileLoader();
    virtual void AddMetaData(CKvoString* key, CKvoString* value);
    // Writes one console line when there is an application and the console
    // flag is set.
    virtual void WriteToConsole(const char* text);

    // Loads a world file (decoded and inflated as needed, the encoding told by
    // its extension or its first 200 bytes) or a world text; 0 on success,
    // 1 on failure. The out parameters may be null and are set only on success.
    // A keeper given with a symbol receives a reference on the loader's life
    // (see LoadScene).
    static int LoadFile(const char* path, CKvoString* baseUrl, CKvoScene** scene, CKvoSceneSymbol** symbol,
                        cApplication* app, int console, CKvoRefObject** keeper = nullptr);
    static int LoadFile(CKvoString* text, CKvoString* baseUrl, CKvoScene** scene, CKvoSceneSymbol** symbol,
                        cApplication* app, int console, CKvoRefObject** keeper = nullptr);
    // The new scene, or null when the load failed.
    static CKvoScene* CreateScene(const char* path, CKvoString* baseUrl, cApplication* app, int console);
    static CKvoScene* CreateScene(CKvoString* text, CKvoString* baseUrl, cApplication* app, int console);
    // The scene symbol from which scenes are made, or null when the load failed.
    static CKvoSceneSymbol* LoadScene(const char* path, CKvoString* baseUrl, cApplication* app, int console);
    // The same, and *keeper receives a reference that keeps the symbol's
    // loader (the caller releases it). Without a keeper the loader of a
    // symbol handed out stays until UnloadAllClassSymbols.
    static CKvoSceneSymbol* LoadScene(const char* path, CKvoString* baseUrl, cApplication* app, int console,
                                      CKvoRefObject** keeper);
    // Files loaded from within a file load (EXTERNPROTO, Inline) nest on the
    // caller's thread at most this deep.
    static constexpr int kMaxNestedFiles = 16;
    // Why the file may not be loaded inside the file loads now running on
    // this thread ("loads itself", or nesting too deep); null when it may.
    static const char* RefusedNestedLoad(const char* path);
    // Run one reader on a path (fromFile) or a text.
    int LoadVRML97(const char* source, bool fromFile);
    int LoadXML(const char* source, bool fromFile);
    // While it lasts, a load on this thread of the file names it in its
    // messages by the name given: the URL of a copy fetched from the web.
    class KVO_API NameScope {
    public:
        NameScope(const char* file, const char* name);
        ~NameScope();
        NameScope(const NameScope&) = delete;
        NameScope& operator=(const NameScope&) = delete;

    private:
        std::string m_file, m_name;
        const NameScope* m_outer;
        friend class CKvoFileLoader;
    };
    // The name by which messages call the file: the innermost scope's name
    // for it, else the path itself.
    static std::string NameOfFile(const char* path);
    // Console lines the last outermost load on this thread wrote.
    static int GetLinesWritten();
    // The file named in console lines: the caller's path, never a temporary copy.
    void SetDisplayName(const char* name) { m_displayName = name ? name : ""; }
    const std::string& GetDisplayName() const { return m_displayName; }

    // A new empty scene symbol "#Scene" enclosed by "#Browser".
    static CKvoSceneSymbol* CreateNewTopLevelScene(cApplication* app);
    // The class-symbol table of "#Browser" (null before the first loader).
    static CKvoSymbolTable* GetClassSymbols();
    static CKvoProtoSymbol* GetGlobalNames();
    // Deletes "#Browser" and every loader that still exists, after the live
    // applications have released the nodes they keep (their global objects).
    // Scenes the host still holds must be released before.
    static void UnloadAllClassSymbols();
    // Keeps a loader alive until UnloadAllClassSymbols, whatever releases
    // its life: its own hold is never released.
    static void KeepLoader(CKvoFileLoader* loader);
    // The loaders that exist in the process.
    static std::size_t GetLoaderCount();
    // The loader's life (see CKvoLoaderLife); its symbols hand it to the
    // nodes they make.
    CKvoRefObject* GetLife() const { return m_life; }
    // Releases the loader's own hold on its life (once): from then on the
    // loader lasts as long as something made from it holds the life, and
    // goes at once when nothing does.
    static void ReleaseLoad(CKvoFileLoader* loader);

    CKvoSceneSymbol* GetSceneSymbol() const { return m_sceneSymbol; }
    cApplication* GetApplication() const { return m_app; }
    CKvoString* GetBaseUrl() const { return m_baseUrl; }
    void SetCurrentReader(CKvoSceneReader* reader) { m_reader = reader; }
    CKvoSceneReader* GetCurrentReader() const { return m_reader; }
    void SetEncodingType(eKvoX3DEncoding encoding) { m_encoding = encoding; }
    eKvoX3DEncoding GetEncodingType() const { return m_encoding; }
    // The text is static: it is not copied.
    void SetSpecificationVersion(const char* version) { m_specVersion = version; }
    const char* GetSpecificationVersion() const { return m_specVersion; }
    const std::vector<CKvoString*, CKvoAllocator<CKvoString*>>& GetMetaDataKeys() const { return m_metaKeys; }
    const std::vector<CKvoString*, CKvoAllocator<CKvoString*>>& GetMetaDataValues() const { return m_metaValues; }
    // Hands the file information to the scene symbol once a read succeeded.
    void FinishLoad();

    // Node building, called by the readers in document order.
    CKvoClassSymbol* BeginMakeNode(CKvoString* name);
    // The same with the class that LookupClassSymbol answers for the name in
    // the current scope, found by the caller.
    CKvoClassSymbol* BeginMakeNode(CKvoString* name, CKvoClassSymbol* symbol);
    void EndMakeNode();
    CKvoClassSymbol* BeginMakeScript();
    void EndMakeScript();
    CKvoClassSymbol* BeginMakeShader();
    void EndMakeShader();
    void DefNode(CKvoString* name);
    CKvoClassSymbol* UseNode(CKvoString* name);
    void NullNode();
    void SetValue(CKvoAttributeSymbol* attribute, void* value);
    // SetValue of an attribute that the caller knows to be the node being
    // built's own (the one its class finds for the attribute's member).
    void SetOwnValue(CKvoAttributeSymbol* attribute, void* value);
    void AppendNode(CKvoAttributeSymbol* attribute);
    CKvoAttributeSymbol* LookupAttribute(const char* name);
    void MakeRoute(CKvoString* fromNode, CKvoString* fromField, CKvoString* toNode, CKvoString* toField);
    void SetFieldAccess(eKvoClassMemberType kind) { m_fieldAccess = kind; }
    eKvoClassMemberType GetFieldAccess() const { return m_fieldAccess; }
    CKvoAttributeSymbol* AddField(eValueType type, CKvoString* name, void* value);
    CKvoAttributeSymbol* AddField(eValueType type, CKvoString* name, void* value, CKvoString* isName);
    void AddISField(eValueType type, CKvoString* name, CKvoString* isName);
    void AddEventIn(eValueType type, CKvoString* name);
    void AddEventOut(eValueType type, CKvoString* name);
    void AddISEventIn(eValueType type, CKvoString* name, CKvoString* isName);
    void AddISEventOut(eValueType type, CKvoString* name, CKvoString* isName);
    void AddIS(CKvoString* nodeField, CKvoString* protoField);
    void AddIS(CKvoAttributeSymbol* nodeAttribute, CKvoString* protoField);
    void AddIS(CKvoAttributeSymbol* nodeAttribute, CKvoAttributeSymbol* protoAttribute);

    // PROTO and EXTERNPROTO declarations.
    void BeginProtoDeclaration(CKvoString* name, int external);
    // urls: the EXTERNPROTO's url list (may be null).
    void EndProtoDeclaration(CKvoArray<CKvoString*>** urls);

    // Scope lookups of the current scope.
    void AddClassSymbol(CKvoClassSymbol* symbol);
    CKvoClassSymbol* LookupClassSymbol(const char* name);
    void AddNodeSymbol(CKvoNodeSymbol* symbol);
    // DEF names are visible in the scope that defined them only: a PROTO body
    // does not see the DEFs of the file around it.
    CKvoNodeSymbol* LookupNodeSymbol(const char* name);

    CKvoProtoSymbol* GetCurrentScope() const { return m_scope; }
    // The class of the node being built (null outside nodes and for an
    // unknown type): LookupAttribute answers from its attributes.
    CKvoClassSymbol* GetNodeClass() const { return Top(); }
    int GetSkipDepth() const { return m_skipDepth; }
    int GetClassStackDepth() const { return static_cast<int>(m_classStack.size()); }

protected:
    static void CreateClassSymbols(cApplication* app);
    static void InitClassSymbols(CKvoSymbolTable* table);
    static void AddClassSymbol(CKvoSymbolTable* table, const char* name, CKvoClass* cls, const char* containerField);
    void PushClass(CKvoClassSymbol* symbol, CKvoNodeSymbol* def = nullptr)
    {
        m_classStack.push_back(symbol);
        m_openDefs.push_back(def);
    }
    CKvoClassSymbol* PopClass();
    void DoAddIS(CKvoAttributeSymbol* nodeAttribute, CKvoAttributeSymbol* protoAttribute);
    // True when the top of the class stack can make nodes and nothing is skipped.
    bool CanBuild() const;
    // True when a node of the current scope is open; Top is the node being
    // built (null for an unknown type, and outside nodes).
    bool InNode() const
    {
        return m_classStack.size() > (m_scopeStates.empty() ? 0 : m_scopeStates.back().classDepth);
    }
    CKvoClassSymbol* Top() const { return InNode() ? m_classStack.back() : nullptr; }
    // True when the attribute is a member of the node being built.
    bool OfNodeBeingBuilt(const CKvoAttributeSymbol* attribute) const;
    ProtoBuilder* Stream() const { return m_scope->GetBuilder(); }
    // Formats a message with the current line where it has one and writes it.
    void Message(const char* format, ...);
    int LineNumber() const;
    // The target of field declarations: the shader, the script or the scope.
    CKvoRunTimeClassSymbol* FieldTarget() const;

    cApplication* m_app;
    int m_console;
    CKvoString* m_baseUrl;
    CKvoLoaderLife* m_life = nullptr;
    // Whether the life still names this loader (under the loaders' lock),
    // and whether the loader still holds its own reference on it.
    bool m_lifeAttached = false;
    bool m_ownHold = false;
    bool m_pinned = false;
    friend class CKvoLoaderLife;
    // Files the loader among the loaders of the process with a new life;
    // Unregister takes it out and parts it from its life.
    static void Register(CKvoFileLoader* loader);
    static void Unregister(CKvoFileLoader* loader);
    CKvoSceneSymbol* m_sceneSymbol;
    CKvoSceneReader* m_reader = nullptr;
    std::vector<CKvoClassSymbol*, CKvoAllocator<CKvoClassSymbol*>> m_classStack;
    CKvoNodeSymbol* m_pendingDef = nullptr;
    // What a PROTO declaration sets aside while it is read.
    struct ScopeState {
        std::size_t classDepth;
        int skipDepth;
        CKvoRunTimeClassSymbol* script;
        CKvoRunTimeClassSymbol* shader;
        std::size_t outerScripts;
        std::size_t outerShaders;
    };
    std::vector<ScopeState, CKvoAllocator<ScopeState>> m_scopeStates;
    // The DEF name of each node begun and not yet ended (null when it has
    // none), beside the class stack.
    std::vector<CKvoNodeSymbol*, CKvoAllocator<CKvoNodeSymbol*>> m_openDefs;
    CKvoProtoSymbol* m_scope;
    CKvoRunTimeClassSymbol* m_script = nullptr;
    CKvoRunTimeClassSymbol* m_shader = nullptr;
    // The Scripts and ShaderPrograms around the current one: a Script in a
    // field of another Script gives the outer one back at its end.
    std::vector<CKvoRunTimeClassSymbol*, CKvoAllocator<CKvoRunTimeClassSymbol*>> m_outerScripts;
    std::vector<CKvoRunTimeClassSymbol*, CKvoAllocator<CKvoRunTimeClassSymbol*>> m_outerShaders;
    int m_skipDepth = 0;
    eKvoClassMemberType m_fieldAccess = eKvoField;
    eKvoX3DEncoding m_encoding = eKvoEncodingUnknown;
    const char* m_specVersion = nullptr;
    std::vector<CKvoString*, CKvoAllocator<CKvoString*>> m_metaKeys;
    std::vector<CKvoString*, CKvoAllocator<CKvoString*>> m_metaValues;
    std::string m_displayName;
};
