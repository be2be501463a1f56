// zorvplayer over the outside corpus's worlds that hold Text nodes: each is
// shot twice, as it is and with every Text string emptied, so that what the
// text draws is what differs between the two shots. A world whose text draws
// nothing must be listed below with the reason; none may report a text type
// as unimplemented.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/run_player.h"

namespace fs = std::filesystem;

namespace {

// Worlds whose text is not seen in the first frames from their first
// viewpoint, relative to the corpus, with the reason.
const std::map<std::string, std::string> kDrawsNothing = {
    {"castle-engine-demo-models/event_utilities/sequencer_int_test.x3dv",
     "its Texts are the choices of a Switch that shows none until an IntegerSequencer sets whichChoice"},
    {"castle-engine-demo-models/sensors_key/string_sensor.x3dv",
     "its Text has no string until a script sets one from typed keys"},
    {"latheefth-FreeWRL/freewrl/tests/49.wrl",
     "its Texts are the choices of a Switch at whichChoice -1 until a timed script picks one"},
    {"latheefth-FreeWRL/freewrl/tests/JohnCarlson/pp2.x3d",
     "the initialize function of each of its three Scripts sends an empty MFString to its Text, which then shows no "
     "string until keys are typed on a sphere"},
    {"latheefth-FreeWRL/freewrl/tests/H-Anim/dilbert_005.wrl",
     "its Text is scaled by 0.005 and sits inside the humanoid's body at the sacrum"},
    {"castle-engine-demo-models/multi_texturing/subtract_rgb_various_sources.x3d",
     "its strings reach the Texts through ProtoInstance fieldValues, which the copy without strings keeps, so both shots "
     "show the same text"},
    {"castle-engine-demo-models/shadow_maps/primitives.x3dv",
     "its Texts lie at y = -7 and below, outside the default view (shots differ only where a TimeSensor moves a sphere)"},
};

// Worlds that give no picture, with the reason on the world's side.
const std::map<std::string, std::string> kDoesNotLoad = {
    {"castle-engine-demo-models/castle_script/texture_transform.x3dv",
     "TextureTransformMatrix3D is not a node of this player; the reader stops at its fields"},
    {"castle-engine-demo-models/rendered_texture/rendered_texture_tweak_size.x3dv",
     "Teapot, RenderedTexture and TextureProperties are not nodes of this player"},
    {"castle-engine-demo-models/shaders/geometry_shader_fun_smoothing.x3dv",
     "ComposedShader with its language field is not a node of this player"},
    {"michaliskambi-x3d-tests/font_library_questions/question_3_font_library_search.x3dv",
     "FontLibrary (X3D 4.1) is not a node of this player"},
    {"michaliskambi-x3d-tests/font_library_questions/question_8_unmatched_style/test.x3dv",
     "FontLibrary (X3D 4.1) is not a node of this player"},
    {"michaliskambi-x3d-tests/font_library_questions/question_5_order/test.x3dv",
     "Shape { Text { ... } } names no field for its Text: not the classic encoding"},
    {"michaliskambi-x3d-tests/font_library_questions/question_7_import_export/import_parent.x3dv",
     "Shape { Text { ... } } names no field for its Text: not the classic encoding"},
};

// Takes the whole file in binary, so line ends and odd bytes reach the two copies unchanged. A
// file that cannot be opened gives an empty string, just as an empty file does, and HasText then
// finds nothing in it.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tries both encodings on any file, whatever its extension. What must follow the word keeps longer
// names out: "Texture {" fails the classic pattern and "<TextureTransform" the XML one, while the
// word boundary in front keeps out a name such as "MyText {". The patterns are static because
// compiling a regex is slow and this runs for each candidate file.
bool HasText(const std::string& text)
{
    static const std::regex classic(R"(\bText\s*\{)");
    static const std::regex xml(R"(<Text[\s>/])");
    return std::regex_search(text, classic) || std::regex_search(text, xml);
}

// The world with the strings of its Text nodes emptied (classic: every
// string field; XML: the string attribute of Text elements).
std::string WithoutStrings(const std::string& text, bool isXml)
{
    if (isXml) {
        // The back reference closes the value on the same kind of quote that opened it, so
        // string='"A" "B"' becomes string='' and the inner quotes do not end it early. The value
        // may run over several lines, but the search for the attribute stays inside the tag.
        static const std::regex attribute(R"re((<Text\b[^>]*?\sstring\s*=\s*)(["'])[\s\S]*?\2)re");
        return std::regex_replace(text, attribute, "$1$2$2");
    }
    static const std::regex list(R"((\bstring\s*)\[[^\]]*\])");
    static const std::regex one(R"re((\bstring\s*)"(?:[^"\\]|\\.)*")re");
    // Lists go first, then single strings: string ["a" "b"] becomes string [], which the second
    // pattern passes over because no quote follows. In string "say \"hi\"" the escaped quotes
    // count as part of the string, so all of it goes and string "" is left.
    return std::regex_replace(std::regex_replace(text, list, "$1[]"), one, "$1\"\"");
}

// Counts the pixels that clearly differ between two shots of one size. The result is -1 when the
// sizes differ, so that 0 can only mean that the pictures were compared and matched.
int DifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The channel that differs most decides, and a difference of exactly 30 still counts
            // as equal: red 10 against 40 is passed over, 10 against 41 is counted.
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 30)
                ++n;
        }
    return n;
}

// Collects the worlds first, then lets three threads run the player on them, since each world
// costs up to two player processes. The threads only gather messages; the verdicts are given after
// they have ended. A run that fails, an unimplemented text type or a pair of equal shots is a
// failure unless the lists above account for it.
TEST(PlayerTextCorpus, EveryTextWorldDrawsItsTextOrIsListed)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::exists(corpus))
        GTEST_SKIP() << "the outside corpus is absent";
    std::vector<fs::path> worlds;
    for (const auto& e : fs::recursive_directory_iterator(corpus)) {
        std::string ext = e.path().extension().string();
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // byte above 127 gives where char is signed.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The cheap checks stand first, so only files with a world's extension are read and
        // searched.
        if (e.is_regular_file() && (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv") && HasText(ReadFile(e.path())))
            worlds.push_back(e.path());
    }
    // Directory iteration has no promised order; sorting gives each world the same index on every
    // run.
    std::sort(worlds.begin(), worlds.end());
    ASSERT_FALSE(worlds.empty());

    const std::string dir = ::testing::TempDir();
    // Each index is handed out once by the atomic increment, so no two threads take the same world
    // and a slow one holds up only its own thread. The counter ends beyond the list: with 10
    // worlds and 3 threads it stops at 13.
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures, passing;
    auto worker = [&](int id) {
        // The process and worker numbers keep threads, and test programs running at once, from
        // writing over each other's files. Within one worker the same names serve world after
        // world.
        const std::string stem = dir + "player_text_corpus_" + std::to_string(::getpid()) + "_" + std::to_string(id);
        for (std::size_t i = next++; i < worlds.size(); i = next++) {
            const fs::path& world = worlds[i];
            // The lists are keyed by this relative path, so an entry must be spelt exactly as it
            // comes out here.
            const std::string name = fs::relative(world, corpus).string();
            std::string ext = world.extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Both copies lie in the temporary folder: files the world
            // names relative to itself are missing from both alike.
            const std::string text = ReadFile(world);
            const std::string shots[2] = {stem + "_a.png", stem + "_b.png"};
            const std::string copies[2] = {stem + "_a" + ext, stem + "_b" + ext};
            // The unnamed stream is destroyed at the end of the statement, which flushes and
            // closes the file before the player opens it.
            std::ofstream(copies[0], std::ios::binary) << text;
            // Only .x3d is treated as XML; .wrl and .x3dv go through the classic patterns.
            std::ofstream(copies[1], std::ios::binary) << WithoutStrings(text, ext == ".x3d");
            std::string problem;
            bool loads = true;
            QImage images[2];
            for (int k = 0; k < 2 && problem.empty(); ++k) {
                // The last world's shot has the same name. Left in place, it would be read as this
                // world's picture if the player wrote none.
                fs::remove(shots[k]);
                const sRun run = RunPlayer({"--headless", "--frames", "3", "--size", "160x120", "--shot", shots[k],
                                            copies[k]},
                                           stem + ".txt");
                // A run that times out counts as not loading, like one with a non-zero status. For
                // a world in kDoesNotLoad the problem stays empty, and with loads false none of
                // the branches below reports it.
                if (run.timedOut || run.status != 0) {
                    loads = false;
                    if (!kDoesNotLoad.count(name))
                        problem = "does not load: " + run.err;
                    break;
                }
                // The quotes make the match exact: 'Text' does not catch 'TextureTransform', while
                // FontStyle with only its closing quote catches ScreenFontStyle as well.
                if (run.err.find("node type 'Text'") != std::string::npos ||
                    run.err.find("FontStyle'") != std::string::npos)
                    problem = "a text type is unimplemented: " + run.err;
                else
                    images[k] = QImage(QString::fromStdString(shots[k]));
            }
            // Compared before the lock is taken, so the threads do this work side by side. The 0
            // given when nothing was compared is no verdict, which is why the test for text that
            // draws nothing also asks for loads.
            const int differing = problem.empty() && loads ? DifferingPixels(images[0], images[1]) : 0;
            std::lock_guard<std::mutex> lock(mutex);
            const bool listed = kDrawsNothing.count(name) != 0;
            if (!problem.empty())
                failures.push_back(name + ": " + problem);
            else if (loads && kDoesNotLoad.count(name))
                passing.push_back(name + " loads now");
            else if (loads && differing == 0 && !listed)
                failures.push_back(name + ": its text draws nothing");
            else if (differing > 0 && listed)
                passing.push_back(name + " draws its text now");
        }
        for (const std::string& f : {stem + "_a.png", stem + "_b.png", stem + ".txt"})
            fs::remove(f);
    };
    std::vector<std::thread> threads;
    for (int id = 0; id < 3; ++id)
        threads.emplace_back(worker, id);
    // After the joins the message lists are read without the lock. The threads also hold
    // references to this function's locals, so they must end before it returns.
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Timing decides for some listed worlds: a note, not a failure.
    for (const std::string& p : passing)
        std::cout << "note: " << p << " (listed)\n";
    std::cout << worlds.size() << " worlds with Text\n";
}

} // namespace
