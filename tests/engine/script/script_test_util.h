// Compiling and calling scripts in tests: a host that keeps the console
// lines, and a context whose this object records what the script writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/script/es_code.h"
#include "engine/script/es_context.h"
#include "engine/script/es_host.h"
#include "engine/script/es_object.h"

class RecordingHost : public iKvoESHost {
public:
    void WriteToConsole(const char* text) override { console.emplace_back(text); }
    void SetStatusText(const char* text) override { status = text; }
    std::vector<std::string> console;
    std::string status;
};

// A script context with a test Script node: the field "value" and the
// output "output" are properties of this.
class ScriptRun {
public:
    ScriptRun();
    ~ScriptRun();
    // 0 when the text compiled (its top-level code has then run once).
    int Compile(const std::string& text);
    // Calls the function with a number event value; answers the result as text.
    std::string Call(const char* function, double value = 0);
    // Compile and call in one, for expression tables.
    static std::string Eval(const std::string& expression);
    CKvoESContext* context;
    RecordingHost host;
    CKvoESUserObject* node;
};
