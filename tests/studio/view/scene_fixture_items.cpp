/*
 * Builds a scene under the document's ground group from text items, mostly of the form key=value.
 * The items are read in order: colour, transparency and subdivision change settings held in local
 * variables, and a geometry item uses the settings in force when it is reached. Face sets come
 * from the literal tables below, other solids from primitive nodes, and each is wrapped in an
 * appearance, a shape and a group. Conversion and explosion work on the latest shape, so item
 * order decides the result. The first item that fails ends the run without removing what earlier
 * items added.
 */
#include "scene_fixture_items.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace {

bool Numbers(const std::string& text, std::size_t count, std::vector<double>* out) {
  out->clear();
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    double v = std::strtod(part.c_str(), &end);
    // The empty check is needed because strtod reads an empty part as 0 and stops at its end, so
    // "1,,2" would otherwise pass as three numbers.
    if (part.empty() || *end) return false;
    out->push_back(v);
  }
  return out->size() == count;
}

// A side of 2 gives corners at -1 and 1 in the plane z = 0. Both triangles share the diagonal 0-2
// and run counter-clockwise seen from +z; -1 closes each one.
CFaces* MakeQuad(double side) {
  auto* faces = new CFaces();
  double h = side / 2;
  faces->m_pointCount = 4;
  faces->m_points = new double[12]{-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
  faces->m_coordIndexCount = 8;
  faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 2, 3, -1};
  return faces;
}

// The 20 triangles of the icosahedron whose 12 points are (0, +-1, +-phi)
// and their cyclic permutations, scaled to circumradius r, counter-clockwise
// seen from outside.
CFaces* MakeIcosahedron(double r) {
  // The unscaled points lie sqrt(1 + phi * phi), about 1.902, from the centre. For r = 1, s is
  // about 0.526, so the coordinates become 0, 0.526 and 0.851 in size.
  const double phi = (1 + std::sqrt(5.0)) / 2, s = r / std::sqrt(1 + phi * phi);
  const double p[12][3] = {{-1, phi, 0}, {1, phi, 0}, {-1, -phi, 0}, {1, -phi, 0}, {0, -1, phi}, {0, 1, phi},
                           {0, -1, -phi}, {0, 1, -phi}, {phi, 0, -1}, {phi, 0, 1}, {-phi, 0, -1}, {-phi, 0, 1}};
  const std::int32_t f[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9},  {5, 11, 4},
                                 {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6},  {3, 6, 8},
                                 {3, 8, 9},   {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  auto* faces = new CFaces();
  faces->m_pointCount = 12;
  faces->m_points = new double[36];
  for (int i = 0; i < 12; ++i)
    for (int a = 0; a < 3; ++a) faces->m_points[3 * i + a] = p[i][a] * s;
  // 20 triangles of three indexes and a closing -1 make 80 entries; triangle t starts at 4 * t.
  faces->m_coordIndexCount = 80;
  faces->m_coordIndex = new std::int32_t[80];
  for (int t = 0; t < 20; ++t) {
    for (int k = 0; k < 3; ++k) faces->m_coordIndex[4 * t + k] = f[t][k];
    faces->m_coordIndex[4 * t + 3] = -1;
  }
  return faces;
}

// The cube of side s as six quadrilaterals, counter-clockwise from outside.
CFaces* MakeCube(double side) {
  const double h = side / 2;
  auto* faces = new CFaces();
  faces->m_pointCount = 8;
  // Points 0 to 3 lie at z = -h and 4 to 7 repeat them at z = h, so point i + 4 is opposite point
  // i. Six faces of four indexes and a -1 make 30 entries.
  faces->m_points = new double[24]{-h, -h, -h, h, -h, -h, h, h, -h, -h, h, -h, -h, -h, h, h, -h, h, h, h, h, -h, h, h};
  faces->m_coordIndexCount = 30;
  faces->m_coordIndex = new std::int32_t[30]{0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1,
                                             2, 3, 7, 6, -1, 1, 2, 6, 5, -1, 0, 4, 7, 3, -1};
  return faces;
}

}  // namespace

// The settings and the last shape live for one call only, so a list that starts with "explode"
// fails even if an earlier call added shapes. The error pointer is written unchecked and must not
// be null.
bool AddFixtureItems(CVrmlDoc* doc, const std::vector<std::string>& items, std::string* error) {
  double colour[3] = {0.8, 0.8, 0.8};
  double transparency = 0;
  CMaterial* material = nullptr;
  int subdivisionLevel = 0;
  double subdivisionWeight = 0;
  CShape* lastShape = nullptr;
  CGroup* ground = doc->GetGroundGroup();
  if (!ground) {
    *error = "the new document has no GROUND group";
    return false;
  }
  for (const std::string& item : items) {
    std::size_t eq = item.find('=');
    // Without an equals sign the whole item is the key and the value is empty. A known key with
    // the wrong numbers matches no branch and ends at the "cannot read" error.
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    std::vector<double> v;
    CNode__* geometry = nullptr;
    if (key == "color" && Numbers(value, 3, &v)) {
      for (int i = 0; i < 3; ++i) colour[i] = v[i];
      material = nullptr;
      continue;
    }
    if (key == "transparency" && Numbers(value, 1, &v)) {
      transparency = v[0];
      material = nullptr;
      continue;
    }
    if (key == "sky" && Numbers(value, 7, &v)) {
      auto* background = new CBackG();
      auto rgb = [](double r, double g, double b) {
        // Rounds to the nearest byte: 0.5 becomes 128. Red goes in the lowest byte, as COLORREF
        // expects.
        auto c = [](double x) { return static_cast<unsigned>(x * 255 + 0.5) & 0xFF; };
        return static_cast<COLORREF>(c(r) | (c(g) << 8) | (c(b) << 16));
      };
      background->m_SkyColors.AddTail(new CBackGData(rgb(v[0], v[1], v[2]), 0.0));
      background->m_SkyColors.AddTail(new CBackGData(rgb(v[3], v[4], v[5]), v[6]));
      const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
      new CGroup(identity, ground, background);
      doc->m_pCurrentBackground = background;
      continue;
    }
    // Numbers clears its output first, so the second attempt starts afresh. Leaving out the weight
    // resets it to 0 rather than keeping the earlier one.
    if (key == "subdivide" && (Numbers(value, 1, &v) || Numbers(value, 2, &v))) {
      subdivisionLevel = static_cast<int>(v[0]);
      subdivisionWeight = v.size() > 1 ? v[1] : 0.0;
      continue;
    }
    if (key == "convert" || key == "explode") {
      if (!lastShape) {
        *error = "\"" + key + "\" needs a Shape before it";
        return false;
      }
      // As the commands do: the new Shape registered, then the operation.
      doc->SelectNode(lastShape, true, true, true, true);
      if (key == "convert") {
        if (!doc->ConvertShapeToFaces(lastShape, 0)) {
          *error = "the last Shape gives no face set";
          return false;
        }
      } else {
        CNode__* shape = lastShape;
        // Cleared before the explosion, so a following "convert" or "explode" is refused until
        // another geometry item. After "convert" the shape is kept and can still be exploded.
        lastShape = nullptr;
        if (!doc->ExplodeIntoFaces(shape, 0)) {
          *error = "the last Shape could not be exploded";
          return false;
        }
      }
      continue;
    }
    if (key == "box" && Numbers(value, 3, &v)) {
      geometry = new CBox(v[0], v[1], v[2], nullptr);
    } else if (key == "sphere" && Numbers(value, 1, &v)) {
      geometry = new CSphere(v[0], nullptr);
    } else if (key == "cone" && Numbers(value, 2, &v)) {
      geometry = new CCone(v[0], v[1], nullptr);
    } else if (key == "cylinder" && Numbers(value, 2, &v)) {
      geometry = new CCylinder(v[0], v[1], nullptr);
    } else if (key == "quad" && Numbers(value, 1, &v)) {
      geometry = MakeQuad(v[0]);
    } else if (key == "icosa" && Numbers(value, 1, &v)) {
      geometry = MakeIcosahedron(v[0]);
    } else if (key == "cube" && Numbers(value, 1, &v)) {
      geometry = MakeCube(v[0]);
    } else {
      *error = "cannot read the item \"" + item + "\"";
      return false;
    }
    // Shapes share one material until a colour or transparency item sets it to null; the next
    // geometry then makes a new one, leaving earlier shapes unchanged.
    if (!material) {
      material = doc->AddPaletteMaterial(colour[0], colour[1], colour[2], "fixture", FALSE);
      material->SetFields(nullptr, colour, nullptr, nullptr, nullptr, &transparency, nullptr, nullptr);
    }
    // The kind check makes the cast valid; other geometry ignores the subdivision settings.
    if (geometry->m_nNodeKind == kNodeFaces)
      static_cast<CFaces*>(geometry)->SetSubdivision(subdivisionLevel, subdivisionWeight);
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = material;
    auto* shape = new CShape(geometry, appearance);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, ground, shape);
    lastShape = shape;
  }
  return true;
}
