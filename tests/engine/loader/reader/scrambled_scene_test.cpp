// Scrambled scenes (".zv3d") as the studio writes them, read through the
// decoder library beside the engine; the fixtures were scrambled by the
// studio's scrambler with the installed default key.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "engine/host/kvo_content_decoder.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/shared/scramble_format.h"
#include "platform/win/registry.h"
#include "platform/win/settings_store.h"
#include "platform/win/temp_files.h"

namespace {

const std::string kFixtures = ZORV_TEST_DATA "/loader/scrambled/";

// Keeps the console lines, so that the tests can search them for the names of decoded copies and
// for the key.
class QuietApp : public cApplication {
public:
    QuietApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Counts the decoded and inflated files in the private temp folder. Tests compare the number
// before and after their loads, so files that were already there do not matter. A folder that
// can't be opened counts as 0.
int DecodedCopies()
{
    int n = 0;
    if (DIR* d = opendir(ZorvPrivateTempFolder().c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.find(".decoded") != std::string::npos || name.find(".gunzip") != std::string::npos)
                ++n;
        }
        closedir(d);
    }
    return n;
}

// Both this program's settings store and the decoder library's own copy read
// one private settings file, in which the key setting can be changed.
class ScrambledScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time from sharing a settings
        // file.
        m_settings = ZorvPrivateTempFolder() + "g-crypt-" + std::to_string(::getpid()) + ".ini";
        ::setenv("ZORV_SETTINGS_FILE", m_settings.c_str(), 1);
        // The settings store is one object for the whole process, so its path is kept here and put
        // back in TearDown for the tests that follow.
        m_saved = CSettingsStore::Process().GetPath();
        CSettingsStore::Process().SetPath(m_settings);
    }
    void TearDown() override
    {
        // The scenes are released while the application they were loaded with still exists.
        for (CKvoScene* s : m_scenes)
            s->UnRef();
        delete app;
        CKvoFileLoader::UnloadAllClassSymbols();
        CSettingsStore::Process().SetPath(m_saved);
        std::remove(m_settings.c_str());
        ::unsetenv("ZORV_SETTINGS_FILE");
    }
    // Stores the key through the registry interface, which ends up in the private settings file. A
    // failed assertion returns from this method only, not from the calling test.
    void SetKey(const char* value)
    {
        std::string path = std::string(zorv_scramble::kScrambleSettingsKey) + "\\" + zorv_scramble::kScrambleKeySection;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes its terminating NUL, hence the + 1.
        RegSetValueExA(key, zorv_scramble::kScrambleKeyValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD(std::strlen(value) + 1));
        RegCloseKey(key);
    }
    // Records the scene for TearDown. When CreateScene throws, nothing is recorded and the error
    // passes through to the test.
    CKvoScene* Load(const std::string& path)
    {
        CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, app, 1);
        if (scene)
            m_scenes.push_back(scene);
        return scene;
    }
    QuietApp* app = new QuietApp;

private:
    std::string m_settings, m_saved;
    std::vector<CKvoScene*> m_scenes;
};

} // namespace

TEST_F(ScrambledScene, TheDecoderLibraryIsFoundBesideTheEngine)
{
    ContentDecoderHooks& hooks = ContentDecoderHooks::Get();
    // The answers below mean something only with the library loaded: without it, TestForEncrypt is
    // false for a scrambled file too.
    ASSERT_TRUE(hooks.IsLoaded());
    EXPECT_TRUE(hooks.TestForEncrypt((kFixtures + "red_box.zv3d").c_str()));
    EXPECT_FALSE(hooks.TestForEncrypt(ZORV_TEST_DATA "/worlds/red_box.wrl"));
    // A missing file is answered with false, not with an error.
    EXPECT_FALSE(hooks.TestForEncrypt((kFixtures + "missing.zv3d").c_str()));
}

TEST_F(ScrambledScene, ScenesScrambledByTheStudioLoad)
{
    int before = DecodedCopies();
    // Plain and gzip-compressed before scrambling.
    for (const char* name : {"red_box.zv3d", "red_box_gz.zv3d"}) {
        CKvoScene* scene = Load(kFixtures + name);
        ASSERT_NE(scene, nullptr) << name;
        // Finding a node by its DEF name shows that the content was decoded, not merely that some
        // scene was made.
        EXPECT_NE(scene->GetNamedNode("Crate"), nullptr) << name;
    }
    // Console lines name the scrambled file, never the decoded copy.
    for (const std::string& line : app->lines)
        EXPECT_EQ(line.find(".decoded"), std::string::npos) << line;
    EXPECT_EQ(DecodedCopies(), before);
}

TEST_F(ScrambledScene, AWrongKeyOrADamagedFileCannotBeDecrypted)
{
    int before = DecodedCopies();
    SetKey("not the studio's key");
    std::string scrambled = kFixtures + "red_box.zv3d";
    try {
        Load(scrambled);
        // Unlike FAIL, this lets the test go on to the checks with the right key.
        ADD_FAILURE() << "decoded with the wrong key";
    } catch (const CKvoError& e) {
        // The message names the path that was passed in, not a temporary file.
        EXPECT_EQ(std::string(e.GetText()), "Couldn't decrypt file " + scrambled);
    }
    // The same file loads once the default key is back, so the failure came from the key, and a
    // changed setting takes effect on the next load in the same process.
    SetKey(zorv_scramble::kScrambleDefaultKey);
    EXPECT_NE(Load(scrambled), nullptr);
    // The header alone decodes to nothing.
    std::string bare = ZorvPrivateTempFolder() + "g-crypt-bare-" + std::to_string(::getpid()) + ".zv3d";
    std::ofstream(bare, std::ios::binary).write(reinterpret_cast<const char*>(zorv_scramble::kScrambleHeader), 4);
    // The error leaves Load before a scene is recorded, so there is nothing to release for this
    // file.
    EXPECT_THROW(Load(bare), CKvoError);
    std::remove(bare.c_str());
    EXPECT_EQ(DecodedCopies(), before);
    // The key is never written to the console.
    for (const std::string& line : app->lines)
        EXPECT_EQ(line.find(zorv_scramble::kScrambleDefaultKey), std::string::npos) << line;
}

TEST_F(ScrambledScene, WithoutTheLibraryNothingIsDecoded)
{
    // A path that does not exist, a bare file name and an empty name each leave the hooks
    // unloaded. Calls on such hooks must answer false, even for a file that is scrambled.
    for (const char* path : {"/nonexistent/libzorvcryp.so", "libzorvcryp.so", ""}) {
        ContentDecoderHooks none(path);
        EXPECT_FALSE(none.IsLoaded());
        EXPECT_FALSE(none.TestForEncrypt((kFixtures + "red_box.zv3d").c_str()));
        std::string out;
        EXPECT_FALSE(none.Decrypt((kFixtures + "red_box.zv3d").c_str(), &out));
    }
}
