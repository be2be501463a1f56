// Worlds loaded through the loader as a player loads them: a console that
// keeps its lines, scenes released after the test, and world files written
// into the private temporary folder and removed again.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"

// Gives loader tests a console that records its lines and a fixture that owns what a test creates.
// Text and File load a scene through the fixture's application and hand it to Keep, while Write
// and WriteGzip put input files in the temporary folder and note their paths. The fixture's
// destructor then releases scenes, application, class symbols and files, in that order. The
// recorded lines have no lock, so one application serves one thread at a time.
class ConsoleApp : public cApplication {
public:
    ConsoleApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines.emplace_back(text); }
    // Matches a whole line, where Mentions accepts a part: for the line "a:3: bad", Said("bad") is
    // false and Mentions("bad") is true.
    bool Said(const std::string& text) const
    {
        for (const std::string& l : lines)
            if (l == text)
                return true;
        return false;
    }
    bool Mentions(const std::string& part) const
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        return all;
    }
    std::vector<std::string> lines;
};

// One application per test; the loaders are released with the class symbols.
class WorldFixture : public ::testing::Test {
protected:
    ~WorldFixture() override
    {
        // Scenes go first, while the application they were loaded with still exists.
        for (CKvoScene* s : m_scenes)
            s->UnRef();
        delete app;
        CKvoFileLoader::UnloadAllClassSymbols();
        for (const std::string& p : m_files)
            std::remove(p.c_str());
    }
    CKvoScene* Text(const std::string& text)
    {
        CKvoString s(text.c_str());
        return Keep(CKvoFileLoader::CreateScene(&s, nullptr, app, 1));
    }
    CKvoScene* File(const std::string& path) { return Keep(CKvoFileLoader::CreateScene(path.c_str(), nullptr, app, 1)); }
    // Null is passed through but not stored, as the destructor calls UnRef on each entry
    // unchecked. The fixture holds the reference, so a test must not release the returned scene
    // itself.
    CKvoScene* Keep(CKvoScene* scene)
    {
        if (scene)
            m_scenes.push_back(scene);
        return scene;
    }
    // Only builds the name; a file is removed afterwards only if Write recorded it. The process id
    // keeps parallel test runs apart.
    std::string Path(const std::string& name)
    {
        return ZorvPrivateTempFolder() + "g-test-" + std::to_string(::getpid()) + "-" + name;
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        m_files.push_back(path);
        return path;
    }
    // The bytes gzip-compressed, cut to keep bytes when one is given.
    std::string WriteGzip(const std::string& name, const std::string& bytes, std::size_t keep = std::string::npos)
    {
        // Writing an empty file first records the path for removal; gzopen then overwrites it.
        std::string path = Write(name, "");
        gzFile f = gzopen(path.c_str(), "wb");
        gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(f);
        // The whole file is read before it is reopened for writing, which empties it. A keep
        // beyond the compressed size leaves all bytes.
        if (keep != std::string::npos) {
            std::ifstream in(path, std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), {});
            std::ofstream(path, std::ios::binary) << all.substr(0, keep);
        }
        return path;
    }
    ConsoleApp* app = new ConsoleApp;

private:
    std::vector<CKvoScene*> m_scenes;
    std::vector<std::string> m_files;
};
