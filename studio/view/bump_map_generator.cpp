// The bump-map generator: layers of height fields or normal maps composed
// into one field of unit normals, encoded as an RGB image.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/export/file_paths.h"
#include "studio/view/bump_map.h"
#include "studio/view/image_writers.h"

namespace {

// Reads three bytes, so callers test for three components first. The match is exact: a colour that
// differs by 1 in one channel is ordinary image data.
bool IsKeyColour(const BYTE* p) { return p[0] == kBumpKeyRed && p[1] == kBumpKeyGreen && p[2] == kBumpKeyBlue; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// trunc toward zero, as the C conversion does.
int Trunc(double v) { return static_cast<int>(v); }

// Gives null for an empty path, a failed load or an image without pixels, so a caller only has to
// test the pointer. The caller owns the result.
std::unique_ptr<RGBImageRec> LoadLayerImage(const CString& path) {
  if (path.IsEmpty()) return nullptr;
  std::unique_ptr<RGBImageRec> image(LoadImageFile(path, TRUE, FALSE));
  if (!image || !image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1 || image->m_nComponents < 1)
    return nullptr;
  return image;
}

// A vector no longer than 1e-32 is left as it is, which avoids a division by zero; a zero vector
// therefore stays zero.
void Normalize3(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 1e-32)
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

void Cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// One draw in [min, max).
double Between(double lo, double hi) { return lo + PseudoRandom() * (hi - lo); }

}  // namespace

// The outside flag works both ways: a key-coloured pixel sets it, and once it is set further calls
// return 0 without reading. A caller can thus sample several neighbours in a row and test once at
// the end. Positions past the border are clamped to the edge pixel, so the slope there is taken
// from one side only.
double GetLayerHeight(int x, int y, const RGBImageRec* image, int mode, bool& outside) {
  if (outside || !image || !image->m_pData) return 0.0;
  x = Clamp(x, 0, image->m_nWidth - 1);
  y = Clamp(y, 0, image->m_nHeight - 1);
  const BYTE* p = image->GetPixel(x, y, TRUE);
  if (!p) return 0.0;
  if (image->m_nComponents < 3) return p[0] / 255.0;
  if (IsKeyColour(p)) outside = true;
  if (mode >= 1 && mode <= 3) return p[mode - 1] / 255.0;
  // The length of the colour vector reaches sqrt(3), about 1.73, for white, whereas a single
  // channel or a grey image stops at 1.
  return std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]) / 255.0;
}

// Returns a new image owned by the caller, or null. Null covers bad input and refused sizes but
// also a transform that changes nothing, so callers keep using their source image when they get
// it.
RGBImageRec* TransformImage(const RGBImageRec* image, double scaleX, double scaleY, double angle) {
  if (!image || !image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1) return nullptr;
  if (std::fabs(scaleX - 1) <= 0.0001 && std::fabs(scaleY - 1) <= 0.0001 && std::fabs(angle) <= 0.0001)
    return nullptr;
  const double scale[2] = {scaleX, scaleY}, zero[2] = {0, 0};
  double m[6], inverse[6];
  MakeTextureMatrix(scale, angle, zero, zero, m);
  InvertMatrix2D(m, inverse);
  const double w = image->m_nWidth, h = image->m_nHeight;
  const double corners[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  // The transform maps the rectangle to a parallelogram, so its extremes lie at the four mapped
  // corners and no other point needs testing.
  for (const auto& c : corners) {
    double p[2];
    TransformPoint2D(m, c, p);
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::fmin(lo[k], p[k]);
      hi[k] = std::fmax(hi[k], p[k]);
    }
  }
  int origin[2], size[2];
  for (int k = 0; k < 2; ++k) {
    // Tested before the conversions below, because converting a NaN or an infinity to int is
    // undefined.
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || hi[k] - lo[k] > 4096) return nullptr;
    // Leaves a margin round the mapped area: bounds 0 and 64 give origin -1 and size 66 + 1 + 1 =
    // 68.
    origin[k] = Trunc(lo[k] - 1);
    size[k] = Trunc(hi[k] + 2) - origin[k] + 1;
    if (size[k] < 2 || size[k] > 1024) return nullptr;
  }
  BYTE* pixels = new (std::nothrow) BYTE[std::size_t(size[0]) * size[1] * 3];
  if (!pixels) return nullptr;
  auto* out = new RGBImageRec();
  out->m_nWidth = out->m_nSourceWidth = size[0];
  out->m_nHeight = out->m_nSourceHeight = size[1];
  out->m_nComponents = 3;
  out->m_pData = pixels;
  const int components = image->m_nComponents;
  for (int y = 0; y < size[1]; ++y) {
    for (int x = 0; x < size[0]; ++x) {
      BYTE* target = pixels + (std::size_t(y) * size[0] + x) * 3;
      // Works backwards from the centre of each target pixel to a source position, so that no
      // target pixel is left without a value.
      const double d[2] = {x + origin[0] + 0.5, y + origin[1] + 0.5};
      double s[2];
      TransformPoint2D(inverse, d, s);
      // Pixels that fall outside the source get the key colour; BuildBumpMap skips them, which
      // keeps the corners of a rotated image from being painted.
      if (s[0] < 0 || s[0] > w || s[1] < 0 || s[1] > h) {
        target[0] = kBumpKeyRed;
        target[1] = kBumpKeyGreen;
        target[2] = kBumpKeyBlue;
        continue;
      }
      const int ix = Trunc(s[0]), iy = Trunc(s[1]);
      const double fx = (s[0] + 0.5) - Trunc(s[0] + 0.5), fy = (s[1] + 0.5) - Trunc(s[1] + 0.5);
      const BYTE* p00 = image->GetPixel(ix, iy, TRUE);
      const BYTE* p10 = image->GetPixel(ix + 1, iy, TRUE);
      const BYTE* p01 = image->GetPixel(ix, iy + 1, TRUE);
      const BYTE* p11 = image->GetPixel(ix + 1, iy + 1, TRUE);
      for (int c = 0; c < 3; ++c) {
        // Grey images give their one value to every channel.
        const int k = components >= 3 ? c : 0;
        const double v = p00[k] * (1 - fx) * (1 - fy) + p10[k] * fx * (1 - fy) + p01[k] * (1 - fx) * fy +
                         p11[k] * fx * fy;
        // The four weights add up to 1, so the blend stays in the byte range; adding 0.5 turns the
        // truncation into rounding.
        target[c] = BYTE(Clamp(Trunc(v + 0.5), 0, 255));
      }
    }
  }
  return out;
}

// Starts from a flat field of normals and lets each layer turn the normals it covers, so layers
// accumulate and their order matters. Null means no record, no output name or no memory; a layer
// whose texture fails to load is only left out. The caller owns the image.
RGBImageRec* BuildBumpMap(CBumpMapData* record) {
  if (!record || record->m_strOutputFile.IsEmpty()) return nullptr;
  // The limits are written back into the record, so it afterwards holds the size that was really
  // built.
  record->m_nWidth = Clamp(record->m_nWidth, 4, 512);
  record->m_nHeight = Clamp(record->m_nHeight, 4, 512);
  const int width = record->m_nWidth, height = record->m_nHeight;
  const std::size_t count = std::size_t(width) * height;
  std::vector<double> field;
  std::vector<BYTE> occupancy;
  try {
    field.assign(count * 3, 0.0);
    occupancy.assign(count, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (std::size_t i = 0; i < count; ++i) field[i * 3 + 2] = 1.0;

  for (int index = 0; index < record->GetLayerCount(); ++index) {
    const CBumpMapLayer* layer = record->GetLayerAt(index);
    if (!layer) continue;
    std::unique_ptr<RGBImageRec> layerImage = LoadLayerImage(layer->m_strBaseTexture);
    if (!layerImage) continue;
    double scaleX = layer->m_dScaleX, scaleY = layer->m_dScaleY;
    // Replaces the layer's own scale: a 64-pixel image on a 128-pixel map gets 2.
    if (layer->m_bStretchToFit) {
      scaleX = double(width) / layerImage->m_nWidth;
      scaleY = double(height) / layerImage->m_nHeight;
    }
    const double angle = layer->m_dRotation * 0.017453292519944003;
    if (RGBImageRec* transformed = TransformImage(layerImage.get(), scaleX, scaleY, angle))
      layerImage.reset(transformed);

    // Occupancy belongs to one layer. Without this reset, a mask or the copies of one layer would
    // block the next. Value 1 marks masked pixels and bit 2 those painted by an exclusive copy.
    std::fill(occupancy.begin(), occupancy.end(), BYTE(0));
    if (layer->m_bUseTextureMask && !layer->m_strTextureMask.IsEmpty()) {
      if (std::unique_ptr<RGBImageRec> mask = LoadLayerImage(layer->m_strTextureMask)) {
        const int components = mask->m_nComponents;
        // One component masks above 128; two or more mask above a sum of 200, so (70, 70, 70) with
        // 210 is masked.
        const int threshold = std::min(128 * components, 200);
        // The mask is laid on the map pixel for pixel from its origin, without scaling; map pixels
        // beyond the mask stay open.
        for (int y = 0; y < mask->m_nHeight && y < height; ++y)
          for (int x = 0; x < mask->m_nWidth && x < width; ++x) {
            const BYTE* p = mask->GetPixel(x, y, TRUE);
            int sum = 0;
            for (int c = 0; c < components; ++c) sum += p[c];
            occupancy[std::size_t(y) * width + x] = sum > threshold ? 1 : 0;
          }
      }
    }

    const bool random = layer->m_bRandomGeneration != 0;
    const int copies = random ? layer->m_nCopies : 1;
    for (int copy = 0; copy < copies; ++copy) {
      bool flip = layer->m_bDarkerIsDeeper != 0;
      double gainFactor = layer->m_dGain * 0.5;
      int offsetX = layer->m_nOffsetX, offsetY = layer->m_nOffsetY;
      const RGBImageRec* image = layerImage.get();
      std::unique_ptr<RGBImageRec> copyImage;
      if (random) {
        double sx = 1.0, sy = 1.0, a = 0.0;
        if (layer->m_bRandomScale) {
          sx = Between(layer->m_dRandomScaleMin, layer->m_dRandomScaleMax);
          sy = Between(layer->m_dRandomScaleMin, layer->m_dRandomScaleMax);
        }
        if (layer->m_bRandomRotation) a = PseudoRandom() * 6.28318530718;
        if (layer->m_bRandomGain) gainFactor = Between(layer->m_dRandomGainMin, layer->m_dRandomGainMax) * 0.5;
        // Random scale and rotation come on top of the layer's own, since the source is already
        // transformed. A null result leaves the layer image in use.
        copyImage.reset(TransformImage(layerImage.get(), sx, sy, a));
        if (copyImage) image = copyImage.get();
        const double rx = PseudoRandom();
        // Limits take precedence over wrap. With neither, the range follows the layer image: width
        // 128 and image width 32 give offsets from 0 to 95. An image at least as wide as the map
        // keeps the layer's fixed offset.
        if (layer->m_bHorizontalLimits)
          offsetX = Trunc(layer->m_nHorizontalMin + rx * (layer->m_nHorizontalMax - layer->m_nHorizontalMin));
        else if (layer->m_bHorizontalWrap)
          offsetX = Trunc(rx * width);
        else if (width > layerImage->m_nWidth)
          offsetX = Trunc(rx * (width - layerImage->m_nWidth));
        const double ry = PseudoRandom();
        if (layer->m_bVerticalLimits)
          offsetY = Trunc(layer->m_nVerticalMin + ry * (layer->m_nVerticalMax - layer->m_nVerticalMin));
        else if (layer->m_bVerticalWrap)
          offsetY = Trunc(ry * height);
        else if (height > layerImage->m_nHeight)
          offsetY = Trunc(ry * (height - layerImage->m_nHeight));
        if (layer->m_bRandomDarkerIsDeeper) flip = PseudoRandom() < 0.5;
      }
      const bool exclusive = random && !layer->m_bAllowOverlap;
      const int cw = image->m_nWidth, ch = image->m_nHeight;
      if (exclusive) {
        bool landsOnEarlier = false;
        // A copy is dropped whole, without another try, when one of its corners inside the map
        // meets a masked or painted pixel. Overlaps elsewhere are cut pixel by pixel below.
        for (int corner = 0; corner < 4 && !landsOnEarlier; ++corner) {
          const int x = offsetX + ((corner & 1) ? cw : 0), y = offsetY + ((corner & 2) ? ch : 0);
          if (x >= 0 && x < width && y >= 0 && y < height && occupancy[std::size_t(y) * width + x]) landsOnEarlier = true;
        }
        if (landsOnEarlier) continue;
      }
      const bool keyed = image->m_nComponents >= 3;
      for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
          int X = cx + offsetX, Y = cy + offsetY;
          // The remainder of a negative number is negative in C++, hence the second step: with
          // width 128, -3 becomes 125.
          if (layer->m_bHorizontalWrap) X = ((X % width) + width) % width;
          if (layer->m_bVerticalWrap) Y = ((Y % height) + height) % height;
          if (X < 0 || X >= width || Y < 0 || Y >= height) continue;
          BYTE& occupied = occupancy[std::size_t(Y) * width + X];
          if (occupied) continue;
          const BYTE* p = image->GetPixel(cx, cy, FALSE);
          if (!p) continue;
          if (keyed && IsKeyColour(p)) continue;
          double rotation[12];
          // Here the pixel itself is a normal. Two axes perpendicular to it complete a frame; a
          // pixel pointing straight along z gives the identity and leaves the field unchanged.
          if (layer->m_nMode == 4) {
            double v[3];
            for (int c = 0; c < 3; ++c) v[c] = (p[keyed ? c : 0] - 127.5) * 127.5;
            Normalize3(v);
            const double up[3] = {0, 1, 0};
            double first[3], second[3];
            Cross3(up, v, first);
            Normalize3(first);
            Cross3(v, first, second);
            Normalize3(second);
            for (int c = 0; c < 3; ++c) {
              rotation[c] = first[c];
              rotation[3 + c] = second[c];
              rotation[6 + c] = v[c];
            }
            rotation[9] = rotation[10] = rotation[11] = 0;
          } else {
            bool outside = false;
            const double hL = GetLayerHeight(cx - 1, cy, image, layer->m_nMode, outside);
            const double hR = GetLayerHeight(cx + 1, cy, image, layer->m_nMode, outside);
            const double hD = GetLayerHeight(cx, cy - 1, image, layer->m_nMode, outside);
            const double hU = GetLayerHeight(cx, cy + 1, image, layer->m_nMode, outside);
            // A neighbour in the key colour would look like a steep edge, so pixels next to the
            // transformed image's border are left alone.
            if (outside) continue;
            // The axis lies in the map's plane, perpendicular to the slope. With hL 0.2, hR 0.6
            // and no vertical slope its length is 0.4, and gain 1 turns the normal by 0.4 * 0.5 =
            // 0.2 radians.
            double axis[3] = {hD - hU, hL - hR, 0.0};
            if (flip) {
              axis[0] = -axis[0];
              axis[1] = -axis[1];
            }
            // Has to be taken before the axis is normalised, as the steepness is lost afterwards.
            const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
            Normalize2D(axis[0], axis[1]);
            AxisAngleToMatrix(axis, length * gainFactor, rotation);
          }
          double* n = &field[(std::size_t(Y) * width + X) * 3];
          double turned[3];
          // Turns the normal already there instead of replacing it, so earlier layers and copies
          // still show.
          TransformVector(rotation, n, turned);
          n[0] = turned[0];
          n[1] = turned[1];
          n[2] = turned[2];
          if (exclusive) occupied |= 2;
        }
      }
    }
  }

  BYTE* pixels = new (std::nothrow) BYTE[count * 3];
  if (!pixels) return nullptr;
  auto* out = new RGBImageRec();
  out->m_path = record->m_strOutputFile;
  out->m_nWidth = out->m_nSourceWidth = width;
  out->m_nHeight = out->m_nSourceHeight = height;
  out->m_nComponents = 3;
  out->m_pData = pixels;
  // Components -1, 0 and 1 become 0, 127 and 255. The order is reversed, x going to the third
  // byte, so a flat normal is stored as 255, 127, 127.
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c)
      pixels[i * 3 + 2 - c] = BYTE(Clamp(Trunc((field[i * 3 + c] + 1) * 127.49 + 0.5), 0, 255));
  return out;
}

// Writes the previewed image when there is one, so random layers are saved as they were shown
// instead of being drawn anew. Otherwise it builds the map and passes it to the caller through
// built, who then owns it, even when writing fails; without built it is deleted here.
BOOL WriteBumpMapOutput(CBumpMapData* record, const RGBImageRec* previewed, RGBImageRec** built) {
  if (built) *built = nullptr;
  if (!record) return FALSE;
  if (!record->m_strOutputFile.IsEmpty()) ForceExtension(record->m_strOutputFile, "jpg");
  if (previewed && previewed->m_pData && previewed->m_nComponents == 3)
    return WriteJpegFile(record->m_strOutputFile, previewed->m_pData, previewed->m_nWidth, previewed->m_nHeight)
               ? TRUE
               : FALSE;
  RGBImageRec* image = BuildBumpMap(record);
  if (!image) {
    // Only a failed build clears the name; a failed write leaves it in the record.
    record->m_strOutputFile.Empty();
    return FALSE;
  }
  const bool written = WriteJpegFile(record->m_strOutputFile, image->m_pData, image->m_nWidth, image->m_nHeight);
  if (built)
    *built = image;
  else
    delete image;
  return written ? TRUE : FALSE;
}
