// The studio's main window off screen with one new document, as the
// property-sheet tests use it: the sheet opens for the document's current
// node, and goes with the document at the end.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/frame.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/shell/child_frame.h"
#include "studio/shell/document_windows.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/startup_splash.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace sheet_test {

// Builds the shell from fresh settings up to a document opened through a template, and takes it
// down again from the document to the frame. Base can be any GoogleTest fixture class, so plain
// and parameterized tests share the same setup. Both methods also change fields of the application
// object, through which the sheet is reached.
template <class Base = ::testing::Test>
class SheetWindowFixture : public Base {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    CStartupSplash::Enable(FALSE);
    AfxInstallFrameShell();
    CStudioApp& app = TestApp();
    app.m_bIntroDemo = app.m_introDemoPending = 0;
    // Kept because the flag lives in the application object and not in the fixture; TearDown puts
    // it back.
    savedBatch = app.m_bBatch;
    app.m_bBatch = 0;
    app.m_bSceneTreeShown = 0;
    app.m_installDir = ZORV_STAGE_DIR "/";
    frame = new CMainFrame;
    ASSERT_TRUE(frame->LoadFrame(128, 0x00CF8000, nullptr, nullptr));
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 800);
    frame->ShowWindow(SW_SHOWNORMAL);
    AfxPumpEvents();
    tmpl = new CStudioDocTemplate(129, RUNTIME_CLASS(CVrmlDoc), RUNTIME_CLASS(CChildFrame), RUNTIME_CLASS(CVrmlView));
    tmpl->SetDocStrings("\nUntitled\nZorvStudio\nZorvStudio Files (*.zvw)\n.zvw\nZorvStudio.Document\nZorvStudio Document");
    doc = dynamic_cast<CVrmlDoc*>(tmpl->OpenDocumentFile(nullptr));
    AfxPumpEvents();
    ASSERT_TRUE(doc);
    // A global, so it is zeroed once the document is open and again in TearDown, keeping one
    // test's value from reaching the next.
    g_nRedoAvailable = 0;
  }
  void TearDown() override {
    CStudioApp& app = TestApp();
    app.m_bBatch = savedBatch;
    app.m_bSceneTreeShown = 1;
    // TearDown runs even after a failed ASSERT in SetUp, so tmpl and frame may still be null here.
    // The documents close while their template and the frame window still exist.
    if (tmpl) tmpl->CloseAllDocuments(FALSE);
    delete tmpl;
    if (frame) frame->DestroyWindow();
    app.m_pMainWnd = nullptr;
    AfxPumpEvents();
    g_nRedoAvailable = 0;
  }

  CNodePropSheet* Sheet() { return TestApp().m_pPropSheet; }

  ScratchFolder folder;
  CMainFrame* frame = nullptr;
  CStudioDocTemplate* tmpl = nullptr;
  CVrmlDoc* doc = nullptr;
  CTestResponder responder;
  BYTE savedBatch = 0;
};

}  // namespace sheet_test
