// One finished camera move, kept by the application for undo and redo: the
// viewpoint and the camera before and after the move.
#pragma once

#include "engine/core/point3.h"

class CKvoViewpoint;

struct sKvoCameraChange {
    CKvoViewpoint* viewpoint = nullptr;
    point3D oldPosition, oldDirection, oldUp;
    point3D newPosition, newDirection, newUp;
};
