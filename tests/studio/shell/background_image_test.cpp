// The Editor Window Background Image dialog over a view's background record.
#include <gtest/gtest.h>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/test_responder.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/view_dep_background.h"
#include "studio/shell/background_image_dlg.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Runs the dialog modally against the background record that lives inside a real view, while the
// test scripts the clicks. The dialog reaches the view's layer and the movie player through two
// replaceable functions, UpdateLayer and SeekMovie, which the tests swap for lambdas that record
// calls or hand out a chosen player. Because the dialog writes to the record as controls change,
// the handlers can check the record while the dialog is still open. The replaced functions outlive
// a test, so tear-down has to put them back.
class BackgroundImage : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    doc.BuildDefaultScene();
    view.AttachDocument(&doc);
  }
  void TearDown() override {
    // Several lambdas capture locals of a test by reference, so leaving one installed would let a
    // later dialog write to dead variables.
    CBackgroundImageDlg::UpdateLayer() = [](CVrmlView* v) { return v ? v->UpdateBackgroundLayer() : nullptr; };
    CBackgroundImageDlg::SeekMovie() = nullptr;
  }
  // The control is used without a null check, so the id must exist in the dialog under test.
  static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  CVrmlDoc doc;
  CVrmlView view;
  CTestResponder responder;
};

TEST_F(BackgroundImage, ClearingEnableDisablesTheRestAndRemovesTheBackgroundAtOnce) {
  CViewDepBackground& record = view.m_viewDepBackground;
  record.m_bShow = 1;
  record.m_strFile = "photo.jpg";
  record.m_nFitMode = 3;
  // The view's layer updates, with the record's shown flag at each.
  std::vector<int> updates;
  // Returning a null player also explains why the slider, 1431, is expected to be disabled
  // although the background is shown.
  CBackgroundImageDlg::UpdateLayer() = [&updates, &record](CVrmlView*) {
    updates.push_back(record.m_bShow);
    return static_cast<CMovieTextureRenderer*>(nullptr);
  };
  responder.ExpectDialog(473, [&updates](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1811));
    EXPECT_TRUE(Enabled(d, 1806));
    EXPECT_FALSE(Enabled(d, 1431));
    d.PressButton(1414);
    // The first update was recorded while the flag was still 1, the second after the click had
    // stored 0. The order shows that the record changes before the layer is refreshed.
    EXPECT_EQ(updates, (std::vector<int>{1, 0}));
    for (int id : {1806, 1132, 1807, 1808, 1809, 1811, 1815, 1816, 1810, 1431, 1812, 1813, 1814, 1330})
      EXPECT_FALSE(Enabled(d, id)) << id;
    EXPECT_TRUE(Enabled(d, IDOK));
    EXPECT_TRUE(Enabled(d, IDCANCEL));
    d.PressButton(IDCANCEL);
  });
  CBackgroundImageDlg dialog(&view, &record);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // Applied changes stay after Cancel.
  EXPECT_EQ(record.m_bShow, 0);
  EXPECT_EQ(record.m_strFile, "photo.jpg");
}

TEST_F(BackgroundImage, SyncCheckStoresTwoAndRestoresTheRadio) {
  CViewDepBackground& record = view.m_viewDepBackground;
  record.m_bShow = 1;
  record.m_bMovie = 1;
  record.m_nOption = 1;
  CBackgroundImageDlg::UpdateLayer() = [](CVrmlView*) { return static_cast<CMovieTextureRenderer*>(nullptr); };
  responder.ExpectDialog(473, [&record](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1812));
    EXPECT_TRUE(d.IsDlgButtonChecked(1814));
    EXPECT_TRUE(Enabled(d, 1813));
    // Checking the box overwrites the radio's choice in the record, so the option goes from 1 to
    // 2. The radio 1814 stays checked meanwhile, and unchecking the box brings the 1 back.
    d.PressButton(1812);
    EXPECT_EQ(record.m_nOption, 2);
    EXPECT_FALSE(Enabled(d, 1813));
    EXPECT_TRUE(d.IsDlgButtonChecked(1814));
    d.PressButton(1812);
    EXPECT_EQ(record.m_nOption, 1);
    d.PressButton(IDOK);
  });
  CBackgroundImageDlg dialog(&view, &record);
  EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(BackgroundImage, TheSliderSeeksAMovieAndStoresTheFraction) {
  CViewDepBackground& record = view.m_viewDepBackground;
  record.m_bShow = 1;
  record.m_bMovie = 1;
  record.m_dMovieTime = 0.5;
  auto* player = reinterpret_cast<CMovieTextureRenderer*>(&record);  // only compared, never used
  double sought = -1;
  // A non-null player is what makes the slider live in this half of the test; the second half
  // returns null instead.
  CBackgroundImageDlg::UpdateLayer() = [player](CVrmlView*) { return player; };
  CBackgroundImageDlg::SeekMovie() = [&sought, player](CMovieTextureRenderer* p, double f, CVrmlView*) {
    EXPECT_EQ(p, player);
    sought = f;
  };
  responder.ExpectDialog(473, [](CDialog& d) {
    auto* slider = static_cast<CSliderCtrl*>(d.GetDlgItem(1431));
    // Slider positions are thousandths of the movie: the stored 0.5 appears as 500, and position
    // 250 is stored as 0.25.
    EXPECT_EQ(slider->GetPos(), 500);
    slider->SetPos(250);
    // Setting the position from code sends no scroll message, so the handler is called directly,
    // as if the user had let go of the thumb.
    d.OnHScroll(SB_ENDSCROLL, 250, nullptr);
    EXPECT_EQ(slider->GetPos(), 250);
    d.PressButton(IDOK);
  });
  CBackgroundImageDlg dialog(&view, &record);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_DOUBLE_EQ(sought, 0.25);
  EXPECT_DOUBLE_EQ(record.m_dMovieTime, 0.25);

  // Without a movie player the slider shows 0 and moves nothing.
  CBackgroundImageDlg::UpdateLayer() = [](CVrmlView*) { return static_cast<CMovieTextureRenderer*>(nullptr); };
  // -1 lies outside the range of fractions, so finding it unchanged afterwards proves that the
  // seek function, still installed, was not called.
  sought = -1;
  responder.ExpectDialog(473, [](CDialog& d) {
    auto* slider = static_cast<CSliderCtrl*>(d.GetDlgItem(1431));
    // The record still holds 0.25 here, so the 0 comes from the lack of a player and not from the
    // stored time.
    EXPECT_EQ(slider->GetPos(), 0);
    slider->SetPos(900);
    d.OnHScroll(SB_ENDSCROLL, 900, nullptr);
    d.PressButton(IDOK);
  });
  CBackgroundImageDlg again(&view, &record);
  again.DoModal();
  EXPECT_DOUBLE_EQ(sought, -1);
  EXPECT_DOUBLE_EQ(record.m_dMovieTime, 0.25);
}

TEST_F(BackgroundImage, APictureInTheDocumentsFolderIsStoredRelative) {
  ScratchFolder folder;
  WriteTextFile(folder / "world.zvw", "");
  WriteTextFile(folder / "photo.png", "");
  doc.SetPathName((folder / "world.zvw").c_str(), FALSE);
  CViewDepBackground& record = view.m_viewDepBackground;
  record.m_bShow = 1;
  CBackgroundImageDlg::UpdateLayer() = [](CVrmlView*) { return static_cast<CMovieTextureRenderer*>(nullptr); };
  const std::string chosen = folder / "photo.png";
  responder.ExpectDialog(473, [this, chosen](CDialog& d) {
    // The file dialog opens inside the handler of the outer one, when 1132 is pressed, so its
    // answer has to be queued before that press. It is expected under id 0.
    responder.ExpectDialog(0, [chosen](CDialog& files) {
      static_cast<CFileDialog&>(files).SetChosenPath(chosen.c_str());
      files.PressButton(IDOK);
    });
    d.PressButton(1132);
    d.PressButton(IDOK);
  });
  CBackgroundImageDlg dialog(&view, &record);
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(record.m_strFile.GetString()), "photo.png");
}

}  // namespace
