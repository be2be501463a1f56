// zorv_shape_shot: draws one primitive off screen and writes the frame as a
// PNG, for looking at what the player draws without a display.
#include <cstdio>

#include "shape_shot.h"

int main(int argc, char** argv)
{
    sShapeShot shot;
    std::string path, error;
    if (!ParseShapeShotArguments(argc, argv, &shot, &path, &error)) {
        std::fprintf(stderr, "zorv_shape_shot: %s\n", error.c_str());
        return 2;
    }
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    if (!RenderShapeShot(shot, &rgba, &width, &height, &error)) {
        std::fprintf(stderr, "zorv_shape_shot: %s\n", error.c_str());
        return 1;
    }
    // RGB unless the frame has pixels that are not opaque.
    int channels = 3;
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) {
            channels = 4;
            break;
        }
    if (!WriteShapeShotPng(path, rgba, width, height, channels)) {
        std::fprintf(stderr, "zorv_shape_shot: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
