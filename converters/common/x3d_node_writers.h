// The node writers of the converters: every scene object writes itself as X3D
// XML, in full the first time and as a USE reference afterwards.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converters/common/x3d_document.h"

class CConvMesh;
class CX3DImageTextureWriter;
class CX3DViewpointWriter;
class CX3DTransformWriter;

// What the node writers look up while writing a document; the converter
// that owns the scene provides it.
class CX3DWriteContext {
 public:
  virtual ~CX3DWriteContext() = default;

  virtual bool MaterialsWithTextures() const = 0;
  // The mesh library, whose entries the transforms instance by name.
  virtual CConvMesh* MeshLibrary() = 0;
  // The image that a texture sampler names, or null.
  virtual CX3DImageTextureWriter* FindTexture(const std::string& sampler) = 0;
  // The camera of that name, or null.
  virtual CX3DViewpointWriter* FindCamera(const std::string& name) = 0;
  // The node of that name among the library nodes (depth first), or null.
  virtual CX3DTransformWriter* FindLibraryNode(const std::string& name) = 0;

  // Transforms nest through children and library references; deeper nesting
  // than this is refused instead of exhausting the stack.
  static constexpr int kMaxDepth = 1000;
  int depth = 0;
  bool failed = false;
  std::string failure;
  // The DEF names of the document being written.
  CX3DIds ids;
  // What was left out while writing, for the driver to report.
  std::vector<std::string> warnings;
};

class CX3DNodeWriter {
 public:
  virtual ~CX3DNodeWriter() = default;
  // The node's text (empty in the base).
  virtual void GetText(std::string& text);
  // Writes `indent` tabs and the text of GetText.
  virtual void Write(FILE* stream, int indent, CX3DWriteContext& context);

  bool written = false;
  // The DEF name given at the first write, which the USE references repeat.
  std::string def;
};

class CX3DViewpointWriter : public CX3DNodeWriter {
 public:
  void Write(FILE* stream, int indent, CX3DWriteContext& context) override;

  std::string name;
  std::string id;
  double xfov = 45;
  double yfov = 35;
  double znear = 1;
  double zfar = 1000;
};

class CX3DImageTextureWriter : public CX3DNodeWriter {
 public:
  CX3DImageTextureWriter() = default;
  CX3DImageTextureWriter(std::string imageId, std::string imageFile)
      : id(std::move(imageId)), fileName(std::move(imageFile)) {}
  // The DEF form the first time, the USE form afterwards.
  void GetText(std::string& text) override;
  // Takes its DEF name from the document's names, then writes GetText.
  void Write(FILE* stream, int indent, CX3DWriteContext& context) override;

  std::string id;
  std::string fileName;
};

class CX3DAppearanceWriter : public CX3DNodeWriter {
 public:
  void Write(FILE* stream, int indent, CX3DWriteContext& context) override;
  void WriteMaterial(FILE* stream, int indent, CX3DIds& ids);

  std::string name;
  std::string id;
  float lineColor[4] = {0, 0, 0, 1};
  float diffuse[4] = {0, 0, 0, 1};
  float emissive[3] = {0, 0, 0};
  float shininess = 0.2f;
  float transparency = 0;
  std::string samplerName;
  std::string texCoordSetName;
  std::string effectReference;
  bool doubleSided = false;
  bool materialWritten = false;
  std::string materialDef;
};

class CX3DTransformWriter : public CX3DNodeWriter {
 public:
  CX3DTransformWriter() = default;
  explicit CX3DTransformWriter(std::string nodeName) : name(std::move(nodeName)) {}
  void Write(FILE* stream, int indent, CX3DWriteContext& context) override;

  bool IsIdentity() const;
  // The scale, translation and rotation attributes of the matrix, with the
  // document's Z-up axes turned to Y-up.
  std::string ScaleText() const;
  std::string TranslationText() const;
  std::string RotationText() const;

  std::string name;
  double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major
  std::vector<std::unique_ptr<CX3DTransformWriter>> children;
  std::vector<std::string> instanceReferences;  // geometry and camera ids
  std::vector<std::string> nodeReferences;      // library node ids

 private:
  // True while the node's content is being written: a reference to it then
  // comes from inside itself.
  bool m_open = false;
};
