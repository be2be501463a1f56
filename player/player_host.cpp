#include "player/player_host.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/core/kvo_error.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_threaded_callback.h"
#include "engine/render/kvo_device.h"

namespace {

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

bool IsProgressText(const char* text)
{
    return std::strncmp(text, "Loading ", 8) == 0 || std::strcmp(text, "Done") == 0;
}

} // namespace

bool ParsePlayerArguments(int argc, char** argv, sPlayerOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            options->headless = true;
            continue;
        }
        if (arg == "--size" || arg == "--frames" || arg == "--shot") {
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
    return "file://" + (ec ? world : absolute.lexically_normal().string());
}

std::string PlayerLoadErrorLine(const std::string& world, const std::string& absolutePath, const std::string& reason)
{
    if (!absolutePath.empty() && reason.compare(0, absolutePath.size() + 1, absolutePath + ":") == 0)
        return "Error: " + world + reason.substr(absolutePath.size());
    if (reason.compare(0, world.size() + 1, world + ":") == 0)
        return "Error: " + reason;
    return "Error: " + world + ": " + reason;
}

bool WritePlayerPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height)
{
    if (width < 1 || height < 1 || rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    const QImage image(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888);
    return image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "PNG");
}

void CPlayerPlugin::SetStatusText(const char* text)
{
    const std::string copy = text ? text : "";
    void (*sink)(void*, const std::string&) = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sink = m_statusSink;
        context = m_statusContext;
    }
    if (sink)
        sink(context, copy);
    else
        std::fprintf(stderr, "%s\n", copy.c_str());
}

void CPlayerPlugin::WriteToConsole(const char* text)
{
    const std::string copy = text ? text : "";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_loading && m_reason.empty() && !copy.empty() && !IsProgressText(copy.c_str()))
            m_reason = copy;
    }
    std::fprintf(stderr, "%s\n", copy.c_str());
}

void CPlayerPlugin::PostAppMsgCall(sKvoThreadedCallback* callback)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posted.push_back(callback);
}

int CPlayerPlugin::RunPostedCalls()
{
    std::vector<sKvoThreadedCallback*> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.swap(m_posted);
    }
    for (sKvoThreadedCallback* call : calls)
        KvoRunThreadedCallback(call);
    return static_cast<int>(calls.size());
}

void CPlayerPlugin::DropPostedCalls()
{
    std::vector<sKvoThreadedCallback*> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.swap(m_posted);
    }
    for (sKvoThreadedCallback* call : calls)
        KvoDiscardThreadedCallback(call);
}

void CPlayerPlugin::GetBaseUrl(char* buffer, int capacity)
{
    if (buffer && capacity > 0)
        buffer[0] = '\0';
}

void CPlayerPlugin::LinkToUrl(const char* url, const char* target)
{
    // Other pages cannot be opened here: the address is only shown.
    const std::string text = std::string("Link: ") + (url ? url : "") + (target ? std::string(" (") + target + ")" : "");
    SetStatusText(text.c_str());
}

void CPlayerPlugin::BeginLoad()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loading = true;
    m_reason.clear();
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

int RunPlayerSession(const sPlayerOptions& options, CPlayerPlugin* plugin, HWND window,
                     const std::function<bool()>& pump, const std::function<void(cKelvoApp*)>& attach)
{
    cKelvoApp app(nullptr, plugin, nullptr);
    cWindow view(&app, window);
    try {
        app.Init();
    } catch (const CKvoError& e) {
        std::fprintf(stderr, "Error: %s\n", e.GetText());
        return 1;
    }
    const AttachedApp attached(attach, &app);
    app.GetDevice()->HandleSize(options.width, options.height);
    const std::string url = PlayerWorldUrl(options.world);
    app.SetURL(url.c_str());
    plugin->BeginLoad();
    app.SceneInit();
    const int worldsBefore = app.GetWorldCount();
    // The network thread fetches and parses the start-up world; the frames
    // below take the parsed scene in.
    app.Start();
    const auto frameTime = std::chrono::milliseconds(16);
    while (app.GetPendingLoads() > 0) {
        app.Simulate();
        plugin->RunPostedCalls();
        if (!pump()) {
            app.Finish();
            return 1;
        }
        std::this_thread::sleep_for(frameTime);
    }
    if (app.GetWorldCount() == worldsBefore) {
        std::string reason = plugin->GetLoadReason();
        if (reason.empty())
            reason = "not a VRML97 or X3D world";
        std::fprintf(stderr, "%s\n",
                     PlayerLoadErrorLine(options.world, cKelvoApp::LocalFileOf(url), reason).c_str());
        return 1;
    }
    for (int i = 0; i < options.frames; ++i) {
        std::this_thread::sleep_for(frameTime);
        app.Simulate();
        plugin->RunPostedCalls();
        if (!pump())
            break;
    }
    app.Finish();
    int w = 0, h = 0;
    app.GetDevice()->ReadFrame(nullptr, 0, &w, &h);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(w > 0 ? w : 0) * static_cast<std::size_t>(h > 0 ? h : 0) * 4);
    if (rgba.empty() || app.GetDevice()->ReadFrame(rgba.data(), static_cast<int>(rgba.size()), &w, &h) <= 0) {
        std::fprintf(stderr, "Error: %s: the device kept no frame\n", options.world.c_str());
        return 1;
    }
    if (!WritePlayerPng(options.shot, rgba, w, h)) {
        std::fprintf(stderr, "Error: cannot write %s\n", options.shot.c_str());
        return 1;
    }
    return 0;
}

int RunHeadlessPlayer(const sPlayerOptions& options)
{
    CPlayerPlugin plugin;
    return RunPlayerSession(options, &plugin, nullptr, [] { return true; });
}
