// zorvplayer over the outside corpus's worlds with ECMAScript Script nodes
// (inline code or script files): each world that loads runs its frames to
// the end, and its scripts compile and run without an error on the console,
// unless the world is listed below with the reason. Worlds that do not load
// are the loader corpus tests' concern and are only counted here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/run_player.h"

namespace player_script_corpus {

namespace fs = std::filesystem;

namespace {

// Worlds whose scripts report an error, relative to the corpus, with the reason.
const std::map<std::string, std::string> kScriptErrors = {
    {"latheefth-FreeWRL/freewrl/tests/18-OSC-jZoom-4.wrl",
     "its script makes objects with its own functions as constructors (new Vector, new Quaternion), which the "
     "engine's ECMAScript subset does not offer: a compile error"},
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A Script node with code in ECMAScript: inline or a ".js"/".es" file.
bool HasEcmaScript(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text = Lower(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (text.find("script") == std::string::npos)
        return false;
    for (const char* marker : {"ecmascript:", "javascript:", "vrmlscript:", ".js\"", ".js'", ".es\""})
        if (text.find(marker) != std::string::npos)
            return true;
    return false;
}

struct sScriptRun {
    std::string world;
    bool loaded = false;
    std::string problem;     // the run itself went wrong
    std::string scriptError; // the first script error, with the console line before it
};

} // namespace

TEST(PlayerScriptCorpus, ScriptsRunWithoutErrorsOrAreListed)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<sScriptRun> runs;
    for (const char* collection : {"bradenmcd-openvrml", "latheefth-FreeWRL", "michaliskambi-x3d-tests",
                                   "castle-engine-demo-models"}) {
        if (!fs::exists(corpus / collection))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus / collection)) {
            const std::string ext = Lower(e.path().extension().string());
            if (e.is_regular_file() && (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv") &&
                HasEcmaScript(e.path().string())) {
                sScriptRun run;
                run.world = fs::relative(e.path(), corpus).string();
                runs.push_back(run);
            }
        }
    }
    std::sort(runs.begin(), runs.end(), [](const sScriptRun& a, const sScriptRun& b) { return a.world < b.world; });
    ASSERT_FALSE(runs.empty());

    char pattern[] = "/tmp/zorv-player-scripts-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::atomic<std::size_t> next{0};
    auto worker = [&]() {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            sScriptRun& r = runs[i];
            const std::string path = (corpus / r.world).string();
            const std::string stem = dir + "/" + std::to_string(i);
            // A fixed clock step: timed scripts see a second of world time.
            const sRun run = RunPlayer({"--headless", "--frames", "20", "--time", "0.05", "--size", "64x48", "--shot",
                                        stem + ".png", path},
                                       stem + ".txt", 120);
            if (run.timedOut) {
                r.problem = "did not end";
                continue;
            }
            const auto errors = ErrorLines(run.err);
            if (run.status == 1 && errors.size() == 1 && errors[0].rfind("Error: ", 0) == 0)
                continue; // does not load
            if (run.status != 0) {
                r.problem = "exit status " + std::to_string(run.status) + ": " + run.err;
                continue;
            }
            r.loaded = true;
            std::string previous;
            std::size_t start = 0;
            while (start < run.err.size() && r.scriptError.empty()) {
                std::size_t end = run.err.find('\n', start);
                if (end == std::string::npos)
                    end = run.err.size();
                const std::string line = run.err.substr(start, end - start);
                if (line == "Zorv: ECMAScript error" || line == "Zorv: Script error")
                    r.scriptError = previous + " (" + line + ")";
                previous = line;
                start = end + 1;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();

    int loaded = 0, clean = 0;
    std::string ran;
    for (const sScriptRun& r : runs) {
        EXPECT_TRUE(r.problem.empty()) << r.world << ": " << r.problem;
        if (!r.loaded)
            continue;
        ++loaded;
        const auto listed = kScriptErrors.find(r.world);
        if (r.scriptError.empty()) {
            ++clean;
            ran += "  " + r.world + "\n";
            if (listed != kScriptErrors.end())
                std::printf("note: %s runs its scripts without an error now (listed)\n", r.world.c_str());
        } else if (listed == kScriptErrors.end()) {
            ADD_FAILURE() << r.world << ": " << r.scriptError;
        }
    }
    std::printf("%zu worlds with ECMAScript scripts: %d load, %d run their scripts without an error:\n%s", runs.size(),
                loaded, clean, ran.c_str());
    for (const auto& [world, reason] : kScriptErrors)
        std::printf("listed: %s: %s\n", world.c_str(), reason.c_str());
    fs::remove_all(dir);
}

} // namespace player_script_corpus
