// Opening and saving whole world files through the framework's template and
// document operations: hostile and truncated files open no document and
// leave the open ones as they were; nodes whose classes have no world-file
// record yet are neither saved without their data nor read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/framework.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/world_header.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

using Bytes = std::vector<BYTE>;

class WorldOpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zorv_world_open_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    tmpl_ = std::make_unique<CMultiDocTemplate>(0, RUNTIME_CLASS(CVrmlDoc), nullptr, nullptr);
    tmpl_->SetDocStrings("\nWorld\nWorld\nZorv Studio World (*.zvw)\n.zvw\n");
    // When another test of the program made the studio's application, its
    // documents find their support models in the staged installation.
    if (CStudioApp* app = CStudioApp::Get()) {
      savedInstall_ = app->m_installDir;
      app->m_installDir = ZORV_STAGE_DIR "/";
    }
  }
  void TearDown() override {
    if (CStudioApp* app = CStudioApp::Get()) app->m_installDir = savedInstall_;
    tmpl_.reset();
    AfxSetMessageBoxHandler(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  CString savedInstall_;
  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }

  // An open document of the template with one named node below its ground.
  CVrmlDoc* OpenBystander() {
    auto* doc = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(nullptr));
    auto* mine = new CGroup;
    mine->m_strDefName = "Mine";
    doc->GetGroundGroup()->AddChild(mine);
    return doc;
  }
  static void ExpectBystanderUnchanged(CVrmlDoc* doc) {
    CGroup* ground = doc->GetGroundGroup();
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->m_strDefName, "GROUND");
    ASSERT_EQ(ground->m_Children.GetCount(), 1);
    EXPECT_EQ(static_cast<CNode__*>(ground->m_Children.GetHead())->m_strDefName, "Mine");
  }

  // Opens the file through the template and expects the failure: no new
  // document, one message that names the file and is no version refusal.
  void ExpectOpenRefused(const std::string& path, const std::string& what) {
    const INT_PTR before = tmpl_->GetDocumentCount();
    messages_.clear();
    CDocument* doc = tmpl_->OpenDocumentFile(path.c_str());
    EXPECT_EQ(doc, nullptr) << what;
    EXPECT_EQ(tmpl_->GetDocumentCount(), before) << what;
    ASSERT_EQ(messages_.size(), 1u) << what;
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_NE(messages_[0].find(name), std::string::npos) << what << ": [" << messages_[0] << "]";
    EXPECT_EQ(messages_[0].find("Sorry"), std::string::npos) << what;
  }

  std::filesystem::path dir_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
  std::unique_ptr<CMultiDocTemplate> tmpl_;
};

// A world with most kinds of records that have one: wrappers, a switch,
// H-Anim nodes, a generic node with fields, a reference, a route and an IS
// connection.
void BuildRichWorld(CVrmlDoc& doc) {
  doc.OnNewDocument();
  CGroup* ground = doc.GetGroundGroup();
  auto* sw = new CGroup;
  sw->m_nSubtype = kGroupSwitch;
  sw->m_nWhichChoice = 1;
  sw->m_strDefName = "Choice";
  ground->AddChild(sw);
  auto* inner = new CGroup;
  inner->m_strDefName = "Inner";
  sw->AddChild(inner);
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* humanoid = new CHAnimHumanoid;
  humanoid->m_strDefName = "Hero";
  ground->AddChild(humanoid);
  auto* joint = new CHAnimJoint(identity, nullptr, nullptr);
  joint->m_strHAnimName = "HumanoidRoot";
  humanoid->AddChild(joint);
  auto* segment = new CHAnimSegment;
  segment->m_strHAnimName = "pelvis";
  joint->AddChild(segment);
  auto* generic = new CGenericNode("TimeSensor");
  generic->m_strDefName = "Clock";
  generic->SetOrAddField("cycleInterval", "2.5", "SFTime");
  generic->SetOrAddField("loop", "TRUE", "SFBool");
  generic->AddIsConnection("loop", "looping");
  ground->AddChild(generic);
  auto* use = new CRef(inner);
  use->m_strDefName = "UseInner";
  ground->AddChild(use);
  auto* route = new CRoute;
  route->m_pFromNode = generic;
  route->m_strFromField = "fraction_changed";
  route->m_pToNode = inner;
  ground->AddChild(route);
}

// The header that a new document writes (no thumbnail renderer).
Bytes NewDocumentHeader() {
  Bytes header;
  CVrmlDoc doc;
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar.m_pDocument = &doc;
  SerializeWorldHeader(ar, doc, true);
  ar.Close();
  header.resize(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(header.data(), static_cast<UINT>(header.size()));
  return header;
}

// Positions to spoil in a saved world: every byte after the header, and
// every thirteenth byte of the header (whose values the record tests cover).
std::vector<size_t> SpoiledPositions(size_t fileSize) {
  const size_t headerSize = NewDocumentHeader().size();
  std::vector<size_t> at;
  for (size_t i = 0; i < fileSize; ++i)
    if (i >= headerSize || i % 13 == 0 || i < 24) at.push_back(i);
  return at;
}

TEST_F(WorldOpeningTest, EveryTruncationOfARichWorldOpensNoDocument) {
  CVrmlDoc* bystander = OpenBystander();
  const std::string good = Path("rich.zvw");
  {
    CVrmlDoc doc;
    BuildRichWorld(doc);
    ASSERT_TRUE(doc.OnSaveDocument(good.c_str()));
  }
  // The whole file opens with every node: root, ground, switch and its
  // child, humanoid, joint, segment, generic node, reference and route.
  auto* opened = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(good.c_str()));
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(messages_.empty());
  CSceneWalker count(opened, SceneWalkOp::CountNodes, 0);
  count.Walk(nullptr);
  EXPECT_EQ(count.m_flags, 10);
  opened->OnCloseDocument();

  const Bytes bytes = ReadFile(good);
  const std::string bad = Path("cut.zvw");
  for (size_t cut : SpoiledPositions(bytes.size())) {
    WriteFile(bad, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    ExpectOpenRefused(bad, "cut at " + std::to_string(cut));
    if (HasFatalFailure() || messages_.size() != 1) break;
  }
  ExpectBystanderUnchanged(bystander);
}

// Hand-made tails after a complete header: the palette and the root.
TEST_F(WorldOpeningTest, HostileGraphsOpenNoDocument) {
  const Bytes header = NewDocumentHeader();
  auto word = [](Bytes& b, unsigned v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
  };
  auto dword = [&](Bytes& b, unsigned v) {
    word(b, v & 0xFFFF);
    word(b, v >> 16);
  };
  auto newClass = [&](Bytes& b, unsigned schema, const std::string& name, unsigned nameLength) {
    word(b, 0xFFFF);
    word(b, schema);
    word(b, nameLength);
    b.insert(b.end(), name.begin(), name.end());
  };
  struct Case {
    const char* what;
    Bytes tail;
  };
  std::vector<Case> cases;
  {
    Bytes t;  // a palette count of four thousand million and nothing after it
    word(t, 0xFFFF);
    dword(t, 0xFFFFFFFF);
    cases.push_back({"huge palette count", t});
  }
  {
    Bytes t;  // an empty palette and a root of an unknown class
    word(t, 0);
    newClass(t, 1, "CNoSuchNode", 11);
    cases.push_back({"unknown class", t});
  }
  {
    Bytes t;  // a root of a known class with schema 2
    word(t, 0);
    newClass(t, 2, "CGroup", 6);
    cases.push_back({"other schema", t});
  }
  {
    Bytes t;  // a class name longer than the file
    word(t, 0);
    newClass(t, 1, "CGr", 0xFFFE);
    cases.push_back({"huge class name", t});
  }
  {
    Bytes t;  // the root refers to an object that was never read
    word(t, 0);
    word(t, 0x0005);
    cases.push_back({"dangling back reference", t});
  }
  {
    Bytes t;  // the root's own record refers back to the root (as its first child)
    word(t, 0);
    newClass(t, 1, "CGroup", 6);
    dword(t, 1);                // has linked node
    dword(t, kGroupTransform);  // subtype
    t.push_back(0);             // description
    t.push_back(0);             // url
    for (int i = 0; i < 17; ++i)
      for (int k = 0; k < 8; ++k) t.push_back(0);  // translation ... scale orientation
    for (int i = 0; i < 4; ++i) dword(t, 0);        // locked, collide, hidden in export, mask
    dword(t, 0);                                    // no cross section
    dword(t, 0);                                    // no text-wizard record
    word(t, 1);                                     // one child:
    word(t, 0x0002);                                // the root itself
    cases.push_back({"cycle through the children", t});
  }
  {
    Bytes t;  // a group whose description claims two thousand million characters
    word(t, 0);
    newClass(t, 1, "CGroup", 6);
    dword(t, 0);
    dword(t, kGroupPlain);
    t.push_back(0xFF);
    word(t, 0xFFFF);
    dword(t, 0x7FFFFFF0);
    cases.push_back({"huge text length", t});
  }
  {
    Bytes t;  // a palette element that is no material
    word(t, 1);
    newClass(t, 1, "CGroup", 6);
    cases.push_back({"group in the palette", t});
  }
  CVrmlDoc* bystander = OpenBystander();
  const std::string path = Path("hostile.zvw");
  for (const Case& c : cases) {
    Bytes file = header;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    WriteFile(path, file);
    ExpectOpenRefused(path, c.what);
  }
  ExpectBystanderUnchanged(bystander);
}

// Single corrupted bytes anywhere in the graph: the file either opens with a
// well-formed scene (the root normalised around "GROUND") or is refused with
// one message; nothing crashes or leaks.
TEST_F(WorldOpeningTest, CorruptedBytesOpenAWellFormedSceneOrNothing) {
  const std::string good = Path("rich.zvw");
  {
    CVrmlDoc doc;
    BuildRichWorld(doc);
    ASSERT_TRUE(doc.OnSaveDocument(good.c_str()));
  }
  const Bytes bytes = ReadFile(good);
  const std::string bad = Path("flipped.zvw");
  for (size_t at : SpoiledPositions(bytes.size())) {
    {
      Bytes b = bytes;
      b[at] ^= (at % 2) ? 0x01 : 0xFF;
      WriteFile(bad, b);
      messages_.clear();
      auto* doc = static_cast<CVrmlDoc*>(tmpl_->OpenDocumentFile(bad.c_str()));
      if (!doc) {
        ASSERT_EQ(messages_.size(), 1u) << at;
        continue;
      }
      ASSERT_NE(doc->m_pRootGroup, nullptr) << at;
      CGroup* ground = doc->GetGroundGroup();
      if (messages_.empty()) {
        ASSERT_NE(ground, nullptr) << at;
        EXPECT_EQ(ground->GetParent(), doc->m_pRootGroup) << at;
      }
      doc->OnCloseDocument();
    }
  }
  EXPECT_EQ(tmpl_->GetDocumentCount(), 0);
}

}  // namespace

// The world reader takes every depth that the importers let through (up to
// three nested records per level of the file); a file nested 100,000 deep is
// refused with the archive's error and no crash.
TEST_F(WorldOpeningTest, DeepWorldsOpenUpToTheImportersDepthAndDeeperOnesAreRefused) {
  const std::string path = Path("deep.zvw");
  {
    CVrmlDoc doc;
    doc.OnNewDocument();
    CGroup* at = doc.GetGroundGroup();
    for (int i = 0; i < 3 * 999; ++i) {
      auto* group = new CGroup;
      at->AddChild(group);
      at = group;
    }
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }
  messages_.clear();
  CDocument* deep = tmpl_->OpenDocumentFile(path.c_str());
  ASSERT_NE(deep, nullptr);
  EXPECT_TRUE(messages_.empty());
  deep->OnCloseDocument();

  // The records before each group's one child repeat from level to level:
  // repeated 100,000 times after the levels above, they nest that deep.
  const Bytes saved = ReadFile(path);
  const size_t at = saved.size() / 4;
  size_t period = 0;
  for (size_t p = 16; p < 1024 && !period; ++p)
    if (std::equal(saved.begin() + at, saved.begin() + at + 8 * p, saved.begin() + at + p)) period = p;
  ASSERT_GT(period, 0u);
  Bytes file(saved.begin(), saved.begin() + at);
  for (int level = 0; level < 100000; ++level) file.insert(file.end(), saved.begin() + at, saved.begin() + at + period);
  WriteFile(path, file);
  ExpectOpenRefused(path, "100,000 nested groups");
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_[0].find("An unexpected error occurred while accessing"), std::string::npos) << messages_[0];
}

// The Background of a world just opened is the one the views show.
TEST_F(WorldOpeningTest, OpeningFindsTheBackgroundToShow) {
  const std::string path = Path("sky.zvw");
  {
    CVrmlDoc doc;
    doc.OnNewDocument();
    auto* background = new CBackG;
    background->m_strDefName = "Sky";
    doc.GetGroundGroup()->AddChild(background);
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }
  CVrmlDoc reopened;
  reopened.OnNewDocument();
  ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
  ASSERT_NE(reopened.m_pCurrentBackground, nullptr);
  EXPECT_EQ(reopened.m_pCurrentBackground->m_strDefName, "Sky");
}

// References to the parts of a node (a ROUTE to a TextureTransform, a USE of
// an Appearance) and to a Transform that carries nothing come back from the
// world file with their targets.
TEST_F(WorldOpeningTest, ReferencesToPartsAndTransformsSurviveTheWorldFile) {
  const std::string path = Path("refs.zvw");
  {
    CVrmlDoc doc;
    doc.OnNewDocument();
    CGroup* ground = doc.GetGroundGroup();
    auto* first = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
    first->m_strDefName = "First";
    ground->AddChild(first);
    auto* second = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
    second->m_strDefName = "Second";
    second->m_pAppearance->m_pUseTarget = first->m_pAppearance;
    ground->AddChild(second);
    auto* transform = new CGroup;
    transform->m_nSubtype = kGroupTransform;
    transform->m_strDefName = "T";
    ground->AddChild(transform);
    transform->AddChild(new CGroup);
    transform->AddChild(new CGroup);
    auto* toTexture = new CRoute;
    toTexture->m_pToNode = static_cast<CNode__*>(first->m_pAppearance->m_TextureTransforms.GetHead());
    toTexture->m_strToField = "set_rotation";
    ground->AddChild(toTexture);
    auto* toTransform = new CRoute;
    toTransform->m_pToNode = transform;
    toTransform->m_strToField = "set_translation";
    ground->AddChild(toTransform);
    auto* use = new CRef(transform);
    ground->AddChild(use);
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
  }
  CVrmlDoc back;
  back.OnNewDocument();
  ASSERT_TRUE(back.OnOpenDocument(path.c_str()));
  CGroup* ground = back.GetGroundGroup();
  ASSERT_EQ(ground->m_Children.GetCount(), 6);
  auto at = [&](int i) { return static_cast<CNode__*>(ground->m_Children.GetAt(ground->m_Children.FindIndex(i))); };
  auto* first = static_cast<CShape*>(at(0));
  auto* second = static_cast<CShape*>(at(1));
  EXPECT_EQ(second->m_pAppearance->m_pUseTarget, first->m_pAppearance);
  EXPECT_EQ(static_cast<CRoute*>(at(3))->m_pToNode, first->m_pAppearance->m_TextureTransforms.GetHead());
  EXPECT_EQ(static_cast<CRoute*>(at(4))->m_pToNode, at(2));
  EXPECT_EQ(static_cast<CRef*>(at(5))->m_pTarget, at(2));
}
