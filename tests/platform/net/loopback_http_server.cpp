// The loopback HTTP server of the fetch tests.
#include "tests/platform/net/loopback_http_server.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send may take only part of the text, so the rest is offered again. MSG_NOSIGNAL turns a client
// that has hung up into an error return, where SIGPIPE would end the test program.
void SendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Response(int status, const std::string& reason, const std::string& extraHeaders,
                     const std::string& body, bool withLength = true) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n" +
                  "Content-Type: text/plain\r\n" + extraHeaders;
  // Without a length the client can tell the end of the body only from the connection closing.
  // Extra headers must bring their own line ending, since this line follows them directly.
  if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

}  // namespace

int ListenOnLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname below finds out which.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // The calls run left to right and stop at the first failure, which closes the socket and leaves
  // port untouched.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

void ServeConnections(int listenFd, const std::atomic<bool>& stop, const std::function<void(int fd)>& answer) {
  while (!stop) {
    pollfd p{listenFd, POLLIN, 0};
    // The short wait bounds how long a set stop flag goes unnoticed between connections.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    close(fd);
  }
}

LoopbackHttpServer::LoopbackHttpServer() {
  // The socket is listening before the thread starts, so Url works at once and early clients wait
  // in the queue.
  m_listen = ListenOnLoopback(m_port);
  m_thread = std::thread([this] { ServeConnections(m_listen, m_stop, [this](int fd) { Answer(fd); }); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  m_stop = true;
  // The thread uses the socket and this object, so it must end before either goes.
  m_thread.join();
  close(m_listen);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::Answer(int fd) {
  std::string request;
  char buf[4096];
  // Reads up to the blank line that ends the headers, however the bytes are split. Two silent
  // seconds or a closed connection end the call without an answer or a count.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // Counted before answering, so a client holding the response sees its request included. Each
  // redirect step counts as one.
  ++m_requests;
  size_t start = request.find(' ') + 1;
  // "GET /ok HTTP/1.1" has blanks at 3 and 7, so start is 4 and the path is "/ok".
  std::string path = request.substr(start, request.find(' ', start) - start);

  if (path == "/ok") {
    SendAll(fd, Response(200, "OK", "", "hello world"));
  } else if (path == "/slow") {
    // Promises 100 bytes and sends 3, which keeps the client waiting for the rest. The wait below
    // ends early on m_stop, so the destructor isn't held up for the ten seconds.
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_stop && std::chrono::steady_clock::now() < until) usleep(10000);
  } else if (path.starts_with("/big/")) {
    // The number starts after the 5 characters of "/big/"; text that is no number gives an empty
    // body.
    SendAll(fd, Response(200, "OK", "", std::string(std::strtoul(path.c_str() + 5, nullptr, 10), 'b')));
  } else if (path.starts_with("/stream/")) {
    SendAll(fd, Response(200, "OK", "", std::string(std::strtoul(path.c_str() + 8, nullptr, 10), 's'), false));
  } else if (path == "/redirect") {
    SendAll(fd, Response(302, "Found", "Location: /ok\r\n", ""));
  } else if (path == "/loop") {
    SendAll(fd, Response(302, "Found", "Location: /loop\r\n", ""));
  } else if (path.starts_with("/to/")) {
    // Drops the 4 characters "/to/" and sends the rest unchanged as the target.
    SendAll(fd, Response(302, "Found", "Location: " + path.substr(4) + "\r\n", ""));
  } else {
    SendAll(fd, Response(404, "Not Found", "", "not here"));
  }
}
