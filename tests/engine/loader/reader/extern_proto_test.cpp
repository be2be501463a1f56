// EXTERNPROTO declarations whose urls name local files: the files are loaded
// relative to the base URL, the named PROTO resolves the declaration, and a
// file that loads itself or nests too deep is refused with a console line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/host/application.h"
#include "engine/host/kvo_url_object.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"

namespace {

// Keeps each console line, so that a test can count the messages of all its loads together.
class ExternProtoConsoleApp : public cApplication {
public:
    ExternProtoConsoleApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines.emplace_back(text); }
    // Counts lines, not occurrences: a line that holds the part twice adds one.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;
};

// Gives each test a private folder with a protos/ subfolder. Write and Load record the files and
// scenes they make, and TearDown releases them from there.
class ExternProto : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs this writable string, and
        // m_folder can be taken from it only afterwards. The slash added there lets names be
        // appended directly and lets the folder serve as a base URL.
        std::string pattern = ZorvPrivateTempFolder() + "g-extern-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern + "/";
        ::mkdir((m_folder + "protos").c_str(), 0700);
    }
    void TearDown() override
    {
        // Scenes go before the application they were loaded with. The files go before the folders,
        // since rmdir removes only empty directories.
        for (CKvoScene* s : m_scenes)
            s->UnRef();
        delete app;
        CKvoFileLoader::UnloadAllClassSymbols();
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        ::rmdir((m_folder + "protos").c_str());
        ::rmdir(m_folder.c_str());
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = m_folder + name;
        std::ofstream(path) << "#VRML V2.0 utf8\n" << text;
        m_files.push_back(path);
        return path;
    }
    CKvoScene* Load(const std::string& name)
    {
        // The scene keeps a reference on its base URL.
        auto* base = new CKvoString(m_folder.c_str());
        CKvoScene* scene = CKvoFileLoader::CreateScene((m_folder + name).c_str(), base, app, 1);
        base->UnRef();
        // A failed load is not recorded, since TearDown calls UnRef on each entry without a check.
        if (scene)
            m_scenes.push_back(scene);
        return scene;
    }
    // The implementation node of the scene's first child, a PROTO instance.
    static CKvoNode* FirstBody(CKvoScene* scene)
    {
        // The count is checked first because the next statement dereferences begin(). Null
        // therefore stands for no scene, no child, a first child that is not a PROTO instance, or
        // an instance without a body.
        if (!scene || scene->GetChildCount() < 1)
            return nullptr;
        auto* instance = dynamic_cast<CKvoProto*>(*scene->GetChildList().begin());
        return instance ? instance->GetImplementation() : nullptr;
    }
    // Created with the fixture, before SetUp runs. It is a raw pointer because TearDown has to
    // delete it between releasing the scenes and unloading the symbols.
    ExternProtoConsoleApp* app = new ExternProtoConsoleApp;
    std::string m_folder;

private:
    std::vector<std::string> m_files;
    std::vector<CKvoScene*> m_scenes;
};

// The Inner declaration makes each load of this file load a second file, which shows what folder a
// nested url is relative to.
const char kWidgets[] = "PROTO Button [ field SFVec3f size 1 1 1 ] { Transform { children Shape { geometry Box { size IS size } } } }\n"
                        "PROTO Knob [ ] { Group { } }\n"
                        "EXTERNPROTO Inner [ ] \"inner.wrl\"\n";

} // namespace

TEST_F(ExternProto, LocalFilesResolveByNameOrByTheDeclaration)
{
    Write("protos/widgets.wrl", kWidgets);
    // Found beside the defining file, not beside the world.
    Write("protos/inner.wrl", "PROTO Inner [ ] { Group { } }\n");
    struct Case {
        const char* declaration;
        bool resolves;
    };
    const Case cases[] = {
        {"EXTERNPROTO Button [ field SFVec3f size ] \"protos/widgets.wrl#Button\"\nButton { size 2 2 2 }\n", true},
        {"EXTERNPROTO Knob [ ] \"protos/widgets.wrl\"\nKnob { }\n", true},
        {"EXTERNPROTO Other [ ] \"protos/widgets.wrl#Knob\"\nOther { }\n", true},
        {"EXTERNPROTO Knob [ ] [ \"\" \"missing.wrl\" \"protos/widgets.wrl#Knob\" ]\nKnob { }\n", true},
        {"EXTERNPROTO Lost [ ] \"protos/widgets.wrl#Lost\"\nLost { }\n", false},
        {"EXTERNPROTO Knob [ ] \"http://example.invalid/widgets.wrl#Knob\"\nKnob { }\n", false},
    };
    // The last case depends on the folder made at run time, so the table is copied into a vector.
    // A Case holds a bare pointer, so the string behind that case must live until the loop ends.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // An absolute file URL ignores the base.
    std::string absolute = "EXTERNPROTO Knob [ ] \"file://" + m_folder + "protos/widgets.wrl\"\nKnob { }\n";
    all.push_back({absolute.c_str(), true});
    // Six of the seven worlds open widgets.wrl, the one asking for Lost included, and each of them
    // loads inner.wrl again; the http url does not. Console lines add up over the loop, hence the
    // count of 6 below.
    for (const Case& c : all) {
        Write("world.wrl", c.declaration);
        CKvoScene* scene = Load("world.wrl");
        // A declaration that does not resolve leaves the world loaded; just the instance has no
        // body.
        ASSERT_NE(scene, nullptr) << c.declaration;
        EXPECT_EQ(FirstBody(scene) != nullptr, c.resolves) << c.declaration;
    }
    EXPECT_EQ(app->Count("no PROTO named 'Lost'"), 1);
    // Said at the declaration's place in the world.
    EXPECT_EQ(app->Count(m_folder + "world.wrl:2: Warning: EXTERNPROTO 'Lost': no PROTO named 'Lost'"), 1);
    // The nested declaration found its file relative to protos/.
    EXPECT_EQ(app->Count("Loading " + m_folder + "protos/inner.wrl..."), 6);
}

TEST_F(ExternProto, AFileThatLoadsItselfIsRefused)
{
    std::string self = Write("self.wrl", "EXTERNPROTO Me [ ] \"self.wrl#Me\"\nPROTO Me [ ] { Group { } }\n");
    EXPECT_NE(Load("self.wrl"), nullptr);
    // The file is both the place of the declaration and the file refused, so its path appears
    // twice in the line.
    EXPECT_EQ(app->Count(self + ":2: Warning: EXTERNPROTO 'Me': '" + self + "' loads itself; not loaded"), 1);
    // Two files that load each other stop at the first repeat.
    Write("a.wrl", "EXTERNPROTO B [ ] \"b.wrl#B\"\nPROTO A [ ] { Group { } }\n");
    Write("b.wrl", "EXTERNPROTO A [ ] \"a.wrl#A\"\nPROTO B [ ] { Group { } }\n");
    EXPECT_NE(Load("a.wrl"), nullptr);
    // a.wrl loads b.wrl, whose declaration leads back to a.wrl and is refused. That one refusal
    // and the one from self.wrl make 2.
    EXPECT_EQ(app->Count("loads itself; not loaded"), 2);
}

TEST_F(ExternProto, NestingStopsAtSixteenFiles)
{
    // More files than the limit of 16, so the chain ends at the limit and not at n19.wrl, which
    // names a file that is not written.
    const int files = 20;
    for (int i = 0; i < files; ++i)
        Write("n" + std::to_string(i) + ".wrl",
              "EXTERNPROTO P [ ] \"n" + std::to_string(i + 1) + ".wrl#P\"\nPROTO P [ ] { Group { } }\n");
    EXPECT_NE(Load("n0.wrl"), nullptr);
    EXPECT_EQ(app->Count("is nested deeper than 16 files; not loaded"), 1);
    EXPECT_EQ(app->Count("n16.wrl' is nested deeper"), 1);
    // n1 ... n16 were found; n16 was not read.
    EXPECT_EQ(app->Count("Loading "), CKvoFileLoader::kMaxNestedFiles);
}

TEST(UrlRules, FullNamesAndFolders)
{
    struct Case {
        const char* url;
        const char* base;
        const char* full;
    };
    // A path that starts with a slash keeps only the scheme and host of an http base. A relative
    // name is appended to the base and loses its fragment, and a full URL or absolute path ignores
    // a folder base.
    const Case cases[] = {
        {"/img/a.png", "http://host.example/w/world.wrl", "http://host.example/img/a.png"},
        {"b.wrl#Button", "/home/u/worlds/", "/home/u/worlds/b.wrl"},
        {"http://other.example/c.wrl", "/home/u/", "http://other.example/c.wrl"},
        {"/abs/d.wrl", "/home/u/", "/abs/d.wrl"},
        {"e.wrl", "", "e.wrl"},
        {"file:///srv/f.wrl", "/home/u/", "file:///srv/f.wrl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKvoUrlObject::ComputeFullName(c.url, c.base), c.full) << c.url;
    EXPECT_EQ(CKvoUrlObject::ComputeBaseUrl("C:\\worlds\\w.wrl"), "C:/worlds/");
    EXPECT_EQ(CKvoUrlObject::ComputeBaseUrl("w.wrl"), "");
    // The escape %20 becomes a space, and the host localhost counts as this machine. An http URL
    // has no local file and answers an empty string.
    EXPECT_EQ(CKvoUrlObject::LocalFileOf("file:///srv/a%20b.wrl"), "/srv/a b.wrl");
    EXPECT_EQ(CKvoUrlObject::LocalFileOf("file://localhost/srv/x.wrl"), "/srv/x.wrl");
    EXPECT_EQ(CKvoUrlObject::LocalFileOf("dir\\x.wrl"), "dir/x.wrl");
    EXPECT_EQ(CKvoUrlObject::LocalFileOf("http://h.example/x.wrl"), "");
}
