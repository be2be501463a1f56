// The bump-map record of an appearance: the output file and size of the
// normal map the studio generates, and the layers it is composed from.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class RGBImageRec;

// The settings of one layer: a base texture used as a height field (by
// colour intensity or one channel) or as a normal map, placed, masked and
// scattered.
struct CBumpMapLayerSettings {
  // 0 colour intensity, 1 red, 2 green, 3 blue, 4 the image is a normal map.
  std::int32_t m_nMode = 0;
  CString m_strBaseTexture;
  double m_dGain = 1.0;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
  double m_dRotation = 0.0;  // degrees, -360 .. 360
  std::int32_t m_bRandomGeneration = 0;
  std::int32_t m_bRandomRotation = 0;
  std::int32_t m_bRandomScale = 0;
  double m_dRandomScaleMin = 0.5;
  double m_dRandomScaleMax = 2.0;
  std::int32_t m_bHorizontalWrap = 0;
  std::int32_t m_bVerticalWrap = 0;
  std::int32_t m_bAllowOverlap = 0;
  std::int32_t m_bUseTextureMask = 0;
  CString m_strTextureMask;
  std::int32_t m_nOffsetX = 0;  // pixels
  std::int32_t m_nOffsetY = 0;
  std::int32_t m_bHorizontalLimits = 0;
  std::int32_t m_bVerticalLimits = 0;
  std::int32_t m_nHorizontalMin = 0;
  std::int32_t m_nVerticalMin = 0;
  std::int32_t m_nHorizontalMax = 100;
  std::int32_t m_nVerticalMax = 100;
  std::int32_t m_nCopies = 12;
  std::int32_t m_bRandomGain = 0;
  double m_dRandomGainMin = 0.4;
  double m_dRandomGainMax = 1.0;
  std::int32_t m_bDarkerIsDeeper = 0;
  std::int32_t m_bRandomDarkerIsDeeper = 0;
  std::int32_t m_bStretchToFit = 0;
};

class CBumpMapLayer : public CObject, public CBumpMapLayerSettings {
  DECLARE_SERIAL(CBumpMapLayer)
 public:
  CBumpMapLayer() = default;
  CBumpMapLayer(const CBumpMapLayer& source) : CObject(), CBumpMapLayerSettings(source) {}
  CBumpMapLayer& operator=(const CBumpMapLayer&) = delete;
  void Serialize(CArchive& ar) override;
};

class CBumpMapData : public CObject {
  DECLARE_SERIAL(CBumpMapData)
 public:
  CBumpMapData() = default;
  // Copies every layer.
  CBumpMapData(const CBumpMapData& source);
  CBumpMapData& operator=(const CBumpMapData&) = delete;
  ~CBumpMapData() override;
  void Serialize(CArchive& ar) override;

  // Appends a layer with default values and returns it.
  CBumpMapLayer* AddLayer();
  // The layer at the index, or null.
  CBumpMapLayer* GetLayerAt(int index);
  // Deletes the layer at the index; false when there is none.
  bool RemoveLayerAt(int index);
  int GetLayerCount() const { return static_cast<int>(m_Layers.GetCount()); }

  std::int32_t m_nWidth = 128;
  std::int32_t m_nHeight = 128;
  CString m_strOutputFile;
  std::int32_t m_nReserved = 1;  // written as 1, ignored on reading
  CObList m_Layers{10};          // CBumpMapLayer, owned
};

// ---------------------------------------------------------------- the generator

// The colour that marks the pixels of a transformed image lying outside the
// source picture; they are never stamped.
constexpr BYTE kBumpKeyRed = 48, kBumpKeyGreen = 228, kBumpKeyBlue = 148;

// Composes the record's layers into a field of unit normals and encodes it
// as a new 3-component image (blue, green, red order, bottom row first, as
// WriteJpegFile takes it: x is written as red, y as green, z as blue). The
// output size is first limited to 4 .. 512 and stored back into the record.
// Null with an empty output file name. Random copies draw from the shared
// PseudoRandom generator.
RGBImageRec* BuildBumpMap(CBumpMapData* record);
// The image scaled and rotated (radians) about its origin, in a new
// 3-component image whose pixels outside the picture have the key colour;
// null for the identity (within 0.0001) or when a side would be below 2 or
// above 1024 pixels.
RGBImageRec* TransformImage(const RGBImageRec* image, double scaleX, double scaleY, double angle);
// The height in [0, 1] (mode 0, the colour's length: up to the square root
// of 3) of the pixel (x, y), limited to the image. A key-colour pixel sets
// outside; once it is set every height is 0.
double GetLayerHeight(int x, int y, const RGBImageRec* image, int mode, bool& outside);

// The bump-map dialog's OK: the output file is given the extension "jpg";
// the image of the last preview is written when there is one, else the map
// is built (and handed back in *built when asked, else deleted) and written
// with WriteJpegFile. A build that fails clears the record's output file and
// writes nothing. TRUE when a file was written.
BOOL WriteBumpMapOutput(CBumpMapData* record, const RGBImageRec* previewed, RGBImageRec** built);
