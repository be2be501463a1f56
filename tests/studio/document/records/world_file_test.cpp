// Saving and opening whole world files through the framework's document
// opening: the default scene, the header's first bytes, version refusal,
// normalisation of the root, references resolved, hostile files refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/mfc/msgbox.h"
#include "record_test_support.h"
#include "studio/document/scene_walker.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

// Joins the framework's document with the world-file data, so that saving and opening run through
// OnSaveDocument and OnOpenDocument into SerializeWorldFile.
struct WorldDoc : CDocument, CVrmlDocData {
  // The tests keep these documents on the stack, so the framework must not delete them when it
  // closes a document.
  WorldDoc() { m_bAutoDelete = FALSE; }
  void Serialize(CArchive& ar) override { SerializeWorldFile(ar); }
  void ReportSaveLoadException(LPCTSTR path, const CException* e, BOOL saving, UINT id) override {
    // World-file errors get the first chance to report themselves. Those they do not handle, such
    // as a truncated file, fall through to the framework's message, which names the path.
    if (!ReportWorldFileException(path, e, saving)) CDocument::ReportSaveLoadException(path, e, saving, id);
  }
};

// Gives a test its own temporary directory and collects message box texts in messages_, so that
// reports can be checked without a dialog waiting for a user.
class WorldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name in the directory keeps tests of this fixture from overwriting one another's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("zorv_world_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The handler captures this fixture, so it must be replaced before the fixture is destroyed;
    // TearDown puts the previous one back.
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // Done before the files are removed, so that an exception from the removal cannot leave a
    // handler pointing at a dead fixture.
    AfxSetMessageBoxHandler(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  // A file that cannot be opened gives an empty vector rather than an error, so a caller must
  // check the size before indexing.
  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const Bytes& b) {
    // The stream is closed when the function returns, so the bytes are written out before a test
    // opens the path again. Binary mode prevents newline translation of the data.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  std::filesystem::path dir_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

// For the CountNodes operation the walker leaves its total in m_flags. A null start walks the
// document's own scene; the default scene gives 2, the root and the ground.
int CountNodes(CVrmlDocData& doc) {
  CSceneWalker w(&doc, SceneWalkOp::CountNodes, 0);
  w.Walk(nullptr);
  return w.m_flags;
}

}  // namespace

// Fixes the shape other tests build on: a Transform root whose single child is the plain group
// GROUND, which is also the working group that merges add to.
TEST_F(WorldFileTest, DefaultSceneIsTheRootAndGround) {
  WorldDoc doc;
  doc.BuildDefaultScene();
  ASSERT_NE(doc.m_pRootGroup, nullptr);
  EXPECT_EQ(doc.m_pRootGroup->m_nSubtype, kGroupTransform);
  CGroup* ground = doc.GetGroundGroup();
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->m_strDefName, "GROUND");
  EXPECT_EQ(ground->m_nSubtype, kGroupPlain);
  EXPECT_EQ(doc.m_pRootGroup->m_Children.GetCount(), 1);
  EXPECT_EQ(doc.m_pRootGroup->m_Children.GetHead(), ground);
  EXPECT_EQ(ground->GetParent(), doc.m_pRootGroup);
  EXPECT_TRUE(ground->m_Children.IsEmpty());
  EXPECT_EQ(CountNodes(doc), 2);
  EXPECT_EQ(doc.m_pWorkingGroup, ground);
}

TEST_F(WorldFileTest, SavedFileStartsWithTheHeaderAndOpensWithItsReferences) {
  WorldDoc doc;
  doc.BuildDefaultScene();
  CGroup* ground = doc.GetGroundGroup();
  auto* a = new CGroup;
  a->m_strDefName = "A";
  ground->AddChild(a);
  // The reference and the route hold plain pointers to nodes elsewhere in the scene. After loading
  // they must point at the new document's nodes, which the pointer comparisons below check.
  auto* use = new CRef(a);
  use->m_strDefName = "UseA";
  ground->AddChild(use);
  auto* route = new CRoute;
  route->m_pFromNode = a;
  route->m_pToNode = use;
  ground->AddChild(route);
  const std::string path = Path("scene.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  Bytes b = ReadFile(path);
  ASSERT_GT(b.size(), 24u);
  // Marker, version, and a thumbnail width and height of zero, since no renderer is registered
  // here. Compared as one block of 16 bytes, with the time factor right behind it.
  const int32_t head[4] = {1, kWorldFileVersion, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), head, 16), 0);
  double factor;
  std::memcpy(&factor, &b[16], 8);
  EXPECT_EQ(factor, 1.0);

  WorldDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  EXPECT_TRUE(messages_.empty());
  CGroup* g = back.GetGroundGroup();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->m_Children.GetCount(), 3);
  auto* a2 = static_cast<CNode__*>(g->m_Children.GetHead());
  // FindIndex counts from zero, so this is the second child, the reference; head and tail are the
  // group and the route in the order they were added.
  POSITION pos = g->m_Children.FindIndex(1);
  auto* use2 = static_cast<CRef*>(g->m_Children.GetAt(pos));
  auto* route2 = static_cast<CRoute*>(g->m_Children.GetTail());
  EXPECT_EQ(use2->m_pTarget, a2);
  EXPECT_EQ(route2->m_pFromNode, a2);
  EXPECT_EQ(route2->m_pToNode, use2);
  // Opening also has to set the working group, or later additions would have no target in the
  // loaded scene.
  EXPECT_EQ(back.m_pWorkingGroup, g);
  // Four nodes, then the parts of the two plain groups (their Layout nodes).
  EXPECT_EQ(back.m_nNextSerial, 7);
  // The saved document keeps its own serial numbers.
  EXPECT_EQ(a->m_nSerial, 0);
}

TEST_F(WorldFileTest, OpenedAppearancesTakeTheirMaterialsFromTheFilesPalette) {
  // The saved palette is longer than the one the opening document starts
  // with: each appearance's position must name the file's material, at the
  // palette's start, middle and end alike.
  WorldDoc doc;
  doc.BuildDefaultScene();
  for (int i = 0; i < 3; ++i) doc.m_Materials.AddTail(new CMaterial);
  const double red[3] = {1, 0, 0};
  doc.m_Materials.AddTail(new CMaterial("red", nullptr, red, nullptr, nullptr, nullptr, nullptr, nullptr));
  const std::int32_t count = static_cast<std::int32_t>(doc.m_Materials.GetCount());
  // Last, first and middle. The last is the red material, which can be recognised by name as well
  // as by position.
  const std::int32_t positions[] = {count - 1, 0, count / 2};
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (std::int32_t position : positions) {
    auto* appearance = new CAppearance;
    appearance->m_pMaterial = static_cast<CMaterial*>(doc.GetMaterialAt(position));
    // The new group is not kept in a variable because its constructor hangs it below the ground,
    // as the count of three children after loading confirms.
    new CGroup(identity, doc.GetGroundGroup(), new CShape(new CBox(1, 1, 1, nullptr), appearance));
  }
  const std::string path = Path("palette.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

  WorldDoc back;
  // Gives the document a palette of its own first, so opening has to replace it before the
  // appearances look up their materials.
  back.BuildDefaultScene();
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  CGroup* g = back.GetGroundGroup();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->m_Children.GetCount(), static_cast<INT_PTR>(std::size(positions)));
  POSITION pos = g->m_Children.GetHeadPosition();
  for (std::int32_t position : positions) {
    // The shape is not a direct child: a group wraps it and reaches it through its linked node.
    auto* shape = static_cast<CShape*>(static_cast<CNode__*>(g->m_Children.GetNext(pos))->ResolveLinkedNode());
    ASSERT_EQ(shape->m_nNodeKind, kNodeShape);
    CMaterial* read = shape->GetMaterial();
    ASSERT_NE(read, nullptr);
    // The index is looked up in the opened document's palette, so a material that merely looks the
    // same but is not in that palette would fail.
    EXPECT_EQ(back.GetMaterialIndex(read), position);
    if (position == count - 1) {
      EXPECT_EQ(read->m_strDefName, "red");
    }
  }
}

namespace {

// A world whose references name a palette material and a studio node's
// part: a ROUTE into the material, and a generic Script whose node fields
// USE the material and the geometry of a Shape. The material's serial
// number is left at a value that a scene node has once the scene is
// numbered, so that a reference kept by serial number would find that node.
struct PaletteReferences {
  CMaterial* glow = nullptr;
  CShape* shape = nullptr;
  CRoute* route = nullptr;
  CGenericNode* script = nullptr;
};

// Builds the scene shared by the open and merge tests. Both find nodes by place, so the ground's
// children must stay in this order: the shape's group, the script, the route.
PaletteReferences BuildPaletteReferences(CVrmlDocData& doc) {
  PaletteReferences made;
  doc.BuildDefaultScene();
  const double yellow[3] = {1, 1, 0};
  made.glow = new CMaterial("Glow", nullptr, yellow, nullptr, nullptr, nullptr, nullptr, nullptr);
  doc.m_Materials.AddTail(made.glow);
  // A second material after Glow makes Glow the last but one, which is the position the opening
  // test computes as count - 2.
  doc.m_Materials.AddTail(new CMaterial);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  made.shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance);
  made.shape->m_strDefName = "Lamp";
  new CGroup(identity, doc.GetGroundGroup(), made.shape);
  made.script = new CGenericNode("Script");
  made.script->m_strDefName = "Blink";
  auto addUse = [&](const char* field, const char* type, CNode__* target) {
    auto* holder = new CNodeField("SFNode", field);
    auto* use = new CGenericNode(type);
    use->SetUseTarget(target);
    use->SetParent(made.script);
    holder->m_pNode = use;
    made.script->m_Fields.AddTail(holder);
  };
  addUse("material", "Material", made.glow);
  // The geometry is a part of the shape, not a child of a group, so saving and loading must be
  // able to name nodes that the child lists do not contain.
  addUse("geometry", "Box", made.shape->m_pGeometry);
  doc.GetGroundGroup()->AddChild(made.script);
  made.route = new CRoute;
  made.route->m_pFromNode = made.script;
  made.route->m_strFromField = "color_changed";
  made.route->m_pToNode = made.glow;
  made.route->m_strToField = "set_diffuseColor";
  doc.GetGroundGroup()->AddChild(made.route);
  made.glow->m_nSerial = 3;
  return made;
}

CNode__* UsedBy(CGenericNode* script, int field) {
  auto* holder = static_cast<CNodeField*>(script->m_Fields.GetAt(script->m_Fields.FindIndex(field)));
  return holder->m_pNode ? holder->m_pNode->m_pUseTarget : nullptr;
}

}  // namespace

TEST_F(WorldFileTest, RoutesAndUsesOfPaletteMaterialsAndOfPartsComeBack) {
  WorldDoc doc;
  BuildPaletteReferences(doc);
  // Worked out from the saved document, then used on the opened one: the material must keep its
  // position as well as its name.
  const std::int32_t glowAt = static_cast<std::int32_t>(doc.m_Materials.GetCount()) - 2;
  const std::string path = Path("palette_refs.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

  WorldDoc back;
  back.BuildDefaultScene();
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  EXPECT_TRUE(messages_.empty());
  CGroup* g = back.GetGroundGroup();
  ASSERT_EQ(g->m_Children.GetCount(), 3);
  auto* shape = static_cast<CShape*>(static_cast<CNode__*>(g->m_Children.GetHead())->ResolveLinkedNode());
  auto* script = static_cast<CGenericNode*>(g->m_Children.GetAt(g->m_Children.FindIndex(1)));
  auto* route = static_cast<CRoute*>(g->m_Children.GetTail());
  ASSERT_EQ(shape->m_nNodeKind, kNodeShape);
  ASSERT_EQ(script->m_strDefName, "Blink");
  CNode__* glow = back.GetMaterialAt(glowAt);
  ASSERT_EQ(glow->m_strDefName, "Glow");
  // Both ends are checked, because they are found in different places: the script in the scene and
  // Glow in the palette.
  EXPECT_EQ(route->m_pFromNode, script);
  EXPECT_EQ(route->m_pToNode, glow);
  EXPECT_EQ(UsedBy(script, 0), glow);
  EXPECT_EQ(UsedBy(script, 1), shape->m_pGeometry);
}

TEST_F(WorldFileTest, AMergedRouteIntoAPaletteMaterialNamesTheMaterialTheMergeKeeps) {
  WorldDoc source;
  BuildPaletteReferences(source);
  const std::string path = Path("palette_merge.zvw");
  ASSERT_TRUE(source.OnSaveDocument(path.c_str()));

  // The open document's palette is shorter: the file's positions are not
  // the document's.
  WorldDoc doc;
  // The palette is then cut down to at most one entry, so Glow's position in the file cannot lead
  // to the right material here by luck.
  doc.BuildDefaultScene();
  while (doc.m_Materials.GetCount() > 1) delete doc.m_Materials.RemoveTail();
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  // Merging reads through an archive that the test opens itself, so the document has to be
  // attached to it beforehand, as the framework does when opening.
  CNode__* merged = doc.MergeWorldArchive(ar, 0);
  ar.Close();
  ASSERT_NE(merged, nullptr);
  // The merged node is the file's Transform root; its linked node is the file's ground, whose
  // children keep the order they were built in.
  auto* ground = static_cast<CGroup*>(static_cast<CGroup*>(merged)->m_pLinkedNode);
  auto* script = static_cast<CGenericNode*>(ground->m_Children.GetAt(ground->m_Children.FindIndex(1)));
  auto* route = static_cast<CRoute*>(ground->m_Children.GetTail());
  ASSERT_NE(route->m_pToNode, nullptr);
  EXPECT_EQ(route->m_pToNode->m_strDefName, "Glow");
  // An index of zero or more shows that the target is in the open document's palette and not a
  // copy left over from reading the file.
  EXPECT_GE(doc.GetMaterialIndex(route->m_pToNode), 0);
  // The script's USE and the route must agree on one and the same material object, not on two
  // equal ones.
  EXPECT_EQ(UsedBy(script, 0), route->m_pToNode);
}

TEST_F(WorldFileTest, NewerVersionIsRefusedWithTheMessageAndTheDefaultScene) {
  WorldDoc doc;
  doc.BuildDefaultScene();
  const std::string path = Path("new.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  Bytes b = ReadFile(path);
  const int32_t newer = kWorldFileVersion + 1;
  // The version is the second integer of the file, at byte 4. Nothing else is changed, so the
  // refusal can come from the version alone.
  std::memcpy(&b[4], &newer, 4);
  WriteFile(path, b);
  WorldDoc back;
  // The return value is left unchecked; what counts is the single message and the usable default
  // scene that the document holds afterwards.
  back.OnOpenDocument(path.c_str());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Sorry, the version of this Zorv Studio file is more recent than your version of Zorv Studio.\n"
            "Please upgrade to the latest version of Zorv Studio.");
  EXPECT_EQ(CountNodes(back), 2);
  EXPECT_EQ(back.GetGroundGroup()->m_strDefName, "GROUND");
}

TEST_F(WorldFileTest, APlainRootWithATransformGoesBelowANewGround) {
  WorldDoc doc;
  auto* plain = new CGroup;
  plain->m_strDefName = "OldRoot";
  plain->m_Translation[1] = 2;
  // The translation was written directly into its field, so the matrix has to be rebuilt to match
  // it before the group is saved.
  plain->RebuildMatrix();
  doc.m_pRootGroup = plain;
  const std::string path = Path("plain.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  WorldDoc back;
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  // Opening puts a Transform root and a new GROUND on top, and the old root with its offset
  // becomes an ordinary child, so its content keeps its place.
  EXPECT_EQ(back.m_pRootGroup->m_nSubtype, kGroupTransform);
  CGroup* ground = back.GetGroundGroup();
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->m_strDefName, "GROUND");
  ASSERT_EQ(ground->m_Children.GetCount(), 1);
  EXPECT_EQ(static_cast<CNode__*>(ground->m_Children.GetHead())->m_strDefName, "OldRoot");
}

TEST_F(WorldFileTest, CorruptFilesAreReportedByTheFrameworkNamingTheFile) {
  WorldDoc doc;
  doc.BuildDefaultScene();
  auto* a = new CGroup;
  a->m_strDefName = "A";
  doc.GetGroundGroup()->AddChild(a);
  const std::string path = Path("good.zvw");
  ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  Bytes good = ReadFile(path);
  const std::string bad = Path("bad.zvw");
  // Missing the last byte, half of the file, and a cut at 30, just past the header's first 24
  // bytes, so that reading fails at the end, midway and inside the header.
  for (size_t cut : {good.size() - 1, good.size() / 2, size_t{30}}) {
    WriteFile(bad, Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    // The messages collect over the whole test, so they are cleared for each cut before exactly
    // one is expected.
    messages_.clear();
    WorldDoc back;
    EXPECT_FALSE(back.OnOpenDocument(bad.c_str())) << cut;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("bad.zvw"), std::string::npos) << "[" << messages_[0] << "]";
    // The text for newer versions begins with Sorry. Its absence shows that this failure took the
    // framework's path in ReportSaveLoadException.
    EXPECT_EQ(messages_[0].find("Sorry"), std::string::npos);
    // A failed read must not leave a partly built scene behind. This differs from the refused
    // newer version, which ends with the default scene.
    EXPECT_EQ(back.m_pRootGroup, nullptr);
  }
}

TEST_F(WorldFileTest, MergeAddsTheSubtreeToTheWorkingGroup) {
  WorldDoc source;
  source.BuildDefaultScene();
  auto* a = new CGroup;
  a->m_strDefName = "Merged";
  source.GetGroundGroup()->AddChild(a);
  auto* use = new CRef(a);
  source.GetGroundGroup()->AddChild(use);
  source.m_strWorldTitle = "Their title";
  const std::string path = Path("merge.zvw");
  ASSERT_TRUE(source.OnSaveDocument(path.c_str()));

  WorldDoc doc;
  doc.BuildDefaultScene();
  // Info is filled and the title left empty, to show both sides of the merge rule: the file's
  // title is taken, but its values do not replace text already present.
  doc.m_strWorldInfo = "mine";
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  CNode__* merged = doc.MergeWorldArchive(ar, 0);
  ar.Close();
  ASSERT_NE(merged, nullptr);
  // The ground is the working group of a fresh default scene, so the merged root must hang there.
  EXPECT_EQ(merged->GetParent(), doc.GetGroundGroup());
  EXPECT_EQ(doc.m_strWorldTitle, "Their title");
  EXPECT_EQ(doc.m_strWorldInfo, "mine");
  // The merged root is the file's root Transform; its reference resolves
  // inside the merged subtree.
  auto* mergedGround = static_cast<CGroup*>(static_cast<CGroup*>(merged)->m_pLinkedNode);
  ASSERT_EQ(mergedGround->m_Children.GetCount(), 2);
  EXPECT_EQ(static_cast<CRef*>(mergedGround->m_Children.GetTail())->m_pTarget, mergedGround->m_Children.GetHead());
}

namespace {

// Materials compared by a value kept in their serial number; the shapes that
// use one are stood in for by the replacement log.
struct FoldDoc : CVrmlDocData {
  // Overriding the comparison lets the test decide which materials are equal through one integer,
  // without building real appearances.
  bool MaterialsEqual(CNode__* a, CNode__* b) override { return a->m_nSpareSerial == b->m_nSpareSerial; }
  // Stores the name as it is at the moment of the call, together with the material that takes
  // over.
  void ReplaceMaterial(CNode__*, CNode__* from, CNode__* to) override { replaced.emplace_back(from->m_strDefName, to); }
  std::vector<std::pair<CString, CNode__*>> replaced;
};

CNode__* Material(const char* name, int value) {
  auto* m = new CGenericNode("Material");
  m->m_strDefName = name;
  m->m_nSpareSerial = value;
  return m;
}

}  // namespace

TEST(MergeMaterials, EqualMaterialsAreSharedAndOthersAppended) {
  FoldDoc doc;
  doc.BuildDefaultScene();
  CNode__* red = Material("Red", 1);
  doc.m_Materials.AddTail(red);
  CObList incoming;
  incoming.AddTail(Material("Red_mut", 1));
  incoming.AddTail(Material("Blue", 2));
  CNode__* tagged = Material("Tagged", 1);
  // Has the same value as red, so it would be folded into it but for the metadata, which makes the
  // merge keep it as a separate entry.
  tagged->m_pMetadata = new CGenericNode("MetadataString");
  incoming.AddTail(tagged);
  doc.MergeNewMaterials(incoming, nullptr, nullptr, false);
  // The merge empties the incoming list: a material is either folded into an equal one or moved to
  // the palette.
  EXPECT_TRUE(incoming.IsEmpty());
  // Red, Blue and Tagged. Red_mut equals red by value and adds no entry, and the new ones follow
  // in the order they came in.
  ASSERT_EQ(doc.m_Materials.GetCount(), 3);
  EXPECT_EQ(static_cast<CNode__*>(doc.m_Materials.GetAt(doc.m_Materials.FindIndex(1)))->m_strDefName, "Blue");
  EXPECT_EQ(doc.m_Materials.GetTail(), tagged);
  ASSERT_EQ(doc.replaced.size(), 1u);
  // The incoming material was named Red_mut, but the log shows Red, so the name has lost its
  // suffix by the time ReplaceMaterial is called.
  EXPECT_EQ(doc.replaced[0].first, "Red");
  EXPECT_EQ(doc.replaced[0].second, red);
}

// Loads a world as helper content: it goes below a separate utility group and not into the user's
// scene, unlike a merge.
TEST_F(WorldFileTest, SupportWorldGoesIntoTheUtilityGroup) {
  WorldDoc source;
  source.BuildDefaultScene();
  auto* model = new CGroup;
  model->m_strDefName = "Arrow";
  source.GetGroundGroup()->AddChild(model);
  const std::string path = Path("support.zvw");
  ASSERT_TRUE(source.OnSaveDocument(path.c_str()));

  WorldDoc doc;
  doc.BuildDefaultScene();
  // Taken before loading, so that the check at the end can show that the support nodes used up
  // serial numbers.
  const int before = doc.m_nNextSerial;
  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  CNode__* root = doc.LoadSupportWorldArchive(ar);
  ar.Close();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(doc.m_pUtilityGroup, nullptr);
  // The utility group is a wrapper too: the named group is its linked node, and the loaded root
  // hangs below that one.
  EXPECT_EQ(doc.m_pUtilityGroup->m_pLinkedNode->m_strDefName, "Utility_Nodes");
  EXPECT_EQ(root->GetParent(), doc.m_pUtilityGroup->m_pLinkedNode);
  // The user's scene is untouched; the support nodes get numbers after it.
  EXPECT_EQ(CountNodes(doc), 2);
  EXPECT_GT(doc.m_nNextSerial, before);
}
