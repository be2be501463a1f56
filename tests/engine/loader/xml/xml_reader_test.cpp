/*
 * Checks how X3D text in its XML encoding becomes scenes and field values. Most tests load a
 * document through the fixture's Text or File, then compare the DumpScene text with that of a
 * classic twin or search it for expected parts, and look at the messages gathered in app->lines.
 * The number tests use no document: they make a reader the loader's current one and call
 * ParseValue on it directly. Several tests clear app->lines between loads, so that a check on
 * messages speaks of the latest load alone.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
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
#include "tests/engine/loader/world_fixture.h"
#include "tests/engine/loader/dump/scene_dump.h"

namespace {

// initializeOnly values reach the scene dump through the recorder.
class XmlReading : public WorldFixture {
protected:
    // As a member of the fixture it is built anew before each test body and stays alive through
    // it, so the loads made in a test happen while it exists. Expected texts such as
    // "initializeOnly SFFloat speed 2.5" depend on it.
    InitValueRecorder recorder;
};

std::string X3D(const std::string& scene)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\">\n<Scene>\n" +
           scene + "\n</Scene>\n</X3D>\n";
}

// The scene as zorv_scene_dump writes it, without the header lines (a
// VRML97 world and an X3D one differ only there).
std::string Body(CKvoScene* scene)
{
    std::string text = DumpScene(scene);
    std::size_t at = 0;
    // Stops at the first line that is neither a # line nor a PROFILE line, so such lines further
    // down stay in the text. With "#X3D V3.0 utf8" and "PROFILE Immersive" in front, at moves from
    // 0 to 15 and then to 33.
    while (at < text.size() && (text[at] == '#' || text.compare(at, 8, "PROFILE ") == 0)) {
        std::size_t end = text.find('\n', at);
        // A header line without a line break takes the rest of the text, and substr then gives an
        // empty string. Adding 1 to npos would wrap to 0 and start the loop over without end.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return text.substr(at);
}

} // namespace

// The two files are in different encodings with different header lines, so the scenes are compared
// through Body rather than by their whole dumps.
TEST_F(XmlReading, TheRedBoxBuildsTheSameSceneAsItsClassicTwin)
{
    CKvoScene* classic = File(ZORV_TEST_DATA "/worlds/red_box.wrl");
    CKvoScene* xml = File(ZORV_TEST_DATA "/worlds/red_box.x3d");
    ASSERT_NE(classic, nullptr) << app->All();
    ASSERT_NE(xml, nullptr) << app->All();
    std::string text = Body(xml);
    EXPECT_EQ(text, Body(classic));
    // Equal dumps alone would also pass if both loads lost the same things, so a name and a colour
    // from the file are looked for as well.
    EXPECT_NE(text.find("DEF Crate Transform"), std::string::npos) << text;
    EXPECT_NE(text.find("diffuseColor 0.8 0.1 0.1"), std::string::npos) << text;
    EXPECT_EQ(xml->GetEncoding(), eKvoEncodingXML);
    EXPECT_STREQ(xml->GetSpecificationVersion(), "3.0");
    // Nothing clears the messages between the two loads, so this covers both files.
    EXPECT_TRUE(app->lines.empty()) << app->All();
}

// Small worlds written in both encodings give the same scene dump.
TEST_F(XmlReading, WorldsInBothEncodingsBuildTheSameScenes)
{
    // One world in both encodings. The field what labels a failure, and shows lists parts that the
    // dump of the XML scene must contain.
    struct Case {
        const char* what;
        std::string classic;
        std::string xml;
        std::vector<const char*> shows;
    };
    // A child element needs a containerField where its usual place is not the wanted one: the
    // metadata row puts its inner nodes in value, and the Box made by a PROTO is put in geometry.
    // In that PROTO row the first Box sets size and a later one sets radius, which the built-in
    // Box does not have, so the rows tell whether the name changed its meaning at the declaration
    // and not before.
    const Case cases[] = {
        {"DEF, USE and nested groups",
         "DEF G Group { children [ DEF T Transform { translation 1 2 3 children [ Shape { geometry Box { size 2 2 2 } } ] }"
         " Transform { children USE T } ] }",
         "<Group DEF='G'><Transform DEF='T' translation='1 2 3'><Shape><Box size='2 2 2'/></Shape></Transform>"
         "<Transform><Transform USE='T'/></Transform></Group>",
         {"USE T"}},
        {"a PROTO with IS and fieldValue",
         "PROTO Thing [ exposedField SFVec3f where 0 0 0 field SFNode look NULL ] {"
         " Transform { translation IS where children Shape { appearance IS look geometry Sphere { } } } }"
         " Thing { where 1 2 3 look Appearance { material Material { diffuseColor 0 1 0 } } }",
         "<ProtoDeclare name='Thing'><ProtoInterface>"
         "<field name='where' type='SFVec3f' accessType='inputOutput' value='0 0 0'/>"
         "<field name='look' type='SFNode' accessType='initializeOnly'/></ProtoInterface>"
         "<ProtoBody><Transform><IS><connect nodeField='translation' protoField='where'/></IS>"
         "<Shape><IS><connect nodeField='appearance' protoField='look'/></IS><Sphere/></Shape></Transform>"
         "</ProtoBody></ProtoDeclare>"
         "<ProtoInstance name='Thing'><fieldValue name='where' value='1 2 3'/>"
         "<fieldValue name='look'><Appearance><Material diffuseColor='0 1 0'/></Appearance></fieldValue>"
         "</ProtoInstance>",
         {"translation 1 2 3", "diffuseColor 0 1 0"}},
        {"an ExternProtoDeclare",
         "EXTERNPROTO Far [ exposedField SFFloat size ] \"missing-far.wrl#Far\" Group { }",
         "<ExternProtoDeclare name='Far' url='\"missing-far.wrl#Far\"'>"
         "<field name='size' type='SFFloat' accessType='inputOutput'/></ExternProtoDeclare><Group/>",
         {"Group"}},
        {"ROUTEs",
         "DEF A Transform { } DEF B Transform { } ROUTE A.translation_changed TO B.set_translation"
         " ROUTE A.rotation TO B.rotation",
         "<Transform DEF='A'/><Transform DEF='B'/>"
         "<ROUTE fromNode='A' fromField='translation_changed' toNode='B' toField='set_translation'/>"
         "<ROUTE fromNode='A' fromField='rotation' toNode='B' toField='rotation'/>",
         {"ROUTE A.translation_changed TO B.set_translation\nROUTE A."}},
        {"a Script with CDATA and fields",
         "DEF S Script { field SFFloat speed 2.5 eventIn SFTime touch eventOut SFVec3f moved"
         " exposedField MFString names [ \"a\" \"b\" ] url \"javascript: function touch(v) { if (v < 1) moved = 0; }\" }",
         "<Script DEF='S'><field name='speed' type='SFFloat' accessType='initializeOnly' value='2.5'/>"
         "<field name='touch' type='SFTime' accessType='inputOnly'/>"
         "<field name='moved' type='SFVec3f' accessType='outputOnly'/>"
         "<field name='names' type='MFString' accessType='inputOutput' value='\"a\" \"b\"'/>"
         "<![CDATA[javascript: function touch(v) { if (v < 1) moved = 0; }]]></Script>",
         {"inputOutput MFString names [ \"a\", \"b\" ]", "initializeOnly SFFloat speed 2.5"}},
        {"metadata",
         "Group { metadata MetadataSet { name \"set\" value [ MetadataString { name \"k\" value [ \"v\" \"w\" ] }"
         " MetadataFloat { name \"f\" value [ 1.5 2 ] } ] } }",
         "<Group><MetadataSet name='set'><MetadataString containerField='value' name='k' value='\"v\" \"w\"'/>"
         "<MetadataFloat containerField='value' name='f' value='1.5 2'/></MetadataSet></Group>",
         {"value [ \"v\", \"w\" ]"}},
        {"initializeOnly fields and a ROUTE inside a PROTO body",
         "PROTO Spin [ ] { Transform { children [ DEF Clock TimeSensor { loop TRUE }"
         " DEF Turn OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 0, 0 1 0 3 ] } ] }"
         " ROUTE Clock.fraction_changed TO Turn.set_fraction }"
         " Spin { } DEF Quick Script { directOutput TRUE mustEvaluate TRUE }",
         "<ProtoDeclare name='Spin'><ProtoBody><Transform><TimeSensor DEF='Clock' loop='true'/>"
         "<OrientationInterpolator DEF='Turn' key='0 1' keyValue='0 1 0 0, 0 1 0 3'/></Transform>"
         "<ROUTE fromNode='Clock' fromField='fraction_changed' toNode='Turn' toField='set_fraction'/>"
         "</ProtoBody></ProtoDeclare><ProtoInstance name='Spin'/>"
         "<Script DEF='Quick' directOutput='true' mustEvaluate='true'/>",
         {"ROUTE Clock.fraction_changed TO Turn.set_fraction", "directOutput TRUE", "mustEvaluate TRUE"}},
        {"a PROTO that takes the name of a type already read, then read again by that name",
         "Shape { geometry Box { size 1 2 3 } } PROTO Box [ field SFFloat radius 1 ] { Sphere { radius IS radius } }"
         " Shape { geometry Box { radius 4 } } Transform { children Shape { geometry Box { } } }",
         "<Shape><Box size='1 2 3'/></Shape><ProtoDeclare name='Box'><ProtoInterface>"
         "<field name='radius' type='SFFloat' accessType='initializeOnly' value='1'/></ProtoInterface>"
         "<ProtoBody><Sphere><IS><connect nodeField='radius' protoField='radius'/></IS></Sphere></ProtoBody>"
         "</ProtoDeclare><Shape><Box containerField='geometry' radius='4'/></Shape>"
         "<Transform><Shape><Box containerField='geometry'/></Shape></Transform>",
         {"size 1 2 3", "Box {\n"}},
        {"statements passed over beside nodes of their first letters",
         "DEF G Group { } IntegerTrigger { } EaseInEaseOut { } PositionInterpolator { } EXPORT G AS H",
         "<component name='Core' level='1'/><Group DEF='G'/><IntegerTrigger/><EaseInEaseOut/>"
         "<PositionInterpolator/><IMPORT inlineDEF='I' importedDEF='X' AS='Y'/><EXPORT localDEF='G' AS='H'/>",
         {"IntegerTrigger", "EaseInEaseOut", "PositionInterpolator"}},
    };
    for (const Case& c : cases) {
        // Both loads of a case add to the same messages, so clearing here makes the check at the
        // end of the loop cover exactly this pair.
        app->lines.clear();
        // The classic text gets an X3D 3.0 header, the version that X3D() writes too, so the whole
        // dumps can be compared here without going through Body.
        CKvoScene* classic = Text("#X3D V3.0 utf8\n" + c.classic);
        CKvoScene* xml = Text(X3D(c.xml));
        ASSERT_NE(classic, nullptr) << c.what << "\n" << app->All();
        ASSERT_NE(xml, nullptr) << c.what << "\n" << app->All();
        std::string text = DumpScene(xml);
        EXPECT_EQ(text, DumpScene(classic)) << c.what << "\n" << app->All();
        // These parts catch a construct that both readers drop alike, which the comparison of the
        // dumps would let through.
        for (const char* part : c.shows)
            EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << part << "\n" << text;
        EXPECT_TRUE(app->lines.empty()) << c.what << "\n" << app->All();
    }
}

// The meta elements stand in the head, before the Scene element, and are read back from the scene
// by name. The component element beside them must not disturb the load.
TEST_F(XmlReading, HeadMetaBecomesSceneMetadata)
{
    CKvoScene* scene = Text("<X3D><head><meta name='title' content='Box'/><meta name='empty' content=''/>"
                            "<component name='Core' level='1'/></head><Scene><Group/></Scene></X3D>");
    ASSERT_NE(scene, nullptr) << app->All();
    CKvoString title("title");
    CKvoString empty("empty");
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_NE(scene->GetMetaData(&title), nullptr);
    EXPECT_STREQ(scene->GetMetaData(&title)->GetBuf(), "Box");
    EXPECT_EQ(scene->GetMetaData(&empty), nullptr);
}

// The attribute texts of each type, by the XML encoding's token rules.
TEST_F(XmlReading, AttributeValuesFollowTheTokenRules)
{
    CKvoFileLoader loader(app, nullptr, 1);
    CKvoXmlReader reader(&loader);
    loader.SetCurrentReader(&reader);
    // The result is a bare pointer, and the caller must cast it to what the type stores: the value
    // itself for single numbers, bools, vectors and images, a pointer to an array pointer for the
    // list types.
    auto parse = [&](eValueType type, const std::string& text) { return reader.ParseValue(type, text.data(), text.size()); };
    // This helper and the three after it copy the list into a vector. Two parsed lists can then be
    // compared with each other, as the vec3 checks do, without relying on how long a parsed value
    // stays valid.
    auto ints = [&](const std::string& text) {
        std::vector<int> v;
        auto* a = *static_cast<CKvoArray<int>**>(parse(eMFInt32, text));
        for (std::size_t i = 0; i < a->size(); ++i)
            v.push_back((*a)[i]);
        return v;
    };
    auto strings = [&](const std::string& text) {
        std::vector<std::string> v;
        auto* a = *static_cast<CKvoArray<CKvoString*>**>(parse(eMFString, text));
        for (std::size_t i = 0; i < a->size(); ++i)
            v.emplace_back((*a)[i]->GetBuf());
        return v;
    };
    auto bools = [&](const std::string& text) {
        std::vector<bool> v;
        auto* a = *static_cast<CKvoArray<bool>**>(parse(eMFBool, text));
        for (std::size_t i = 0; i < a->size(); ++i)
            v.push_back((*a)[i]);
        return v;
    };
    auto vec3 = [&](const std::string& text) {
        std::vector<float> v;
        auto* a = *static_cast<CKvoArray<point3>**>(parse(eMFVec3f, text));
        for (std::size_t i = 0; i < a->size(); ++i)
            v.insert(v.end(), {(*a)[i].x, (*a)[i].y, (*a)[i].z});
        return v;
    };

    // A single bool is true just for the exact spellings true and TRUE from the first character
    // on: a leading blank or another mix of cases gives false. Lists are looser, as the bools
    // check below shows, where True counts and TRUEx is true as well.
    EXPECT_TRUE(*static_cast<bool*>(parse(eSFBool, "true")));
    EXPECT_TRUE(*static_cast<bool*>(parse(eSFBool, "TRUE")));
    EXPECT_FALSE(*static_cast<bool*>(parse(eSFBool, " TRUE")));
    EXPECT_FALSE(*static_cast<bool*>(parse(eSFBool, "tRUE")));
    // A single integer knows no hexadecimal, so reading stops at the x and gives 0, while the same
    // text in a list gives 16. Blanks around the number are allowed.
    EXPECT_EQ(*static_cast<int*>(parse(eSFInt32, "0x10")), 0);
    EXPECT_EQ(*static_cast<int*>(parse(eSFInt32, " -42 ")), -42);
    // A number too large for an int is held at the largest int instead of wrapping round.
    EXPECT_EQ(*static_cast<int*>(parse(eSFInt32, "99999999999")), 2147483647);
    // Reading stops at the first character that cannot continue the number: the x is dropped and
    // 2.5e1 gives 25. The word nan holds no number and gives 0.
    EXPECT_FLOAT_EQ(*static_cast<float*>(parse(eSFFloat, " 2.5e1x")), 25.0f);
    EXPECT_FLOAT_EQ(*static_cast<float*>(parse(eSFFloat, "nan")), 0.0f);
    // An overflowing double is held at the largest finite one instead of becoming infinity.
    EXPECT_DOUBLE_EQ(*static_cast<double*>(parse(eSFTime, "1e400")), 1.7976931348623157e308);
    // In a single vector a comma does not separate components: the 1 is read, the rest is not, and
    // the missing components are 0. In a list of vectors commas do separate, so there the same
    // text is a whole point.
    const float* v = static_cast<float*>(parse(eSFVec3f, "1,2,3"));
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 0, 0}));
    v = static_cast<float*>(parse(eSFRotation, " 0 1 0 1.57 "));
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0, 1, 0, 1.57f}));
    v = static_cast<float*>(parse(eSFVec2f, "7"));
    EXPECT_EQ(std::vector<float>(v, v + 2), (std::vector<float>{7, 0}));

    EXPECT_EQ(ints("1 0x10 -3"), (std::vector<int>{1, 16, -3}));
    // Eight hexadecimal digits fill the 32 bits as they are, so 0xFFFFFFFF is -1. A token with no
    // number in front gives 0 but keeps its place in the list, a minus sign does not combine with
    // the hexadecimal form, and 12ab gives its leading 12.
    EXPECT_EQ(ints("0xFFFFFFFF, abc,-0x10 12ab"), (std::vector<int>{-1, 0, 0, 12}));
    EXPECT_EQ(vec3("1,2,3, 4,5,6"), vec3("1 2 3 4 5 6"));
    // Numbers that do not fill a whole tuple are dropped: five numbers make one point, and the 4
    // and the 5 are lost.
    EXPECT_EQ(vec3("1 2 3 4 5"), (std::vector<float>{1, 2, 3}));
    // A token is one number however much of it is one: the rest of it is
    // passed over, up to the next separator.
    EXPECT_EQ(vec3("1x 2e 3e+,4.5.6 -7-8 .e9 1e-,5 1e,6"), (std::vector<float>{1, 2, 3, 4.5f, -7, 0, 1, 5, 1}));
    EXPECT_EQ(bools("TRUEx false,True true"), (std::vector<bool>{true, false, true, true}));

    // Text without quotes is one string, blanks included. Once it is quoted, either kind of quote
    // delimits a string, and blanks after the last one add no further string.
    EXPECT_EQ(strings("a b"), (std::vector<std::string>{"a b"}));
    EXPECT_EQ(strings("\"a\" 'b'"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(strings(""), (std::vector<std::string>{""}));
    EXPECT_EQ(strings("\"a\"   "), (std::vector<std::string>{"a"}));
    // A backslash is taken away just in front of a quote or another backslash. The \n here stays
    // two characters, a backslash and an n, and does not become a line break.
    EXPECT_EQ(strings(R"("say \"hi\"" "back\\slash" "keep \n")"),
              (std::vector<std::string>{"say \"hi\"", "back\\slash", "keep \\n"}));
    // A string without its closing quote runs to the end of the text and is kept.
    EXPECT_EQ(strings("\"unclosed"), (std::vector<std::string>{"unclosed"}));
    EXPECT_EQ(strings("\"Grüße\" \"日本\""), (std::vector<std::string>{"Grüße", "日本"}));
    // No string is cut: script text may stand in a url attribute.
    std::string longScript(5000, 'x');
    EXPECT_EQ(strings("\"" + longScript + "\""), (std::vector<std::string>{longScript}));

    // The numbers are width 2, height 1 and one component, followed by one value for each pixel,
    // so two pixels are expected. When the three leading numbers are not complete, the result is
    // null with a warning.
    auto* image = static_cast<sKvoImage*>(parse(eSFImage, "2 1 1 0xFF 0x80"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPixels(), nullptr);
    EXPECT_EQ(image->GetPixels()->size(), 2u);
    EXPECT_EQ(parse(eSFImage, "2 1"), nullptr);
    EXPECT_TRUE(app->Said("Warning: malformed SFImage value at or near line 0")) << app->All();
    // Nodes cannot be written as attribute text, and lists of images are not read from it either.
    // Both give null, so a caller must test the pointer before using it for these types.
    EXPECT_EQ(parse(eSFNode, "x"), nullptr);
    EXPECT_EQ(parse(eMFImage, "1 1 1 0"), nullptr);
    // The reader is declared after the loader and so is destroyed first; the loader is made to let
    // go of it before that happens.
    loader.SetCurrentReader(nullptr);
}

// Decimals read to the same double as a full conversion, those with few
// digits and those that need the long way (many digits, large exponents).
TEST_F(XmlReading, DecimalsReadAsAFullConversionReadsThem)
{
    CKvoFileLoader loader(app, nullptr, 1);
    CKvoXmlReader reader(&loader);
    loader.SetCurrentReader(&reader);
    // The texts sit at the edges of double arithmetic. 1e22 is the largest power of ten a double
    // holds exactly and 1e23 is not exact; 9007199254740993 is 2^53 + 1 and lies halfway between
    // two doubles; 5e-324 gives the smallest double above zero; and 1e-400 falls below that to 0.
    for (const char* text : {"0.1", "-0.3", "4.35", ".5", "7.", "1e22", "1e23", "1.5e-5", "2.2250738585072014e-308",
                             "9007199254740993", "123456789012345678901", "0.000000000000000000000123", "3.14159265358979",
                             "-17.617", "1E+2", "5e-324", "1e400", "1e-400", "0.0001220703125",
                             "1234567890.123456", "0000000000000000001.25", "-98765.43210987654321e-3"}) {
        double expected = 0;
        const char* start = text[0] == '-' ? text + 1 : text;
        std::from_chars(start, text + std::strlen(text), expected);
        // On overflow from_chars leaves its output untouched, so expected would still be 0 here,
        // while the reader holds such a value at the largest double. For 1e-400 the untouched 0 is
        // already the right answer.
        if (std::strcmp(text, "1e400") == 0)
            expected = std::numeric_limits<double>::max();
        if (text[0] == '-')
            expected = -expected;
        auto* value = static_cast<double*>(reader.ParseValue(eSFDouble, text, std::strlen(text)));
        ASSERT_NE(value, nullptr) << text;
        EXPECT_EQ(*value, expected) << text;
        auto* single = static_cast<float*>(reader.ParseValue(eSFFloat, text, std::strlen(text)));
        // The float is expected to be the double narrowed, not a conversion of its own from the
        // text, which in rare cases would round the other way.
        EXPECT_EQ(*single, static_cast<float>(expected)) << text;
    }
}

// Random decimals of every form the reading tells apart (few and many
// digits, with and without fraction or exponent, signs), alone, as vector
// components and in lists: each reads as the full conversion of its text.
TEST_F(XmlReading, RandomDecimalsReadAsAFullConversionReadsThem)
{
    CKvoFileLoader loader(app, nullptr, 1);
    CKvoXmlReader reader(&loader);
    loader.SetCurrentReader(&reader);
    // The fixed seed gives the same run of texts each time, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>('0' + random() % 10));
        return text;
    };
    // Builds an optional sign, up to 7 integer digits, up to 21 fraction digits and, in about a
    // quarter of the texts, an exponent from 0 to 39 either way. Values other than zero therefore
    // lie between about 1e-60 and 1e46, well inside the range of a double, so from_chars does not
    // run out of range on them.
    auto decimal = [&]() {
        std::string text = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
        const int integer = static_cast<int>(random() % 8), fraction = static_cast<int>(random() % 22);
        // With neither integer nor fraction digits the text could be a bare sign or empty, so one
        // digit is put in to keep it a number.
        text += digits(integer == 0 && fraction == 0 ? 1 : integer);
        // Now and then a point is written with no digits after it, as in "12.", which must read as
        // 12.
        if (fraction > 0 || random() % 8 == 0)
            text += "." + digits(fraction);
        if (random() % 4 == 0)
            text += std::string(random() % 2 ? "e" : "E") + (random() % 2 ? "-" : random() % 2 ? "+" : "") +
                    std::to_string(random() % 40);
        return text;
    };
    // The double of a decimal as the full conversion reads it (without its sign).
    auto converted = [](const std::string& text) {
        // The sign is stepped over by hand because from_chars does not accept a leading plus,
        // though the reader does. A minus is put back on the result at the end.
        const char* start = text.c_str() + (text[0] == '-' || text[0] == '+' ? 1 : 0);
        double value = 0;
        std::from_chars(start, text.c_str() + text.size(), value);
        return text[0] == '-' ? -value : value;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string texts[3] = {decimal(), decimal(), decimal()};
        const double expected[3] = {converted(texts[0]), converted(texts[1]), converted(texts[2])};
        auto* value = static_cast<double*>(reader.ParseValue(eSFDouble, texts[0].data(), texts[0].size()));
        ASSERT_EQ(*value, expected[0]) << texts[0];
        auto* single = static_cast<float*>(reader.ParseValue(eSFFloat, texts[0].data(), texts[0].size()));
        ASSERT_EQ(*single, static_cast<float>(expected[0])) << texts[0];
        // The components are parted by a blank and a tab, without commas, because a single vector
        // does not take commas as separators. The list further down uses commas with and without a
        // blank, and a blank at its end.
        const std::string vector = texts[0] + " " + texts[1] + "\t" + texts[2];
        const float* read = static_cast<float*>(reader.ParseValue(eSFVec3f, vector.data(), vector.size()));
        // Copied out before the next ParseValue call, so the checks below do not depend on the
        // earlier result outlasting it.
        const std::vector<float> components(read, read + 3);
        const std::string list = texts[0] + ", " + texts[1] + "," + texts[2] + " ";
        auto* doubles = *static_cast<CKvoArray<double>**>(reader.ParseValue(eMFDouble, list.data(), list.size()));
        // The size is asserted before the loop indexes the array.
        ASSERT_EQ(doubles->size(), 3u) << list;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(components[k], static_cast<float>(expected[k])) << vector;
            ASSERT_EQ((*doubles)[k], expected[k]) << list;
        }
    }
    loader.SetCurrentReader(nullptr);
}

// Errors of structure stop the parse with their message and the closing
// line; every line names the file and the line.
TEST_F(XmlReading, StructureErrorsStopTheParse)
{
    // The text in said is looked for right behind the file's path, so it begins with the colon and
    // the expected line number.
    struct Case {
        const char* name;
        std::string xml;
        std::string said;
    };
    const std::string head = "<X3D>\n<Scene>\n";
    // Some rows fail in ways the message does not make plain. A Group element that takes up a
    // Transform by USE is reported at its end tag, since the open node counts as a Transform by
    // then. Children under a USE are reported as a warning, and yet the load must give no scene.
    const Case cases[] = {
        {"node-before-scene.x3d", "<X3D>\n<Transform/>\n<Scene/></X3D>",
         ":2: Unknown tag (Transform); expected Scene tag to start scene."},
        {"head-not-first.x3d", "<X3D>\n<Scene/>\n<head/></X3D>",
         ":3: Unknown tag (head); expected Scene tag to start scene."},
        {"wrong-root.x3d", "<?xml version='1.0'?>\n<VRML><Scene/></VRML>",
         ":2: Unknown tag (VRML); expected X3D tag to start scene."},
        {"use-other-type.x3d", head + "<Transform DEF='T'/>\n<Group USE='T'/>\n</Scene></X3D>",
         ":4: Unexpected end tag (Group); expected to match Transform."},
        {"use-children.x3d", head + "<Group DEF='G'/>\n<Group USE='G'>\n<Shape/></Group></Scene></X3D>",
         ":5: Warning: child elements under a USE"},
        {"connect.x3d", head + "<Group>\n<connect nodeField='a' protoField='b'/></Group></Scene></X3D>",
         ":4: Connect tags must appear within an IS element"},
        {"connect-names.x3d",
         head + "<ProtoDeclare name='P'><ProtoBody><Group><IS>\n<connect nodeField='a'/></IS></Group>"
                "</ProtoBody></ProtoDeclare></Scene></X3D>",
         ":4: Connect tag requires nodeField and protoField values"},
        {"field-in-group.x3d",
         head + "<Group>\n<field name='a' type='SFInt32' accessType='initializeOnly'/></Group></Scene></X3D>",
         ":4: Error at line 4: field declarations allowed only in Script, Shader or ProtoInterface"},
        {"field-access.x3d",
         head + "<Script>\n<field name='a' type='SFInt32' accessType='sometimes'/></Script></Scene></X3D>",
         ":4: Error at line 4: Unknown field access type sometimes"},
        {"field-type.x3d",
         head + "<Script>\n<field name='a' type='SFMatrix4f' accessType='initializeOnly'/></Script></Scene></X3D>",
         ":4: Error at line 4: Unknown field type SFMatrix4f"},
        {"field-missing.x3d", head + "<Script>\n<field name='a' type='SFInt32'/></Script></Scene></X3D>",
         ":4: Error: field declaration is missing required values"},
        {"fieldvalue-name.x3d",
         head + "<ProtoDeclare name='P'><ProtoBody><Group/></ProtoBody></ProtoDeclare>\n"
                "<ProtoInstance name='P'>\n<fieldValue value='1'/></ProtoInstance></Scene></X3D>",
         ":5: Field value requires a name"},
        {"fieldvalue-unknown.x3d",
         head + "<ProtoDeclare name='P'><ProtoBody><Group/></ProtoBody></ProtoDeclare>\n"
                "<ProtoInstance name='P'>\n<fieldValue name='nope' value='1'/></ProtoInstance></Scene></X3D>",
         ":5: Unknown field name nope"},
        {"proto-name.x3d", head + "<ProtoDeclare>\n</ProtoDeclare></Scene></X3D>",
         ":3: Error at line 3: ProtoDeclare requires a name"},
        {"instance-name.x3d", head + "<ProtoInstance/>\n</Scene></X3D>",
         ":3: Error at line 3: ProtoInstance requires a name or USE attribute"},
        {"not-xml.x3d", head + "<Group>\n</Scene></X3D>", ":4: XML parse error at line 4: "},
    };
    for (const Case& c : cases) {
        app->lines.clear();
        // The document is loaded from a file rather than as text, so that its messages carry a
        // path to compare with.
        std::string path = Write(c.name, c.xml);
        EXPECT_EQ(File(path), nullptr) << c.name;
        EXPECT_TRUE(app->Mentions(path + c.said)) << c.name << "\n" << app->All();
        ASSERT_FALSE(app->lines.empty());
        // After the path the last message reads like ":4: Done parsing XML with errors." The first
        // colon followed by a blank is at offset 2, and the closing words must begin at that same
        // place, so nothing may stand between the line number and them. The number itself is left
        // open.
        EXPECT_EQ(app->lines.back().substr(path.size()).find(": Done parsing XML with errors."),
                  app->lines.back().substr(path.size()).find(": ")) << c.name << "\n" << app->All();
        for (const std::string& line : app->lines)
            EXPECT_EQ(line.rfind(path + ":", 0), 0u) << c.name << ": " << line;
    }
}

// Unknown attributes, container fields, node types and incomplete ROUTEs
// warn with their line and the load goes on.
TEST_F(XmlReading, WarningsGoOn)
{
    std::string path = Write("warnings.x3d", "<X3D><Scene>\n<Transform bogus='1'>\n<Shape containerField='nowhere'/>\n"
                                             "<Unheard size='1'/>\n<ROUTE fromNode='a' fromField='b' toNode='c'/>\n"
                                             "<Group/></Transform></Scene></X3D>");
    CKvoScene* scene = File(path);
    ASSERT_NE(scene, nullptr) << app->All();
    EXPECT_TRUE(app->Said(path + ":2: Warning: unknown field 'bogus' at line 2; skipping")) << app->All();
    EXPECT_TRUE(app->Said(path + ":3: Warning: unknown container field: nowhere at line 3")) << app->All();
    EXPECT_TRUE(app->Said(path + ":4: Unknown node type 'Unheard' at line 4; skipping")) << app->All();
    EXPECT_TRUE(app->Said(path + ":4: Warning: unknown field 'size' at line 4; skipping")) << app->All();
    EXPECT_TRUE(app->Mentions(path + ":5: Warning: ROUTE at line 5 needs")) << app->All();
    std::string text = DumpScene(scene);
    // The Group must be the first child of the Transform, so neither the Shape with the unknown
    // container nor the unknown element took a place before it.
    EXPECT_NE(text.find("Transform {\n  children [\n    Group { }"), std::string::npos) << text;
    EXPECT_EQ(text.find("Shape"), std::string::npos) << text;
}

// Many more element names than the reader first makes room for, met while
// nodes stay open: the open nodes keep what is known of their names, so
// their end tags match and their fields and children land as without them.
TEST_F(XmlReading, OpenNodesKeepTheirNamesWhileNewNamesComeIn)
{
    // The Transform and the Group stay open while a hundred different unknown names arrive. After
    // that come a Box inside the open Group, a Shape in the open Transform, and a second Transform
    // whose name was first met before all the new ones.
    std::string scene = "<Transform DEF='T' translation='1 2 3'><Group DEF='G'>";
    for (int i = 0; i < 100; ++i)
        scene += "<Unheard" + std::to_string(i) + "/>";
    scene += "<Shape><Box size='4 5 6'/></Shape></Group><Shape/></Transform><Transform scale='7 8 9'/>";
    CKvoScene* loaded = File(Write("names.x3d", X3D(scene)));
    ASSERT_NE(loaded, nullptr) << app->All();
    EXPECT_FALSE(app->Mentions("Unexpected end tag")) << app->All();
    std::string text = DumpScene(loaded);
    // The indentation is part of the match: the Shape must be a child of G, itself a level below
    // the Transform, with the Box and its size inside.
    EXPECT_NE(text.find("DEF G Group {\n      children [\n        Shape {\n          geometry Box {\n"
                        "            size 4 5 6"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("translation 1 2 3"), std::string::npos) << text;
    EXPECT_NE(text.find("scale 7 8 9"), std::string::npos) << text;
}

// DEF, USE and containerField are told by their whole name: a field name
// that begins like one of them is a field (here unknown), and does not name,
// use or place the node.
TEST_F(XmlReading, OnlyTheWholeNamesOfDefUseAndContainerFieldTakeTheirRoles)
{
    // The attributes are a letter short of DEF and USE or a letter past the real names, and c
    // alone is just their beginning. USED holds the name of a real node, so taking it for USE
    // would be noticed.
    std::string path = Write("roles.x3d", "<X3D><Scene>\n<Group DEF='G'>\n"
                                          "<Transform DE='a' DEFS='b' US='c' USED='G' containerFields='d' c='e'/>\n"
                                          "<Group USE='G' containerField='children'/>\n</Group></Scene></X3D>");
    CKvoScene* scene = File(path);
    ASSERT_NE(scene, nullptr) << app->All();
    for (const char* name : {"DE", "DEFS", "US", "USED", "containerFields", "c"})
        EXPECT_TRUE(app->Said(path + ":3: Warning: unknown field '" + name + "' at line 3; skipping")) << app->All();
    // The last Group carries the real USE and containerField. Its message shows that USE itself is
    // still acted on, here refused because G has not been closed yet.
    EXPECT_TRUE(app->Mentions("USE of node 'G' inside its own definition")) << app->All();
    std::string text = DumpScene(scene);
    // An empty Transform without a DEF name means that none of the near names set anything on it.
    EXPECT_NE(text.find("DEF G Group {\n  children [\n    Transform { }"), std::string::npos) << text;
    EXPECT_EQ(text.find("DEF a"), std::string::npos) << text;
    EXPECT_EQ(text.find("DEF b"), std::string::npos) << text;
}

// The script has a url attribute, two CDATA sections and plain text between them, to show which
// one ends up in url. The Group has a CDATA section as well, though it has no url field to take
// it.
TEST_F(XmlReading, CdataBecomesTheUrlOfScriptsAndShaders)
{
    CKvoScene* scene = Text(X3D(
        "<Script DEF='S' url='\"first.js\"'><![CDATA[one]]> ignored text <![CDATA[two]]></Script>"
        "<Shape><Appearance><ComposedShader><ShaderPart DEF='P' url='\"part.glsl\"'/></ComposedShader>"
        "</Appearance></Shape>"
        "<Group><![CDATA[dropped]]></Group>"));
    ASSERT_NE(scene, nullptr) << app->All();
    std::string text = DumpScene(scene);
    // The brackets are part of the match, so url must hold exactly one string: the last section
    // replaces both the attribute and the section before it.
    EXPECT_NE(text.find("url [ \"two\" ]"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    EXPECT_EQ(text.find("ignored"), std::string::npos) << text;

    // The second load puts a declared field next to the CDATA section, so the shader's source has
    // to reach url while the field and the type attribute keep their own values.
    app->lines.clear();
    scene = Text(X3D("<ShaderProgram DEF='SP' type='VERTEX'>"
                     "<field name='scale' type='SFFloat' accessType='inputOutput' value='2'/>"
                     "<![CDATA[void main() { gl_Position = ftransform(); }]]></ShaderProgram>"));
    ASSERT_NE(scene, nullptr) << app->All();
    text = DumpScene(scene);
    EXPECT_NE(text.find("url [ \"void main() { gl_Position = ftransform(); }\" ]"), std::string::npos) << text;
    EXPECT_NE(text.find("inputOutput SFFloat scale 2"), std::string::npos) << text;
    EXPECT_NE(text.find("type \"VERTEX\""), std::string::npos) << text;
}

// An SFNode field declared without a node holds NULL; a Script field's node
// default goes to that field, without a container warning.
TEST_F(XmlReading, NodeFieldDeclarations)
{
    // The classic text spells out NULL for the field none, while the XML one gives that field no
    // child element. Equal dumps show that both mean the same.
    CKvoScene* classic = Text("#X3D V3.0 utf8\nDEF S Script { field SFNode none NULL field SFNode some Group { } "
                              "field MFNode many [ Group { } Transform { } ] }");
    CKvoScene* xml = Text(X3D("<Script DEF='S'><field name='none' type='SFNode' accessType='initializeOnly'/>"
                              "<field name='some' type='SFNode' accessType='initializeOnly'><Group/></field>"
                              "<field name='many' type='MFNode' accessType='initializeOnly'><Group/><Transform/>"
                              "</field></Script>"));
    ASSERT_NE(classic, nullptr) << app->All();
    ASSERT_NE(xml, nullptr) << app->All();
    EXPECT_EQ(DumpScene(xml), DumpScene(classic));
    // A Group inside a field element belongs to the declared field. Looking for a place for it
    // among the Script's own fields would bring up the container warning.
    EXPECT_FALSE(app->Mentions("container")) << app->All();
}

// INCLUDE reads a local file into the scene, relative to the including
// document's folder; URLs, missing files, cycles and deep nesting are refused
// with a warning. The include's lines name the included file, and the outer
// document's lines come after it again.
TEST_F(XmlReading, IncludeReadsLocalFilesOnly)
{
    std::string folder = Path("inc/");
    // The folders must exist before the files below are written into them. A folder of that name
    // left from an earlier run makes mkdir fail and ends the test here.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "sub").c_str(), 0700), 0);
    // The included file lies in sub and names ../leaf.x3d, which is found only if paths are taken
    // from the folder of the file that holds the INCLUDE, not from that of the outermost document.
    Write("inc/sub/part.x3d", "<X3D><head><meta name='inner' content='x'/></head><Scene>\n"
                              "<Transform DEF='Inner' translation='0 1 0' bogus='1'/>\n"
                              "<INCLUDE filename='../leaf.x3d'/></Scene></X3D>");
    Write("inc/leaf.x3d", "<X3D><Scene><Box DEF='Leaf'/></Scene></X3D>");
    Write("inc/self.x3d", "<X3D><Scene><INCLUDE filename='self.x3d'/></Scene></X3D>");
    std::string main = Write("inc/main.x3d", "<X3D><Scene>\n<INCLUDE filename='sub/part.x3d'/>\n"
                                             "<INCLUDE filename='http://example.invalid/far.x3d'/>\n"
                                             "<INCLUDE filename='nowhere.x3d'/>\n<INCLUDE filename='self.x3d'/>\n"
                                             "<Group bogus='2'/></Scene></X3D>");
    CKvoScene* scene = File(main);
    ASSERT_NE(scene, nullptr) << app->All();
    EXPECT_NE(scene->GetNamedNode("Inner"), nullptr);
    EXPECT_NE(scene->GetNamedNode("Leaf"), nullptr);
    CKvoString inner("inner");
    // The nodes of an included document join the scene, but the meta entries of its head do not.
    EXPECT_EQ(scene->GetMetaData(&inner), nullptr);
    EXPECT_TRUE(app->Said(folder + "sub/part.x3d:2: Warning: unknown field 'bogus' at line 2; skipping")) << app->All();
    EXPECT_TRUE(app->Mentions(main + ":3: Warning: INCLUDE of 'http://example.invalid/far.x3d' at line 3 refused"))
        << app->All();
    EXPECT_TRUE(app->Mentions(main + ":4: Warning: cannot read INCLUDE file")) << app->All();
    EXPECT_TRUE(app->Mentions(folder + "self.x3d:1: Warning: INCLUDE of 'self.x3d' at line 1 refused: it includes itself"))
        << app->All();
    // After five lines of includes the message names the outer file again and counts its own
    // lines, not those of the included files.
    EXPECT_TRUE(app->Said(main + ":6: Warning: unknown field 'bogus' at line 6; skipping")) << app->All();

    // A chain deeper than the limit stops including, and still loads.
    for (int i = 0; i < 20; ++i)
        Write("inc/chain" + std::to_string(i) + ".x3d",
              "<X3D><Scene><Group DEF='C" + std::to_string(i) + "'/><INCLUDE filename='chain" + std::to_string(i + 1) +
                  ".x3d'/></Scene></X3D>");
    // Opened directly, chain0 is not an include, so chain1 to chain16 are the sixteen levels
    // allowed. C16 is therefore in the scene and C17 is not. The file that chain19 names is not
    // written, as the reading stops before it.
    app->lines.clear();
    scene = File(folder + "chain0.x3d");
    ASSERT_NE(scene, nullptr) << app->All();
    EXPECT_NE(scene->GetNamedNode("C16"), nullptr);
    EXPECT_EQ(scene->GetNamedNode("C17"), nullptr);
    EXPECT_TRUE(app->Mentions("refused: includes nest deeper than 16")) << app->All();

    // An included document with errors stops the outer one.
    Write("inc/broken.x3d", "<X3D><Scene><Group></Scene></X3D>");
    // The broken file leaves its Group open. Unlike a refused or missing include, which only
    // warns, this must leave the outer document without a scene too.
    app->lines.clear();
    EXPECT_EQ(File(Write("inc/outer.x3d", "<X3D><Scene><INCLUDE filename='broken.x3d'/></Scene></X3D>")), nullptr);
    EXPECT_TRUE(app->Mentions("the INCLUDE file")) << app->All();
    // The files go first, then sub and then its parent, because rmdir removes only an empty
    // folder.
    for (const char* name : {"sub/part.x3d", "leaf.x3d", "self.x3d", "main.x3d", "broken.x3d", "outer.x3d"})
        std::remove((folder + name).c_str());
    for (int i = 0; i < 20; ++i)
        std::remove((folder + "chain" + std::to_string(i) + ".x3d").c_str());
    ::rmdir((folder + "sub").c_str());
    ::rmdir(folder.c_str());
}

// XML is read offline: entities naming files or URLs are not read and no DTD
// is fetched; huge attributes parse.
TEST_F(XmlReading, DocumentsAreReadOffline)
{
    // The file holds three numbers that would make a valid translation, so if the entity were read
    // into the attribute further down, that document would load instead of failing.
    std::string secret = Write("secret.txt", "1 2 3");
    const std::string doctype = "<?xml version='1.0'?>\n<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" "
                                "\"http://www.web3d.org/specifications/x3d-3.0.dtd\" [\n"
                                "<!ENTITY file SYSTEM \"file://" + secret + "\">\n"
                                "<!ENTITY net SYSTEM \"http://example.invalid/x\">\n"
                                "<!ENTITY here '4 5 6'>]>\n";
    // The entity here is defined in the document itself and must expand to 4 5 6. The two external
    // ones stand in element content, where they are passed over and the load goes on.
    CKvoScene* scene = Text(doctype + "<X3D><Scene><Transform DEF='A' translation='&here;'>&file;&net;</Transform>"
                                      "</Scene></X3D>");
    ASSERT_NE(scene, nullptr) << app->All();
    std::string text = DumpScene(scene);
    EXPECT_NE(text.find("translation 4 5 6"), std::string::npos) << text;
    app->lines.clear();
    // XML forbids a reference to an external entity inside an attribute value, so the same entity
    // that was passed over in content is a parse error here and no scene comes back.
    EXPECT_EQ(Text(doctype + "<X3D><Scene><Transform translation='&file;'/></Scene></X3D>"), nullptr);
    EXPECT_TRUE(app->Said("XML parse error at line 6: Attribute references external entity 'file'")) << app->All();

    std::string big;
    // The loop adds nine characters at a time and so ends just past 60 million; the spare room
    // means the string does not have to grow while it is filled.
    big.reserve(62'000'000);
    big = "<X3D><Scene><Shape><IndexedFaceSet coordIndex='";
    while (big.size() < 60'000'000)
        big += "0 1 2 -1 ";
    big += "'/></Shape></Scene></X3D>";
    app->lines.clear();
    // Just the load is checked. The attribute holds over six million triangles, each ended by -1.
    EXPECT_NE(Text(big), nullptr) << app->All();
}

// Gzip worlds, files told XML by their content, and texts beginning with '<'
// all come to the XML reader; names and strings pass as UTF-8.
TEST_F(XmlReading, EveryWayToAnXmlWorld)
{
    const std::string world = X3D("<Transform DEF='Größe'><WorldInfo title='日本語'/></Transform>");
    std::string gz = WriteGzip("packed.x3d.gz", world);
    // The same world under a plain name, packed with gzip, without an extension, and with an
    // extension other than x3d.
    for (const std::string& path : {Write("plain.x3d", world), gz, Write("noext", world), Write("other.xml", world)}) {
        CKvoScene* scene = File(path);
        ASSERT_NE(scene, nullptr) << path << "\n" << app->All();
        EXPECT_NE(scene->GetNamedNode("Größe"), nullptr) << path;
        EXPECT_EQ(scene->GetEncoding(), eKvoEncodingXML) << path;
    }
    // XML allows nothing in front of its declaration, not even blanks, yet this text with two
    // blanks and a line break ahead of it is expected to load.
    CKvoScene* scene = Text("  \n" + world);
    ASSERT_NE(scene, nullptr) << app->All();
    std::string text = DumpScene(scene);
    EXPECT_NE(text.find("DEF Größe Transform"), std::string::npos) << text;
}
