// The parts of zorvplayer that tests drive: its command line, its callback
// object and the headless session that loads a world, waits some frames
// and writes the last one as a PNG.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host/kvo_plugin.h"

class cKelvoApp;
class CDashboard1;
class CKvoConsole;
#include "platform/mfc/wintypes.h"

// One line of an --events file: before frame (1 the first frame after the
// start-up load) the verb runs with its arguments.
struct sPlayerEvent {
    int frame = 0;
    std::string verb;
    std::vector<std::string> args;
    // The line after the verb's leading arguments, blanks kept: the VALUE
    // of "set" and the TEXT of "string" (after DEF and FIELD).
    std::string rest;
};

// Reads an --events text: one "<frame> <verb> <arguments>" a line, '#'
// starts a comment. False with "line N: reason" for a bad line.
bool ParsePlayerEvents(const std::string& text, std::vector<sPlayerEvent>* events, std::string* error);

// The Scene Access Interface verbs, which run through the application's
// external browser on the host's thread.
bool PlayerIsSaiVerb(const std::string& verb);
// Why the arguments do not fit the verb, or empty.
std::string PlayerCheckSaiEvent(const sPlayerEvent& event);
// What the verbs keep between lines: the routes made by "route", by their
// four words, for "unroute"; one handle a node, so that a "get" after a
// "set" reads the value the set left pending.
struct sPlayerSaiState {
    std::map<std::string, class CKvoSAIRoute*> routes;
    std::map<class CKvoNode*, class CKvoSAINode*> handles;
    void Release();
    ~sPlayerSaiState() { Release(); }
};
void PlayerApplySaiEvent(cKelvoApp& app, const sPlayerEvent& event, sPlayerSaiState* state);

struct sPlayerOptions {
    bool headless = false;
    int width = 512;
    int height = 384;
    int frames = 10;
    // Seconds the world clock advances per frame, from 0 (--time T); 0 for
    // the wall clock.
    double timeStep = 0.0;
    std::string shot = "zorvplayer.png";
    std::string world;
    std::vector<sPlayerEvent> events;
};

constexpr const char* kPlayerUsage =
    "usage: zorvplayer [--headless] [--size WxH] [--frames N] [--time T] [--shot file.png] [--events FILE] <world file or "
    "URL>";

// False with the reason for a bad command line.
bool ParsePlayerArguments(int argc, char** argv, sPlayerOptions* options, std::string* error);

// A world address as the engine takes it: URLs are kept, local paths become
// absolute file: URLs.
std::string PlayerWorldUrl(const std::string& world);

// The "Error: ..." line for a world that did not load: the reason follows
// "Error: " directly when it already starts with the file's name.
std::string PlayerLoadErrorLine(const std::string& world, const std::string& absolutePath,
                                const std::string& reason);

// True for a console line of a load that is not its error: a warning, a node
// or field passed over ("...; skipping"), the parser's closing summary.
bool PlayerIsLoadNotice(const std::string& line);

// What one key of the view means to the engine: the keyboard's device key
// code (-1 for none), the key-state scan code the viewer asks for (0 for
// none) and the virtual-key code of HandleKey (0 for none).
struct sPlayerKey {
    int code = -1;
    int scanCode = 0;
    unsigned virtualKey = 0;
};
// qtKey is the Qt key, keysym the window system's key symbol (it tells the
// left and right Shift, Control and Alt apart; 0 when unknown), character
// the first character the key typed (0 for none).
sPlayerKey PlayerKeyOf(int qtKey, unsigned keysym, unsigned character);

// Whether an address names a world the player loads itself (by its
// extension, before any "#" or "?").
bool PlayerIsWorldAddress(const std::string& url);

// Writes RGBA rows (top row first) as a PNG.
bool WritePlayerPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height);
// Settles what the process needs before it starts threads or draws (the
// software rasterizer's threads under an address-space limit); main calls
// it first.
void PreparePlayerProcess();

// The player's callback object. Status texts and console lines are copied;
// the first console line of a load that is not a progress text is kept as
// the load's reason. Posted callbacks and the window messages posted to the
// view wait until the host's thread runs them (RunPosted).
class CPlayerPlugin : public CKvoPlugin {
public:
    ~CPlayerPlugin() override;
    void SetStatusText(const char* text) override;
    void WriteToConsole(const char* text) override;
    void PostAppMsgCall(sKvoThreadedCallback* callback) override;
    // The notices go on to the dashboard, when one is attached.
    void AdviseViewpointBound(CKvoViewpoint* viewpoint) override;
    void AdviseNavigationModeChange(int mode) override;
    void AdviseCameraChange(sKvoCameraChange*) override;
    void AdviseUndoRedo(bool canUndo, bool canRedo) override;
    // Shows the console through the host's shower, when one is set.
    void ShowConsole() override;
    void ShowUserGuide() override {}
    void GetBaseUrl(char* buffer, int capacity) override;
    // A world address is loaded in the player (relative ones against the
    // current world's folder); any other address is only shown.
    void LinkToUrl(const char* url, const char* target) override;

    // The application that loads linked worlds (null: links are shown only).
    void SetApplication(cKelvoApp* app);
    // Takes the window's posted messages from now on (null: none).
    void ListenToWindow(HWND window);
    // A message posted to the view's window.
    void PostWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // Runs what was posted, oldest first, on the calling (the host's) thread.
    void RunPosted();
    // The messages handled so far (1025, 1029, 1030).
    std::vector<unsigned> GetHandledMessages();

    // From now on console lines may give the load's reason.
    void BeginLoad();
    std::string GetLoadReason();
    // The load is over: the reason line held back is printed when the load
    // succeeded; a failed load prints it once, as its "Error: " line.
    void EndLoad(bool failed);

    // The session's dashboard (null: none); the notices reach it from then on.
    void SetDashboard(CDashboard1* dashboard);
    CDashboard1* GetDashboard();
    // The console that console lines are appended to (null: none), and what
    // shows it ("Info Center").
    void SetConsole(CKvoConsole* console);
    void SetConsoleShower(std::function<void()> shower);

    // The last status text the application set ("" for none).
    std::string GetLastStatus();

    // Where status texts go; stderr when unset.
    void SetStatusSink(void (*sink)(void* context, const std::string& text), void* context);

private:
    struct Posted {
        sKvoThreadedCallback* callback = nullptr;
        unsigned message = 0;
        LPARAM lParam = 0;
    };

    std::mutex m_mutex;
    cKelvoApp* m_app = nullptr;
    HWND m_window = nullptr;
    std::vector<Posted> m_posted;
    std::vector<unsigned> m_handled;
    bool m_loading = false;
    std::string m_reason;
    bool m_reasonIsNotice = false;
    // The console line that is the reason so far, not yet printed.
    bool m_reasonHeld = false;
    std::string m_lastStatus;
    CDashboard1* m_dashboard = nullptr;
    CKvoConsole* m_console = nullptr;
    std::function<void()> m_consoleShower;
    void (*m_statusSink)(void*, const std::string&) = nullptr;
    void* m_statusContext = nullptr;
};

// Runs one session drawing into the window (off screen when null): loads
// the world, draws the frames on the engine's render thread, writes the
// shot. pump runs the host's events between frames and answers false once
// the window was closed. attach, when
// given, hears of the application once it is initialised (so that the
// window forwards its input to it) and of null before it goes.
int RunPlayerSession(const sPlayerOptions& options, CPlayerPlugin* plugin, HWND window,
                     const std::function<bool()>& pump,
                     const std::function<void(cKelvoApp*)>& attach = {});

// Runs one headless session; answers the exit status (0, 1) and writes the
// messages to stderr.
int RunHeadlessPlayer(const sPlayerOptions& options);
