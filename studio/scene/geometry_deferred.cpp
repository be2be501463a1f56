// The geometry operations that belong to other operation families and are
// not built yet: drawing and scene writing of the geometry classes.
// Each does nothing (no data read or written, nothing drawn, the bounds left
// as they are) until its family defines it.
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

#define ZORV_GEOMETRY_DEFERRED(Class)                    \
  int Class::Write(CSceneWriter*) { return 0; }          \
  void Class::Draw(CVrmlView*, int) {}
// The geometry whose drawing exists (studio/view) waits for its writer only.
#define ZORV_GEOMETRY_WRITE_DEFERRED(Class) \
  int Class::Write(CSceneWriter*) { return 0; }

ZORV_GEOMETRY_WRITE_DEFERRED(CBox)
ZORV_GEOMETRY_WRITE_DEFERRED(CSphere)
ZORV_GEOMETRY_WRITE_DEFERRED(CCone)
ZORV_GEOMETRY_WRITE_DEFERRED(CCylinder)
ZORV_GEOMETRY_WRITE_DEFERRED(CExtrusion)
ZORV_GEOMETRY_WRITE_DEFERRED(CSweep)
ZORV_GEOMETRY_WRITE_DEFERRED(CRevolution)
ZORV_GEOMETRY_WRITE_DEFERRED(CFaces)
ZORV_GEOMETRY_DEFERRED(CTriSet)
ZORV_GEOMETRY_DEFERRED(CElevationGrid)
ZORV_GEOMETRY_WRITE_DEFERRED(CNurbsSurface)
ZORV_GEOMETRY_DEFERRED(CText)

#undef ZORV_GEOMETRY_WRITE_DEFERRED
#undef ZORV_GEOMETRY_DEFERRED
