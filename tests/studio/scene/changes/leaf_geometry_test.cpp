/*
 * Exercises the setters, change marks, copies and attribute exchange of shapes, geometries and
 * other leaf nodes on real node classes. RealShape builds a small tree, and its ClearMarks wipes
 * the marks left by building it, so whatever is set afterwards comes from the call under test. A
 * setter's answer, the stored value, the modified mark and the redraw bits are checked separately
 * because they follow different rules. The exchange tests pass typed field objects in or out of a
 * node by attribute name and check which kinds and widths are accepted.
 */
#include <gtest/gtest.h>

#include <memory>

#include "change_fixtures.h"
#include "studio/scene/appearance.h"
#include "studio/scene/attribute_exchange.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Direction of an exchange: a read fills the field object from the node, and a set stores the
// field object's value in the node.
constexpr int kGeoRead = 0, kGeoSet = 1;

// root > carrier Transform > Shape(geometry, Appearance(material, texture)).
struct RealShape {
  CGroup root;
  CMaterial material;
  CShape* shape;
  CGroup* carrier;
  explicit RealShape(CNode__* geometry) {
    // The appearance only gets the address of the material member, which is how one material can
    // serve several shapes.
    auto* appearance = new CAppearance(&material);
    shape = new CShape(geometry, appearance);
    carrier = new CGroup(kIdentity, &root, shape);
  }
  CAppearance* appearance() { return shape->m_pAppearance; }
  // The application object outlives a single test, so its flag and table are cleared too; entries
  // left by an earlier test would otherwise be counted here.
  void ClearMarks() {
    for (CNode__* n : {static_cast<CNode__*>(&root), static_cast<CNode__*>(carrier), static_cast<CNode__*>(shape),
                       static_cast<CNode__*>(appearance()), static_cast<CNode__*>(&material)})
      n->m_bModified = 0;
    shape->m_nRedrawBits = 0;
    TestApp().m_bAppearanceChanged = 0;
    TestApp().m_changedAppearances.RemoveAll();
  }
};

TEST(GeometrySetters, SphereRadiusFollowsTheToleranceAndAlwaysStores) {
  // All cases start from a radius of 1. Without a redo step, a difference of 0.00000005 is no
  // change and 0.001 is one. With a redo step the limit is wider: 0.015 passes unreported and 0.03
  // does not.
  struct Case {
    int redo;
    double to;
    int changed;
  } cases[] = {{0, 1.00000005, 0}, {0, 1.001, 1}, {1, 1.015, 0}, {1, 1.03, 1}};
  for (const Case& c : cases) {
    RedoAvailable redo(c.redo);
    auto* sphere = new CSphere;
    RealShape s(sphere);
    s.ClearMarks();
    EXPECT_EQ(sphere->SetRadius(c.to), c.changed) << c.to;
    EXPECT_DOUBLE_EQ(sphere->m_radius, c.to);
    // The shape is marked only for a reported change, but the redraw bits follow the stored
    // number. Going to 1.015 with a redo step answers 0 and leaves the shape unmodified, yet it
    // must be drawn again.
    EXPECT_EQ(s.shape->m_bModified, c.changed);
    // The display threshold is 1e-7 whatever the tolerance.
    EXPECT_EQ((s.shape->m_nRedrawBits & 5) == 5, c.to - 1.0 > 1e-7) << c.to;
  }
}

TEST(GeometrySetters, PositiveSizesAndSubdivisionClamps) {
  // The sign is dropped first and then a floor of 1e-4 applies: -3 becomes 3, while 0 and 1e-9
  // both become 1e-4, so a size never reaches zero.
  for (auto [given, stored] : {std::pair{-3.0, 3.0}, {0.0, 1e-4}, {1e-9, 1e-4}}) {
    CSphere sphere;
    sphere.SetRadius(given);
    EXPECT_DOUBLE_EQ(sphere.m_radius, stored);
    CBox box;
    box.SetSize(given, 1, 1);
    EXPECT_DOUBLE_EQ(box.m_size[0], stored);
    CCylinder cylinder;
    cylinder.SetHeightRadius(given, given);
    EXPECT_DOUBLE_EQ(cylinder.m_height, stored);
    EXPECT_DOUBLE_EQ(cylinder.m_radius, stored);
  }
  CSphere sphere;
  // The answer counts the fields that changed after limiting. Here 200 is cut to 124 for latitude
  // and to 60 for longitude, which makes two.
  EXPECT_EQ(sphere.SetSubdivisions(200, 200), 2);
  EXPECT_EQ(sphere.m_latitudeSides, 124);
  EXPECT_EQ(sphere.m_longitudeSides, 60);
  // Latitude 3 is raised to its minimum of 4 and differs from 124, but longitude ends at the 60
  // already stored, so only one change is counted.
  EXPECT_EQ(sphere.SetSubdivisions(3, 61), 1);  // 61 is limited to 60 again
  EXPECT_EQ(sphere.m_latitudeSides, 4);
  EXPECT_EQ(sphere.m_longitudeSides, 60);
  CKnotData knots;
  knots.SetTessellation(5000);
  EXPECT_EQ(knots.m_tessellation, 3000);
  // The limit is symmetric and keeps the sign: -7000 becomes -3000, not 3000.
  knots.SetTessellation(-7000);
  EXPECT_EQ(knots.m_tessellation, -3000);
}

TEST(LeafSetters, ViewpointFieldOfViewOutsideTheRangeBecomesTheDefault) {
  CViewPoint viewpoint;
  // Moved away from the default first; otherwise the fallback to 0.785398 could not be told from a
  // value that was never touched.
  viewpoint.m_dFieldOfView = 1.0;
  // 3.2 lies above the bound and is replaced by the default, not cut down to the bound. The later
  // calls repeat the name and the second argument, so they count the field of view alone.
  EXPECT_EQ(viewpoint.SetFields("Front", 0, 3.2), 3);
  EXPECT_DOUBLE_EQ(viewpoint.m_dFieldOfView, 0.785398);
  EXPECT_EQ(viewpoint.SetFields("Front", 0, 3.1415925), 1);  // just below the bound is kept
  EXPECT_DOUBLE_EQ(viewpoint.m_dFieldOfView, 3.1415925);
  EXPECT_EQ(viewpoint.SetFields("Front", 0, 3.1415926), 1);  // above 3.14159255359
  EXPECT_DOUBLE_EQ(viewpoint.m_dFieldOfView, 0.785398);
}

TEST(LeafSetters, BackgroundColourEntries) {
  // A new background may already have entries. The lists hold plain pointers, so an entry taken
  // out must also be deleted by hand.
  CBackG background;
  while (!background.m_SkyColors.IsEmpty()) delete background.m_SkyColors.RemoveHead();
  while (!background.m_GroundColors.IsEmpty()) delete background.m_GroundColors.RemoveHead();
  // Inserting into an empty list creates a green entry at about 10 degrees, with no neighbours to
  // derive a value from.
  EXPECT_EQ(background.InsertGroundColor(0), 0);
  EXPECT_EQ(background.GetGroundColor(0), 0x00FF00u);
  EXPECT_DOUBLE_EQ(background.GetGroundAngle(0), 0.17453292519944003);
  // The angles become 0, 0.5 and 1.0, the starting point for the numbers below.
  for (int i = 0; i < 3; ++i) background.m_SkyColors.AddTail(new CBackGData(0x102030, 0.5 * i));
  // The colour changes and is reported, but the first entry's angle stays at 0 although 1.0 was
  // asked for.
  EXPECT_EQ(background.SetSkyColor(0, 0x112233, 1.0), 1);
  EXPECT_DOUBLE_EQ(background.GetSkyAngle(0), 0);
  // An angle of 4.0 is more than half a turn and is limited to 3.14159265359.
  background.SetSkyColor(2, 0x112233, 4.0);
  EXPECT_DOUBLE_EQ(background.GetSkyAngle(2), 3.14159265359);
  EXPECT_EQ(background.SetSkyColor(3, 0, 0), 0);  // outside the list
  // Unlike the write above, which is dropped, a read outside the list still yields the colour of
  // an entry.
  EXPECT_EQ(background.GetSkyColor(-1), 0x112233u);
  background.InsertSkyColor(0);  // between entries 0 and 1
  // The new angle is halfway between its neighbours: (0 + 0.5) / 2 = 0.25.
  EXPECT_DOUBLE_EQ(background.GetSkyAngle(1), 0.25);
  background.DeleteGroundColor(0);  // the only entry stays
  EXPECT_EQ(background.m_GroundColors.GetCount(), 1);
}

TEST(LeafSetters, TextureFlagsDoNotNotifyAndALastTextureStays) {
  RealShape s(new CBox);  // a new appearance has one texture layer
  ASSERT_EQ(s.appearance()->m_Textures.GetCount(), 1);
  auto* texture = static_cast<CImageTexture*>(s.appearance()->m_Textures.GetHead());
  s.ClearMarks();
  // ClearMarks does not cover the texture, so its own mark is cleared here.
  texture->m_bModified = 0;
  // The answer of 1 is the only sign of this change; code that watches the modified marks does not
  // see it.
  EXPECT_EQ(texture->SetFlag(false, kTextureRepeatS), 1);
  EXPECT_EQ(texture->m_bModified, 0);
  EXPECT_EQ(s.shape->m_bModified, 0);
  EXPECT_FALSE(s.appearance()->RemoveTexture(0));
  // With a second layer present removal is allowed again. Index 7 then takes the last layer, which
  // is the duplicate, and the original stays at the head.
  EXPECT_EQ(s.appearance()->DuplicateTexture(0, false), 1);
  EXPECT_TRUE(s.appearance()->RemoveTexture(7));  // out of range: the last one
  EXPECT_EQ(s.appearance()->m_Textures.GetHead(), texture);
}

TEST(LeafChanges, TextureChangeEntersTheAppearanceMaterialChangeStaysPut) {
  RealShape s(new CBox);
  auto* texture = static_cast<CImageTexture*>(s.appearance()->m_Textures.GetHead());
  s.ClearMarks();
  EXPECT_EQ(texture->SetUrl("sky.jpg", "", 0), 1);
  EXPECT_TRUE(TestApp().m_changedAppearances.GetCount() == 1);
  EXPECT_EQ(s.shape->m_bModified, 1);

  s.ClearMarks();
  // The link is set explicitly to show that a material's change stops at the material even with an
  // appearance directly above it.
  s.material.SetParent(s.appearance());
  const double red[3] = {1, 0, 0};
  EXPECT_EQ(s.material.SetFields(nullptr, red, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(s.material.m_bModified, 1);
  EXPECT_EQ(s.shape->m_bModified, 0);
  EXPECT_EQ(TestApp().m_changedAppearances.GetCount(), 0);
}

TEST(LeafChanges, OwningShapeMarksItsGeometryCaches) {
  auto* faces = new CFaces;
  RealShape s(faces);
  s.ClearMarks();
  faces->m_meshStale = 0;
  EXPECT_EQ(faces->SetSolid(0), 1);
  EXPECT_EQ(s.shape->m_nRedrawBits & 5, 5);
  EXPECT_EQ(faces->m_meshStale, 1);
  EXPECT_EQ(faces->m_bProtoChanged, 1);

  auto* sweep = new CSweep;
  RealShape swept(sweep);
  sweep->m_nurbsStale = 0;
  // The vertebra is joined to the sweep by its parent pointer alone, which is enough: moving it
  // climbs to the sweep and marks the surface stale.
  CGroup vertebra;
  vertebra.m_nSubtype = kGroupVertebra;
  vertebra.SetParent(sweep);
  const double move[3] = {0, 1, 0};
  EXPECT_EQ(vertebra.SetNodeTransform(move, nullptr, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(sweep->m_nurbsStale, 1);
  // The vertebra lives on the stack with a hand-set parent, so the link is undone before the two
  // objects are destroyed.
  vertebra.SetParent(nullptr);
}

TEST(LeafCopies, ShapeCopiesItsPartsAndSharesThePaletteMaterial) {
  RealShape s(new CSphere);
  // Neither a material nor an appearance can be cloned alone; CloneNode answers null, and an
  // appearance is copied only as part of its shape.
  EXPECT_EQ(CloneNode(&s.material, nullptr, 0), nullptr);
  EXPECT_EQ(CloneNode(s.appearance(), nullptr, 0), nullptr);
  std::unique_ptr<CNode__> copy(CloneNode(s.shape, nullptr, 0));
  auto* shape = static_cast<CShape*>(copy.get());
  ASSERT_NE(shape->m_pAppearance, nullptr);
  EXPECT_NE(shape->m_pAppearance, s.appearance());
  // Only the pointer is copied, so a later edit of the material shows in both shapes.
  EXPECT_EQ(shape->m_pAppearance->m_pMaterial, &s.material);
  EXPECT_EQ(shape->m_pAppearance->GetParent(), shape);
  ASSERT_NE(shape->m_pGeometry, nullptr);
  EXPECT_EQ(shape->m_pGeometry->m_nNodeKind, kNodeSphere);
  EXPECT_EQ(shape->m_pGeometry->GetParent(), shape);

  // Missing parts stay missing: the clone gets null pointers, not default parts.
  CShape bare;
  std::unique_ptr<CNode__> bareCopy(CloneNode(&bare, nullptr, 0));
  EXPECT_EQ(static_cast<CShape*>(bareCopy.get())->m_pGeometry, nullptr);
  EXPECT_EQ(static_cast<CShape*>(bareCopy.get())->m_pAppearance, nullptr);
}

TEST(LeafExchange, KindsWidthsAndSingleTexts) {
  CLight light;
  // Four numbers do not fit a three-part colour, so the set is refused as a whole and the light
  // keeps its old value.
  CVectorField wide("SFColor", "color", 4);
  wide.m_Values.SetSize(4);
  EXPECT_FALSE(light.SetFieldFromAttribute(nullptr, "color", &wide, kGeoSet));
  EXPECT_DOUBLE_EQ(light.m_Color[0], 1);

  CSound sound;
  sound.m_strUrl = "a.wav";
  // An empty list is accepted but does not erase the stored text. In the other direction, a sound
  // without a url reads as a list of one empty string, not as an empty list.
  CStringArrayField urls("MFString", "url");
  EXPECT_TRUE(sound.SetFieldFromAttribute(nullptr, "url", &urls, kGeoSet));
  EXPECT_STREQ(sound.m_strUrl.GetString(), "a.wav");
  CSound silent;
  EXPECT_TRUE(silent.SetFieldFromAttribute(nullptr, "url", &urls, kGeoRead));
  ASSERT_EQ(urls.m_Values.GetSize(), 1);
  EXPECT_TRUE(urls.m_Values[0].IsEmpty());

  CFog fog;
  CStringField type("SFString", "fogType");
  // The order matters: the first text moves the type to 1, so the 0 after LINEAR shows a real
  // write and that case is ignored.
  for (auto [text, expected] : {std::pair{"exponential", 1}, {"LINEAR", 0}, {"", 0}}) {
    type.m_strValue = text;
    EXPECT_TRUE(fog.SetFieldFromAttribute(nullptr, "fogType", &type, kGeoSet));
    EXPECT_EQ(fog.m_nFogType, expected) << text;
  }

  // This viewpoint has no parent node. A position of the right kind and width is still refused, so
  // a caller has to look at the answer.
  CViewPoint loose;
  CVectorField position("SFVec3f", "position", 3);
  position.m_Values.SetSize(3);
  EXPECT_FALSE(loose.SetFieldFromAttribute(nullptr, "position", &position, kGeoSet));
}

TEST(GeometryExchange, PartsArraysAndTextKeywords) {
  CCone cone;
  cone.m_parts = kGeoPartSide | kGeoPartBottom;
  // The field is created without a value and acts as false: it clears the side bit and leaves the
  // bottom bit set.
  CBoolField off("SFBool", "side");
  EXPECT_TRUE(cone.SetFieldFromAttribute(nullptr, "side", &off, kGeoSet));
  EXPECT_EQ(cone.m_parts, kGeoPartBottom);

  CFaces faces;
  // The mesh refuses points under its own name, although it stores them; the embedded coordinate
  // node is the one bound to that array.
  CVectorArrayField points("MFVec3f", "point", 3);
  points.m_Values.SetSize(6);
  EXPECT_FALSE(faces.SetFieldFromAttribute(nullptr, "point", &points, kGeoSet));

  CText text;
  CStringArrayField justify("MFString", "justify");
  // The two words are read by position: MIDDLE sets the major value to 1 and FIRST the minor value
  // to 3.
  justify.m_Values.Add(CString("MIDDLE"));
  justify.m_Values.Add(CString("FIRST"));
  EXPECT_TRUE(text.SetFieldFromAttribute(nullptr, "justify", &justify, kGeoSet));
  EXPECT_EQ(text.m_justifyMajor, 1);
  EXPECT_EQ(text.m_justifyMinor, 3);
  justify.m_Values.RemoveAll();
  // An unknown word is not an error: the call succeeds and the major value becomes 0, while the
  // minor value is 3 with no second word given.
  justify.m_Values.Add(CString("SIDEWAYS"));
  EXPECT_TRUE(text.SetFieldFromAttribute(nullptr, "justify", &justify, kGeoSet));
  EXPECT_EQ(text.m_justifyMajor, 0);
  EXPECT_EQ(text.m_justifyMinor, 3);
}

TEST(GroupExchange, ChildrenOfATransformFromShapes) {
  CShape first, second;
  CNodeArrayField nodes("MFNode", "children");
  nodes.m_Nodes.Add(&first);
  CGroup root;
  // The Transform starts out carrying a sensor, which the set must replace.
  auto* transform = new CGroup(kIdentity, &root, new CSensor);
  EXPECT_TRUE(transform->SetFieldFromAttribute(nullptr, "children", &nodes, kGeoSet));
  ASSERT_NE(transform->m_pLinkedNode, nullptr);
  EXPECT_EQ(transform->m_pLinkedNode->m_nNodeKind, kNodeShape);
  // The Transform receives a clone, so the caller keeps its own shape, here one on the stack.
  EXPECT_NE(transform->m_pLinkedNode, &first);

  // A Transform links to one node only, so two children are wrapped in a plain group. The count of
  // 2 also shows that the earlier child was replaced; appending would give 3.
  nodes.m_Nodes.Add(&second);
  EXPECT_TRUE(transform->SetFieldFromAttribute(nullptr, "children", &nodes, kGeoSet));
  CGroup* holder = transform->m_pLinkedNode->AsGroup();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_nSubtype, kGroupPlain);
  ASSERT_EQ(holder->m_Children.GetCount(), 2);
  EXPECT_EQ(static_cast<CNode__*>(holder->m_Children.GetHead())->m_nNodeKind, kNodeShape);
  // The shapes are stack objects, so the field lets go of them before it is destroyed.
  nodes.m_Nodes.RemoveAll();
}

}  // namespace
