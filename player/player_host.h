// The parts of zorvplayer that tests drive: its command line, its callback
// object and the headless session that loads a world, waits some frames
// and writes the last one as a PNG.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host/kvo_plugin.h"

class cKelvoApp;
#include "platform/mfc/wintypes.h"

struct sPlayerOptions {
    bool headless = false;
    int width = 512;
    int height = 384;
    int frames = 10;
    std::string shot = "zorvplayer.png";
    std::string world;
};

constexpr const char* kPlayerUsage =
    "usage: zorvplayer [--headless] [--size WxH] [--frames N] [--shot file.png] <world file or URL>";

// False with the reason for a bad command line.
bool ParsePlayerArguments(int argc, char** argv, sPlayerOptions* options, std::string* error);

// A world address as the engine takes it: URLs are kept, local paths become
// absolute file: URLs.
std::string PlayerWorldUrl(const std::string& world);

// The "Error: ..." line for a world that did not load: the reason follows
// "Error: " directly when it already starts with the file's name.
std::string PlayerLoadErrorLine(const std::string& world, const std::string& absolutePath,
                                const std::string& reason);

// Writes RGBA rows (top row first) as a PNG.
bool WritePlayerPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height);

// The player's callback object. Status texts and console lines are copied;
// the first console line of a load that is not a progress text is kept as
// the load's reason.
class CPlayerPlugin : public CKvoPlugin {
public:
    void SetStatusText(const char* text) override;
    void WriteToConsole(const char* text) override;
    // Kept for the host's thread, which runs them with RunPostedCalls.
    void PostAppMsgCall(sKvoThreadedCallback* callback) override;
    void AdviseViewpointBound(CKvoViewpoint*) override {}
    void AdviseNavigationModeChange(int) override {}
    void AdviseCameraChange(sKvoCameraChange*) override {}
    void AdviseUndoRedo(bool, bool) override {}
    void ShowConsole() override {}
    void ShowUserGuide() override {}
    void GetBaseUrl(char* buffer, int capacity) override;
    void LinkToUrl(const char* url, const char* target) override;

    // Runs the calls posted so far (on the calling, host thread); answers how
    // many ran. DropPostedCalls frees the rest without running them.
    int RunPostedCalls();
    void DropPostedCalls();
    ~CPlayerPlugin() override { DropPostedCalls(); }

    // From now on console lines may give the load's reason.
    void BeginLoad();
    std::string GetLoadReason();

    // Where status texts go; stderr when unset.
    void SetStatusSink(void (*sink)(void* context, const std::string& text), void* context);

private:
    std::mutex m_mutex;
    bool m_loading = false;
    std::string m_reason;
    std::vector<sKvoThreadedCallback*> m_posted;
    void (*m_statusSink)(void*, const std::string&) = nullptr;
    void* m_statusContext = nullptr;
};

// Runs one session drawing into the window (off screen when null): loads
// the world, draws the frames, writes the shot. pump runs the host's events
// between frames and answers false once the window was closed. attach, when
// given, hears of the application once it is initialised (so that the
// window forwards its input to it) and of null before it goes.
int RunPlayerSession(const sPlayerOptions& options, CPlayerPlugin* plugin, HWND window,
                     const std::function<bool()>& pump,
                     const std::function<void(cKelvoApp*)>& attach = {});

// Runs one headless session; answers the exit status (0, 1) and writes the
// messages to stderr.
int RunHeadlessPlayer(const sPlayerOptions& options);
