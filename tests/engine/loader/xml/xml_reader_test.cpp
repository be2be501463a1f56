#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_xml_reader.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/temp_files.h"
#include "scene_text.h"

namespace {

class ConsoleApp : public cApplication {
public:
    ConsoleApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char* text) override { lines.emplace_back(text); }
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

class XmlReading : public ::testing::Test {
protected:
    ~XmlReading() override
    {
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
    CKvoScene* Keep(CKvoScene* scene)
    {
        if (scene)
            m_scenes.push_back(scene);
        return scene;
    }
    std::string Path(const std::string& name)
    {
        return ZorvPrivateTempFolder() + "xml-test-" + std::to_string(::getpid()) + "-" + name;
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        m_files.push_back(path);
        return path;
    }
    ConsoleApp* app = new ConsoleApp;

private:
    std::vector<CKvoScene*> m_scenes;
    std::vector<std::string> m_files;
};

std::string X3D(const std::string& scene)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\">\n<Scene>\n" +
           scene + "\n</Scene>\n</X3D>\n";
}

} // namespace

TEST_F(XmlReading, TheRedBoxBuildsTheSameSceneAsItsClassicTwin)
{
    CKvoScene* classic = File(ZORV_TEST_DATA "/worlds/red_box.wrl");
    CKvoScene* xml = File(ZORV_TEST_DATA "/worlds/red_box.x3d");
    ASSERT_NE(classic, nullptr) << app->All();
    ASSERT_NE(xml, nullptr) << app->All();
    std::string text = scene_text::Of(xml);
    EXPECT_EQ(text, scene_text::Of(classic));
    EXPECT_NE(text.find("Transform DEF Crate"), std::string::npos) << text;
    EXPECT_NE(text.find("diffuseColor: 0.8 0.1 0.1"), std::string::npos) << text;
    EXPECT_EQ(xml->GetEncoding(), eKvoEncodingXML);
    EXPECT_STREQ(xml->GetSpecificationVersion(), "3.0");
    EXPECT_TRUE(app->lines.empty()) << app->All();
    if (getenv("SHOW")) puts(text.c_str());
}
