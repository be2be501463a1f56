// The URL rules, and the file manager serving requests on the network
// thread from an in-process HTTP server and local files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_object.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_file_manager.h"
#include "engine/host/kvo_network_thread.h"
#include "engine/host/kvo_threaded_callback.h"
#include "engine/host/kvo_url_object.h"
#include "tests/engine/host/network/network_test_support.h"
#include "tests/platform/net/loopback_http_server.h"

namespace {

// Checks the URL rules and status texts by direct calls, then drives the file manager through
// whole requests. The tests that wait for an answer start an app with a recording host, pass a
// list of URLs to a CRequestRecord and call WaitDone before reading its fields, because the
// callback fills them on the network thread. Finish ends that thread and reports what is still
// queued. Links go the other way: another thread asks, and the host runs them in RunPosted. The
// last test holds a lock across threads to show that destroying a loader cannot deadlock with its
// handler.
TEST(UrlRules, Table)
{
    using U = CKvoUrlObject;
    struct Full {
        const char* url;
        const char* base;
        const char* full;
    };
    for (const Full& c : {Full{"/a/b.wrl", "http://h.test/x/y/", "http://h.test/a/b.wrl"},
                          Full{"c.wrl#vp", "http://h.test/x/", "http://h.test/x/c.wrl"},
                          Full{"http://o.test/w.wrl", "http://h.test/x/", "http://o.test/w.wrl"},
                          Full{"https://o.test/w.wrl#v", "http://h.test/x/", "https://o.test/w.wrl"},
                          Full{"d.wrl", "https://h.test/x/", "https://h.test/x/d.wrl"},
                          Full{"/abs/e.wrl", "/local/dir/", "/abs/e.wrl"},
                          Full{"file:///f.wrl", "http://h.test/", "file:///f.wrl"},
                          Full{"g.wrl", "", "g.wrl"}})
        EXPECT_EQ(U::ComputeFullName(c.url, c.base), c.full) << c.url << " under " << c.base;

    // Backslashes become slashes and the text after the last slash is cut; a name without a slash
    // has an empty base.
    EXPECT_EQ(U::ComputeBaseUrl("C:\\dir\\f.wrl"), "C:/dir/");
    EXPECT_EQ(U::ComputeBaseUrl("f.wrl"), "");
    // The rooted form has no trailing slash, so a path such as "/a/b.wrl" can follow it directly.
    EXPECT_EQ(U::ComputeRootedUrl("http://h.test/x/y"), "http://h.test");
    EXPECT_EQ(U::ComputeRootedUrl(""), "");
    EXPECT_EQ(U::ComputeFullName("/r.wrl", "h"), "/r.wrl");
    // An extension with no name before it does not count, and case is ignored.
    EXPECT_FALSE(U::IsNonStreamable(".wav"));
    EXPECT_TRUE(U::IsNonStreamable("snd.WAV"));
    EXPECT_TRUE(U::IsNonStreamable("a.gif"));
    EXPECT_FALSE(U::IsNonStreamable("m.mpg"));
    // A bare # gives null, not an empty string. With several, the last one counts: "w.wrl#a#b"
    // gives "b".
    EXPECT_EQ(U::GetViewpointAnchor("w.wrl#"), nullptr);
    EXPECT_EQ(U::GetViewpointAnchor("w.wrl"), nullptr);
    EXPECT_STREQ(U::GetViewpointAnchor("w.wrl#a#b"), "b");
    EXPECT_TRUE(U::IsWebPath("https://h.test/"));
    EXPECT_TRUE(U::IsWebPath("FTP://h.test/"));
    EXPECT_TRUE(U::IsLocalFile("C:\\x.wrl"));
    EXPECT_TRUE(U::IsLocalFile("File:/x"));
    EXPECT_TRUE(U::IsRelativePath("x.wrl"));
    EXPECT_TRUE(U::IsRootedPath("\\x"));
}

TEST(DownloadStatus, TextsOfTheStatusCodes)
{
    struct Case {
        int code;
        const char* text;
        unsigned long long progress, maximum;
        const char* line;
        int percentage;
    };
    // For code 5 the percentage is cut, not rounded: 50 of 200 is 25, and 999 of 1000 is 99.9,
    // shown as 99, so 100 does not appear early. Codes without a text, and an empty or null name
    // for code 1, give an empty line and 0.
    for (const Case& c : {Case{1, "h.test", 0, 0, "Finding server h.test...", 0},
                          Case{2, "h.test", 0, 0, "Connecting to h.test...", 0},
                          Case{4, "u", 0, 0, "Downloading data...", 0},
                          Case{5, "u", 50, 200, "Loading u (25%)...", 25},
                          Case{5, "u", 999, 1000, "Loading u (99%)...", 99},
                          // An unknown size: no division, 0 %.
                          Case{5, "u", 4096, 0, "Loading u (0%)...", 0},
                          Case{6, "u", 0, 0, "Done", 0},
                          Case{3, "u", 0, 0, "", 0},
                          Case{0, "u", 0, 0, "", 0},
                          Case{25, "u", 0, 0, "", 0},
                          Case{1, "", 0, 0, "", 0},
                          Case{1, nullptr, 0, 0, "", 0}}) {
        // Starting at -1 exposes a path that leaves the percentage unset, since the cases expect
        // at least 0.
        int percentage = -1;
        EXPECT_EQ(CKvoFileManager::StatusText(c.code, c.text, c.progress, c.maximum, &percentage), c.line) << c.code;
        EXPECT_EQ(percentage, c.percentage) << c.code;
    }
}

class UrlLoading : public NetworkTest {};

TEST_F(UrlLoading, AWebFileIsFetchedOnceOnTheNetworkThreadIntoTheCache)
{
    CFileServer server;
    server.Put("/world.wrl", "#VRML V2.0 utf8\n");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    const std::string url = server.Url("/world.wrl");

    CRequestRecord first;
    // The record notes how many console lines exist when its callback runs; the count is compared
    // further down.
    first.CountConsoleOf(&host);
    // The empty first entry is passed over and the next URL in the list is used.
    first.Request(app, {"", url});
    ASSERT_TRUE(first.WaitDone());
    EXPECT_EQ(first.loaded, 1);
    EXPECT_EQ(first.failed, 0);
    EXPECT_NE(first.thread, std::this_thread::get_id());
    EXPECT_EQ(first.url, url);
    ASSERT_FALSE(first.file.empty());
    EXPECT_NE(first.file, url);
    EXPECT_EQ(Slurp(first.file), "#VRML V2.0 utf8\n");
    struct stat st {};
    ASSERT_EQ(::stat(first.file.c_str(), &st), 0);
    // The mask picks the group and other permission bits: 0600 leaves 0 and passes, 0644 leaves
    // 044 and fails. The cached file is for its owner alone.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The texts came before the callback.
    const std::vector<std::string> console = host.Console();
    // Checked first because size() is unsigned: with fewer than two lines, size() - 2 would wrap
    // to a huge index.
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[console.size() - 2], "Loading " + url + "...");
    EXPECT_EQ(console.back(), "Done");
    // Equal counts mean that both texts were already written when the callback ran.
    EXPECT_EQ(first.consoleLinesAtCall, console.size());
    EXPECT_EQ(server.Requests("/world.wrl"), 1);

    CRequestRecord again;
    again.Request(app, {url});
    ASSERT_TRUE(again.WaitDone());
    EXPECT_EQ(again.loaded, 1);
    // The same cached file answers the second request, and the server's count stays at 1.
    EXPECT_EQ(again.file, first.file);
    EXPECT_EQ(server.Requests("/world.wrl"), 1);
    app.Finish();
}

TEST_F(UrlLoading, AMissingFileTellsTheRequester)
{
    CFileServer server;
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    CRequestRecord record;
    record.Request(app, {server.Url("/missing.wrl")});
    ASSERT_TRUE(record.WaitDone());
    EXPECT_EQ(record.loaded, 0);
    EXPECT_EQ(record.failed, 1);
    EXPECT_EQ(host.Status().back(), "not found.");
    EXPECT_EQ(host.Console().back(), "the URL could not be located.");
    app.Finish();
}

TEST_F(UrlLoading, AnUnknownSizeStillGivesProgress)
{
    CFileServer server;
    // With false the client does not learn the size, so the status line stays at 0% although
    // 300000 bytes arrive.
    server.Put("/big.wrl", std::string(300000, 'x'), false);
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    CRequestRecord record;
    record.Request(app, {server.Url("/big.wrl")});
    ASSERT_TRUE(record.WaitDone());
    EXPECT_EQ(record.loaded, 1);
    EXPECT_EQ(std::filesystem::file_size(record.file), 300000u);
    bool loadingLine = false;
    for (const std::string& s : host.Status())
        loadingLine |= s == "Loading " + server.Url("/big.wrl") + " (0%)...";
    EXPECT_TRUE(loadingLine);
    // Without a total to divide by, the reported fractions must still lie between 0 and 1.
    for (float f : record.Progress()) {
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    app.Finish();
}

TEST_F(UrlLoading, StreamableWebMediaAreAnsweredWithTheirUrl)
{
    CFileServer server;
    server.Put("/snd.wav", "RIFF");
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    // The movie was never put on the server. The request succeeds all the same, because the answer
    // is the address itself and nothing is fetched.
    const std::string movie = server.Url("/movie.mpg");
    CRequestRecord streamed;
    streamed.Request(app, {"movie.mpg"}, server.Root(), true);
    ASSERT_TRUE(streamed.WaitDone());
    EXPECT_EQ(streamed.loaded, 1);
    EXPECT_EQ(streamed.file, movie);
    EXPECT_EQ(host.Console().back(), "Streaming " + movie + "...");
    EXPECT_EQ(server.Requests("/movie.mpg"), 0);

    CRequestRecord sound;
    // The same arguments with a .wav: this type is not streamable, so it is downloaded and
    // answered with a local file.
    sound.Request(app, {"snd.wav"}, server.Root(), true);
    ASSERT_TRUE(sound.WaitDone());
    EXPECT_EQ(sound.loaded, 1);
    EXPECT_NE(sound.file, server.Url("/snd.wav"));
    EXPECT_EQ(Slurp(sound.file), "RIFF");
    EXPECT_EQ(server.Requests("/snd.wav"), 1);
    app.Finish();
}

TEST_F(UrlLoading, AWorldFromTheWebReadsNoLocalFile)
{
    CFileServer server;
    server.Put("/x.wrl", "rooted");
    const std::string local = Folder() + "secret.wrl";
    std::ofstream(local) << "secret";
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    for (const std::string& ref : {"file://" + local, std::string("C:\\secret.wrl")}) {
        CRequestRecord record;
        record.Request(app, {ref}, server.Url("/dir/"));
        ASSERT_TRUE(record.WaitDone());
        EXPECT_EQ(record.loaded, 0) << ref;
        EXPECT_EQ(record.failed, 1) << ref;
        // rfind with position 0 can match at the start alone, so this tests that the line begins
        // with "Warning: ".
        EXPECT_EQ(host.Console().back().rfind("Warning: ", 0), 0u) << host.Console().back();
    }
    // A rooted reference stays on the world's host.
    CRequestRecord rooted;
    rooted.Request(app, {"/x.wrl"}, server.Url("/dir/"));
    ASSERT_TRUE(rooted.WaitDone());
    EXPECT_EQ(rooted.loaded, 1);
    EXPECT_EQ(Slurp(rooted.file), "rooted");
    // A local world reads local files.
    CRequestRecord near;
    near.Request(app, {"secret.wrl"}, Folder());
    ASSERT_TRUE(near.WaitDone());
    EXPECT_EQ(near.loaded, 1);
    // A local file is answered with its own path, not with a copy in the cache.
    EXPECT_EQ(near.file, local);
    app.Finish();
}

TEST_F(UrlLoading, RequestsLeftWhenTheThreadStopsAreTold)
{
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    // Never started: Finish frees what is queued.
    CRequestRecord record;
    // No thread runs, so the request stays queued until Finish reports the failure. That happens
    // inside Finish, which is why no WaitDone is needed.
    record.Request(app, {"file:///no/such/file.wrl"});
    app.Finish();
    EXPECT_EQ(record.loaded, 0);
    EXPECT_EQ(record.failed, 1);
}

TEST_F(UrlLoading, FinishCancelsATransferTheServerHoldsUp)
{
    // The server sends its headers, then nothing: Finish stops the transfer
    // and waits for the thread before the file manager goes.
    LoopbackHttpServer server;
    CRecordingHost host;
    auto start = std::chrono::steady_clock::now();
    {
        cKelvoApp app(nullptr, &host, nullptr);
        app.Start();
        CRequestRecord record;
        // The record is declared after the app and so is destroyed before it. Finish must
        // therefore end the thread inside this block, while the record still exists.
        record.Request(app, {server.Url("/slow")});
        // The transfer has begun.
        while (server.requests() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(server.requests(), 1);
        // Gives the transfer time to get past its start and into waiting for data.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The clock restarts here so that the limit below measures Finish alone, not the wait for
        // the transfer to begin.
        start = std::chrono::steady_clock::now();
        app.Finish();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(record.loaded, 0);
    }
}

TEST_F(UrlLoading, LinksRunOnTheHostThread)
{
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    CKvoFileManager* manager = app.GetFileManager();
    struct Case {
        std::vector<std::string> parameters;
        const char* target;
    };
    // A "target=" parameter names the frame; with no parameters, or others only, it is _self.
    for (const Case& c : {Case{{"target=F"}, "F"}, Case{{}, "_self"}, Case{{"other=1"}, "_self"}}) {
        auto* urls = MakeList({"page.html#top"});
        auto* parameters = MakeList(c.parameters);
        // The thread is joined before the checks, so a link run directly on it would already show
        // in Links.
        std::thread([&] { EXPECT_EQ(manager->RequestLinkToUrl(urls, "http://h.test/a/", parameters), 0); }).join();
        // The caller gives up its references before the link runs, so the queued request has to
        // keep what it needs itself.
        urls->UnRef();
        parameters->UnRef();
        EXPECT_TRUE(host.Links().empty());
        EXPECT_EQ(host.RunPosted(), 1);
        ASSERT_EQ(host.Links().size(), 1u);
        // The relative name is resolved under the base and "#top" is dropped.
        EXPECT_EQ(host.Links()[0], std::string("http://h.test/a/page.html ") + c.target);
        host.ClearLinks();
    }
    auto* empty = MakeList({});
    // With no URL to follow, the result is 1, where an accepted request gave 0.
    EXPECT_EQ(manager->LinkToUrl(empty, "", nullptr), 1);
    empty->UnRef();
}

} // namespace

// A url object whose handler needs a lock that its destroyer may hold (as a
// node's handler needs the world lock).
class CLockingLoader : public CKvoUrlObject {
public:
    CLockingLoader(CKvoObject* lock, std::atomic<bool>* entered, std::atomic<int>* used)
        : m_lock(lock), m_entered(entered), m_used(used)
    {
    }
    // Loads are cancelled here and not left to the base destructor: by then this class's members
    // are gone and its handler could no longer be called properly.
    ~CLockingLoader() override { CancelLoads(); }
    CKvoAsset* HandleUrlLoaded(CKvoString*, CKvoString*) override
    {
        // Set before trying for the lock, so the test can tell that the handler is about to wait.
        m_entered->store(true);
        // A false result means that the lock was not taken, as when the load is cancelled during
        // the wait, so there is nothing to unlock.
        if (LockForLoad(m_lock)) {
            m_used->fetch_add(1);
            m_lock->Unlock();
        }
        return nullptr;
    }
    void HandleAssetLoaded(CKvoString*, CKvoAsset*) override {}

private:
    // Plain pointers, neither counted nor freed here: the lock, the flag and the counter must
    // outlive the loader.
    CKvoObject* m_lock;
    std::atomic<bool>* m_entered;
    std::atomic<int>* m_used;
};

template <class Pred>
bool WaitFor(Pred pred, int seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The condition is tested once more, so one that comes true right at the deadline still
    // counts.
    return pred();
}

TEST_F(UrlLoading, DestroyingAnObjectUnderTheLockItsHandlerWaitsForDoesNotHang)
{
    const std::string file = Folder() + "locked.txt";
    std::ofstream(file) << "x";
    CRecordingHost host;
    cKelvoApp app(nullptr, &host, nullptr);
    app.Start();
    auto* worldLock = new CKvoObject;
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy ? "destroyed while the handler waits" : "the lock is released");
        std::atomic<bool> entered{false};
        std::atomic<int> used{0};
        auto* loader = new CLockingLoader(worldLock, &entered, &used);
        auto* list = MakeList({file});
        loader->SetUrl(list);
        list->UnRef();

        // Another thread holds the lock (the render thread in a frame) while
        // the handler runs on the network thread.
        std::atomic<bool> locked{false}, release{false}, finished{false};
        std::thread holder([&] {
            worldLock->Lock();
            locked = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The dangerous order: the destructor cancels the load while this thread holds the
            // lock that the handler is waiting for. If cancelling simply waited for the handler,
            // neither could go on.
            if (destroy)
                delete loader;
            worldLock->Unlock();
            finished = true;
        });
        // The lock must be held before the load starts, or the handler could take it at once and
        // nothing would be tested.
        ASSERT_TRUE(WaitFor([&] { return locked.load(); }));
        loader->Load(&app, false);
        app.GetNetworkThread()->Wake();
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        // The flag is set just before the handler asks for the lock; the pause lets it actually
        // start waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = true;
        const bool done = WaitFor([&] { return finished.load(); });
        EXPECT_TRUE(done) << "the destroyer waits for a handler that waits for the destroyer's lock";
        if (!done) {
            holder.detach();
            return;
        }
        holder.join();
        if (destroy) {
            // Never called back into after its destruction began.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(used.load(), 0);
        } else {
            // Once the lock is free, the waiting handler must get it and use it exactly once.
            EXPECT_TRUE(WaitFor([&] { return used.load() == 1; }));
            // In the other round the holder thread has already deleted the loader.
            delete loader;
        }
    }
    // The network thread must end before the last reference to the lock goes, since a handler
    // could otherwise still reach it.
    app.Finish();
    worldLock->UnRef();
}
