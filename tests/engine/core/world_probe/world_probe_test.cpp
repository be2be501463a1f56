// zorv_world_probe over small worlds whose answers are known: picks agree
// with a ray cast of the same boxes, collision and terrain queries stop at
// the faces, Collision FALSE keeps shapes out of collision but not out of
// picks; large face sets and elevation grids answer through their meshes;
// every corpus world gives its lines or one error line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A status of -1 stands for a probe that could not be started, ran out of time or was ended by a
// signal; otherwise it is the exit code.
struct sRun {
    int status = -1;
    bool timedOut = false;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the probe with stdout and stderr in files named after stem.
sRun Probe(const std::vector<std::string>& args, const std::string& stem, int timeoutSeconds = 90)
{
    // Files instead of pipes mean that a probe with much output cannot block on a full pipe while
    // the loop below merely polls. Runs going on at the same time need different stems.
    const std::string outFile = stem + ".out", errFile = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers borrow from the macro's literal and from args, which stay alive through the
    // spawn. The list has to end in a null pointer.
    std::vector<char*> argv{const_cast<char*>(ZORV_WORLD_PROBE)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    sRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // With WNOHANG, 0 means the child is still running, so this polls every 10 ms until it ends or
    // the deadline passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Waits for the killed child without WNOHANG, so that it is reaped and its files are
            // no longer being written when they are read.
            waitpid(pid, &status, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(outFile);
    run.err = Slurp(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return run;
}

// The newline that ends the last line adds no empty entry, so the size equals the number of lines
// printed.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Splits at whitespace, which lets the tests address a column by index: in a pick that hits, 4 to
// 6 are the point, 7 to 9 the normal and 10 the name.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A world on disk for as long as the object lives, so it must outlive the probe runs that read it.
// The process id in the name keeps test processes running side by side apart.
struct WorldFile {
    explicit WorldFile(const std::string& name, const std::string& text)
        : path(::testing::TempDir() + "probe_" + std::to_string(::getpid()) + "_" + name)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a probe can open it.
        std::ofstream(path) << text;
    }
    ~WorldFile() { fs::remove(path); }
    std::string path;
};

std::string Stem(const char* name)
{
    return ::testing::TempDir() + "probe_run_" + std::to_string(::getpid()) + "_" + name;
}

// A box of the world: centre, size and a turn about y.
struct Box {
    // Becomes the shape's DEF name, which the probe prints as the last word of a pick.
    const char* name;
    double cx, cy, cz, sx, sy, sz, angle;
};

// Writes one transformed shape per box, with extra placed after them inside the scene. An empty
// list gives a scene holding just extra.
std::string BoxWorld(const std::vector<Box>& boxes, const std::string& extra = "")
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\"><Scene>\n";
    for (const Box& b : boxes)
        s << "<Transform translation='" << b.cx << ' ' << b.cy << ' ' << b.cz << "' rotation='0 1 0 " << b.angle
          << "'><Shape DEF='" << b.name << "'><Appearance><Material/></Appearance><Box size='" << b.sx << ' '
          << b.sy << ' ' << b.sz << "'/></Shape></Transform>\n";
    s << extra << "</Scene></X3D>\n";
    return s.str();
}

// Where the ray from the eye through p enters the box first (t along the
// ray, in the box's own frame), or -1.
double Enter(const Box& b, const double eye[3], const double dir[3])
{
    const double c = std::cos(b.angle), s = std::sin(b.angle);
    // Into the box's frame: undo the translation, then the turn about y.
    auto local = [&](const double* v, bool point, double* out) {
        // A direction has no position, so the box's centre is subtracted from points only.
        const double x = v[0] - (point ? b.cx : 0), y = v[1] - (point ? b.cy : 0), z = v[2] - (point ? b.cz : 0);
        out[0] = c * x - s * z;
        out[1] = y;
        out[2] = s * x + c * z;
    };
    double o[3], d[3];
    local(eye, true, o);
    local(dir, false, d);
    const double half[3] = {b.sx / 2, b.sy / 2, b.sz / 2};
    // The range of t in which the ray is between both faces of the axes looked at so far. It
    // starts unbounded and each axis can only narrow it.
    double t0 = -1e30, t1 = 1e30;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces either lies outside them, a miss, or puts no bound
        // on t. Handling it here also avoids dividing by almost zero.
        if (std::fabs(d[i]) < 1e-12) {
            if (o[i] < -half[i] || o[i] > half[i])
                return -1;
            continue;
        }
        double a = (-half[i] - o[i]) / d[i], e = (half[i] - o[i]) / d[i];
        // A ray running towards negative values meets the far-side face first. From z = 10 along
        // -z a box of size 2 at the origin gives 11 and 9; swapped, the ray enters at 9 and leaves
        // at 11.
        if (a > e)
            std::swap(a, e);
        t0 = std::max(t0, a);
        t1 = std::min(t1, e);
    }
    // An empty range means the ray misses the box. A t0 of zero or less means the eye is inside
    // the box or past its entry point, which counts as no entry too.
    return t0 <= t1 && t0 > 0 ? t0 : -1;
}

TEST(WorldProbe, PicksAgreeWithARayCastOfTheSameBoxes)
{
    // From the default viewpoint at (0, 0, 10): A in front of B (never
    // seen), C nearer than A and overlapping it, D a bar turned a quarter of
    // a half turn about y, E off to the side.
    const std::vector<Box> boxes = {
        {"A", 0, 0, 0, 2, 2, 2, 0},           {"B", 0, 0, -3, 1.5, 1.5, 1.5, 0},
        {"C", 0.3, 0.3, 3, 1, 1, 1, 0},       {"D", 1, -2.2, 0, 4, 0.5, 0.5, 0.7853981633974483},
        {"E", -3, 1.5, 0, 1, 1, 1, 0},
    };
    WorldFile world("boxes.x3d", BoxWorld(boxes));
    std::vector<std::string> args;
    // A grid of 20 x 20 pixels with the middle one added last, 401 picks in a single probe run.
    // The checks after the loop depend on this order: the first line is the corner, the last the
    // middle.
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < 240; y += 12)
        for (int x = 0; x < 320; x += 16)
            pixels.emplace_back(x, y);
    pixels.emplace_back(160, 120);
    for (const auto& p : pixels) {
        args.push_back("--pick");
        args.push_back(std::to_string(p.first) + "," + std::to_string(p.second));
    }
    args.push_back(world.path);
    const sRun run = Probe(args, Stem("boxes"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // One line per query in the order given is what lets line i be matched with pixel i below.
    ASSERT_EQ(lines.size(), pixels.size()) << run.out;

    const double eye[3] = {0, 0, 10};
    int hits = 0;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> w = Words(lines[i]);
        // A miss is "pick x y none", four words. A hit has eleven: those first four, point, normal
        // and name.
        ASSERT_GE(w.size(), 4u) << lines[i];
        EXPECT_EQ(w[1], std::to_string(pixels[i].first));
        EXPECT_EQ(w[2], std::to_string(pixels[i].second));
        if (w[3] == "none")
            continue;
        ASSERT_EQ(w.size(), 11u) << lines[i];
        ++hits;
        const double p[3] = {std::stod(w[4]), std::stod(w[5]), std::stod(w[6])};
        const double n[3] = {std::stod(w[7]), std::stod(w[8]), std::stod(w[9])};
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4) << lines[i];
        // The ray through the reported point: the first box it enters must
        // be the named one, at that point.
        double dir[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        // The ray is rebuilt from the reported point, not from the pixel, so the test needs no
        // knowledge of the field of view. Since dir becomes a unit vector, the entry distance can
        // be compared directly with len.
        const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (double& d : dir)
            d /= len;
        const Box* first = nullptr;
        double best = 1e30;
        for (const Box& b : boxes) {
            const double t = Enter(b, eye, dir);
            // Enter answers -1 for a miss, so t > 0 has to be tested before the nearest box is
            // chosen.
            if (t > 0 && t < best) {
                best = t;
                first = &b;
            }
        }
        ASSERT_NE(first, nullptr) << lines[i];
        EXPECT_EQ(w[10], first->name) << lines[i];
        EXPECT_NEAR(best, len, 0.01) << lines[i];
        EXPECT_NE(w[10], "B") << lines[i];
        seen.push_back(w[10]);
    }
    // The loop skips misses, so without this a probe that answered "none" to everything would get
    // through it.
    EXPECT_GT(hits, 20);
    for (const char* name : {"A", "C", "D", "E"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " was never picked";

    // The corner misses; the middle finds C's front face.
    EXPECT_EQ(lines.front(), "pick 0 0 none");
    const std::vector<std::string> middle = Words(lines.back());
    ASSERT_EQ(middle.size(), 11u) << lines.back();
    EXPECT_EQ(middle[10], "C");
    EXPECT_NEAR(std::stod(middle[4]), 0, 0.01);
    // C has its centre at z = 3 and is 1 deep, so its front is at 3.5. It spans -0.2 to 0.8 in x
    // and y, which takes in the middle ray.
    EXPECT_NEAR(std::stod(middle[6]), 3.5, 0.01);
    EXPECT_NEAR(std::stod(middle[9]), 1, 1e-4);
}

TEST(WorldProbe, ATurnedBarIsHitWhereItIsDrawn)
{
    // The bar crosses the middle ray only because of its turn: unturned it
    // would span x from 2.25 to 2.75.
    const Box bar = {"Bar", 2.5, 0, 0, 0.5, 0.5, 8, 1.0};
    Box unturned = bar;
    unturned.angle = 0;
    const double middle[3] = {0, 0, -1}, from[3] = {0, 0, 10};
    // Confirms the premise: without its turn the bar is missed, so a probe that ignored the
    // rotation could not pass.
    ASSERT_LT(Enter(unturned, from, middle), 0);
    WorldFile world("bar.x3d", BoxWorld({bar}));
    const sRun run = Probe({"--pick", "160,120", world.path}, Stem("bar"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> w = Words(run.out);
    const double eye[3] = {0, 0, 10}, dir[3] = {0, 0, -1};
    const double t = Enter(bar, eye, dir);
    ASSERT_GT(t, 0);
    ASSERT_EQ(w.size(), 11u) << run.out;
    EXPECT_EQ(w[10], "Bar");
    // The ray runs from z = 10 along -z with unit length, so a distance of t lies at z = 10 - t.
    EXPECT_NEAR(std::stod(w[6]), 10 - t, 0.01);
}

// The world's extent is what the main layer draws: a screen layer's box in
// pixels never counts, and an empty world answers zeros, not NaN.
TEST(WorldProbe, InfoGivesTheMainLayersExtent)
{
    WorldFile world("extent.x3d",
                    BoxWorld({{"Left", -2, 0, 0, 2, 2, 2, 0}, {"Right", 4, 0, 0, 2, 2, 2, 0}},
                             "<Layer2D><Shape><Box size='300 300 300'/></Shape></Layer2D>\n"));
    const sRun run = Probe({"--info", world.path}, Stem("extent"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> w = Words(run.out);
    // Sixteen words: four labels, one radius, three for the centre, six for the box and two layer
    // counts.
    ASSERT_EQ(w.size(), 16u) << run.out;
    ASSERT_EQ(w[0], "radius") << run.out;
    // The boxes together span x from -3 to 5 and y and z from -1 to 1. The diagonal of 8 x 2 x 2
    // is the root of 72, and half of it, about 4.24, is the radius.
    EXPECT_NEAR(std::stod(w[1]), std::sqrt(72.0) / 2, 0.01) << run.out;
    ASSERT_EQ(w[2], "center") << run.out;
    EXPECT_NEAR(std::stod(w[3]), 1, 0.01) << run.out;
    EXPECT_NEAR(std::stod(w[4]), 0, 0.01) << run.out;
    EXPECT_NEAR(std::stod(w[5]), 0, 0.01) << run.out;
    ASSERT_EQ(w[6], "box") << run.out;
    const double expected[6] = {-3, -1, -1, 5, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(std::stod(w[7 + i]), expected[i], 0.01) << run.out;
    // The screen layer draws in front.
    EXPECT_EQ(w[13] + " " + w[14] + " " + w[15], "layers 0 1") << run.out;

    WorldFile empty("empty.x3d", BoxWorld({}));
    const sRun none = Probe({"--info", empty.path}, Stem("empty"));
    ASSERT_EQ(none.status, 0) << none.err;
    // Compared as text, so a "-0" or "nan" anywhere in the answer would fail as well.
    EXPECT_EQ(none.out, "radius 0\ncenter 0 0 0\nbox 0 0 0 0 0 0\nlayers 0 0\n");
}

TEST(WorldProbe, CollisionAndTerrainStopAtTheFaces)
{
    // Spans x from 5 to 7 beside the solid boxes, so the two queries at x = 6 can meet nothing
    // else.
    const std::string ghost = "<Collision collide='false'><Transform translation='6 0 0'><Shape DEF='Ghost'>"
                              "<Box size='2 2 2'/></Shape></Transform></Collision>\n";
    WorldFile world("collide.x3d", BoxWorld({{"A", 0, 0, 0, 2, 2, 2, 0}, {"Low", 3, -1, 0, 2, 2, 2, 0}}, ghost));
    const sRun run = Probe({"--collide", "0,0,5,0,0,0,0.25", "--collide", "5,5,5,5,5,4,0.25", "--terrain",
                            "0,5,0,0,-5,0,0.25", "--terrain", "3,5,0,3,-5,0,0.1", "--terrain", "-9,5,0,-9,-5,0,0.1",
                            "--collide", "6,0,5,6,0,0,0.25", "--terrain", "6,5,0,6,-5,0,0.25", world.path},
                           Stem("collide"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // Strips the labels and converts the rest. It is meant for lines that hit, since std::stod
    // throws on "none".
    auto numbers = [](const std::string& line) {
        std::vector<double> v;
        for (const std::string& w : Words(line))
            if (w != "collide" && w != "terrain" && w != "hit")
                v.push_back(std::stod(w));
        return v;
    };
    ASSERT_EQ(Words(lines[0])[1], "hit") << lines[0];
    std::vector<double> v = numbers(lines[0]);
    ASSERT_EQ(v.size(), 6u);
    // The reported point is the centre of the moving sphere, not the contact: A's face at z = 1
    // plus the radius 0.25 gives 1.25.
    EXPECT_NEAR(v[2], 1.25, 0.01);
    EXPECT_NEAR(v[5], 1, 1e-4);
    EXPECT_EQ(lines[1], "collide none");
    ASSERT_EQ(Words(lines[2])[1], "hit") << lines[2];
    v = numbers(lines[2]);
    ASSERT_EQ(v.size(), 3u);
    // A's top at y = 1 plus the radius 0.25.
    EXPECT_NEAR(v[1], 1.25, 0.01);
    v = numbers(lines[3]);
    ASSERT_EQ(v.size(), 3u) << lines[3];
    // Low has its centre at y = -1 and is 2 high, so its top is at 0 and the sphere of radius 0.1
    // rests at 0.1.
    EXPECT_NEAR(v[1], 0.1, 0.01);
    EXPECT_EQ(lines[4], "terrain none");
    // Collision FALSE: no collision and no terrain there.
    EXPECT_EQ(lines[5], "collide none");
    EXPECT_EQ(lines[6], "terrain none");

    // Picks still find the shape.
    const sRun pick = Probe({"--size", "320x240", "--frames", "3", "--pick", "160,120", world.path}, Stem("ghost"));
    ASSERT_EQ(pick.status, 0) << pick.err;
    EXPECT_NE(pick.out.find(" A\n"), std::string::npos) << pick.out;
}

TEST(WorldProbe, LargeFaceSetsAndElevationGridsAnswerThroughTheirMeshes)
{
    // A 40 x 40 quad face set in z = 0.5 (3,200 triangles, far above a
    // primitive's linear limit) and an elevation grid with a peak beside it.
    std::ostringstream points, index;
    // 40 quads a side need 41 points a side. They run from -2 to 2 in steps of 0.1.
    const int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points << (-2 + 4.0 * i / n) << ' ' << (-2 + 4.0 * j / n) << " 0.5 ";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Points are stored row by row, n + 1 to a row. The first quad is 0 1 42 41,
            // counterclockwise seen from +z, which is why the normal checked below points to +z.
            const int a = j * (n + 1) + i;
            index << a << ' ' << a + 1 << ' ' << a + n + 2 << ' ' << a + n + 1 << " -1 ";
        }
    // The grid starts at (5, 0, -1) and has 3 x 3 heights one unit apart. The single 1 in the
    // middle therefore puts the peak at (6, 1, 0).
    const std::string shapes =
        "<Shape DEF='Sheet'><IndexedFaceSet coordIndex='" + index.str() + "'><Coordinate point='" + points.str() +
        "'/></IndexedFaceSet></Shape>\n"
        "<Transform translation='5 0 -1'><Shape DEF='Hill'><ElevationGrid xDimension='3' zDimension='3' "
        "xSpacing='1' zSpacing='1' height='0 0 0 0 1 0 0 0 0'/></Shape></Transform>\n";
    WorldFile world("mesh.x3d", BoxWorld({}, shapes));
    const sRun run = Probe({"--pick", "160,120", "--pick", "200,80", "--collide", "0.3,0.2,4,0.3,0.2,0,0.2",
                            "--terrain", "6,5,0,6,-5,0,0.1", "--terrain", "5.2,5,-0.8,5.2,-5,-0.8,0.1", world.path},
                           Stem("mesh"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out;
    for (int i : {0, 1}) {
        const std::vector<std::string> w = Words(lines[static_cast<std::size_t>(i)]);
        ASSERT_EQ(w.size(), 11u) << lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(w[10], "Sheet");
        EXPECT_NEAR(std::stod(w[6]), 0.5, 0.01);
        EXPECT_NEAR(std::stod(w[9]), 1, 1e-4);
    }
    std::vector<std::string> w = Words(lines[2]);
    ASSERT_EQ(w.size(), 8u) << lines[2];
    // The sheet at z = 0.5 plus the radius 0.2.
    EXPECT_NEAR(std::stod(w[4]), 0.7, 0.01);
    // The peak at (6, 1, 0); the corner at (5.2, ~0, -0.8) is low.
    w = Words(lines[3]);
    ASSERT_EQ(w.size(), 5u) << lines[3];
    // The sphere of radius 0.1 comes down on the peak at height 1, so its centre should stop at
    // about 1.1.
    EXPECT_GT(std::stod(w[3]), 1.09);
    EXPECT_LT(std::stod(w[3]), 1.2);
    w = Words(lines[4]);
    ASSERT_EQ(w.size(), 5u) << lines[4];
    // The surface here is at 0 or at 0.2, depending on which diagonal splits the grid's square
    // into triangles. With the radius of 0.1 on top, a range is checked and not one value.
    EXPECT_GT(std::stod(w[3]), 0.05);
    EXPECT_LT(std::stod(w[3]), 0.5);
}

TEST(WorldProbe, BadCommandLinesAndWorlds)
{
    WorldFile world("one.x3d", BoxWorld({{"A", 0, 0, 0, 2, 2, 2, 0}}));
    // In order: no world, one number of two, six of seven, a negative radius, a number that is not
    // finite, a width of 0, an unknown option and two worlds. Each has to end with status 2, the
    // usage on stderr and nothing on stdout.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--pick", "1", world.path}, {"--collide", "1,2,3,4,5,6", world.path},
          {"--terrain", "1,2,3,4,5,6,-1", world.path}, {"--pick", "nan,3", world.path}, {"--size", "0x5", world.path},
          {"--bogus", world.path}, {world.path, world.path}}) {
        const sRun run = Probe(args, Stem("usage"));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("usage: zorv_world_probe"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    WorldFile broken("broken.x3d", "<X3D><Scene><Transform");
    const sRun run = Probe({"--pick", "1,1", broken.path}, Stem("broken"));
    EXPECT_EQ(run.status, 1);
    // The newline in the searched text requires the message to begin a line of its own, and the
    // path with its colon requires it to name the file.
    EXPECT_NE(run.err.find("\nError: " + broken.path + ":"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
    const sRun missing = Probe({"--pick", "1,1", broken.path + ".absent"}, Stem("missing"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error: "), std::string::npos);
}

// Judges by the last suffix alone, in lower case, so "a.wrl.gz" counts as ".gz" and so does any
// other gzip file.
bool IsWorld(const fs::path& p)
{
    std::string ext = p.extension().string();
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wrl" || ext == ".x3d" || ext == ".x3dv" || ext == ".wrz" || ext == ".gz";
}

// A spread of the corpus's worlds: every one answers each query with one
// line in time (exit 0), or gives one error line naming it (exit 1).
TEST(WorldProbeCorpus, EveryWorldAnswersOrGivesOneErrorLine)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    constexpr std::size_t kPerCollection = 15;
    std::vector<std::string> worlds;
    for (const char* collection : {"bradenmcd-openvrml", "latheefth-FreeWRL", "michaliskambi-x3d-tests",
                                   "castle-engine-demo-models"}) {
        std::vector<std::string> found;
        if (!fs::exists(corpus / collection))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(corpus / collection))
            if (e.is_regular_file() && IsWorld(e.path()))
                found.push_back(e.path().string());
        // Directory iteration has no fixed order, so sorting is what makes the sample the same on
        // each run over the same files.
        std::sort(found.begin(), found.end());
        // Rounded up, so that no more than 15 worlds are taken: 100 files give a step of 7 and the
        // indices 0, 7 ... 98, which are 15. An empty collection gives 0 and adds nothing.
        const std::size_t step = (found.size() + kPerCollection - 1) / kPerCollection;
        for (std::size_t i = 0; step > 0 && i < found.size(); i += step)
            worlds.push_back(found[i]);
    }
    ASSERT_FALSE(worlds.empty());
    // Five queries, matching the five lines demanded of a run that exits with 0. The pixels fit
    // the 64 x 48 window set in the worker.
    const std::vector<std::string> queries = {"--pick", "32,24", "--pick", "40,30", "--pick", "10,40",
                                              "--collide", "0,0,10,0,0,-10,0.25", "--terrain", "0,100,0,0,-100,0,0.25"};
    std::atomic<std::size_t> next{0}, answered{0}, hits{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    auto worker = [&](int id) {
        // A stem per worker keeps the output files of runs going on at once apart; within one
        // worker the runs follow each other and can reuse it.
        const std::string stem = Stem(("corpus_" + std::to_string(id)).c_str());
        // The atomic counter hands each index to a single worker, and a worker stops once the
        // index it draws is past the end.
        for (std::size_t i = next++; i < worlds.size(); i = next++) {
            std::vector<std::string> args = {"--size", "64x48", "--frames", "2"};
            args.insert(args.end(), queries.begin(), queries.end());
            args.push_back(worlds[i]);
            const sRun run = Probe(args, stem, 120);
            std::string problem;
            const std::vector<std::string> lines = Lines(run.out);
            // The timeout is asked first because it also leaves the status at -1, which the last
            // branch would report as a mere exit status.
            if (run.timedOut)
                problem = "did not end";
            else if (run.status == 0 && lines.size() != 5)
                problem = "exit 0 with " + std::to_string(lines.size()) + " lines: " + run.out;
            else if (run.status == 1 && run.err.find("Error: " + worlds[i] + ":") == std::string::npos)
                problem = "exit 1 without an Error line naming the world: " + run.err;
            else if (run.status != 0 && run.status != 1)
                problem = "exit status " + std::to_string(run.status) + ": " + run.err;
            if (run.status == 0) {
                ++answered;
                for (const std::string& l : lines)
                    if (l.find(" hit ") != std::string::npos)
                        ++hits;
            }
            if (!problem.empty()) {
                // The vector is shared by the workers. Failures are gathered here and reported
                // after the join, from the test's own thread.
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(worlds[i] + ": " + problem);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker, id);
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // A world that fails with a proper error line is no failure above, so this demands that more
    // than half of the sample really loaded.
    EXPECT_GT(answered.load(), worlds.size() / 2);
    EXPECT_GT(hits.load(), 0u) << "no corpus world was hit at all";
    std::printf("%zu of %zu corpus worlds answered, %zu hits\n", answered.load(), worlds.size(), hits.load());
}

} // namespace
