/*
 * Loads the classic VRML and X3D files of a corpus folder, one child process per file, and checks
 * both that they load or fail as expected and that a loaded scene survives being written out. The
 * parent gathers the paths, forks the loads and polls them. A child reports through its exit code
 * and through files sharing its log's name, which the parent reads and deletes once the child has
 * ended. A first pass over the results judges crashes, timeouts and failures. A second compares
 * node counts in the dumps with counts taken from the source text by a small tokenizer that does
 * not use the engine's reader.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_url_object.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"
#include "tests/engine/loader/dump/scene_dump.h"

namespace fs = std::filesystem;

namespace {

// Files that do not load, by their path below the corpus, with the reason.
const std::map<std::string, std::string> kExpectedFailures = {
    {"castle-engine-demo-models/background/vrml_1/background_alpha_tex.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/background/vrml_1/background_colors.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/background/vrml_1/background_texture2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle-anim-frames/simple/sphere_1.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle-anim-frames/simple/sphere_2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle/old/vrml_1/castle_with_lights.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle/old/vrml_1/castle_with_lights_and_camera_ortho.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/castle_script/texture_transform.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/compositing_shaders/fancy_light_spot_shape.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/mask.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/terrain_heights_from_texture.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/texture_effect.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/time_to_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/compositing_shaders/volumetric_animated_fog.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/event_utilities/value_trigger.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/lights_materials/raytracer/raytracer_simple_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/raytracer/raytracer_spot_on_square.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/vrml_1/forest-fog/forest.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/lights_materials/vrml_1/normals.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/navigation/vrml_1/camera_orthographic_nonstandard.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/navigation/vrml_1/speed_2.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/rendered_texture/chess.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/rendered_texture/rendered_texture_tweak_size.x3dv",
     "an MFBool interface declaration, which the grammar refuses"},
    {"castle-engine-demo-models/screen_effects/defocus.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_blood_in_the_eyes.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_film_grain.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_movie_texture.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/screen_effects/screen_effect_warp_circle.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/bricks.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/geometry_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/geometry_shader_fun_smoothing.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/simple_multitex_shaders.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/time_to_shader.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shaders/types_test.x3dv",
     "interface declarations in a node that is neither Script nor ShaderProgram"},
    {"castle-engine-demo-models/shadow_maps/old_screen_space_ambient_occlusion_approach/barna29_0.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/shadow_maps/old_screen_space_ambient_occlusion_approach/stairs.x3dv",
     "the X3D type SFMatrix4f, which the classic grammar has no keyword for"},
    {"castle-engine-demo-models/shadow_maps/spider_stand_without_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/shadow_volumes/ghost_header.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/shadow_volumes/ghost_shadow.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/text/vrml_1/text.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/castle_extensions/inline_not_separate.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/castle_extensions/multi_root.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/cones_gzip_compressed.wrl.gz",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/empty.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/flat_triangles_octree_test.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/inline_test.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/isa_fields_extensions.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/kings_head.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/kings_head_transparent.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/shape_hints.wrl",
     "VRML 1.0, which has no reader"},
    {"castle-engine-demo-models/vrml_1/subdir1/subdir2/texture_test.wrl",
     "VRML 1.0, which has no reader"},
    {"michaliskambi-x3d-tests/font_library_questions/question_3_font_library_search.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_5_order/test.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_7_import_export/import_parent.x3dv",
     "a Text node inside Shape without a field name"},
    {"michaliskambi-x3d-tests/font_library_questions/question_8_unmatched_style/test.x3dv",
     "a Text node inside Shape without a field name"},
};

// A gzip file, whatever its name: its text cannot be counted.
bool IsCompressed(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file shorter than two bytes makes the read fail and so counts as not compressed, as does
    // one that cannot be opened.
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == '\x1F' && magic[1] == '\x8B';
}

// Sends console text to a C stream, one line per call, so that what the loader prints ends up in
// the log the parent reads.
class LineApp : public cApplication {
public:
    explicit LineApp(std::FILE* out) : cApplication(nullptr, nullptr), m_out(out) {}
    void WriteToConsole(const char* text) override { std::fprintf(m_out, "%s\n", text); }

private:
    // Borrowed, not closed here: LoadAndExit opens it before this object exists and closes it
    // after the object is gone.
    std::FILE* m_out;
};

// Compares whole suffixes rather than the path's extension, because the extension of "a.wrl.gz" is
// just ".gz". The name is lowered first, so "A.WRL" matches too. It must be longer than the
// suffix: a file called just ".wrl" is not taken.
bool IsClassic(const fs::path& p)
{
    std::string name = p.filename().string();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".wrl", ".x3dv", ".wrl.gz", ".x3dv.gz", ".wrz", ".x3dvz"})
        if (name.size() > std::strlen(ext) && name.compare(name.size() - std::strlen(ext), std::string::npos, ext) == 0)
            return true;
    return false;
}

// What the parent knows of one load. The status stays -1 until LoadAll has reaped the child; the
// texts are copied from the child's files before those are deleted.
struct Outcome {
    std::string file;
    int status = -1; // 0 loaded, 1 failed, 2 crashed, 3 timed out
    std::string lines;
    std::string dump;      // the loaded scene written back
    bool sameAgain = true; // the dump loads to the same dump
};

// A file that cannot be opened gives an empty string, which LoadAll relies on: a failed load
// leaves no dump file behind. Binary mode keeps the bytes as written.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Node statements of a classic text, by type: every name followed by '{'.
// "reachable" counts only those with no enclosing node of a type outside
// `built`. Comments and strings are skipped.
struct NodeCounts {
    // A node that counts as reachable is counted in both maps, so for a given type reachable never
    // exceeds all.
    std::map<std::string, int> all, reachable;
    bool hasProto = false;
};

// Fields that the engine's node types lack (the material textures and the
// cube map's face names of later X3D versions, shader lists): the loader
// skips the nodes given in them.
const std::set<std::string> kLackingFields = {
    "ambientTexture",  "baseTexture",      "diffuseTexture",  "emissiveTexture", "metallicRoughnessTexture",
    "normalTexture",   "occlusionTexture", "shininessTexture", "specularTexture", "shaders",
    "backTexture",     "bottomTexture",    "frontTexture",     "leftTexture",      "rightTexture",    "topTexture"};

// Walks the text once, token by token, with a stack of flags for the open braces. For "Shape {
// geometry Box { } }" with both types built, each map ends with one Shape and one Box. Were Shape
// not built, all would be the same but reachable would be empty, since Box sits inside a node the
// engine does not create.
NodeCounts CountNodes(const std::string& text, const std::set<std::string>& built)
{
    NodeCounts counts;
    // Holds every token that is not a bracket, brace or string, numbers included, and is never cut
    // back. At an opening brace that directly follows a name, the last entry is that name, and the
    // entries before it tell the field.
    std::vector<std::string> names; // the name tokens so far
    std::vector<bool> open; // per open brace: whether it and its enclosing nodes are built
    std::string last;       // the token before the current one
    std::size_t i = 0;
    // The same characters that the branches below handle one by one. Keep the two in step: a
    // character listed here without a branch of its own would reach the token loop and never
    // advance.
    auto separator = [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '[' || c == ']' ||
               c == '"' || c == '#' || c == ',';
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '#') {
            if (text.compare(i, 3, "#/*") == 0) {
                // The search starts behind the opening mark, so its star cannot serve as the start
                // of the closing one. A comment that is never closed runs to the end of the text.
                std::size_t end = text.find("*/#", i + 3);
                i = end == std::string::npos ? text.size() : end + 3;
            } else {
                std::size_t end = text.find('\n', i);
                i = end == std::string::npos ? text.size() : end + 1;
            }
            continue;
        }
        if (c == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string, and braces or type names inside strings are not counted. With an unclosed
            // string, i can pass the end of the text; the outer loop's comparison copes with that.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
            // Marks that a string came last, so a brace right after it is not taken for a node
            // with the name before the string.
            last = "\"";
            continue;
        }
        // Commas are white space in the classic encoding. The last token is left as it is, so
        // "Shape   {" is still recognised.
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
            continue;
        }
        if (c == '{') {
            // The top flag already combines those of all enclosing braces, so looking at the
            // innermost one is enough.
            bool reachable = open.empty() || open.back();
            // A brace after a bracket, another brace or a string opens no node, as with the body
            // in "PROTO P [ ] {". It only passes on the flag of its surroundings.
            bool node = !last.empty() && (std::isalpha(static_cast<unsigned char>(last[0])) || last[0] == '_');
            if (node) {
                ++counts.all[last];
                // The field the node is given in: "field Type {" or
                // "field DEF name Type {".
                const std::size_t n = names.size();
                // In "geometry Box {" the type is the last entry and the field the one before it.
                // In "appearance DEF A Appearance {" the entry before the type is the DEF name, so
                // the field is found four from the end. Brackets are not in the list, so "children
                // [ Shape {" still gives "children".
                std::string field = n >= 2 ? names[n - 2] : std::string();
                if (n >= 4 && names[n - 3] == "DEF")
                    field = names[n - 4];
                // The flag is cleared before the node is counted and is then pushed, so the node
                // and everything nested in it stay out of the reachable counts.
                if (kLackingFields.count(field))
                    reachable = false;
                if (reachable && built.count(last))
                    ++counts.reachable[last];
                // A type that is not built blocks its whole subtree, even where the types inside
                // it are built.
                reachable = reachable && built.count(last);
            }
            // Pushed for every brace, node or not, so that each closing brace removes the flag of
            // its own opening one.
            open.push_back(reachable);
            last = "{";
            ++i;
            continue;
        }
        if (c == '}' || c == '[' || c == ']') {
            // A surplus closing brace is ignored, as popping an empty vector would be undefined
            // behaviour.
            if (c == '}' && !open.empty())
                open.pop_back();
            last = std::string(1, c);
            ++i;
            continue;
        }
        // All separators were dealt with above, so the token has at least one character and the
        // outer loop moves on.
        std::size_t start = i;
        while (i < text.size() && !separator(text[i]))
            ++i;
        last = text.substr(start, i - start);
        names.push_back(last);
        if (last == "PROTO" || last == "EXTERNPROTO")
            counts.hasProto = true;
    }
    return counts;
}

// Loads one world in this (child) process, tears the engine down and exits:
// 0 when loaded, 1 when the load failed or threw.
[[noreturn]] void LoadAndExit(const std::string& path, const std::string& log)
{
    std::FILE* out = std::fopen(log.c_str(), "w");
    // Failure is the default: only a scene that was created turns it into 0. A dump that differs
    // on the second load does not change it.
    int code = 1;
    try {
        LineApp app(out ? out : stderr);
        InitValueRecorder recorder;
        // The scene keeps a reference on its base URL.
        auto* base = new CKvoString(CKvoUrlObject::ComputeBaseUrl(path.c_str()).c_str());
        CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), base, &app, 1);
        base->UnRef();
        if (scene) {
            // Taken while the scene is still referenced; from here on only the text is needed.
            std::string dump = DumpScene(scene);
            scene->UnRef();
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the loader opens it below.
            std::ofstream(log + ".dump", std::ios::binary) << dump;
            // The dump read again from its file (a text would read as X3D):
            // its console lines are not the world's.
            cApplication quiet(nullptr, nullptr);
            CKvoScene* again = CKvoFileLoader::CreateScene((log + ".dump").c_str(), nullptr, &quiet, 0);
            // The exit code already says that the world loaded, so a differing dump is reported by
            // a separate file. The parent tests only whether that file exists. A dump that does
            // not load at all counts as differing.
            if (!again || DumpScene(again) != dump)
                std::ofstream(log + ".differs") << "1";
            if (again)
                again->UnRef();
            code = 0;
        }
        // Torn down as a host does, the class symbols before the
        // applications: a crash there counts as a crash of this world.
        CKvoFileLoader::UnloadAllClassSymbols();
    } catch (const CKvoError& e) {
        // Written in the "file:line:" form the test looks for, with 0 as the line. The stream was
        // opened outside the try block, so it is still usable after the application object has
        // been destroyed.
        std::fprintf(out ? out : stderr, "%s:0: %s\n", path.c_str(), e.GetText());
    }
    if (out)
        std::fclose(out);
    // Leaves without running exit handlers or flushing stdio buffers inherited from the parent,
    // which would otherwise print the parent's pending output again. That is why the log has to be
    // closed explicitly first.
    _exit(code);
}

// Runs every load in its own child process, three at a time, each killed
// after its time limit. Children are forked from this thread only.
std::vector<Outcome> LoadAll(const std::vector<std::string>& files)
{
    // One live child: index points into both the file list and the outcomes, and log is the path
    // from which the dump and marker names are made.
    struct Running {
        std::size_t index;
        std::string log;
        std::chrono::steady_clock::time_point deadline;
    };
    // Sized in advance and filled by index, so the results keep the order of the files whatever
    // order the children finish in.
    std::vector<Outcome> outcomes(files.size());
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    while (next < files.size() || !running.empty()) {
        while (running.size() < 3 && next < files.size()) {
            // Built before the fork, so getpid gives the parent's id and both sides agree on the
            // name. With parent 812, the sixth file gets "corpus-812-5.log"; the counter keeps
            // children apart and the id keeps concurrent runs apart.
            std::string log = ZorvPrivateTempFolder() + "corpus-" + std::to_string(::getpid()) + "-" +
                              std::to_string(next) + ".log";
            pid_t child = fork();
            // Does not return, so the child never goes on with the parent's loop.
            if (child == 0)
                LoadAndExit(files[next], log);
            // The limit of 30 seconds runs from the fork, on a clock that changes of the system
            // time do not move.
            running[child] = {next, log, std::chrono::steady_clock::now() + std::chrono::seconds(30)};
            outcomes[next].file = files[next];
            ++next;
        }
        for (auto it = running.begin(); it != running.end();) {
            int wstatus = 0;
            Outcome& o = outcomes[it->second.index];
            pid_t done = waitpid(it->first, &wstatus, WNOHANG);
            // With WNOHANG, waitpid gives 0 while the child still runs. A child that ended before
            // this poll is therefore judged by its own result, even if the deadline has passed by
            // now.
            bool late = done == 0 && std::chrono::steady_clock::now() > it->second.deadline;
            if (late) {
                kill(it->first, SIGKILL);
                // This wait blocks, but SIGKILL cannot be caught, so the child ends. It leaves no
                // zombie behind, and the child can no longer write to the files read below.
                waitpid(it->first, &wstatus, 0);
                o.status = 3;
            } else if (done == it->first) {
                // Exit code 0 means loaded, and a different code means failed. A child ended by a
                // signal, such as a segmentation fault or an abort, has not exited normally and
                // counts as crashed.
                o.status = WIFEXITED(wstatus) ? (WEXITSTATUS(wstatus) == 0 ? 0 : 1) : 2;
            } else {
                ++it;
                continue;
            }
            o.lines = Slurp(it->second.log);
            o.dump = Slurp(it->second.log + ".dump");
            // No marker file means nothing differed, so this is also true for worlds that never
            // got as far as a dump. It says something only where the status is 0.
            o.sameAgain = !std::ifstream(it->second.log + ".differs");
            // The empty suffix stands for the log itself. Not every child writes all three files,
            // so a failing remove is ignored.
            for (const char* suffix : {"", ".dump", ".differs"})
                std::remove((it->second.log + suffix).c_str());
            it = running.erase(it);
        }
        // Keeps the polling from using a whole core, while a free place is still refilled quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return outcomes;
}

} // namespace

TEST(ClassicCorpus, EveryWorldLoadsOrFailsWithFileAndLine)
{
    const fs::path corpus = ZORV_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files;
    // A folder that is absent is passed over, so a partial corpus still gives a run.
    for (const char* folder : {"castle-engine-demo-models", "michaliskambi-x3d-tests", "bradenmcd-openvrml",
                               "latheefth-FreeWRL"})
        if (fs::is_directory(corpus / folder))
            for (const auto& e : fs::recursive_directory_iterator(corpus / folder))
                if (e.is_regular_file() && IsClassic(e.path()))
                    files.push_back(e.path().lexically_normal().string());
    // Directory iteration has no specified order; sorting makes the load order and the reports
    // repeatable.
    std::sort(files.begin(), files.end());
    // A corpus folder with no classic files fails here instead of passing with nothing checked.
    ASSERT_FALSE(files.empty());
    const std::string base = corpus.lexically_normal().string();
    std::vector<Outcome> outcomes = LoadAll(files);

    int loaded = 0;
    for (const Outcome& o : outcomes) {
        // Both paths were normalised, so the base is a true prefix, and the added one drops the
        // slash. With the base "/data/corpus", 13 characters go and "bradenmcd-openvrml/a.wrl"
        // remains, the form used as key in kExpectedFailures. The corpus directory must be
        // configured without a trailing slash for this to hold.
        std::string name = o.file.substr(base.size() + 1);
        EXPECT_NE(o.status, 2) << name << " crashed\n" << o.lines;
        EXPECT_NE(o.status, 3) << name << " did not finish in time";
        if (o.status == 0) {
            ++loaded;
            continue;
        }
        // Every line of a failed load names the file and a line.
        bool named = o.lines.rfind(o.file + ":", 0) == 0;
        // The search is pinned to position 0, so this tests how the log begins. Crashed and
        // timed-out worlds come through here too, and an empty log is accepted.
        EXPECT_TRUE(named || o.lines.empty()) << name << ": " << o.lines;
        // Being listed excuses only an orderly failure; a listed world that crashes or hangs is
        // still reported above.
        if (o.status == 1 && !kExpectedFailures.count(name))
            ADD_FAILURE() << "unexpected failure: " << name << "\n" << o.lines;
    }
    std::printf("%d of %zu classic worlds loaded\n", loaded, files.size());

    // The dumps of the loaded worlds.
    std::vector<std::string> types = BuiltTypes();
    // The type names are copies, so they outlive the unloading. This and the call above come after
    // LoadAll, so no child inherits what they set up in this process.
    CKvoFileLoader::UnloadAllClassSymbols();
    const std::set<std::string> built(types.begin(), types.end());
    int checked = 0;
    for (const Outcome& o : outcomes) {
        if (o.status != 0)
            continue;
        std::string name = o.file.substr(base.size() + 1);
        EXPECT_TRUE(o.sameAgain) << name << ": the dump does not load to the same dump";
        NodeCounts file = CountNodes(Slurp(o.file), built);
        // Nodes in a prototype are written once but may be instantiated many times or not at all,
        // so text counts prove nothing there. Such worlds, like compressed ones, have still had
        // their reload check above.
        if (file.hasProto || IsCompressed(o.file))
            continue;
        ++checked;
        NodeCounts dump = CountNodes(o.dump, built);
        std::string missing, extra;
        // The two loops set a lower and an upper bound. If a file has 3 Box nodes of which 2 are
        // reachable, a dump with 2 or 3 passes, 1 is reported as "Box (1 of 2)" and 4 as "Box (4
        // for 3)". Indexing adds a zero entry for an absent type; that happens in the map not
        // being iterated, and a zero cannot trigger the second loop.
        for (const auto& [type, n] : file.reachable)
            if (dump.all[type] < n)
                missing += " " + type + " (" + std::to_string(dump.all[type]) + " of " + std::to_string(n) + ")";
        for (const auto& [type, n] : dump.all)
            if (n > file.all[type])
                extra += " " + type + " (" + std::to_string(n) + " for " + std::to_string(file.all[type]) + ")";
        EXPECT_TRUE(missing.empty()) << name << ": the dump lacks" << missing;
        EXPECT_TRUE(extra.empty()) << name << ": the dump has more than the file:" << extra;
    }
    std::printf("%d dumps compared with their files\n", checked);
}
