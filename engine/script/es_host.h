// What the script engine asks of the application that owns a script
// context: the console for compile and run-time messages, and the status line.
#pragma once

#include "engine/core/kvo_export.h"

class KVO_API iKvoESHost {
public:
    virtual ~iKvoESHost();
    virtual void WriteToConsole(const char* text) = 0;
    virtual void SetStatusText(const char* text) = 0;
};
