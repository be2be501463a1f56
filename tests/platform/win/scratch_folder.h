// A folder for one test, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zorv-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~ScratchFolder() {
    if (m_path.empty()) return;
    std::error_code ec;
    // Give back rights that a test took away, so that everything can go.
    for (auto& e : std::filesystem::recursive_directory_iterator(m_path, ec)) {
      if (!e.is_symlink(ec)) std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
  }
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};
