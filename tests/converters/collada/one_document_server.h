// A one-document HTTP server on 127.0.0.1 for the converters' URL tests,
// answering one connection at a time on its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

// Answers GET <path> with the body and everything else with 404.
class OneDocumentServer {
 public:
  // The zeroed address leaves the port at 0, so the system picks a free one and getsockname reads
  // it back for Url. The thread starts last because Serve uses the listening socket at once.
  OneDocumentServer(std::string path, std::string body) : m_path(std::move(path)), m_body(std::move(body)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 8);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~OneDocumentServer() {
    // The flag comes first, or join would wait forever. Serve polls in steps of 20 ms and so sees
    // it soon, unless a silent client holds it for up to 2 seconds. The socket is closed only
    // after the thread has ended.
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      // The header may arrive in pieces, so reading goes on to its blank line. Silence, an error
      // or a closed connection ends it early, and whatever came is still answered.
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      // The space after the path makes the match exact: "/car" does not match "GET /car.dae ".
      bool found = request.rfind("GET " + m_path + " ", 0) == 0;
      std::string body = found ? m_body : std::string("not here");
      std::string answer = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                           body;
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  std::string m_path, m_body;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
