// One frame of one primitive, drawn off screen through the device library:
// Transform { translation rotation } > Shape { Appearance { Material } and
// the primitive } in the main layer of a world, seen from the default
// viewpoint with the headlight over a black background.
#pragma once

#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"

struct sShapeShot {
    std::string shape = "box"; // box, cone, cylinder or sphere
    color3 diffuse{0.8f, 0.8f, 0.8f};
    color3 emissive{0, 0, 0};
    float transparency = 0.0f;
    point3 translation{0, 0, 0};
    sKvoRotation rotation{0, 0, 1, 0};
    int width = 400;
    int height = 400;
};

// The pixels of the frame, top row first, RGBA. False with a message when
// the shape is unknown or the device library does not draw.
bool RenderShapeShot(const sShapeShot& shot, std::vector<unsigned char>* rgba, int* width, int* height,
                     std::string* error);

// Reads the command line of zorv_shape_shot into shot and the picture's
// path; false with a message on a bad or missing option.
bool ParseShapeShotArguments(int argc, char** argv, sShapeShot* shot, std::string* pngPath, std::string* error);

// An 8-bit RGB (channels 3) or RGBA (channels 4) PNG from RGBA pixels.
bool WriteShapeShotPng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height,
                       int channels);
