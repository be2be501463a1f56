// zorvplayer over the outside corpus's worlds: each run ends in time with a
// PNG (exit 0) or with exactly one "Error: " line naming the world (exit 1).
// A fixed subset keeps the pass short: about kPerCollection worlds spread
// evenly over each collection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/run_player.h"

namespace fs = std::filesystem;

namespace {

// The cap on worlds taken from one collection, not a target: the step through a collection is a
// whole number, so fewer may be taken. Raising it lengthens the run by one player process for each
// extra world.
constexpr std::size_t kPerCollection = 25;

bool IsWorld(const fs::path& p)
{
    std::string ext = p.extension().string();
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wrl" || ext == ".x3d" || ext == ".x3dv" || ext == ".wrz" || ext == ".gz";
}

TEST(PlayerCorpus, EveryWorldGivesAShotOrOneErrorLine)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<std::string> worlds;
    for (const char* collection : {"bradenmcd-openvrml", "latheefth-FreeWRL", "michaliskambi-x3d-tests",
                                   "castle-engine-demo-models"}) {
        std::vector<std::string> found;
        if (!fs::exists(corpus / collection))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus / collection))
            if (e.is_regular_file() && IsWorld(e.path()))
                found.push_back(e.path().string());
        // Directory iteration has no specified order; sorting makes the same files yield the same
        // subset on every run.
        std::sort(found.begin(), found.end());
        // Division rounded up: 60 files give (60 + 24) / 25 = 3 and so 20 worlds, 26 files give
        // step 2 and 13 worlds, and 25 or fewer give step 1, so all are taken. An empty collection
        // gives 0 and adds nothing.
        const std::size_t step = (found.size() + kPerCollection - 1) / kPerCollection;
        for (std::size_t i = 0; step > 0 && i < found.size(); i += step)
            worlds.push_back(found[i]);
    }
    // A corpus folder that holds no worlds must fail here, since the loops below would otherwise
    // pass without having run anything.
    ASSERT_FALSE(worlds.empty());

    const std::string dir = ::testing::TempDir();
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    // Captures by reference, so the threads have to be joined before the locals above go out of
    // scope. The id keeps each worker's two files apart from those of its siblings.
    auto worker = [&](int id) {
        // Named by process too, so runs of this test in other checkouts at
        // the same time never share a file.
        const std::string stem = dir + "player_corpus_" + std::to_string(::getpid()) + "_" + std::to_string(id);
        const std::string shot = stem + ".png";
        const std::string err = stem + ".txt";
        // Each fetch-and-increment claims one index for one worker, so no world is run twice and a
        // slow world holds up only its own thread.
        for (std::size_t i = next++; i < worlds.size(); i = next++) {
            const std::string& world = worlds[i];
            // The stem is reused for each world of this worker; without the removal, an earlier
            // world's PNG would satisfy the existence test below.
            fs::remove(shot);
            const sRun run = RunPlayer({"--headless", "--frames", "2", "--size", "64x48", "--shot", shot, world}, err);
            const auto lines = ErrorLines(run.err);
            std::string problem;
            // A timeout is tested first and hides the status checks. The rfind from position 0
            // compares with 0, which makes it a prefix test: the line has to start with this
            // world's path and a colon.
            if (run.timedOut)
                problem = "did not end";
            else if (run.status == 0 && !fs::exists(shot))
                problem = "exit 0 without a PNG";
            else if (run.status == 1 && (lines.size() != 1 || lines[0].rfind("Error: " + world + ":", 0) != 0))
                problem = "exit 1 without one Error line naming the world: " + run.err;
            else if (run.status != 0 && run.status != 1)
                problem = "exit status " + std::to_string(run.status) + ": " + run.err;
            if (!problem.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(world + ": " + problem);
            }
        }
        fs::remove(shot);
        fs::remove(err);
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id)
        threads.emplace_back(worker, id);
    for (std::thread& t : threads)
        t.join();
    // Reported only after the joins, so the list is read without the lock and all failures come
    // from the test's own thread.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
