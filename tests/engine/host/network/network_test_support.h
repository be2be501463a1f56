// What the URL loading tests share: a fixture with a private temporary
// folder and settings file of its own and no proxies, a host that records
// its texts, links and posted calls, and a record of one load request.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_network_thread.h"
#include "engine/host/kvo_plugin.h"
#include "engine/host/kvo_threaded_callback.h"
#include "platform/win/temp_files.h"
#include "tests/engine/host/network/file_server.h"

// Reads through a binary stream, so line ends and zero bytes arrive unchanged. A file that cannot
// be opened gives an empty string and no error, so a wrong path shows up later in the test.
inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The caller owns the returned list and must UnRef it, as Request does once the load has been
// asked for.
inline CKvoArray<CKvoString*>* MakeList(const std::vector<std::string>& texts)
{
    auto* list = new CKvoArray<CKvoString*>;
    for (const std::string& t : texts) {
        auto* text = new CKvoString(t.c_str());
        list->push_back(text);
        // Drops the reference held since new, after the push; from here on the text lives by the
        // list's hold.
        text->UnRef();
    }
    return list;
}

class NetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A proxy set in the user's shell could take requests meant for the in-process server.
        // Both spellings are cleared, as programs differ in the one they read.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        std::string pattern = (std::filesystem::temp_directory_path() / "zorv-url-test-XXXXXX").string();
        // mkdtemp writes the random part over the six X's in place, so pattern must be a writable
        // string and holds the real name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Base() = pattern + "/";
        // The settings of this program: no update check unless a test asks.
        setenv("ZORV_SETTINGS_FILE", (Base() + "settings.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // With an error code remove_all does not throw, so a file that cannot be deleted does not
        // fail the suite.
        std::error_code ec;
        std::filesystem::remove_all(Base(), ec);
    }
    // One string for the whole program, shared by the suites built on this fixture; the setup of
    // each suite replaces it with a new folder.
    static std::string& Base()
    {
        static std::string base;
        return base;
    }
    // A folder for the test's own local files.
    static std::string Folder() { return Base(); }
};

class CRecordingHost : public CKvoPlugin {
public:
    ~CRecordingHost() override { DropPosted(); }
    void SetStatusText(const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status.emplace_back(text ? text : "");
    }
    void WriteToConsole(const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_console.emplace_back(text ? text : "");
    }
    void PostAppMsgCall(sKvoThreadedCallback* callback) override
    {
        {
            // The lock ends with the inner block, before the notify, so a woken WaitPosted does
            // not run straight into a held mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.push_back(callback);
        }
        m_changed.notify_all();
    }
    void AdviseViewpointBound(CKvoViewpoint*) override {}
    void AdviseNavigationModeChange(int) override {}
    void AdviseCameraChange(sKvoCameraChange*) override {}
    void AdviseUndoRedo(bool, bool) override {}
    void ShowConsole() override {}
    void ShowUserGuide() override {}
    void GetBaseUrl(char* buffer, int capacity) override
    {
        if (capacity > 0)
            buffer[0] = '\0';
    }
    void LinkToUrl(const char* url, const char* target) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The space is added even without a target: "a.wrl" with a null target is recorded as
        // "a.wrl " and must be compared in that form.
        m_links.push_back(std::string(url ? url : "") + " " + (target ? target : ""));
        // Pushed under the same lock as the link, so entry i of both lists belongs to the same
        // call.
        m_linkThreads.push_back(std::this_thread::get_id());
    }

    std::vector<std::string> Status()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_status;
    }
    std::vector<std::string> Console()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_console;
    }
    std::vector<std::string> Links()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_links;
    }
    std::vector<std::thread::id> LinkThreads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_linkThreads;
    }
    void ClearLinks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_links.clear();
        m_linkThreads.clear();
    }
    // Waits until a call was posted (false after the time).
    bool WaitPosted(int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return !m_posted.empty(); });
    }
    // Runs the posted calls on the calling thread, as a host does.
    int RunPosted()
    {
        // The queue is swapped out under the lock and run after the lock is released, since a call
        // that posts another would otherwise block on m_mutex. Such a new call stays queued for
        // the next RunPosted and is not in the returned count.
        std::vector<sKvoThreadedCallback*> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            calls.swap(m_posted);
        }
        for (sKvoThreadedCallback* c : calls)
            KvoRunThreadedCallback(c);
        return static_cast<int>(calls.size());
    }
    void DropPosted()
    {
        std::vector<sKvoThreadedCallback*> calls;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            calls.swap(m_posted);
        }
        for (sKvoThreadedCallback* c : calls)
            KvoDiscardThreadedCallback(c);
    }

private:
    // Guards the lists below, which other threads may fill while a test reads them. The readers
    // return copies for the same reason.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_status;
    std::vector<std::string> m_console;
    std::vector<std::string> m_links;
    std::vector<std::thread::id> m_linkThreads;
    std::vector<sKvoThreadedCallback*> m_posted;
};

// One request and what its callbacks saw.
class CRequestRecord {
public:
    void Request(cKelvoApp& app, const std::vector<std::string>& urls, const std::string& base = "",
                 bool streamable = false)
    {
        m_host = &app;
        auto* list = MakeList(urls);
        // The record's own address goes along as the data pointer and the callbacks cast it back,
        // so the record must outlive the request.
        app.GetFileManager()->RequestLoadUrl(list, base.c_str(), Loaded, nullptr, Failed, Progressed, this, streamable);
        list->UnRef();
        if (app.GetNetworkThread())
            app.GetNetworkThread()->Wake();
    }
    // Either outcome ends the wait. The counts are not reset, so after a second Request on the
    // same record this would return true at once.
    bool WaitDone(int seconds = 20)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return loaded + failed > 0; });
    }
    std::vector<float> Progress()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    // For the test that counts console lines at the call.
    void CountConsoleOf(CRecordingHost* host) { m_console = host; }

    // The callbacks write these results under m_mutex, but tests read them without it, so read
    // them after WaitDone has returned true.
    int loaded = 0;
    int failed = 0;
    std::string url;
    std::string file;
    std::thread::id thread;
    std::size_t consoleLinesAtCall = 0;

private:
    static CKvoAsset* Loaded(CKvoString* url, CKvoString* file, void* data)
    {
        auto* self = static_cast<CRequestRecord*>(data);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            ++self->loaded;
            self->url = url && url->GetBuf() ? url->GetBuf() : "";
            self->file = file && file->GetBuf() ? file->GetBuf() : "";
            self->thread = std::this_thread::get_id();
            if (self->m_console)
                self->consoleLinesAtCall = self->m_console->Console().size();
            // Under the lock: the waiter may destroy the record once it sees
            // the count.
            self->m_changed.notify_all();
        }
        return nullptr;
    }
    static void Failed(CKvoString*, CKvoString*, void* data)
    {
        auto* self = static_cast<CRequestRecord*>(data);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            ++self->failed;
            self->thread = std::this_thread::get_id();
            self->m_changed.notify_all();
        }
    }
    // No notify here, as WaitDone looks at the two counts alone.
    static void Progressed(float fraction, void* data)
    {
        auto* self = static_cast<CRequestRecord*>(data);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_progress.push_back(fraction);
    }

    cKelvoApp* m_host = nullptr;
    // Set it before Request, since the load callback reads it; null leaves consoleLinesAtCall at
    // 0. Counting takes the host's mutex while the record's is held, so the reverse order must not
    // be introduced.
    CRecordingHost* m_console = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<float> m_progress;
};
