// The text wizard's run on a window-less document: the preview in place of
// the scene, Finish replacing an edited text, Cancel changing nothing, and
// the stored scales.
#include <cstring>

#include "platform/ui/propsheet.h"
#include "platform/ui/test_responder.h"
#include "studio/properties/glyph_picker.h"
#include "studio/properties/text_wizard_sheet.h"
#include "studio/scene/text_wizard.h"
#include "tests/studio/document/undo/undo_test_support.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class TextWizardRun : public UndoDocTest {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    UndoDocTest::SetUp();
  }
  // A text built as the wizard's Finish builds it.
  CGroup* MakeText(const char* text) {
    CTextWizardData record;
    std::strncpy(record.m_font.lfFaceName, "DejaVu Sans", sizeof record.m_font.lfFaceName - 1);
    record.m_font.lfHeight = -96;
    record.m_characterDance = 0;
    record.m_text = text;
    double base[12];
    SetIdentityMatrix(base);
    base[9] = 3;
    return doc_.BuildText(&record, base, nullptr, doc_.m_pRootGroup, 0);
  }
  int ShapeCount() {
    CObList list(10);
    doc_.CollectNodesOfKind(kNodeShape, list, nullptr);
    return static_cast<int>(list.GetCount());
  }
  ScratchFolder folder;
  CTestResponder responder;
};

TEST_F(TextWizardRun, FinishReplacesTheEditedTextInItsPlace) {
  CGroup* old = MakeText("Oil");
  ASSERT_NE(old, nullptr);
  CGroup* root = doc_.m_pRootGroup;
  CGroup* owner = old->GetOwnerGroup();
  bool previewShown = false;
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    // The preview stands in for the scene while the wizard is open.
    previewShown = doc_.m_pRootGroup != root && doc_.m_pPreviewTextGroup != nullptr;
    sheet.GetActivePage()->SetDlgItemText(1241, "Hi");
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);  // Next on the fillet page finishes
  });
  CGroup* built = doc_.RunTextWizard(nullptr, old, true);
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(doc_.m_pRootGroup, root);
  EXPECT_EQ(doc_.m_pSavedRoot, nullptr);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetOwnerGroup(), owner);
  EXPECT_DOUBLE_EQ(built->FindTransform()->m_Translation[0], 3.0);
  auto* record = static_cast<CTextWizardData*>(built->m_pTextWizard);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_text, "Hi");
  // The old text is gone without a question.
  EXPECT_TRUE(responder.MessageBoxes().empty());
  EXPECT_EQ(doc_.FindTextGroup(built), built);
  CObList groups(10);
  doc_.CollectNodesOfKind(kNodeGroup, groups, nullptr);
  int texts = 0;
  for (POSITION pos = groups.GetHeadPosition(); pos;)
    texts += static_cast<CGroup*>(groups.GetNext(pos))->m_pTextWizard != nullptr;
  EXPECT_EQ(texts, 1);
}

TEST_F(TextWizardRun, CancelInTheFontDialogOrTheWizardChangesNothing) {
  CGroup* root = doc_.m_pRootGroup;
  const int shapes = ShapeCount();
  // No script: the font dialog is cancelled.
  EXPECT_EQ(doc_.RunTextWizard(nullptr, nullptr, false), nullptr);
  responder.ExpectSheet([](CPropertySheet& sheet) { sheet.PressButton(PSBTN_CANCEL); });
  double point[3] = {1, 2, 3};
  EXPECT_EQ(doc_.RunTextWizard(point, nullptr, true), nullptr);
  EXPECT_EQ(doc_.m_pRootGroup, root);
  EXPECT_EQ(doc_.m_pPreviewTextGroup, nullptr);
  EXPECT_EQ(ShapeCount(), shapes);
}

TEST_F(TextWizardRun, ASecondRunStartsFromTheLastSettings) {
  responder.ExpectSheet([](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1241, "Ab");
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);
  });
  double point[3] = {0, 0, 0};
  CGroup* first = doc_.RunTextWizard(point, nullptr, true);
  ASSERT_NE(first, nullptr);
  responder.ExpectSheet([](CPropertySheet& sheet) {
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);
  });
  CGroup* second = doc_.RunTextWizard(point, nullptr, true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<CTextWizardData*>(second->m_pTextWizard)->m_text, "Ab");
  // A new text stands upright at the point: a quarter turn about x.
  EXPECT_NEAR(second->FindTransform()->m_Rotation[3], 1.5707963267948966, 1e-9);
}

TEST(TextWizardPage, TypedScalesAreStoredPositive) {
  EXPECT_EQ(StoredTextScale(-2), 2.0);
  EXPECT_EQ(StoredTextScale(0), 0.01);
  EXPECT_EQ(StoredTextScale(0.5), 0.5);
}

}  // namespace

namespace {

TEST(GlyphPicker, TwoFontRecordsFillAWrappingGrid) {
  CGlyphPickerCtrl picker;
  int visible = 0, rows = 0;
  picker.Load(nullptr, ZORV_SOURCE_DIR "/studio/res/", visible, rows);
  ASSERT_EQ(picker.FontCount(), 2);
  EXPECT_EQ(picker.GlyphCount(), 446);
  EXPECT_EQ(rows, 56);
  EXPECT_EQ(visible, 5);
  EXPECT_STREQ(picker.GetSelectedFont() ? "" : "none", "none");
  // After code 254 of the last font comes code 33 of font 0.
  EXPECT_EQ(picker.GlyphAt(443), (CGlyphPickerCtrl::Glyph{1, 254}));
  EXPECT_EQ(picker.GlyphAt(444), (CGlyphPickerCtrl::Glyph{0, 33}));
  EXPECT_EQ(picker.GlyphAt(222), (CGlyphPickerCtrl::Glyph{1, 33}));

  // 8 x 5 cells of 10 pixels inside the 4-pixel margins; the last rows show
  // the first font again.
  picker.SetClientSize(88, 58);
  picker.SetFirstRow(55);
  EXPECT_EQ(picker.GlyphAtPoint(5 + 40, 5), picker.GlyphAt(55 * 8 + 4));
  EXPECT_EQ(picker.GlyphAtPoint(5 + 40, 5).font, 0);

  int chosen = 0;
  picker.m_onChoose = [&](CVrmlDoc*) { ++chosen; };
  picker.SetFirstRow(0);
  picker.OnButtonDown(5, 5);
  picker.OnButtonUp();
  EXPECT_EQ(picker.GetSelectedText(), "!");
  ASSERT_NE(picker.GetSelectedFont(), nullptr);
  EXPECT_STREQ(picker.GetSelectedFont()->lfFaceName, "DejaVu Sans");
  // Pressed on one glyph, released on another: the earlier choice stays.
  picker.OnButtonDown(15, 5);
  picker.OnMouseMove(25, 5);
  picker.OnButtonUp();
  EXPECT_EQ(picker.GetSelectedText(), "!");
  EXPECT_EQ(chosen, 1);
}

TEST(GlyphPicker, WithoutFontRecordsNothingCanBeChosen) {
  CGlyphPickerCtrl picker;
  int visible = 0, rows = 0;
  picker.Load(nullptr, "/nonexistent/", visible, rows);
  EXPECT_EQ(picker.FontCount(), 0);
  EXPECT_EQ(rows, 1);
  picker.SetClientSize(88, 58);
  picker.OnButtonDown(5, 5);
  picker.OnButtonUp();
  EXPECT_TRUE(picker.GetSelectedText().IsEmpty());
}

}  // namespace
