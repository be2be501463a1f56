// The texture-coordinate editor window (view kind 3): what it asks of the
// mesh editor whose texture coordinates it shows. The mesh editor installs
// these calls; while one is missing the window works without it (image,
// range, pan and zoom only).
#pragma once

#include <functional>

#include "platform/mfc/wintypes.h"

class CDC;
class CMeshProcessor;

struct TexCoordMeshCalls {
  // The extent of the texture coordinates: u and v minimum, u and v maximum.
  std::function<bool(CMeshProcessor*, double* extent)> texCoordExtent;
  // Draws the texture triangles, selected vertices and markers.
  std::function<void(CMeshProcessor*, CDC*, int flags)> drawOverlay;
  // Moves the selected texture vertices by a texture-space offset.
  std::function<void(CMeshProcessor*, const double* offset, bool begin, bool end)> dragTexCoords;
  // Selects the texture vertex nearest to the point (Ctrl in the key flags
  // keeps the earlier selection).
  std::function<void(CMeshProcessor*, const double* point, UINT keyFlags)> pickTexVertex;
  // The texture area from a pixel rectangle of the editor window.
  std::function<void(CMeshProcessor*, int x0, int y0, int x1, int y1, UINT keyFlags)> setTextureArea;
  // The texture-coordinate generation's mapping code (-3 pixel to vertex).
  std::function<int(CMeshProcessor*)> mappingCode;
  // Gives an image pixel's texture coordinates to the current vertex.
  std::function<void(CMeshProcessor*, double u, double v)> setMappingPixel;
  // The node the mesh editor edits (its Shape is redrawn around a pick).
  std::function<class CNode__*(CMeshProcessor*)> editedShape;
};

TexCoordMeshCalls& GetTexCoordMeshCalls();
