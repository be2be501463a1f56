// Fetching file: and http: URLs; http against a server on the loopback
// interface only.
#include "platform/net/url_fetch.h"

#include "platform/win/temp_files.h"
#include "tests/platform/net/loopback_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The environment and the temporary folder are set once for the suite, so the tests share one
// private folder and must remove what they put there.
class UrlFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No proxy may carry the loopback requests elsewhere.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
    // The private temporary folder of this program lives in a folder of its
    // own, so that what the fetches leave behind can be counted.
    std::string pattern = (fs::temp_directory_path() / "zorv-net-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // mkdtemp has filled in the X's by now, so this is the real folder name, kept for
    // TearDownTestSuite.
    Base() = pattern;
    setenv("TMPDIR", pattern.c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error code form doesn't throw if something can't be removed.
    fs::remove_all(Base(), ec);
  }
  // A static inside a function is built on first use, which lets the static set-up and tear-down
  // share it without a separate definition.
  static std::string& Base() {
    static std::string base;
    return base;
  }

  // Counts by name prefix, so other files in the private folder don't matter. Callers compare a
  // count before with one after.
  static size_t FilesLeft() {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(ZorvPrivateTempFolder())) n += e.path().filename().string().starts_with("zorv-fetch-");
    return n;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(UrlFetch, FileUrls) {
  // The names below are appended directly, which relies on the folder ending in a slash.
  const std::string folder = ZorvPrivateTempFolder();
  const std::string path = folder + "world one.wrl";
  std::ofstream(path, std::ios::binary) << "#VRML V2.0 utf8\n";

  const std::string encoded = folder + "world%20one.wrl";
  // An empty host, localhost and no host at all name the same file; the scheme may be in capitals,
  // and %20 must be decoded to find the blank in the name.
  for (const std::string& url : {"file://" + encoded, "FILE://localhost" + encoded, "file:" + encoded}) {
    UrlFetchResult r = FetchUrl(url);
    EXPECT_TRUE(r.ok()) << url << ": " << r.message;
    EXPECT_EQ(r.data, "#VRML V2.0 utf8\n") << url;
    // No HTTP exchange took place, so the status stays 0.
    EXPECT_EQ(r.httpStatus, 0);
  }

  UrlFetchResult missing = FetchUrl("file://" + folder + "none.wrl");
  EXPECT_EQ(missing.status, UrlFetchStatus::TransferFailed);
  EXPECT_FALSE(missing.message.empty());

  UrlFetchOptions small;
  // The file has 16 bytes, over this limit, and the result must hold none of them, not the first
  // 10.
  small.maxBytes = 10;
  UrlFetchResult big = FetchUrl("file://" + encoded, small);
  EXPECT_EQ(big.status, UrlFetchStatus::TooLarge);
  EXPECT_TRUE(big.data.empty());
  fs::remove(path);
}

// Besides other schemes, this covers input with no scheme at all: a bare path, an empty string,
// and a drive letter whose colon makes it look like one. Each must give UnsupportedScheme and a
// message.
TEST_F(UrlFetch, OnlyFileAndHttpSchemes) {
  for (const char* url : {"ftp://127.0.0.1/x", "javascript:alert(1)", "dict://127.0.0.1/", "gopher://x/", "/etc/hosts",
                          "C:\\worlds\\a.wrl", ""}) {
    UrlFetchResult r = FetchUrl(url);
    EXPECT_EQ(r.status, UrlFetchStatus::UnsupportedScheme) << url;
    EXPECT_FALSE(r.message.empty());
  }
}

TEST_F(UrlFetch, HttpStatusesRedirectsAndLimits) {
  LoopbackHttpServer server;
  UrlFetchResult ok = FetchUrl(server.Url("/ok"));
  EXPECT_TRUE(ok.ok()) << ok.message;
  EXPECT_EQ(ok.httpStatus, 200);
  EXPECT_EQ(ok.data, "hello world");
  EXPECT_EQ(ok.contentType, "text/plain");

  UrlFetchResult missing = FetchUrl(server.Url("/missing"));
  EXPECT_EQ(missing.status, UrlFetchStatus::HttpError);
  EXPECT_EQ(missing.httpStatus, 404);
  EXPECT_NE(missing.message.find("404"), std::string::npos);
  // The server does send the body "not here" with its 404, but an error page must not pass for
  // fetched data.
  EXPECT_TRUE(missing.data.empty());

  UrlFetchResult redirected = FetchUrl(server.Url("/redirect"));
  EXPECT_TRUE(redirected.ok()) << redirected.message;
  EXPECT_EQ(redirected.data, "hello world");
  // After a redirect the result names the address that finally answered, not the one asked for.
  EXPECT_EQ(redirected.effectiveUrl, server.Url("/ok"));

  // Redirects are limited and lead only to http: and https:.
  UrlFetchOptions few;
  few.maxRedirects = 3;
  // The counter runs for the server's whole life and already holds the requests above, so only the
  // difference means anything.
  int before = server.requests();
  EXPECT_EQ(FetchUrl(server.Url("/loop"), few).status, UrlFetchStatus::TransferFailed);
  // The first request and three followed redirects make 4; the next redirect is refused without
  // being sent.
  EXPECT_EQ(server.requests() - before, 4);
  for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/x"}) {
    // The server passes the target on as its Location, so the refusal has to come from the fetch
    // when it follows the redirect.
    UrlFetchResult r = FetchUrl(server.Url(std::string("/to/") + target));
    EXPECT_FALSE(r.ok()) << target;
    EXPECT_TRUE(r.data.empty()) << target;
  }

  // The size limit, with and without a length announced by the server.
  UrlFetchOptions limit;
  // The limit is inclusive: 1000 bytes pass and 1001 fail. For /big the announced length already
  // shows the excess, while /stream announces none and the bytes have to be counted as they
  // arrive.
  limit.maxBytes = 1000;
  EXPECT_TRUE(FetchUrl(server.Url("/big/1000"), limit).ok());
  EXPECT_TRUE(FetchUrl(server.Url("/stream/1000"), limit).ok());
  for (const char* path : {"/big/1001", "/stream/200000"}) {
    UrlFetchResult r = FetchUrl(server.Url(path), limit);
    EXPECT_EQ(r.status, UrlFetchStatus::TooLarge) << path;
    EXPECT_TRUE(r.data.empty());
  }

  // Nothing is listening on a closed port.
  UrlFetchResult refused = FetchUrl("http://127.0.0.1:1/ok");
  EXPECT_EQ(refused.status, UrlFetchStatus::TransferFailed);
  EXPECT_FALSE(refused.message.empty());
}

TEST_F(UrlFetch, TimeOut) {
  LoopbackHttpServer server;
  UrlFetchOptions quick;
  // Connecting succeeds and /slow sends its headers and 3 of 100 bytes, so this limit has to cover
  // a transfer that stalls midway.
  quick.timeoutMs = 300;
  auto start = std::chrono::steady_clock::now();
  UrlFetchResult r = FetchUrl(server.Url("/slow"), quick);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, UrlFetchStatus::Timeout);
  EXPECT_FALSE(r.message.empty());
  // The "abc" that did arrive is dropped.
  EXPECT_TRUE(r.data.empty());
  // The lower bound sits a little under 300 ms to allow for timer slack. The upper one is well
  // below the ten seconds the server would hold on, so passing means the client gave up by itself.
  EXPECT_GE(ms, 250);
  EXPECT_LT(ms, 5000);
}

TEST_F(UrlFetch, IntoPrivateTemporaryFiles) {
  LoopbackHttpServer server;
  UrlFetchResult r = FetchUrlToTempFile(server.Url("/big/5000"), ".wrl");
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_TRUE(r.path.starts_with(ZorvPrivateTempFolder()));
  EXPECT_TRUE(r.path.ends_with(".wrl"));
  EXPECT_EQ(Slurp(r.path), std::string(5000, 'b'));
  struct stat st {};
  ASSERT_EQ(stat(r.path.c_str(), &st), 0);
  // The mask removes the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // After a successful fetch the file is the caller's to remove.
  fs::remove(r.path);

  // Failed fetches leave no file behind.
  size_t before = FilesLeft();
  UrlFetchOptions limit;
  limit.maxBytes = 100;
  // Three different ways to fail: an HTTP error, a body that outgrows the limit during the
  // transfer, and a scheme refused at the outset.
  for (const std::string& url : {server.Url("/missing"), server.Url("/stream/5000"), std::string("ftp://x/y")}) {
    UrlFetchResult failed = FetchUrlToTempFile(url, ".wrl", limit);
    EXPECT_FALSE(failed.ok()) << url;
    EXPECT_TRUE(failed.path.empty());
  }
  EXPECT_EQ(FilesLeft(), before);
  // The ending becomes part of the file name, so one with slashes could lead out of the private
  // folder. It is refused although the URL itself is good.
  EXPECT_EQ(FetchUrlToTempFile(server.Url("/ok"), "/../x").status, UrlFetchStatus::WriteFailed);
}

TEST_F(UrlFetch, FetchesFromSeveralThreads) {
  LoopbackHttpServer server;
  std::vector<std::thread> threads;
  // Sized before the threads start, so the elements never move and each thread writes only its
  // own, with no lock needed. The server answers one connection at a time; the others wait in its
  // queue.
  std::vector<UrlFetchResult> results(4);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = FetchUrl(server.Url("/big/" + std::to_string(100 + i))); });
  // Joining comes first, since the results may only be read once the writers are done.
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].ok()) << results[i].message;
    // Each thread asked for a different size, 100 to 103, so results mixed up between threads
    // would show.
    EXPECT_EQ(results[i].data.size(), 100 + i);
  }
}

}  // namespace
