/*
 * Loads whole worlds, from memory and from files, and checks the nodes they become and the console
 * lines they cause. The shared fixture supplies the loads and an application that records its
 * lines; where a message belongs to one case, the lines are cleared before that load. The first
 * tests cover how a file's encoding is chosen, compressed files and headers. The rest cover the
 * grammar, and several of them load one world in two spellings, such as on one line and over
 * several, and require the same nodes, errors and depth limit from both.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_transform.h"
#include "platform/win/temp_files.h"
#include "tests/engine/loader/world_fixture.h"

namespace {

using WorldLoading = WorldFixture;

// Counts the inflated copies in the private temp folder, so that a test can compare the number
// before and after its loads. A folder that can't be opened counts as 0.
int InflatedCopies()
{
    int n = 0;
    if (DIR* d = opendir(ZorvPrivateTempFolder().c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".gunzip") != std::string::npos)
                ++n;
        closedir(d);
    }
    return n;
}

const char kBox[] = "#VRML V2.0 utf8\nTransform { translation 0 0.5 0 children Shape { geometry Box { } } }\n";

} // namespace

TEST_F(WorldLoading, TheRedBoxWorldBecomesEngineNodes)
{
    CKvoScene* scene = File(ZORV_TEST_DATA "/worlds/red_box.wrl");
    ASSERT_NE(scene, nullptr) << app->All();
    // The count is checked first because the next statement dereferences begin().
    ASSERT_EQ(scene->GetChildCount(), 1);
    auto* crate = dynamic_cast<CKvoTransform*>(*scene->GetChildList().begin());
    ASSERT_NE(crate, nullptr);
    // The name and the child list must lead to the same object, not to two equal ones.
    EXPECT_EQ(scene->GetNamedNode("Crate"), crate);
    point3 t;
    crate->GetTranslation(&t);
    EXPECT_FLOAT_EQ(t.y, 0.5f);
    auto* shape = dynamic_cast<CKvoShape*>(*crate->GetChildList().begin());
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(shape->GetGeometryNode(), nullptr);
    auto* appearance = dynamic_cast<CKvoAppearance*>(shape->GetAppearanceNode());
    ASSERT_NE(appearance, nullptr);
    ASSERT_NE(appearance->GetMaterialNode(), nullptr);
    EXPECT_FLOAT_EQ(appearance->GetMaterialNode()->GetDiffuseColor().r, 0.8f);
    EXPECT_STREQ(scene->GetSpecificationVersion(), "2.0");
    EXPECT_EQ(scene->GetEncoding(), eKvoEncodingClassic);
}

TEST_F(WorldLoading, ANodeFieldKeepsItsNodeOutOfLaterChildren)
{
    struct Case {
        const char* world;
        int children;
    };
    // The metadata node stands before, after or, in the last case, with a node of its own ahead of
    // the children. If it ran on into the children field, the first case would count 2 and not 1.
    const Case cases[] = {
        {"Group { metadata MetadataString { } children Shape { } }", 1},
        {"Group { metadata MetadataString { } children [ Shape { } Group { } ] }", 2},
        {"Group { children [ Shape { } Group { } ] metadata MetadataString { } }", 2},
        {"Transform { metadata MetadataSet { value MetadataString { } } children Shape { geometry Box { } } }", 1},
    };
    for (const Case& c : cases) {
        // The X3D header comes first because the metadata field belongs to X3D.
        CKvoScene* scene = Text(std::string("#X3D V3.0 utf8\n") + c.world);
        ASSERT_NE(scene, nullptr) << c.world << app->All();
        auto* group = dynamic_cast<CKvoGroup*>(*scene->GetChildList().begin());
        ASSERT_NE(group, nullptr) << c.world;
        EXPECT_EQ(group->GetChildCount(), c.children) << c.world;
    }
}

TEST_F(WorldLoading, EncodingByExtensionAndByContent)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    // The extension is matched without regard to case, so "upper.WRL" is classic and "upper.X3D"
    // is XML. A file without an extension is judged by its content. The x3b bytes are given with
    // their length because the first is a NUL, at which a plain literal would end.
    const Case cases[] = {
        {"upper.WRL", kBox, true},
        {"noext", "#X3D V3.0 utf8\nGroup { }\n", true},
        // Read by the classic reader, whose header check then refuses it.
        {"mention", "% a vrml world, not x3d\nGroup { }\n", false},
        {"neither", "Group { }\n", false},
        {"binary.x3b", std::string("\0\1\2\3", 4), false},
        // Read by the XML reader by its extension, whatever it holds.
        {"upper.X3D", "#VRML V2.0 utf8\nGroup { }\n", false},
    };
    for (const Case& c : cases) {
        CKvoScene* scene = File(Write(c.name, c.bytes));
        EXPECT_EQ(scene != nullptr, c.loads) << c.name << "\n" << app->All();
    }
    // The lines of all the cases are still there, so the message is looked up by the path of its
    // file.
    EXPECT_TRUE(app->Said(Path("mention") + ":1: VRML97 Load error: [Unrecognized file header] at line 1"))
        << app->All();
    // A text in memory needs no header, as the Group below shows, but one of nothing but white
    // space makes no scene.
    EXPECT_EQ(Text("  \n\t "), nullptr);
    EXPECT_NE(Text("Group { }"), nullptr);
}

TEST_F(WorldLoading, GzipWorldsAreInflatedPrivatelyAndRemoved)
{
    // Taken before the first load and compared at the end, so one check covers a load that works,
    // one that fails to parse and one that throws.
    int before = InflatedCopies();
    EXPECT_NE(File(WriteGzip("boxed.wrl.gz", kBox)), nullptr) << app->All();
    // The name does not end in .gz, so the compression has to be recognized from the content.
    EXPECT_NE(File(WriteGzip("magic.wrl", kBox)), nullptr) << app->All();
    // This file inflates correctly and then fails in the parser, so its copy has to be removed on
    // that path too.
    EXPECT_EQ(File(WriteGzip("bad.wrl.gz", "#VRML V2.0 utf8\nGroup { ]\n")), nullptr);
    std::string truncated = WriteGzip("cut.wrl.gz", std::string(kBox) + std::string(4000, ' '), 30);
    try {
        File(truncated);
        // A file that can't be inflated is reported by an exception, while a text that can't be
        // parsed gives a null scene.
        ADD_FAILURE() << "a truncated gzip file loaded";
    } catch (const CKvoError& e) {
        EXPECT_EQ(std::string(e.GetText()), "Couldn't unzip file " + truncated);
    }
    EXPECT_EQ(InflatedCopies(), before);
}

TEST_F(WorldLoading, ConsoleLinesNameTheFileAndLine)
{
    std::string bad = Write("bad.wrl", "#VRML V2.0 utf8\n\n\n\n\n\nGroup { ] }\n");
    EXPECT_EQ(File(bad), nullptr);
    EXPECT_TRUE(app->Said(bad + ":7: VRML97 Load error: [parse error] at line 7")) << app->All();
    EXPECT_TRUE(app->Said(bad + ":7: Done parsing with errors.")) << app->All();
    std::string v1 = Write("v1.wrl", "#VRML V1.0 ascii\nSeparator { }\n");
    EXPECT_EQ(File(v1), nullptr);
    EXPECT_TRUE(app->Said(v1 + ":1: VRML97 Load error: [Unrecognized file header] at line 1")) << app->All();
    std::string unknown = Write("unknown.wrl", "#VRML V2.0 utf8\nFoo { }\n");
    // An unknown node type is skipped with a message, and the world still loads.
    EXPECT_NE(File(unknown), nullptr);
    EXPECT_TRUE(app->Said(unknown + ":2: Unknown node type 'Foo' at line 2; skipping")) << app->All();
}

TEST_F(WorldLoading, X3DHeadersOfLaterVersions)
{
    for (const char* header : {"#X3D V3.0 utf8", "#X3D V3.3 utf8", "#X3D V4.0 utf8"}) {
        CKvoScene* scene = File(Write("later.x3dv", std::string(header) + "\n#/* block\n*/#\nGroup { }\n"));
        ASSERT_NE(scene, nullptr) << header << "\n" << app->All();
        // All three headers are accepted and give the same version string, whatever the header
        // says.
        EXPECT_STREQ(scene->GetSpecificationVersion(), "3.0");
    }
    EXPECT_EQ(File(Write("v5.x3dv", "#X3D V5.0 utf8\nGroup { }\n")), nullptr);
    EXPECT_EQ(File(Write("noline.wrl", "#VRML V2.0 utf8")), nullptr);
    EXPECT_TRUE(app->Said(Path("noline.wrl") + ":0: VRML97 Load error: [Unrecognized file header] at line 0"))
        << app->All();
}

// Texts accepted and refused by the grammar.
TEST_F(WorldLoading, GrammarAcceptsAndRefuses)
{
    struct Case {
        const char* text;
        bool loads;
    };
    // Without brackets a multiple value holds one element, so v takes 3 numbers but not 4. An
    // integer field refuses whatever the lexer reads as a float: 1.5, 2e1 and also 2147483648,
    // which does not fit an int. "Geospatial:1" is a single name, so spaces around the colon break
    // the statement. An unknown field may skip one value or a run of numbers, but not two strings
    // or a list of TRUE and FALSE.
    const Case cases[] = {
        {"PROFILE Interchange COMPONENT Geospatial:1 META \"a\" \"b\" Group { }", true},
        {"Group { } COMPONENT Geospatial:1", false},
        {"COMPONENT Geospatial : 1 Group { }", false},
        {"META \"a\" \"b\" PROFILE Full", false},
        {"Transform { translation 1 2 }", false},
        {"Transform { translation 1 2 3 }", true},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { v 1 2 3 4 }", false},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { v [ 1 2 3 4 ] }", true},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { v 1 2 3 }", true},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { i 1.5 }", false},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { m [ 1 2e1 ] }", false},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { i 2147483648 }", false},
        {"PROTO P [ field MFVec3f v [ ] field SFInt32 i 0 field MFInt32 m [ ] ] { Group { } } P { i 1 m [ 1 -2 0x3 ] }", true},
        {"Cylinder { height 2 }", true},
        {"DEF A USE B", false},
        {"DEF S Script { }", true},
        {"PROTO Empty [ ] { }", false},
        {"PROTO One [ field SFFloat f 1 ] { Group { } }", true},
        {"PROTO Bad [ field MFBool f [ TRUE ] ] { Group { } }", false},
        {"PROTO Bad [ eventIn SFDouble f ] { Group { } }", false},
        {"EXTERNPROTO E [ field SFFloat f ] \"e.wrl\"", true},
        {"EXTERNPROTO E [ field SFFloat f ] [ \"e.wrl\" \"f.wrl\" ]", true},
        {"DEF T Transform { } ROUTE T.translation_changed TO T.set_translation", true},
        {"Group { children [ DEF T Transform { } ROUTE T.translation_changed TO T.set_translation ] }", true},
        // A field name where a route's field is expected (refused by older readers).
        {"DEF T Transform { ROUTE T.translation TO T.translation }", true},
        {"DEF T Transform { children DEF translation Group { } }", true},
        {"IMPORT I.n AS m EXPORT T AS U Group { }", true},
        {"Group { foo 1 2 }", true},
        {"Group { foo 1.5 2 3.25 4 }", true},
        {"Group { foo TRUE }", true},
        {"Group { foo \"s\" }", true},
        {"Group { foo [ 1 2 ] bar Group { } baz NULL }", true},
        {"Group { foo \"a\" \"b\" }", false},
        {"Group { foo [ TRUE FALSE ] }", false},
        {"Shape { geometry NULL }", true},
        {"Group { children [ NULL Group { } ] }", true},
        {"Script { field SFDouble d 1 inputOutput SFFloat f 2 }", true},
        {"ShaderProgram { field SFFloat f 1 }", true},
        {"ShaderProgram { field SFDouble f 1 }", false},
        {"ShaderProgram { inputOutput SFFloat f 1 }", false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a failure prints only the lines of its own text.
        app->lines.clear();
        EXPECT_EQ(Text(c.text) != nullptr, c.loads) << c.text << "\n" << app->All();
    }
}

// A single value of numbers reads any mix of integers and floats, spread over
// lines, as the same floats; too few numbers, too many or a name among them
// are refused at the line of the token that does not fit.
TEST_F(WorldLoading, SingleNumberValuesMixIntegersAndFloats)
{
    struct Case {
        const char* body;
        point3 translation;
        float angle;
    };
    // The second and third worlds mix integers and floats within one value, and the third also
    // spreads it over three lines.
    const Case cases[] = {
        {"translation 1 2 3 rotation 0 1 0 2", {1, 2, 3}, 2},
        {"translation 1.5 -2 3 rotation 0 1 0 0.25", {1.5f, -2, 3}, 0.25f},
        {"translation 1\n2.25\n-3.5 rotation 0.0 1 0.0 1", {1, 2.25f, -3.5f}, 1},
        {"translation -0.1 0.2 7 rotation 1 0 0 -1.5", {-0.1f, 0.2f, 7}, -1.5f},
    };
    for (const Case& c : cases) {
        CKvoScene* scene = Text(std::string("#VRML V2.0 utf8\nTransform { ") + c.body + " }\n");
        ASSERT_NE(scene, nullptr) << c.body << "\n" << app->All();
        auto* transform = dynamic_cast<CKvoTransform*>(*scene->GetChildList().begin());
        ASSERT_NE(transform, nullptr) << c.body;
        point3 t;
        sKvoRotation r;
        transform->GetTranslation(&t);
        transform->GetRotation(&r);
        // Compared exactly, not nearly: the number read must be the very float the compiler makes
        // of the same literal, for instance for -0.1.
        EXPECT_EQ(t.x, c.translation.x) << c.body;
        EXPECT_EQ(t.y, c.translation.y) << c.body;
        EXPECT_EQ(t.z, c.translation.z) << c.body;
        EXPECT_EQ(r.angle, c.angle) << c.body;
    }
    const struct {
        const char* text;
        // Counted without the header that is put in front of the text; the message counts that
        // line too.
        int line;
    } refused[] = {
        {"Transform { translation 1 2\n}", 2},
        {"Transform { translation 1\n2 3 4 }", 2},
        {"Transform { rotation 0 1\n0 foo }", 2},
        {"Material { diffuseColor 1 0.5\nTRUE }", 2},
        {"Cylinder { height\n\nradius 1 }", 3},
        {"Cylinder { height 1.5 2 }", 1},
    };
    for (const auto& c : refused) {
        app->lines.clear();
        EXPECT_EQ(Text(std::string("#VRML V2.0 utf8\n") + c.text), nullptr) << c.text;
        const std::string said = "VRML97 Load error: [parse error] at line " + std::to_string(c.line + 1);
        EXPECT_TRUE(app->Mentions(said)) << c.text << "\n" << app->All();
    }
}

// A field name with its numbers on its line is read with them in one step,
// but only where the grammar reads a field: a field name used as a name (a
// declaration, a route's field, an IS target) is followed by numbers of its
// own, refused or read as before, and the warnings and errors come in the
// same order and at the same lines.
TEST_F(WorldLoading, FieldNamesWithTheirNumbersReadAsTheirTokens)
{
    const struct {
        const char* text;
        point3 translation;
    } loaded[] = {
        {"Transform { PROTO P [ field SFVec3f translation 1 2 3 ] { Group { } } translation 4 5 6 }", {4, 5, 6}},
        {"Transform { translation 1, 2,\t3 }", {1, 2, 3}},
        {"Transform { translation 1 2 #c\n 3 }", {1, 2, 3}},
        {"Transform { translation -0 +2 3. }", {0, 2, 3}},
    };
    // In the first text the numbers 1 2 3 are the default of a PROTO field that happens to be
    // named translation. They must not move the Transform around it, which takes 4 5 6. The others
    // separate the numbers with commas, a tab or a comment, and write them as -0, +2 and "3.".
    for (const auto& c : loaded) {
        CKvoScene* scene = Text(std::string("#VRML V2.0 utf8\n") + c.text);
        ASSERT_NE(scene, nullptr) << c.text << "\n" << app->All();
        auto* transform = dynamic_cast<CKvoTransform*>(*scene->GetChildList().begin());
        ASSERT_NE(transform, nullptr) << c.text;
        point3 t;
        transform->GetTranslation(&t);
        EXPECT_EQ(t.x, c.translation.x) << c.text;
        EXPECT_EQ(t.y, c.translation.y) << c.text;
        EXPECT_EQ(t.z, c.translation.z) << c.text;
    }
    app->lines.clear();
    // Here translation names a route's field, so the numbers after it do not belong to it. The
    // warning about the missing node U must come first, and the error for the numbers second.
    EXPECT_EQ(Text("#VRML V2.0 utf8\nDEF T Transform { ROUTE T.translation TO U.translation 1 2 3 }"), nullptr);
    // An assertion, because the next checks index into the lines.
    ASSERT_EQ(app->lines.size(), 3u) << app->All();
    EXPECT_NE(app->lines[0].find("non-existent or unimplemented node 'U' in ROUTE"), std::string::npos) << app->All();
    EXPECT_NE(app->lines[1].find("[parse error] at line 2"), std::string::npos) << app->All();
    app->lines.clear();
    // The same for an IS target: the unknown PROTO field is reported before the number that
    // follows it is refused.
    EXPECT_EQ(Text("#VRML V2.0 utf8\nDEF T Transform { translation IS translation 1 2 3 }"), nullptr);
    ASSERT_EQ(app->lines.size(), 3u) << app->All();
    EXPECT_NE(app->lines[0].find("unknown PROTO field in IS statement"), std::string::npos) << app->All();
    EXPECT_NE(app->lines[1].find("[parse error] at line 2"), std::string::npos) << app->All();
}

// A node field's single value (a node, DEF, USE, a script, NULL) reads as
// the same value in brackets, and a shape's geometry as that node or none,
// in the world and in a PROTO body, whose values are recorded and replayed.
TEST_F(WorldLoading, ASingleNodeValueReadsAsTheBracketedOne)
{
    // The last value is already a list, so it is loaded twice as it stands.
    const char* values[] = {"Group { }", "DEF B Transform { }", "USE A", "Script { }", "NULL", "[ ]"};
    // The world: A and G at the top. A PROTO body: a Group of A and G.
    const auto nodeG = [](CKvoScene* scene, bool inProto) -> CKvoGroup* {
        // In the world G is found by its name. Names inside a PROTO body are not visible from the
        // scene, so there G is found by its place.
        if (!inProto)
            return dynamic_cast<CKvoGroup*>(scene->GetNamedNode("G"));
        auto* instance = dynamic_cast<CKvoProto*>(*scene->GetChildList().begin());
        auto* body = instance ? dynamic_cast<CKvoGroup*>(instance->GetImplementation()) : nullptr;
        // Two children are required before the second is taken; any other number means that the
        // body was not replayed as written.
        if (!body || body->GetChildCount() != 2)
            return nullptr;
        return dynamic_cast<CKvoGroup*>(*std::next(body->GetChildList().begin()));
    };
    // The same text becomes a whole world or the children of a PROTO's Group, so both ways of
    // reading see identical input.
    const auto load = [&](bool inProto, const std::string& value) {
        const std::string world = "DEF A Group { } DEF G Group { children " + value + " }";
        return Text(inProto ? "PROTO P [ ] { Group { children [ " + world + " ] } } P { }" : world);
    };
    for (bool inProto : {false, true}) {
        for (const char* value : values) {
            // The dynamic types of G's children, for the plain value at index 0 and the bracketed
            // one at index 1. The nodes of the two scenes are different objects, so types are what
            // can be compared.
            std::vector<std::string> kinds[2];
            for (int bracketed = 0; bracketed < 2; ++bracketed) {
                CKvoScene* scene =
                    load(inProto, bracketed && value[0] != '[' ? std::string("[ ") + value + " ]" : value);
                ASSERT_NE(scene, nullptr) << value << "\n" << app->All();
                CKvoGroup* g = nodeG(scene, inProto);
                ASSERT_NE(g, nullptr) << value;
                for (CKvoNode* child : g->GetChildList())
                    kinds[bracketed].push_back(child ? typeid(*child).name() : "null");
            }
            EXPECT_EQ(kinds[0], kinds[1]) << value << (inProto ? " in a PROTO" : "");
            // Equal lists could both be wrong, so the number is checked too: NULL and the empty
            // list give no child, the other values one.
            EXPECT_EQ(kinds[0].size(), std::strcmp(value, "NULL") == 0 || value[0] == '[' ? 0u : 1u) << value;
        }
        for (const char* geometry : {"Box { }", "NULL"}) {
            const std::string shape = std::string("DEF S Shape { geometry ") + geometry + " }";
            CKvoScene* scene = Text(inProto ? "PROTO P [ ] { " + shape + " } P { }" : shape);
            ASSERT_NE(scene, nullptr) << geometry << "\n" << app->All();
            // Finds the Shape in the world only. For a PROTO the name is not visible, and the body
            // node of the instance is the Shape itself.
            CKvoNode* node = scene->GetNamedNode("S");
            if (inProto) {
                auto* instance = dynamic_cast<CKvoProto*>(*scene->GetChildList().begin());
                node = instance ? instance->GetImplementation() : nullptr;
            }
            auto* s = dynamic_cast<CKvoShape*>(node);
            ASSERT_NE(s, nullptr) << geometry;
            // The first letter tells Box from NULL: a geometry node is expected for Box and none
            // for NULL.
            EXPECT_EQ(s->GetGeometryNode() != nullptr, geometry[0] == 'B') << geometry;
        }
    }
    // The lines were not cleared during the test, so this covers all its loads: none of these
    // spellings may cause a message.
    EXPECT_TRUE(app->All().empty()) << app->All();
}

// The name after DEF or USE is a node name even when the node around it has
// a field of that name.
TEST_F(WorldLoading, NodeNamesMayBeFieldNames)
{
    // Both translation and children are fields of the Transform around them. Taken as fields after
    // DEF or USE, they would break the list.
    CKvoScene* scene =
        Text("DEF T Transform { children [ DEF translation Group { } USE translation DEF children Group { } ] }");
    ASSERT_NE(scene, nullptr) << app->All();
    auto* t = dynamic_cast<CKvoTransform*>(scene->GetNamedNode("T"));
    ASSERT_NE(t, nullptr);
    auto* named = dynamic_cast<CKvoGroup*>(scene->GetNamedNode("translation"));
    ASSERT_NE(named, nullptr);
    ASSERT_NE(scene->GetNamedNode("children"), nullptr);
    // One child for each DEF and one for the USE between them.
    ASSERT_EQ(t->GetChildCount(), 3);
    auto child = t->GetChildList().begin();
    // The first two children must be one object, since USE refers to the node and does not copy
    // it.
    EXPECT_EQ(*child, named);
    EXPECT_EQ(*++child, named);
    EXPECT_TRUE(app->All().empty()) << app->All();
}

// The name after DEF or USE is read into a string that the reader drops at
// the next such name: the node symbols must keep the names they filed, in
// the world and in a PROTO body, after an unknown type and for a USE.
TEST_F(WorldLoading, DefNamesOutliveTheNextNameRead)
{
    // Each name is followed by others before it is looked up, so a symbol that had kept a pointer
    // into the dropped string would no longer match. The last statement uses D, which was defined
    // deep inside the first.
    CKvoScene* scene = Text(
        "DEF A Group { children [ DEF B Transform { } USE A DEF C Shape { geometry DEF D Box { } } ] }\n"
        "DEF U Unknown { } DEF S Script { } USE B USE Missing\n"
        "PROTO P [ ] { DEF Inner Group { children USE Inner } } P { }\n"
        "ROUTE B.translation_changed TO B.set_translation DEF A2 Group { children USE D }");
    ASSERT_NE(scene, nullptr) << app->All();
    for (const char* name : {"A", "B", "C", "D", "S", "A2"})
        EXPECT_NE(scene->GetNamedNode(name), nullptr) << name;
    // The unknown type made no node, so U names nothing. Inner does name a node, but only within
    // its PROTO.
    EXPECT_EQ(scene->GetNamedNode("U"), nullptr);
    EXPECT_EQ(scene->GetNamedNode("Inner"), nullptr);
    EXPECT_NE(dynamic_cast<CKvoTransform*>(scene->GetNamedNode("B")), nullptr);
    auto* a2 = dynamic_cast<CKvoGroup*>(scene->GetNamedNode("A2"));
    ASSERT_NE(a2, nullptr);
    ASSERT_EQ(a2->GetChildCount(), 1);
    EXPECT_EQ(*a2->GetChildList().begin(), scene->GetNamedNode("D"));
    EXPECT_TRUE(app->Mentions("'Unknown'")) << app->All();
    EXPECT_TRUE(app->Mentions("'Missing'")) << app->All();
    // A node that uses itself would make the scene a cycle. Such a USE is reported, and the load
    // goes on.
    EXPECT_TRUE(app->Mentions("node 'A' inside its own definition")) << app->All();
    EXPECT_TRUE(app->Mentions("node 'Inner' inside its own definition")) << app->All();
}

// The reader keeps what a name found for the rest of the load: a
// declaration must make the same name find what it declared.
TEST_F(WorldLoading, DeclarationsChangeWhatANameFinds)
{
    const struct {
        const char* text;
        const char* warning; // said once, for line 1 only
    } cases[] = {
        {"Ball { }\nPROTO Ball [ field SFVec3f at 0 0 0 ] { Transform { translation IS at } }\nBall { at 1 2 3 }",
         "Unknown node type 'Ball' at line 1; skipping"},
        {"Script { n 5\nfield SFInt32 n 1\nn 2 }", "Warning: unknown field 'n' at line 1; skipping"},
    };
    for (const auto& c : cases) {
        app->lines.clear();
        ASSERT_NE(Text(c.text), nullptr) << c.text << "\n" << app->All();
        int warnings = 0;
        for (const std::string& line : app->lines)
            warnings += line.find("line 1") != std::string::npos || line.find("line 3") != std::string::npos;
        EXPECT_TRUE(app->Said(c.warning)) << c.text << "\n" << app->All();
        EXPECT_EQ(warnings, 1) << c.text << "\n" << app->All();
    }
}

TEST_F(WorldLoading, UnknownFieldsAreSkippedWithAWarning)
{
    ASSERT_NE(Text("Group {\n emissiveColor 1 0 0 1\n}"), nullptr);
    EXPECT_TRUE(app->Said("Warning: unknown field 'emissiveColor' at line 2; skipping")) << app->All();

    // The numbers of a skipped value, a run or a list, leave the next field's value alone.
    for (const char* text : {"Transform { foo 7 8 9 10 translation 1 2 3 }",
                             "Transform { foo [ 7 8.5 9 10 ] translation 1 2 3 }"}) {
        CKvoScene* scene = Text(text);
        ASSERT_NE(scene, nullptr) << text << "\n" << app->All();
        auto* t = dynamic_cast<CKvoTransform*>(*scene->GetChildList().begin());
        ASSERT_NE(t, nullptr) << text;
        point3 p;
        t->GetTranslation(&p);
        // Had a skipped number been left behind, it would turn up here in place of 1, 2 and 3.
        EXPECT_FLOAT_EQ(p.x, 1.0f) << text;
        EXPECT_FLOAT_EQ(p.y, 2.0f) << text;
        EXPECT_FLOAT_EQ(p.z, 3.0f) << text;
    }
}

TEST_F(WorldLoading, DeepNestingOverflowsTheParserStack)
{
    std::string text;
    // 601 nested nodes stay below the loader's limit of 1000 levels, so the parser's own stack is
    // what runs out.
    for (int i = 0; i < 600; ++i)
        text += "Group { children ";
    text += "Group { }";
    for (int i = 0; i < 600; ++i)
        text += " }";
    EXPECT_EQ(Text(text), nullptr);
    // Prints the number of lines on failure.
    EXPECT_TRUE(app->Said("VRML97 Load error: [parser stack overflow] at line 1")) << app->lines.size();
    std::string shallow;
    for (int i = 0; i < 20; ++i)
        shallow += "Group { children ";
    for (int i = 0; i < 20; ++i)
        shallow += " }";
    EXPECT_EQ(Text(shallow), nullptr); // the innermost children has no value
    // The first " }" comes right after the innermost children, so inserting a Group there supplies
    // the missing value and the same depth loads.
    EXPECT_NE(Text(shallow.replace(shallow.find(" }"), 0, " Group { }")), nullptr);
    // Fields whose numbers are read with their names (on one line) and the
    // same fields read number by number (across lines) overflow at the same
    // depth: around the limit, a depth loads either way or neither.
    bool loads = false, overflows = false;
    // The range has to include depths on both sides of the limit. If the cost of a level on the
    // parser stack changes, the range must move with it, or the check after the loop fails.
    for (int depth = 195; depth < 212; ++depth) {
        // The last number after sep: on the field name's line or not.
        const auto nested = [depth](const std::string& sep) {
            // Each level is a Transform with a translation ahead of its children, so at each depth
            // the stack is tested with a field of three numbers, and at the innermost with a
            // rotation of four.
            std::string text;
            for (int i = 0; i < depth; ++i)
                text += "Transform { translation 1 2" + sep + "3 children ";
            text += "Transform { rotation 0 1 0" + sep + "1 }";
            for (int i = 0; i < depth; ++i)
                text += " }";
            return text;
        };
        app->lines.clear();
        const bool oneLine = Text(nested(" ")) != nullptr;
        // Taken before the lines are cleared for the second spelling, whose result is compared
        // with it.
        const bool overflowed = app->Mentions("parser stack overflow");
        app->lines.clear();
        EXPECT_EQ(Text(nested("\n")) != nullptr, oneLine) << depth;
        EXPECT_EQ(app->Mentions("parser stack overflow"), overflowed) << depth;
        // Exactly one of the two must hold, so a load that fails for another reason is caught
        // here.
        EXPECT_NE(oneLine, overflowed) << depth;
        loads = loads || oneLine;
        overflows = overflows || overflowed;
    }
    // Shows that the loop crossed the limit; if all depths loaded, or none did, the comparisons
    // would say nothing about where it lies.
    EXPECT_TRUE(loads && overflows);
    // So do node type names with their '{' on their line (after a DEF name
    // and after a node field) and on the next line.
    loads = overflows = false;
    // Each level holds two nodes, a named Group and a Transform, so the limit is reached at a
    // smaller depth than above.
    for (int depth = 70; depth < 100; ++depth) {
        const auto nested = [depth](const std::string& sep) {
            std::string text;
            for (int i = 0; i < depth; ++i)
                text += "DEF G Group" + sep + "{ children Transform" + sep + "{ children ";
            text += "Shape" + sep + "{ geometry Box" + sep + "{ } }";
            for (int i = 0; i < depth; ++i)
                text += " } }";
            return text;
        };
        app->lines.clear();
        const bool oneLine = Text(nested(" ")) != nullptr;
        // Keeps the lines of the first spelling, since they are cleared before the second is
        // loaded.
        const std::string said = app->All();
        app->lines.clear();
        EXPECT_EQ(Text(nested("\n")) != nullptr, oneLine) << depth;
        EXPECT_EQ(app->Mentions("parser stack overflow"), said.find("parser stack overflow") != std::string::npos)
            << depth;
        loads = loads || oneLine;
        overflows = overflows || !oneLine;
    }
    EXPECT_TRUE(loads && overflows);
}

// A node type name and its '{' may be read as one: the node's messages keep
// the line of its name, and a name that is not where a node goes is still
// an unknown field before the '{' is refused.
TEST_F(WorldLoading, TypeNamesAndTheirBracesKeepTheirMessages)
{
    const struct {
        const char* text;
        std::vector<const char*> said;
    } cases[] = {
        {"DEF A Shape { geometry DEF B Unknown1 { } }\nGroup { children Unknown2 , {\n} }\nDEF C Unknown3\t{ }",
         {"Unknown node type 'Unknown1' at line 1; skipping", "Unknown node type 'Unknown2' at line 2; skipping",
          "Unknown node type 'Unknown3' at line 4; skipping"}},
        {"Group { children Unknown4\n{ } }\nDEF D Unknown5 # a comment\n{ }",
         {"Unknown node type 'Unknown4' at line 1; skipping", "Unknown node type 'Unknown5' at line 3; skipping"}},
        {"PROTO P [ ] { Group { bboxSize IS children Shape { } } }",
         {"Warning: unknown field 'Shape' at line 1; skipping", "VRML97 Load error: [parse error] at line 1"}},
        {"Group { children Shape {\ngeometry Box { size 1 2 3 } }\nchildren Transform", {"VRML97 Load error: [parse error] at line 3"}},
    };
    for (const auto& c : cases) {
        app->lines.clear();
        // The result is ignored because some of these texts load and others do not; the test is
        // about the messages.
        Text(c.text);
        for (const char* line : c.said)
            EXPECT_TRUE(app->Said(line)) << c.text << "\n" << app->All();
    }
}
