// The drawing of the triangle sets, the elevation grid and the text belongs
// to the view family: studio/view/vrml_view_substitutes.cpp and
// studio/view/vrml_view_text.cpp. Their writers are in studio/export.
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
