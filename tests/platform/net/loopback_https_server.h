// An HTTPS server on 127.0.0.1 for tests, answering one connection at a time
// on its own thread with a fixed body (or never, when silent), under one of
// three certificates made when the program starts:
//   Trusted      issued for 127.0.0.1 and listed in TrustedCertificates()
//   Untrusted    issued for 127.0.0.1 by nobody the tests trust
//   WrongName    listed in TrustedCertificates(), but issued for another host
// Fetches trust the server by pointing UrlFetchOptions::caBundlePath at
// TrustedCertificates(); no other certificate store is touched.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class LoopbackHttpsServer {
 public:
  enum class Certificate { Trusted, Untrusted, WrongName };

  explicit LoopbackHttpsServer(std::string body, Certificate certificate = Certificate::Trusted,
                               bool silent = false);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  std::string Url(const std::string& path = "/version.txt") const;
  // Requests answered (after a completed handshake).
  int Requests() const { return m_requests; }
  // Handshakes the client broke off (it refused the certificate).
  int RefusedHandshakes() const { return m_refused; }

  // A PEM file with the certificates that tests trust.
  static const std::string& TrustedCertificates();

 private:
  void Answer(int fd);

  std::string m_body;
  bool m_silent;
  void* m_context = nullptr;  // SSL_CTX
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::atomic<int> m_refused{0};
  std::thread m_thread;
};
