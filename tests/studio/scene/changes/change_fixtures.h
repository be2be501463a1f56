// Small stand-ins and the application object for the change tests: a leaf
// node of any kind, a Shape that counts its rebuild marks, and one studio
// application whose settings go to a private temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/node_base.h"
#include "studio/shell/studio_app.h"

// Built on the generic node class for its node operations only; the kind
// code decides how the scene code treats it.
class CLeafNode : public CGenericNode {
 public:
  explicit CLeafNode(int kind) : CGenericNode("Leaf") { m_nNodeKind = kind; }
  // As in the studio: appearance-level nodes and geometry are parts of a
  // Shape, everything else is a child node.
  bool IsChildNode() override {
    switch (m_nNodeKind) {
      case kNodeMaterial: case kNodeAppearance: case kNodeImageTexture: case kNodeTextureTransform:
        return false;
      default:
        return AsGeometry() == nullptr;
    }
  }
  void MarkShapeCachesStale() override { ++m_nRebuildMarks; }
  int m_nRebuildMarks = 0;
};

// The studio application for the whole test program.
CStudioApp& TestApp();

// Sets the redo-available switch for one scope.
struct RedoAvailable {
  explicit RedoAvailable(int on) : saved(g_nRedoAvailable) { g_nRedoAvailable = on; }
  ~RedoAvailable() { g_nRedoAvailable = saved; }
  int saved;
};

inline const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
