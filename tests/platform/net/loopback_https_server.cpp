// The loopback HTTPS server of the fetch and update tests, over OpenSSL.
#include "tests/platform/net/loopback_https_server.h"

#include "tests/platform/net/loopback_http_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct KeyAndCertificate {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

// A self-signed certificate for the subject alternative name, valid from an
// hour ago for a day.
KeyAndCertificate MakeCertificate(const char* commonName, const char* altName, long serial) {
  KeyAndCertificate made;
  made.key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, made.key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_subject_key_identifier, "hash"},
      {NID_subject_alt_name, altName},
  };
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
  }
  X509_sign(x, made.key, EVP_sha256());
  made.cert = x;
  return made;
}

struct Certificates {
  KeyAndCertificate trusted, untrusted, wrongName;
  std::string trustedFile;
};

// Made once per program; the trusted ones are written to a file that lives
// as long as the program.
Certificates& TheCertificates() {
  static Certificates* certificates = [] {
    auto* c = new Certificates;
    c->trusted = MakeCertificate("127.0.0.1", "IP:127.0.0.1", 1);
    c->untrusted = MakeCertificate("127.0.0.1", "IP:127.0.0.1", 2);
    c->wrongName = MakeCertificate("other.example", "DNS:other.example", 3);
    std::string pattern = (std::filesystem::temp_directory_path() / "zorv-test-ca-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      FILE* f = fdopen(fd, "w");
      PEM_write_X509(f, c->trusted.cert);
      PEM_write_X509(f, c->wrongName.cert);
      fclose(f);
      c->trustedFile = pattern;
      static std::string removeAtExit = pattern;
      std::atexit([] { unlink(removeAtExit.c_str()); });
    }
    return c;
  }();
  return *certificates;
}

void SendAll(SSL* ssl, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    int n = SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done));
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

const std::string& LoopbackHttpsServer::TrustedCertificates() { return TheCertificates().trustedFile; }

LoopbackHttpsServer::LoopbackHttpsServer(std::string body, Certificate certificate, bool silent)
    : m_body(std::move(body)), m_silent(silent) {
  // A client that refuses the certificate closes the connection while the
  // server may still be writing: that must not end the test program.
  signal(SIGPIPE, SIG_IGN);
  Certificates& all = TheCertificates();
  const KeyAndCertificate& mine = certificate == Certificate::Trusted     ? all.trusted
                                  : certificate == Certificate::Untrusted ? all.untrusted
                                                                          : all.wrongName;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, mine.cert);
  SSL_CTX_use_PrivateKey(context, mine.key);
  m_context = context;

  m_listen = ListenOnLoopback(m_port);
  m_thread = std::thread([this] { ServeConnections(m_listen, m_stop, [this](int fd) { Answer(fd); }); });
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  m_stop = true;
  m_thread.join();
  close(m_listen);
  SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

std::string LoopbackHttpsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpsServer::Answer(int fd) {
  // Every read waits at most two seconds, so a client that stops talking
  // never holds the server.
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    ++m_refused;
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  if (request.find("\r\n\r\n") == std::string::npos) {
    // The client broke off after the handshake: it refused the certificate
    // (host names are checked once the handshake is done).
    ++m_refused;
    SSL_free(ssl);
    ERR_clear_error();
    return;
  }
  ++m_requests;
  if (m_silent) {
    // Holds the connection without answering until the client gives up.
    while (!m_stop) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 50) > 0 && SSL_read(ssl, buf, sizeof buf) <= 0) break;
    }
  } else {
    SendAll(ssl, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(m_body.size()) +
                     "\r\n\r\n" + m_body);
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ERR_clear_error();
}
