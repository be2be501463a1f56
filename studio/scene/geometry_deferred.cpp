// The geometry drawing that belongs to the view family and is not built
// yet: the triangle sets, the elevation grid and the text draw nothing (the
// bounds left as they are) until their drawing exists. Their writers are in
// studio/export.
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

void CTriSet::Draw(CVrmlView*, int) {}
void CElevationGrid::Draw(CVrmlView*, int) {}
void CText::Draw(CVrmlView*, int) {}
