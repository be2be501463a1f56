// The generic node writer (PROTO and EXTERNPROTO declarations, Scripts,
// PROTO instances, nodes kept by type name) and the end of a scope (ROUTEs,
// the start-up TimeSensor, EXPORT statements), in the three encodings.
#include <fstream>

#include "export_fixture.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/sensors_animation.h"
#include "xml_validation.h"

namespace {

const char* const kBehaviourWorld =
    "#X3D V3.0 utf8\nPROFILE Immersive\n"
    "EXTERNPROTO Far [ ] \"far.wrl#Far\"\n"
    "EXTERNPROTO Near [ field SFFloat size ] [ \"near.wrl#Near\" \"urn:near\" ]\n"
    "PROTO Thing [ field SFColor tint 1 0 0 field SFNode inner NULL field MFString words [ \"a\" \"b\" ]\n"
    "              eventIn SFTime go ] {\n"
    "  DEF Body Transform { children [\n"
    "    Shape { appearance Appearance { material Material { diffuseColor IS tint } } geometry Box { } }\n"
    "    DEF Clock TimeSensor { startTime IS go }\n"
    "    DEF Path PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0 1 1 1 ] }\n"
    "  ] }\n"
    "  ROUTE Clock.fraction_changed TO Path.set_fraction\n"
    "  ROUTE Path.value_changed TO Body.set_translation\n"
    "}\n"
    "DEF One Thing { tint 0 1 0 words [ \"x\" ] inner Transform { } }\n"
    "DEF Runner Script {\n"
    "  eventIn SFTime go\n"
    "  field SFNode target USE One\n"
    "  eventOut SFString said\n"
    "  url \"javascript: function go(v) { said = \\\"don't\\\"; var s = ']]>'; }\"\n"
    "}\n"
    "DEF Touch TouchSensor { }\n"
    "DEF Lines Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } coordIndex [ 0 1 ] } }\n"
    "ROUTE Touch.touchTime TO Runner.go\n"
    "ROUTE Runner.said TO Runner.go\n";

// The text with each line's indentation taken off and without the lines
// that name the default children container: what is checked of the XML
// export does not depend on how deep the import placed the nodes.
std::string Flat(const std::string& text) {
  std::string flat;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(' ', at);
    if (first > end) first = end;
    const std::string line = text.substr(first, end - first);
    if (line != "containerField='children'" && line != "containerField='children'>") flat += line + "\n";
    else if (line.back() == '>') flat.insert(flat.size() - 1, ">");
    at = end + 1;
  }
  return flat;
}

class GenericExportTest : public ExportTest {
 protected:
  void Import(const std::string& text, const char* name = "world.x3dv") {
    const std::string source = Path(name);
    std::ofstream(source, std::ios::binary) << text;
    const bool xml = source.ends_with(".x3d");
    ASSERT_NE(xml ? doc_.ImportWeb3DFile(source.c_str(), nullptr, nullptr, 4, nullptr)
                  : doc_.ImportVrmlFile(source.c_str(), nullptr, nullptr, 4, nullptr),
              nullptr);
  }
};

// The classic forms: declarations with their interfaces (an EXTERNPROTO
// field without a value, one without fields), the body with its ROUTEs, an
// instance's values, a Script whose source keeps its quotes and apostrophes.
TEST_F(GenericExportTest, ClassicExportKeepsProtosScriptsAndRoutes) {
  Import(kBehaviourWorld);
  const std::string text = Export(kClassicBody, "out.x3dv");
  for (const char* expected :
       {"EXTERNPROTO Far [\n", "\"far.wrl#Far\"\n", "EXTERNPROTO Near [\n field SFFloat size\n]\n",
        "[\"near.wrl#Near\"\n", "PROTO Thing [\n field SFColor tint 1 0 0\n", " field SFNode inner NULL\n",
        " field MFString words [ \"a\" \"b\" ]\n", " eventIn SFTime go\n", "diffuseColor IS tint",
        "DEF Clock TimeSensor {", "startTime IS go", "ROUTE Clock.fraction_changed TO Path.set_fraction\n",
        "ROUTE Path.value_changed TO Body.set_translation\n", "DEF One Thing {", "tint 0 1 0", "words [ \"x\" ]",
        "inner Transform {", "DEF Runner Script {", " eventIn SFTime go\n", " field SFNode target\n",
        " eventOut SFString said\n", "said = \\\"don't\\\"", "ROUTE Touch.touchTime TO Runner.go\n",
        "ROUTE Runner.said TO Runner.go\n", "IndexedLineSet {"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The ROUTEs of the body stand inside it, before its closing brace.
  EXPECT_LT(text.find("ROUTE Path.value_changed"), text.find("DEF One Thing"));
  EXPECT_EQ(text.find("Warning"), std::string::npos);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // Read back, the classic export writes the same text again.
  CVrmlDoc again;
  again.OnNewDocument();
  again.m_Export.m_bCompress = 0;
  ASSERT_NE(again.ImportVrmlFile(Path("out.x3dv").c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  ASSERT_TRUE(again.ExportScene(Path("again.x3dv").c_str(), kClassicBody, nullptr));
  EXPECT_EQ(Read(Path("again.x3dv")), text);
}

// The XML forms: elements for the PROTO parts, an EXTERNPROTO field without
// a value, an SFNode field's node as a child without containerField, the
// instance as ProtoInstance with fieldValues, the source as CDATA split at
// "]]>", ROUTE elements; and the file is valid.
TEST_F(GenericExportTest, XmlExportMirrorsTheGenericTreeAndIsValid) {
  Import(kBehaviourWorld);
  const std::string text = Flat(Export(0x20 | 0x80 | 0x01 | 0x02, "out.x3d"));
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << text;
  for (const char* expected :
       {"<ExternProtoDeclare\nname='Far'\nurl='\"far.wrl#Far\"'>",
        "<field name='size' accessType='initializeOnly' type='SFFloat'/>", "<ProtoDeclare\nname='Thing'>",
        "<field name='tint' accessType='initializeOnly' type='SFColor' value='1 0 0'/>",
        "<field name='inner' accessType='initializeOnly' type='SFNode'/>",
        "<connect nodeField='startTime' protoField='go'/>",
        "<ROUTE fromNode='Path' fromField='value_changed' toNode='Body' toField='set_translation'/>\n</ProtoBody>",
        "<ProtoInstance DEF='One'\nname='Thing'>", "<fieldValue\nname='tint'\nvalue='0 1 0'/>",
        "<fieldValue\nname='inner'>\n<Transform/>", "<Script DEF='Runner'",
        "<field name='target' accessType='initializeOnly' type='SFNode'>\n<ProtoInstance USE='One'/>",
        "<![CDATA[javascript: function go(v) { said = \"don't\"; var s = ']]]]><![CDATA[>'; }",
        "<ROUTE fromNode='Touch' fromField='touchTime' toNode='Runner' toField='go'/>", "<IndexedLineSet"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("containerField='value'"), std::string::npos) << text;
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A Script source with a double-quoted string that holds an apostrophe
// keeps both through the classic encodings.
TEST_F(GenericExportTest, ScriptSourceQuotesSurviveTheClassicRoundTrip) {
  Import(kBehaviourWorld);
  Export(kVrml97Body, "out.wrl");
  CVrmlDoc again;
  again.OnNewDocument();
  ASSERT_NE(again.ImportVrmlFile(Path("out.wrl").c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  CObList scripts;
  again.FindGenericNodes("Script", scripts);
  ASSERT_EQ(scripts.GetCount(), 1);
  const CString& source = static_cast<CNode__*>(scripts.GetHead())->AsGenericNode()->GetText();
  EXPECT_NE(source.Find("said = \"don't\"; var s = ']]>';"), -1) << source.GetString();
}

// A classic world that reads back as it was written: a USE in a node field
// that the catalogue does not know (X3D 4's normalTexture) keeps its field
// name, and a Switch's VRML97 choice holds its nodes as X3D's children, so
// the second import writes no carrier that the first left out.
TEST_F(GenericExportTest, ClassicExportOfUnknownFieldsAndChoicesReadsBackTheSame) {
  Import("#VRML V2.0 utf8\n"
         "PROTO Row [ field SFNode look NULL ] { Shape { appearance IS look geometry Box { } } }\n"
         "Row { look Appearance { material Material { normalTexture DEF N ImageTexture { url \"n.png\" } } } }\n"
         "Row { look Appearance { material Material { normalTexture USE N } } }\n"
         "DEF Sw Switch { whichChoice 0 choice [\n"
         "  Shape { geometry PointSet { coord Coordinate { point [ 0 0 0, 1 1 1 ] } } } ] }\n",
         "world.wrl");
  const std::string text = Export(kVrml97Body, "out.wrl");
  EXPECT_NE(text.find("normalTexture USE N\n"), std::string::npos) << text;
  CVrmlDoc again;
  again.OnNewDocument();
  again.m_Export.m_bCompress = 0;
  ASSERT_NE(again.ImportVrmlFile(Path("out.wrl").c_str(), nullptr, nullptr, 4, nullptr), nullptr);
  ASSERT_TRUE(again.ExportScene(Path("again.wrl").c_str(), kVrml97Body, nullptr));
  EXPECT_EQ(Read(Path("again.wrl")), text);
}

// A Script whose inline source names its language and has no braces (a
// CastleScript) keeps its source through the classic reader and writers.
TEST_F(GenericExportTest, InlineSourceWithoutBracesIsKept) {
  Import("#X3D V3.0 utf8\nPROFILE Immersive\n"
         "DEF S Script { inputOnly SFTime go url \"castlescript:\nfunction go(value, timestamp)\n  x := 1\n\" }\n");
  const std::string xml = Export(0x20 | 0x80 | 0x01 | 0x02, "out.x3d");
  EXPECT_NE(xml.find("<![CDATA[castlescript:\nfunction go(value, timestamp)"), std::string::npos) << xml;
  const std::string classic = Export(kClassicBody, "out.x3dv");
  EXPECT_NE(classic.find("url [ \"castlescript:\nfunction go(value, timestamp)"), std::string::npos) << classic;
}

// Direct cases: a PROTO without a body writes nothing in the classic
// encodings; an "xml:" field is not written; the second node of a written
// DEF name is a USE; the PROTO-instance elements option names the element
// after the PROTO.
TEST(GenericNodeWriter, EdgeCasesOfTheGenericTree) {
  {
    CGenericNode declaration("ProtoDeclare");
    declaration.AppendField("SFString", "name", "Empty");
    auto* iface = new CGenericNode("ProtoInterface");
    declaration.AddChildNode(iface);
    MemoryWriter w(false);
    w->m_nProtoPass = 1;
    declaration.Write(&w.Get());
    EXPECT_EQ(w.Text(), "");
  }
  {
    CGenericNode node("TimeSensor");
    node.AppendField("SFString", "xml:lang", "en");
    node.AppendField("SFString", "xml:", "kept");
    node.AppendField("SFTime", "cycleInterval", "2");
    MemoryWriter w(false);
    w->PushDefScope();
    node.Write(&w.Get());
    std::string text = w.Text();
    EXPECT_EQ(text.find("xml:lang"), std::string::npos) << text;
    EXPECT_NE(text.find("xml: \"kept\""), std::string::npos) << text;
    EXPECT_NE(text.find("cycleInterval 2"), std::string::npos) << text;
  }
  for (bool xml : {true, false}) {
    CGenericNode first("TimeSensor"), second("TimeSensor");
    first.m_strDefName = second.m_strDefName = "Clock";
    MemoryWriter w(xml);
    w->PushDefScope();
    first.Write(&w.Get());
    second.Write(&w.Get());
    std::string text = w.Text();
    EXPECT_NE(text.find(xml ? "<TimeSensor USE='Clock'/>" : "USE Clock"), std::string::npos) << text;
    EXPECT_EQ(text.find("DEF"), text.rfind("DEF")) << text;
  }
  {
    CGenericNode instance("ProtoInstance");
    instance.AppendField("SFString", "name", "Thing");
    MemoryWriter w(true);
    w->PushDefScope();
    w->m_nProtoInstanceElements = 1;
    instance.Write(&w.Get());
    std::string text = w.Text();
    EXPECT_EQ(text.rfind("<Thing", 0), 0u) << text;
    EXPECT_EQ(text.find("name="), std::string::npos) << text;
  }
}

// Classic declaration values: strings are quoted once, lists bracketed,
// and an empty list stays empty rather than one empty string.
TEST(GenericNodeWriter, ClassicFieldValues) {
  const struct {
    const char* value;
    const char* type;
    const char* written;
  } cases[] = {
      {"", "MFString", "[ ]"},    {" ", "MFNode", "[ ]"},         {"\"x\"", "MFString", "[ \"x\" ]"},
      {"a", "SFString", "\"a\""}, {"1 2", "MFFloat", "[ 1 2 ]"}, {"0 1 0", "SFVec3f", "0 1 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatClassicFieldValue(c.value, c.type), CString(c.written)) << c.value << " " << c.type;
}

// The start-up TimeSensor: one animation that starts at load gives it and
// two ROUTEs; without one there is none.
TEST(ScopeTail, StartUpTimeSensorOnlyForWhatStartsAtLoad) {
  for (bool autoStart : {true, false}) {
    CTProc animation;
    animation.m_strDefName = "A";
    animation.m_bAutoStart = autoStart;
    MemoryWriter w(false);
    w->PushDefScope();
    w->m_BehaviourNodes.AddTail(&animation);
    w->WriteScopeTail(nullptr);
    w->m_BehaviourNodes.RemoveAll();
    std::string text = w.Text();
    if (!autoStart) {
      EXPECT_EQ(text.find("tovin_init"), std::string::npos) << text;
      continue;
    }
    EXPECT_NE(text.find("DEF tovin_init TimeSensor {\n cycleInterval 0.100\n loop TRUE\n}\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ROUTE tovin_init.cycleTime TO A.startTime\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ROUTE tovin_init.cycleTime TO tovin_init.stopTime\n"), std::string::npos) << text;
    int routes = 0;
    for (size_t at = text.find("ROUTE"); at != std::string::npos; at = text.find("ROUTE", at + 1)) ++routes;
    EXPECT_EQ(routes, 2) << text;
  }
}

// EXPORT statements: a marked scene node gets one, with its alias; a
// marked node inside a PROTO declaration gets none.
TEST_F(GenericExportTest, ExportStatementsOnlyForSceneNodes) {
  Import("#X3D V3.0 utf8\nPROFILE Immersive\n"
         "PROTO P [ ] { DEF Inner Transform { } EXPORT Inner }\n"
         "DEF Mover Transform { children [ Shape { geometry Box { } } ] }\n"
         "EXPORT Mover AS Moved\n");
  const std::string classic = Export(kClassicBody, "out.x3dv");
  EXPECT_NE(classic.find("EXPORT Mover AS Moved\n"), std::string::npos) << classic;
  EXPECT_EQ(classic.find("EXPORT Inner"), std::string::npos) << classic;
  const std::string xml = Export(0x20 | 0x80 | 0x01 | 0x02, "out.x3d");
  EXPECT_NE(xml.find("<EXPORT localDEF='Mover' AS='Moved'/>"), std::string::npos) << xml;
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << xml;
}

// A ROUTE from a node that an IMPORT names: the classic encodings write it
// after the IMPORT; XML, whose ROUTE ends are IDs of the file, leaves it out
// with a warning and stays valid.
TEST_F(GenericExportTest, RouteFromAnImportedNode) {
  Import("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile='Immersive' version='3.0'><Scene>"
         "<Inline DEF='Room' url='\"room.x3d\"'/>"
         "<IMPORT inlineDEF='Room' importedDEF='Switch' AS='Touch'/>"
         "<TimeSensor DEF='Clock'/>"
         "<ROUTE fromNode='Touch' fromField='touchTime' toNode='Clock' toField='startTime'/>"
         "</Scene></X3D>",
         "world.x3d");
  const std::string classic = Export(kClassicBody, "out.x3dv");
  const size_t import = classic.find("IMPORT Room.Switch AS Touch\n");
  ASSERT_NE(import, std::string::npos) << classic;
  const size_t route = classic.find("ROUTE Touch.touchTime TO Clock.startTime\n");
  EXPECT_NE(route, std::string::npos) << classic;
  EXPECT_GT(route, import) << classic;
  const std::string xml = Export(0x20 | 0x80 | 0x01 | 0x02, "out.x3d");
  EXPECT_NE(xml.find("<IMPORT inlineDEF='Room' importedDEF='Switch' AS='Touch'/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<ROUTE"), std::string::npos) << xml;
  EXPECT_EQ(ValidationProblem(Path("out.x3d")), "") << xml;
}

}  // namespace
