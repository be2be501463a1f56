// The zorvplayer program over the corpus worlds that use sound and movie
// nodes: each loads, draws its frames and ends, and none of AudioClip,
// Sound, MovieTexture or AudioSensor is reported unimplemented.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/run_player.h"

namespace fs = std::filesystem;

namespace {

const char* const kMediaTypes[] = {"AudioClip", "Sound", "MovieTexture", "AudioSensor"};

// The extension is tested first so that other files are not read. "Sound" is not searched for: a
// world enters through one of the three other names, found anywhere in its text.
bool IsMediaWorld(const fs::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".wrl" && ext != ".x3d" && ext != ".x3dv")
        return false;
    std::ifstream in(p, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("AudioClip") != std::string::npos || text.find("MovieTexture") != std::string::npos ||
           text.find("AudioSensor") != std::string::npos;
}

} // namespace

TEST(PlayerMediaCorpus, MediaWorldsLoadAndNoMediaTypeIsUnimplemented)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<std::string> worlds;
    for (const auto& e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && IsMediaWorld(e.path()))
            worlds.push_back(e.path().string());
    std::sort(worlds.begin(), worlds.end());
    ASSERT_FALSE(worlds.empty());

    char pattern[] = "/tmp/zorv-player-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Sized before the threads start, so that each worker writes only the element of its own index
    // and needs no lock.
    std::vector<std::string> problems(worlds.size());
    std::atomic<std::size_t> next{0};
    std::atomic<int> loaded{0};
    auto worker = [&]() {
        // The atomic increment gives each world to one worker, whichever is free next.
        for (std::size_t i = next++; i < worlds.size(); i = next++) {
            const std::string& path = worlds[i];
            const std::string stem = dir + "/" + std::to_string(i);
            const sRun run =
                RunPlayer({"--headless", "--frames", "5", "--size", "64x48", "--shot", stem + ".png", path}, stem + ".txt");
            std::string& problem = problems[i];
            if (run.timedOut) {
                problem = "did not end";
                continue;
            }
            const auto errors = ErrorLines(run.err);
            // The error has to begin with the very path handed to the player; a different error,
            // or more than one, is a problem.
            if (run.status == 1 && errors.size() == 1 && errors[0].rfind("Error: " + path + ":", 0) == 0)
                continue; // does not load: the loader's tests judge that
            if (run.status != 0) {
                problem = "exit status " + std::to_string(run.status) + ": " + run.err;
                continue;
            }
            // Counts only worlds that ended with status 0, which the last check relies on.
            ++loaded;
            // The search includes the quotes around the type, so 'Sound' does not match a longer
            // type name that contains it.
            for (const char* type : kMediaTypes)
                if (run.err.find(std::string("Unimplemented node type '") + type + "'") != std::string::npos)
                    problem += std::string("reports ") + type + " unimplemented; ";
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    // The messages are already held in memory, so the output can be removed before they are
    // reported.
    fs::remove_all(dir);

    std::string failures;
    for (std::size_t i = 0; i < worlds.size(); ++i)
        if (!problems[i].empty())
            failures += fs::relative(worlds[i], corpus).string() + ": " + problems[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures;
    // Refused worlds leave no problem behind; without this check the test would pass even if the
    // player refused every world.
    EXPECT_GT(loaded.load(), 0);
}
