// What the type-name and container-field tests share: the studio's node type
// names loaded from the source tree, and a scene of a root group holding
// nodes in carrier Transforms.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/strtable.h"
#include "studio/scene/group.h"
#include "studio/scene/part_items.h"

inline const double kUnitMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(AfxLoadStringTable(ZORV_SOURCE_DIR "/studio/res/stf/node_types.str")); }
  static std::string Name(CNode__* node, int elementName = 0) {
    CString text = "stale";
    return node->GetTypeName(text, elementName).GetString();
  }
  // The node in a new carrier Transform below the root.
  template <class T>
  T* InCarrier(T* node, CGroup* parent = nullptr) {
    new CGroup(kUnitMatrix, parent ? parent : &root, node);
    return node;
  }
  // The part entries as "text(level)" joined by blanks.
  static std::string Parts(CNode__* node, CVrmlDocData* document = nullptr, int flags = 0) {
    std::string out;
    CNodeListItem item(document, flags);
    for (int i = 0; i < 100 && node->GetChildAt(i, &item); ++i) {
      if (!out.empty()) out += " ";
      out += std::string(item.m_strText.GetString()) + "(" + std::to_string(item.m_nLevel) + ")";
    }
    return out;
  }
  CGroup root;
};
