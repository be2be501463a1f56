// The SAX content handler of the COLLADA converter: turns a COLLADA document
// into transform nodes with instanced geometry, cameras, an appearance
// library from materials and effects, an image library and a mesh library.
#pragma once

#include <bitset>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "converters/common/conv_mesh.h"
#include "converters/common/conv_options.h"
#include "converters/common/conv_skipped.h"
#include "converters/common/sax_handler_base.h"
#include "converters/common/x3d_document.h"
#include "converters/common/x3d_node_writers.h"

class CColladaHandler : public CSaxHandlerBase, public CX3DWriteContext {
 public:
  CColladaHandler();
  ~CColladaHandler() override;

  HRESULT startDocument() override;
  HRESULT endDocument() override;
  HRESULT startElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                       const char* qName, int qNameLength, ISAXAttributes* attributes) override;
  HRESULT endElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                     const char* qName, int qNameLength) override;
  HRESULT characters(const char* text, int length) override;

  // Brings the per-document state back to its start values (not the options).
  virtual void Reset();
  // Writes the collected scene; the handler itself writes nothing.
  virtual HRESULT WriteDocument();
  // Opens the output file for writing (text); E_FAIL when it cannot be opened.
  HRESULT OpenOutput(const std::string& name);

  bool MaterialsWithTextures() const override;
  CConvMesh* MeshLibrary() override;
  CX3DImageTextureWriter* FindTexture(const std::string& sampler) override;
  CX3DViewpointWriter* FindCamera(const std::string& name) override;
  CX3DTransformWriter* FindLibraryNode(const std::string& name) override;

  // Options of the run; they keep their values for every document.
  CConvOptions options;
  // The file that the document is written to.
  std::string outputName;

  // Attribute values longer than this are refused.
  static constexpr int kMaxAttributeLength = 999;
  // Nodes nested deeper than this are refused.
  static constexpr size_t kMaxNodeDepth = 1000;
  // Input offsets at or above this are read as this less one: no exporter
  // writes that many inputs, and a corner's indices are held in memory.
  static constexpr int kMaxInputOffset = 64;

  // The elements that the reader recognises.
  enum Element {
    eAsset, eUnit, eGeometry, eNode, eLibraryNodes, eLibraryVisualScenes, eMatrix, eInstanceGeometry,
    eInstanceCamera, eInstanceNode, eNewparam, eImage, eMaterial, eInstanceEffect, eEffect, eTexture, eFloatArray,
    eVertices, eInput, eTriangles, eLines, eCamera, eXfov, eYfov, eZnear, eZfar, eDoubleSided, eColor, eFloat,
    eInitFrom, eP, eSource, eEmission, eDiffuse, eShininess, eTransparency, eMesh, eScene, eVisualScene,
    eInstanceVisualScene, eExtra, eOptics, ePerspective, eLineStyle, ePolyStyle, eStyleUrl, eCoordinates,
    ePolylist, ePolygons, eTristrips, eTrifans, eLinestrips, eInstanceMaterial, eAccessor, eElementCount
  };

  struct SFloatArray {
    std::string id;
    std::vector<float> values;
  };
  struct SParam {
    std::string sid;
    std::string source;
    std::string initFrom;
  };

  // What a document gave, for the writer (and for tests).
  double UnitScale() const { return m_unitScale; }
  const CConvBounds& Bounds() const { return m_bounds; }
  CX3DTransformWriter* SceneRoot() const { return m_sceneRoot.get(); }
  CX3DTransformWriter* LibraryRoot() const { return m_libraryRoot.get(); }
  const std::vector<std::unique_ptr<CX3DAppearanceWriter>>& Appearances() const { return m_appearances; }
  const std::vector<std::unique_ptr<CX3DImageTextureWriter>>& Images() const { return m_images; }
  const std::vector<std::unique_ptr<CX3DViewpointWriter>>& Cameras() const { return m_cameras; }
  const std::vector<SParam>& Params() const { return m_params; }

  // Primitive elements that the reader does not convert.
  const CConvSkipped& Skipped() const { return m_skipped; }
  // Primitives ("triangles" and "lines") that the document holds, also
  // those that the options suppress.
  int PrimitiveCount() const { return m_primitiveCount; }
  // Why the document gives nothing to convert, once it has been read.
  std::string NothingToConvertReason() const;

 protected:
  FILE* m_output = nullptr;
  std::unique_ptr<CConvMesh> m_meshes;
  std::unique_ptr<CX3DTransformWriter> m_sceneRoot;
  std::unique_ptr<CX3DTransformWriter> m_libraryRoot;
  std::vector<std::unique_ptr<CX3DAppearanceWriter>> m_appearances;
  std::vector<std::unique_ptr<CX3DImageTextureWriter>> m_images;
  std::vector<std::unique_ptr<CX3DViewpointWriter>> m_cameras;
  CConvBounds m_bounds;

 private:
  bool On(Element element) const { return m_flags.test(element); }
  bool ReadAttribute(ISAXAttributes* attributes, const char* name, std::string& value);
  bool ReadUrlAttribute(ISAXAttributes* attributes, std::string& value);
  CX3DTransformWriter* Top() const { return m_stack.empty() ? nullptr : m_stack.back(); }
  CX3DAppearanceWriter* FindAppearance(const std::string& material) const;
  const SFloatArray* FindArray(const std::string& id) const;
  // The floats per point of a position array: the stride of the accessor
  // that reads it, 3 without one; -1 (after a failure naming the stride)
  // for a stride other than 2 or 3.
  int PositionStride(const SFloatArray& positions);
  // The point of a position array (z 0 for two floats per point), scaled.
  void ReadPoint(const SFloatArray& positions, int stride, size_t index, double point[3]) const;
  HRESULT StartPrimitive(ISAXAttributes* attributes, int32_t kind, float creaseDegrees);
  HRESULT BuildFaces();
  HRESULT BuildLines();
  void ReadInput(ISAXAttributes* attributes, const std::string& semantic, const std::string& source);
  void BindMaterials();
  void ResetEffectValues();
  void EndEffect();
  void EndMatrix();
  void AddAppearance(const CX3DAppearanceWriter& appearance);
  void IndexForWriting();

  std::bitset<eElementCount> m_flags;
  // Text of the elements that collect it.
  std::string m_p, m_matrix, m_floatArray, m_color, m_float, m_initFrom, m_source;
  std::string m_geometryId, m_verticesId, m_positionSource, m_imageId, m_effectName;
  double m_unitScale = 0.0254;
  std::vector<std::unique_ptr<SFloatArray>> m_floatArrays;
  std::unordered_map<std::string, const SFloatArray*> m_floatArrayById;
  // The strides that "accessor" elements give the arrays they read, by
  // array id, with the accessor's line.
  struct SStride {
    int stride;
    int line;
  };
  std::unordered_map<std::string, SStride> m_strideByArray;
  std::vector<SParam> m_params;
  CX3DAppearanceWriter m_appearance;
  std::unordered_map<std::string, CX3DAppearanceWriter*> m_appearanceByName;
  std::unordered_map<std::string, CX3DAppearanceWriter*> m_appearanceByEffect;
  // Appearances of primitives whose material is not in the library, by material symbol.
  std::vector<std::unique_ptr<CX3DAppearanceWriter>> m_defaultAppearances;
  std::unordered_map<std::string, CX3DAppearanceWriter*> m_defaultAppearanceBySymbol;
  // The material that a symbol is bound to ("instance_material"), the first
  // binding of each symbol, and the appearances by material id.
  std::unordered_map<std::string, std::string> m_materialBySymbol;
  std::unordered_map<std::string, CX3DAppearanceWriter*> m_appearanceById;
  CX3DViewpointWriter m_camera;
  // The open nodes; null stands for a node outside the node libraries, whose
  // content is dropped.
  std::vector<CX3DTransformWriter*> m_stack;
  // The entry of the open "triangles" or "lines" (null when the option drops them).
  CX3DShapeWriter* m_primitive = nullptr;
  // Lookups of the writer, made when writing starts.
  std::unordered_map<std::string, CX3DImageTextureWriter*> m_imageById;
  std::unordered_map<std::string, const SParam*> m_paramBySid;
  std::unordered_map<std::string, CX3DViewpointWriter*> m_cameraByName;
  std::unordered_map<std::string, CX3DTransformWriter*> m_libraryNodeByName;
  bool m_indexed = false;
  // The index layout of the open primitive: indices per corner and the
  // offsets of its position and texture-coordinate indices (-1: none).
  // Without any "offset" attribute a triangle takes nine indices
  // (position, normal, texture coordinate per corner) and a line two.
  struct SLayout {
    bool declared = false;
    int stride = 0;
    int vertex = 0;
    int texCoord = -1;
    bool texCoordSeen = false;
  };
  SLayout m_layout;
  CConvSkipped m_skipped;
  int m_primitiveCount = 0;
};
