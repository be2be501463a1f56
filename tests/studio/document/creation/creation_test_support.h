// A document with the default scene and fake windows that record what the
// document tells them: status texts, tree refreshes, cursor changes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"

// Gives tests a document with the default scene, fake panels that count or store calls, and a
// message box handler that collects texts and replies with answer_. The handler is installed
// before the scene is built and the panels are attached after it, so the counters leave the
// building out.
class RecordingPanels : public CDocumentPanels {
 public:
  void RedrawAllViews(int) override { ++redraws; }
  void MarkViewsForFullRedraw() override { ++redraws; }
  void TreeRefreshItems(CNode__*, int) override { ++treeRefreshes; }
  void ShowStatusText(const CString& text) override { status.push_back(text.GetString()); }
  void SetViewCursorForToolMode() override { ++cursorChanges; }
  std::string LastStatus() const { return status.empty() ? std::string() : status.back(); }
  std::vector<std::string> status;
  int redraws = 0;
  int treeRefreshes = 0;
  int cursorChanges = 0;
};

class CreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return answer_;
    });
    // These globals outlive the fixture, so they are cleared on both sides of a test.
    ToolMode = StickyToolMode = 0;
    doc_.BuildDefaultScene();
    doc_.m_pPanels = &panels_;
  }
  void TearDown() override {
    // panels_ is declared after doc_ and destroyed before it, so the document must let go of it
    // here.
    doc_.m_pPanels = nullptr;
    ToolMode = StickyToolMode = 0;
    AfxSetMessageBoxHandler(previous_);
  }
  CGroup* Ground() { return doc_.GetGroundGroup(); }

  CVrmlDoc doc_;
  RecordingPanels panels_;
  AfxMessageBoxHandler previous_;
  std::vector<std::string> messages_;
  int answer_ = IDOK;
};
