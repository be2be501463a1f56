// The engine's math library in one include: value types, vertex records,
// matrices and their inverse, quaternions, HSV colour, planes and polygons,
// bounding boxes, the view frustum, collision tests and the BSP tree.
#pragma once

#include "engine/core/bsp_tree.h"
#include "engine/core/bsphere3.h"
#include "engine/core/collision.h"
#include "engine/core/color.h"
#include "engine/core/frustum.h"
#include "engine/core/hsv_color.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/lineseg3.h"
#include "engine/core/matrix4.h"
#include "engine/core/matrix_inverse.h"
#include "engine/core/plane3.h"
#include "engine/core/point3.h"
#include "engine/core/polygon.h"
#include "engine/core/quaternion.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
