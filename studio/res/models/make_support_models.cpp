// zorv_make_support_models FOLDER: builds the studio's support models with
// the document code and saves each as a world file in the folder: the icon
// models the views draw for viewpoints, lights, inlines, sounds, animations,
// sensors, backgrounds, the dance and environment-map models, the ground
// plane, the three manipulation widgets ("*.ic3"), and the HUD template
// world "the_hud.lzm" (four shapes with touch sensors in a HUD group), and
// the template world of a view's background picture, "ViewDepLayer.tvx".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

CMaterial* PaletteMaterial(CVrmlDoc& doc, const char* name) {
  for (POSITION pos = doc.m_Materials.GetHeadPosition(); pos;) {
    auto* material = static_cast<CMaterial*>(doc.m_Materials.GetNext(pos));
    if (material->m_strDefName == name) return material;
  }
  return doc.m_Materials.IsEmpty() ? nullptr : static_cast<CMaterial*>(doc.m_Materials.GetHead());
}

CGroup* NewTransform(const char* name, const double* translation, const double* rotation = nullptr) {
  auto* group = new CGroup;
  group->m_nSubtype = kGroupTransform;
  if (name) group->m_strDefName = name;
  for (int i = 0; i < 3; ++i) group->m_Translation[i] = translation ? translation[i] : 0.0;
  if (rotation)
    for (int i = 0; i < 4; ++i) group->m_Rotation[i] = rotation[i];
  group->RebuildMatrix();
  return group;
}

// A shape of the geometry in a Transform at the place, added to the parent.
CGroup* AddShape(CGroup* parent, const char* name, const double* at, CNode__* geometry, CMaterial* material,
                 const double* rotation = nullptr) {
  CGroup* part = NewTransform(name, at, rotation);
  auto* shape = new CShape(geometry, new CAppearance(material));
  part->AddChild(shape);
  part->m_pLinkedNode = shape;
  parent->AddChild(part);
  return part;
}

// The dances of the 3-D text: animations "dance0__", "dance1__", ... of the
// dancer, each one cycle of keys about the dancer's rest place, which the
// text wizard copies onto a letter or a whole line.
void AddDances(CGroup* model, CGroup* dancer) {
  const double pi = std::acos(-1.0);
  struct Key {
    double time, translation[3], rotation[4], scale[3];
  };
  const std::vector<std::vector<Key>> dances = {
      // Hop: up and back down.
      {{0, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}},
       {0.5, {0, 0.25, 0}, {0, 0, 1, 0}, {1, 1, 1}},
       {1, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}}},
      // Spin: a whole turn about the vertical.
      {{0, {0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1}},
       {0.25, {0, 0, 0}, {0, 1, 0, pi / 2}, {1, 1, 1}},
       {0.5, {0, 0, 0}, {0, 1, 0, pi}, {1, 1, 1}},
       {0.75, {0, 0, 0}, {0, 1, 0, 1.5 * pi}, {1, 1, 1}},
       {1, {0, 0, 0}, {0, 1, 0, 2 * pi}, {1, 1, 1}}},
      // Pulse: swell and shrink back.
      {{0, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}},
       {0.5, {0, 0, 0}, {0, 0, 1, 0}, {1.3, 1.3, 1.3}},
       {1, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}}},
      // Sway: rock left and right.
      {{0, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}},
       {0.25, {0, 0, 0}, {0, 0, 1, 0.3}, {1, 1, 1}},
       {0.75, {0, 0, 0}, {0, 0, 1, -0.3}, {1, 1, 1}},
       {1, {0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1}}},
  };
  for (size_t n = 0; n < dances.size(); ++n) {
    auto* animation = new CTProc;
    animation->m_strDefName = ("dance" + std::to_string(n) + "__").c_str();
    auto* record = new CNodeKeyData;
    record->m_pNode = dancer;
    for (const Key& k : dances[n]) {
      auto* key = new CKeyData;
      key->m_dTime = k.time;
      key->SetTransform(k.translation, k.rotation, k.scale);
      record->m_Keys.AddTail(key);
    }
    animation->m_NodeKeys.AddTail(record);
    animation->SetCycleInterval(1.0);
    animation->SetLoop(1);
    animation->AttachToParent(model);
  }
}

// One model: its file name and what builds it into the model group.
struct Model {
  const char* file;
  std::function<void(CVrmlDoc&, CGroup*)> build;
};

bool SaveModel(const std::string& folder, const Model& model) {
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  auto* group = new CGroup;
  group->m_strDefName = "Model";
  model.build(*doc, group);
  doc->GetGroundGroup()->AddChild(group);
  const std::string path = folder + "/" + model.file;
  const bool saved = doc->OnSaveDocument(path.c_str());
  delete doc;
  if (!saved) std::fprintf(stderr, "zorv_make_support_models: could not write %s\n", path.c_str());
  return saved;
}

// An arrow along the axis (0 x, 1 y, 2 z): a shaft and a cone tip.
void AddArrow(CVrmlDoc& doc, CGroup* group, int axis, const char* colour) {
  static const char* const kNames[3][2] = {{"ShaftX", "TipX"}, {"ShaftY", "TipY"}, {"ShaftZ", "TipZ"}};
  const double quarter = std::acos(-1.0) / 2;
  const double rotations[3][4] = {{0, 0, 1, -quarter}, {0, 1, 0, 0}, {1, 0, 0, quarter}};
  double shaft[3] = {0, 0, 0}, tip[3] = {0, 0, 0};
  shaft[axis] = 0.5;
  tip[axis] = 1.1;
  AddShape(group, kNames[axis][0], shaft, new CCylinder(0.03, 1.0, nullptr), PaletteMaterial(doc, colour),
           rotations[axis]);
  AddShape(group, kNames[axis][1], tip, new CCone(0.08, 0.2, nullptr), PaletteMaterial(doc, colour), rotations[axis]);
}

const char* const kAxisColours[3] = {"Red", "Green", "Blue"};

// One part of a widget: a plain group named NAME plus the axis letter, in a
// Transform of its own (the studio's child form), added to the widget.
CGroup* AddPart(CGroup* widget, const char* name, int axis) {
  auto* part = new CGroup;
  part->m_strDefName = CString(name) + (axis == 0 ? "X" : axis == 1 ? "Y" : "Z");
  CGroup* place = NewTransform(nullptr, nullptr);
  place->AddChild(part);
  place->m_pLinkedNode = part;
  widget->AddChild(place);
  return part;
}

// The drag marker "Dyn": a Transform, hidden until a part is dragged.
CGroup* AddDyn(CGroup* widget) {
  CGroup* dyn = NewTransform("Dyn", nullptr);
  dyn->m_nFlags |= kNodeFlagHidden;
  widget->AddChild(dyn);
  return dyn;
}

// A ring of radius 1 about y: a revolution of a small square at x = 1.
void SetRingProfile(CRevolution* revolution, double half) {
  const double xs[4] = {1 - half, 1 + half, 1 + half, 1 - half}, ys[4] = {-half, -half, half, half};
  C2DPointsRecord square{xs, ys, 4};
  revolution->GetProfile()->SetCrossSection(&square);
}

CRevolution* Ring(double half) {
  auto* ring = new CRevolution(0.0, 6.28318530718, nullptr);
  SetRingProfile(ring, half);
  return ring;
}

// The template of a view's background picture: a Layer2D group as the
// scene's top group (the root's first child), holding a Transform with one Shape, a unit square
// facing the viewer with texture coordinates 0..1, whose Appearance has one
// ImageTexture. The view names the picture and sizes the layer; the layer
// scales the square to its size in pixels.
bool SaveBackgroundLayer(const std::string& folder) {
  auto* doc = new CVrmlDoc;
  doc->OnNewDocument();
  auto* layer = new CGroup;
  layer->m_nSubtype = kGroupLayer2D;
  layer->m_strDefName = "ViewBackground";
  auto* square = new CFaces;
  const double points[12] = {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0};
  const double uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::int32_t index[5] = {0, 1, 2, 3, -1};
  square->m_pointCount = 4;
  square->m_points = new double[12];
  std::copy(points, points + 12, square->m_points);
  square->m_coordIndexCount = 5;
  square->m_coordIndex = new std::int32_t[5];
  std::copy(index, index + 5, square->m_coordIndex);
  square->m_texCoordCount = 4;
  square->m_texCoords = new double[8];
  std::copy(uv, uv + 8, square->m_texCoords);
  square->m_texCoordIndexCount = 5;
  square->m_texCoordIndex = new std::int32_t[5];
  std::copy(index, index + 5, square->m_texCoordIndex);
  square->SetSolid(0);
  const double origin[3] = {0, 0, 0};
  CGroup* place = AddShape(layer, "BackgroundPicture", origin, square, PaletteMaterial(*doc, "White"));
  auto* shape = static_cast<CShape*>(place->m_pLinkedNode);
  shape->m_pAppearance->m_Textures.AddTail(new CImageTexture);
  // The layer takes the place of the scene's top group: the root carries it
  // as its first and only child.
  CGroup* root = doc->m_pRootGroup;
  while (!root->m_Children.IsEmpty()) delete root->m_Children.RemoveHead();
  root->m_Children.AddHead(layer);
  layer->SetParent(root);
  root->m_pLinkedNode = layer;
  doc->m_pWorkingGroup = nullptr;
  doc->m_pCurrentNode = nullptr;
  const std::string path = folder + "/ViewDepLayer.tvx";
  const bool saved = doc->OnSaveDocument(path.c_str());
  delete doc;
  if (!saved) std::fprintf(stderr, "zorv_make_support_models: could not write %s\n", path.c_str());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorv_make_support_models FOLDER\n");
    return 2;
  }
  // The models are being made: the studio's report of missing ones is no
  // concern of this tool.
  AfxSetMessageBoxHandler([](LPCTSTR, UINT type, UINT) { return AfxDefaultMessageBoxAnswer(type); });
  CStudioApp app;
  app.m_bBatch = 1;
  const std::string folder = argv[1];
  const double origin[3] = {0, 0, 0};
  auto box = [](double x, double y, double z) { return new CBox(x, y, z, nullptr); };
  auto sphere = [](double r) { return new CSphere(r, nullptr); };

  const Model models[] = {
      {"viewp.ic3", [&](CVrmlDoc& d, CGroup* g) {
         AddShape(g, "Camera", origin, box(0.3, 0.2, 0.4), PaletteMaterial(d, "Shiny_Black"));
         const double lens[3] = {0, 0, -0.25};
         const double face[4] = {1, 0, 0, std::acos(-1.0) / 2};
         AddShape(g, "Lens", lens, new CCone(0.1, 0.15, nullptr), PaletteMaterial(d, "Shiny_White"), face);
       }},
      {"pntlight.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Bulb", origin, sphere(0.15), PaletteMaterial(d, "Shiny_Yellow")); }},
      {"dirlight.ic3", [&](CVrmlDoc& d, CGroup* g) { AddArrow(d, g, 2, "Shiny_Yellow"); }},
      {"spotlight.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Spot", origin, new CCone(0.15, 0.3, nullptr), PaletteMaterial(d, "Shiny_Yellow")); }},
      {"inline.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "InlineBox", origin, box(0.3, 0.3, 0.3), PaletteMaterial(d, "Cyan")); }},
      {"sound.ic3", [&](CVrmlDoc& d, CGroup* g) {
         AddShape(g, "Speaker", origin, new CCone(0.15, 0.25, nullptr), PaletteMaterial(d, "Shiny_Purple"));
       }},
      {"animation.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Clock", origin, new CCylinder(0.15, 0.05, nullptr), PaletteMaterial(d, "Shiny_Green")); }},
      {"touchsen.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Touch", origin, box(0.2, 0.2, 0.05), PaletteMaterial(d, "Shiny_Red")); }},
      {"proxsen.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Proximity", origin, box(0.3, 0.3, 0.3), PaletteMaterial(d, "Shiny_Green")); }},
      {"vissen.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Visibility", origin, sphere(0.15), PaletteMaterial(d, "Shiny_Cyan")); }},
      {"backg.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Sky", origin, sphere(0.2), PaletteMaterial(d, "Shiny_Blue")); }},
      {"dance.ic3", [&](CVrmlDoc& d, CGroup* g) {
         CGroup* dancer = AddShape(g, "Dancer", origin, box(0.1, 0.3, 0.1), PaletteMaterial(d, "Rust"));
         AddDances(g, dancer);
       }},
      {"sphereEnvMap.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "EnvSphere", origin, sphere(1.0), PaletteMaterial(d, "Shiny_White")); }},
      {"plane.ic3", [&](CVrmlDoc& d, CGroup* g) { AddShape(g, "Plane", origin, box(2.0, 0.01, 2.0), PaletteMaterial(d, "White")); }},
      // The widgets: each part (an arrow, a ring or a box handle per axis)
      // is a group whose DEF name tells the part by its first letter ('r'
      // rotate, 's' scale, else translate) and the axis by its last; "Dyn"
      // is the marker shown while a part is dragged.
      {"widget_tran.ic3", [&](CVrmlDoc& d, CGroup* g) {
         for (int axis = 0; axis < 3; ++axis) AddArrow(d, AddPart(g, "move", axis), axis, kAxisColours[axis]);
         // The line of the drag, modelled along y.
         CGroup* dyn = AddDyn(g);
         AddShape(dyn, "Line", origin, new CCylinder(0.01, 40.0, nullptr), PaletteMaterial(d, "Shiny_Yellow"));
       }},
      {"widget_rot.ic3", [&](CVrmlDoc& d, CGroup* g) {
         const double quarter = std::acos(-1.0) / 2;
         // A revolution turns about y: each ring is turned onto its axis.
         const double turns[3][4] = {{0, 0, 1, -quarter}, {0, 1, 0, 0}, {1, 0, 0, quarter}};
         for (int axis = 0; axis < 3; ++axis)
           AddShape(AddPart(g, "ring", axis), "Ring", origin, Ring(0.02), PaletteMaterial(d, kAxisColours[axis]),
                    turns[axis]);
         // Modelled about z: the arc turned so far and a ball at its end.
         CGroup* dyn = AddDyn(g);
         auto* arc = new CRevolution(0.0, 0.0, nullptr);
         SetRingProfile(arc, 0.04);
         AddShape(dyn, "Rev", origin, arc, PaletteMaterial(d, "Shiny_Yellow"), turns[2]);
         CGroup* head = NewTransform("Head", origin);
         const double end[3] = {1, 0, 0};
         AddShape(head, "Ball", end, new CSphere(0.06, nullptr), PaletteMaterial(d, "Shiny_Yellow"));
         dyn->AddChild(head);
       }},
      {"widget_scale.ic3", [&](CVrmlDoc& d, CGroup* g) {
         const double quarter = std::acos(-1.0) / 2;
         const double rotations[3][4] = {{0, 0, 1, -quarter}, {0, 1, 0, 0}, {1, 0, 0, quarter}};
         for (int axis = 0; axis < 3; ++axis) {
           CGroup* part = AddPart(g, "scale", axis);
           double shaft[3] = {0, 0, 0}, handle[3] = {0, 0, 0};
           shaft[axis] = 0.75;
           handle[axis] = 1.5;
           AddShape(part, "Stem", shaft, new CCylinder(0.02, 1.5, nullptr), PaletteMaterial(d, kAxisColours[axis]),
                    rotations[axis]);
           AddShape(part, "Handle", handle, box(0.12, 0.12, 0.12), PaletteMaterial(d, kAxisColours[axis]));
         }
         // Modelled along y: the stretched part of the arm and its box.
         CGroup* dyn = AddDyn(g);
         const double at[3] = {0, 1.5, 0};
         auto* extrusion = new CExtrusion;
         const double xs[4] = {-0.03, 0.03, 0.03, -0.03}, ys[4] = {-0.03, -0.03, 0.03, 0.03};
         C2DPointsRecord square{xs, ys, 4};
         extrusion->GetCrossSection()->SetCrossSection(&square);
         extrusion->m_depth = 0.001;
         AddShape(dyn, "Shaft", at, extrusion, PaletteMaterial(d, "Shiny_Yellow"));
         AddShape(dyn, "Head", at, box(0.14, 0.14, 0.14), PaletteMaterial(d, "Shiny_Yellow"));
       }},
      // The HUD: four shapes, each with a touch sensor beside it, in one group.
      {"the_hud.lzm", [&](CVrmlDoc& d, CGroup* g) {
         g->m_strDefName = "HUD";
         static const char* const kColours[4] = {"Shiny_Red", "Shiny_Green", "Shiny_Blue", "Shiny_Yellow"};
         static const char* const kNames[4] = {"HUD_Button1", "HUD_Button2", "HUD_Button3", "HUD_Button4"};
         static const char* const kSensors[4] = {"HUD_Touch1", "HUD_Touch2", "HUD_Touch3", "HUD_Touch4"};
         for (int i = 0; i < 4; ++i) {
           const double at[3] = {-0.3 + 0.2 * i, -0.25, -1.0};
           CGroup* place = NewTransform(nullptr, at);
           auto* button = new CGroup;
           place->AddChild(button);
           place->m_pLinkedNode = button;
           AddShape(button, kNames[i], origin, box(0.05, 0.05, 0.01), PaletteMaterial(d, kColours[i]));
           auto* sensor = new CSensor;
           sensor->m_strDefName = kSensors[i];
           CGroup* sensorPlace = NewTransform(nullptr, origin);
           sensorPlace->AddChild(sensor);
           sensorPlace->m_pLinkedNode = sensor;
           button->AddChild(sensorPlace);
           g->AddChild(place);
         }
       }},
  };
  int failed = 0;
  for (const Model& model : models)
    if (!SaveModel(folder, model)) ++failed;
  if (!SaveBackgroundLayer(folder)) ++failed;
  // The factory layout: four views split in the middle, GUI windows shown,
  // no view set-ups (each view keeps its own).
  {
    CVrmlDoc doc;
    CLayoutData original;
    if (!doc.SaveLayoutFile((folder + "/originalDefaultLayout2.lyo").c_str(), &original)) {
      std::fprintf(stderr, "cannot write %s/originalDefaultLayout2.lyo\n", folder.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
