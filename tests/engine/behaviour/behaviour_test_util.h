// What the behaviour node tests share: a clock source the test sets, an
// application with that clock, a world around its main layer, and a record
// of the events that nodes send, by name and value.
#pragma once

#include <string>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/color.h"
#include "engine/core/kvo_world.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/host/application.h"

// A counter of 1024 ticks per second (so that whole and half seconds are
// exact), or the millisecond timer when hasCounter is off.
class CSetClockSource : public CKvoTimeSource {
public:
    bool QueryFrequency(std::int64_t* frequency) override
    {
        *frequency = 1024;
        return hasCounter;
    }
    std::int64_t QueryCounter() override { return ticks; }
    std::uint32_t QueryMilliseconds() override { return milliseconds; }
    std::int64_t QueryCalendarSeconds() override { return calendar; }
    // Moves the counter to origin + seconds.
    void SetSeconds(double seconds) { ticks = startTicks + static_cast<std::int64_t>(seconds * 1024.0); }

    bool hasCounter = true;
    std::int64_t ticks = 5000;
    std::int64_t startTicks = 5000;
    std::uint32_t milliseconds = 0;
    std::int64_t calendar = 1000000;
};

class CSetClockApp : public cApplication {
public:
    explicit CSetClockApp(CKvoTimeSource* source) : cApplication(nullptr, nullptr) { m_clock = new CKvoTime(source); }
    void Warn(const char* text) override { warnings.emplace_back(text); }
    std::vector<std::string> warnings;
};

// One event: the member's name and its value as a number (booleans 0 or
// 1); vectors keep their components.
struct sNamedEvent {
    std::string name;
    double value;
    std::vector<float> components;
};

class CNamedEventLog {
public:
    void Listen(CKvoObject* object, const char* name)
    {
        CKvoClassMember* member = object->GetClass()->FindCallback(name);
        if (member)
            object->AddCallback(member, &CNamedEventLog::Seen, this);
        else
            missing.emplace_back(name);
    }
    // The names in order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const sNamedEvent& e : events)
            out.push_back(e.name);
        return out;
    }
    std::vector<sNamedEvent> events;
    std::vector<std::string> missing;

private:
    static void Seen(CKvoObject*, CKvoClassMember* member, void* value, void* self)
    {
        sNamedEvent e{member->GetName(), 0.0, {}};
        switch (member->GetValueType()) {
        case eSFBool:
            e.value = *static_cast<bool*>(value) ? 1.0 : 0.0;
            break;
        case eSFTime:
        case eSFDouble:
            e.value = *static_cast<double*>(value);
            break;
        case eSFFloat:
            e.value = *static_cast<float*>(value);
            break;
        case eSFInt32:
            e.value = *static_cast<int*>(value);
            break;
        case eSFVec3f: {
            const auto* p = static_cast<point3*>(value);
            e.components = {p->x, p->y, p->z};
            break;
        }
        case eSFColor: {
            const auto* c = static_cast<color3*>(value);
            e.components = {c->r, c->g, c->b};
            break;
        }
        case eSFRotation: {
            const auto* r = static_cast<sKvoRotation*>(value);
            e.components = {r->x, r->y, r->z, r->angle};
            break;
        }
        default:
            break;
        }
        static_cast<CNamedEventLog*>(self)->events.push_back(e);
    }
};

// A world around the main layer of an application with a set clock.
struct sClockWorld {
    sClockWorld() : app(&source), world(new CKvoWorld(&app, nullptr)) {}
    ~sClockWorld()
    {
        if (world)
            world->UnRef();
    }
    sClockWorld(const sClockWorld&) = delete;
    sClockWorld& operator=(const sClockWorld&) = delete;
    // Adds the node to the main layer (the caller keeps its reference) and
    // realizes the world.
    void Add(CKvoNode* node)
    {
        world->GetLayer()->AddChild(node);
        world->Realize();
    }
    void SetTime(double t) { app.GetClock()->SetCurrentTime(t); }

    CSetClockSource source;
    CSetClockApp app;
    CKvoWorld* world;
};
