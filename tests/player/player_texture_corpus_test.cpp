// zorvplayer over the outside corpus's worlds with textures, panoramas or
// sky colours: each world that loads draws a PNG without leaving any of the
// texture, background or shader node types unimplemented; every picture it
// names that is there decodes through the engine's readers; and the frame
// of a world whose pictures loaded differs, pixel for pixel, from the frame
// of the same world file alone in an empty folder, where its relative
// pictures are missing: the pictures show. Worlds that do not load are the
// loader corpus tests' concern and are only counted here; pictures missing
// from the corpus are counted too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/host/application.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/player/run_player.h"

namespace player_texture_corpus {

namespace fs = std::filesystem;

namespace {

// Worlds whose pictures load but cannot show, with the reason.
const std::map<std::string, std::string> kPicturesDoNotShow = {
    {"michaliskambi-x3d-tests/alpha_mode/alpha_cutoff.x3dv",
     "its pictures lie on QuadSet geometry (CADGeometry), which the engine does not build"},
    {"michaliskambi-x3d-tests/alpha_mode/alpha_mode.x3dv",
     "its pictures lie on QuadSet geometry (CADGeometry), which the engine does not build"},
};

// Pictures of the corpus that the engine's readers refuse, with the reason.
const std::map<std::string, std::string> kPicturesRefused = {
};

// The node types whose worlds this test reads; none may be reported
// unimplemented.
const char* const kTypes[] = {"ImageTexture",        "PixelTexture", "MultiTexture",  "MultiTextureTransform",
                              "TextureTransform",    "Background",   "ProgramShader", "ShaderProgram",
                              "ComposedCubeMapTexture"};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IsWorld(const fs::path& p)
{
    const std::string ext = Lower(p.extension().string());
    return ext == ".wrl" || ext == ".x3d" || ext == ".x3dv";
}

// The picture format of a name by its extension, or -1.
int PictureFormat(const std::string& name)
{
    const std::string lower = Lower(name);
    auto ends = [&lower](const char* ext) {
        const std::string e = ext;
        return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".bmp"))
        return eKvoTextureDataBmp;
    if (ends(".jpg") || ends(".jpeg") || ends(".jpe"))
        return eKvoTextureDataJpeg;
    if (ends(".png"))
        return eKvoTextureDataPng;
    if (ends(".gif"))
        return eKvoTextureDataGif;
    return -1;
}

bool NamesTexturesOrBackgrounds(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* word : {"ImageTexture", "PixelTexture", "MultiTexture", "ComposedCubeMapTexture", "frontUrl",
                             "backUrl", "topUrl", "skyColor"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct sWorldRun {
    std::string world;    // below the corpus
    std::string problem;  // empty when the run itself is sound
    bool loaded = false;
    std::set<std::string> pictures; // fetched picture files
    std::set<std::string> missing;  // picture urls that could not be had
    std::string shot, bareShot;     // the frames with and without the pictures
};

} // namespace

TEST(PlayerTextureCorpus, TexturedWorldsShowTheirPictures)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<sWorldRun> runs;
    for (const char* collection : {"bradenmcd-openvrml", "latheefth-FreeWRL", "michaliskambi-x3d-tests",
                                   "castle-engine-demo-models"}) {
        if (!fs::exists(corpus / collection))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus / collection))
            if (e.is_regular_file() && IsWorld(e.path()) && NamesTexturesOrBackgrounds(e.path().string())) {
                sWorldRun run;
                run.world = fs::relative(e.path(), corpus).string();
                runs.push_back(run);
            }
    }
    std::sort(runs.begin(), runs.end(), [](const sWorldRun& a, const sWorldRun& b) { return a.world < b.world; });
    ASSERT_FALSE(runs.empty());

    char pattern[] = "/tmp/zorv-player-textures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::atomic<std::size_t> next{0};
    auto worker = [&]() {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            sWorldRun& r = runs[i];
            const std::string path = (corpus / r.world).string();
            const std::string stem = dir + "/" + std::to_string(i);
            r.shot = stem + ".png";
            const sRun run = RunPlayer({"--headless", "--frames", "3", "--size", "96x72", "--shot", r.shot, path},
                                       stem + ".txt");
            const auto errors = ErrorLines(run.err);
            if (run.timedOut) {
                r.problem = "did not end";
                continue;
            }
            if (run.status == 1 && errors.size() == 1 && errors[0].rfind("Error: " + path + ":", 0) == 0)
                continue; // does not load
            if (run.status != 0 || !fs::exists(r.shot)) {
                r.problem = "exit status " + std::to_string(run.status) + " without a PNG: " + run.err;
                continue;
            }
            r.loaded = true;
            const std::vector<std::string> lines = Lines(run.err);
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const std::string& line = lines[k];
                for (const char* type : kTypes)
                    if (line.find(std::string("Unimplemented node type '") + type + "'") != std::string::npos)
                        r.problem += "reports " + std::string(type) + " unimplemented; ";
                // "Loading <full name>..." and then "Done" or the failure.
                if (line.rfind("Loading ", 0) != 0 || line.size() < 11 || line.compare(line.size() - 3, 3, "...") != 0)
                    continue;
                const std::string name = line.substr(8, line.size() - 11);
                if (PictureFormat(name) < 0)
                    continue;
                if (k + 1 < lines.size() && lines[k + 1] == "Done")
                    r.pictures.insert(name);
                else
                    r.missing.insert(name);
            }
            if (r.pictures.empty())
                continue;
            // Pictures arrive on the network thread while frames are drawn:
            // the frames compared come after enough frames for local files.
            // The same file alone has its relative pictures missing.
            const std::string bare = stem + "_bare" + fs::path(path).extension().string();
            fs::copy_file(path, bare, fs::copy_options::overwrite_existing);
            r.bareShot = stem + "_bare.png";
            const sRun with = RunPlayer({"--headless", "--frames", "40", "--size", "96x72", "--shot", r.shot, path},
                                        stem + ".txt");
            const sRun without = RunPlayer(
                {"--headless", "--frames", "40", "--size", "96x72", "--shot", r.bareShot, bare}, stem + "_bare.txt");
            if (with.status != 0 || without.status != 0)
                r.bareShot.clear();
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();

    // Pictures and frames are read here, on one thread, through the
    // engine's readers.
    cApplication app(nullptr, nullptr);
    auto pixels = [&app](const std::string& png, std::vector<unsigned char>* out) {
        CKvoTextureData* data = CKvoTextureData::LoadTextureData(&app, png.c_str(), eKvoTextureDataPng);
        if (!data || !data->GetPixelData())
            return false;
        const std::size_t size =
            static_cast<std::size_t>(data->GetWidth()) * data->GetHeight() * data->BytesPerPixel();
        out->assign(data->GetPixelData(), data->GetPixelData() + size);
        return true;
    };
    std::size_t notLoaded = 0, withPictures = 0, missing = 0;
    std::vector<std::string> failures;
    for (const sWorldRun& r : runs) {
        std::string problem = r.problem;
        if (!r.loaded && problem.empty()) {
            ++notLoaded;
            continue;
        }
        missing += r.missing.size();
        for (const std::string& picture : r.pictures) {
            const bool decodes = CKvoTextureData::LoadTextureData(&app, picture.c_str(), PictureFormat(picture));
            const std::string below =
                fs::relative(fs::weakly_canonical(picture), fs::weakly_canonical(corpus)).string();
            const auto refused = kPicturesRefused.find(below);
            if (!decodes && refused == kPicturesRefused.end())
                problem += picture + " does not decode; ";
            else if (decodes && refused != kPicturesRefused.end())
                problem += below + " decodes now: its entry (" + refused->second + ") goes; ";
        }
        const auto expected = kPicturesDoNotShow.find(r.world);
        if (!r.pictures.empty() && !r.bareShot.empty()) {
            ++withPictures;
            std::vector<unsigned char> with, without;
            if (!pixels(r.shot, &with) || !pixels(r.bareShot, &without))
                problem += "a frame does not read back; ";
            else if (with == without && expected == kPicturesDoNotShow.end())
                problem += "its pictures change nothing on the frame; ";
            else if (with != without && expected != kPicturesDoNotShow.end())
                problem += "its pictures show now: its entry (" + expected->second + ") goes; ";
        }
        if (!problem.empty())
            failures.push_back(r.world + ": " + problem);
    }
    fs::remove_all(dir);
    std::printf("%zu worlds: %zu do not load, %zu show fetched pictures; %zu picture urls missing from the corpus\n",
                runs.size(), notLoaded, withPictures, missing);
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

} // namespace player_texture_corpus
