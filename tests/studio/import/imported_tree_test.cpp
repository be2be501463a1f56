// The normalisation of an imported tree into the studio's carrier form: the
// shapes of groups and Transforms it makes, the references it converts and
// redirects, what it deletes, its failures, and, end to end through both
// importers and every export, the file's Groups with their DEF names and
// the place of every Shape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/imported_tree.h"
#include "studio/import/text_cursor.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/import/import_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMade = 8u, kKeep = 4u;

CGroup* G(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }
CNode__* At(CGroup* group, int index) { return group ? ListGetAtIndex(group->m_Children, index) : nullptr; }

// The index-th child of the group when it is a carrier made by the pass
// (a Transform marked as made whose only child is its linked node).
CNode__* Carried(CGroup* group, int index) {
  CGroup* carrier = G(At(group, index));
  if (!carrier || carrier->m_nSubtype != kGroupTransform || !(carrier->m_nOptions & kMade) ||
      carrier->m_Children.GetCount() != 1 || carrier->m_pLinkedNode != carrier->m_Children.GetHead())
    return nullptr;
  return carrier->m_pLinkedNode;
}

CGroup* FindDef(CGroup* group, const char* name) {
  if (!group) return nullptr;
  if (group->m_strDefName == name) return group;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    if (CGroup* found = FindDef(G(static_cast<CNode__*>(group->m_Children.GetNext(pos))), name)) return found;
  return nullptr;
}

std::string Failure(const std::function<void()>& step) {
  try {
    step();
  } catch (const CImportError& error) {
    return error.m_strMessage.GetString();
  }
  return "";
}

TEST(ImportedTree, ClassicGroupsAndTransformsTakeTheCarrierForm) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#VRML V2.0 utf8\n"
                             "DEF Two Group { children [ Shape { geometry Box { } } Shape { geometry Sphere { } } ] }\n"
                             "DEF One Transform { children Shape { geometry Box { } } }\n"
                             "DEF Three Transform { children [ Shape { geometry Box { } } Shape { geometry Cone { } }\n"
                             "  Shape { geometry Sphere { } } ] }\n"
                             "DEF Outer Transform { children DEF Inner Transform { children [ Shape { geometry Box { } }\n"
                             "  Shape { geometry Box { } } ] } }\n"
                             "DEF T Transform { translation 1 0 0 children [ Shape { geometry Box { } } Shape { geometry Box { } } ] }\n"
                             "Transform { children USE T }\n"
                             "DEF Arm Transform { children Group { children [ Shape { geometry Box { } } ] } }\n");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  CGroup* root = run.group;
  // The import group itself is the driver's: neither placed nor kept.
  EXPECT_EQ(root->m_nOptions & (kMade | kKeep), 0u);

  // A Group with two Shapes: each Shape in a carrier of its own.
  CGroup* two = G(Carried(root, 0));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(std::string(two->m_strDefName), "Two");
  EXPECT_EQ(two->m_nOptions & (kMade | kKeep), kKeep);
  ASSERT_EQ(two->m_Children.GetCount(), 2);
  for (int i = 0; i < 2; ++i) ASSERT_NE(Carried(two, i) ? Carried(two, i)->AsShape() : nullptr, nullptr) << i;

  // A Transform with one Shape carries it; nothing comes between.
  CGroup* one = G(At(root, 1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(std::string(one->m_strDefName), "One");
  ASSERT_EQ(one->m_Children.GetCount(), 1);
  ASSERT_NE(one->m_pLinkedNode, nullptr);
  EXPECT_EQ(one->m_pLinkedNode, one->m_Children.GetHead());
  EXPECT_NE(one->m_pLinkedNode->AsShape(), nullptr);
  EXPECT_EQ(one->m_nOptions & kKeep, kKeep);

  // Three children: an inner group holds them, each in its carrier.
  CGroup* three = G(At(root, 2));
  ASSERT_NE(three, nullptr);
  CGroup* inner = G(three->m_pLinkedNode);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(three->m_Children.GetCount(), 1);
  EXPECT_EQ(inner->m_nSubtype, kGroupPlain);
  EXPECT_EQ(inner->m_nOptions & (kMade | kKeep), kMade);
  ASSERT_EQ(inner->m_Children.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(Carried(inner, i), nullptr) << i;

  // A Transform directly in a Transform: a plain group between them.
  CGroup* outer = G(At(root, 3));
  ASSERT_NE(outer, nullptr);
  CGroup* between = G(outer->m_pLinkedNode);
  ASSERT_NE(between, nullptr);
  EXPECT_EQ(between->m_nSubtype, kGroupPlain);
  EXPECT_EQ(between->m_nOptions & kMade, kMade);
  EXPECT_EQ(std::string(G(At(between, 0))->m_strDefName), "Inner");

  // DEF T used elsewhere: carrier -> "NewT" -> T, the USE points at NewT.
  CGroup* g1 = G(At(root, 4));
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->m_nSubtype, kGroupTransform);
  CGroup* g2 = G(g1->m_pLinkedNode);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(std::string(g2->m_strDefName), "NewT");
  EXPECT_EQ(g2->m_nOptions & kMade, kMade);
  CGroup* t = G(At(g2, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->m_strDefName), "T");
  EXPECT_EQ(t->m_Translation[0], 1.0);
  CGroup* user = G(At(root, 5));
  ASSERT_NE(user, nullptr);
  auto* ref = dynamic_cast<CRef*>(user->m_pLinkedNode);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->m_pTarget, g2);

  // An unnamed Group in Transform "Arm" is "ArmGroup".
  CGroup* arm = G(At(root, 6));
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(G(arm->m_pLinkedNode), nullptr);
  EXPECT_EQ(std::string(arm->m_pLinkedNode->m_strDefName), "ArmGroup");
  delete run.group;
}

// A CADPart's transform moves to its carrier; its own is the identity,
// locked. An H-Anim joint with a segment gets an inner group.
TEST(ImportedTree, CadPartsAndJointsGetTheirGroups) {
  CVrmlDoc document;
  ImportRun run = ImportText(document,
                             "#X3D V3.0 utf8\nPROFILE Immersive\n"
                             "Group { children [ CADPart { translation 1 2 3 scale 2 2 2 children [ ] } ] }\n"
                             "HAnimJoint { name \"j\" children [ HAnimSegment { name \"s\" } HAnimJoint { name \"k\" } ] }\n",
                             "cad.x3dv");
  ASSERT_NE(run.group, nullptr) << (run.messages.empty() ? "" : run.messages[0]);
  CGroup* group = G(Carried(run.group, 0));
  ASSERT_NE(group, nullptr);
  CGroup* carrier = G(At(group, 0));
  ASSERT_NE(carrier, nullptr);
  CGroup* part = G(Carried(group, 0));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->m_nSubtype, kGroupCADPart);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(carrier->m_Translation[i], i + 1.0);
    EXPECT_EQ(carrier->m_Scale[i], 2.0);
    EXPECT_EQ(part->m_Translation[i], 0.0);
    EXPECT_EQ(part->m_Scale[i], 1.0);
  }
  EXPECT_EQ(part->m_nConstraintMask, 4095);

  CHAnimJoint* joint = At(run.group, 1)->AsHAnimJoint(true);
  ASSERT_NE(joint, nullptr);
  CGroup* holder = G(joint->m_pLinkedNode);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(joint->m_Children.GetCount(), 1);
  EXPECT_EQ(holder->m_nOptions & kMade, kMade);
  ASSERT_EQ(holder->m_Children.GetCount(), 2);
  EXPECT_NE(ImportedChild(holder, 0)->AsHAnimSegment(true), nullptr);
  delete run.group;
}

// Hand-made trees: what no reader makes, and the failures.
TEST(ImportedTree, ReferencesShapesWithoutGeometryAndFailures) {
  CVrmlDoc document;
  document.OnNewDocument();
  {
    // A USE of a Material in a PROTO fieldValue becomes a generic
    // "Material" using it, with the reference's containerField.
    auto root = std::make_unique<CGroup>();
    auto* material = new CMaterial;
    material->m_strDefName = "M";
    root->AddChild(material);
    auto* value = new CGenericNode("fieldValue");
    root->AddChild(value);
    auto* ref = new CRef(material);
    ref->m_strContainerField = "value";
    value->AddChildNode(ref);
    document.NormalizeImportedTree(root.get());
    CGenericNode* holder = Carried(root.get(), 1) ? Carried(root.get(), 1)->AsGenericNode() : nullptr;
    ASSERT_NE(holder, nullptr);
    CObList held;
    holder->CollectChildren(held, true);
    ASSERT_EQ(held.GetCount(), 1);
    CGenericNode* use = static_cast<CNode__*>(held.GetHead())->AsGenericNode();
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(std::string(use->m_strNodeType), "Material");
    EXPECT_EQ(use->m_pUseTarget, material);
    EXPECT_EQ(std::string(use->m_strContainerField), "value");
    EXPECT_EQ(use->GetParent(), holder);
  }
  {
    // A USE of a node that is no child node by the node catalogue (a
    // Material) becomes a generic node using it; one of a Shape stays a
    // reference.
    CStudioApp app;
    app.m_installDir = ZORV_STAGE_DIR "/";
    auto root = std::make_unique<CGroup>();
    auto* material = new CMaterial;
    material->m_strDefName = "M";
    root->AddChild(material);
    auto* shape = new CShape(new CBox, nullptr);
    shape->m_strDefName = "S";
    root->AddChild(shape);
    root->AddChild(new CRef(material));
    root->AddChild(new CRef(shape));
    document.NormalizeImportedTree(root.get());
    ASSERT_EQ(root->m_Children.GetCount(), 4);
    CNode__* use = Carried(root.get(), 2);
    ASSERT_NE(use, nullptr);
    ASSERT_NE(use->AsGenericNode(), nullptr);
    EXPECT_EQ(std::string(use->AsGenericNode()->m_strNodeType), "Material");
    EXPECT_EQ(use->m_pUseTarget, material);
    auto* kept = dynamic_cast<CRef*>(Carried(root.get(), 3));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->m_pTarget, shape);
  }
  {
    // A Transform holding only a Shape without geometry goes with it; a
    // reference to it lets go.
    auto root = std::make_unique<CGroup>();
    auto* transform = new CGroup;
    transform->m_nSubtype = kGroupTransform;
    transform->m_strDefName = "Empty";
    transform->AddChild(new CShape);
    root->AddChild(transform);
    auto* keeper = new CGroup;
    keeper->m_nSubtype = kGroupTransform;
    auto* ref = new CRef(transform);
    keeper->AddChild(ref);
    root->AddChild(keeper);
    EXPECT_EQ(document.NormalizeImportedTree(root.get()), 1);
    ASSERT_EQ(root->m_Children.GetCount(), 1);
    EXPECT_EQ(At(root.get(), 0), keeper);
    EXPECT_EQ(ref->m_pTarget, nullptr);
  }
  // The failures, each with the pass's message.
  {
    auto root = std::make_unique<CGroup>();
    auto* shape = new CShape(new CBox, nullptr);
    root->AddChild(shape);
    auto* stray = new CGroup;
    stray->SetParent(shape);  // a parent that holds no children
    CMapPtrToPtr map;
    EXPECT_EQ(Failure([&] { document.NormalizeImportedGroup(stray, map); }), "Invalid Transform parameter");
    stray->SetParent(nullptr);
    EXPECT_EQ(Failure([&] { document.NormalizeImportedGroup(stray, map); }), "Invalid Transform parameter");
    delete stray;
    CGroup other;
    auto* loose = new CShape(new CBox, nullptr);
    loose->SetParent(&other);  // the link says other, the list does not
    EXPECT_EQ(Failure([&] { WrapInNewGroup(loose, &other); }), "InsertNode: Invalid parenting");
    CGenericNode generic("Anchor");
    auto replacement = std::make_unique<CGroup>();
    EXPECT_EQ(Failure([&] { InsertNode(replacement.get(), loose, &generic); }), "InsertNode: Invalid parenting");
    delete loose;
  }
}

// End to end: both importers, every export and a second import keep the
// file's Groups, named and unnamed, with their DEF names, and every Shape
// where the file put it.
class NormalisedRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_installDir = ZORV_STAGE_DIR "/";
    app_.m_bBatch = 1;
    dir_ = fs::temp_directory_path() / ("zorv_normalised_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    old_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_ += text;
      return IDOK;
    });
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(old_);
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The world-space translation of every named Shape below the group.
  static void ShapePlaces(CNode__* node, double x, double y, double z, std::map<std::string, std::string>& places) {
    if (!node) return;
    if (CGroup* group = G(node)) {
      if (group->m_nSubtype == kGroupTransform || group->m_nSubtype == kGroupCADPart) {
        x += group->m_Translation[0];
        y += group->m_Translation[1];
        z += group->m_Translation[2];
      }
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
        ShapePlaces(static_cast<CNode__*>(group->m_Children.GetNext(pos)), x, y, z, places);
    } else if (node->AsShape() && !node->m_strDefName.IsEmpty()) {
      places[node->m_strDefName.GetString()] = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
    }
  }
  // Imports the file into a new document, writes it in the three
  // encodings and gives the Shape places of the document.
  std::map<std::string, std::string> ImportAndExport(const fs::path& input, const std::string& tag) {
    CVrmlDoc document;
    document.OnNewDocument();
    document.m_Export.m_bCompress = 0;
    EXPECT_NE(document.ImportWeb3DFile(input.string().c_str(), nullptr, nullptr, 4, nullptr), nullptr)
        << input << "\n" << messages_;
    for (auto [name, flags] : {std::pair{".x3d", 0xA2u}, {".x3dv", 0x92u}, {".wrl", 0x52u}})
      document.ExportScene((dir_ / (tag + name)).string().c_str(), flags, nullptr);
    std::map<std::string, std::string> places;
    ShapePlaces(document.m_pRootGroup, 0, 0, 0, places);
    return places;
  }
  // The Group elements written, with their DEF names ("-" for none).
  static std::vector<std::string> Groups(const std::string& text, bool xml) {
    std::vector<std::string> groups;
    const std::string head = xml ? "<Group" : "Group {";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
      std::string name = "-";
      if (xml) {
        size_t end = text.find('>', at);
        size_t use = text.find("USE='", at);
        if (use != std::string::npos && use < end) continue;
        size_t def = text.find("DEF='", at);
        if (def != std::string::npos && def < end) name = text.substr(def + 5, text.find('\'', def + 5) - def - 5);
      } else {
        size_t line = text.rfind('\n', at);
        std::string before = text.substr(line + 1, at - line - 1);
        size_t def = before.find("DEF ");
        if (def != std::string::npos) name = before.substr(def + 4, before.find(' ', def + 4) - def - 4);
      }
      groups.push_back(name);
    }
    return groups;
  }

  CStudioApp app_;
  fs::path dir_;
  AfxMessageBoxHandler old_ = nullptr;
  std::string messages_;
};

TEST_F(NormalisedRoundTrip, GroupsComeBackFromBothImportersInEveryExport) {
  const std::string classic =
      "#X3D V3.0 utf8\nPROFILE Immersive\n"
      "DEF Top Group { children [ DEF A Shape { geometry Box { } }\n"
      "  Group { children [ DEF B Shape { geometry Sphere { } } ] } ] }\n"
      "DEF Move Transform { translation 1 2 3 children [ DEF Named Group { children [ DEF C Shape { geometry Box { } } ] }\n"
      "  DEF D Shape { geometry Cone { } } ] }\n"
      "Transform { translation 0 5 0 children USE Move }\n";
  const std::string xml =
      "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Immersive' version='3.0'><Scene>"
      "<Group DEF='Top'><Shape DEF='A'><Box/></Shape><Group><Shape DEF='B'><Sphere/></Shape></Group></Group>"
      "<Transform DEF='Move' translation='1 2 3'><Group DEF='Named'><Shape DEF='C'><Box/></Shape></Group>"
      "<Shape DEF='D'><Cone/></Shape></Transform>"
      "<Transform translation='0 5 0'><Transform USE='Move'/></Transform></Scene></X3D>\n";
  const std::map<std::string, std::string> expectedPlaces = {
      {"A", "0.000000 0.000000 0.000000"}, {"B", "0.000000 0.000000 0.000000"},
      {"C", "1.000000 2.000000 3.000000"}, {"D", "1.000000 2.000000 3.000000"}};
  for (const auto& [name, text] : {std::pair{"w.x3dv", classic}, {"w.x3d", xml}}) {
    SCOPED_TRACE(name);
    std::ofstream(dir_ / name) << text;
    EXPECT_EQ(ImportAndExport(dir_ / name, "first"), expectedPlaces);
    std::map<std::string, std::vector<std::string>> written;
    for (const char* ext : {".x3d", ".x3dv", ".wrl"}) {
      const std::string out = Read(dir_ / (std::string("first") + ext));
      written[ext] = Groups(out, std::string(ext) == ".x3d");
      // Top, its unnamed Group and Named, with the group that references
      // to Move now name.
      EXPECT_EQ(written[ext], (std::vector<std::string>{"Top", "-", "NewMove", "Named"})) << ext << "\n" << out;
      EXPECT_NE(out.find("Move"), std::string::npos);
    }
    // Each export read again gives the same places and writes the same
    // Groups.
    for (const char* ext : {".x3d", ".x3dv", ".wrl"}) {
      SCOPED_TRACE(ext);
      EXPECT_EQ(ImportAndExport(dir_ / (std::string("first") + ext), "second"), expectedPlaces);
      for (const char* again : {".x3d", ".x3dv", ".wrl"})
        EXPECT_EQ(Groups(Read(dir_ / (std::string("second") + again)), std::string(again) == ".x3d"), written[again])
            << again;
    }
  }
}

// A world whose scene is one plain group, and the import group that the
// export keeps (as the Group of a pointing sensor's siblings), come back as
// the one Group they were: it stands where the import group stands, so no
// carrier is written around it as a Transform the world never had.
TEST_F(NormalisedRoundTrip, AWorldInOneGroupGainsNoTransform) {
  const std::pair<const char*, const char*> worlds[] = {
      {"one.x3dv", "#X3D V3.0 utf8\nPROFILE Immersive\n"
                   "DEF World Group { children [ TouchSensor { } DEF A Shape { geometry Box { } } ] }\n"},
      {"top.x3dv", "#X3D V3.0 utf8\nPROFILE Immersive\nTouchSensor { }\nDEF A Shape { geometry Box { } }\n"},
  };
  const std::vector<std::string> expectedGroups[] = {{"World"}, {"Import_top_x3dv"}};
  auto transforms = [](const std::string& text) {
    int count = 0;
    for (size_t at = text.find("<Transform"); at != std::string::npos; at = text.find("<Transform", at + 1)) ++count;
    return count;
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(worlds[i].first);
    std::ofstream(dir_ / worlds[i].first) << worlds[i].second;
    ImportAndExport(dir_ / worlds[i].first, "first");
    const std::string first = Read(dir_ / "first.x3d");
    EXPECT_EQ(Groups(first, true), expectedGroups[i]) << first;
    EXPECT_EQ(first.find("dad_" + expectedGroups[i][0]), std::string::npos) << first;
    for (const char* ext : {".x3d", ".x3dv", ".wrl"}) {
      SCOPED_TRACE(ext);
      ImportAndExport(dir_ / (std::string("first") + ext), "second");
      const std::string second = Read(dir_ / "second.x3d");
      EXPECT_EQ(Groups(second, true), expectedGroups[i]) << second;
      EXPECT_EQ(transforms(second), transforms(first)) << second;
    }
  }
}

}  // namespace
