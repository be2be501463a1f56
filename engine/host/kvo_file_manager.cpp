/*
 * Queues URL load requests, finds a readable file or a streamable URL for each, and hands the
 * result to the requester's callback. RequestLoadUrl builds a request, ProcessLoadRequests takes
 * the queues in a batch, and ProcessLoadRequest tries the alternatives in order until
 * IsStreamableFile or LoadCachedFile accepts one. Assets that file callbacks return are kept in
 * the asset cache and reused by local path. Link requests take another way: they are posted to the
 * application and come back through ProcessLinkRequest. The queues and the asset cache have a lock
 * each, and the queue lock is let go before callbacks run.
 */
#include "engine/host/kvo_file_manager.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_refobject.h"
#include "engine/core/kvo_regular_file.h"
#include "engine/core/kvo_thread.h"
#include "engine/host/application.h"
#include "engine/host/kvo_threaded_callback.h"
#include "engine/host/kvo_url_object.h"
#include "engine/loader/kvo_symbol_table.h"
#include "platform/net/url_cache.h"

namespace {

// How many requests this thread is serving right now: a request made inside
// one is served at once.
thread_local int t_serving = 0;

// Counts instead of setting a flag because serving nests: a request made inside a callback raises
// the count from 1 to 2, and its end must leave 1 so that the outer callback still counts as
// serving.
struct ServingScope {
    ServingScope() { ++t_serving; }
    ~ServingScope() { --t_serving; }
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;
};

// Holds a critical section for the scope.
class FileManagerLock {
public:
    explicit FileManagerLock(CKvoCriticalSection& section) : m_section(section) { m_section.Lock(); }
    ~FileManagerLock() { m_section.Unlock(); }
    FileManagerLock(const FileManagerLock&) = delete;
    FileManagerLock& operator=(const FileManagerLock&) = delete;

private:
    CKvoCriticalSection& m_section;
};

// An asset filed under its name in the symbol table.
class AssetSymbol : public CKvoSymbol {
public:
    explicit AssetSymbol(CKvoAsset* asset) : CKvoSymbol(asset->GetName() ? asset->GetName()->GetBuf() : ""), m_asset(asset) {}
    // The symbol owns its asset, so an asset given to the cache must not be deleted by its maker.
    ~AssetSymbol() override { delete m_asset; }
    CKvoAsset* GetAsset() const { return m_asset; }

private:
    CKvoAsset* m_asset;
};

// Gives an empty text for a null string or a null buffer, so callers can test the first character
// or compare without a null check.
const char* Text(CKvoString* s)
{
    return s && s->GetBuf() ? s->GetBuf() : "";
}

// Nulls the caller's pointer as well, so a second Release of the same variable does nothing and
// the variable can be filled again.
void Release(CKvoString*& s)
{
    if (s)
        s->UnRef();
    s = nullptr;
}

void RunLink(void* data)
{
    CKvoFileManager::ProcessLinkRequest(static_cast<sKvoLinkRequest*>(data));
}

void FreeLink(void* data)
{
    delete static_cast<sKvoLinkRequest*>(data);
}

} // namespace

sKvoLoadRequest::~sKvoLoadRequest()
{
    if (urls)
        urls->UnRef();
    // The user data goes before the keeper, since the keeper holds alive what the user data may
    // still need while it is released.
    if (releaseUserData)
        releaseUserData(userData);
    if (keeper)
        keeper->UnRef();
}

sKvoLinkRequest::~sKvoLinkRequest()
{
    if (urls)
        urls->UnRef();
    if (parameters)
        parameters->UnRef();
}

CKvoAssetCache::CKvoAssetCache() : m_table(new CKvoSymbolTable(32)) {}

CKvoAssetCache::~CKvoAssetCache()
{
    delete m_table;
}

void CKvoAssetCache::AddAsset(CKvoAsset* asset)
{
    if (asset)
        m_table->AddSymbol(new AssetSymbol(asset));
}

CKvoAsset* CKvoAssetCache::LookupAsset(const char* name)
{
    auto* symbol = static_cast<AssetSymbol*>(m_table->LookupSymbol(name ? name : ""));
    return symbol ? symbol->GetAsset() : nullptr;
}

// Writes the percentage as 0 before any early return, so the caller's variable is set even for a
// code that shows nothing.
std::string CKvoFileManager::StatusText(int statusCode, const char* text, unsigned long long progress,
                                        unsigned long long maximum, int* percentage)
{
    if (percentage)
        *percentage = 0;
    if (statusCode <= 0 || statusCode > 24 || !text || !*text)
        return {};
    // At most 2047 characters of the text go into the status line, however long the URL is.
    const std::string bounded(text, strnlen(text, 2047));
    switch (statusCode) {
    case 1:
        return "Finding server " + bounded + "...";
    case 2:
        return "Connecting to " + bounded + "...";
    case 4:
        return "Downloading data...";
    case 5: {
        // An unknown size reads as 0 %.
        int percent = 0;
        // The test keeps a zero maximum out of the division. The cast drops the fraction: 512 of
        // 2048 gives 25, and 1 of 3 gives 33.
        if (maximum > 0)
            percent = static_cast<int>(static_cast<double>(progress) / static_cast<double>(maximum) * 100.0);
        if (percentage)
            *percentage = percent;
        return "Loading " + bounded + " (" + std::to_string(percent) + "%)...";
    }
    case 6:
        return "Done";
    default:
        return {};
    }
}

void CKvoDownloadStatus::OnProgress(unsigned long long progress, unsigned long long maximum, int statusCode,
                                    const char* text)
{
    int percentage = 0;
    const std::string line = CKvoFileManager::StatusText(statusCode, text, progress, maximum, &percentage);
    // An empty line ends the report here, before the progress callback: codes without a text, and
    // any code that comes with an empty text, reach neither the requester nor the status line.
    if (line.empty())
        return;
    // The requester gets a fraction in whole hundredths, so 42 percent arrives as about 0.42. This
    // does not depend on m_app, so a quiet request still has its progress callback called.
    if (statusCode == 5 && m_manager)
        m_manager->NotifyProgress(static_cast<float>(percentage) * 0.01f, m_request);
    if (m_app)
        m_app->SetStatusText(line.c_str());
}

CKvoFileManager::CKvoFileManager(cApplication* app) : m_app(app) {}

CKvoFileManager::~CKvoFileManager()
{
    // Requests still queued are failed and freed first, while the manager's other members still
    // exist for the callbacks this runs.
    CancelLoadRequests();
    delete m_assetCache;
}

bool CKvoFileManager::UrlInCache(const char* url, CKvoString** path)
{
    // The path is written only on success, as a new string whose reference the caller must
    // release. An entry that exists but is no longer valid counts as absent.
    UrlCacheEntryInfo info;
    if (!url || !CUrlCache::Process().GetUrlCacheEntryInfo(url, &info) || !CUrlCache::IsEntryValid(info))
        return false;
    if (path)
        *path = new CKvoString(info.localPath.c_str());
    return true;
}

void CKvoFileManager::LockUrlInCache(const char* url)
{
    if (url)
        CUrlCache::Process().RetrieveUrlCacheEntryFile(url, nullptr);
}

void CKvoFileManager::UnlockUrlInCache(const char* url)
{
    if (url)
        CUrlCache::Process().UnlockUrlCacheEntryFile(url);
}

// For a local file only the path is filled in and fullUrl stays untouched; for a web URL both are.
// Callers that pass both can therefore tell a web file by a non-null fullUrl.
bool CKvoFileManager::UrlLoaded(const char* url, CKvoString** path, CKvoString** fullUrl)
{
    if (!url || !*url)
        return false;
    if (!CKvoUrlObject::IsWebPath(url)) {
        // A file of this machine: "file:" and its slashes dropped, escapes
        // decoded ("file:///path" keeps its leading '/').
        // Only a regular file is there to read: a FIFO or a device would
        // hold the load for ever, and counts as missing.
        const std::string local = CKvoUrlObject::LocalFileOf(url);
        if (local.empty() || !KvoIsRegularFile(local.c_str()))
            return false;
        if (path)
            *path = new CKvoString(local.c_str());
        return true;
    }
    if (!UrlInCache(url, path))
        return false;
    if (fullUrl)
        *fullUrl = new CKvoString(url);
    return true;
}

bool CKvoFileManager::UrlLoaded(CKvoArray<CKvoString*>* urls, const char* base, CKvoString** url, CKvoString** path)
{
    if (!urls)
        return false;
    // Null and empty entries are passed over. Names are made full against the base before the
    // test, but the URL handed out is the list's own entry as written, with a reference added for
    // the caller.
    for (CKvoString* candidate : *urls) {
        if (!candidate || !*Text(candidate))
            continue;
        const std::string full = CKvoUrlObject::ComputeFullName(Text(candidate), base);
        if (UrlLoaded(full.c_str(), path, nullptr)) {
            if (url) {
                candidate->Ref();
                *url = candidate;
            }
            return true;
        }
    }
    return false;
}

// Answers true when the reference is refused, so the caller must stop; the warning has then been
// given.
bool CKvoFileManager::refusedLocalReference(const char* full, const char* base)
{
    if (!CKvoUrlObject::IsRefusedLocalReference(full, base))
        return false;
    if (m_app)
        m_app->Warn(CKvoUrlObject::RefusedLocalText(full).c_str());
    return true;
}

bool CKvoFileManager::IsStreamableFile(const char* url, const char* base, CKvoString** path, CKvoString** fullUrl,
                                       CKvoAsset** asset, sKvoLoadRequest* request)
{
    if (!request || !request->streamable)
        return false;
    const std::string full = CKvoUrlObject::ComputeFullName(url, base);
    // The existence test stands last, so it is not made for names that the two tests before it
    // rule out.
    if (CKvoUrlObject::IsNonStreamable(full.c_str()) || !CKvoUrlObject::IsWebPath(full.c_str()) ||
        !CKvoUrlObject::DoesWebFileExist(full.c_str()))
        return false;
    *path = new CKvoString(full.c_str());
    if (fullUrl)
        *fullUrl = new CKvoString(full.c_str());
    if (asset)
        *asset = nullptr;
    if (m_app) {
        const std::string text = "Streaming " + full + "...";
        m_app->SetStatusText(text.c_str());
        m_app->WriteToConsole(text.c_str());
    }
    return true;
}

bool CKvoFileManager::LoadCachedFile(const char* url, const char* base, CKvoString** path, CKvoString** fullUrl,
                                     CKvoAsset** asset, sKvoLoadRequest* request)
{
    const std::string full = CKvoUrlObject::ComputeFullName(url, base);
    // The refusal comes before any look at the disk, so a refused reference does not reveal
    // whether the file exists.
    if (refusedLocalReference(full.c_str(), base))
        return false;
    const std::string message = "Loading " + full + "...";
    // A null application silences the whole load of a quiet request: the messages here, the
    // failure texts and the status lines of the download all go through this pointer.
    cApplication* const shown = request && request->quiet ? nullptr : m_app;
    auto say = [shown](const char* text) {
        if (shown) {
            shown->SetStatusText(text);
            shown->WriteToConsole(text);
        }
    };
    CKvoString* found = nullptr;
    if (UrlLoaded(full.c_str(), &found, nullptr)) {
        // An asset already made from this local file ends the search without a download, even for
        // a web URL. The full URL is left unset then, so ProcessLoadRequest takes no cache lock
        // for it.
        if (CKvoAsset* cached = LookupAssetInCache(found)) {
            *asset = cached;
            *path = found;
            return true;
        }
        if (!CKvoUrlObject::IsWebPath(full.c_str())) {
            say(message.c_str());
            say("Done");
            *path = found;
            return true;
        }
        // A cached web file goes through the download, which answers from
        // the valid entry without a new transfer.
        Release(found);
    }
    if (!CKvoUrlObject::IsWebPath(full.c_str())) {
        // Nothing to download: a local file that is not there.
        say(message.c_str());
        if (shown) {
            shown->SetStatusText("not found.");
            shown->WriteToConsole("the URL could not be located.");
        }
        return false;
    }
    say(message.c_str());
    CKvoDownloadStatus status(shown, this, request);
    std::string local;
    // A transfer stops once the application finishes, even one that the
    // server holds up.
    UrlFetchOptions options;
    // The flag's address is passed, not its value, so that CancelTransfers called from another
    // thread can reach a transfer already under way.
    options.cancel = &m_transfersCancelled;
    const UrlFetchResult result = CUrlCache::Process().URLDownloadToCacheFile(
        full, &local,
        [&status](unsigned long long progress, unsigned long long maximum, int code, const std::string& text) {
            status.OnProgress(progress, maximum, code, text.c_str());
        },
        options);
    if (!result.ok()) {
        if (shown) {
            shown->SetStatusText("not found.");
            shown->WriteToConsole("the URL could not be located.");
        }
        return false;
    }
    *path = new CKvoString(local.c_str());
    if (fullUrl)
        *fullUrl = new CKvoString(full.c_str());
    // The earlier lookup was skipped if the cache entry was missing or not valid, so the asset is
    // looked for again under the path that the download returned.
    if (CKvoAsset* cached = LookupAssetInCache(*path))
        *asset = cached;
    say("Done");
    return true;
}

void CKvoFileManager::NotifyProgress(float fraction, sKvoLoadRequest* request)
{
    if (request && request->progressCallback)
        request->progressCallback(fraction, request->userData);
}

int CKvoFileManager::RequestLoadUrl(CKvoArray<CKvoString*>* urls, const char* base, KvoUrlLoadedCallback fileCallback,
                                    KvoUrlAssetLoadedCallback assetCallback, KvoUrlFailedCallback thirdCallback,
                                    KvoUrlProgressCallback progressCallback, void* userData, bool streamable,
                                    bool quiet, CKvoRefObject* keeper, void (*releaseUserData)(void*),
                                    bool (*isCancelled)(void*))
{
    auto* request = new sKvoLoadRequest;
    request->releaseUserData = releaseUserData;
    request->isCancelled = isCancelled;
    request->quiet = quiet;
    request->keeper = keeper;
    // The request takes its own references to the keeper and the URL list, which its destructor
    // gives back; the caller keeps its own.
    if (keeper)
        keeper->Ref();
    request->application = m_app;
    request->urls = urls;
    if (urls)
        urls->Ref();
    request->baseUrl = base ? base : "";
    request->fileCallback = fileCallback;
    request->assetCallback = assetCallback;
    request->thirdCallback = thirdCallback;
    request->progressCallback = progressCallback;
    request->userData = userData;
    request->streamable = streamable;
    // On this path the callbacks have run and the request is freed before the call returns, so the
    // caller must not count on its user data afterwards. The 0 returned does not tell whether the
    // load succeeded.
    if (t_serving > 0) {
        // Made while a request is served on this thread: served now.
        ProcessLoadRequest(request);
        return 0;
    }
    FileManagerLock lock(m_queueLock);
    (streamable ? m_streamableRequests : m_requests).push_back(request);
    return 0;
}

bool CKvoFileManager::LoadRequestsPending()
{
    FileManagerLock lock(m_queueLock);
    return !m_requests.empty() || !m_streamableRequests.empty();
}

void CKvoFileManager::SetServingThread(cThread* thread)
{
    m_thread = thread;
}

void CKvoFileManager::ProcessLoadRequests()
{
    std::deque<sKvoLoadRequest*> batch;
    {
        // The lock covers just the move into the batch. Callbacks may then ask for further files,
        // and requests queued meanwhile by other threads wait for the next call. Ordinary requests
        // are served before streamable ones.
        FileManagerLock lock(m_queueLock);
        batch.swap(m_requests);
        for (sKvoLoadRequest* r : m_streamableRequests)
            batch.push_back(r);
        m_streamableRequests.clear();
    }
    if (batch.empty())
        return;
    cThread* thread = m_thread;
    const eKvoThreadPriority previous = thread ? thread->GetPriority() : eKvoThreadPriorityNormal;
    if (thread)
        thread->SetPriority(eKvoThreadPriorityHighest);
    for (sKvoLoadRequest* request : batch) {
        // A request its requester has given up is freed without a callback; its destructor still
        // releases the user data.
        if (request->isCancelled && request->isCancelled(request->userData)) {
            delete request;
            continue;
        }
        // Asked again before each request: if the thread is told to stop during the second of
        // five, the second is finished and the other three are failed here.
        if (thread && !thread->IsRunning()) {
            // The thread is stopping: the rest are freed, their requesters told.
            failRequest(request);
            delete request;
            continue;
        }
        ProcessLoadRequest(request);
    }
    if (thread)
        thread->SetPriority(previous);
}

void CKvoFileManager::CancelLoadRequests()
{
    std::deque<sKvoLoadRequest*> batch;
    {
        FileManagerLock lock(m_queueLock);
        batch.swap(m_requests);
        for (sKvoLoadRequest* r : m_streamableRequests)
            batch.push_back(r);
        m_streamableRequests.clear();
    }
    // Runs without the queue lock, because the failure callbacks may call back into this manager.
    for (sKvoLoadRequest* request : batch) {
        failRequest(request);
        delete request;
    }
}

void CKvoFileManager::failRequest(sKvoLoadRequest* request)
{
    // Leaves the request alive, so the caller still has to free it. A cancelled request is not
    // told, since its requester no longer wants an answer.
    if (!request->thirdCallback || (request->isCancelled && request->isCancelled(request->userData)))
        return;
    CKvoString* first = request->urls && !request->urls->empty() ? (*request->urls)[0] : nullptr;
    request->thirdCallback(first, nullptr, request->userData);
}

int CKvoFileManager::ProcessLoadRequest(sKvoLoadRequest* request)
{
    if (!request)
        return 1;
    // Frees the strings and the request on every way out, including an exception that the handlers
    // below do not catch. The chosen URL is borrowed from the request's list, so it is valid only
    // while this object lives.
    struct Owned {
        sKvoLoadRequest* request;
        CKvoString* path = nullptr;
        CKvoString* full = nullptr;
        ~Owned()
        {
            Release(path);
            Release(full);
            delete request;
        }
    } owned{request};
    const char* base = request->baseUrl.c_str();
    CKvoString* chosen = nullptr;
    CKvoAsset* asset = nullptr;
    bool streamed = false;
    if (request->urls) {
        for (CKvoString* url : *request->urls) {
            if (!url || !*Text(url))
                continue;
            if (IsStreamableFile(Text(url), base, &owned.path, &owned.full, &asset, request)) {
                streamed = true;
                chosen = url;
                break;
            }
            if (LoadCachedFile(Text(url), base, &owned.path, &owned.full, &asset, request)) {
                chosen = url;
                break;
            }
            // Clears whatever a failed attempt left behind, so the next URL starts with null
            // outputs and no string is lost.
            Release(owned.path);
            Release(owned.full);
        }
    }
    if (!chosen) {
        failRequest(request);
        return 1;
    }
    // The file is opened and closed just to learn that it can be read before the callback is given
    // its path. A streamed result is a URL, so there is no local file to try.
    if (!streamed) {
        std::FILE* f = KvoOpenRegularFile(Text(owned.path));
        if (!f) {
            failRequest(request);
            return 1;
        }
        std::fclose(f);
    }
    const std::string full = owned.full ? Text(owned.full) : "";
    // The cache entry stays locked while the callback works on its file. Local files and assets
    // found by the first lookup have no full URL and need no lock.
    if (!full.empty())
        LockUrlInCache(full.c_str());
    int result = 0;
    try {
        // The scope ends before a handler below runs, so a new request made from the failure
        // callback of an outermost load is queued, not served at once.
        ServingScope serving;
        // A cached asset is used only if the requester gave an asset callback; otherwise the file
        // callback gets the path and loads the file itself, and the asset it returns joins the
        // cache.
        if (asset && request->assetCallback) {
            request->assetCallback(chosen, owned.path, asset, request->userData);
        } else if (request->fileCallback) {
            if (CKvoAsset* made = request->fileCallback(chosen, owned.path, request->userData))
                AddAssetToCache(made);
        }
    } catch (const CKvoError& e) {
        // A file that cannot be read ends its own request, not the thread.
        if (m_app)
            m_app->WriteToConsole(e.GetText());
        failRequest(request);
        result = 1;
    } catch (const std::bad_alloc&) {
        // So does memory running out anywhere in its load.
        if (m_app)
            m_app->WriteToConsole("Out of memory");
        failRequest(request);
        result = 1;
    }
    // Reached after success and after both handlers, so the lock taken above is given back in
    // either case.
    if (!full.empty())
        UnlockUrlInCache(full.c_str());
    return result;
}

int CKvoFileManager::LinkToUrl(const char* url, const char* base, const char* target)
{
    const std::string full = CKvoUrlObject::ComputeFullName(url, base);
    if (m_app)
        m_app->LinkToUrl(full.c_str(), target);
    return 0;
}

int CKvoFileManager::LinkToUrl(CKvoArray<CKvoString*>* urls, const char* base, CKvoArray<CKvoString*>* parameters)
{
    if (!urls || urls->empty())
        return 1;
    std::string target = "_self";
    if (parameters && !parameters->empty()) {
        const char* first = Text((*parameters)[0]);
        // Only the first parameter is read. "target=_blank" gives "_blank", the text from the
        // eighth character on; a bare "target" has six characters, fails the length test and keeps
        // "_self".
        if (strncmp(first, "target", 6) == 0 && std::strlen(first) >= 7)
            target = std::string(first + 7, strnlen(first + 7, 1023));
    }
    return LinkToUrl(Text((*urls)[0]), base, target.c_str());
}

int CKvoFileManager::RequestLinkToUrl(CKvoArray<CKvoString*>* urls, const char* base,
                                      CKvoArray<CKvoString*>* parameters)
{
    auto* request = new sKvoLinkRequest;
    request->application = m_app;
    request->urls = urls;
    if (urls)
        urls->Ref();
    request->baseUrl = base ? base : "";
    request->parameters = parameters;
    if (parameters)
        parameters->Ref();
    // The call now carries the request, which is freed in one of two ways: RunLink serves and
    // deletes it, or FreeLink deletes it unserved when the call is discarded.
    auto* call = new sKvoThreadedCallback;
    call->function = RunLink;
    call->data = request;
    call->discard = FreeLink;
    if (m_app)
        m_app->PostAppMsgCall(call);
    else
        KvoDiscardThreadedCallback(call);
    return 0;
}

int CKvoFileManager::ProcessLinkRequest(sKvoLinkRequest* request)
{
    if (!request)
        return 1;
    int result = 1;
    // Goes through the application because this function is static. Without a manager the answer
    // stays 1, and the request is freed all the same.
    if (request->application && request->application->GetFileManager())
        result = request->application->GetFileManager()->LinkToUrl(request->urls, request->baseUrl.c_str(),
                                                                    request->parameters);
    delete request;
    return result;
}

void CKvoFileManager::AddAssetToCache(CKvoAsset* asset)
{
    // The lock lets several threads share the cache and keeps two of them from creating it twice.
    // A null asset is ignored by AddAsset.
    FileManagerLock lock(m_assetLock);
    if (!m_assetCache)
        m_assetCache = new CKvoAssetCache;
    m_assetCache->AddAsset(asset);
}

CKvoAsset* CKvoFileManager::LookupAssetInCache(CKvoString* url)
{
    FileManagerLock lock(m_assetLock);
    if (!m_assetCache)
        m_assetCache = new CKvoAssetCache;
    // The pointer is used after the lock is gone, which relies on assets staying in the cache
    // until the manager is destroyed; the caller must not delete it.
    return m_assetCache->LookupAsset(Text(url));
}

void KvoRunThreadedCallback(sKvoThreadedCallback* callback)
{
    if (!callback)
        return;
    if (callback->function)
        callback->function(callback->data);
    delete callback;
}

// The counterpart of KvoRunThreadedCallback for a call that will not run: the data is freed by the
// discard function in place of the call. A callback must go to one of the two, once, as both
// delete it.
void KvoDiscardThreadedCallback(sKvoThreadedCallback* callback)
{
    if (!callback)
        return;
    if (callback->discard)
        callback->discard(callback->data);
    delete callback;
}
