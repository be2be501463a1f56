/*
 * Sets up what the shell tests need around them. A scratch folder holds a test's files and is
 * removed with its object, and one application object serves the whole process. UseFreshSettings
 * redirects the settings store into such a folder before it asks for that object.
 */
#include "tests/studio/shell/shell_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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
  // mkdtemp replaces the X's inside the string itself. If it fails, m_path stays empty and the
  // destructor removes nothing.
  if (mkdtemp(pattern.data())) m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

CStudioApp& TestApp() {
  // Built at the first call and never deleted, so every test shares its state.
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

int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}
