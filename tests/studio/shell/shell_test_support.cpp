#include "tests/studio/shell/shell_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/mfc/strtable.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/uiapp.h"
#include "platform/win/settings_store.h"
#include "platform/win/version.h"

// The test program's version record: 2.0.0.1, as every program of the project.
ZORV_VERSION_RECORD("Zorv Studio", "Application shell tests", "test_studio_shell", "test_studio_shell")

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zorv-shell-XXXXXX").string();
  if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

CStudioApp& TestApp() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->SetRegistryKey("OstrelaZorvStudio");
    return a;
  }();
  return *app;
}

void UseFreshSettings(const ScratchFolder& folder) {
  CSettingsStore::Process().SetPath(folder / "settings.ini");
  TestApp();
}

void LoadShellResources() {
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  if (!errors.empty()) std::fprintf(stderr, "%s", errors.c_str());
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

LoopbackServer::LoopbackServer(std::string body, bool silent) : m_body(std::move(body)), m_silent(silent) {
  m_listen = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int yes = 1;
  setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_listen, 8) == 0) {
    socklen_t len = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
  }
  m_thread = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  m_stop = true;
  m_thread.join();
  close(m_listen);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::Serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    ++m_requests;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 1000) <= 0) break;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    if (m_silent) {
      // Holds the connection without answering until the client gives up.
      while (!m_stop) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 50) > 0 && read(fd, buf, sizeof buf) <= 0) break;
      }
    } else {
      std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          std::to_string(m_body.size()) + "\r\n\r\n" + m_body;
      size_t done = 0;
      while (done < reply.size()) {
        ssize_t n = write(fd, reply.data() + done, reply.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
    close(fd);
  }
}

int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}
