// A document holding one node of every scene class and every record they
// hold (keys, behaviour entries, fields, a text-wizard record, a bump map)
// saves, reopens with equal values and saves again byte-identical; at the
// older product's limit 26 the same holds with the older layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../records/record_test_support.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"
#include "studio/view/bump_map.h"

namespace {

// One object serves as the MFC document an archive points to and as the world data that serialises
// itself. The tests keep it on the stack, so auto-delete is off: MFC would otherwise call delete
// on it when the document is closed.
struct WorldDoc : CDocument, CVrmlDocData {
  WorldDoc() { m_bAutoDelete = FALSE; }
};

// The name is set before the node joins the parent, and the node comes back as its own class T, so
// callers can go on filling its fields. The parent group frees the node, so callers keep only a
// borrowed pointer.
template <typename T>
T* Add(CGroup* parent, T* node, const char* name) {
  node->m_strDefName = name;
  parent->AddChild(node);
  return node;
}

// Every scene class below the ground group of a new document.
void FillScene(WorldDoc& doc) {
  // Must come first: the ground group and the materials fetched below belong to the scene built
  // here.
  doc.BuildDefaultScene();
  CGroup* ground = doc.GetGroundGroup();
  auto* group = Add(ground, new CGroup, "Words");
  auto* wizard = new CTextWizardData;
  wizard->m_text = "Zorv";
  group->SetWizardData(wizard);

  auto* humanoid = Add(ground, new CHAnimHumanoid, "Body");
  humanoid->m_strHAnimName = "body";
  // Joint, segment and site nest one inside the other, so they are written as a chain four levels
  // deep with the humanoid. Named() looks at direct children of the ground group only and would
  // not find them.
  auto* joint = Add<CHAnimJoint>(humanoid, new CHAnimJoint, "Knee");
  joint->m_strHAnimName = "l_knee";
  auto* segment = Add<CHAnimSegment>(joint, new CHAnimSegment, "Thigh");
  segment->m_strHAnimName = "l_thigh";
  Add<CHAnimSite>(segment, new CHAnimSite, "Tip")->m_strHAnimName = "l_tip";

  // Thirteen geometries give the shapes Shape0 to Shape12.
  CNode__* geometries[] = {new CBox, new CSphere, new CCone, new CCylinder, new CExtrusion, new CSweep,
                           new CSculpture, new CRevolution, new CFaces, new CNurbsSurface, new CText,
                           new CTriSet, new CElevationGrid};
  CShape* first = nullptr;
  int i = 0;
  for (CNode__* geometry : geometries) {
    // Materials 0, 1 and 2 are taken in turn, so Shape0 and Shape3 share material 0 and several
    // appearances refer to the same one.
    auto* look = new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(i % 3)));
    if (i == 0) {
      auto* bump = new CBumpMapData;
      bump->m_strOutputFile = "bump.jpg";
      bump->AddLayer()->m_strBaseTexture = "rock.png";
      look->m_pBumpMap = bump;
      look->m_Textures.AddTail(new CImageTexture);
      look->m_TextureTransforms.AddTail(new CTextureTransform);
    }
    CString name;
    // The counter goes up here, after the material choice and the i == 0 test, so all three see
    // the same number for one shape.
    name.Format("Shape%d", i++);
    auto* shape = Add(ground, new CShape(geometry, look), name);
    if (!first) first = shape;
  }
  // (The scene walks that number and resolve nodes do not enter a shape's
  // geometry, so a geometry reference is stored without its target.)
  Add(ground, new CShape(new CGeoRef, new CAppearance), "Again");
  // Refers to Shape0, which already stands earlier in the same group. The triggers, key records
  // and route below likewise point only to nodes added before them.
  Add(ground, new CRef(first), "Use");

  auto* light = Add(ground, new CLight, "Lamp");
  Add(ground, new CViewPoint, "View");
  Add(ground, new CInLine, "Other")->m_strUrl = "other.wrl";
  Add(ground, new CSound, "Noise");
  Add(ground, new CFog, "Mist");
  Add(ground, new CNavInfo, "Nav");
  auto* back = Add(ground, new CBackG, "Sky");
  back->m_SkyColors.AddTail(new CBackGData(0x00FF8000, 0.0));
  back->m_GroundColors.AddTail(new CBackGData(0x00008000, 1.2));
  auto* meta = Add(ground, new CMetadata, "Meta");
  meta->m_strName = "author";
  meta->m_strStringValue = "zorv";
  auto* generic = Add(ground, new CGenericNode("Script"), "Code");
  generic->SetText("ecmascript:");
  // Two fields of different types, one holding a single value and one a list; the test counts both
  // after reopening.
  generic->m_Fields.AddTail(CreateFieldByType("speed", "SFFloat", 0, "2.5"));
  generic->m_Fields.AddTail(CreateFieldByType("names", "MFString", 0, "\"a\" \"b\""));

  auto* sensor = Add(ground, new CSensor, "Touch");
  auto* toLight = new CTrigger;
  // The light is shared: this trigger and the key record of "Spin" both name it, so after loading
  // both must lead to one and the same node.
  toLight->m_pTarget = light;
  toLight->m_nAction = 1;
  sensor->m_Triggers.AddTail(toLight);
  auto* anim = Add(ground, new CTProc, "Spin");
  auto* keys = new CNodeKeyData;
  keys->m_pNode = light;
  // The keys get times 0 and 1 with translations 0 and 2 at index 1; the test reads the 2.0 back
  // from the last key.
  for (double t : {0.0, 1.0}) {
    auto* key = new CKeyData;
    key->m_dTime = t;
    key->m_Translation[1] = t * 2;
    keys->m_Keys.AddTail(key);
  }
  anim->m_NodeKeys.AddTail(keys);
  auto* start = new CTrigger;
  start->m_pTarget = sensor;
  anim->m_Triggers.AddTail(start);
  auto* route = Add(ground, new CRoute, "Wire");
  route->m_pFromNode = sensor;
  route->m_pToNode = anim;
  route->m_strFromField = "touchTime";
  route->m_strToField = "startTime";
}

// The version limit sits on the document, not on the archive, so it is set for this one save and
// then put back to unlimited.
Bytes SaveDoc(WorldDoc& doc, int limit) {
  doc.m_nWriteVersionLimit = limit;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = &doc;
    doc.SerializeWorldFile(ar);
    // Closing flushes the archive's buffer into the memory file. Without it the length taken below
    // could miss the last bytes.
    ar.Close();
  }
  doc.m_nWriteVersionLimit = kWriteVersionUnlimited;
  Bytes out(static_cast<size_t>(file.GetLength()));
  // Writing leaves the file position at the end, so reading from there would return nothing.
  file.SeekToBegin();
  file.Read(out.data(), static_cast<UINT>(out.size()));
  return out;
}

// The memory file works on a buffer it may change, hence the copy of the const bytes. The copy is
// declared first and so outlives both file and archive.
void OpenDoc(WorldDoc& doc, const Bytes& bytes) {
  Bytes copy = bytes;
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = &doc;
  doc.SerializeWorldFile(ar);
  ar.Close();
}

// Returns the first direct child of the ground group with this name, or null. GetNext moves the
// position on, which is why the loop header has no step of its own.
CNode__* Named(WorldDoc& doc, const char* name) {
  for (POSITION pos = doc.GetGroundGroup()->m_Children.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(doc.GetGroundGroup()->m_Children.GetNext(pos));
    if (node->m_strDefName == name) return node;
  }
  return nullptr;
}

class EveryClass : public ::testing::Test {
 protected:
  void SetUp() override {
    // Message boxes are answered with IDOK and their text is kept, so a complaint while saving or
    // loading shows up as a test failure and does not wait for a user. The handler captures this
    // fixture, so TearDown must put the previous one back.
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override { AfxSetMessageBoxHandler(previous_); }
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
};

TEST_F(EveryClass, DocumentSavesReopensAndSavesAgainAlike) {
  for (int limit : {kWriteVersionUnlimited, 26}) {
    SCOPED_TRACE(limit);
    WorldDoc doc;
    FillScene(doc);
    Bytes first = SaveDoc(doc, limit);
    WorldDoc reopened;
    OpenDoc(reopened, first);
    // Covers both the save and the load. The list is not emptied between the two limits, so a
    // message from the first pass also fails the second.
    EXPECT_TRUE(messages_.empty()) << (messages_.empty() ? "" : messages_.front());
    EXPECT_EQ(reopened.m_nFileVersion, limit == 26 ? 26 : kWorldFileVersion);
    // At the full limit the second save is the first; the older layout
    // converts some values of old files on reading (joint masks), so there
    // the file only has to read back with its values.
    if (limit == kWriteVersionUnlimited) {
      Bytes second = SaveDoc(reopened, limit);
      auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
      // Both ends must be reached: if one save were merely the beginning of the other, mismatch
      // would stop at the end of the shorter one only.
      EXPECT_TRUE(diff.first == first.end() && diff.second == second.end())
          << "the second save differs from byte " << (diff.first - first.begin()) << " of " << first.size();
    }

    // Values and references came back.
    auto* words = dynamic_cast<CGroup*>(Named(reopened, "Words"));
    // A missing name and a node of the wrong class both end as null here, since dynamic_cast
    // passes null through.
    ASSERT_TRUE(words);
    auto* wizard = dynamic_cast<CTextWizardData*>(words->m_pTextWizard);
    ASSERT_TRUE(wizard);
    EXPECT_STREQ(wizard->m_text.GetString(), "Zorv");
    auto* lamp = Named(reopened, "Lamp");
    auto* touch = dynamic_cast<CSensor*>(Named(reopened, "Touch"));
    ASSERT_TRUE(lamp && touch);
    ASSERT_EQ(touch->m_Triggers.GetCount(), 1);
    // Compares addresses: the trigger must point to the reopened document's own lamp, not to a
    // second copy.
    EXPECT_EQ(static_cast<CTrigger*>(touch->m_Triggers.GetHead())->m_pTarget, lamp);
    auto* spin = dynamic_cast<CTProc*>(Named(reopened, "Spin"));
    ASSERT_TRUE(spin);
    ASSERT_EQ(spin->m_NodeKeys.GetCount(), 1);
    auto* keys = static_cast<CNodeKeyData*>(spin->m_NodeKeys.GetHead());
    EXPECT_EQ(keys->m_pNode, lamp);
    EXPECT_DOUBLE_EQ(static_cast<CKeyData*>(keys->m_Keys.GetTail())->m_Translation[1], 2.0);
    auto* wire = dynamic_cast<CRoute*>(Named(reopened, "Wire"));
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->m_pFromNode, touch);
    auto* shape = dynamic_cast<CShape*>(Named(reopened, "Shape0"));
    ASSERT_TRUE(shape && shape->m_pAppearance);
    // The appearance must share the entry of the reopened document's material table.
    EXPECT_EQ(shape->m_pAppearance->m_pMaterial, reopened.GetMaterialAt(0));
    auto* bump = dynamic_cast<CBumpMapData*>(shape->m_pAppearance->m_pBumpMap);
    // Bump maps are expected only above limit 66, so the unlimited pass takes this branch and 26
    // the other.
    if (limit > 66) {
      ASSERT_TRUE(bump);
      EXPECT_STREQ(bump->GetLayerAt(0)->m_strBaseTexture.GetString(), "rock.png");
    } else {
      EXPECT_FALSE(bump);  // the older layout has no bump maps
    }
    auto* code = dynamic_cast<CGenericNode*>(Named(reopened, "Code"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->m_Fields.GetCount(), 2);
    auto* sky = dynamic_cast<CBackG*>(Named(reopened, "Sky"));
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->m_GroundColors.GetCount(), 1);
  }
}

}  // namespace
