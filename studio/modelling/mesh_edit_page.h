// What the mesh editor reads of the mesh edit page that drives it: the edit
// mode, the display flags, the sphere marker and its shape slider, the
// texture-coordinate generation state and the page's own state record. The
// page implements it; tests supply their own.
#pragma once

#include <cstdint>

class CArchive;
class CBitmap;
class CObArray;
class CGroup;

class CMeshEditPage {
 public:
  virtual ~CMeshEditPage() = default;
  // 0 not editing, 1 edit mesh, 2 sphere of influence moving vertices,
  // 3 sphere of influence moving only the sphere, 4 texture-coordinate generation.
  virtual int GetMeshEditMode() = 0;
  // Bit 0 Wireframe, bit 1 Solid.
  virtual int GetDisplayFlags() = 0;
  // "Adjust the Shape created by the Sphere of Influence" (0-100).
  virtual int GetSphereShape() = 0;
  // The sphere marker group the page keeps beside the Shape, or null.
  virtual CGroup* GetSphereNode() = 0;
  virtual int IsGenerationOn() { return 0; }
  // 0 plane, 1 cylinder, 2 sphere, 3 environment sphere, 4 map pixel to vertex.
  virtual int GetMappingType() { return 0; }
  virtual bool IsGenerationAvailable() { return false; }
  // Enable Texture Coordinate Generation Tool: the page owns the switch.
  virtual void ToggleGeneration() {}
  // The mapping rows of "Map Pixel to Vert" (CTexCoordMappingData), or null.
  virtual CObArray* GetMappingRows() { return nullptr; }
  // The strip of 7 x 7 row markers the texture editor copies, or null.
  virtual CBitmap* GetRowMarkerBitmap() { return nullptr; }
  // Whether the texture-coordinate editor window is open for plain editing.
  virtual bool IsTexCoordEditorOpen() { return false; }
  // The selection counts changed.
  virtual void RefreshControls() {}
  // The U and V fields are cleared.
  virtual void ClearTexCoordFields() {}
  // The texture-coordinate editor window was closed by the user.
  virtual void EndTexCoordEditing() {}
  // The generation transform from a rectangle of the editor window.
  virtual void SetGenerationRect(double /*scaleU*/, double /*scaleV*/, double /*translationU*/,
                                 double /*translationV*/) {}
  // The page's state record (12 ints, the first reserved) and its local
  // generation transform (translation u, v, rotation, scale u, v, centre u, v);
  // the setters report whether anything changed.
  virtual void GetStateRecord(std::int32_t* record) {
    for (int k = 0; k < 12; ++k) record[k] = 0;
  }
  virtual int SetStateRecord(const std::int32_t* /*record*/) { return 0; }
  virtual void GetGenerationTransform(double* values) {
    for (int k = 0; k < 7; ++k) values[k] = k == 3 || k == 4 ? 1.0 : 0.0;
  }
  virtual int SetGenerationTransform(const double* /*values*/) { return 0; }
  // The page's own data in the editor-state block (its mapping rows); when
  // loading without apply the data is only read past.
  virtual void SerializePageData(CArchive& /*ar*/, bool /*apply*/) {}
};
