// The mesh edit page in a property sheet off screen: the enabling of the
// sphere-of-influence controls and the values the controls show.
#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/uiapp.h"
#include "studio/modelling/ifs_edit_dlg.h"
#include "tests/studio/modelling/mesh_editor_support.h"

// Puts the edit page for a grid mesh in an off-screen property sheet and plays a user's clicks on
// it. A click is played in two steps: CheckDlgButton sets the box, then OnOptionChanged tells the
// page, after which the test reads the enabling, the checks and the edit mode. The clicks build on
// one another, from editing switched on to editing switched off, so their order matters.
TEST(IfsEditWindow, LockOnTurnsModifySphereBackAndDisablesTheRadiosAndSlider) {
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  CVrmlDoc doc;
  doc.BuildDefaultScene();
  CFaces* faces = MakeGrid();
  auto* shape = new CShape(faces, new CAppearance(static_cast<CMaterial*>(doc.GetMaterialAt(0))));
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, doc.GetGroundGroup(), shape);
  // The sheet is given this page's address, so the page is declared outside the sheet's block and
  // outlives it.
  CIFSEditDlg page;
  page.SetNode(faces, &doc);
  {
    CPropertySheet sheet("Mesh");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_VISIBLE));
    ASSERT_TRUE(page.GetSafeHwnd());
    auto enabled = [&](int id) { return page.GetDlgItem(id) && page.GetDlgItem(id)->IsWindowEnabled(); };
    EXPECT_FALSE(enabled(1353));  // nothing before editing
    page.CheckDlgButton(1351, 1);
    page.OnOptionChanged(1351);
    ASSERT_NE(faces->m_meshProcessor, nullptr);
    EXPECT_TRUE(enabled(1353));
    page.CheckDlgButton(1353, 1);
    page.OnOptionChanged(1353);
    // Brings the page to mode 3 with 1358 clear and 1090 checked, the reverse of what 1361 must
    // set, so the later checks cannot pass on values left from the start.
    page.CheckDlgButton(1358, 0);
    page.CheckDlgButton(1090, 1);
    page.OnOptionChanged(1090);
    EXPECT_EQ(page.GetEditMode(), 3);
    EXPECT_TRUE(enabled(1358) && enabled(1090) && enabled(1382) && enabled(1361));
    page.CheckDlgButton(1361, 1);
    page.OnOptionChanged(1361);
    EXPECT_EQ(page.GetEditMode(), 2);
    EXPECT_TRUE(page.IsDlgButtonChecked(1358));
    EXPECT_FALSE(page.IsDlgButtonChecked(1090));
    EXPECT_FALSE(enabled(1358) || enabled(1090) || enabled(1382));
    EXPECT_TRUE(enabled(1361));
    // The fall-off preview is a child window of the page.
    EXPECT_NE(page.m_preview.GetSafeHwnd(), nullptr);
    // Both 1353 and 1361 are meant to be still checked here, so the last check shows that leaving
    // editing clears them.
    page.CheckDlgButton(1351, 0);
    page.OnOptionChanged(1351);
    EXPECT_EQ(faces->m_meshProcessor, nullptr);
    EXPECT_FALSE(page.IsDlgButtonChecked(1353) || page.IsDlgButtonChecked(1361));
    sheet.DestroyWindow();
  }
}
