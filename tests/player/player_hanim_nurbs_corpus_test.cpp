// zorvplayer over the outside corpus's worlds with humanoids (the X3D H-Anim
// nodes, or H-Anim 1.1's Humanoid PROTO), NURBS patch surfaces, surface
// interpolators, NURBS texture coordinates or particle sets: each must draw
// its content, none may report one of those node types as unknown, and a
// world whose animation a click starts must move when clicked. Every world
// found is named in the table below, with its click or the reason it stays
// still.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/player/run_player.h"

namespace fs = std::filesystem;

namespace hanim_nurbs_corpus {

struct sWorld {
    // The shot size, and where a click starts the animation (x < 0: none).
    int width, height;
    int x, y;
    // Why the world does not move by itself or by a click.
    const char* still;
};

const std::map<std::string, sWorld> kWorlds = {
    {"latheefth-FreeWRL/freewrl/tests/H-Anim/nancy_h-anim.wrl", {160, 120, 68, 103, nullptr}},
    {"latheefth-FreeWRL/freewrl/tests/H-Anim/gunner.wrl", {640, 480, 320, 132, nullptr}},
    {"latheefth-FreeWRL/freewrl/tests/H-Anim/dilbert_005.wrl",
     {160, 120, -1, -1, "a posed humanoid: it has no TimeSensor or interpolator"}},
    {"castle-engine-demo-models/nurbs/nurbs_surface_interpolator.x3dv",
     {160, 120, -1, -1,
      "its sphere follows the surface interpolator from keys read by a CastleScript program (a castlescript: url), "
      "which this player does not run"}},
};

// The file's text, gzip-compressed or not.
std::string ReadWorld(const fs::path& p)
{
    gzFile f = gzopen(p.string().c_str(), "rb");
    if (!f)
        return {};
    std::string text;
    char buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    gzclose(f);
    return text;
}

const char* const kNodeTypes[] = {"HAnimHumanoid", "HAnimJoint", "HAnimSegment", "HAnimSite", "HAnimDisplacer",
                                  "NurbsPatchSurface", "NurbsSurfaceInterpolator", "NurbsTextureCoordinate",
                                  "ParticleSet"};

bool UsesTheNodes(const std::string& text)
{
    static const std::regex nodes(R"(\b(HAnim(Humanoid|Joint|Segment|Site|Displacer)|NurbsPatchSurface|)"
                                  R"(NurbsSurfaceInterpolator|NurbsTextureCoordinate|ParticleSet)\b)");
    static const std::regex humanoidProto(R"(PROTO\s+Humanoid\b)");
    return std::regex_search(text, nodes) || std::regex_search(text, humanoidProto);
}

// Pixels of the middle of the picture (half its width and height, where
// these worlds put their figure or surface and none puts its captions) that
// differ from the corner (the background) by more than 30 in a channel.
int DrawnPixels(const QImage& image)
{
    if (image.isNull())
        return 0;
    const QColor background = image.pixelColor(0, 0);
    int n = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::max({std::abs(p.red() - background.red()), std::abs(p.green() - background.green()),
                          std::abs(p.blue() - background.blue())}) > 30)
                ++n;
        }
    return n;
}

TEST(PlayerHAnimNurbsCorpus, WorldsWithTheseNodesDrawAndMove)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv" || ext == ".wrz" || ext == ".gz") &&
            UsesTheNodes(ReadWorld(e.path())))
            found.push_back(fs::relative(e.path(), corpus).string());
    }
    std::sort(found.begin(), found.end());
    ASSERT_FALSE(found.empty());

    const std::string stem = ::testing::TempDir() + "player_hanim_nurbs_" + std::to_string(::getpid());
    const std::string events = stem + "_events.txt", err = stem + ".txt";
    const std::string shots[2] = {stem + "_8.png", stem + "_14.png"};
    std::vector<std::string> draws, moves;
    for (const std::string& name : found) {
        const auto listed = kWorlds.find(name);
        if (listed == kWorlds.end()) {
            ADD_FAILURE() << name << ": not listed; say whether a click moves it";
            continue;
        }
        const sWorld& w = listed->second;
        std::ofstream out(events);
        if (w.x >= 0)
            out << "2 move " << w.x << " " << w.y << "\n3 press left " << w.x << " " << w.y << "\n4 release left "
                << w.x << " " << w.y << "\n";
        out << "8 shot " << shots[0] << "\n";
        out.close();
        for (const std::string& s : shots)
            fs::remove(s);
        const std::string size = std::to_string(w.width) + "x" + std::to_string(w.height);
        const sRun run = RunPlayer({"--headless", "--frames", "14", "--time", "0.1", "--size", size, "--events",
                                    events, "--shot", shots[1], (corpus / name).string()},
                                   err);
        if (run.timedOut || run.status != 0) {
            ADD_FAILURE() << name << ": does not load: " << run.err;
            continue;
        }
        for (const char* type : kNodeTypes)
            if (run.err.find(std::string("'") + type + "'") != std::string::npos)
                ADD_FAILURE() << name << ": " << type << " is not known: " << run.err;
        const QImage a(QString::fromStdString(shots[0])), b(QString::fromStdString(shots[1]));
        const int drawn = DrawnPixels(b);
        if (drawn < w.width * w.height / 200) {
            ADD_FAILURE() << name << ": draws " << drawn << " pixels";
            continue;
        }
        draws.push_back(name);
        const bool moved = a.size() == b.size() && a != b;
        if (w.still) {
            if (moved)
                std::cout << "note: " << name << " moves now, though listed as still\n";
            else
                std::cout << name << " stays still: " << w.still << "\n";
            continue;
        }
        if (!moved)
            ADD_FAILURE() << name << ": the click at " << w.x << ", " << w.y << " starts no animation";
        else
            moves.push_back(name);
    }
    for (const std::string& f : {events, err, shots[0], shots[1]})
        fs::remove(f);
    for (const std::string& n : draws)
        std::cout << "draws: " << n << "\n";
    for (const std::string& n : moves)
        std::cout << "its joints move when clicked: " << n << "\n";
}

} // namespace hanim_nurbs_corpus
