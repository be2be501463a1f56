// A tiny HTTP server on 127.0.0.1 for the fetch tests, answering one
// connection at a time on its own thread. The routes:
//   /ok            200, "hello world"
//   /missing       404
//   /slow          200 headers, then nothing until the server stops
//   /big/<n>       200 with Content-Length and n bytes
//   /stream/<n>    200 without a length, n bytes, then the connection closes
//   /redirect      302 to /ok
//   /loop          302 to /loop
//   /to/<url>      302 to <url>
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Listens on a free port of 127.0.0.1: the socket (-1 on failure) and, in
// port, its number.
int ListenOnLoopback(int& port);
// Accepts the connections of the socket one at a time and gives each to
// answer, closing it afterwards, until stop is set.
void ServeConnections(int listenFd, const std::atomic<bool>& stop, const std::function<void(int fd)>& answer);

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  std::string Url(const std::string& path) const;
  int requests() const { return m_requests; }

 private:
  void Answer(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};
