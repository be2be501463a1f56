// EXTERNPROTO interfaces and Inline contents loaded by the import's loading
// walk and by Refresh External Content, the expansion of instances, and the
// PROTO name scan of library files.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"

namespace fs = std::filesystem;

// Each test gets an empty folder of its own, writes libraries and worlds into it and imports them
// into a default scene. Message boxes are answered with IDOK and their texts kept, so a test can
// require that loading stayed silent.
class ProtoLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_protos_" + std::to_string(::getpid()));
    // A folder left by an earlier run with the same process id would bring old files into the
    // test.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lib");
    // The handler captures the fixture, so it must be taken out in TearDown before the fixture is
    // destroyed.
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
    doc_.BuildDefaultScene();
  }
  void TearDown() override {
    AfxSetMessageBoxHandler(previous_);
    fs::remove_all(dir_);
  }
  // Returns the full path. An existing file is replaced, which is how the refresh test changes a
  // library; a subfolder in the name must exist already.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // Imports the world into the document as a user would (quiet).
  CNode__* Import(const std::string& path) {
    return doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr);
  }
  // The first node of this type that the document finds; the list itself is not needed.
  CGenericNode* First(const char* type) {
    CObList found;
    return doc_.FindGenericNodes(type, found);
  }

  fs::path dir_;
  CVrmlDoc doc_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

namespace {

// A is deliberately the second PROTO: a url ending in "#A" must pick it by name, while one without
// a name gets First. Its fields have defaults, size 1 2 3 and tint 1 0 0, that the tests can tell
// from an instance's values.
const char* const kLibrary =
    "#VRML V2.0 utf8\n"
    "PROTO First [ field SFFloat unused 1 ] { Group { } }\n"
    "PROTO A [ field SFVec3f size 1 2 3 field SFColor tint 1 0 0 ]\n"
    "{ Shape { appearance Appearance { material Material { diffuseColor IS tint } }\n"
    "          geometry Box { size IS size } } }\n";

// The first Box geometry below the node (groups followed).
CBox* BoxBelow(CNode__* expansion) {
  // A missing expansion gives null like a missing box, so callers have one case to check.
  if (!expansion) return nullptr;
  CBox* box = nullptr;
  std::function<void(CNode__*)> find = [&](CNode__* n) {
    if (!n || box) return;
    // The geometry is asked of the Shape, as it is not among a group's children. Generic nodes and
    // Inlines are not entered.
    if (n->m_nNodeKind == kNodeShape) {
      CNode__* geometry = n->GetShapeGeometry();
      if (geometry && geometry->m_nNodeKind == kNodeBox) box = static_cast<CBox*>(geometry);
    }
    if (CGroup* g = n->AsGroup())
      for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) find(static_cast<CNode__*>(g->m_Children.GetNext(pos)));
  };
  find(expansion);
  return box;
}

// The Box of an expansion: carrier -> inner group -> copied carrier -> Shape.
CBox* ExpansionBox(CGenericNode* node) { return node ? BoxBelow(node->GetChildNode()) : nullptr; }

}  // namespace

// For A the first url names a file that does not exist, so the second has to supply the PROTO. F
// shares no name with a PROTO in the library and gives none in its url.
TEST_F(ProtoLoadingTest, ExternProtoTakesTheNamedProtoOfTheFirstUrlThatLoads) {
  Write("lib/lib.wrl", kLibrary);
  const std::string world = Write("world.wrl",
                                  "#VRML V2.0 utf8\n"
                                  "EXTERNPROTO A [ field SFVec3f size field SFColor tint ]\n"
                                  "  [ \"missing.wrl#A\" \"lib/lib.wrl#A\" ]\n"
                                  "EXTERNPROTO F [ field SFFloat unused ] \"lib/lib.wrl\"\n"
                                  "DEF a1 A { size 4 5 6 }\n");
  // Opened from another folder: the urls are read against the world's.
  const fs::path cwd = fs::current_path();
  // Changes the working folder so that a url read against it, and not against the world's folder,
  // would not find lib/lib.wrl.
  fs::current_path(fs::temp_directory_path());
  ASSERT_NE(Import(world), nullptr);
  fs::current_path(cwd);

  CObList declarations;
  doc_.FindGenericNodes("ExternProtoDeclare", declarations);
  ASSERT_EQ(declarations.GetCount(), 2);
  auto* a = static_cast<CGenericNode*>(declarations.GetHead());
  auto* f = static_cast<CGenericNode*>(declarations.GetTail());
  EXPECT_TRUE(a->m_nGenericFlags & 1);
  // The file remembered is the one that loaded, not the first in the url list.
  EXPECT_EQ(fs::path(a->GetLocalFile().GetString()).filename(), "lib.wrl");
  CGenericNode* iface = a->FindChildOfType("ProtoInterface", false);
  ASSERT_NE(iface, nullptr);
  CObList fields;
  // Two fields, size and tint; First has just one, so the count also shows that the right PROTO
  // was taken.
  ASSERT_EQ(iface->CollectChildren(fields, true), 2);
  for (POSITION pos = fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
    // The fields of a loaded interface are marked and accept no children.
    EXPECT_TRUE(field->m_nGenericFlags & 2) << field->GetFieldValueText("name").GetString();
    EXPECT_FALSE(field->CanAddChild());
  }
  CGenericNode* body = a->FindChildOfType("ProtoBody", false);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->m_nFlags2 & kNodeFlag2Internal);
  // Without "#" the file's first PROTO is taken.
  CGenericNode* fInterface = f->FindChildOfType("ProtoInterface", false);
  ASSERT_NE(fInterface, nullptr);
  CObList fFields;
  ASSERT_EQ(fInterface->CollectChildren(fFields, true), 1);
  EXPECT_EQ(static_cast<CGenericNode*>(fFields.GetHead())->GetFieldValueText("name"), "unused");
  // The missing first url is not reported as long as a later one loads. The streamed text is
  // evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // The instance shows the loaded body with its own value.
  CGenericNode* instance = First("ProtoInstance");
  ASSERT_NE(instance, nullptr);
  instance->BuildProtoExpansion(&doc_, false);
  CBox* box = ExpansionBox(instance);
  ASSERT_NE(box, nullptr);
  // The instance's 4 5 6 replaces the default 1 2 3.
  EXPECT_DOUBLE_EQ(box->m_size[0], 4);
  EXPECT_DOUBLE_EQ(box->m_size[2], 6);
  EXPECT_TRUE(instance->GetChildNode()->m_nFlags2 & kNodeFlag2Internal);
  // The expansion hangs below its instance although it is marked as internal.
  EXPECT_EQ(instance->GetChildNode()->GetParent(), instance);
}

// Both kinds of external content are loaded once, changed on disk and refreshed. The Inline must
// show its new box directly, while the instance is just marked and needs another build.
TEST_F(ProtoLoadingTest, RefreshReadsChangedLibrariesAndInlinedWorlds) {
  const std::string lib = Write("lib.wrl", kLibrary);
  Write("inner.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n");
  const std::string world = Write("world.wrl",
                                  "#VRML V2.0 utf8\n"
                                  "EXTERNPROTO A [ field SFVec3f size field SFColor tint ] \"lib.wrl#A\"\n"
                                  "A { }\n"
                                  "DEF In Inline { url \"inner.wrl\" }\n");
  ASSERT_NE(Import(world), nullptr);
  // A null start searches the document; the self-inlining test passes a node to search below it.
  CInLine* inl = static_cast<CInLine*>(doc_.FindFirstNodeOfKind(nullptr, kNodeInline));
  ASSERT_NE(inl, nullptr);
  ASSERT_NE(inl->GetContent(), nullptr);
  EXPECT_EQ(inl->GetContent()->GetParent(), inl);
  EXPECT_TRUE(inl->GetContent()->m_nFlags2 & kNodeFlag2Internal);
  EXPECT_TRUE(inl->GetContent()->m_nFlags2 & kNodeFlag2NoTree);
  CBox* before = BoxBelow(inl->GetContent());
  ASSERT_NE(before, nullptr);
  EXPECT_DOUBLE_EQ(before->m_size[0], 1);
  CGenericNode* instance = First("ProtoInstance");
  instance->BuildProtoExpansion(&doc_, false);
  ASSERT_NE(ExpansionBox(instance), nullptr);
  // The instance gives no size, so the library's default 1 2 3 shows, with 2 in the middle.
  EXPECT_DOUBLE_EQ(ExpansionBox(instance)->m_size[1], 2);

  Write("inner.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 7 7 7 } }\n");
  std::string changed = kLibrary;
  // The searched text is 10 characters long and occurs once, in the declaration of A, so the
  // default alone is changed.
  changed.replace(changed.find("size 1 2 3"), 10, "size 8 8 8");
  Write("lib.wrl", changed);
  // Cleared by hand, so that a set flag afterwards can come from the refresh alone.
  instance->m_bProtoChanged = 0;
  doc_.RefreshExternalContent(nullptr);
  // Looked up again, because the refresh may have replaced the content that the earlier box
  // belonged to.
  CBox* after = BoxBelow(inl->GetContent());
  ASSERT_NE(after, nullptr);
  EXPECT_DOUBLE_EQ(after->m_size[0], 7);
  // The instance's old expansion is stale; the rebuilt one shows the new default.
  EXPECT_TRUE(instance->m_bProtoChanged);
  instance->BuildProtoExpansion(&doc_, false);
  ASSERT_NE(ExpansionBox(instance), nullptr);
  EXPECT_DOUBLE_EQ(ExpansionBox(instance)->m_size[1], 8);
  (void)lib;
}

// Loading each Inline in turn would go on without end, so a file must not be loaded again inside
// its own content.
TEST_F(ProtoLoadingTest, AWorldThatInlinesItselfEnds) {
  const std::string world = Write("self.wrl",
                                  "#VRML V2.0 utf8\n"
                                  "Shape { geometry Sphere { } }\n"
                                  "Inline { url \"self.wrl\" }\n");
  // That the import returns at all is already part of the test.
  ASSERT_NE(Import(world), nullptr);
  CInLine* inl = static_cast<CInLine*>(doc_.FindFirstNodeOfKind(nullptr, kNodeInline));
  ASSERT_NE(inl, nullptr);
  // The world is being loaded: its Inline stays empty.
  EXPECT_EQ(inl->GetContent(), nullptr);
  // Loaded later on its own, the content's own Inline of the file stays empty.
  ASSERT_TRUE(inl->LoadContent(&doc_));
  // The search starts at the loaded content, so it finds the inner Inline and not the outer one.
  CInLine* nested = static_cast<CInLine*>(doc_.FindFirstNodeOfKind(inl->GetContent(), kNodeInline));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->GetContent(), nullptr);
}

TEST_F(ProtoLoadingTest, ScanListsProtoNamesAtLineStarts) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // A name ends at a blank, a brace or a bracket: "Door2{" gives Door2 and "Gate[" gives Gate.
  // Hidden is indented and therefore not listed. The VRML 1.0 header gives no names, although a
  // PROTO line follows.
  const Case cases[] = {
      {"#VRML V2.0 utf8\nPROTO Door [ field SFFloat w 1 ] { }\nPROTO Door2{ }\n  PROTO Hidden [ ]\n",
       {"Door", "Door2"}},
      {"#X3D V3.0 utf8\nPROTO   Gate[\n", {"Gate"}},
      {"#VRML V1.0 ascii\nPROTO Door [ ]\n", {}},
  };
  for (const Case& c : cases) {
    const std::string path = Write("scan.wrl", c.text);
    CStringList names;
    ScanProtoNamesInFile(path.c_str(), names);
    std::vector<std::string> got;
    for (POSITION pos = names.GetHeadPosition(); pos;) got.push_back(names.GetNext(pos).GetString());
    EXPECT_EQ(got, c.names) << c.text;
  }
  // A gzip library is expanded into a temporary file that is gone afterwards.
  const std::string gz = (dir_ / "lib.wrz").string();
  gzFile out = gzopen(gz.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzputs(out, "#VRML V2.0 utf8\nPROTO Zipped [ ] { }\n");
  // Closing writes out the compressed data; before that the file would be incomplete for the scan.
  gzclose(out);
  // Scanned twice, so a temporary file left by the first round would be there during the second.
  for (int round = 0; round < 2; ++round) {
    CStringList names;
    ScanProtoNamesInFile(gz.c_str(), names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(names.GetHead(), "Zipped");
  }
  // rfind with position 0 gives 0 just when the name begins with the prefix, so a result other
  // than 0 means that the entry is no such temporary file.
  for (const auto& entry : fs::directory_iterator(ZorvPrivateTempFolder()))
    EXPECT_NE(entry.path().filename().string().rfind("tmp_y", 0), 0u) << entry.path();
}

// Three Inlines ask to be loaded: one in the document, one outside it and one that is destroyed
// before the queue is worked off.
TEST_F(ProtoLoadingTest, IdleLoadsOnlyQueuedNodesStillInTheDocument) {
  // The queue belongs to the application object, so that has to exist before the urls are set.
  CStudioApp app;
  Write("inner.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\n");
  // No world is imported here, so the folder for the relative urls is set by hand.
  doc_.m_strLastImportFolder = dir_.string().c_str();
  auto* kept = new CInLine;
  doc_.GetGroundGroup()->AddChild(kept);
  kept->SetUrl("inner.wrl");
  CInLine detached;
  detached.SetUrl("inner.wrl");
  {
    // Destroyed at the end of the block. Three urls were set but two entries remain, so a node has
    // to leave the queue when it goes; otherwise the queue would hold a dangling pointer.
    CInLine gone;
    gone.SetUrl("inner.wrl");
  }
  EXPECT_EQ(app.m_protoResolveQueue.GetCount(), 2);
  // Works off the whole queue in one call. The detached node is taken out too but not loaded, and
  // the next call returns false as nothing is left.
  EXPECT_TRUE(doc_.ProcessResolveQueue());
  EXPECT_TRUE(app.m_protoResolveQueue.IsEmpty());
  EXPECT_NE(kept->GetContent(), nullptr);
  EXPECT_EQ(detached.GetContent(), nullptr);
  EXPECT_FALSE(doc_.ProcessResolveQueue());
}

// A loaded body's USE references point, in an expansion, at the copies of
// their targets: never at the declaration's nodes, never into their own
// ancestry.
TEST_F(ProtoLoadingTest, ExpansionsOfALoadedBodyKeepTheirReferencesInside) {
  // Rad is defined in the outer Transform and used again in the inner one, so each expansion needs
  // a copy of the Shape and a reference to that copy.
  Write("wheels.wrl",
        "#VRML V2.0 utf8\n"
        "PROTO Wheels [ ] { Transform { children [\n"
        "  DEF Rad Shape { geometry Box { size 1 1 1 } }\n"
        "  Transform { translation 2 0 0 children [ USE Rad ] } ] } }\n");
  ASSERT_NE(Import(Write("world.wrl",
                         "#VRML V2.0 utf8\nEXTERNPROTO Wheels [ ] \"wheels.wrl#Wheels\"\nWheels { }\nWheels { }\n")),
            nullptr);
  // Two instances of one body: a reference that ran from one expansion into the other would fail
  // the check as well.
  CObList instances;
  doc_.FindGenericNodes("ProtoInstance", instances);
  ASSERT_EQ(instances.GetCount(), 2);
  for (POSITION pos = instances.GetHeadPosition(); pos;) {
    auto* instance = static_cast<CGenericNode*>(instances.GetNext(pos));
    instance->BuildProtoExpansion(&doc_, false);
    CNode__* expansion = instance->GetChildNode();
    ASSERT_NE(expansion, nullptr);
    int references = 0;
    // A reference is either a node of its own kind with m_pTarget or another node with
    // m_pUseTarget; both forms are followed to the target.
    std::function<void(CNode__*)> check = [&](CNode__* n) {
      CNode__* target = n->m_nNodeKind == kNodeRef ? static_cast<CRef*>(n)->m_pTarget : n->m_pUseTarget;
      if (target) {
        ++references;
        EXPECT_TRUE(CNode__::IsInSubtreeOf(target, expansion));
        // A node below its own target would make a cycle, and a walk that follows references would
        // not end.
        EXPECT_FALSE(CNode__::IsInSubtreeOf(n, target));
      }
      if (CGroup* g = n->AsGroup())
        for (POSITION at = g->m_Children.GetHeadPosition(); at;) check(static_cast<CNode__*>(g->m_Children.GetNext(at)));
    };
    check(expansion);
    // Without a reference the checks above would not have run, and the test would pass without
    // having tested anything.
    EXPECT_GE(references, 1);
  }
}
