#include "scene_fixture_items.h"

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
    if (part.empty() || *end) return false;
    out->push_back(v);
  }
  return out->size() == count;
}

CFaces* MakeQuad(double side) {
  auto* faces = new CFaces();
  double h = side / 2;
  faces->m_pointCount = 4;
  faces->m_points = new double[12]{-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
  faces->m_coordIndexCount = 8;
  faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 2, 3, -1};
  return faces;
}

}  // namespace

bool AddFixtureItems(CVrmlDoc* doc, const std::vector<std::string>& items, std::string* error) {
  double colour[3] = {0.8, 0.8, 0.8};
  double transparency = 0;
  CMaterial* material = nullptr;
  CGroup* ground = doc->GetGroundGroup();
  if (!ground) {
    *error = "the new document has no GROUND group";
    return false;
  }
  for (const std::string& item : items) {
    std::size_t eq = item.find('=');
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
    } else {
      *error = "cannot read the item \"" + item + "\"";
      return false;
    }
    if (!material) {
      material = doc->AddPaletteMaterial(colour[0], colour[1], colour[2], "fixture", FALSE);
      material->SetFields(nullptr, colour, nullptr, nullptr, nullptr, &transparency, nullptr, nullptr);
    }
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = material;
    auto* shape = new CShape(geometry, appearance);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    new CGroup(identity, ground, shape);
  }
  return true;
}
