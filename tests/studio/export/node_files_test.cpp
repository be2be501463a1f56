// Files around one subtree: the single-node archive, the H-Anim name
// search, the mesh editor's files, and what a paste accepts
// from the clipboard marker.
#include <string>

#include "export_fixture.h"
#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/document/creation_hooks.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/node_base.h"

namespace {

class NodeFiles : public ExportTest {
 protected:
  void Import(const char* text) {
    const std::string path = Path("in.x3d");
    std::ofstream(path) << text;
    ASSERT_TRUE(doc_.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 0, nullptr));
  }
};

TEST_F(NodeFiles, ASingleNodeGoesThroughItsOwnFileAndNothingIsWrittenWithoutOne) {
  Import("<X3D><Scene><Transform DEF='T'><Shape><Sphere radius='4'/></Shape></Transform></Scene></X3D>");
  CNode__* node = doc_.FindNodeByDefName("T", nullptr, nullptr, false);
  ASSERT_TRUE(node);
  const std::int32_t version = doc_.m_nFileVersion = 120;
  ASSERT_TRUE(doc_.SaveNodeSubtree(Path("one.tmp").c_str(), nullptr, node, 4));
  EXPECT_EQ(doc_.m_nFileVersion, version);  // the document's own state comes back
  CNode__* read = doc_.MergeWorldFile(Path("one.tmp").c_str(), 4);
  ASSERT_TRUE(read);
  EXPECT_STREQ(read->m_strDefName.GetString(), "T");
  EXPECT_EQ(read->GetParent(), nullptr);  // not placed in the scene
  delete read;

  CFile file;
  ASSERT_TRUE(file.Open(Path("none.tmp").c_str(), CFile::modeCreate | CFile::modeWrite));
  CArchive ar(&file, CArchive::store);
  CNode__* none = nullptr;
  EXPECT_FALSE(doc_.ArchiveSingleNode(ar, none));
  ar.Close();
  file.Close();
}

TEST_F(NodeFiles, HAnimNamesAreFoundBelowTheNode) {
  Import("<X3D><Scene><HAnimHumanoid DEF='H' name='hum'><HAnimJoint DEF='root' name='HumanoidRoot' "
         "containerField='skeleton'><HAnimJoint DEF='knee' name='l_knee'/></HAnimJoint></HAnimHumanoid>"
         "</Scene></X3D>");
  CNode__* top = doc_.m_pRootGroup;
  ASSERT_TRUE(top);
  CNode__* knee = top->FindNodeByHAnimName("l_knee");
  ASSERT_TRUE(knee);
  EXPECT_STREQ(knee->GetHAnimName(), "l_knee");
  EXPECT_EQ(top->FindNodeByHAnimName("r_knee"), nullptr);
  EXPECT_EQ(top->FindNodeByHAnimName(nullptr), nullptr);
}

TEST_F(NodeFiles, MeshEditorFilesAreMadeAfreshAndMissingOnesFail) {
  CMeshProcessor processor(&doc_);
  EXPECT_TRUE(doc_.SaveMeshProcessorFile(Path("mesh.tmp").c_str(), &processor));
  EXPECT_TRUE(doc_.LoadMeshProcessorFile(Path("mesh.tmp").c_str(), &processor));
  // An existing file is never written over; a missing one is not read.
  EXPECT_FALSE(doc_.SaveMeshProcessorFile(Path("mesh.tmp").c_str(), &processor));
  EXPECT_FALSE(doc_.LoadMeshProcessorFile(Path("missing.tmp").c_str(), &processor));
}

TEST_F(NodeFiles, APasteTakesTheStudiosMarkerFromAnyOfItsDocuments) {
  CString clipboard;
  auto saved = GetCreationHooks().clipboardText;
  GetCreationHooks().clipboardText = [&clipboard](CString& text) {
    text = clipboard;
    return true;
  };
  CVrmlDoc other;
  struct Case {
    CString text;
    int program, document, dependencies;
  } cases[] = {
      {doc_.GetClipboardMarker(false), 1, 1, 0},
      {doc_.GetClipboardMarker(true), 1, 1, 1},
      {other.GetClipboardMarker(false), 1, 0, 0},  // another document of the studio
      {"xTOVIX1", 0, 0, 0},
      {"TOVIN", 0, 0, 0},  // the first character is never part of the marker
      {"hello", 0, 0, 0},
  };
  for (const Case& c : cases) {
    clipboard = c.text;
    int program = -1, document = -1, dependencies = -1;
    EXPECT_EQ(doc_.CheckNodeClipboard(&program, &document, &dependencies), c.program != 0) << c.text.GetString();
    EXPECT_EQ(program, c.program) << c.text.GetString();
    EXPECT_EQ(document, c.document) << c.text.GetString();
    EXPECT_EQ(dependencies, c.dependencies) << c.text.GetString();
  }
  // Foreign text with a node on the document's own clipboard: paste.
  clipboard = "hello";
  doc_.m_pCopySource = doc_.GetGroundGroup();
  EXPECT_TRUE(doc_.CheckNodeClipboard(nullptr, nullptr, nullptr));
  doc_.m_pCopySource = nullptr;
  GetCreationHooks().clipboardText = saved;
}

}  // namespace
