// Imports every classic-encoding file of the outside corpus: none may crash
// or hang, and after import every face set must be triangles only with every
// index inside its array and every kept parallel index list as long as its
// coordIndex. Files the reader refuses must say why in a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "tests/studio/import/geometry_checks.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> ClassicFiles() {
  std::vector<fs::path> files;
  fs::path root = ZORV_CORPUS_DIR;
  std::error_code error;
  if (!fs::is_directory(root, error)) return files;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends = [&](const char* suffix) {
      size_t n = std::char_traits<char>::length(suffix);
      return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
    };
    if (ends(".wrl") || ends(".x3dv") || ends(".wrz") || ends(".wrl.gz") || ends(".x3dv.gz") || ends(".x3dvz"))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

// The corpus is split in shards (GTEST_SHARD_INDEX of GTEST_TOTAL_SHARDS)
// so that CTest runs the parts side by side.
TEST(ClassicCorpus, ImportsEveryClassicFile) {
  std::vector<fs::path> files = ClassicFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << ZORV_CORPUS_DIR;
  const char* shardText = std::getenv("CORPUS_SHARD");
  const char* totalText = std::getenv("CORPUS_SHARDS");
  const size_t shard = shardText ? std::strtoul(shardText, nullptr, 10) : 0;
  const size_t total = totalText ? std::max<size_t>(1, std::strtoul(totalText, nullptr, 10)) : 1;
  int imported = 0, refused = 0;
  for (size_t i = shard; i < files.size(); i += total) {
    const fs::path& file = files[i];
    std::vector<std::string> messages;
    auto old = AfxSetMessageBoxHandler([&messages](LPCTSTR message, UINT, UINT) {
      messages.push_back(message);
      return IDOK;
    });
    CVrmlDoc document;
    CString log;
    auto start = std::chrono::steady_clock::now();
    CNode__* group = document.ImportWeb3DFile(file.string().c_str(), nullptr, &log, 1 | 4, nullptr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AfxSetMessageBoxHandler(old);
    EXPECT_LT(seconds, 60.0) << file;
    if (group) {
      ++imported;
      EXPECT_EQ(geometry_checks::CheckTree(group), "") << file;
      delete group;
    } else {
      ++refused;
      EXPECT_FALSE(messages.empty()) << file << " was refused without a message";
      if (std::getenv("CORPUS_VERBOSE") && !messages.empty())
        std::printf("refused %s: %s\n", file.filename().string().c_str(), messages[0].c_str());
    }
  }
  std::printf("%d imported, %d refused\n", imported, refused);
}
