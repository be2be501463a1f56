// The browser services: the one place through which a script's Browser
// object or an outside client asks the player for its name and version,
// loads or replaces worlds, makes nodes and routes, navigates and reads
// status. Each operation forwards to the application, its world and viewer,
// the file manager's URL loading or the scene loader. Each Script node has
// its own browser (the script is its containing node); the application has
// one for the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kvo_object.h"
#include "engine/core/kvo_refobject.h"

class cApplication;
class CKvoAsset;
struct CKvoClassMember;
class CKvoExecutionContext;
class CKvoNode;
class CKvoProto;
class CKvoRoute;
class CKvoSAINode;
class CKvoSAINodeEventSink;
class CKvoSAIScene;
class CKvoScene;
class CKvoScript;
class CKvoString;
template <class T>
class CKvoArray;

enum eKvoBrowserEvent : int { eKvoBrowserWorldLoaded = 0 };
enum eKvoBrowserNavAxis : int { eKvoBrowserNavX = 0, eKvoBrowserNavY = 1, eKvoBrowserNavZ = 2 };

using KvoBrowserEventCallback = void (*)(eKvoBrowserEvent event, void* userData);
using KvoBrowserLoadCallback = CKvoAsset* (*)(CKvoString* url, CKvoString* localFile, void* userData);

// Where a blocking load publishes its scene: shared by the waiting caller
// and the request, so that either may go first. scene is null while the
// load runs, the failure marker (-1) when it failed.
struct KVO_API sKvoBrowserResult : public CKvoRefObject {
    CKvoScene* scene = nullptr;
    ~sKvoBrowserResult() override;
};
inline CKvoScene* const kKvoBrowserLoadFailed = reinterpret_cast<CKvoScene*>(static_cast<std::intptr_t>(-1));

class KVO_API CKvoBrowser : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoBrowser)

public:
    explicit CKvoBrowser(cApplication* app);
    ~CKvoBrowser() override;

    // Loads the first loadable url and replaces the world with it.
    virtual void loadUrl(CKvoArray<CKvoString*>* urls, KvoBrowserLoadCallback callback, void* data);

protected:
    // The common load: into a node's input event (node and event), into a
    // result (result), or as the new world (replace).
    virtual void loadUrl(CKvoArray<CKvoString*>* urls, CKvoNode* node, const char* event, sKvoBrowserResult* result,
                         bool replace, KvoBrowserLoadCallback callback, void* data);
    // A requested file has arrived (network thread).
    virtual void handleUrlLoaded(CKvoString* url, CKvoString* file, const char* baseUrl, CKvoNode* node,
                                 CKvoClassMember* member, sKvoBrowserResult* result, bool replace,
                                 KvoBrowserLoadCallback callback, void* data);
    // The scene or proto instance the containing script lives in (the
    // world's scene for the host's browser).
    virtual CKvoProto* getProtoContext();
    virtual void CallEventCallbacks(eKvoBrowserEvent event);

public:
    // Blocks until the load is reported, at most kLoadWait seconds; null
    // for a failed or timed-out load. Not on the network thread.
    virtual CKvoSAIScene* createVrmlFromUrl(CKvoArray<CKvoString*>* urls, CKvoSAINodeEventSink* sink);
    // Loads the file's root nodes into the node's input event (the name
    // or its "set_" form); nothing happens when the node has neither.
    virtual void createVrmlFromUrl(CKvoArray<CKvoString*>* urls, CKvoNode* node, const char* event,
                                   KvoBrowserLoadCallback callback, void* data);
    // The text's scene (X3D XML when it starts with "<" after blanks), or
    // null when it does not parse.
    virtual CKvoSAIScene* createVrmlFromString(CKvoString* text, CKvoSAINodeEventSink* sink);
    virtual void replaceWorld(CKvoSAIScene* scene);
    virtual const char* getName();
    virtual const char* getVersion();
    virtual float getCurrentFrameRate();
    virtual float getCurrentSpeed();
    virtual void setDescription(const char* text);
    virtual void print(const char* text);
    virtual CKvoNode* getNode(const char* name);
    // A new node (owned by the caller) of the X3D type, or null.
    virtual CKvoNode* createNode(const char* type);
    virtual CKvoRoute* addRoute(CKvoNode* from, const char* fromEvent, CKvoNode* to, const char* toEvent);
    virtual void deleteRoute(CKvoNode* from, const char* fromEvent, CKvoNode* to, const char* toEvent);
    virtual CKvoExecutionContext* getExecutionContext();
    virtual void moveView(eKvoBrowserNavAxis axis, int amount);
    virtual void rotateView(eKvoBrowserNavAxis axis, int amount);
    virtual void orbitView(eKvoBrowserNavAxis axis, int amount);
    virtual void firstViewpoint();
    virtual void lastViewpoint();
    virtual void nextViewpoint();
    virtual void previousViewpoint();
    // A new vector of new handles (the caller owns both), null without a world.
    virtual std::vector<CKvoSAINode*>* getViewpoints();
    virtual void showConsole();
    virtual void AddEventCallback(KvoBrowserEventCallback function, void* data);
    virtual void RemoveEventCallback(KvoBrowserEventCallback function, void* data);
    virtual void HandleWorldLoaded();
    virtual void SetBaseUrl(const char* url);
    virtual const char* GetBaseUrl();
    virtual cApplication* GetApplication();
    virtual void SetContainingNode(CKvoScript* script);
    virtual CKvoScript* GetContainingNode();
    // The same for the browser of a Script node's own context, which the
    // node owns: no reference is taken, which would keep the node alive
    // through its own context.
    void SetOwningNode(CKvoScript* script);
    // The sink of the handles this browser makes: the containing script's,
    // or none.
    virtual CKvoSAINodeEventSink* GetEventSink();

    // The first URL of a load made full against the browser's base URL,
    // and the base URL the loaded nodes get from it (its folder).
    static std::string FullFirstUrl(const char* base, const char* first);
    static std::string LoadedBaseUrl(const char* base, const char* first);

    // Seconds a blocking load waits for the file manager.
    static constexpr int kLoadWait = 30;

private:
    struct sRequest;
    static CKvoAsset* RequestLoaded(CKvoString* url, CKvoString* file, void* data);
    static void RequestFailed(CKvoString* url, CKvoString* file, void* data);
    static void ReleaseRequest(void* data);

    cApplication* m_app;
    const char* m_baseUrl = "";
    CKvoScript* m_containingNode = nullptr;
    bool m_holdsContainingNode = false;
    struct sCallback {
        KvoBrowserEventCallback function;
        void* data;
    };
    std::vector<sCallback> m_callbacks;
};
