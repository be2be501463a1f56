// The progress window and the mesh-tool dialogs, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// The flag lets each test call this first, and so run alone or in any order, while the resource
// folder is loaded once per program. It is set before the load, so a failure is reported once and
// not tried again.
void LoadResources() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  EXPECT_TRUE(errors.empty()) << errors;
}

// Queues the press and returns; nothing sees it until events are next processed, which for the
// progress window happens inside IsAborted. Qt deletes a posted event itself, so it has to come
// from new.
void PostPress(CWnd* window) {
  QWidget* w = window->GetQWidget();
  ASSERT_TRUE(w);
  const QPointF at(2, 2);
  QCoreApplication::postEvent(
      w, new QMouseEvent(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

// A missing control counts as disabled, so a false result does not prove that the control exists.
bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id) && dlg.GetDlgItem(id)->IsWindowEnabled(); }

}  // namespace

TEST(MeshDialogs, ProgressWindowCaptionStagesAndAbort) {
  LoadResources();
  auto* untitled = new CProgressDlg;
  CString caption;
  untitled->GetWindowText(caption);
  EXPECT_STREQ(caption, "Indexed Face Set Editor: Refine");
  untitled->DestroyWindow();  // deletes itself

  auto* dlg = new CProgressDlg("Boolean Operation");
  dlg->GetWindowText(caption);
  EXPECT_STREQ(caption, "Boolean Operation");
  dlg->SetStage("Cutting");
  CString stage;
  dlg->GetDlgItemText(1207, stage);
  EXPECT_STREQ(stage, "Cutting");
  dlg->SetRange(10);
  dlg->Step();
  dlg->Step();
  EXPECT_EQ(dlg->m_progress.GetPos(), 2);
  // A press elsewhere is swallowed and does nothing.
  PostPress(dlg->GetDlgItem(1207));
  EXPECT_EQ(dlg->IsAborted(), 0);
  // A press on Abort is seen at the next look.
  PostPress(&dlg->m_abortButton);
  EXPECT_EQ(dlg->IsAborted(), 1);
  // This look finds no new press and still answers 1: an abort stays set.
  EXPECT_EQ(dlg->IsAborted(), 1);
  dlg->DestroyWindow();
}

TEST(MeshDialogs, InjectedAbortSourceIsAskedAtEveryLook) {
  LoadResources();
  int asked = 0;
  CProgressDlg::SetAbortSource([&] { return ++asked == 3; });
  auto* dlg = new CProgressDlg;
  EXPECT_EQ(dlg->IsAborted(), 0);
  EXPECT_EQ(dlg->IsAborted(), 0);
  EXPECT_EQ(dlg->IsAborted(), 1);
  // The source is set for the class, not for one window, and captures asked by reference, so it
  // must be removed before this test returns.
  CProgressDlg::SetAbortSource(nullptr);
  dlg->DestroyWindow();
}

TEST(MeshDialogs, FaceSetManagerEnablesWhatFitsTheNodeAndTheChoice) {
  LoadResources();
  auto* faces = new CFaces;
  CShape shape(faces, nullptr);
  CTestResponder responder;
  // The controls can be asked only while the dialog is up, so a handler copies their states here
  // for the checks after DoModal.
  struct Seen {
    bool convert, merge, propagate, byAppearance, byGroup, polygons, triangles;
  } seen{};
  auto look = [&seen](CDialog& d) {
    seen = {Enabled(d, 1296), Enabled(d, 1297), Enabled(d, 1587), Enabled(d, 1588), Enabled(d, 1589),
            Enabled(d, 1094), Enabled(d, 1095)};
  };
  {
    CIFSManagerDlg dlg(nullptr, &shape);
    responder.ExpectDialog(307, look);
    dlg.DoModal();
    EXPECT_FALSE(seen.convert);
    EXPECT_FALSE(seen.merge);
  }
  faces->m_subdivisionLevel = 1;
  {
    CIFSManagerDlg dlg(nullptr, &shape);
    // The handler is registered before DoModal because that call blocks until the dialog closes;
    // the buttons are pressed from inside it.
    responder.ExpectDialog(307, [&](CDialog& d) {
      look(d);
      EXPECT_TRUE(seen.convert);
      d.PressButton(1298);  // Explode
      look(d);
      EXPECT_TRUE(seen.polygons);
      EXPECT_TRUE(seen.triangles);
      EXPECT_FALSE(seen.propagate);
      EXPECT_FALSE(seen.byAppearance);
      d.PressButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_action, 2);
  }
  CGroup group;
  {
    CIFSManagerDlg dlg(nullptr, &group);
    // Preset so that Propagate is already enabled when the dialog opens; pressing it then unlocks
    // the by-group choice.
    dlg.m_action = 1;
    responder.ExpectDialog(307, [&](CDialog& d) {
      look(d);
      EXPECT_TRUE(seen.merge);
      EXPECT_TRUE(seen.propagate);
      EXPECT_FALSE(seen.byGroup);
      d.PressButton(1587);  // Propagate into Child Groups
      look(d);
      EXPECT_TRUE(seen.byGroup);
      EXPECT_FALSE(seen.polygons);
      d.PressButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_propagate, 1);
  }
}

TEST(MeshDialogs, BooleanDialogExchangesLabelsAndChoices) {
  LoadResources();
  CTestResponder responder;
  CBooleanDlg dlg;
  dlg.m_node1Label = "Box 1";
  dlg.m_node2Label = "Sphere 2";
  dlg.m_operation = 3;
  dlg.m_output = 0;
  responder.ExpectDialog(301, [](CDialog& d) {
    CString text;
    d.GetDlgItemText(1261, text);
    EXPECT_STREQ(text, "Box 1");
    d.PressButton(1265);  // Intersection
    d.PressButton(1283);
    d.PressButton(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The fields started at 3 and 0, so 2 and 1 can only come from the buttons pressed in the
  // handler.
  EXPECT_EQ(dlg.m_operation, 2);
  EXPECT_EQ(dlg.m_output, 1);
  EXPECT_STREQ(responder.Dialogs().back().caption, "Boolean Operation");
}

TEST(MeshDialogs, ProcessorThrowsTheAbortSignalAndClosesItsWindow) {
  LoadResources();
  CMeshProcessor processor(nullptr);
  processor.CheckAbort();  // no window: nothing to ask
  processor.m_pProgress = new CProgressDlg;
  processor.CheckAbort();
  bool pressed = false;
  CProgressDlg::SetAbortSource([&] { return pressed; });
  pressed = true;
  try {
    processor.CheckAbort();
    ADD_FAILURE() << "no abort signal";
  } catch (int signal) {
    EXPECT_EQ(signal, 1);
  }
  // Locals die in reverse order, pressed before processor, so the source is cleared here;
  // otherwise it would refer to a dead variable while the processor is torn down.
  CProgressDlg::SetAbortSource(nullptr);
  // The processor's destructor destroys the window, which deletes itself.
}
