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

ZORV_GEOMETRY_DEFERRED(CBox)
ZORV_GEOMETRY_DEFERRED(CSphere)
ZORV_GEOMETRY_DEFERRED(CCone)
ZORV_GEOMETRY_DEFERRED(CCylinder)
ZORV_GEOMETRY_DEFERRED(CExtrusion)
ZORV_GEOMETRY_DEFERRED(CSweep)
ZORV_GEOMETRY_DEFERRED(CRevolution)
ZORV_GEOMETRY_DEFERRED(CFaces)
ZORV_GEOMETRY_DEFERRED(CTriSet)
ZORV_GEOMETRY_DEFERRED(CElevationGrid)
ZORV_GEOMETRY_DEFERRED(CNurbsSurface)
ZORV_GEOMETRY_DEFERRED(CText)

#undef ZORV_GEOMETRY_DEFERRED

// The geometry reference is written by studio/export; it is drawn through
// its target.
void CGeoRef::Draw(CVrmlView*, int) {}
