// zorvplayer over the outside corpus's worlds that inline other files: no
// world reports Inline unimplemented, and the frame of a world whose
// inlined files loaded differs, pixel for pixel, from the frame of the same
// world file alone in an empty folder, where its relative Inlines are
// missing: the inlined files show. Worlds that do not load are the loader
// corpus tests' concern and are only counted here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/application.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/player/run_player.h"

namespace player_inline_corpus {

namespace fs = std::filesystem;

namespace {

// Worlds whose inlined files load but change nothing on the frame, with the
// reason.
const std::map<std::string, std::string> kInlinesDoNotShow = {};

// Each byte passes through unsigned char because std::tolower is undefined for negative values
// other than EOF, which a plain char above 0x7F may be.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Compares the end of the lower-cased name with each extension, so "A.WRL" and "a.wrl.gz" both
// count.
bool IsWorldName(const std::string& name)
{
    const std::string lower = Lower(name);
    for (const char* ext : {".wrl", ".x3d", ".x3dv", ".wrz", ".gz"}) {
        const std::string e = ext;
        // The name must be longer than the extension, which keeps the subtraction from wrapping
        // and refuses a bare ".wrl".
        if (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// A plain search of the raw bytes: the word in a comment or inside a longer name also counts, so
// this only picks candidates. A file that can't be opened reads as empty and gives false.
bool NamesInline(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("Inline") != std::string::npos;
}

// Splits at each newline and drops it: "a\n\nb\n" gives "a", "" and "b", with no empty entry for
// the final newline. A carriage return stays on its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and the loop ends.
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One worker fills in each element, and the main thread reads it only after the join, so the
// fields need no lock.
struct sWorldRun {
    std::string world;   // below the corpus
    std::string problem; // empty when the run is sound
    // False together with an empty problem means the player refused the world, which is counted
    // and not failed.
    bool loaded = false;
    std::set<std::string> inlined; // inlined files fetched
    std::set<std::string> missing; // inlined urls that could not be had
    // The second path is empty unless the bare copy ran with status 0, and an empty one keeps the
    // world out of the frame comparison.
    std::string shot, bareShot;
};

} // namespace

TEST(PlayerInlineCorpus, InlinedFilesShow)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<sWorldRun> runs;
    for (const char* collection : {"bradenmcd-openvrml", "latheefth-FreeWRL", "michaliskambi-x3d-tests",
                                   "castle-engine-demo-models"}) {
        if (!fs::exists(corpus / collection))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus / collection)) {
            const std::string ext = Lower(e.path().extension().string());
            // Compressed worlds are left out here, since the search for "Inline" reads the bytes
            // as they are stored.
            if (e.is_regular_file() && (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv") &&
                NamesInline(e.path().string())) {
                sWorldRun run;
                // The path relative to the corpus is the key into kInlinesDoNotShow and also the
                // text that recognises the world's own name in the log.
                run.world = fs::relative(e.path(), corpus).string();
                runs.push_back(run);
            }
        }
    }
    // Directory iteration has no fixed order; sorting gives the same indices, and so the same
    // output names and report order, for the same corpus.
    std::sort(runs.begin(), runs.end(), [](const sWorldRun& a, const sWorldRun& b) { return a.world < b.world; });
    ASSERT_FALSE(runs.empty());

    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/zorv-player-inlines-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Each fetch-and-increment hands an index to exactly one worker. The vector must not grow from
    // here on, because workers hold references into it.
    std::atomic<std::size_t> next{0};
    auto worker = [&]() {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            sWorldRun& r = runs[i];
            const std::string path = (corpus / r.world).string();
            // Naming the output by index keeps worlds with equal file names in different folders
            // from overwriting each other's frames and logs.
            const std::string stem = dir + "/" + std::to_string(i);
            r.shot = stem + ".png";
            // Inlined files arrive on the network thread while frames are
            // drawn: the frame compared comes after enough frames for local
            // files.
            const sRun run = RunPlayer({"--headless", "--frames", "40", "--size", "96x72", "--shot", r.shot, path},
                                       stem + ".txt");
            const auto errors = ErrorLines(run.err);
            if (run.timedOut) {
                r.problem = "did not end";
                continue;
            }
            // Status 1 with a single error that starts with this world's own path is a refusal to
            // load: loaded stays false and problem stays empty. A failure of another shape falls
            // through to the next check and is reported.
            if (run.status == 1 && errors.size() == 1 && errors[0].rfind("Error: " + path + ":", 0) == 0)
                continue; // does not load
            if (run.status != 0 || !fs::exists(r.shot)) {
                r.problem = "exit status " + std::to_string(run.status) + " without a PNG: " + run.err;
                continue;
            }
            r.loaded = true;
            const std::vector<std::string> lines = Lines(run.err);
            // Walks by index because the outcome of a "Loading" line is read from the line after
            // it.
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const std::string& line = lines[k];
                if (line.find("Unimplemented node type 'Inline'") != std::string::npos)
                    r.problem += "reports Inline unimplemented; ";
                // "Loading <full name>..." and then "Done" or the failure;
                // the first is the world itself.
                if (k == 0 || line.rfind("Loading ", 0) != 0 || line.size() < 11 ||
                    line.compare(line.size() - 3, 3, "...") != 0)
                    continue;
                // 8 is the length of "Loading " and 11 adds the three dots: "Loading a.wrl..." has
                // 16 characters, so 5 are taken from offset 8, "a.wrl". The length check above
                // keeps the subtraction from wrapping.
                const std::string name = line.substr(8, line.size() - 11);
                // Files with other extensions, such as textures, are passed over, and so is a name
                // that contains the world's own path.
                if (!IsWorldName(name) || name.find(r.world) != std::string::npos)
                    continue;
                // Only a "Done" on the very next line counts as fetched; other text, or the end of
                // the log, counts as missing. The sets hold a file once however often the world
                // loads it.
                if (k + 1 < lines.size() && lines[k + 1] == "Done")
                    r.inlined.insert(name);
                else
                    r.missing.insert(name);
            }
            // With nothing fetched there is no difference to look for, so the second run is
            // spared.
            if (r.inlined.empty())
                continue;
            // The copy keeps the world's extension: index 12 with a .x3dv world becomes
            // 12_bare.x3dv.
            const std::string bare = stem + "_bare" + fs::path(path).extension().string();
            fs::copy_file(path, bare, fs::copy_options::overwrite_existing);
            r.bareShot = stem + "_bare.png";
            const sRun without = RunPlayer(
                {"--headless", "--frames", "40", "--size", "96x72", "--shot", r.bareShot, bare}, stem + "_bare.txt");
            // A bare copy that does not end with status 0 leaves nothing to compare with; the
            // world drops out of the comparison without failing.
            if (without.status != 0)
                r.bareShot.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker);
    // All workers must have ended before the results are read and the folder is removed.
    for (std::thread& t : threads)
        t.join();

    cApplication app(nullptr, nullptr);
    // Copies a decoded frame into out, or returns false when the PNG gives no pixel data.
    auto pixels = [&app](const std::string& png, std::vector<unsigned char>* out) {
        CKvoTextureData* data = CKvoTextureData::LoadTextureData(&app, png.c_str(), eKvoTextureDataPng);
        if (!data || !data->GetPixelData())
            return false;
        // The width is widened first so that the whole product is computed in size_t.
        const std::size_t size =
            static_cast<std::size_t>(data->GetWidth()) * data->GetHeight() * data->BytesPerPixel();
        out->assign(data->GetPixelData(), data->GetPixelData() + size);
        return true;
    };
    std::size_t notLoaded = 0, withInlines = 0, missing = 0;
    std::vector<std::string> failures;
    for (const sWorldRun& r : runs) {
        std::string problem = r.problem;
        // A world that timed out or broke is not loaded either, but it has a problem and so goes
        // on to be reported.
        if (!r.loaded && problem.empty()) {
            ++notLoaded;
            continue;
        }
        missing += r.missing.size();
        const auto expected = kInlinesDoNotShow.find(r.world);
        // Worlds that already have a problem are still compared, and further findings are appended
        // to the same message.
        if (!r.inlined.empty() && !r.bareShot.empty()) {
            ++withInlines;
            std::vector<unsigned char> with, without;
            if (!pixels(r.shot, &with) || !pixels(r.bareShot, &without))
                problem += "a frame does not read back; ";
            else if (with == without && expected == kInlinesDoNotShow.end())
                problem += "its inlined files change nothing on the frame; ";
            else if (with != without && expected != kInlinesDoNotShow.end())
                problem += "its inlined files show now: its entry (" + expected->second + ") goes; ";
        }
        if (!problem.empty())
            failures.push_back(r.world + ": " + problem);
    }
    // The frames are read back above, so the folder can go only now.
    fs::remove_all(dir);
    // The missing count adds up per-world sets: one url missing from two worlds counts twice.
    std::printf("%zu worlds: %zu do not load, %zu show inlined files; %zu inlined urls missing from the corpus\n",
                runs.size(), notLoaded, withInlines, missing);
    // ADD_FAILURE does not stop the test, so each failing world gets its own entry.
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace player_inline_corpus
