// An application with a clock, a world around its main layer, and a record
// of the events a node raises.
#pragma once

#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

class CClockApplication : public cApplication {
public:
    CClockApplication() : cApplication(nullptr, nullptr) { m_clock = new CKvoTime; }
};

// One event: who raised it and the value, read as the member's type.
struct sSeenEvent {
    CKvoObject* from;
    double value;
};

class CEventLog {
public:
    // Listens to the event out of the object; bool and SFTime values.
    void Listen(CKvoObject* object, CKvoClassMember* member)
    {
        object->AddCallback(member, &CEventLog::Seen, this);
    }
    std::vector<sSeenEvent> events;

private:
    static void Seen(CKvoObject* object, CKvoClassMember* member, void* value, void* self)
    {
        double v = member->GetValueType() == eSFTime ? *static_cast<double*>(value)
                                                     : (*static_cast<bool*>(value) ? 1.0 : 0.0);
        static_cast<CEventLog*>(self)->events.push_back({object, v});
    }
};

struct sWorldFixture {
    sWorldFixture() : world(new CKvoWorld(&app, nullptr)), layer(world->GetLayer()) {}
    ~sWorldFixture() { DestroyWorld(); }
    // Fixtures whose listeners live in the test object call it first.
    void DestroyWorld()
    {
        if (world)
            world->UnRef();
        world = nullptr;
    }
    CClockApplication app;
    CKvoWorld* world;
    CKvoLayer* layer;
};
