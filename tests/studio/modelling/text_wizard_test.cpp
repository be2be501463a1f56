// The text wizard's run on a window-less document: the preview in place of
// the scene, Finish replacing an edited text, Cancel changing nothing, and
// the stored scales.
#include <array>
#include <cstring>

#include "platform/ui/controls.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/winmsg.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/gdi.h"
#include "studio/animation/scene_simulator.h"
#include "studio/properties/glyph_picker.h"
#include "studio/shell/studio_app.h"
#include "studio/properties/text_wizard_sheet.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"
#include "tests/studio/document/undo/undo_test_support.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Drives the text wizard on a document without a window, then tests the glyph picker and two small
// text helpers by themselves. A wizard test queues a lambda with ExpectSheet and then calls
// RunTextWizard, which plays the lambda as the user's clicks before it returns, so the lambda
// hands its findings out through captured locals. The checks that follow read the document's tree
// and the record hanging from the built group. The tests share the application's install folder,
// which the cookie cutter test changes and puts back by hand.
class TextWizardRun : public UndoDocTest {
 protected:
  void SetUp() override {
    // Fresh settings come before the base set-up, so what one wizard run stores cannot become the
    // starting values of another test.
    UseFreshSettings(folder);
    LoadShellResources();
    UndoDocTest::SetUp();
  }
  // A text built as the wizard's Finish builds it.
  CGroup* MakeText(const char* text) {
    CTextWizardData record;
    // The name is shorter than the array, so strncpy fills the rest with zeros and the string is
    // terminated.
    std::strncpy(record.m_font.lfFaceName, "DejaVu Sans", sizeof record.m_font.lfFaceName - 1);
    // A negative height asks for the character height, where a positive one would mean the cell
    // height.
    record.m_font.lfHeight = -96;
    // 0 leaves the letters without a dance, the value the dance page test also ends with.
    record.m_characterDance = 0;
    record.m_text = text;
    double base[12];
    SetIdentityMatrix(base);
    // Elements 9 to 11 of the matrix are the translation, so the text stands at x = 3, which the
    // replacing test looks for afterwards.
    base[9] = 3;
    return doc_.BuildText(&record, base, nullptr, doc_.m_pRootGroup, 0);
  }
  int ShapeCount() {
    // The 10 is the list's allocation block, not a limit on how many shapes are counted.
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
  // Root and owner are noted before the run, because the wizard swaps the root while it is open
  // and the old text does not outlive Finish.
  CGroup* root = doc_.m_pRootGroup;
  CGroup* owner = old->GetOwnerGroup();
  // Starts false, so the test also fails if the sheet's script does not run.
  bool previewShown = false;
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    // The preview stands in for the scene while the wizard is open.
    previewShown = doc_.m_pRootGroup != root && doc_.m_pPreviewTextGroup != nullptr;
    // It has a viewpoint at (0, 0, 5).
    CObList viewpoints(4);
    doc_.CollectNodesOfKind(kNodeViewPoint, viewpoints, doc_.m_pRootGroup);
    previewShown = previewShown && viewpoints.GetCount() == 1 &&
                   static_cast<CNode__*>(viewpoints.GetHead())->GetParent()->FindTransform()->m_Translation[2] == 5.0;
    // Control 1241 holds the text; what is typed here must come back as the record's m_text.
    sheet.GetActivePage()->SetDlgItemText(1241, "Hi");
    for (int n = 0; n < 4; ++n) sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);  // Next on the texture page finishes
  });
  // No point is passed: the new text takes its place from the old one, hence the x of 3 checked
  // below.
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
  // Counts the groups that carry a wizard record. If the old text were still in the tree beside
  // the new one, the count would be 2.
  CObList groups(10);
  doc_.CollectNodesOfKind(kNodeGroup, groups, nullptr);
  int texts = 0;
  for (POSITION pos = groups.GetHeadPosition(); pos;)
    texts += static_cast<CGroup*>(groups.GetNext(pos))->m_pTextWizard != nullptr;
  EXPECT_EQ(texts, 1);
}

TEST_F(TextWizardRun, CancelInTheFontDialogOrTheWizardChangesNothing) {
  CGroup* root = doc_.m_pRootGroup;
  // Taken before both runs, so a shape left behind by either of them shows in the last check.
  const int shapes = ShapeCount();
  // No script: the font dialog is cancelled.
  EXPECT_EQ(doc_.RunTextWizard(nullptr, nullptr, false), nullptr);
  // With true as the third argument the run goes straight to the sheet, so this script is the
  // first thing it meets.
  responder.ExpectSheet([](CPropertySheet& sheet) { sheet.PressButton(PSBTN_CANCEL); });
  double point[3] = {1, 2, 3};
  EXPECT_EQ(doc_.RunTextWizard(point, nullptr, true), nullptr);
  EXPECT_EQ(doc_.m_pRootGroup, root);
  // Cancel has to put the real root back and also let go of the preview's group.
  EXPECT_EQ(doc_.m_pPreviewTextGroup, nullptr);
  EXPECT_EQ(ShapeCount(), shapes);
}

TEST_F(TextWizardRun, ASecondRunStartsFromTheLastSettings) {
  responder.ExpectSheet([](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1241, "Ab");
    // Five presses cover the whole sheet: four move on and the fifth finishes.
    for (int n = 0; n < 5; ++n) sheet.PressButton(PSBTN_NEXT);
  });
  double point[3] = {0, 0, 0};
  CGroup* first = doc_.RunTextWizard(point, nullptr, true);
  ASSERT_NE(first, nullptr);
  // Types nothing, so the "Ab" found in the second text can come only from what the first run
  // left.
  responder.ExpectSheet([](CPropertySheet& sheet) {
    for (int n = 0; n < 5; ++n) sheet.PressButton(PSBTN_NEXT);
  });
  CGroup* second = doc_.RunTextWizard(point, nullptr, true);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<CTextWizardData*>(second->m_pTextWizard)->m_text, "Ab");
  // A new text stands upright at the point: a quarter turn about x.
  EXPECT_NEAR(second->FindTransform()->m_Rotation[3], 1.5707963267948966, 1e-9);
}

TEST_F(TextWizardRun, DancesChosenOnTheDancePageAreBuilt) {
  // A dance model with two dances, as the support model names them.
  CGroup model;
  double identity[12];
  SetIdentityMatrix(identity);
  for (const char* name : {"dance0__", "dance1__"}) {
    // The dances are not kept in a variable here; they are reached through the model that is given
    // as their group's parent.
    auto* dance = new CTProc();
    dance->m_strDefName = name;
    new CGroup(identity, &model, dance);
  }
  // The model lives on this test's stack, so the document may point to it only until the test
  // returns.
  doc_.m_pSupportModels[CVrmlDoc::kModelDance] = &model;
  bool enablingFollows = false;
  CString listed;
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    sheet.GetActivePage()->SetDlgItemText(1241, "Hop");
    sheet.PressButton(PSBTN_NEXT);
    sheet.PressButton(PSBTN_NEXT);
    auto* page = dynamic_cast<CDanceDlg*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    auto* whole = dynamic_cast<CComboBox*>(page->GetDlgItem(1308));
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->GetCount(), 2);
    // Item 1 comes from "dance1__", which has nothing after its underscores, so the listed text
    // ends after the colon and space.
    whole->GetLBText(1, listed);
    // Letters dance by default; the whole-text list waits for its check.
    page->PressButton(1301);
    enablingFollows = !whole->IsWindowEnabled() && !page->GetDlgItem(1303)->IsWindowEnabled();
    page->PressButton(1307);
    // Joined with the earlier result, so the flag stays true only if the controls were disabled
    // before the check and enabled after it.
    enablingFollows = enablingFollows && whole->IsWindowEnabled() && page->GetDlgItem(1306)->IsWindowEnabled();
    whole->SetCurSel(1);
    // Setting the selection from code sends no notification, so the change is reported by hand.
    page->OnCommand(1308, CBN_SELCHANGE);
    page->SetDlgItemText(1101, "3");
    // Filling the edit does not move the focus, so its loss is reported by hand too; the 3 must
    // arrive as a period of 3.0.
    page->OnCommand(1101, EN_KILLFOCUS);
    page->PressButton(1305);  // "Start when Clicked"
    // With the two presses that led to this page, these three make the five that finish the sheet.
    for (int n = 0; n < 3; ++n) sheet.PressButton(PSBTN_NEXT);
  });
  double point[3] = {0, 0, 0};
  CGroup* built = doc_.RunTextWizard(point, nullptr, true);
  // Cleared before the first ASSERT in the test body, since a failing ASSERT returns at once and
  // would leave the document pointing to a dead stack object.
  doc_.m_pSupportModels[CVrmlDoc::kModelDance] = nullptr;
  EXPECT_EQ(listed, "1: ");
  EXPECT_TRUE(enablingFollows);
  ASSERT_NE(built, nullptr);
  auto* record = static_cast<CTextWizardData*>(built->m_pTextWizard);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_characterDance, 0);
  EXPECT_EQ(record->m_wholeTextDance, 1);
  EXPECT_EQ(record->m_wholeTextDanceType, 1);
  EXPECT_DOUBLE_EQ(record->m_wholeTextDancePeriod, 3.0);
  EXPECT_EQ(record->m_startMode, 1);
  // The whole text's node and the copy of "Spin" that it starts, clicked to start.
  CObList animations(10), sensors(10);
  // The search starts at the built group, so the dances of the support model are not counted.
  doc_.CollectNodesOfKind(kNodeTProc, animations, built);
  doc_.CollectNodesOfKind(kNodeSensor, sensors, built);
  EXPECT_EQ(animations.GetCount(), 2);
  // An ASSERT, because taking the head of an empty list on the next line would not be valid.
  ASSERT_EQ(sensors.GetCount(), 1);
  EXPECT_EQ(static_cast<CNode__*>(sensors.GetHead())->m_strDefName, "Wizard_Starter");
}

TEST_F(TextWizardRun, CookieCutterModeBuildsThePickedGlyph) {
  // The install folder belongs to the whole application, so the old value is kept to be put back
  // after the run.
  const CString installed = TestApp().m_installDir;
  TestApp().m_installDir = ZORV_SOURCE_DIR "/studio/res/";
  // The rows start at -1, which no scroll position can give, so a script that stops early is
  // noticed.
  int fonts = 0, bottom = -1, pageUp = -1, thumb = -1, afterEnd = -1;
  CString offered;
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    auto* page = dynamic_cast<CCookieDlg*>(sheet.GetActivePage());
    ASSERT_NE(page, nullptr);
    CGlyphPickerCtrl& picker = page->m_picker;
    fonts = picker.FontCount();
    // Scrolling clamps to the last five rows; the end of a drag changes nothing.
    page->OnVScroll(SB_BOTTOM, 0, &page->m_scrollBar);
    // One line further down from the bottom must not move the first row.
    page->OnVScroll(SB_LINEDOWN, 0, &page->m_scrollBar);
    bottom = picker.FirstRow();
    page->OnVScroll(SB_PAGEUP, 0, &page->m_scrollBar);
    pageUp = picker.FirstRow();
    // A drag sets the first row straight from the thumb's position, here 3.
    page->OnVScroll(SB_THUMBTRACK, 3, &page->m_scrollBar);
    thumb = picker.FirstRow();
    page->OnVScroll(SB_ENDSCROLL, 40, &page->m_scrollBar);
    afterEnd = picker.FirstRow();
    // Back to row 0, as the cell picked next is meant to be counted from the first glyph.
    page->OnVScroll(SB_TOP, 0, &page->m_scrollBar);
    // The third glyph of the first row: '#'.
    const CRect cell = picker.CellRect(2, 0);
    // A glyph is chosen by pressing and releasing on the same cell. Cell 2 of row 0 is code 33 + 2
    // = 35, the '#'.
    picker.OnButtonDown(cell.CenterPoint().x, cell.CenterPoint().y);
    picker.OnButtonUp();
    offered = page->GetSelectedText();
    // The glyph page comes first in this mode, so the sheet takes six presses instead of five.
    for (int n = 0; n < 6; ++n) sheet.PressButton(PSBTN_NEXT);
  });
  double point[3] = {0, 0, 0};
  CGroup* built = doc_.RunTextWizard(point, nullptr, false, true);
  TestApp().m_installDir = installed;
  EXPECT_EQ(fonts, 2);
  // 56 rows less the 5 visible ones leave 51 as the last first row; a page up then moves by 5 to
  // 46.
  EXPECT_EQ(bottom, 51);
  EXPECT_EQ(pageUp, 46);
  EXPECT_EQ(thumb, 3);
  EXPECT_EQ(afterEnd, 3);
  EXPECT_EQ(offered, "#");
  ASSERT_NE(built, nullptr);
  auto* record = static_cast<CTextWizardData*>(built->m_pTextWizard);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_text, "#");
  // The font was not asked for in a dialog; it comes from the picker's first font record.
  EXPECT_STREQ(record->m_font.lfFaceName, "DejaVu Sans");
  CObList shapes(10);
  doc_.CollectNodesOfKind(kNodeShape, shapes, built);
  EXPECT_GT(shapes.GetCount(), 0);

  // Without a glyph picked there is no text to build.
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    for (int n = 0; n < 6; ++n) sheet.PressButton(PSBTN_NEXT);
  });
  // The folder was put back after the first run, so it has to be set again for the picker to find
  // its fonts.
  TestApp().m_installDir = ZORV_SOURCE_DIR "/studio/res/";
  EXPECT_EQ(doc_.RunTextWizard(point, nullptr, false, true), nullptr);
  TestApp().m_installDir = installed;
}

TEST(GlyphPicker, PaintsRaisedCellsAndTheChosenOneSunken) {
  // This test does not use the fixture, so it loads the shell's resources itself.
  LoadShellResources();
  CGlyphPickerCtrl picker;
  int visible = 0, rows = 0;
  picker.Load(nullptr, ZORV_SOURCE_DIR "/studio/res/", visible, rows);
  // Less the 4-pixel margins, 160 pixels over 8 columns and 100 over 5 rows give 20 each way.
  picker.SetClientSize(168, 108);  // cells of 20 x 20 pixels
  const CRect first = picker.CellRect(0, 0), second = picker.CellRect(1, 0);
  // The drawn cell is 16 pixels wide in a step of 20, which leaves a gap of 4 before the next one.
  // The extra parentheses keep the commas from splitting the macro's arguments.
  EXPECT_EQ((std::array<LONG, 4>{first.left, first.top, first.right, first.bottom}), (std::array<LONG, 4>{4, 4, 20, 20}));
  EXPECT_EQ(second.left, 24);
  picker.OnButtonDown(second.left + 2, second.top + 2);
  picker.OnButtonUp();
  CBitmap image;
  ASSERT_TRUE(image.CreateBitmap(168, 108));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // The bitmap must be selected before drawing, as a new memory context has a surface of just one
  // pixel.
  dc.SelectObject(&image);
  picker.Draw(&dc, 168, 108);
  // The grey ground between the cells; the raised cell lit at its top left
  // and shaded at its bottom right; the chosen one the other way round.
  EXPECT_EQ(dc.GetPixel(22, 10), RGB(188, 188, 188));
  EXPECT_EQ(dc.GetPixel(first.left, first.top + 5), RGB(255, 255, 255));
  // The shaded edge is drawn on the right coordinate itself, not one pixel before it.
  EXPECT_EQ(dc.GetPixel(first.right, first.bottom - 5), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(second.left, second.top + 5), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(second.right, second.bottom - 5), RGB(255, 255, 255));
  // Something of the glyph is drawn inside a cell.
  bool inked = false;
  // Starts 3 pixels inside, from 7 to 17 both ways, so the bevel's own colours are not taken for
  // ink.
  for (int y = first.top + 3; y < first.bottom - 2; ++y)
    for (int x = first.left + 3; x < first.right - 2; ++x) inked = inked || dc.GetPixel(x, y) != RGB(188, 188, 188);
  EXPECT_TRUE(inked);
}

TEST_F(TextWizardRun, ThePreviewSimulationStepsOnTheSheetsTimer) {
  bool timerRuns = false, kept = false;
  int stepsBefore = -1, stepsAfter = -1;
  responder.ExpectSheet([&](CPropertySheet& sheet) {
    auto& wizard = static_cast<CTextWizard&>(sheet);
    timerRuns = wizard.IsTimerRunning(CTextWizard::kPreviewTimer);
    const double framing[4] = {0, 0, 1, 1};
    // Nothing here stores the simulator: it becomes g_pSceneSimulator by being made, and leaving
    // the wizard must clear that pointer.
    auto* simulation = new CSceneSimulator(&doc_, CSceneSimulator::kRealClock, nullptr, 10, framing, nullptr, 0.0, false);
    stepsBefore = simulation->m_nStepCount;
    // The timer's handler is called directly, so the test does not wait and exactly one tick is
    // counted.
    wizard.OnTimer(CTextWizard::kPreviewTimer);
    // If the tick ended the simulation, -1 avoids reading through a null pointer and makes the
    // step check fail.
    stepsAfter = g_pSceneSimulator ? g_pSceneSimulator->m_nStepCount : -1;
    // Unchanged settings leave the playing preview alone.
    CGroup* shown = doc_.m_pPreviewTextGroup;
    doc_.UpdateTextWizardPreview(nullptr);
    kept = doc_.m_pPreviewTextGroup == shown && g_pSceneSimulator == simulation;
    sheet.PressButton(PSBTN_CANCEL);
  });
  double point[3] = {0, 0, 0};
  EXPECT_EQ(doc_.RunTextWizard(point, nullptr, true), nullptr);
  EXPECT_TRUE(timerRuns);
  EXPECT_EQ(stepsAfter, stepsBefore + 1);
  EXPECT_TRUE(kept);
  // Leaving the wizard ends the preview's simulation.
  EXPECT_EQ(g_pSceneSimulator, nullptr);
}

// The number after "dance" goes before the colon, and the underscores inside the name become
// spaces. A name without a number gives an empty text.
TEST(TextWizardPage, DanceNamesAsListed) {
  EXPECT_EQ(DanceListText("dance3__Jump_Up_High"), "3: Jump Up High");
  EXPECT_EQ(DanceListText("dance0__"), "0: ");
  EXPECT_EQ(DanceListText("dance"), "");
}

// The sign is dropped, and 0 is raised to 0.01 because a zero scale would flatten the text to
// nothing.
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
  // 446 glyphs in rows of 8 need 55.75 rows, rounded up to 56.
  EXPECT_EQ(rows, 56);
  EXPECT_EQ(visible, 5);
  // Turns a null font into "none", so this passes only while nothing is chosen after loading.
  EXPECT_STREQ(picker.GetSelectedFont() ? "" : "none", "none");
  // After code 254 of the last font comes code 33 of font 0.
  EXPECT_EQ(picker.GlyphAt(443), (CGlyphPickerCtrl::Glyph{1, 254}));
  EXPECT_EQ(picker.GlyphAt(444), (CGlyphPickerCtrl::Glyph{0, 33}));
  // Codes 33 to 254 make 222 glyphs, so index 222 opens the second font and 444 wraps round to the
  // first.
  EXPECT_EQ(picker.GlyphAt(222), (CGlyphPickerCtrl::Glyph{1, 33}));

  // 8 x 5 cells of 10 pixels inside the 4-pixel margins; the last rows show
  // the first font again.
  picker.SetClientSize(88, 58);
  // The picker itself accepts row 55, although the page's scroll bar stops at 51.
  picker.SetFirstRow(55);
  // x = 45 less the margin of 4 is 41, which falls in column 4; with row 55 on top that is index
  // 444, the first glyph again.
  EXPECT_EQ(picker.GlyphAtPoint(5 + 40, 5), picker.GlyphAt(55 * 8 + 4));
  EXPECT_EQ(picker.GlyphAtPoint(5 + 40, 5).font, 0);

  int chosen = 0;
  picker.m_onChoose = [&](CVrmlDoc*) { ++chosen; };
  // The row is reset first, since the same point would name another glyph while row 55 is on top.
  picker.SetFirstRow(0);
  picker.OnButtonDown(5, 5);
  picker.OnButtonUp();
  EXPECT_EQ(picker.GetSelectedText(), "!");
  ASSERT_NE(picker.GetSelectedFont(), nullptr);
  EXPECT_STREQ(picker.GetSelectedFont()->lfFaceName, "DejaVu Sans");
  // Pressed on one glyph, released on another: the earlier choice stays.
  picker.OnButtonDown(15, 5);
  // The release carries no position, so the move from column 1 to column 2 is what tells the
  // picker where the button went up.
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
  // An empty picker still reports one row, not zero, and a press on its blank grid must be
  // ignored.
  EXPECT_EQ(rows, 1);
  picker.SetClientSize(88, 58);
  picker.OnButtonDown(5, 5);
  picker.OnButtonUp();
  EXPECT_TRUE(picker.GetSelectedText().IsEmpty());
}

}  // namespace
