// The geometry drawing that belongs to the view family and is not built
// yet: the text draws nothing (the bounds left as they are) until its
// drawing exists. Its writer is in studio/export; the triangle sets and the
// elevation grid draw through studio/view/vrml_view_substitutes.cpp.
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

void CText::Draw(CVrmlView*, int) {}
