// The url-bearing part of objects that load files by URL (Inline, the
// EXTERNPROTO declarations, textures, sounds ...): its url list and base URL,
// the load call, and the engine's one set of URL rules.
//
// Load queues a request with the application's file manager, which serves
// it on the network thread (see kvo_file_manager.h). An application without
// a file manager (the loader's own tests) gets local files found on the
// caller's thread: each url of the list in turn is made full against the
// base URL, and the first one that names a readable local file is handed to
// HandleUrlLoaded; web URLs are then not fetched.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_export.h"
#include "engine/core/kvo_string.h"

class cApplication;
class CKvoLoadSensor;
class CKvoObject;
class CKvoRefObject;

// A fetched item as its loader made it: a name (referenced), a kind and the
// loader's data (a scene symbol for the scene loader's assets), with what
// keeps that data (referenced: the scene symbol's loader; may be null).
class KVO_API CKvoAsset : public CKvoAllocated {
public:
    CKvoAsset(CKvoString* name, int kind, void* data, CKvoRefObject* keeper = nullptr);
    virtual ~CKvoAsset();
    virtual void SetKind(int kind) { m_kind = kind; }
    virtual CKvoString* GetName() { return m_name; }
    virtual void SetData(void* data) { m_data = data; }
    virtual void* GetData() { return m_data; }
    int GetKind() const { return m_kind; }

private:
    CKvoString* m_name;
    int m_kind;
    void* m_data;
    CKvoRefObject* m_keeper;
};

// What a queued load holds of its url object: the object may go away while
// the request waits or is served, so the request names the ticket, which
// outlives both and forwards to the object only while it exists.
struct sKvoUrlTicket;

// The interface identifier that url-bearing nodes answer through
// CKvoNode::GetInterface with their url-object part.
constexpr int kKvoUrlObjectInterface = 1;

class KVO_API CKvoUrlObject {
public:
    CKvoUrlObject() = default;
    CKvoUrlObject(const CKvoUrlObject&) = delete;
    CKvoUrlObject& operator=(const CKvoUrlObject&) = delete;

    // Does nothing with an empty list; otherwise loads the first url of the
    // list that can be had (see above).
    virtual void Load(cApplication* app, bool streamable);
    // The file of a url is ready: HandleUrlLoaded makes its asset.
    virtual CKvoAsset* urlLoadedHandler(CKvoString* url, CKvoString* localFile);
    virtual void urlLoadedHandler(CKvoString* url, CKvoAsset* asset);
    virtual void urlProgressHandler(float fraction);
    // No url of the list could be had; HandleUrlFailed hears of it.
    virtual void urlFailedHandler(CKvoString* url);
    virtual void HandleUrlFailed(CKvoString*) {}
    // What a queued request for the object holds while it waits (the
    // object's owner), or null.
    virtual CKvoRefObject* GetRequestKeeper() { return nullptr; }
    virtual void HandleAssetLoaded(CKvoString* url, CKvoAsset* asset) = 0;
    virtual CKvoAsset* HandleUrlLoaded(CKvoString* url, CKvoString* localFile) = 0;
    virtual ~CKvoUrlObject();

    // The LoadSensor nodes watching this object, told of the start,
    // progress, completion and failure of its loads. The object does not
    // hold them: a sensor removes itself before it goes.
    virtual void AddLoadSensor(CKvoLoadSensor* sensor);
    virtual void RemoveLoadSensor(CKvoLoadSensor* sensor);
    // Whether a load of the object has completed (so that a sensor that
    // starts watching afterwards counts it as loaded).
    bool HasLoaded() const { return m_loaded.load(std::memory_order_acquire); }

    // Each keeps a reference on what it stores and drops the old one.
    virtual void SetUrl(CKvoArray<CKvoString*>* urls);
    virtual void GetUrl(CKvoArray<CKvoString*>** urls) { *urls = m_urls; }
    virtual CKvoArray<CKvoString*>* GetUrl() { return m_urls; }
    virtual void SetBaseUrl(CKvoString* baseUrl);
    virtual CKvoString* GetBaseUrl() { return m_baseUrl; }

    // URL rules.
    static bool IsWebPath(const char* url);      // "http://" or "ftp://", any case
    static bool IsLocalFile(const char* url);    // "file:", any case, or a drive letter
    static bool IsRelativePath(const char* url); // neither of the two
    static bool IsRootedPath(const char* url);   // starts with '/' or '\'
    // "https://" counts as a web path beside "http://" and "ftp://".
    // No network access: the same answer as IsWebPath.
    static bool DoesWebFileExist(const char* url) { return IsWebPath(url); }
    // At least 5 characters, ending in ".gif" or ".wav" in any case.
    static bool IsNonStreamable(const char* url);
    // The text after the last '#', pointing into url; null without one or
    // when nothing follows it.
    static const char* GetViewpointAnchor(const char* url);
    // The scheme and host part of a web URL; the whole URL without a separator.
    static std::string ComputeRootedUrl(const char* url);
    // The folder of a URL or path, '\' written as '/', ending in '/'; empty
    // without a separator.
    static std::string ComputeBaseUrl(const char* url);
    // A url made full against a base, cut at its first '#'.
    static std::string ComputeFullName(const char* url, const char* base);
    // The one rule for local files named by worlds: a world loaded from the
    // web (its base an http, https or ftp URL) may not read this machine's
    // files. True when the full url, taken against the base, is refused;
    // rooted and relative names become URLs on the world's host and pass.
    static bool IsRefusedLocalReference(const char* full, const char* base);
    // The text that says why: "a world loaded from the web may not read the
    // local file <full>".
    static std::string RefusedLocalText(const char* full);
    // The local file a full url names: a file: URL by FileUrlToPath
    // (platform/win/file_url.h), any other path with its %XX escapes decoded
    // and '\' as '/'; empty for a web URL or a file of another host.
    static std::string LocalFileOf(const std::string& fullName);

protected:
    // Ends every load of this object that is queued or being served: a
    // queued one is dropped unserved, a handler running on another thread is
    // waited for (it never waits on the caller's locks: see LockForLoad),
    // and none calls back afterwards. Classes whose handlers use
    // their own members call it first in their destructor; the base calls it
    // again; the object may load again afterwards.
    void CancelLoads();
    // What a handler calls instead of taking a lock that the canceller may
    // hold (the world lock): takes lockOwner's lock and answers true, or
    // answers false without it once the object's loads are cancelled (the
    // node is being destroyed: the handler returns at once, touching
    // nothing of it). A handler never blocks on the world lock any other
    // way.
    bool LockForLoad(CKvoObject* lockOwner);
    // Whether the loads are being cancelled (a handler running outside any
    // request is never).
    bool LoadCancelled() const;
    // Whether a load of the object waits in the queue or is being served.
    bool HasPendingLoads() const;

    // Loads of the engine's own, whose progress and failure are shown
    // nowhere (the update check).
    bool m_quietLoad = false;

private:
    // Calls f on every watching sensor, under the sensors' lock.
    template <class F>
    void TellLoadSensors(F f);

    std::mutex m_sensorLock;
    std::vector<CKvoLoadSensor*> m_sensors;
    std::atomic<bool> m_loaded{false};
    CKvoArray<CKvoString*>* m_urls = nullptr;
    CKvoString* m_baseUrl = nullptr;
    // One reference held while the object lives; each queued request holds
    // another.
    sKvoUrlTicket* m_ticket = nullptr;
};
