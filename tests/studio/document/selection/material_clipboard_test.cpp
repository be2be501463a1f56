// Material deletion with its two refusals (every holder in the scene
// counts), the appearance clipboard with its own material reference, the
// node clipboard's marker and file, and the cross-section clipboard.
#include <cmath>
#include <fstream>

#include "tests/studio/document/selection/selection_test_support.h"

#include "platform/mfc/cmdtarget.h"
#include "studio/document/creation_hooks.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/text_wizard.h"

namespace {

using MaterialsAndClipboards = SelectionTest;

// The cast is not checked, so the index must be that of an existing palette entry.
CMaterial* MaterialAt(CVrmlDoc& doc, int i) { return static_cast<CMaterial*>(doc.GetMaterialAt(i)); }

// Strips the palette to one material, deleting each removed one by hand because RemoveTail only
// unlinks it, and expects the refusal to leave that last one.
TEST_F(MaterialsAndClipboards, TheOnlyMaterialCannotBeDeleted) {
  while (doc_.m_Materials.GetCount() > 1) delete static_cast<CNode__*>(doc_.m_Materials.RemoveTail());
  EXPECT_EQ(doc_.DeleteMaterial(MaterialAt(doc_, 0)), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "You may not delete ALL materials");
  EXPECT_EQ(doc_.GetMaterialCount(), 1);
}

// Each holder of material 3 refuses its deletion and leaves the palette.
TEST_F(MaterialsAndClipboards, AMaterialUsedAnywhereInTheSceneIsRefused) {
  // One row of the table: the name appears in failure messages, and the function attaches the
  // given material somewhere in the scene.
  struct Holder {
    const char* name;
    std::function<void(CVrmlDoc&, CGroup*, CMaterial*)> place;
  };
  // Each row hides the material behind a different route, so a usage search that walks only
  // ordinary group children would miss some of them.
  const std::vector<Holder> holders = {
      {"shape deep in groups",
       [this](CVrmlDoc&, CGroup* ground, CMaterial* m) {
         // Two nested groups, so looking only at the ground's direct children is not enough.
         CGroup* g = AddGroup(AddGroup(ground, "G1"), "G2");
         AddBox(g, "Deep")->m_pAppearance->m_pMaterial = m;
       }},
      {"shape in a generic node's field",
       [](CVrmlDoc&, CGroup* ground, CMaterial* m) {
         auto* generic = new CGenericNode("Collision");
         ground->AddChild(generic);
         auto* field = new CNodeField();
         auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(m));
         field->m_pNode = shape;
         // The shape hangs on a field rather than in a child list, so its parent is set by hand.
         shape->SetParent(generic);
         generic->m_Fields.AddTail(field);
       }},
      {"shape in a PROTO body",
       [](CVrmlDoc&, CGroup* ground, CMaterial* m) {
         auto* declare = new CGenericNode("ProtoDeclare");
         ground->AddChild(declare);
         auto* body = new CGenericNode("ProtoBody");
         declare->AddChildNode(body);
         // In this generic branch the parent links are set explicitly after AddChildNode, at each
         // level down to the group.
         body->SetParent(declare);
         auto* group = new CGroup();
         body->AddChildNode(group);
         group->SetParent(body);
         auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(m));
         group->AddChild(shape);
       }},
      {"text-wizard record",
       [this](CVrmlDoc&, CGroup* ground, CMaterial* m) {
         CGroup* text = AddGroup(ground, "Text3D");
         auto* wizard = new CTextWizardData();
         // No shape holds the material here; the only reference is in the appearance inside the
         // wizard record.
         wizard->m_appearance.m_pMaterial = m;
         text->m_pTextWizard = wizard;
       }},
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.name);
    // A fresh scene for each row, so the holder placed by the previous row cannot be the cause of
    // the refusal.
    doc_.BuildDefaultScene();
    messages_.clear();
    // Fetched after the rebuild, since the rebuilt scene has its own palette and an earlier
    // pointer would not belong to it.
    CMaterial* material = MaterialAt(doc_, 3);
    holder.place(doc_, Ground(), material);
    const std::int32_t count = doc_.GetMaterialCount();
    EXPECT_EQ(doc_.DeleteMaterial(material), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "That Material is in use, you may not delete it");
    EXPECT_EQ(doc_.GetMaterialCount(), count);
    // Count and position together show that the refused material was neither removed nor moved.
    EXPECT_EQ(MaterialAt(doc_, 3), material);
  }
}

TEST_F(MaterialsAndClipboards, AnUnusedMaterialIsDeletedAndUndoPutsItBackInPlace) {
  CMaterial* material = MaterialAt(doc_, 2);
  // The name is copied before the deletion and compared after the undo, so the test does not
  // depend on the undo restoring the same object.
  const CString name = material->m_strDefName;
  const std::int32_t count = doc_.GetMaterialCount();
  // The material to be deleted is made current, to show that the document does not go on pointing
  // at it.
  doc_.SetCurrentMaterial(material);
  EXPECT_EQ(doc_.DeleteMaterial(material), 1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(doc_.GetMaterialCount(), count - 1);
  // The current material falls back to the first in the palette.
  EXPECT_EQ(doc_.m_pCurrentMaterial, doc_.GetMaterialAt(0));
  doc_.Undo();
  EXPECT_EQ(doc_.GetMaterialCount(), count);
  // Back at index 2 and not at the end of the list, so the undo has to know the old position.
  EXPECT_EQ(MaterialAt(doc_, 2)->m_strDefName, name);
}

// A reference from the clipboard does not block deletion. Once the material is gone, a paste uses
// the current material in its place.
TEST_F(MaterialsAndClipboards, AMaterialOnlyTheAppearanceClipboardHoldsIsDeletedAndThePasteTakesTheCurrentOne) {
  CShape* source = AddBox(Ground(), "Source");
  CShape* target = AddBox(Ground(), "Target");
  CMaterial* copied = MaterialAt(doc_, 4);
  source->m_pAppearance->m_pMaterial = copied;
  doc_.CopyAppearanceOf(source);
  // The source lets go of the material, so from here on only the clipboard refers to it.
  source->m_pAppearance->m_pMaterial = MaterialAt(doc_, 0);
  // Deleting another material first shifts the positions: the clipboard
  // still knows its own material.
  doc_.DeleteMaterial(MaterialAt(doc_, 1));
  doc_.PasteAppearanceTo(target);
  // The copied material was at position 4 and is now at 3. A clipboard that remembered the
  // position would paste the one formerly at 5.
  EXPECT_EQ(target->m_pAppearance->m_pMaterial, copied);

  // The target has to give the material up too, or the deletion would be refused as in use.
  target->m_pAppearance->m_pMaterial = MaterialAt(doc_, 0);
  EXPECT_EQ(doc_.DeleteMaterial(copied), 1);
  // Position 2 differs from the material the target has now, so the check below shows that the
  // paste really assigned one.
  doc_.SetCurrentMaterial(doc_.GetMaterialAt(2));
  doc_.PasteAppearanceTo(target);
  EXPECT_EQ(target->m_pAppearance->m_pMaterial, doc_.GetMaterialAt(2));
}

// The paste on a group goes down to shapes at any depth tried here, and each changed shape gets a
// line of its own in the history.
TEST_F(MaterialsAndClipboards, PasteAppearanceOnAGroupReachesEveryShapeWithOneStepEach) {
  CShape* source = AddBox(Ground(), "Source");
  source->m_pAppearance->m_pMaterial = MaterialAt(doc_, 5);
  CGroup* group = AddGroup(Ground(), "G");
  CShape* a = AddBox(group, "A");
  // B sits one group deeper than A, which requires the paste to descend.
  CShape* b = AddBox(AddGroup(group, "Inner"), "B");
  doc_.SetCurrentNode(source);
  doc_.OnCopyAppearance();
  doc_.SetCurrentNode(group);
  const size_t before = Lines().size();
  doc_.OnPasteAppearance();
  EXPECT_EQ(a->m_pAppearance->m_pMaterial, MaterialAt(doc_, 5));
  EXPECT_EQ(b->m_pAppearance->m_pMaterial, MaterialAt(doc_, 5));
  const std::vector<std::string> lines = Lines();
  // Two lines for two shapes; the groups G and Inner add none.
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before], "Edit Node: Box:  A");
  EXPECT_EQ(lines[before + 1], "Edit Node: Box:  B");

  // An LOD or Switch takes nothing.
  CCmdUI ui;
  group->m_nSubtype = 6;
  doc_.OnUpdatePasteAppearance(&ui);
  EXPECT_FALSE(ui.m_bEnabled);
}

// Covers two edge cases of the edit commands: copying a reference node, and cutting a node
// directly under the root.
TEST_F(MaterialsAndClipboards, CopyOfAReferenceMakesItsTargetTheCopySourceAndCutOfARootChildDoesNothing) {
  CShape* box = AddBox(Ground(), "Box");
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = doc_.CreateReference(origin, box, Ground(), true, false);
  ASSERT_NE(carrier, nullptr);
  // The created node is a carrier; the reference is the node linked to it, as the kind check below
  // confirms.
  doc_.SetCurrentNode(carrier->GetLinkedNode());
  ASSERT_EQ(doc_.m_pCurrentNode->m_nNodeKind, kNodeRef);
  doc_.OnEditCopy();
  // The source is the box the reference points to, not the reference itself.
  EXPECT_EQ(doc_.m_pCopySource, box);

  const INT_PTR children = doc_.m_pRootGroup->m_Children.GetCount();
  doc_.SetCurrentNode(Ground());
  doc_.OnEditCut();
  // The cut removes nothing, and the selection stays on the node as well.
  EXPECT_EQ(doc_.m_pRootGroup->m_Children.GetCount(), children);
  EXPECT_EQ(doc_.m_pCurrentNode, Ground());
}

// A marker text tells whether the clipboard content comes from this program and whether from this
// very document. Copy is then checked to write a marker and a file that agree with that.
TEST_F(MaterialsAndClipboards, TheMarkerNamesTheDocumentBySerialAndOtherTextsAllowNoPaste) {
  CVrmlDoc other;
  // The distinction between documents rests on their serials being different, so that is checked
  // first.
  EXPECT_NE(other.m_nDocumentSerial, doc_.m_nDocumentSerial);
  CString clipboard;
  // The reading hook and the writing hook below share one local string, which takes the place of
  // the system clipboard.
  GetCreationHooks().clipboardText = [&clipboard](CString& text) {
    text = clipboard;
    return true;
  };
  GetSelectionServices().setClipboardText = [&clipboard](const CString& text) {
    clipboard = text;
    return true;
  };
  struct Case {
    CString text;
    int program, document;
  };
  CString own;
  // The expected marker is built here independently: the letters CTOVIN followed by the serial as
  // an unsigned decimal.
  own.Format("CTOVIN%u", doc_.m_nDocumentSerial);
  // Own marker: program and document both match. Another document's marker: program only. The text
  // without the leading C, like any unrelated text, matches neither.
  const std::vector<Case> cases = {
      {own, 1, 1},
      {other.GetClipboardMarker(true), 1, 0},
      {"TOVIN", 0, 0},
      {"hello", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.GetString());
    clipboard = c.text;
    // Starting at -1 shows that the call writes both results even when the answer is no.
    int program = -1, document = -1, dependencies = -1;
    EXPECT_EQ(doc_.CheckNodeClipboard(&program, &document, &dependencies), c.program != 0);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(document, c.document);
  }

  // Copy writes the file and its marker; the file reads back as a world
  // fragment holding the node.
  CShape* box = AddBox(Ground(), "Copied", 3);
  doc_.SetCurrentNode(box);
  doc_.OnEditCopy();
  EXPECT_EQ(clipboard, own);
  CNode__* merged = doc_.MergeWorldFile(GetClipboardTempFile(0).GetString(), 0x200);
  ASSERT_NE(merged, nullptr);
  // The copy's name is made unique against the scene it came from.
  CNode__* found = doc_.FindNodeByDefName("Copied", nullptr, merged, true);
  EXPECT_NE(found, nullptr);
  // The merged fragment was never put into the scene, so the test has to delete it.
  delete merged;
  // The hook refers to a local string and must not stay installed after the test ends.
  GetCreationHooks().clipboardText = nullptr;
}

// Overwrites the clipboard file with damaged or foreign content and expects each merge to end in
// null with a single message, not in an exception.
TEST_F(MaterialsAndClipboards, PlantedTruncatedOrForeignClipboardFilesGiveTheArchiveError) {
  CShape* box = AddBox(Ground(), "Copied");
  doc_.SetCurrentNode(box);
  doc_.CopyNodeToClipboard();
  const std::string path = GetClipboardTempFile(0).GetString();
  std::string whole;
  {
    // Binary mode keeps the bytes as they are, and the inner block closes the file before it is
    // rewritten.
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Makes sure there is enough content that half of it and its first 7 bytes are real truncations.
  ASSERT_GT(whole.size(), 40u);
  // The cases are a file cut in the middle, one cut within its first bytes, text of another
  // format, and 64 bytes of 0xFF.
  const std::vector<std::string> files = {whole.substr(0, whole.size() / 2), whole.substr(0, 7),
                                          std::string("<X3D version='3.0'/>"), std::string(64, '\xff')};
  for (const std::string& bytes : files) {
    messages_.clear();
    {
      // The stream has to be closed, and so flushed, before the merge opens the same path; the
      // block sees to that.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    EXPECT_EQ(doc_.MergeWorldFile(path.c_str(), 0x200), nullptr);
    EXPECT_EQ(messages_.size(), 1u) << bytes.size();
  }
}

// A cross section of n points on a circle.
void SetSection(CExtrusion* geometry, int n, CGroup* vertebra = nullptr) {
  // Point i lies at angle 2*pi*i/n, so n = 8 gives steps of 45 degrees starting at (1, 0). The
  // first point is not repeated at the end.
  std::vector<double> xs, ys;
  for (int i = 0; i < n; ++i) {
    xs.push_back(std::cos(6.283185307179586 * i / n));
    ys.push_back(std::sin(6.283185307179586 * i / n));
  }
  // The record only points into the local vectors, so it is valid just for the duration of this
  // call.
  C2DPointsRecord record{xs.data(), ys.data(), n};
  geometry->SetCrossSection(&record, vertebra, false);
}

// Pastes sections of 2 and then 6 points onto a sculpture with 8 per vertebra, covering the
// silent, strict, cancelled and confirmed outcomes.
TEST_F(MaterialsAndClipboards, PasteXSectionCountsPointsAndAsksBeforePastingToEveryVertebra) {
  const double* noTransform = nullptr;
  CShape* extrusion = static_cast<CShape*>(doc_.CreateExtrusion(1, Ground(), noTransform)->GetLinkedNode());
  CShape* sculptureShape = static_cast<CShape*>(doc_.CreateSculpture(Ground(), noTransform)->GetLinkedNode());
  auto* sculpture = static_cast<CSculpture*>(sculptureShape->m_pGeometry);
  double matrix[12];
  SetIdentityMatrix(matrix);
  matrix[10] = 2;
  // Brings the sculpture to three vertebrae, as the first check of the counts confirms.
  sculpture->AppendVertebra(matrix, 0);
  for (int i = 0; i < sculpture->GetVertebraCount(); ++i) {
    CGroup* vertebra = sculpture->GetVertebra(i);
    // A vertebra may have no section of its own yet; one is created so that SetSection has
    // something to fill.
    if (!vertebra->m_pCrossSection) vertebra->m_pCrossSection = new C2DData();
    SetSection(sculpture, 8, vertebra);
  }
  // Reads the counts anew on each call, one per vertebra, so a paste that reached only some of
  // them would show.
  auto sectionCounts = [&] {
    std::vector<int> counts;
    for (int i = 0; i < sculpture->GetVertebraCount(); ++i)
      counts.push_back(sculpture->GetVertebraCrossSection(i)->m_pointCount);
    return counts;
  };
  ASSERT_EQ(sectionCounts(), (std::vector<int>{8, 8, 8}));

  // Two points: the command is enabled but pastes nothing.
  SetSection(static_cast<CExtrusion*>(extrusion->m_pGeometry), 2);
  doc_.SetCurrentNode(extrusion);
  doc_.CopyCrossSection();
  doc_.SetCurrentNode(sculptureShape);
  CCmdUI ui;
  doc_.OnUpdatePasteCrossSection(&ui);
  EXPECT_TRUE(ui.m_bEnabled);
  doc_.PasteCrossSection();
  EXPECT_TRUE(messages_.empty());
  // No message and no change: a section of two points is dropped before the comparison of point
  // counts is made.
  EXPECT_EQ(sectionCounts(), (std::vector<int>{8, 8, 8}));

  // Six points onto eight: strict refuses, Cancel keeps, OK pastes to all.
  SetSection(static_cast<CExtrusion*>(extrusion->m_pGeometry), 6);
  doc_.SetCurrentNode(extrusion);
  doc_.CopyCrossSection();
  doc_.SetCurrentNode(sculptureShape);
  // With the strict argument true, a mismatch is refused outright, without offering to paste to
  // all vertebrae.
  doc_.PasteCrossSectionTo(sculptureShape, true);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Sorry:  The number of points must match");
  // This is the reply that the message box gives from now on, so the same paste can be run once
  // cancelled and once confirmed.
  answer_ = IDCANCEL;
  doc_.PasteCrossSection();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1],
            "The number of points do not match.\nOK: Paste the Cross Section to all Vertebra\nCance: Abort Paste operation");
  EXPECT_EQ(sectionCounts(), (std::vector<int>{8, 8, 8}));
  answer_ = IDOK;
  doc_.PasteCrossSection();
  // After OK all three vertebrae have 6 points, not just one, so the counts along the sculpture
  // still agree.
  EXPECT_EQ(sectionCounts(), (std::vector<int>{6, 6, 6}));
}

}  // namespace

namespace {

// Copying a declaration and pasting it in the same document must yield an external declaration
// rather than a second full one.
TEST_F(MaterialsAndClipboards, ACopiedProtoDeclarationPastesAsAnExternProto) {
  CNode__* made = doc_.NewGenericNode(Ground(), "ProtoDeclare", true);
  ASSERT_NE(made, nullptr);
  // The new node may be wrapped in a carrier, so the declaration is obtained through its link
  // before a field is added and it is selected.
  CNode__* declaration = made->ResolveLinkedNode();
  static_cast<CGenericNode*>(declaration)->AppendField("SFString", "name", "Thing");
  doc_.SetCurrentNode(declaration);
  ASSERT_EQ(doc_.m_pCurrentNode, declaration);
  doc_.CopyNodeToClipboard();
  CNode__* pasted = doc_.PasteAt(nullptr, nullptr, nullptr, false, true);
  // On failure the first message shown by the document is printed, as it may tell why nothing was
  // pasted.
  ASSERT_NE(pasted, nullptr) << (messages_.empty() ? "" : messages_[0]);
  EXPECT_NE(pasted->ResolveLinkedNode()->AsGenericNodeOfType("ExternProtoDeclare"), nullptr);
}

}  // namespace
