// ProgramShader and ShaderProgram in a world over the recording device: the
// program types, the vertex and fragment slots, program text and program
// files, what reaches the device when a shape is drawn, and routes from a
// program's declared fields.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_shader_node.h"
#include "engine/nodes/kvo_shader_program.h"
#include "world_fixture.h"

namespace shader_test {

// Keeps the messages in the order they arrive, so that a test can compare the exact list or
// require that it is empty.
class CShaderApp : public CTestApplication {
public:
    void Warn(const char* text) override { warnings.emplace_back(text); }
    void WriteToConsole(const char* text) override { console.emplace_back(text); }
    std::vector<std::string> warnings, console;
};

// A world of one Shape whose Appearance has the ProgramShader named S; the
// body goes inside the ProgramShader, more after the Shape.
struct ShaderWorld {
    // Loads the text, hangs the scene in the layer, realizes it and draws one frame. When the text
    // does not load, scene and shader stay null and nothing is realized, so tests check a pointer
    // before they use it.
    explicit ShaderWorld(const std::string& body, const std::string& more = "")
    {
        // The second argument starts on a line of its own at the top level, where a ROUTE
        // statement may stand.
        const std::string text = "#VRML V2.0 utf8\nShape { appearance Appearance { material Material {} "
                                 "shader DEF S ProgramShader { " +
                                 body + " } } geometry Box {} }\n" + more;
        CKvoString source(text.c_str());
        scene = CKvoFileLoader::CreateScene(&source, nullptr, &w.app, 0);
        if (!scene)
            return;
        shader = dynamic_cast<CKvoProgramShader*>(scene->GetNamedNode("S"));
        w.world->GetLayer()->AddChild(scene);
        // From here the layer holds the reference that keeps the scene alive; the raw pointer
        // stays usable until the destructor removes it.
        scene->UnRef();
        w.world->Realize();
        // Copied before the frame is drawn, so that what realization asked of the device can be
        // checked apart from the drawing calls.
        realized = w.log;
        w.Frame();
    }
    // Runs before the members are destroyed, so the world still exists while the scene leaves its
    // layer. The class symbols go last, after the scene that used them, and also when no scene was
    // loaded.
    ~ShaderWorld()
    {
        if (scene)
            w.world->GetLayer()->RemoveChild(scene);
        CKvoFileLoader::UnloadAllClassSymbols();
    }
    // Null when the scene did not load or the named node is not a ShaderProgram. The pointer is
    // borrowed and must not be used after this world is gone.
    CKvoShaderProgram* Program(const char* name)
    {
        return scene ? dynamic_cast<CKvoShaderProgram*>(scene->GetNamedNode(name)) : nullptr;
    }
    // Looks for the very same node by address; false when there is no ProgramShader.
    bool HasChild(CKvoNode* node)
    {
        if (shader)
            for (CKvoNode* child : shader->GetChildList())
                if (child == node)
                    return true;
        return false;
    }

    CRecordingWorldOf<CShaderApp> w;
    // The device calls of the realization.
    CCallLog realized;
    // Borrowed pointers, both null after a failed load; the layer keeps the scene.
    CKvoScene* scene = nullptr;
    CKvoProgramShader* shader = nullptr;
};

// Each case gets a world of its own, so warnings of one type cannot show up in the next. The
// lower-case "fragment" is among the unknown types because type names are matched with their case.
TEST(Shader, TypesChooseTheSlotAndAnUnknownTypeStaysUnrealized)
{
    const struct {
        const char* type; // null: no type field
        int code;
        bool vertex, fragment;
    } cases[] = {{nullptr, CKvoShaderProgram::eVertex, true, false},
                 {"VERTEX", CKvoShaderProgram::eVertex, true, false},
                 {"FRAGMENT", CKvoShaderProgram::eFragment, false, true},
                 {"fragment", CKvoShaderProgram::eUnknown, false, false},
                 {"GEOMETRY", CKvoShaderProgram::eUnknown, false, false}};
    for (const auto& c : cases) {
        // A null type leaves the field out altogether, which tests the default: the program must
        // then count as a vertex program.
        const std::string type = c.type ? std::string("type \"") + c.type + "\" " : "";
        ShaderWorld s("programs [ DEF P ShaderProgram { " + type + "url \"cg: void main() {}\" } ]");
        const std::string what = c.type ? c.type : "no type";
        ASSERT_NE(s.shader, nullptr) << what;
        CKvoShaderProgram* p = s.Program("P");
        ASSERT_NE(p, nullptr) << what;
        EXPECT_EQ(p->GetShaderType(), c.code) << what;
        // Comparing with the flag checks both directions: for "FRAGMENT" the vertex slot must not
        // hold P, and for "GEOMETRY" neither slot may.
        EXPECT_EQ(s.shader->GetVertexProgram() == p, c.vertex) << what;
        EXPECT_EQ(s.shader->GetFragmentProgram() == p, c.fragment) << what;
        if (c.code == CKvoShaderProgram::eUnknown) {
            // The whole list is compared, so a second warning would fail as well as a wrong text.
            EXPECT_EQ(s.w.app.warnings, std::vector<std::string>{"Unknown shader type: '" + what + "'"});
            EXPECT_FALSE(p->IsRealized()) << what;
        } else {
            EXPECT_TRUE(s.w.app.warnings.empty()) << what;
            EXPECT_TRUE(p->IsRealized()) << what;
        }
    }
}

// A and B name no type and so both claim the vertex slot, where B, the later one, stays. F has the
// other slot and must not be touched by either change.
TEST(Shader, TheLastProgramOfAKindWinsAndAReplacedOneLeavesTheChildren)
{
    ShaderWorld s("programs [ DEF A ShaderProgram { url \"cg: a\" } DEF B ShaderProgram { url \"cg: b\" } "
                  "DEF F ShaderProgram { type \"FRAGMENT\" url \"cg: f\" } ]");
    ASSERT_NE(s.shader, nullptr);
    // A has to be found by its name, since it is no longer among the shader's children.
    CKvoShaderProgram* a = s.Program("A");
    CKvoShaderProgram* b = s.Program("B");
    CKvoShaderProgram* f = s.Program("F");
    EXPECT_EQ(s.shader->GetVertexProgram(), b);
    EXPECT_EQ(s.shader->GetFragmentProgram(), f);
    EXPECT_TRUE(s.HasChild(b));
    EXPECT_TRUE(s.HasChild(f));
    EXPECT_FALSE(s.HasChild(a));
    // set_programs with A alone: A replaces B, the fragment program stays.
    std::vector<CKvoArray<CKvoNode*>*> sent;
    // The callback gets the address of the array pointer, hence the double indirection, and stores
    // the pointer itself so that its identity can be compared below.
    s.shader->AddCallback(&CKvoProgramShader::m_callbackprograms_changed,
                          [](CKvoObject*, CKvoClassMember*, void* value, void* user) {
                              static_cast<std::vector<CKvoArray<CKvoNode*>*>*>(user)->push_back(
                                  *static_cast<CKvoArray<CKvoNode*>**>(value));
                          },
                          &sent);
    // The test keeps its own reference to the array until the last comparison with it is done.
    auto* list = new CKvoArray<CKvoNode*>;
    list->push_back(a);
    s.shader->CallMethod(&CKvoProgramShader::m_methodset_programs, &list);
    EXPECT_EQ(s.shader->GetVertexProgram(), a);
    EXPECT_TRUE(s.HasChild(a));
    EXPECT_FALSE(s.HasChild(b));
    EXPECT_EQ(s.shader->GetFragmentProgram(), f);
    ASSERT_EQ(sent.size(), 1u);
    // The event carries the array that was sent in, not a copy of it.
    EXPECT_EQ(sent[0], list);
    list->UnRef();
}

TEST(Shader, ProgramTextAndFilesMakeDevicePrograms)
{
    // A writable array, because mkdtemp puts the real name in place of the X letters.
    char pattern[] = "/tmp/zorv-shader-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a world reads it.
    std::ofstream(dir + "/p.vhl") << "vs.1.1\n";
    std::ofstream(dir + "/p.txt") << "nothing\n";
    // The first url starts with blanks to show that they do not hide the prefix. What follows
    // "hlsl:" is passed on unchanged, so the expected line has a blank after its opening
    // parenthesis.
    const struct {
        std::string url;
        std::string made; // the recording shader's line, empty for no program
    } cases[] = {{"  hlsl: float4 main() : POSITION { return 0; }",
                  "Shader.CompileSource( float4 main() : POSITION { return 0; })"},
                 {"glslang: void main() {}", ""},
                 {"cg: void main() {}", ""},
                 {dir + "/p.vhl", "Shader.LoadFile(" + dir + "/p.vhl)"},
                 {dir + "/p.txt", ""}};
    for (const auto& c : cases) {
        ShaderWorld s("programs DEF P ShaderProgram { url \"" + c.url + "\" }");
        CKvoShaderProgram* p = s.Program("P");
        ASSERT_NE(p, nullptr) << c.url;
        if (!c.made.empty()) {
            EXPECT_NE(p->GetDeviceShader(), nullptr) << c.url;
            // Counted in the calls of the realization, so the program is made once and before the
            // first draw.
            EXPECT_EQ(s.realized.Starting("CreateShader").size(), 1u) << c.url;
            EXPECT_TRUE(s.realized.Has(c.made)) << c.url;
            // The program is bound on every draw of the shape.
            EXPECT_TRUE(s.w.log.Has("SetVertexShader(shader)")) << c.url;
        } else {
            // No program: the shape draws with its material alone.
            EXPECT_EQ(p->GetDeviceShader(), nullptr) << c.url;
            // The device is not even asked, so the refusal comes from the program node.
            EXPECT_TRUE(s.realized.Starting("CreateShader").empty()) << c.url;
            EXPECT_FALSE(s.w.log.Has("SetVertexShader(shader)")) << c.url;
            EXPECT_TRUE(s.w.log.Has("SetMaterial")) << c.url;
        }
        for (const std::string& line : s.w.app.console)
            EXPECT_EQ(line.find("does not run"), std::string::npos) << line;
    }
    std::filesystem::remove_all(dir);
}

// A device that runs no program of these languages.
class CNoShaderGraphics : public CRecordingGraphics {
public:
    using CRecordingGraphics::CRecordingGraphics;
    // A null result is how the program learns that the device cannot run it.
    Shader* CreateShader(CKvoShaderProgram*) override { return nullptr; }
};

TEST(Shader, AnHlslProgramThatTheDeviceCannotRunSaysSoOnce)
{
    // An empty ProgramShader serves only to set up the world. The graphics are exchanged before
    // the scene under test is realized, because that is when the device is asked for a program.
    ShaderWorld s("");
    s.w.app.SetGraphics(new CNoShaderGraphics(&s.w.app, &s.w.log));
    const std::string text = "#VRML V2.0 utf8\nShape { appearance Appearance { shader ProgramShader { programs "
                             "ShaderProgram { url \"hlsl: float4 main() : POSITION { return 0; }\" } } } "
                             "geometry Box {} }\n";
    CKvoString source(text.c_str());
    CKvoScene* scene = CKvoFileLoader::CreateScene(&source, nullptr, &s.w.app, 0);
    ASSERT_NE(scene, nullptr);
    s.w.world->GetLayer()->AddChild(scene);
    s.w.world->Realize();
    s.w.Frame();
    // Counted after both the realization and a frame, so drawing must not repeat the message.
    ASSERT_EQ(s.w.app.console.size(), 1u);
    // The opening quote is part of the search: the message cites the url from its first character.
    EXPECT_NE(s.w.app.console[0].find("'hlsl: float4 main()"), std::string::npos) << s.w.app.console[0];
    EXPECT_FALSE(s.w.log.Has("SetVertexShader(shader)"));
    // The destructor of ShaderWorld removes only its own scene, so this one has to leave the layer
    // here.
    s.w.world->GetLayer()->RemoveChild(scene);
    scene->UnRef();
}

// The field exists only because the scene text declares it. Firing it by hand stands in for the
// program and shows that the ROUTE was bound to the declared member.
TEST(Shader, ARouteFromADeclaredFieldReachesItsTarget)
{
    ShaderWorld s("programs DEF P ShaderProgram { url \"cg: x\" eventOut SFFloat level }",
                  "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ 0 10 ] }\nROUTE P.level TO I.set_fraction\n");
    CKvoShaderProgram* p = s.Program("P");
    ASSERT_NE(p, nullptr);
    CKvoNode* interpolator = s.scene->GetNamedNode("I");
    ASSERT_NE(interpolator, nullptr);
    std::vector<float> values;
    interpolator->AddCallback(interpolator->GetClass()->FindCallback("value_changed"),
                              [](CKvoObject*, CKvoClassMember*, void* value, void* user) {
                                  static_cast<std::vector<float>*>(user)->push_back(*static_cast<float*>(value));
                              },
                              &values);
    // The class of this node is searched by name, since a field declared in a scene has no static
    // member to refer to.
    CKvoClassMember* out = p->GetClass()->FindCallback("level");
    ASSERT_NE(out, nullptr);
    float level = 0.5f;
    p->CallCallbacks(out, &level);
    s.w.app.HandleEvents();
    ASSERT_EQ(values.size(), 1u);
    // 0.5 lies halfway between the keys 0 and 1, so the value is halfway between 0 and 10.
    EXPECT_FLOAT_EQ(values[0], 5.0f);
}

} // namespace shader_test
