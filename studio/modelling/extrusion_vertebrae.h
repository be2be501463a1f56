// The spine of an X3D Extrusion turned into the vertebra groups of a swept
// surface.
#pragma once

#include "platform/mfc/coblist.h"

// Appends one vertebra group (subtype 4) per spine point to the list, placed
// on the spine-aligned cross-section plane of the point: translation the
// spine point, rotation the plane's (composed with the point's orientation,
// axis and angle, when orientations are given) and scale (sx, 1, sz) from
// the point's scale pair when scales are given. False, with nothing
// appended, for fewer than two points or a straight spine without a
// defined direction at its end.
bool BuildExtrusionVertebrae(int count, CObList& vertebrae, const double* spine, const double* orientations,
                             const double* scales);
