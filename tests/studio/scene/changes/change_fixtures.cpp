/*
 * Creates the single CStudioApp that the change tests share, after pointing its settings at a
 * private temporary directory, and deletes both when the test program ends.
 */
#include "change_fixtures.h"

#include <unistd.h>

#include <filesystem>

namespace {

// Created before the first test: the settings store reads its path once.
class AppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-changes-XXXXXX";
    if (char* dir = mkdtemp(pattern.data())) {
      m_dir = dir;
      setenv("ZORV_SETTINGS_FILE", (m_dir + "/settings").c_str(), 1);
    }
    // Must come after setenv, because the settings path is read once.
    m_app = new CStudioApp;
  }
  void TearDown() override {
    delete m_app;
    m_app = nullptr;
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }
  CStudioApp* m_app = nullptr;
  std::string m_dir;
};

AppEnvironment* g_environment =
    static_cast<AppEnvironment*>(testing::AddGlobalTestEnvironment(new AppEnvironment));

}  // namespace

// Valid only between SetUp and TearDown; outside them the pointer is null.
CStudioApp& TestApp() { return *g_environment->m_app; }
