// What the shell tests share: a scratch folder, the application object with
// a private settings store, the shell's resources, and a loopback web server.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "studio/shell/studio_app.h"

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// The one application object of the test program.
CStudioApp& TestApp();

// Points the settings store at a new file in the folder and loads the
// shell's dialogs, bitmaps and strings from the source tree.
void UseFreshSettings(const ScratchFolder& folder);
void LoadShellResources();
void WriteTextFile(const std::string& path, const std::string& text);

// A web server on 127.0.0.1 that answers every request with one body (HTTP
// 1.0, closing the connection), or never answers when silent.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body, bool silent = false);
  ~LoopbackServer();
  std::string Url(const std::string& path = "/version.txt") const;
  int Port() const { return m_port; }
  int Requests() const { return m_requests; }

 private:
  void Serve();
  std::string m_body;
  bool m_silent;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

// A port on 127.0.0.1 on which nothing listens.
int UnusedPort();
