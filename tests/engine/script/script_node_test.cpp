// The Script node in a player application: the choice of its code, events
// in and out, errors, and the Browser, field, Math and Matrix4 objects as
// scripts see them (each expression runs in a world of its own and prints
// its result).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/host/kelvo_app.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/script/es_script_context.h"
#include "engine/script/kvo_script.h"
#include "tests/engine/behaviour/behaviour_test_util.h"
#include "tests/engine/render/recording_device.h"

namespace {

class CScriptPlayer : public cKelvoApp {
public:
    CScriptPlayer() : cKelvoApp(nullptr, nullptr, nullptr)
    {
        m_device = new CRecordingDevice(this, &calls);
        m_clock = new CKvoTime(&source);
    }
    ~CScriptPlayer() override { CKvoFileLoader::UnloadAllClassSymbols(); }
    void Frame()
    {
        seconds += 0.1;
        source.SetSeconds(seconds);
        Simulate();
    }
    void WriteToConsole(const char* text) override { console.emplace_back(text); }
    void SetStatusText(const char* text) override { status = text; }
    bool Load(const std::string& world)
    {
        CKvoString text(world.c_str());
        CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, this, 1);
        if (!scene)
            return false;
        ReplaceWorld(scene);
        return true;
    }
    CKvoNode* Node(const char* name) { return GetWorld()->GetScene()->GetNamedNode(name); }
    CKvoScript* Script(const char* name = "S") { return static_cast<CKvoScript*>(Node(name)); }
    void Send(const char* node, const char* event, void* value)
    {
        CKvoNode* n = Node(node);
        n->CallMethod(n->GetClass()->FindClassMember(event), value);
    }
    CCallLog calls;
    CSetClockSource source;
    double seconds = 0;
    std::vector<std::string> console;
    std::string status;
};

// A world with one Script S whose declarations and code are given, a
// Material M it may reach as the field mat, and nothing else.
std::string ScriptWorld(const std::string& declarations, const std::string& code)
{
    return "#VRML V2.0 utf8\n"
           "Shape { appearance Appearance { material DEF M Material { } } }\n"
           "DEF S Script { field SFNode mat USE M " +
           declarations + " url \"javascript:" + code + "\" }\n";
}

// What the expression prints (or the error the console shows); a text
// with "return" is the body of a function whose result is printed.
std::string Eval(const std::string& expression)
{
    CScriptPlayer app;
    const std::string body =
        expression.find("return") != std::string::npos ? expression : "return (" + expression + ");";
    std::string code = "function f() { " + body + " } function initialize() { Browser.print('= ' + f()); }";
    if (!app.Load(ScriptWorld("", code)))
        return "(no world)";
    for (const std::string& line : app.console)
        if (line.rfind("= ", 0) == 0)
            return line.substr(2);
    for (const std::string& line : app.console)
        if (line.find("Zorv Player") == std::string::npos)
            return "error: " + line;
    return "(nothing)";
}

struct EvalCase {
    const char* expression;
    const char* expected;
};

void ExpectAll(const std::vector<EvalCase>& cases)
{
    for (const EvalCase& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

color3 Emissive(CKvoNode* m)
{
    return static_cast<CKvoMaterial*>(m)->GetEmissiveColor();
}

struct TempFile {
    TempFile(const char* suffix, const std::string& text)
    {
        std::string name = std::string("/tmp/zorv-script-XXXXXX") + suffix;
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        close(mkstemps(buffer.data(), static_cast<int>(std::string(suffix).size())));
        path = buffer.data();
        std::ofstream(path) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

} // namespace

TEST(ScriptNode, CodeChoice)
{
    {
        // Blanks, then an inline prefix.
        CScriptPlayer app;
        ASSERT_TRUE(app.Load("#VRML V2.0 utf8\nDEF S Script { url \"  \n javascript: function initialize() { "
                             "Browser.print('inline'); }\" }\n"));
        EXPECT_EQ(app.console.back(), "inline");
        EXPECT_TRUE(app.Script()->IsInlineScript());
    }
    {
        // A file first and inline code second: the file is loaded, the
        // inline entry never used; a .JS name counts.
        TempFile file(".JS", "function initialize() { Browser.print('from the file'); }");
        CScriptPlayer app;
        ASSERT_TRUE(app.Load("#VRML V2.0 utf8\nDEF S Script { url [ \"" + file.path +
                             "\" \"javascript: function initialize() { Browser.print('inline'); }\" ] }\n"));
        EXPECT_FALSE(app.Script()->IsInlineScript());
        for (int i = 0; i < 3; ++i)
            app.Frame();
        EXPECT_EQ(std::count(app.console.begin(), app.console.end(), "from the file"), 1);
        EXPECT_EQ(std::count(app.console.begin(), app.console.end(), "inline"), 0);
    }
    {
        // Another kind of file is ignored without a message.
        TempFile file(".txt", "function initialize() { Browser.print('from the file'); }");
        CScriptPlayer app;
        ASSERT_TRUE(app.Load("#VRML V2.0 utf8\nDEF S Script { url \"" + file.path + "\" }\n"));
        for (int i = 0; i < 3; ++i)
            app.Frame();
        // Only the file manager's loading lines.
        for (const std::string& line : app.console)
            EXPECT_TRUE(line.rfind("Loading ", 0) == 0 || line == "Done") << line;
        EXPECT_EQ(app.status.find("Zorv:"), std::string::npos);
        EXPECT_EQ(app.Script()->GetContext(), nullptr);
    }
}

TEST(ScriptNode, EventsInAndOut)
{
    CScriptPlayer app;
    ASSERT_TRUE(app.Load(ScriptWorld(
        "eventIn SFFloat tint eventIn SFFloat silent exposedField SFFloat x 0 eventOut SFFloat x_changed "
        "field SFInt32 starts 0 eventOut SFFloat sent",
        "var kept; "
        "function initialize() { starts = starts + 1; } "
        "function tint(v, t) { mat.emissiveColor = new SFColor(v, 0, 0); sent = v * 2; "
        "  var local = new SFVec3f(1, 2, 3); kept = new SFVec3f(4, 5, 6); } "
        "function set_x(v, t) { Browser.print('set_x ' + v + ' at ' + (t > 0)); }")));
    CKvoScript* s = app.Script();
    CNamedEventLog log;
    log.Listen(s, "sent");
    log.Listen(s, "x_changed");
    // initialize ran once, right after compiling.
    int starts = 0;
    s->GetValue(s->GetClass()->FindClassMember("starts"), &starts);
    EXPECT_EQ(starts, 1);

    // An input event without a function does nothing and says nothing.
    const std::size_t lines = app.console.size();
    float v = 0.5f;
    app.Send("S", "silent", &v);
    EXPECT_EQ(app.console.size(), lines);
    EXPECT_EQ(app.status, "");

    // An event calls its function; the assignment to the Material reaches
    // it when the call returns; the output is sent.
    app.Frame();
    const std::size_t objectsBefore = s->GetContext()->GetObjectCount();
    app.Send("S", "tint", &v);
    EXPECT_EQ(Emissive(app.Node("M")).r, 0.5f);
    ASSERT_EQ(log.Names(), (std::vector<std::string>{"sent"}));
    EXPECT_EQ(log.events[0].value, 1.0);
    // The local vector is gone after the call, the global one stays.
    EXPECT_LE(s->GetContext()->GetObjectCount(), objectsBefore + 1);
    app.Send("S", "tint", &v);
    EXPECT_LE(s->GetContext()->GetObjectCount(), objectsBefore + 1);

    // A field set from outside calls set_x with the value and the time and
    // sends x_changed.
    log.events.clear();
    float x = 7;
    s->SetValue(s->GetClass()->FindClassMember("x"), &x);
    ASSERT_FALSE(app.console.empty());
    EXPECT_EQ(app.console.back(), "set_x 7 at true");
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"x_changed"}));
}

TEST(ScriptNode, Errors)
{
    {
        // A compile error: reported, then the node ignores its events.
        CScriptPlayer app;
        ASSERT_TRUE(app.Load(ScriptWorld("eventIn SFFloat tint", "function tint(v) { Browser.print('ran'; }")));
        ASSERT_FALSE(app.console.empty());
        EXPECT_EQ(app.status, "Zorv: ECMAScript error");
        const std::size_t lines = app.console.size();
        float v = 1;
        app.Send("S", "tint", &v);
        EXPECT_EQ(app.console.size(), lines);
    }
    {
        // A run-time error mid-function: reported; what was assigned
        // before it is still sent.
        CScriptPlayer app;
        ASSERT_TRUE(app.Load(ScriptWorld("eventIn SFFloat tint",
                                         "function tint(v) { mat.emissiveColor = new SFColor(0, v, 0); "
                                         "var n = null; n.x = 1; mat.emissiveColor = new SFColor(0, 0, 1); }")));
        float v = 1;
        app.Send("S", "tint", &v);
        EXPECT_EQ(app.status, "Zorv: ECMAScript error");
        EXPECT_EQ(Emissive(app.Node("M")).g, 1.0f);
        EXPECT_EQ(Emissive(app.Node("M")).b, 0.0f);
    }
    {
        // An endless loop ends at the step budget as a run-time error, and
        // the frame goes on.
        CScriptPlayer app;
        ASSERT_TRUE(app.Load(ScriptWorld("eventIn SFFloat spin", "function spin(v) { while (true) { } }")));
        float v = 1;
        app.Send("S", "spin", &v);
        EXPECT_EQ(app.status, "Zorv: ECMAScript error");
        app.Frame();
    }
    {
        // A script that sends an event to its own node in every call: the
        // 34th nested call fails, the outermost call reports it once, and
        // none of its buffered changes reach the Material.
        CScriptPlayer app;
        ASSERT_TRUE(app.Load(ScriptWorld("eventIn SFInt32 ping field SFInt32 deepest 0",
                                         "function ping(v) { deepest = v; mat.emissiveColor = new SFColor(1, 1, 1); "
                                         "this.ping(v + 1); }")));
        const std::size_t lines = app.console.size();
        int v = 1;
        app.Send("S", "ping", &v);
        ASSERT_EQ(app.console.size(), lines + 1);
        EXPECT_EQ(app.console.back(), "Script method call stack overflow");
        EXPECT_EQ(app.status, "Zorv: Script error");
        int deepest = 0;
        app.Script()->GetValue(app.Script()->GetClass()->FindClassMember("deepest"), &deepest);
        EXPECT_EQ(deepest, 33);
        EXPECT_EQ(Emissive(app.Node("M")).r, 0.0f);
        EXPECT_EQ(app.Script()->GetCallDepth(), 0);
        EXPECT_EQ(app.Script()->GetChangedCount(), 0u);
    }
}

TEST(ScriptNode, BrowserObject)
{
    ExpectAll({
        {"Browser.name + ', ' + Browser.version", "Zorv Player, Version 2.0"},
        {"Browser.getName()", "Zorv Player"},
        {"Browser.createVrmlFromURL(1, 2, 3, 4)", "0"},
        {"Browser.createVrmlFromURL('a.wrl', mat, 'children')",
         "error: Browser::createVrmlFromUrl: Can't convert parameter 1 to string array value"},
        {"Browser.createVrmlFromURL(new MFString('a.wrl'), new SFNode(), 'children')",
         "error: Browser::createVrmlFromUrl: Expected node object in parameter 2"},
        {"Browser.createVrmlFromURL(new MFString(), mat, 'children')", "0"},
        {"Browser.createVrmlFromString('Group { } Transform { }').length", "2"},
        {"Browser.createVrmlFromString(5)", "(unknown)"},
        {"Browser.viewpoints", "(null)"},
        {"Browser.currentScene.getNode(5)", "(unknown)"},
        {"Browser.currentScene.getNode('NOBODY')", "(unknown)"},
        {"(Browser.currentScene.getNode('M').diffuseColor).toString()", "0.800000,0.800000,0.800000"},
        {"Browser.currentScene.createNode('NoSuchNode')", "(unknown)"},
        {"Browser.createX3DFromString('<X3D><Scene></Scene></X3D>').rootNodes", "(null)"},
        {"Browser.createX3DFromString('<X3D><Scene><Group/></Scene></X3D>').rootNodes.length", "1"},
        {"Browser.currentScene.addRoute('M', 'diffuseColor', mat, 'set_emissiveColor')", "(unknown)"},
    });
    // print: a number's "%g" text, nothing for "".
    CScriptPlayer app;
    ASSERT_TRUE(app.Load(ScriptWorld("", "function initialize() { Browser.print(0.25); Browser.print(''); "
                                         "Browser.print(1e21); }")));
    ASSERT_GE(app.console.size(), 2u);
    EXPECT_EQ(app.console[app.console.size() - 2], "0.25");
    EXPECT_EQ(app.console.back(), "1e+21");
    // viewpoints: two reads, two arrays.
    CScriptPlayer views;
    ASSERT_TRUE(views.Load("#VRML V2.0 utf8\nViewpoint { } Viewpoint { }\nDEF S Script { url \"javascript: "
                           "function initialize() { var a = Browser.viewpoints; var b = Browser.viewpoints; "
                           "Browser.print(a.length + ' ' + (a == b)); }\" }\n"));
    EXPECT_EQ(views.console.back(), "2 false");
}

TEST(ScriptNode, SingleValueObjects)
{
    ExpectAll({
        {"(new SFVec3f(1, 2)).toString()", "1.000000,2.000000,0.000000"},
        {"(new SFVec3f(1, 2, 3, 4)).toString()", "1.000000,2.000000,3.000000"},
        {"new SFColor(1, 0, 0).toString()", "1.000000,0.000000,0.000000"},
        {"(new SFRotation(new SFVec3f(1, 0, 0), new SFVec3f(0, 1, 0))).toString()", "0.000000,0.000000,1.000000,1.570796"},
        {"(new SFRotation(new SFVec3f(0, 1, 0), 3)).toString()", "0.000000,1.000000,0.000000,3.000000"},
        {"(new SFRotation(new SFVec3f(0, 1, 0))).toString()", "0.000000,0.000000,1.000000,0.000000"},
        {"new SFVec3f(1, 2, 3).add(new SFColor(1, 1, 1))", "error: Can't convert variable to SFVec3f value"},
        {"(new SFVec3f(1, 2, 3).add(5)).toString()", "1.000000,2.000000,3.000000"},
        {"new SFVec3f(1, 2, 3)[3]", "0"},
        {"new SFRotation(0, 1, 0, 2)[3]", "2"},
        {"new SFNode().toString()", "(null)"},
        {"new SFVec3f(3, 0, 4).length()", "5"},
        {"new SFVec2f(3, 4).length()", "5"},
        {"(new SFVec3f(1, 0, 0).cross(new SFVec3f(0, 1, 0))).toString()", "0.000000,0.000000,1.000000"},
        {"(new SFRotation(0, 1, 0, 1).inverse()).toString()", "0.000000,1.000000,0.000000,-1.000000"},
    });
    // Writing x of a vector read from a node's field changes the node after
    // the call; writing x of a new vector changes nothing else.
    CScriptPlayer app;
    ASSERT_TRUE(app.Load(ScriptWorld("eventIn SFFloat go", "function go(v) { var c = mat.emissiveColor; c.r = v; "
                                                         "var d = c.add ? 0 : 0; }")));
    float v = 0.75f;
    app.Send("S", "go", &v);
    EXPECT_EQ(Emissive(app.Node("M")).r, 0.75f);
}

TEST(ScriptNode, MultiValueObjects)
{
    ExpectAll({
        {"var a = new MFInt32(); a[5] = 7; return a.length + ' ' + a[0] + ' ' + a[5];",
         "6 0 7"},
        {"var a = new MFFloat(1, 2, 3); a.length = 0; return a.length;", "3"},
        {"(new MFVec3f(new SFVec3f(1, 1, 1), new SFVec3f(2, 2, 2))[10]).toString()", "0.000000,0.000000,0.000000"},
        {"(new MFRotation(new SFRotation(1, 0, 0, 1))[1]).toString()", "0.000000,1.000000,0.000000,0.000000"},
        {"var a = new MFVec3f(new SFVec3f(1, 1, 1)); var e = a[0]; e.x = 9; return a[0].toString();",
         "1.000000,1.000000,1.000000"},
        {"new MFFloat(1, 2).toString()", ""},
        {"new MFString(3)[0]", "3"},
        {"var a = new MFNode(); a[0] = 5; return a[0];", "(null)"},
    });
}

TEST(ScriptNode, MathAndMatrix)
{
    ExpectAll({
        {"Math.max()", "-1.79769e+308"},
        {"Math.min()", "1.79769e+308"},
        {"Math.max(1, parseFloat('x'), 2)", "2"},
        {"Math.min(1, parseFloat('x'), 2)", "2"},
        {"Math.min(parseFloat('x'), 1)", "1"},
        {"Math.round(-2.5) + ' ' + Math.round(2.5)", "-2 3"},
        {"Math.cos() + ' ' + Math.pow()", "1 1"},
        {"Math.PI", "3.14159"},
        {"Math.LOG2E", "error: Unknown property: LOG2E"},
        {"Math.atan2(1, 2)", "error: Unknown method call: atan2"},
        {"(new Matrix4()).toString()", "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {"new Matrix4(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)[15]", "16"},
        {"new Matrix4()[16]", "error: Matrix4: index out of bounds"},
        {"new Matrix4()[-1]", "error: Matrix4: index out of bounds"},
        {"new Matrix4(1, 2, 3, 4)[3.9]", "4"},
        {"new Matrix4().multLeft()", "error: Wrong number of arguments to Matrix4::multLeft"},
        {"var m = new Matrix4(2); m.setTransform(); return m.toString();",
         "1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1"},
        {"var m = new Matrix4(2); var i = m.inverse(); return m[0] + ' ' + i[0];", "2 0.5"},
        {"var m = new Matrix4(); m.setTransform(new SFVec3f(1, 2, 3)); var t = new SFVec3f(); "
         "var r = new SFRotation(1, 0, 0, 1); m.getTransform(1, r); return t.toString() + ' ' + r.toString();",
         "0.000000,0.000000,0.000000 0.000000,1.000000,0.000000,0.000000"},
        {"new Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1).multVecMatrix(5).toString()",
         "5.000000,6.000000,7.000000"},
    });
}
