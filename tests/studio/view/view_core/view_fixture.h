// A document with its default scene and off-screen views of it; the studio
// application object reads its support files from the source tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

inline CStudioApp& ViewTestApp() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_installDir = ZORV_SOURCE_DIR "/studio/res/";
    a->m_bBatch = 1;
    return a;
  }();
  return *app;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ViewTestApp();
    doc_.OnNewDocument();
    SetViewInstallFolder(nullptr);
  }
  void TearDown() override {
    views_.clear();
    CViewGLContext::SetFailSharing(false);
    for (int& s : ViewTestApp().m_oglSwitches) s = 1;
  }
  CVrmlView* MakeView(int width = 64, int height = 48) {
    views_.push_back(std::make_unique<CVrmlView>());
    CVrmlView* view = views_.back().get();
    view->AttachDocument(&doc_);
    view->OnSize(0, width, height);
    return view;
  }
  CGroup* Ground() { return doc_.GetGroundGroup(); }
  // A shape holding a box of the size, under the parent (the ground group).
  CShape* AddBox(double x, double y, double z, CGroup* parent = nullptr) {
    auto* shape = new CShape(new CBox(x, y, z, nullptr), nullptr);
    (parent ? parent : Ground())->AddChild(shape);
    return shape;
  }
  // The frame last drawn, top row first, RGBA.
  static std::vector<unsigned char> Frame(CVrmlView* view) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(view->m_nClientWidth) * view->m_nClientHeight * 4);
    EXPECT_TRUE(view->ReadFrame(pixels.data(), pixels.size()));
    return pixels;
  }
  static const unsigned char* Pixel(const std::vector<unsigned char>& frame, CVrmlView* view, int x, int y) {
    return &frame[(static_cast<std::size_t>(y) * view->m_nClientWidth + x) * 4];
  }

  CVrmlDoc doc_;
  std::vector<std::unique_ptr<CVrmlView>> views_;
};
