// The scene classes whose world-file records are not built yet. Every
// archive refuses them (the archive exception with badClass): a world, a
// clipboard file or a snapshot holding such a node is never written without
// the node's data, and a file that holds one is never read by a record that
// would take the bytes of the real record for other fields. Saving then
// reports the framework's save failure and keeps the old file; opening
// reports the open failure naming the file. A class leaves this list in the
// same change that gives it its record.
#include "studio/document/world_record_gaps.h"

#include "platform/mfc/carchive.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"

namespace {

const CRuntimeClass* const kClassesWithoutRecords[] = {
    // Geometry and its sub-records.
    RUNTIME_CLASS(CBox), RUNTIME_CLASS(CSphere), RUNTIME_CLASS(CCone), RUNTIME_CLASS(CCylinder),
    RUNTIME_CLASS(CGeoRef), RUNTIME_CLASS(CExtrusion), RUNTIME_CLASS(CSweep), RUNTIME_CLASS(CSculpture),
    RUNTIME_CLASS(CRevolution), RUNTIME_CLASS(CFaces), RUNTIME_CLASS(CTriSet), RUNTIME_CLASS(CElevationGrid),
    RUNTIME_CLASS(CNurbsSurface), RUNTIME_CLASS(CText), RUNTIME_CLASS(CVertexArrayData), RUNTIME_CLASS(C2DData),
    RUNTIME_CLASS(CKnotData), RUNTIME_CLASS(CNurbsData),
};

const bool kRegistered = [] {
  for (const CRuntimeClass* cls : kClassesWithoutRecords) AfxRefuseArchiveClass(cls);
  return true;
}();

}  // namespace

// The classes refused above, for the tests that lift the refusal for a moment.
int GetClassesWithoutWorldRecords(const CRuntimeClass* const** classes) {
  (void)kRegistered;
  if (classes) *classes = kClassesWithoutRecords;
  return static_cast<int>(sizeof kClassesWithoutRecords / sizeof kClassesWithoutRecords[0]);
}
