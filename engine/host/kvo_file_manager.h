// The application's file manager: the one queue of URL load requests that
// the network thread empties, the asset cache, download progress, and links
// (navigation of the host page to another URL).
//
// A request lists alternative URLs; each is made full against the request's
// base URL and looked for as a local file, in the URL cache, or downloaded
// into it (platform/net's cache); a streamable request for a web medium is
// answered with the URL itself. Then the requester's file callback runs on
// the thread that serves the request. When no URL can be had, the request's
// third callback tells the requester so; requests still queued when the
// network thread stops are freed and told the same way. A world loaded from
// the web may not read files of this machine: such references are refused
// with a warning. A request made while another is being served on the same
// thread (a file that the loaded file refers to, as an EXTERNPROTO) is served
// at once, so that the outer file is complete when its callback returns and
// the loader's chain of open files sees cycles and depth.
#pragma once

#include <atomic>

#include <deque>
#include <string>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_critical_section.h"
#include "engine/core/kvo_export.h"
#include "engine/core/kvo_string.h"

class cApplication;
class cThread;
class CKvoAsset;
class CKvoRefObject;
class CKvoSymbolTable;

using KvoUrlLoadedCallback = CKvoAsset* (*)(CKvoString* url, CKvoString* localFile, void* userData);
using KvoUrlAssetLoadedCallback = void (*)(CKvoString* url, CKvoString* localFile, CKvoAsset* asset, void* userData);
// The third callback: no URL of the request could be had (url is the first
// one of the list, or null; localFile is null).
using KvoUrlFailedCallback = void (*)(CKvoString* url, CKvoString* localFile, void* userData);
using KvoUrlProgressCallback = void (*)(float fraction, void* userData);

struct KVO_API sKvoLoadRequest {
    cApplication* application = nullptr;
    CKvoArray<CKvoString*>* urls = nullptr; // referenced
    // Copied: the requester's text need not outlive the request.
    std::string baseUrl;
    KvoUrlLoadedCallback fileCallback = nullptr;
    KvoUrlAssetLoadedCallback assetCallback = nullptr;
    KvoUrlFailedCallback thirdCallback = nullptr;
    KvoUrlProgressCallback progressCallback = nullptr;
    void* userData = nullptr;
    bool streamable = false;
    // A request of the engine's own (the update check): its progress and
    // failure are shown nowhere.
    bool quiet = false;
    // When set: the request's share of the user data, released when the
    // request is freed (served, failed or cancelled), and the question
    // whether the requester still wants the file; a request nobody wants
    // any more is freed without being served or told.
    void (*releaseUserData)(void* userData) = nullptr;
    bool (*isCancelled)(void* userData) = nullptr;
    // Held while the request waits and is served: what the requester's
    // user data needs to stay alive (null for none).
    CKvoRefObject* keeper = nullptr;
    ~sKvoLoadRequest();
};

struct KVO_API sKvoLinkRequest {
    cApplication* application = nullptr;
    CKvoArray<CKvoString*>* urls = nullptr;   // referenced
    std::string baseUrl;
    CKvoArray<CKvoString*>* parameters = nullptr; // referenced
    ~sKvoLinkRequest();
};

// The assets made from loaded files, by the local file's path; they stay for
// the life of the file manager.
class KVO_API CKvoAssetCache {
public:
    CKvoAssetCache();
    ~CKvoAssetCache();
    CKvoAssetCache(const CKvoAssetCache&) = delete;
    CKvoAssetCache& operator=(const CKvoAssetCache&) = delete;
    void AddAsset(CKvoAsset* asset);
    CKvoAsset* LookupAsset(const char* name);

private:
    CKvoSymbolTable* m_table;
};

class CKvoFileManager;

// Turns a download's bind-status reports into status texts and progress.
class KVO_API CKvoDownloadStatus {
public:
    CKvoDownloadStatus(cApplication* app, CKvoFileManager* manager, sKvoLoadRequest* request)
        : m_app(app), m_manager(manager), m_request(request)
    {
    }
    // progress of maximum (0 when unknown: the percentage then reads 0), the
    // status code and its text.
    void OnProgress(unsigned long long progress, unsigned long long maximum, int statusCode, const char* text);

private:
    cApplication* m_app;
    CKvoFileManager* m_manager;
    sKvoLoadRequest* m_request;
};

class KVO_API CKvoFileManager {
public:
    explicit CKvoFileManager(cApplication* app);
    virtual ~CKvoFileManager();
    CKvoFileManager(const CKvoFileManager&) = delete;
    CKvoFileManager& operator=(const CKvoFileManager&) = delete;

    virtual bool UrlInCache(const char* url, CKvoString** path);
    virtual void LockUrlInCache(const char* url);
    virtual void UnlockUrlInCache(const char* url);
    // A local file present, or a valid cache entry: its path (and, when
    // asked, the URL as full URL).
    virtual bool UrlLoaded(const char* url, CKvoString** path, CKvoString** fullUrl);
    virtual bool LoadCachedFile(const char* url, const char* base, CKvoString** path, CKvoString** fullUrl,
                                CKvoAsset** asset, sKvoLoadRequest* request);
    virtual bool IsStreamableFile(const char* url, const char* base, CKvoString** path, CKvoString** fullUrl,
                                  CKvoAsset** asset, sKvoLoadRequest* request);
    virtual void NotifyProgress(float fraction, sKvoLoadRequest* request);

    // The first URL of the list that is loaded already (out url, out path).
    bool UrlLoaded(CKvoArray<CKvoString*>* urls, const char* base, CKvoString** url, CKvoString** path);

    int RequestLoadUrl(CKvoArray<CKvoString*>* urls, const char* base, KvoUrlLoadedCallback fileCallback,
                       KvoUrlAssetLoadedCallback assetCallback, KvoUrlFailedCallback thirdCallback,
                       KvoUrlProgressCallback progressCallback, void* userData, bool streamable, bool quiet = false,
                       CKvoRefObject* keeper = nullptr, void (*releaseUserData)(void*) = nullptr,
                       bool (*isCancelled)(void*) = nullptr);
    bool LoadRequestsPending();
    // Serves everything queued (network thread); see the file comment.
    void ProcessLoadRequests();
    // Serves one request and frees it: 0 success, 1 failure.
    int ProcessLoadRequest(sKvoLoadRequest* request);
    // Frees every queued request, telling each requester that it failed.
    void CancelLoadRequests();
    // Stops the transfer running now and every later one (Finish).
    void CancelTransfers() { m_transfersCancelled.store(true); }
    // The thread that serves the queue (null: whoever calls
    // ProcessLoadRequests); once it stops running, a batch in progress is
    // cancelled.
    void SetServingThread(cThread* thread);

    int LinkToUrl(const char* url, const char* base, const char* target);
    int LinkToUrl(CKvoArray<CKvoString*>* urls, const char* base, CKvoArray<CKvoString*>* parameters);
    // Posts the link to the host, which serves it on its own thread through
    // ProcessLinkRequest.
    int RequestLinkToUrl(CKvoArray<CKvoString*>* urls, const char* base, CKvoArray<CKvoString*>* parameters);
    static int ProcessLinkRequest(sKvoLinkRequest* request);

    void AddAssetToCache(CKvoAsset* asset);
    CKvoAsset* LookupAssetInCache(CKvoString* url);

    // The text of a status code, as the status line shows it; empty for a
    // code that shows nothing.
    static std::string StatusText(int statusCode, const char* text, unsigned long long progress,
                                  unsigned long long maximum, int* percentage);

private:
    // A reference of a world from the web to this machine's files.
    bool refusedLocalReference(const char* full, const char* base);
    void failRequest(sKvoLoadRequest* request);

    cApplication* m_app;
    cThread* m_thread = nullptr;
    std::atomic<bool> m_transfersCancelled{false};
    CKvoCriticalSection m_queueLock;
    std::deque<sKvoLoadRequest*> m_requests;
    std::deque<sKvoLoadRequest*> m_streamableRequests;
    CKvoAssetCache* m_assetCache = nullptr;
    CKvoCriticalSection m_assetLock;
};
