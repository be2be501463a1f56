/*
 * Parses the command line and the event file, turns world names into URLs and runs one player
 * session from start-up load to final picture. RunPlayerSession is the centre: it builds the
 * application, dashboard and listeners in an order that their destructors undo, waits for the
 * world, then plays each frame's events and pumps the host. CPlayerPlugin is what the engine calls
 * back; its mutex guards its pointers, texts and queue, and posted work waits there until the
 * host's thread runs it. Events are checked while being read, so the code that applies them uses
 * their arguments without further tests.
 */
#include "player/player_host.h"

#include <QImage>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <Qt>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_camera.h"
#include "engine/core/kvo_error.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_external_browser.h"
#include "engine/host/kvo_host_input.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_threaded_callback.h"
#include "engine/render/kvo_device.h"
#include "engine/render/render_thread.h"
#include "platform/win/window_messages.h"
#include "player/player_console.h"
#include "player/player_dashboard.h"

namespace {

// Reads a whole number from 1 to 100000 that must be followed directly by end. For 800x600 the
// first call stops at the x and sets rest to 600, which the second call reads up to the closing
// zero. With 800x the rest is empty, strtol moves nowhere and the value is refused. Ask for rest
// only with an end other than zero, or it would point past the text.
bool ParsePositive(const char* text, int* out, char end = '\0', const char** rest = nullptr)
{
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (stop == text || errno == ERANGE || *stop != end || v < 1 || v > 100000)
        return false;
    *out = static_cast<int>(v);
    if (rest)
        *rest = stop + 1;
    return true;
}

// The world clock of --time: each frame reads it once, and each reading is
// the step later than the one before, from 0.
class CPlayerSteppedClock : public CKvoTime {
public:
    explicit CPlayerSteppedClock(double step) : m_step(step) {}
    double Update() override
    {
        SetCurrentTime(m_next);
        m_next += m_step;
        return GetCurrentTime();
    }

private:
    double m_step;
    double m_next = 0.0;
};

bool IsProgressText(const char* text)
{
    return std::strncmp(text, "Loading ", 8) == 0 || std::strcmp(text, "Done") == 0;
}

// X11 key symbols of the right-hand modifier keys.
constexpr unsigned kKeysymShiftR = 0xffe2;
constexpr unsigned kKeysymControlR = 0xffe4;
constexpr unsigned kKeysymAltR = 0xffea;

} // namespace

// Codes 0 to 28 belong to named keys: 0 to 7 are Home to Right, 8 to 19 are F1 to F12, and 20 to
// 28 are modifiers and editing keys. That is why Escape, Return and Tab carry 0x100 on top of
// their character; a bare 13 would be F6 and a bare 27 Backspace. Each named key returns at once,
// so its character is not looked at.
sPlayerKey PlayerKeyOf(int qtKey, unsigned keysym, unsigned character)
{
    sPlayerKey key;
    auto set = [&](int code, int scanCode, unsigned virtualKey) {
        key.code = code;
        key.scanCode = scanCode;
        key.virtualKey = virtualKey;
    };
    switch (qtKey) {
    case Qt::Key_Home: set(0, 199, 0x24); return key;
    case Qt::Key_End: set(1, 207, 0x23); return key;
    case Qt::Key_PageUp: set(2, 201, 0x21); return key;
    case Qt::Key_PageDown: set(3, 209, 0x22); return key;
    case Qt::Key_Up: set(4, 200, 0x26); return key;
    case Qt::Key_Down: set(5, 208, 0x28); return key;
    case Qt::Key_Left: set(6, 203, 0x25); return key;
    case Qt::Key_Right: set(7, 205, 0x27); return key;
    case Qt::Key_Shift:
        // Qt gives one key for both sides, so the X11 symbol decides; any symbol but the
        // right-hand one, 0 included, counts as left.
        keysym == kKeysymShiftR ? set(21, 54, 0x10) : set(20, 42, 0x10);
        return key;
    case Qt::Key_Control:
        keysym == kKeysymControlR ? set(23, 157, 0x11) : set(22, 29, 0x11);
        return key;
    case Qt::Key_Alt:
        keysym == kKeysymAltR ? set(25, 184, 0x12) : set(24, 56, 0x12);
        return key;
    case Qt::Key_AltGr: set(25, 184, 0x12); return key;
    case Qt::Key_Delete: set(26, 211, 0x2E); return key;
    case Qt::Key_Backspace: set(27, 14, 0x08); return key;
    case Qt::Key_Insert: set(28, 210, 0x2D); return key;
    case Qt::Key_Escape: set(0x100 | 27, 1, 0x1B); return key;
    case Qt::Key_Return:
    case Qt::Key_Enter: set(0x100 | 13, 28, 0x0D); return key;
    case Qt::Key_Tab: set(0x100 | 9, 15, 0x09); return key;
    case Qt::Key_Space: set(' ', 57, 0x20); return key;
    default:
        break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        set(8 + (qtKey - Qt::Key_F1), 0, 0x70u + static_cast<unsigned>(qtKey - Qt::Key_F1));
        return key;
    }
    // Qt numbers letters and digits by their upper-case ASCII value, so the Qt key serves as the
    // virtual key. Typed as a, the key gets virtual key 0x41 from here and code 97 from the
    // character below.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        key.virtualKey = static_cast<unsigned>(qtKey);
    // Other keys deliver their character: above 28 as it is, a control
    // character c as 0x100 | c (so that it stays above the key codes).
    if (character > 0 && character < 0x80)
        key.code = character > 28 ? static_cast<int>(character) : static_cast<int>(0x100 | character);
    return key;
}

bool PlayerIsWorldAddress(const std::string& url)
{
    // The query or fragment is cut off before the ending is compared, and case is ignored:
    // Room.WRL#Door counts as a world. A path that is nothing but the extension does not.
    std::string path = url.substr(0, url.find_first_of("#?"));
    for (char& c : path)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* extension : {".wrl", ".wrz", ".x3d", ".x3dv", ".x3dz", ".x3dvz", ".wrl.gz", ".x3d.gz", ".x3dv.gz"}) {
        const std::size_t n = std::strlen(extension);
        if (path.size() > n && path.compare(path.size() - n, n, extension) == 0)
            return true;
    }
    return false;
}

namespace {

bool IsNumber(const std::string& text, bool allowNegative)
{
    std::size_t i = 0;
    if (allowNegative && !text.empty() && text[0] == '-')
        i = 1;
    // At most nine digits, so that atoi on an accepted text cannot overflow an int: 999999999
    // fits. A lone minus sign fails here too, as no digit is left after it.
    if (i >= text.size() || text.size() - i > 9)
        return false;
    for (; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// 0 means no such button. CheckEvent uses the answer as a condition, so the three button values
// have to differ from 0.
int ButtonOf(const std::string& name)
{
    if (name == "left")
        return eKvoMouseLeft;
    if (name == "middle")
        return eKvoMouseMiddle;
    if (name == "right")
        return eKvoMouseRight;
    return 0;
}

// The Qt key and character of a KEY of the file, or false.
bool KeyOf(const std::string& name, int* qtKey, unsigned* character)
{
    static const struct {
        const char* name;
        int key;
    } named[] = {{"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},         {"Left", Qt::Key_Left},
                 {"Right", Qt::Key_Right},   {"Home", Qt::Key_Home},         {"End", Qt::Key_End},
                 {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}, {"Shift", Qt::Key_Shift},
                 {"Ctrl", Qt::Key_Control},  {"Alt", Qt::Key_Alt}};
    *character = 0;
    for (const auto& n : named)
        if (name == n.name) {
            *qtKey = n.key;
            return true;
        }
    // A lone F is too short for this and goes on as the letter. F5 becomes Key_F1 + 4; F0 and F13
    // are refused rather than read as text.
    if (name.size() >= 2 && name[0] == 'F' && IsNumber(name.substr(1), false)) {
        const int f = std::atoi(name.c_str() + 1);
        if (f < 1 || f > 12)
            return false;
        *qtKey = Qt::Key_F1 + (f - 1);
        return true;
    }
    if (name.size() != 1 || static_cast<unsigned char>(name[0]) >= 0x80)
        return false;
    const unsigned char c = static_cast<unsigned char>(name[0]);
    *character = c;
    // Letter case goes into the character alone: a and A share Key_A but deliver 97 and 65. Other
    // characters have no Qt key here, so PlayerKeyOf sets only their code.
    if (std::isalpha(c))
        *qtKey = Qt::Key_A + (std::toupper(c) - 'A');
    else if (std::isdigit(c))
        *qtKey = Qt::Key_0 + (c - '0');
    else
        *qtKey = 0;
    return true;
}

// Why the event's arguments do not fit its verb, or empty.
std::string CheckEvent(const sPlayerEvent& e)
{
    // The gate for ApplyInput, ApplyMenu and the frame loop, which index args and call atoi
    // without looking again. A new verb has to have its number of arguments tested here before it
    // is used there. X and Y take no minus sign; the wheel may turn negative.
    const std::size_t n = e.args.size();
    if (e.verb == "shot")
        return n == 1 ? std::string() : "\"shot\" takes FILE.png";
    if (e.verb == "camera" || e.verb == "status")
        return n == 0 ? std::string() : "\"" + e.verb + "\" takes no arguments";
    if (e.verb == "move")
        return n == 2 && IsNumber(e.args[0], false) && IsNumber(e.args[1], false) ? std::string()
                                                                                  : "\"move\" takes X Y";
    if (e.verb == "press" || e.verb == "release")
        return n == 3 && ButtonOf(e.args[0]) && IsNumber(e.args[1], false) && IsNumber(e.args[2], false)
                   ? std::string()
                   : "\"" + e.verb + "\" takes left|middle|right X Y";
    if (e.verb == "wheel")
        return n == 1 && IsNumber(e.args[0], true) ? std::string() : "\"wheel\" takes N";
    if (e.verb == "keydown" || e.verb == "keyup") {
        int key = 0;
        unsigned c = 0;
        return n == 1 && KeyOf(e.args[0], &key, &c) ? std::string()
                                                    : "\"" + e.verb + "\" takes a key name or one character";
    }
    if (PlayerIsSaiVerb(e.verb))
        return PlayerCheckSaiEvent(e);
    if (e.verb == "menu")
        return n == 3 && IsNumber(e.args[0], false) && IsNumber(e.args[1], false) && IsNumber(e.args[2], false)
                   ? std::string()
                   : "\"menu\" takes X Y ID";
    if (e.verb == "dash")
        return n == 1 && IsNumber(e.args[0], false) && std::atoi(e.args[0].c_str()) < kDashboardButtons
                   ? std::string()
                   : "\"dash\" takes a button number from 0 to 11";
    if (e.verb == "dashdump")
        return n == 0 ? std::string() : "\"dashdump\" takes no arguments";
    if (e.verb == "char")
        return n == 1 && (e.args[0] == "BS" || e.args[0] == "CR" || e.args[0].size() == 1)
                   ? std::string()
                   : "\"char\" takes one character, BS or CR";
    return "unknown verb \"" + e.verb + "\"";
}

} // namespace

bool ParsePlayerEvents(const std::string& text, std::vector<sPlayerEvent>* events, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Events collect here and reach the caller's list only after the last line has passed, so a
    // faulty file adds nothing. Blank and comment lines are counted too, which keeps the number in
    // a message true to the file.
    std::vector<sPlayerEvent> read;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        std::vector<std::string> parts;
        while (words >> word)
            parts.push_back(word);
        if (parts.empty())
            continue;
        sPlayerEvent e;
        // The frame is set inside the condition, after IsNumber has accepted the text for atoi. "3
        // press left 10 20" becomes frame 3, verb press and the arguments left, 10 and 20; frame 0
        // is refused because frames count from 1.
        if (!IsNumber(parts[0], false) || parts.size() < 2 || (e.frame = std::atoi(parts[0].c_str())) < 1) {
            *error = "line " + std::to_string(number) + ": expected \"<frame> <verb> <arguments>\"";
            return false;
        }
        e.verb = parts[1];
        e.args.assign(parts.begin() + 2, parts.end());
        // "set DEF FIELD VALUE" and "string DEF FIELD TEXT": the rest of the
        // line after FIELD, blanks kept (TEXT may be empty).
        if (e.verb == "set" || e.verb == "string") {
            // Steps over four words, frame, verb, DEF and FIELD, and stops on the blank after the
            // fourth. One blank is taken as the separator and the rest is kept as written: with
            // two blanks before hi, the text is one blank and hi. A line that ends at FIELD makes
            // at npos and leaves rest empty.
            std::size_t at = 0;
            for (int word = 0; word < 4 && at != std::string::npos; ++word) {
                at = line.find_first_not_of(" \t\r", at);
                if (at != std::string::npos)
                    at = line.find_first_of(" \t\r", at);
            }
            if (at != std::string::npos && at < line.size())
                e.rest = line.substr(at + 1);
            // The event file is read in binary, so a line ended by CR LF still has its CR here.
            // The split into words drops it as white space; this copy has to do it itself.
            if (!e.rest.empty() && e.rest.back() == '\r')
                e.rest.pop_back();
        }
        const std::string why = CheckEvent(e);
        if (!why.empty()) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        read.push_back(e);
    }
    events->insert(events->end(), read.begin(), read.end());
    return true;
}

// Options are written as they are read, so after a false answer they may be half filled and only
// error counts. A repeated --events adds its events to the earlier ones, while a repeated --size,
// --frames, --shot or --time replaces the value.
bool ParsePlayerArguments(int argc, char** argv, sPlayerOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            options->headless = true;
            continue;
        }
        if (arg == "--events") {
            if (i + 1 >= argc) {
                *error = "missing value after " + arg;
                return false;
            }
            const std::string file = argv[++i];
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                *error = "cannot read " + file;
                return false;
            }
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string why;
            if (!ParsePlayerEvents(text, &options->events, &why)) {
                *error = file + ": " + why;
                return false;
            }
            continue;
        }
        if (arg == "--size" || arg == "--frames" || arg == "--shot" || arg == "--time") {
            if (i + 1 >= argc) {
                *error = "missing value after " + arg;
                return false;
            }
            const char* value = argv[++i];
            bool ok = true;
            if (arg == "--size") {
                const char* rest = nullptr;
                ok = ParsePositive(value, &options->width, 'x', &rest) && ParsePositive(rest, &options->height) &&
                     options->width <= 8192 && options->height <= 8192;
            } else if (arg == "--frames") {
                ok = ParsePositive(value, &options->frames);
            } else if (arg == "--time") {
                char* stop = nullptr;
                errno = 0;
                options->timeStep = std::strtod(value, &stop);
                // The whole value has to be used up and in range. Text such as nan, which strtod
                // accepts, fails too, because both comparisons are false for it.
                ok = stop != value && *stop == '\0' && errno == 0 && options->timeStep >= 0.01 &&
                     options->timeStep <= 3600.0;
            } else {
                options->shot = value;
                ok = !options->shot.empty();
            }
            if (!ok) {
                *error = "bad value \"" + std::string(value) + "\" for " + arg;
                return false;
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        }
        if (!options->world.empty()) {
            *error = "more than one world given";
            return false;
        }
        options->world = arg;
    }
    if (options->world.empty()) {
        *error = "no world given";
        return false;
    }
    return true;
}

std::string PlayerWorldUrl(const std::string& world)
{
    if (world.find("://") != std::string::npos || world.compare(0, 5, "file:") == 0)
        return world;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(world, ec);
    // The engine decodes %XX escapes of file: URLs: a '%' of the path is
    // written as one.
    std::string url = "file://";
    // A file named a%20b is written a%2520b, which decodes back to the name on disk instead of to
    // a blank. If the absolute path cannot be formed, the path is used as it was given.
    for (char c : ec ? world : absolute.lexically_normal().string())
        url += c == '%' ? std::string("%25") : std::string(1, c);
    return url;
}

bool PlayerIsLoadNotice(const std::string& line)
{
    // After an optional "file:line: " head, a warning says so; a node or
    // field the reader passes over ends in "skipping" (with or without a
    // full stop); the parser's closing summary is no reason either.
    if (line.find("Warning") != std::string::npos)
        return true;
    // Only the very end of the line counts, after full stops and blanks are taken off: a line
    // ending in "skipping." is a notice, one with the word only in its middle is not.
    std::string tail = line;
    while (!tail.empty() && (tail.back() == '.' || tail.back() == ' '))
        tail.pop_back();
    const std::string skipping = "skipping";
    if (tail.size() >= skipping.size() && tail.compare(tail.size() - skipping.size(), skipping.size(), skipping) == 0)
        return true;
    return line.find("Done parsing with errors") != std::string::npos;
}

std::string PlayerLoadErrorLine(const std::string& world, const std::string& absolutePath, const std::string& reason)
{
    // Puts the name the user gave in place of the absolute path. With world a.wrl and path
    // /w/a.wrl, "/w/a.wrl:3: bad" becomes "Error: a.wrl:3: bad"; the colon is compared too, so
    // /w/a.wrlx does not match. An empty path is left out, because any reason starting with a
    // colon would fit it.
    if (!absolutePath.empty() && reason.compare(0, absolutePath.size() + 1, absolutePath + ":") == 0)
        return "Error: " + world + reason.substr(absolutePath.size());
    if (reason.compare(0, world.size() + 1, world + ":") == 0)
        return "Error: " + reason;
    return "Error: " + world + ": " + reason;
}

bool WritePlayerPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height)
{
    // The product is formed in size_t, so a large picture does not overflow int. More bytes than
    // needed are allowed and left unread.
    if (width < 1 || height < 1 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    // Copied row by row here: Qt converts a picture this size on threads of
    // its pool, and a pool thread that cannot be started (the address space
    // used up) leaves the conversion waiting for ever.
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        // Asked for row by row because QImage pads each row to a multiple of 4 bytes: 5 pixels
        // take 15 bytes of colour and 16 of storage. The alpha byte is skipped by stepping 4 in
        // and 3 out.
        unsigned char* to = image.scanLine(y);
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

// Belongs at the start of the process, before other threads and before OpenGL is set up: setenv
// races with getenv on other threads, and the setting counts only if it is there when the
// rasterizer starts. Without a limit on the address space nothing is changed.
void PreparePlayerProcess()
{
    // Under a limit on the address space, Mesa's software rasterizer draws
    // on the thread that draws (unless the user chose a number of threads):
    // each thread of its own takes a stack and a heap arena from the limit,
    // and a rasterizer thread that cannot be started leaves every frame
    // waiting for it.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    if (!std::getenv("LP_NUM_THREADS"))
        ::setenv("LP_NUM_THREADS", "0", 0);
    // The heap's arenas are shared by all threads: one arena per thread
    // reserves up to 128 MB of the limit each, and how many are made
    // depends on which threads happen to allocate at once.
    ::mallopt(M_ARENA_MAX, 2);
}

void CPlayerPlugin::SetDashboard(CDashboard1* dashboard)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dashboard = dashboard;
}

// The notices below use the pointer after the lock is dropped, which keeps the plugin's mutex from
// being held while the dashboard takes its own. In return the dashboard must outlive any notice
// under way; RunPlayerSession finishes the application before it clears the pointer and destroys
// the dashboard.
CDashboard1* CPlayerPlugin::GetDashboard()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dashboard;
}

void CPlayerPlugin::SetConsole(CKvoConsole* console)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_console = console;
}

void CPlayerPlugin::SetConsoleShower(std::function<void()> shower)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_consoleShower = std::move(shower);
}

void CPlayerPlugin::ShowConsole()
{
    // Copied and called without the lock, so the shower may itself call the plugin, whose mutex is
    // not recursive.
    std::function<void()> shower;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shower = m_consoleShower;
    }
    if (shower)
        shower();
}

void CPlayerPlugin::AdviseViewpointBound(CKvoViewpoint* viewpoint)
{
    if (CDashboard1* dashboard = GetDashboard())
        dashboard->AdviseViewpointBound(viewpoint);
}

void CPlayerPlugin::AdviseNavigationModeChange(int mode)
{
    if (CDashboard1* dashboard = GetDashboard())
        dashboard->AdviseNavigationModeChange(mode);
}

void CPlayerPlugin::AdviseCameraChange(sKvoCameraChange*)
{
    if (CDashboard1* dashboard = GetDashboard())
        dashboard->AdviseCameraChange();
}

void CPlayerPlugin::AdviseUndoRedo(bool canUndo, bool canRedo)
{
    if (CDashboard1* dashboard = GetDashboard())
        dashboard->AdviseUndoMoveChange(canUndo, canRedo);
}

std::string CPlayerPlugin::GetLastStatus()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastStatus;
}

void CPlayerPlugin::SetStatusText(const char* text)
{
    // The text is kept for GetLastStatus whether or not there is a sink. Sink and context are
    // taken as a pair under the lock and the sink runs after it, on the calling thread; the
    // context therefore has to stay valid until such a call has returned, even after SetStatusSink
    // put in another.
    const std::string copy = text ? text : "";
    void (*sink)(void*, const std::string&) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastStatus = copy;
        sink = m_statusSink;
        context = m_statusContext;
    }
    if (sink)
        sink(context, copy);
    else if (!IsProgressText(copy.c_str()))
        // Without a status bar the progress goes to the console alone: the
        // engine writes the same lines there.
        std::fprintf(stderr, "%s\n", copy.c_str());
}

void CPlayerPlugin::WriteToConsole(const char* text)
{
    const std::string copy = text ? text : "";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Append runs with the plugin's lock held, so once SetConsole(nullptr) has returned no
        // call from here can still reach the old console. The order is the plugin's lock, then the
        // console's, and must not be turned round elsewhere.
        if (m_console)
            m_console->Append(copy);
        // The reason of a failed load is the first error line; warnings and
        // skipped nodes come before it in the console and only stand in
        // when no error line follows. The reason is held back until the
        // load ends, so that a failed load prints it once.
        if (m_loading && !copy.empty() && !IsProgressText(copy.c_str()) &&
            (m_reason.empty() || (m_reasonIsNotice && !PlayerIsLoadNotice(copy)))) {
            // Traced with a warning, an error and a second error: the warning is held as the
            // reason; the error replaces it, which prints the warning now and holds the error; the
            // second error finds a reason that is no notice and goes straight to the print below.
            // A failed load then reports the first error once, through RunPlayerSession, and a
            // good load has it printed by EndLoad.
            if (m_reasonHeld)
                std::fprintf(stderr, "%s\n", m_reason.c_str());
            m_reason = copy;
            m_reasonIsNotice = PlayerIsLoadNotice(copy);
            m_reasonHeld = true;
            return;
        }
    }
    std::fprintf(stderr, "%s\n", copy.c_str());
}

void CPlayerPlugin::EndLoad(bool failed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // After a failure the reason is not printed here, because the caller reports it with the
    // world's name. The text itself stays in m_reason, where GetLoadReason still finds it.
    if (m_reasonHeld && !failed)
        std::fprintf(stderr, "%s\n", m_reason.c_str());
    m_reasonHeld = false;
    m_loading = false;
}

void CPlayerPlugin::GetBaseUrl(char* buffer, int capacity)
{
    if (buffer && capacity > 0)
        buffer[0] = '\0';
}

void CPlayerPlugin::LinkToUrl(const char* url, const char* target)
{
    const std::string address = url ? url : "";
    cKelvoApp* app = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        app = m_app;
    }
    if (app && PlayerIsWorldAddress(address)) {
        std::string full = address;
        if (address.find("://") == std::string::npos && address.compare(0, 5, "file:") != 0) {
            // Relative to the current world's folder; an absolute path as it is.
            std::string base;
            // An address from the root needs no base. Otherwise the base is copied while the
            // application is locked, since a load on another thread can replace it, and joined as
            // it stands: /w/ and b.wrl give /w/b.wrl, so the base has to bring its closing slash.
            if (address.empty() || address[0] != '/') {
                app->Lock();
                base = app->GetBaseUrl();
                app->Unlock();
            }
            full = "file://" + base + address;
        }
        const std::string text = "Loading " + full;
        SetStatusText(text.c_str());
        app->RequestLoadUrl(full.c_str());
        return;
    }
    // Other pages cannot be opened here: the address is only shown.
    const std::string text = "Link: " + address + (target ? std::string(" (") + target + ")" : "");
    SetStatusText(text.c_str());
}

CPlayerPlugin::~CPlayerPlugin()
{
    // The poster set on the window captures this object, so it is taken away first. Callbacks that
    // were posted but not run are then discarded here, as the plugin answers for them from
    // PostAppMsgCall until RunPosted.
    ListenToWindow(nullptr);
    for (Posted& posted : m_posted)
        if (posted.callback)
            KvoDiscardThreadedCallback(posted.callback);
}

void CPlayerPlugin::PostAppMsgCall(sKvoThreadedCallback* callback)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Posted posted;
    posted.callback = callback;
    m_posted.push_back(posted);
}

void CPlayerPlugin::SetApplication(cKelvoApp* app)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_app = app;
}

void CPlayerPlugin::ListenToWindow(HWND window)
{
    HWND old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_window;
        m_window = window;
    }
    // The old poster is cleared before the new one is set. With the same window given twice, the
    // reverse order would leave it without any. Both calls are made after the lock is dropped.
    if (old)
        SetWindowMessagePoster(old, {});
    if (window)
        SetWindowMessagePoster(window, [this](UINT message, WPARAM wParam, LPARAM lParam) {
            PostWindowMessage(message, wParam, lParam);
        });
}

void CPlayerPlugin::PostWindowMessage(unsigned message, WPARAM, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Posted posted;
    posted.message = message;
    posted.lParam = lParam;
    m_posted.push_back(posted);
}

void CPlayerPlugin::RunPosted()
{
    std::vector<Posted> posted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Takes the whole queue at once and runs it without the lock, so a callback may post
        // again; what it posts waits for the next RunPosted. The order of posting is kept.
        posted.swap(m_posted);
    }
    for (Posted& p : posted) {
        if (p.callback) {
            KvoRunThreadedCallback(p.callback);
            continue;
        }
        // 1029 and 1030 are notices; a link request (1025) would come from
        // the engine's file manager, which the player does not use yet.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handled.push_back(p.message);
    }
}

std::vector<unsigned> CPlayerPlugin::GetHandledMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handled;
}

void CPlayerPlugin::BeginLoad()
{
    // Has to come before the load starts: from here WriteToConsole looks for a reason, and that of
    // an earlier load is forgotten.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loading = true;
    m_reason.clear();
    m_reasonIsNotice = false;
    m_reasonHeld = false;
}

std::string CPlayerPlugin::GetLoadReason()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reason;
}

void CPlayerPlugin::SetStatusSink(void (*sink)(void*, const std::string&), void* context)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statusSink = sink;
    m_statusContext = context;
}

namespace {
// Tells the window's input forwarding of the application for the scope.
class AttachedApp {
public:
    AttachedApp(const std::function<void(cKelvoApp*)>& attach, cKelvoApp* app) : m_attach(attach)
    {
        if (m_attach)
            m_attach(app);
    }
    ~AttachedApp()
    {
        if (m_attach)
            m_attach(nullptr);
    }
    AttachedApp(const AttachedApp&) = delete;
    AttachedApp& operator=(const AttachedApp&) = delete;

private:
    const std::function<void(cKelvoApp*)>& m_attach;
};
} // namespace

namespace {

bool WriteShot(cKelvoApp& app, const std::string& world, const std::string& path)
{
    int w = 0, h = 0;
    // The first call has no buffer and only asks for the size; an 800 by 600 frame then needs 800
    // * 600 * 4 = 1920000 bytes. If the size stays 0 the buffer is empty, which is reported like a
    // failed read.
    app.GetDevice()->ReadFrame(nullptr, 0, &w, &h);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0) * 4);
    if (rgba.empty() || app.GetDevice()->ReadFrame(rgba.data(), static_cast<int>(rgba.size()), &w, &h) <= 0) {
        std::fprintf(stderr, "Error: %s: the device kept no frame\n", world.c_str());
        return false;
    }
    if (!WritePlayerPng(path, rgba, w, h)) {
        std::fprintf(stderr, "Error: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void PrintCamera(cKelvoApp& app)
{
    // These values are printed when there is no world, layer or camera: at the origin, looking
    // down -z with +y up. The camera is read with the application and then the world locked, as
    // the render thread may be at work; both are free again before the printing.
    point3 p(0, 0, 0), d(0, 0, -1), u(0, 1, 0);
    app.Lock();
    if (CKvoWorld* world = app.GetWorld()) {
        world->Lock();
        if (CKvoLayer* layer = world->GetLayer())
            if (CKvoCamera* camera = layer->GetCamera()) {
                p = camera->GetPosition();
                camera->GetOrientation(&d, &u);
                // The engine draws with z mirrored when the coordinate switch
                // is on: the file's coordinates have it back.
                if (app.GetOptions(eKvoOptionCoordinateSwitch) == 1) {
                    p.z = -p.z;
                    d.z = -d.z;
                    u.z = -u.z;
                }
            }
        world->Unlock();
    }
    app.Unlock();
    // + 0.0f turns -0 into 0.
    std::printf("camera %g %g %g %g %g %g %g %g %g\n", p.x + 0.0f, p.y + 0.0f, p.z + 0.0f, d.x + 0.0f, d.y + 0.0f,
                d.z + 0.0f, u.x + 0.0f, u.y + 0.0f, u.z + 0.0f);
    std::fflush(stdout);
}

// The menu's items depth first, one "menu ID CHECKED ENABLED TEXT" line
// each (the text up to its tab), separators left out.
void PrintMenu(const sKvoMenu& menu)
{
    for (const sKvoMenu::Item& item : menu.items) {
        if (item.state & kKvoMenuSeparator)
            continue;
        const std::string text = item.text.substr(0, item.text.find('\t'));
        std::printf("menu %u %d %d %s\n", item.id, (item.state & kKvoMenuChecked) ? 1 : 0,
                    (item.state & (kKvoMenuGrayed | kKvoMenuDisabled)) ? 0 : 1, text.c_str());
        if (item.popup)
            PrintMenu(*item.popup);
    }
}

// A right click at the point whose menu is printed, then answered with the
// id (0: none chosen).
void ApplyMenu(cKelvoApp& app, const sPlayerEvent& e)
{
    const int x = std::atoi(e.args[0].c_str()), y = std::atoi(e.args[1].c_str());
    const unsigned id = static_cast<unsigned>(std::atoi(e.args[2].c_str()));
    // The tracker is set for CKvoContextMenu as a whole, so the one in place is kept and put back.
    // Only menus opened inside the two handler calls below get the scripted answer; the new
    // tracker returns at once, without waiting for a user.
    const CKvoContextMenu::Tracker previous = CKvoContextMenu::GetTracker();
    CKvoContextMenu::SetTracker([id](const sKvoMenu& menu, int, int) -> unsigned {
        PrintMenu(menu);
        std::fflush(stdout);
        return id;
    });
    for (const bool down : {true, false}) {
        sKvoHostMouseEvent event;
        event.kind = down ? eKvoHostMouseDown : eKvoHostMouseUp;
        event.x = x;
        event.y = y;
        event.button = eKvoMouseRight;
        CKvoHostInputQueue::Instance().PushMouse(event);
        if (down)
            app.HandleMouseDown(eKvoMouseRight, x, y);
        else
            app.HandleMouseUp(eKvoMouseRight, x, y);
    }
    CKvoContextMenu::SetTracker(previous);
}

// Each button as "dash N X Y W H STATE PRESSED TOOLTIP", then the labels.
void PrintDashboard(CDashboard1& dashboard)
{
    // Works on a copy taken under the dashboard's lock, so all lines show one moment. In mode 1,
    // with the session's layout, the first is "dash 0 32 2 24 24 normal 1 Explore".
    const std::vector<CKvoDashboardControl> controls = dashboard.GetControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const CKvoDashboardControl& c = controls[i];
        const sDashboardRect& r = c.GetBoundingRect();
        std::printf("dash %zu %d %d %d %d %s %d %s\n", i, r.left, r.top, r.Width(), r.Height(),
                    c.GetState() == eKvoDashboardDisabled ? "disabled" : "normal", c.GetPressed() ? 1 : 0,
                    c.GetTooltip().c_str());
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (!controls[i].GetLabel().empty())
            std::printf("dashlabel %zu %s\n", i, controls[i].GetLabel().c_str());
    std::fflush(stdout);
}

// An input event as the view hands it in: the host input queue for the
// device library, then the application's own handler.
void ApplyInput(cKelvoApp& app, const sPlayerEvent& e)
{
    if (e.verb == "move" || e.verb == "press" || e.verb == "release") {
        const bool move = e.verb == "move";
        const int x = std::atoi(e.args[move ? 0 : 1].c_str()), y = std::atoi(e.args[move ? 1 : 2].c_str());
        const int button = move ? 0 : ButtonOf(e.args[0]);
        sKvoHostMouseEvent event;
        event.kind = move ? eKvoHostMouseMove : e.verb == "press" ? eKvoHostMouseDown : eKvoHostMouseUp;
        event.x = x;
        event.y = y;
        event.button = button;
        CKvoHostInputQueue::Instance().PushMouse(event);
        if (move)
            app.HandleMouseMove(CPoint(x, y));
        else if (e.verb == "press")
            app.HandleMouseDown(button, x, y);
        else
            app.HandleMouseUp(button, x, y);
    } else if (e.verb == "wheel") {
        const double notches = std::atoi(e.args[0].c_str());
        sKvoHostMouseEvent event;
        event.kind = eKvoHostMouseWheel;
        // A wheel event of the file has no place of its own, so it takes the mouse position the
        // application reports.
        event.x = app.MouseX();
        event.y = app.MouseY();
        event.wheel = notches;
        CKvoHostInputQueue::Instance().PushMouse(event);
        app.HandleWheel(static_cast<float>(notches), false, false);
    } else if (e.verb == "keydown" || e.verb == "keyup") {
        int qtKey = 0;
        unsigned character = 0;
        KeyOf(e.args[0], &qtKey, &character);
        const sPlayerKey key = PlayerKeyOf(qtKey, 0, character);
        const bool down = e.verb == "keydown";
        if (key.code >= 0 || key.scanCode > 0) {
            sKvoHostKeyEvent event;
            event.code = key.code;
            event.scanCode = key.scanCode;
            event.down = down;
            CKvoHostInputQueue::Instance().PushKey(event);
        }
        // The application's handler hears of presses only, and only of keys with a virtual key; a
        // release goes to the input queue alone.
        if (down && key.virtualKey)
            app.HandleKey(key.virtualKey);
    } else if (e.verb == "char") {
        const std::string& c = e.args[0];
        app.HandleChar(c == "BS" ? 8u : c == "CR" ? 13u : static_cast<unsigned char>(c[0]));
    }
}

} // namespace

// Answers 0 when the final shot was written and 1 for a failure, a window closed during the load
// included. Locals are destroyed in reverse, and their order below relies on it: the SAI client
// goes first, then the input's link to the application, then Session ends the frames, and only
// after that the dashboard, the view and the application. A new local that uses the application
// has to be fitted into this order.
int RunPlayerSession(const sPlayerOptions& options, CPlayerPlugin* plugin, HWND window,
                     const std::function<bool()>& pump, const std::function<void(cKelvoApp*)>& attach)
{
    CKvoHostInputQueue::Instance().Clear();
    cKelvoApp app(nullptr, plugin, nullptr);
    if (options.timeStep > 0.0)
        app.SetClock(new CPlayerSteppedClock(options.timeStep));
    cWindow view(&app, window);
    try {
        app.Init();
    } catch (const CKvoError& e) {
        std::fprintf(stderr, "Error: %s\n", e.GetText());
        return 1;
    }
    plugin->SetApplication(&app);
    plugin->ListenToWindow(window);
    // The dashboard beside the view, made by the player itself.
    CDashboard1 dashboard;
    dashboard.SetApplication(&app);
    if (CKvoContextMenu* menu = app.GetViewMenu())
        dashboard.SetViewMenu(menu->GetMenu());
    if (CKvoContextMenu* menu = app.GetHelpMenu())
        dashboard.SetHelpMenu(menu->GetMenu());
    {
        int w = 0, h = 0;
        dashboard.GetBackgroundSize(&w, &h);
        dashboard.LayoutControls(w, h);
    }
    plugin->SetDashboard(&dashboard);
    // The host's thread runs what the engine posted after each frame.
    auto hostPump = [&] {
        plugin->RunPosted();
        return pump();
    };
    // Ends the frames before the application goes, whatever the way out.
    struct Session {
        cKelvoApp& app;
        CPlayerPlugin* plugin;
        ~Session()
        {
            // Finish comes first, so that no frame still sends notices while the pointers are
            // cleared. RunPosted comes last to run what was posted up to then, while the
            // application still exists; the window no longer adds to the queue by that time.
            app.Finish();
            plugin->SetDashboard(nullptr);
            plugin->ListenToWindow(nullptr);
            plugin->SetApplication(nullptr);
            plugin->RunPosted();
        }
    } session{app, plugin};
    const AttachedApp attached(attach, &app);
    // An outside client: one browser event callback from before the
    // start-up load, and the SAI verbs' routes, both gone before the
    // application.
    struct SaiClient {
        cKelvoApp& app;
        bool listening = false;
        sPlayerSaiState state;
        static void Print(eKvoBrowserEvent event, void*)
        {
            std::printf("event %d\n", static_cast<int>(event));
            std::fflush(stdout);
        }
        ~SaiClient()
        {
            state.Release();
            if (listening && app.GetBrowser())
                app.GetBrowser()->RemoveEventCallback(&SaiClient::Print, this);
        }
    } sai{app, false, {}};
    if (!options.events.empty() && app.GetBrowser()) {
        app.GetBrowser()->AddEventCallback(&SaiClient::Print, &sai);
        sai.listening = true;
    }
    app.GetDevice()->HandleSize(options.width, options.height);
    // The first read asks the device to keep each shown frame for the shot.
    app.GetDevice()->ReadFrame(nullptr, 0, nullptr, nullptr);
    const std::string url = PlayerWorldUrl(options.world);
    app.SetURL(url.c_str());
    plugin->BeginLoad();
    app.SceneInit();
    // Counted before the render thread starts, because that thread serves the load. Success is
    // judged by this number alone: it has to have changed by the time the loop ends.
    const int worldsBefore = app.GetWorldCount();
    app.Start();
    // The start-up load is served after a frame, on the render thread.
    while (app.GetPendingLoads() > 0) {
        app.WaitForExternalEvents();
        if (!hostPump())
            return 1;
        // A frame that failed ended the render thread: no load will end.
        cRenderThread* thread = app.GetRenderThread();
        if (!thread || (thread->GetSyncHandle() && thread->GetSyncHandle()->IsSet()))
            break;
    }
    const bool failed = app.GetWorldCount() == worldsBefore;
    plugin->EndLoad(failed);
    if (failed) {
        std::string reason = plugin->GetLoadReason();
        if (reason.empty())
            reason = "not a VRML97 or X3D world";
        std::fprintf(stderr, "%s\n",
                     PlayerLoadErrorLine(options.world, cKelvoApp::LocalFileOf(url), reason).c_str());
        return 1;
    }
    // The window is the application's: input comes with focus.
    if (!options.events.empty())
        app.SetFocus();
    // The whole list is searched for each frame, so the file need not be sorted, and events of one
    // frame keep their order. Events for a frame beyond options.frames are not reached.
    for (int i = 0; i < options.frames; ++i) {
        const int frame = i + 1;
        // The frame's events in file order, before it is drawn; its shots
        // after.
        std::vector<std::string> shots;
        for (const sPlayerEvent& e : options.events) {
            if (e.frame != frame)
                continue;
            if (e.verb == "shot")
                shots.push_back(e.args[0]);
            else if (e.verb == "camera")
                PrintCamera(app);
            else if (e.verb == "status") {
                const std::string text = plugin->GetLastStatus();
                std::printf("%s\n", text.empty() ? "status" : ("status " + text).c_str());
                std::fflush(stdout);
            } else if (PlayerIsSaiVerb(e.verb))
                PlayerApplySaiEvent(app, e, &sai.state);
            else if (e.verb == "menu")
                ApplyMenu(app, e);
            else if (e.verb == "dash")
                dashboard.Click(std::atoi(e.args[0].c_str()));
            else if (e.verb == "dashdump")
                PrintDashboard(dashboard);
            else
                ApplyInput(app, e);
        }
        app.WaitForExternalEvents();
        const bool open = hostPump();
        for (const std::string& shot : shots)
            if (!WriteShot(app, options.world, shot))
                return 1;
        // Closing the window ends the frames early but is no failure after the load: this frame's
        // shots are already written and the final shot still follows.
        if (!open)
            break;
    }
    // The frames end before the last picture is read, so it does not change under the read.
    // Session calls Finish again on the way out, so a second call has to do no harm.
    app.Finish();
    return WriteShot(app, options.world, options.shot) ? 0 : 1;
}

int RunHeadlessPlayer(const sPlayerOptions& options)
{
    CPlayerPlugin plugin;
    // There is no window, and the pump always says go on: the run ends after options.frames
    // frames, or earlier only through a failure.
    return RunPlayerSession(options, &plugin, nullptr, [] { return true; });
}
