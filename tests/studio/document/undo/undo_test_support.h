// A document with the default scene, fake windows that record what the
// document tells them, a message-box responder and scene builders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

// Records the History window's lines and the views' redraws.
class FakePanels : public CDocumentPanels {
 public:
  void RedrawAllViews(int) override { ++redraws; }
  void HistoryAddStep(CUndoRecord* step) override { steps.push_back(step); }
  void HistoryRemoveStep(CUndoRecord* step) override {
    for (auto it = steps.begin(); it != steps.end(); ++it)
      if (*it == step) {
        steps.erase(it);
        break;
      }
  }
  void HistorySelectStep(CUndoRecord* step) override { selected = step; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (CUndoRecord* step : steps) lines.push_back(step->m_Before.m_strText.GetString());
    return lines;
  }
  std::vector<CUndoRecord*> steps;
  CUndoRecord* selected = nullptr;
  int redraws = 0;
};

// The node's world matrix from the top of its chain.
inline void GetNodeWorldMatrixForTest(CNode__* node, double* out) { GetNodeWorldMatrix(node, out, true, nullptr); }

class UndoDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = AfxSetMessageBoxHandler([this](LPCTSTR text, UINT, UINT) {
      messages_.push_back(text);
      return answer_;
    });
    doc_.BuildDefaultScene();
    doc_.m_pPanels = &panels_;
  }
  void TearDown() override {
    doc_.m_pPanels = nullptr;
    AfxSetMessageBoxHandler(previous_);
  }

  CGroup* Ground() { return doc_.GetGroundGroup(); }

  // A Box shape named `name` in its carrier Transform at the translation
  // under the parent, numbered as a new node (no step).
  CShape* AddBox(CNode__* parent, const char* name, double x = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    shape->m_strDefName = name;
    auto* carrier = new CGroup(matrix, parent, shape);
    (void)carrier;
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
  // A plain group in its carrier under the parent.
  CGroup* AddGroup(CNode__* parent, const char* name) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    auto* group = new CGroup(matrix, nullptr, nullptr);
    group->m_strDefName = name;
    new CGroup(matrix, parent, group);
    doc_.SelectNode(group, true, true, true, true);
    return group;
  }
  // The DEF names of the nodes that the group's children carry, in order.
  static std::vector<std::string> ChildNames(CGroup* group) {
    std::vector<std::string> names;
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
      names.push_back(child->ResolveLinkedNode()->m_strDefName.GetString());
    }
    return names;
  }
  // Renames the node as an edit while it is current.
  void Rename(CNode__* node, const char* name) {
    doc_.SetCurrentNode(node);
    node->SetDefName(name);
    doc_.SetCurrentNode(nullptr);
  }
  INT_PTR StepCount() const { return doc_.m_pUndoList->GetCount(); }

  CVrmlDoc doc_;
  FakePanels panels_;
  std::vector<std::string> messages_;
  int answer_ = IDYES;
  AfxMessageBoxHandler previous_;
};
