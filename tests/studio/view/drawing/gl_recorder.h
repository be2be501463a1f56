// Records the immediate-mode calls of the node drawing: each glBegin opens a
// primitive that collects its vertices, texture coordinates and colours.
#pragma once

#include <array>
#include <vector>

#include "studio/view/draw_gl.h"

struct RecordedPrimitive {
  GLenum mode = 0;
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<double, 2>> texCoords;  // the last one sent before each vertex
  std::vector<std::array<double, 3>> colours;    // the last colour before each vertex
  std::vector<std::array<double, 3>> normals;    // the last normal before each vertex
  double scale = 1;                              // the x factor of the last glScaled before it
};

class GLRecorder {
 public:
  GLRecorder();
  ~GLRecorder();
  std::vector<RecordedPrimitive> primitives;
  // Primitives of one mode.
  std::vector<const RecordedPrimitive*> Of(GLenum mode) const;
  int CallLists = 0;
  int NewLists = 0;

 private:
  ZorvDrawGL saved_;
};
