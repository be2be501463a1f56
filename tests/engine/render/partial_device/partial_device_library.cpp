// A device library that exports only CreateGraphics: the engine must answer
// null for the device and never call through the missing entry points.
#include "../recording_device.h"

extern "C" __attribute__((visibility("default"))) CKvoGraphics* CreateGraphics(cApplication* app)
{
    static CCallLog log;
    return new CRecordingGraphics(app, &log);
}
