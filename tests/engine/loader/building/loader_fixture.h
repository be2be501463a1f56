// A loader driven as a reader drives it, with a console that keeps its
// lines and a line counter the test sets.
#pragma once

#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_scene_reader.h"
#include "engine/nodes/kvo_scene.h"

// Copies each text it is given, so a test can compare messages after the loader's own buffer is
// gone.
class ConsoleApp : public cApplication {
public:
    ConsoleApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines.emplace_back(text); }
    void Warn(const char* text) override { warnings.emplace_back(text); }
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
};

class LineReader : public CKvoSceneReader {
public:
    explicit LineReader(CKvoFileLoader* loader) : CKvoSceneReader(loader) {}
    // Reads nothing: the test makes the building calls itself and the reader only supplies line
    // numbers.
    int Load(const char*, bool) override { return 1; }
    int GetLineNumber() override { return line; }
    int line = 1;
};

// Names are made and released around each call, as a reader does.
class Names {
public:
    ~Names()
    {
        for (CKvoString* s : m_kept)
            s->UnRef();
    }
    CKvoString* operator()(const char* text)
    {
        // The string stays alive until this object goes, so a test may use the returned pointer
        // again in later calls.
        m_kept.push_back(new CKvoString(text));
        return m_kept.back();
    }

private:
    std::vector<CKvoString*> m_kept;
};

// Owns the application, the reader and the loader. The member n is destroyed after the
// destructor's body, so the names outlive the loader that was given them.
struct LoaderRun {
    ConsoleApp* app = new ConsoleApp;
    CKvoFileLoader* loader;
    LineReader* reader;
    Names n;

    explicit LoaderRun(bool withApp = true)
    {
        // Without the application the loader has no console; app is still made and deleted, but
        // its lines stay empty.
        loader = new CKvoFileLoader(withApp ? app : nullptr, nullptr, 1);
        reader = new LineReader(loader);
        loader->SetCurrentReader(reader);
    }
    ~LoaderRun()
    {
        // Nodes the application keeps go before the symbols that made them.
        delete app;
        // The reader was built on the loader, so it goes first.
        delete reader;
        delete loader;
    }
    CKvoFileLoader* operator->() { return loader; }
    // The caller owns the scene and releases it before this run ends.
    CKvoScene* Scene()
    {
        loader->FinishLoad();
        return loader->GetSceneSymbol()->CreateScene(app, nullptr);
    }
    void Begin(const char* type) { loader->BeginMakeNode(n(type)); }
    void End() { loader->EndMakeNode(); }
    void Def(const char* name) { loader->DefNode(n(name)); }
    void Use(const char* name) { loader->UseNode(n(name)); }
    // The value must point to the C++ type of the field. For node fields it is null, as their
    // nodes come from the Begin, End and Use calls made before.
    void Field(const char* name, void* value)
    {
        loader->SetValue(loader->LookupAttribute(name), value);
    }
    void Route(const char* a, const char* f, const char* b, const char* t)
    {
        loader->MakeRoute(n(a), n(f), n(b), n(t));
    }
    // Compares whole lines, line number and final punctuation included.
    bool Said(const std::string& text) const
    {
        for (const std::string& l : app->lines)
            if (l == text)
                return true;
        return false;
    }
};
