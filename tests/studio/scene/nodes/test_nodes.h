// A minimal leaf node for the tests: a Shape-kind child node with no
// behaviour of its own.
#pragma once

#include "platform/mfc/strtable.h"
#include "studio/scene/node_base.h"

class CTestLeaf : public CNode__ {
 public:
  explicit CTestLeaf(int kind = kNodeShape) { m_nNodeKind = kind; }
  CTestLeaf(const CTestLeaf* source, CNode__* parent, int flags) : CNode__(source, parent, flags) {}
  CString& GetTypeName(CString& text, int) override { return text = "Leaf"; }
  int GetTreeImage(int) override { return 0; }
  void GetBoundingBox(double*, double*, CVrmlView*, int) override {}
  int Write(CSceneWriter*) override { return 0; }
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return m_nNodeKind != kNodeMaterial && m_nNodeKind != kNodeAppearance; }
};

inline const double kIdentityMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The node's X3D element name; the studio's node type names are loaded from
// the source tree on first use.
inline CString TypeNameOf(CNode__* node, int elementName = 1) {
  static const bool loaded = AfxLoadStringTable(ZORV_SOURCE_DIR "/studio/res/stf/node_types.str");
  (void)loaded;
  CString text;
  return node->GetTypeName(text, elementName);
}
