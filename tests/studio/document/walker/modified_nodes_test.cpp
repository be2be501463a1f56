// The idle-time propagation of changed nodes: every shape of the world is
// handed to the shape fix-up together with the map of changed nodes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/cmaps.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"

namespace {

// Replaces the fix-up with a recorder. The two vectors grow together, so index i in both belongs
// to the same call.
class FixUpRecordingDoc : public CVrmlDoc {
 public:
  void ShapeImportFixUp(CNode__* shape, void* map) override {
    shapes.push_back(shape);
    maps.push_back(map);
  }
  std::vector<CNode__*> shapes;
  std::vector<void*> maps;
};

// Hangs the shape below the parent through a carrier group, but returns the shape itself, because
// that is the node the fix-up is expected to receive.
CShape* AddShapeTo(CNode__* parent) {
  double matrix[12];
  SetIdentityMatrix(matrix);
  auto* shape = new CShape(new CBox(1, 1, 1, nullptr), new CAppearance(nullptr));
  new CGroup(matrix, parent, shape);
  return shape;
}

TEST(ModifiedNodes, EveryShapeOfTheWorldIsHandedToTheFixUpWithTheMap) {
  FixUpRecordingDoc doc;
  doc.BuildDefaultScene();
  double identity[12];
  SetIdentityMatrix(identity);
  auto* inner = new CGroup(identity, doc.GetGroundGroup(), nullptr);
  CShape* first = AddShapeTo(doc.GetGroundGroup());
  CShape* nested = AddShapeTo(inner);
  CMapPtrToWord changed;
  // Just the first shape is entered as changed, yet the nested one is expected too: the map is
  // passed along and does not select the shapes.
  changed.SetAt(first, 0);
  doc.PropagateModifiedNodes(changed);
  // Looks for a given shape instead of counting calls, so other shapes in the default scene do not
  // matter. The map must be the very object passed in, not a copy.
  auto seen = [&](CNode__* shape) {
    for (size_t i = 0; i < doc.shapes.size(); ++i)
      if (doc.shapes[i] == shape) return doc.maps[i] == &changed;
    return false;
  };
  EXPECT_TRUE(seen(first));
  EXPECT_TRUE(seen(nested));
  // Neither the carriers nor the inner group may reach the fix-up.
  for (CNode__* shape : doc.shapes) EXPECT_EQ(shape->m_nNodeKind, kNodeShape);
}

}  // namespace
