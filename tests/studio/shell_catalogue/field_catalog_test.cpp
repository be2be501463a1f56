// The node and field catalogue read from the DTD and the node/field list,
// and the header text of exported X3D XML files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "studio/scene/generic_node.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Checks the field catalogue that the application object builds from two text files below its
// install folder, stf/x3d-3.0.dtd and stf/NodeFieldList.txt. A test writes these files into a
// scratch folder, or points the install folder at the studio's own resources, and then asks for a
// key; the first question makes the application read the files. Since a filled catalogue is kept,
// files must be in place before the first lookup, and the maps are emptied around each test. The
// last test leaves the catalogue alone and covers the header text of XML exports.
class FieldCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    std::filesystem::create_directories(folder / "stf");
    app.m_installDir = (folder.path() + "/").c_str();
    // The application object may still hold the maps of an earlier test. A filled catalogue is not
    // read again, so without this the files written by the test would have no effect.
    Reset();
  }
  void TearDown() override {
    Reset();
    app.m_installDir.Empty();
  }
  // The three maps go together: field names by node, types by key and defaults. Emptying only some
  // of them would mix entries of two tests.
  void Reset() {
    app.m_nodeFields.DeleteLists();
    app.m_fieldTypes.RemoveAll();
    app.m_fieldDefaults.RemoveAll();
  }
  // The key is "Node:field". The placeholder text keeps a missing key apart from a key whose value
  // is empty.
  std::string Type(const char* key) {
    CString value;
    return app.GetFieldCatalog()->Lookup(key, value) ? std::string(value.GetString()) : std::string("<none>");
  }
  std::string Fields(const char* node) {
    CMapStringToOb* nodes = nullptr;
    app.GetFieldCatalog(&nodes);
    CObject* list = nullptr;
    if (!nodes->Lookup(node, list)) return "<none>";
    std::string names;
    // The map hands out plain CObject pointers; the cast relies on every value in it being a
    // CStringList.
    auto* strings = static_cast<CStringList*>(list);
    for (POSITION pos = strings->GetHeadPosition(); pos;) names += std::string(strings->GetNext(pos)) + " ";
    return names;
  }
  ScratchFolder folder;
  CStudioApp& app = TestApp();
};

// The second ATTLIST names no element, so its lines still count for Box. Its size line repeats a
// field with another type, and the name must nevertheless show up only once in the node's field
// list.
const char kDtd[] =
    "<!ENTITY % SFVec3f \"CDATA\">\n"
    "<!ATTLIST Box\n"
    "\tsize  %SFVec3f; \"2 2 2\"\n"
    "\tsolid %SFBool;  \"true\"\n"
    "\tcenter\t%SFVec3f; \"0 0 0\"\n"
    "\tstyle %styleValues; \"PLAIN\"\n"
    "\tfamily %MultiNames; \"SERIF\"\n"
    "\tDEF ID #IMPLIED\n"
    "\tUSE IDREF #IMPLIED>\n"
    "<!ATTLIST\n"  // an empty rest keeps the element
    "\ton %SFBool; \"true\"\n"
    "\txml:lang %SFString; #IMPLIED\n"
    "\tbroken %SFFloat \"1\"\n"
    "\tsize %SFVec2f; \"9 9\"\n"
    "<!ATTLIST Caf\xc3\xa9\n"
    "\tlab\xc3\xa9l %SFString; \"\"\n";

// The three blocks end in different ways: with a brace and EndNode, with EndNode alone, and with
// the end of the text. The size_changed record has no default line but is still complete enough to
// count; typeless has no type and is dropped.
const char kList[] =
    "Node: Box   \n"
    "{\n"
    " FIELDNAME: metadata\n FIELDTYPE: SFNode\n FIELDIO  : IN_OUT\n FIELDDEF : \n FIELDRANG:\n"
    " FIELDNAME: size\n FIELDTYPE: SFVec3f\n FIELDIO  : NONE\n FIELDDEF : 2 2 2\n FIELDRANG: (0,inf)\n"
    " FIELDNAME: set_size\n FIELDTYPE: SFVec3f\n FIELDIO  : IN\n FIELDDEF : \n FIELDRANG:\n"
    " FIELDNAME: size_changed\n FIELDTYPE: SFVec3f\n FIELDIO  : OUT\n FIELDRANG:\n"
    " FIELDNAME: odd\n FIELDTYPE: SFInt32\n FIELDIO  : SOMETIMES\n FIELDDEF : 7\n FIELDRANG:\n"
    " FIELDNAME: containerField\n FIELDTYPE: SFString\n FIELDIO  : NONE\n FIELDDEF : geometry\n FIELDRANG:\n"
    " FIELDNAME: typeless\n FIELDIO  : NONE\n FIELDRANG:\n"
    "}\n"
    "EndNode\n"
    "Node: X3DGroupingNode\n"
    "{\n"
    " FIELDNAME: children\n FIELDTYPE: MFNode\n FIELDIO  : IN_OUT\n FIELDDEF : \n FIELDRANG:\n"
    "EndNode\n"
    "Node: Sphere\n"
    "{\n"
    " FIELDNAME: radius\n FIELDTYPE: SFFloat\n FIELDIO  : NONE\n FIELDDEF : 1\n FIELDRANG:\n";  // no EndNode

TEST_F(FieldCatalogTest, DtdAndNodeListMergeIntoTheThreeMaps) {
  WriteTextFile(folder / "stf/x3d-3.0.dtd", kDtd);
  WriteTextFile(folder / "stf/NodeFieldList.txt", kList);
  // One name per field, in file order; the list adds its new fields after the
  // DTD's, but not containerField, metadata or incomplete records.
  EXPECT_EQ(Fields("Box"), "size solid center style family set_size size_changed odd ");
  // A type stands alone when only the DTD knows the field. A field from the list gets a colon and
  // an access code: NONE gives 0, IN gives 1 and OUT gives 2, and the unknown word SOMETIMES falls
  // to 3.
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {
      {"Box:size", "SFVec3f:0"},       // the list's entry replaces the DTD's
      {"Box:solid", "SFBool"},         // DTD only: no access code
      {"Box:center", "SFVec3f"},       // tab separated
      {"Box:style", "SFString"},       // neither SF nor MF
      {"Box:family", "MFString"},      // "Mu..." entity
      {"Box:on", "<none>"},            // names shorter than 3
      {"Box:xml:lang", "<none>"},
      {"Box:broken", "<none>"},        // no ';' after the entity name
      {"Box:DEF", "<none>"},           // no entity reference
      {"Box:set_size", "SFVec3f:1"},
      {"Box:size_changed", "SFVec3f:2"},
      {"Box:odd", "SFInt32:3"},        // unknown access text
      {"Box:containerField", "SFString:0"},
      {"Box:metadata", "<none>"},
      {"Box:typeless", "<none>"},
      {"X3DGroupingNode:children", "<none>"},
      {"Sphere:radius", "SFFloat:0"},  // a block ended by the end of the file
      {"Caf\xc3\xa9:lab\xc3\xa9l", "SFString"},  // UTF-8 bytes are name characters
  };
  for (const Case& c : cases) EXPECT_EQ(Type(c.key), c.type) << c.key;
  // The node is missing from the map altogether; an empty list would have given an empty string
  // here.
  EXPECT_EQ(Fields("X3DGroupingNode"), "<none>");
  EXPECT_STREQ(app.GetFieldDefault("Box", "size"), "2 2 2");
  EXPECT_STREQ(app.GetFieldDefault("Box", "containerField"), "geometry");
  EXPECT_STREQ(app.GetFieldDefault("Box", "set_size"), "");  // " FIELDDEF :" with nothing after it
  EXPECT_STREQ(app.GetFieldDefault("Sphere", "radius"), "1");
  // An unknown field gives the same empty string as a known field without a default, so callers
  // cannot tell the two apart by this call.
  EXPECT_STREQ(app.GetFieldDefault("Box", "nothing"), "");
}

TEST_F(FieldCatalogTest, MissingFilesLeaveItEmptyAndItIsTriedAgain) {
  // Neither file exists yet. The empty result must not count as built, or the lookup after the
  // write below would find nothing.
  EXPECT_TRUE(app.GetFieldCatalog()->IsEmpty());
  WriteTextFile(folder / "stf/NodeFieldList.txt", kList);
  // Only the list has been written, so one of the two files is enough to fill the catalogue.
  EXPECT_EQ(Type("Box:size"), "SFVec3f:0");
  // Once built it is kept, even when the files change.
  WriteTextFile(folder / "stf/NodeFieldList.txt", "Node: Cone\n{\n FIELDNAME: height\n FIELDTYPE: SFFloat\n"
                                                  " FIELDIO  : NONE\n FIELDRANG:\nEndNode\n");
  // Cone stands only in the replaced file; finding it would mean that the files had been read a
  // second time.
  EXPECT_EQ(Type("Cone:height"), "<none>");
}

TEST_F(FieldCatalogTest, LongLinesAndBinaryBytesDoNotBreakTheReader) {
  std::string dtd = "<!ATTLIST Box\n  " + std::string(1000, 'x') + " %SFVec3f; \"1\"\n";
  for (int i = 0; i < 20; ++i) dtd += "\x01\x02\xff\xfe %SFInt32; ;;;\n";
  // This line comes after the overlong and the binary ones, and must still be credited to the Box
  // element opened at the top.
  dtd += "  size %SFVec3f; \"2 2 2\"\n";
  WriteTextFile(folder / "stf/x3d-3.0.dtd", dtd);
  // This list has a node name of 600 letters and no field record. It therefore adds no access
  // code, and the type expected below is the bare one from the DTD.
  std::string list = "Node: " + std::string(600, 'N') + "\n" + std::string(2000, ' ') + "\n";
  WriteTextFile(folder / "stf/NodeFieldList.txt", list);
  EXPECT_EQ(Type("Box:size"), "SFVec3f");
}

// The files of the installation describe the X3D nodes the studio reads and writes.
TEST_F(FieldCatalogTest, ShippedFilesDescribeTheX3DNodes) {
  // SetUp has emptied the maps, so the first lookup below reads from here and not from the scratch
  // folder.
  app.m_installDir = ZORV_SOURCE_DIR "/studio/res/";
  struct Case {
    const char* key;
    const char* type;
    const char* value;
  } cases[] = {
      {"Box:size", "SFVec3f:0", "2 2 2"},
      {"Box:containerField", "SFString:0", "geometry"},
      {"Sphere:radius", "SFFloat:0", "1"},
      {"Transform:children", "MFNode:3", ""},
      {"Transform:addChildren", "MFNode:1", ""},
      {"Transform:translation", "SFVec3f:3", "0 0 0"},
      {"Shape:geometry", "SFNode:3", ""},
      {"Material:diffuseColor", "SFColor:3", "0.8 0.8 0.8"},
      {"TimeSensor:fraction_changed", "SFFloat:2", ""},
      {"TimeSensor:loop", "SFBool:3", "false"},
      {"PositionInterpolator:set_fraction", "SFFloat:1", ""},
      {"IndexedFaceSet:coordIndex", "MFInt32:0", ""},
      {"ImageTexture:url", "MFString:3", ""},
      {"Fog:fogType", "SFString:3", "LINEAR"},
      {"Viewpoint:set_bind", "SFBool:1", ""},
      {"HAnimJoint:center", "SFVec3f:3", "0 0 0"},
      {"NurbsPatchSurface:uOrder", "SFInt32:0", "3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Type(c.key), c.type) << c.key;
    const CString key(c.key);
    // For "Box:size" the colon is at 3: Left(3) gives the node "Box" and Mid(4) the field "size".
    const int colon = key.Find(':');
    EXPECT_STREQ(app.GetFieldDefault(key.Left(colon), key.Mid(colon + 1)), c.value) << c.key;
  }
  CMapStringToOb* nodes = nullptr;
  app.GetFieldCatalog(&nodes);
  EXPECT_GT(nodes->GetCount(), 120);
  // The containerField entry has a type and a default in the table above, yet it must stay out of
  // the list of names.
  EXPECT_EQ(Fields("Box"), "size solid ");
}

// A generic node's new node-valued field takes its kind from the catalogue.
TEST_F(FieldCatalogTest, GenericChildrenGoIntoTheCataloguesFieldKind) {
  app.m_installDir = ZORV_SOURCE_DIR "/studio/res/";
  auto addChildren = [](CGenericNode& parent, const char* containerField, int count) {
    for (int i = 0; i < count; ++i) {
      auto* child = new CGenericNode("Shape");
      child->m_strContainerField = containerField;
      parent.AddChildNode(child);
    }
  };
  // Catalogued node lists, and a PROTO body, which the catalogue leaves out.
  for (const char* type : {"Group", "ProtoBody"}) {
    // Both parents are given children that name no container field, so the parent has to pick
    // "children" by itself.
    CGenericNode parent(type);
    addChildren(parent, "", 3);
    ASSERT_EQ(parent.m_Fields.GetCount(), 1) << type;
    auto* field = static_cast<CField*>(parent.m_Fields.GetHead());
    // Kind 12 is the field that holds an array of nodes, which the cast below depends on. One
    // field with three nodes shows that later children join the first.
    EXPECT_EQ(field->m_nKind, 12) << type;
    EXPECT_STREQ(field->m_strName.GetString(), "children");
    EXPECT_EQ(static_cast<CNodeArrayField*>(field)->m_Nodes.GetSize(), 3) << type;
  }
  CGenericNode humanoid("HAnimHumanoid");
  addChildren(humanoid, "joints", 2);
  EXPECT_EQ(humanoid.m_Fields.GetCount(), 1);
  EXPECT_EQ(humanoid.FindField("joints")->m_nKind, 12);

  // A single-valued field still takes one node.
  CGenericNode shape("Shape");
  addChildren(shape, "geometry", 1);
  CField* geometry = shape.FindField("geometry");
  ASSERT_NE(geometry, nullptr);
  // The catalogue lists Shape:geometry as SFNode, so the field is of kind 6 and holds a single
  // node pointer.
  EXPECT_EQ(geometry->m_nKind, 6);
  EXPECT_NE(static_cast<CNodeField*>(geometry)->m_pNode, nullptr);
}

TEST_F(FieldCatalogTest, HeaderComesFromTheSettingOrIsTheBuiltInOne) {
  const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const char* doctype =
      "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.0//EN\" \"http://www.web3d.org/specifications/x3d-3.0.dtd\">";
  // No setting is stored yet, so the built-in text comes back. The first argument picks CR LF or a
  // bare LF between the lines; no line end follows the last one.
  EXPECT_EQ(std::string(app.GetX3DHeader(TRUE, FALSE)), std::string(declaration) + "\r\n" + doctype);
  EXPECT_EQ(std::string(app.GetX3DHeader(FALSE, FALSE)), std::string(declaration) + "\n" + doctype);
  // The blanks in front and the empty lines at the end are trimmed, and the line end inside is
  // rewritten to suit the first argument.
  app.SetSettingText("Config", "x3dheader", "  <?xml version=\"1.0\"?>\n<!-- mine -->\n\n");
  EXPECT_STREQ(app.GetX3DHeader(TRUE, FALSE), "<?xml version=\"1.0\"?>\r\n<!-- mine -->");
  EXPECT_STREQ(app.GetX3DHeader(FALSE, FALSE), "<?xml version=\"1.0\"?>\n<!-- mine -->");
  // The second argument asks for the built-in header even though a setting is now stored.
  EXPECT_EQ(std::string(app.GetX3DHeader(FALSE, TRUE)), std::string(declaration) + "\n" + doctype);
}

}  // namespace
