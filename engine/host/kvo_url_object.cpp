#include "engine/host/kvo_url_object.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>
#include <cctype>
#include <mutex>
#include <cstring>
#include <strings.h>

#include "engine/core/kvo_object.h"
#include "engine/host/application.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_load_sensor.h"
#include "platform/win/file_url.h"

CKvoAsset::CKvoAsset(CKvoString* name, int kind, void* data, CKvoRefObject* keeper)
    : m_name(name), m_kind(kind), m_data(data), m_keeper(keeper)
{
    if (m_name)
        m_name->Ref();
    if (m_keeper)
        m_keeper->Ref();
}

CKvoAsset::~CKvoAsset()
{
    if (m_name)
        m_name->UnRef();
    if (m_keeper)
        m_keeper->UnRef();
}

struct sKvoUrlTicket {
    std::atomic<int> refs{1};
    // Guards owner and the callers list; held only for moments, never while
    // a handler runs.
    std::mutex mutex;
    std::condition_variable done;
    CKvoUrlObject* owner = nullptr;
    // Set once the owner cancels: a handler waiting for a lock gives up.
    std::atomic<bool> cancelled{false};
    // The threads inside a handler of the owner now (one entry per call).
    std::vector<std::thread::id> callers;
    // Requests queued or being served.
    std::atomic<int> pending{0};

    void Ref() { refs.fetch_add(1, std::memory_order_relaxed); }
    void UnRef()
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // The owner, with this thread noted as inside its handler, or null once
    // it cancelled.
    CKvoUrlObject* Enter()
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!owner)
            return nullptr;
        callers.push_back(std::this_thread::get_id());
        return owner;
    }
    void Leave()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            auto it = std::find(callers.begin(), callers.end(), std::this_thread::get_id());
            if (it != callers.end())
                callers.erase(it);
        }
        done.notify_all();
    }
    bool OthersInside() const
    {
        const std::thread::id self = std::this_thread::get_id();
        return std::any_of(callers.begin(), callers.end(), [self](std::thread::id id) { return id != self; });
    }
};

namespace {

// Inside a handler call: the thread leaves the owner's handler whatever
// happens in it.
class CTicketCall {
public:
    explicit CTicketCall(sKvoUrlTicket* ticket) : m_ticket(ticket), m_owner(ticket->Enter()) {}
    ~CTicketCall()
    {
        if (m_owner)
            m_ticket->Leave();
    }
    CTicketCall(const CTicketCall&) = delete;
    CTicketCall& operator=(const CTicketCall&) = delete;
    CKvoUrlObject* Owner() const { return m_owner; }

private:
    sKvoUrlTicket* m_ticket;
    CKvoUrlObject* m_owner;
};

void ReleaseTicket(void* ticket)
{
    auto* t = static_cast<sKvoUrlTicket*>(ticket);
    t->pending.fetch_sub(1, std::memory_order_acq_rel);
    t->UnRef();
}

bool TicketCancelled(void* ticket)
{
    return static_cast<sKvoUrlTicket*>(ticket)->cancelled.load(std::memory_order_acquire);
}

CKvoAsset* TicketLoaded(CKvoString* url, CKvoString* localFile, void* ticket)
{
    CTicketCall call(static_cast<sKvoUrlTicket*>(ticket));
    return call.Owner() ? call.Owner()->urlLoadedHandler(url, localFile) : nullptr;
}

void TicketAssetLoaded(CKvoString* url, CKvoString*, CKvoAsset* asset, void* ticket)
{
    CTicketCall call(static_cast<sKvoUrlTicket*>(ticket));
    if (call.Owner())
        call.Owner()->urlLoadedHandler(url, asset);
}

void TicketFailed(CKvoString* url, CKvoString*, void* ticket)
{
    CTicketCall call(static_cast<sKvoUrlTicket*>(ticket));
    if (call.Owner())
        call.Owner()->urlFailedHandler(url);
}

void TicketProgress(float fraction, void* ticket)
{
    CTicketCall call(static_cast<sKvoUrlTicket*>(ticket));
    if (call.Owner())
        call.Owner()->urlProgressHandler(fraction);
}

} // namespace

void CKvoUrlObject::CancelLoads()
{
    sKvoUrlTicket* ticket = m_ticket;
    if (!ticket)
        return;
    ticket->cancelled.store(true, std::memory_order_release);
    {
        // A handler running now on another thread is let finish: it holds
        // no lock of ours, and one that waits for a lock through
        // LockForLoad gives up at once, so this never waits on a thread that
        // waits on the caller. The caller's own handler calls (a handler
        // that cancels) are not waited for.
        std::unique_lock<std::mutex> guard(ticket->mutex);
        ticket->owner = nullptr;
        ticket->done.wait(guard, [ticket] { return !ticket->OthersInside(); });
    }
    m_ticket = nullptr;
    ticket->UnRef();
}

bool CKvoUrlObject::LoadCancelled() const
{
    return m_ticket && m_ticket->cancelled.load(std::memory_order_acquire);
}

bool CKvoUrlObject::LockForLoad(CKvoObject* lockOwner)
{
    if (!lockOwner)
        return false;
    // A handler runs outside any request (the loader's own tests, loads
    // without a file manager): nothing can cancel it.
    if (!m_ticket) {
        lockOwner->Lock();
        return true;
    }
    for (;;) {
        if (m_ticket->cancelled.load(std::memory_order_acquire))
            return false;
        if (lockOwner->TryLock()) {
            if (!m_ticket->cancelled.load(std::memory_order_acquire))
                return true;
            lockOwner->Unlock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool CKvoUrlObject::HasPendingLoads() const
{
    return m_ticket && m_ticket->pending.load(std::memory_order_acquire) > 0;
}

CKvoUrlObject::~CKvoUrlObject()
{
    CancelLoads();
    if (m_urls)
        m_urls->UnRef();
    if (m_baseUrl)
        m_baseUrl->UnRef();
}

void CKvoUrlObject::SetUrl(CKvoArray<CKvoString*>* urls)
{
    if (urls)
        urls->Ref();
    if (m_urls)
        m_urls->UnRef();
    m_urls = urls;
}

void CKvoUrlObject::SetBaseUrl(CKvoString* baseUrl)
{
    if (baseUrl)
        baseUrl->Ref();
    if (m_baseUrl)
        m_baseUrl->UnRef();
    m_baseUrl = baseUrl;
}

bool CKvoUrlObject::IsWebPath(const char* url)
{
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0 ||
                   strncasecmp(url, "ftp://", 6) == 0);
}

bool CKvoUrlObject::IsLocalFile(const char* url)
{
    return url && (strncasecmp(url, "file:", 5) == 0 || (url[0] && url[1] == ':'));
}

bool CKvoUrlObject::IsRelativePath(const char* url)
{
    return url && !IsWebPath(url) && !IsLocalFile(url);
}

bool CKvoUrlObject::IsRootedPath(const char* url)
{
    return url && (url[0] == '/' || url[0] == '\\');
}

bool CKvoUrlObject::IsNonStreamable(const char* url)
{
    if (!url)
        return false;
    const std::size_t n = std::strlen(url);
    return n >= 5 && (strcasecmp(url + n - 4, ".gif") == 0 || strcasecmp(url + n - 4, ".wav") == 0);
}

const char* CKvoUrlObject::GetViewpointAnchor(const char* url)
{
    if (!url)
        return nullptr;
    const char* hash = std::strrchr(url, '#');
    return hash && hash[1] ? hash + 1 : nullptr;
}

std::string CKvoUrlObject::ComputeRootedUrl(const char* url)
{
    // The scan starts at index 1: an empty text has none.
    if (!url || !*url)
        return {};
    for (std::size_t i = 1; url[i]; ++i) {
        char c = url[i], before = url[i - 1];
        if ((c == '/' || c == '\\') && before != '/' && before != ':' && before != '\\')
            return std::string(url, i);
    }
    return url;
}

std::string CKvoUrlObject::ComputeBaseUrl(const char* url)
{
    std::string text = url ? url : "";
    for (char& c : text)
        if (c == '\\')
            c = '/';
    std::size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

std::string CKvoUrlObject::ComputeFullName(const char* url, const char* base)
{
    std::string full = url ? url : "";
    if (base && *base && url) {
        if (IsRootedPath(url)) {
            // Under a web base the path goes on the base's host; under a local
            // base it is an absolute path of this machine and stays itself.
            if (IsWebPath(base))
                full = ComputeRootedUrl(base) + url;
        } else if (IsRelativePath(url)) {
            full = std::string(base) + url;
        }
    }
    std::size_t hash = full.find('#');
    if (hash != std::string::npos)
        full.erase(hash);
    return full;
}

bool CKvoUrlObject::IsRefusedLocalReference(const char* full, const char* base)
{
    return full && *full && base && IsWebPath(base) && !IsWebPath(full);
}

std::string CKvoUrlObject::RefusedLocalText(const char* full)
{
    return std::string("a world loaded from the web may not read the local file ") + (full ? full : "");
}

std::string CKvoUrlObject::LocalFileOf(const std::string& fullName)
{
    if (IsWebPath(fullName.c_str()))
        return {};
    std::string path;
    // A file: URL follows the one rule of this system (a host other than
    // localhost names another machine's file: none).
    if (IsFileUrl(fullName.c_str()))
        return FileUrlToPath(fullName.c_str(), &path) ? path : std::string();
    // A path of a world's reference is a relative or rooted URL: its escapes
    // are decoded. An escaped NUL would cut the name short, so it names
    // nothing.
    for (std::size_t i = 0; i < fullName.size(); ++i) {
        char c = fullName[i];
        if (c == '%' && i + 2 < fullName.size() && std::isxdigit(static_cast<unsigned char>(fullName[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(fullName[i + 2]))) {
            const char byte = static_cast<char>(std::stoi(fullName.substr(i + 1, 2), nullptr, 16));
            if (byte == '\0')
                return {};
            path += byte;
            i += 2;
        } else {
            path += c == '\\' ? '/' : c;
        }
    }
    return path;
}

void CKvoUrlObject::Load(cApplication* app, bool streamable)
{
    if (!m_urls || m_urls->empty())
        return;
    const char* base = m_baseUrl && m_baseUrl->GetBuf() ? m_baseUrl->GetBuf() : "";
    if (CKvoFileManager* manager = app ? app->GetFileManager() : nullptr) {
        if (!m_ticket) {
            m_ticket = new sKvoUrlTicket;
            m_ticket->owner = this;
        }
        // The request's own share of the ticket, released when it is freed.
        m_ticket->Ref();
        m_ticket->pending.fetch_add(1, std::memory_order_acq_rel);
        m_loaded.store(false, std::memory_order_release);
        TellLoadSensors([this](CKvoLoadSensor* s) { s->NotifyLoadStarted(this); });
        manager->RequestLoadUrl(m_urls, base, TicketLoaded, TicketAssetLoaded, TicketFailed, TicketProgress, m_ticket,
                                streamable, m_quietLoad, GetRequestKeeper(), ReleaseTicket, TicketCancelled);
        return;
    }
    TellLoadSensors([this](CKvoLoadSensor* s) { s->NotifyLoadStarted(this); });
    for (CKvoString* url : *m_urls) {
        if (!url || !url->GetBuf() || !*url->GetBuf())
            continue;
        std::string full = ComputeFullName(url->GetBuf(), base);
        if (IsRefusedLocalReference(full.c_str(), base)) {
            if (app)
                app->Warn(RefusedLocalText(full.c_str()).c_str());
            continue;
        }
        if (IsWebPath(full.c_str()))
            continue; // fetched once the file manager exists
        std::string local = LocalFileOf(full);
        if (local.empty() || ::access(local.c_str(), R_OK) != 0)
            continue;
        if (app) {
            std::string message = "Loading " + full + "...";
            app->WriteToConsole(message.c_str());
        }
        auto* file = new CKvoString(local.c_str());
        CKvoAsset* asset = urlLoadedHandler(url, file);
        file->UnRef();
        // With no asset cache yet, nothing keeps the asset.
        delete asset;
        if (app)
            app->WriteToConsole("Done");
        return;
    }
}

template <class F>
void CKvoUrlObject::TellLoadSensors(F f)
{
    std::lock_guard<std::mutex> guard(m_sensorLock);
    for (CKvoLoadSensor* sensor : m_sensors)
        f(sensor);
}

void CKvoUrlObject::AddLoadSensor(CKvoLoadSensor* sensor)
{
    if (!sensor)
        return;
    std::lock_guard<std::mutex> guard(m_sensorLock);
    m_sensors.push_back(sensor);
}

void CKvoUrlObject::RemoveLoadSensor(CKvoLoadSensor* sensor)
{
    std::lock_guard<std::mutex> guard(m_sensorLock);
    m_sensors.erase(std::remove(m_sensors.begin(), m_sensors.end(), sensor), m_sensors.end());
}

CKvoAsset* CKvoUrlObject::urlLoadedHandler(CKvoString* url, CKvoString* localFile)
{
    CKvoAsset* asset = HandleUrlLoaded(url, localFile);
    m_loaded.store(true, std::memory_order_release);
    TellLoadSensors([this](CKvoLoadSensor* s) { s->NotifyLoaded(this); });
    return asset;
}

void CKvoUrlObject::urlLoadedHandler(CKvoString* url, CKvoAsset* asset)
{
    HandleAssetLoaded(url, asset);
    m_loaded.store(true, std::memory_order_release);
    TellLoadSensors([this](CKvoLoadSensor* s) { s->NotifyLoaded(this); });
}

void CKvoUrlObject::urlProgressHandler(float fraction)
{
    TellLoadSensors([this, fraction](CKvoLoadSensor* s) { s->NotifyProgress(this, fraction); });
}

void CKvoUrlObject::urlFailedHandler(CKvoString* url)
{
    HandleUrlFailed(url);
    TellLoadSensors([this](CKvoLoadSensor* s) { s->NotifyLoadFailed(this); });
}

