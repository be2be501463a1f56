// The XML readers of the Extrusion, the Text with its font styles, the NURBS
// patch, the cube-map and movie textures, and the defaults the readers give
// absent attributes (elements read without the DTD, so that no attribute
// default of it stands in), with the grouping and light settings that the
// classic encoding names otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/nurbs_text.h"
#include "studio/shell/studio_app.h"

namespace xml_geometry_test {

namespace fs = std::filesystem;

// One element parsed on its own, without a DTD.
struct Element {
  IXMLDOMDocument *document = nullptr;
  IXMLDOMNode *element = nullptr;
  explicit Element(const std::string &text) {
    CreateXMLDOMDocument(&document);
    VARIANT_BOOL ok = VARIANT_FALSE;
    document->loadXML(text.data(), text.size(), &ok);
    document->get_documentElement(&element);
  }
  ~Element() {
    SafeRelease(element);
    SafeRelease(document);
  }
};

class XmlGeometryReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_installDir = ZORV_STAGE_DIR "/";
    document_.OnNewDocument();
    old_ = AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  }
  void TearDown() override { AfxSetMessageBoxHandler(old_); }
  // The node the element makes, read as a child of the scene.
  std::unique_ptr<CNode__> Read(const std::string &text) {
    Element e(text);
    return std::unique_ptr<CNode__>(parse_.ReadElement(e.element, nullptr, true));
  }
  template <typename T>
  std::unique_ptr<CShape> ReadShape(const std::string &geometry, T *&out) {
    std::unique_ptr<CNode__> node = Read("<Shape>" + geometry + "</Shape>");
    auto *shape = dynamic_cast<CShape *>(node.get());
    out = shape ? dynamic_cast<T *>(shape->m_pGeometry) : nullptr;
    if (shape) node.release();
    return std::unique_ptr<CShape>(shape);
  }

  CStudioApp app_;
  CVrmlDoc document_;
  CXmlParse parse_{&document_, kImportDetached | kImportQuiet};
  AfxMessageBoxHandler old_;
};

TEST_F(XmlGeometryReadersTest, AnExtrusionBuildsItsSectionAndVertebrae) {
  CSweep *sweep = nullptr;
  auto shape = ReadShape(
      "<Extrusion DEF='E' containerField='geometry' "
      "crossSection='1 1, 1 -1' beginCap='false' "
      "spine='0 0 0, 0 1 0, 0 2 0, 0 3 0, 0 4 0' "
      "orientation='0 1 0 0.5' scale='1 1, 2 3'/>",
      sweep);
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(parse_.FindDef("E"), sweep);
  EXPECT_EQ(sweep->m_beginCap, 0);
  EXPECT_EQ(sweep->m_endCap, 1);
  C2DData *section = sweep->GetCrossSection();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->m_pointCount, 2);
  EXPECT_DOUBLE_EQ(section->GetX(0), 1);
  EXPECT_DOUBLE_EQ(section->GetY(0), -1);
  EXPECT_DOUBLE_EQ(section->GetY(1), 1);
  ASSERT_EQ(sweep->GetVertebraCount(), 5);
  // One orientation serves every point; the last of two scales the points
  // after the second.
  CGroup *first = sweep->GetVertebra(0);
  for (int i = 1; i < 5; ++i) {
    CGroup *vertebra = sweep->GetVertebra(i);
    EXPECT_EQ(vertebra->GetParent(), sweep);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(vertebra->m_Rotation[k], first->m_Rotation[k], 1e-9) << i;
    EXPECT_NEAR(vertebra->m_Scale[0], 2, 1e-9) << i;
    EXPECT_NEAR(vertebra->m_Scale[2], 3, 1e-9) << i;
  }
  EXPECT_NEAR(first->m_Scale[0], 1, 1e-9);

  // A spine of 400 points keeps the first 300.
  std::ostringstream spine;
  for (int i = 0; i < 400; ++i) spine << "0 " << i << " 0 ";
  auto longShape = ReadShape("<Extrusion containerField='geometry' spine='" + spine.str() + "'/>", sweep);
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(sweep->GetVertebraCount(), 300);

  // A spine of one point makes no surface: the Shape is kept whole.
  std::unique_ptr<CNode__> kept = Read("<Shape><Extrusion containerField='geometry' spine='0 0 0'/></Shape>");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(kept->AsGenericNode(), nullptr);
  EXPECT_EQ(std::string(kept->AsGenericNode()->m_strNodeType), "Shape");
}

TEST_F(XmlGeometryReadersTest, TextReadsItsStringsAndFontStyles) {
  CText *text = nullptr;
  auto shape = ReadShape(
      "<Text containerField='geometry' string='\"one\" "
      "\"two\"' length='1 2' maxExtent='4'>"
      "<FontStyle DEF='F' containerField='fontStyle' "
      "family='\"SANS\" \"SERIF\"' size='2' "
      "justify='\"MIDDLE\"' style='BOLD'/></Text>",
      text);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->m_strings.GetCount(), 2);
  EXPECT_EQ(std::string(text->m_strings.GetTail()), "two");
  ASSERT_EQ(text->m_lengthCount, 2);
  EXPECT_DOUBLE_EQ(text->m_maxExtent, 4);
  EXPECT_EQ(text->m_solid, 0);
  EXPECT_EQ(std::string(text->m_family), "SANS");
  EXPECT_DOUBLE_EQ(text->m_size, 2);
  EXPECT_EQ(text->m_style, 1);
  // A single justify item sets the major code and keeps the minor one.
  EXPECT_EQ(text->m_justifyMajor, kJustifyMiddle);
  EXPECT_EQ(text->m_justifyMinor, kJustifyBegin);
  EXPECT_EQ(text->m_screenFontStyle, 0);
  EXPECT_EQ(parse_.FindDef("F"), &text->m_fontStyleNode);

  // A screen font's point size below 3.5, or none, is 12.
  for (const char *style :
       {"<ScreenFontStyle containerField='fontStyle' pointSize='2'/>", "<ScreenFontStyle containerField='fontStyle'/>",
        "<ScreenFontStyle containerField='fontStyle' pointSize='20'/>"}) {
    auto screen = ReadShape(std::string("<Text containerField='geometry' string='\"x\"'>") + style + "</Text>", text);
    ASSERT_NE(text, nullptr) << style;
    EXPECT_EQ(text->m_screenFontStyle, 1) << style;
    EXPECT_DOUBLE_EQ(text->m_pointSize, std::string(style).find("20") != std::string::npos ? 20 : 12) << style;
  }
}

TEST_F(XmlGeometryReadersTest, ANurbsPatchIsTakenOnlyWhenItsPointsFit) {
  auto patch = [](int points, const char *vKnot) {
    std::ostringstream s;
    s << "<NurbsPatchSurface containerField='geometry' uDimension='4' "
         "vDimension='4' uOrder='2' vOrder='2' vKnot='"
      << vKnot << "'><Coordinate DEF='CP' containerField='controlPoint' point='";
    for (int i = 0; i < points; ++i) s << (i % 4) << " " << (i / 4) << " 0 ";
    s << "'/></NurbsPatchSurface>";
    return s.str();
  };
  CNurbsSurface *surface = nullptr;
  auto shape = ReadShape(patch(16, "0 0 1 3 4 4"), surface);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(surface->m_nurbs, nullptr);
  EXPECT_EQ(surface->m_nurbs->m_uDimension, 4);
  EXPECT_EQ(surface->m_nurbs->m_vDimension, 4);
  EXPECT_EQ(parse_.FindDef("CP"), &surface->m_coordNode);
  // The rows run the other way in v: the first row is the file's last.
  EXPECT_FLOAT_EQ(surface->m_nurbs->m_points[1], 3);
  // The given v knots are normalised and mirrored: 0 0 1 3 4 4 becomes
  // 0 0 .25 .75 1 1 read from the end.
  ASSERT_EQ(surface->m_nurbs->m_vKnots.m_knotCount, 6);
  EXPECT_NEAR(surface->m_nurbs->m_vKnots.m_knots[2], 0.25, 1e-6);

  auto ignored = ReadShape(patch(15, ""), surface);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->m_nurbs->m_uDimension, 0);
}

TEST_F(XmlGeometryReadersTest, CubeMapAndMovieTexturesReadTheirOwnFields) {
  std::unique_ptr<CNode__> node = Read(
      "<ComposedCubeMapTexture><ImageTexture containerField='front' "
      "url='\"f.png\"'/>"
      "<ImageTexture DEF='B' containerField='bottom' url='\"b.png\" "
      "\"c.png\"'/></ComposedCubeMapTexture>");
  auto *cube = dynamic_cast<CImageTexture *>(node.get());
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->m_nEnvMapForm, 1);
  EXPECT_EQ(std::string(cube->m_strUrls[0]), "f.png");
  EXPECT_EQ(std::string(cube->m_strUrls[5]), "b.png");
  // The face missing keeps its url; a face's name stands for the cube map.
  EXPECT_TRUE(cube->m_strUrls[4].IsEmpty());
  EXPECT_EQ(parse_.FindDef("B"), cube);

  struct Case {
    const char *element;
    bool autostart;
  } cases[] = {{"<MovieTexture loop='true' url='\"m.mpg\"'/>", true},
               {"<MovieTexture loop='true' startTime='0' stopTime='5'/>", false},
               {"<MovieTexture/>", false}};
  for (const Case &c : cases) {
    node = Read(c.element);
    auto *movie = dynamic_cast<CImageTexture *>(node.get());
    ASSERT_NE(movie, nullptr) << c.element;
    EXPECT_TRUE(movie->IsMovie());
    EXPECT_EQ((movie->m_nTextureFlags & kTextureStartWithSimulation) != 0, c.autostart) << c.element;
  }
}

TEST_F(XmlGeometryReadersTest, AbsentNumbersTakeX3dDefaults) {
  CSphere *sphere = nullptr;
  auto a = ReadShape("<Sphere containerField='geometry'/>", sphere);
  ASSERT_NE(sphere, nullptr);
  EXPECT_DOUBLE_EQ(sphere->m_radius, 1);
  CCone *cone = nullptr;
  auto b = ReadShape("<Cone containerField='geometry'/>", cone);
  ASSERT_NE(cone, nullptr);
  EXPECT_DOUBLE_EQ(cone->m_radius, 1);
  EXPECT_DOUBLE_EQ(cone->m_height, 2);
  EXPECT_EQ(cone->m_parts, kGeoPartSide | kGeoPartBottom);

  std::unique_ptr<CNode__> node = Read("<SpotLight/>");
  auto *light = dynamic_cast<CLight *>(node.get());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->m_bOn, 1);
  EXPECT_DOUBLE_EQ(light->m_dIntensity, 1);
  EXPECT_DOUBLE_EQ(light->m_dRadius, 100);
  // X3D's spot: the full-intensity beam (pi/2) is wider than the cut-off
  // (pi/4), so the light has a hard edge at the cut-off.
  EXPECT_NEAR(light->m_dBeamWidth, 1.570796, 1e-6);
  EXPECT_NEAR(light->m_dCutOffAngle, 0.785398, 1e-6);

  node = Read("<Sound/>");
  auto *sound = dynamic_cast<CSound *>(node.get());
  ASSERT_NE(sound, nullptr);
  EXPECT_DOUBLE_EQ(sound->m_dIntensity, 1);
  EXPECT_DOUBLE_EQ(sound->m_dMinFront, 1);
  EXPECT_DOUBLE_EQ(sound->m_dMinBack, 1);
  EXPECT_DOUBLE_EQ(sound->m_dMaxFront, 10);
  EXPECT_DOUBLE_EQ(sound->m_dMaxBack, 10);

  node = Read("<Viewpoint DEF='Cam'/>");
  CGroup *carrier = node ? node->AsGroup() : nullptr;
  ASSERT_NE(carrier, nullptr);
  EXPECT_DOUBLE_EQ(carrier->m_Translation[2], 10);
  auto *viewpoint = dynamic_cast<CViewPoint *>(static_cast<CNode__ *>(carrier->m_Children.GetHead()));
  ASSERT_NE(viewpoint, nullptr);
  EXPECT_EQ(std::string(viewpoint->m_strDefName), "Cam");
}

TEST_F(XmlGeometryReadersTest, CollisionTakesEnabledOrCollide) {
  struct Case {
    const char *element;
    int collide;
  } cases[] = {{"<Collision/>", 1},
               {"<Collision enabled='false'/>", 0},
               {"<Collision collide='false'/>", 0},
               {"<Collision enabled='true' collide='false'/>", 0},
               {"<Collision collide='true'/>", 1}};
  for (const Case &c : cases) {
    std::unique_ptr<CNode__> node = Read(c.element);
    CGroup *group = node ? node->AsGroup() : nullptr;
    ASSERT_NE(group, nullptr) << c.element;
    EXPECT_EQ(group->m_nCollide, c.collide) << c.element;
  }
}

}  // namespace xml_geometry_test
