// Requests per second of URL loading: 1,000 small files from a server on the
// loopback interface, requested through the file manager and served by its
// network thread, cold (new URLs each time, so each is transferred) and
// again over the same URLs (answered from the URL cache); the floor is a
// plain libcurl loop fetching the same URLs into memory.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_network_thread.h"
#include "tests/engine/host/network/file_server.h"

namespace {

// It sets both the number of files served and the items counted per iteration, so the reported
// items per second are requests per second.
constexpr int kFiles = 1000;

CFileServer& Server()
{
    static CFileServer* server = [] {
        // The URL cache of this run lives in a private folder of its own.
        static std::string folder = std::filesystem::temp_directory_path().string() + "/zorv-url-bench-XXXXXX";
        // mkdtemp overwrites the X's in place, so from here on the string holds the real folder
        // name, which the exit handler needs.
        if (mkdtemp(folder.data()))
            setenv("TMPDIR", folder.c_str(), 1);
        // Registered after the static string is constructed, so it runs before that string is
        // destroyed.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        auto* s = new CFileServer;
        for (int i = 0; i < kFiles; ++i)
            s->Put("/f/" + std::to_string(i) + ".wrl", "#VRML V2.0 utf8\nGroup { }\n");
        return s;
    }();
    return *server;
}

// Lives on LoadAll's stack and is shared with the callbacks through their data pointer; the mutex
// guards both counts.
struct Counter {
    std::mutex mutex;
    std::condition_variable done;
    int left = 0;
    int failed = 0;
};

CKvoAsset* Loaded(CKvoString*, CKvoString*, void* data)
{
    auto* c = static_cast<Counter*>(data);
    // Notifying under the lock keeps LoadAll from seeing zero, returning and destroying the
    // condition variable while it is still in use.
    std::lock_guard<std::mutex> lock(c->mutex);
    if (--c->left == 0)
        c->done.notify_all();
    return nullptr;
}

// A failure lowers the count of outstanding requests too; otherwise LoadAll would wait forever.
void Failed(CKvoString*, CKvoString*, void* data)
{
    auto* c = static_cast<Counter*>(data);
    std::lock_guard<std::mutex> lock(c->mutex);
    ++c->failed;
    if (--c->left == 0)
        c->done.notify_all();
}

// Requests every URL and waits until all are served.
int LoadAll(cKelvoApp& app, const std::vector<std::string>& urls)
{
    Counter counter;
    // The full count is set before the first request, so early answers cannot bring it to zero
    // while others are still being queued.
    counter.left = static_cast<int>(urls.size());
    for (const std::string& url : urls) {
        auto* list = new CKvoArray<CKvoString*>;
        list->push_back(new CKvoString(url.c_str()));
        app.GetFileManager()->RequestLoadUrl(list, "", Loaded, nullptr, Failed, nullptr, &counter, false);
        list->UnRef();
    }
    app.GetNetworkThread()->Wake();
    std::unique_lock<std::mutex> lock(counter.mutex);
    // The predicate covers answers that all came before the wait, spurious wake-ups and an empty
    // list.
    counter.done.wait(lock, [&] { return counter.left == 0; });
    return counter.failed;
}

std::vector<std::string> Urls(const std::string& query)
{
    std::vector<std::string> urls;
    for (int i = 0; i < kFiles; ++i)
        urls.push_back(Server().Url("/f/" + std::to_string(i) + ".wrl" + query));
    return urls;
}

void BM_FileManagerCold(benchmark::State& state)
{
    cKelvoApp app(nullptr, nullptr, nullptr);
    app.Start();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The first round asks for /f/0.wrl?cold=0, the second for /f/0.wrl?cold=1, so no URL
        // repeats between rounds. Building the strings is left out of the time.
        const std::vector<std::string> urls = Urls("?cold=" + std::to_string(round++));
        state.ResumeTiming();
        if (LoadAll(app, urls) != 0)
            state.SkipWithError("a request failed");
    }
    app.Finish();
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_FileManagerAgain(benchmark::State& state)
{
    cKelvoApp app(nullptr, nullptr, nullptr);
    app.Start();
    const std::vector<std::string> urls = Urls("?again");
    LoadAll(app, urls); // fills the cache
    for (auto _ : state)
        if (LoadAll(app, urls) != 0)
            state.SkipWithError("a request failed");
    app.Finish();
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// libcurl treats any return value other than the full byte count as a write error and ends the
// transfer.
size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void BM_PlainCurlLoop(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::vector<std::string> urls = Urls("?plain");
    for (auto _ : state) {
        for (const std::string& url : urls) {
            // A fresh handle for each URL means no connection is reused, so every fetch pays for
            // its own connection.
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            if (curl_easy_perform(curl) != CURLE_OK)
                state.SkipWithError("a transfer failed");
            curl_easy_cleanup(curl);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

// Real time is used because the transfers run on another thread while this one mostly waits; its
// CPU time would overstate the rate.
BENCHMARK(BM_FileManagerCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FileManagerAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCurlLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
