// Fetching https: URLs from a server on the loopback address: its certificate
// is trusted only through the test bundle, and a certificate that nobody
// vouches for, or one issued for another host, is refused.
#include "platform/net/url_fetch.h"

#include "tests/platform/net/loopback_https_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

class UrlFetchHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(v);
  }
  static UrlFetchOptions Trusting() {
    UrlFetchOptions options;
    options.caBundlePath = LoopbackHttpsServer::TrustedCertificates();
    options.timeoutMs = 10000;
    return options;
  }
};

TEST_F(UrlFetchHttps, ATrustedServerAnswers) {
  ASSERT_FALSE(LoopbackHttpsServer::TrustedCertificates().empty());
  LoopbackHttpsServer server("2,0,0,700\n");
  UrlFetchResult r = FetchUrl(server.Url(), Trusting());
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.data, "2,0,0,700\n");
  EXPECT_EQ(r.httpStatus, 200);
  EXPECT_EQ(server.Requests(), 1);
}

TEST_F(UrlFetchHttps, CertificatesThatDoNotCheckOutAreRefused) {
  using Certificate = LoopbackHttpsServer::Certificate;
  struct Case {
    const char* name;
    Certificate certificate;
    bool trustBundle;
  } cases[] = {
      {"issued by nobody trusted", Certificate::Untrusted, true},
      {"issued for another host", Certificate::WrongName, true},
      // Without the test bundle, the system's store knows none of them.
      {"the system's store", Certificate::Trusted, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpsServer server("9,0,0,0\n", c.certificate);
    UrlFetchOptions options = c.trustBundle ? Trusting() : UrlFetchOptions();
    options.timeoutMs = 10000;
    UrlFetchResult r = FetchUrl(server.Url(), options);
    EXPECT_EQ(r.status, UrlFetchStatus::CertificateRefused) << r.message;
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(server.Requests(), 0) << "no request is sent to a server that was not believed";
  }
  // A bundle that cannot be read trusts nobody.
  LoopbackHttpsServer server("9,0,0,0\n");
  UrlFetchOptions missing;
  missing.caBundlePath = "/nonexistent/bundle.pem";
  EXPECT_FALSE(FetchUrl(server.Url(), missing).ok());
  EXPECT_EQ(server.Requests(), 0);
}

TEST_F(UrlFetchHttps, ASilentServerTimesOut) {
  LoopbackHttpsServer server("", LoopbackHttpsServer::Certificate::Trusted, true);
  UrlFetchOptions options = Trusting();
  options.timeoutMs = 500;
  auto start = std::chrono::steady_clock::now();
  UrlFetchResult r = FetchUrl(server.Url(), options);
  EXPECT_EQ(r.status, UrlFetchStatus::Timeout) << r.message;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
