// The player application over a recording device with an injected clock,
// and a callback object that records what the engine tells the host.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/host/kvo_threaded_callback.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_plugin.h"
#include "tests/engine/render/recording_device.h"

class CRecordingPlugin : public CKvoPlugin {
public:
    void SetStatusText(const char* text) override { log.push_back(std::string("status:") + text); }
    void WriteToConsole(const char* text) override { log.push_back(std::string("console:") + text); }
    void PostAppMsgCall(sKvoThreadedCallback* callback) override { KvoDiscardThreadedCallback(callback); }
    void AdviseViewpointBound(CKvoViewpoint*) override {}
    void AdviseNavigationModeChange(int mode) override { log.push_back("mode:" + std::to_string(mode)); }
    void AdviseCameraChange(sKvoCameraChange*) override { log.push_back("camera"); }
    void AdviseUndoRedo(bool undo, bool redo) override
    {
        log.push_back("undo:" + std::to_string(undo) + "," + std::to_string(redo));
    }
    void ShowConsole() override {}
    void ShowUserGuide() override {}
    void GetBaseUrl(char* buffer, int capacity) override { std::snprintf(buffer, capacity, "http://example.org/p/"); }
    void LinkToUrl(const char*, const char*) override {}

    std::vector<std::string> log;
};

class CFakeClock : public CKvoTime {
public:
    double Update() override
    {
        m_currentTime = now;
        return now;
    }
    double now = 100.0;
};

// The application with a recording device and a fake clock in place of the
// ones Init makes.
class CRecordingKelvoApp : public cKelvoApp {
public:
    explicit CRecordingKelvoApp(CKvoPlugin* plugin) : cKelvoApp(nullptr, plugin, nullptr)
    {
        m_device = new CRecordingDevice(this, &calls);
        clock = new CFakeClock;
        m_clock = clock;
    }
    CCallLog calls;
    CFakeClock* clock;
};
