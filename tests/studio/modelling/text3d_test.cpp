// The 3-D text generator: glyph outlines to letter contours, holes, offset
// outlines and fillet profiles, and the text builder on a window-less
// document (letters, holes left open, justification, face sets, the Text's
// mesh and hostile text).
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi_fonts.h"
#include "studio/modelling/glyph_contour.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/text_wizard.h"
#include "tests/studio/document/undo/undo_test_support.h"
#include "tests/studio/export/xml_validation.h"

namespace {

// A closed contour through the points (the first repeated at the end).
CGlyphContour* Polygon(const std::vector<std::pair<double, double>>& points, int quality = 1) {
  auto* c = new CGlyphContour(quality);
  for (auto [x, y] : points) c->AddPoint(x, y);
  c->AddPoint(points[0].first, points[0].second);
  c->ComputeArea();
  return c;
}

// The letter font of the tests selected into a memory context.
class LetterDc {
 public:
  explicit LetterDc(const char* family = "DejaVu Sans") {
    LOGFONTA lf{};
    lf.lfHeight = -96;
    std::strncpy(lf.lfFaceName, family, sizeof lf.lfFaceName - 1);
    dc_ = CreateCompatibleDC(nullptr);
    font_ = CreateFontIndirectA(&lf);
    old_ = SelectObject(dc_, font_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    SetGlyphUnitSize(tm.tmHeight);
  }
  ~LetterDc() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  bool ok() const { return dc_ && font_; }

 private:
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

std::vector<CGlyphContour*> Contours(CObList& list) {
  std::vector<CGlyphContour*> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CGlyphContour*>(list.GetNext(pos)));
  return out;
}

TEST(GlyphContours, LetterOHasAHoleInsideItsOutlineAndIHasNone) {
  LetterDc font;
  ASSERT_TRUE(font.ok());
  CObList list(10);
  double advance = 0, size = 0.03;
  int fillet = 0;
  ASSERT_EQ(ReadLetterContours(font.dc(), 'O', advance, 1, list, fillet, size), 1);
  auto o = Contours(list);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_LT(o[0]->m_area * o[1]->m_area, 0);
  CGlyphContour* hole = std::fabs(o[0]->m_area) < std::fabs(o[1]->m_area) ? o[0] : o[1];
  CGlyphContour* outer = hole == o[0] ? o[1] : o[0];
  EXPECT_TRUE(hole->m_hole);
  EXPECT_FALSE(outer->m_hole);
  EXPECT_EQ(hole->m_enclosing, outer);
  EXPECT_GT(advance, 0.3);
  EXPECT_GT(AssignLetterHoles(list), 0.0);

  // Merged through the bridge: M + K + 1 points from the outer outline's first.
  const int M = outer->m_count, K = hole->m_count;
  const double x0 = outer->m_x[0], y0 = outer->m_y[0];
  MergeLetterHoles(list);
  auto merged = Contours(list);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0]->m_count, M + K + 1);
  EXPECT_EQ(merged[0]->m_x[0], x0);
  EXPECT_EQ(merged[0]->m_y[0], y0);
  DeleteGlyphContours(list);

  fillet = 1;
  size = 0.03;
  ASSERT_EQ(ReadLetterContours(font.dc(), 'i', advance, 1, list, fillet, size), 1);
  auto i = Contours(list);
  ASSERT_EQ(i.size(), 2u);
  EXPECT_FALSE(i[0]->m_hole || i[1]->m_hole);
  EXPECT_EQ(AssignLetterHoles(list), -10.0);
  EXPECT_EQ(fillet, 1);
  EXPECT_EQ(size, 0.03);
  EXPECT_TRUE(i[0]->HasOffsets());
  DeleteGlyphContours(list);

  // The space has no outline; a code above 255 is never asked for.
  EXPECT_EQ(ReadLetterContours(font.dc(), ' ', advance, 1, list, fillet, size), 0);
  EXPECT_EQ(ReadLetterContours(font.dc(), 0x263A, advance, 1, list, fillet, size), 0);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(GlyphContours, CurvePiecesFlattenByQuality) {
  SetGlyphUnitSize(72.0);
  struct Case {
    int quality;
    double length;  // of the piece, glyph units
    int points;
  } cases[] = {{3, 1000, 12}, {3, 1, 3}, {1, 1, 3}, {0, 1, 2}, {2, 36, 10}};
  for (const Case& c : cases) {
    CGlyphContour contour(c.quality);
    const double xs[3] = {0, c.length / 4, c.length / 2}, ys[3] = {0, c.length / 4, 0};
    contour.AddBezierSegment(xs, ys);
    EXPECT_EQ(contour.m_count, c.points) << "quality " << c.quality << " length " << c.length;
    EXPECT_EQ(contour.m_x[0], 0.0);
    EXPECT_EQ(contour.m_x[contour.m_count - 1], c.length / 2);
  }
  // Four spline points: two pieces that meet at the middle of the controls.
  CGlyphContour spline(3);
  const double xs[4] = {0, 100, 300, 400}, ys[4] = {0, 200, 200, 0};
  spline.AddQuadraticSpline(4, xs, ys);
  bool meets = false;
  for (int k = 0; k < spline.m_count; ++k)
    meets |= std::fabs(spline.m_x[k] - 200) < 1e-9 && std::fabs(spline.m_y[k] - 200) < 1e-9;
  EXPECT_TRUE(meets);
  // Points closer than 0.01 to the last one are not stored.
  CGlyphContour close;
  close.AddPoint(1, 1);
  close.AddPoint(1.004, 1.005);
  EXPECT_EQ(close.m_count, 1);
}

TEST(GlyphContours, CopyOwnsItsOffsetArrays) {
  SetGlyphUnitSize(72.0);
  CGlyphContour* source = Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  source->ComputeOffset(0.1);
  ASSERT_TRUE(source->HasOffsets());
  auto* copy = new CGlyphContour(*source);
  EXPECT_NE(copy->m_offsetX.data(), source->m_offsetX.data());
  EXPECT_NE(copy->m_offsetY.data(), source->m_offsetY.data());
  EXPECT_EQ(copy->m_offsetX[1], source->m_offsetX[1]);
  EXPECT_EQ(copy->m_enclosing, nullptr);
  delete source;
  EXPECT_EQ(copy->m_count, 5);
  // Clockwise (TrueType outer) square: the offset lies inside, 7.2 in.
  EXPECT_NEAR(copy->m_offsetX[0], 7.2, 1e-9);
  EXPECT_NEAR(copy->m_offsetY[0], 7.2, 1e-9);
  delete copy;
}

TEST(GlyphContours, TouchingHoleIsNotMerged) {
  SetGlyphUnitSize(72.0);
  CObList list(10);
  list.AddTail(Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
  CGlyphContour* hole = Polygon({{0, 20}, {50, 20}, {50, 60}, {0, 60}});
  hole->m_hole = 1;
  list.AddTail(hole);
  AssignLetterHoles(list);
  auto* outer = static_cast<CGlyphContour*>(list.GetHead());
  const int before = outer->m_count;
  outer->MergeHole(*hole);
  EXPECT_EQ(outer->m_count, before);
  DeleteGlyphContours(list);
}

TEST(GlyphContours, FilletSizeFollowsHolesAndThinStrokes) {
  EXPECT_DOUBLE_EQ(FitFilletToHoles(1.0, 0.5), 0.4);
  EXPECT_DOUBLE_EQ(FitFilletToHoles(-10.0, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(FitFilletToHoles(2.0, 0.5), 0.5);

  // A long stroke 0.1 thick out of a body: its inset sides swap and cross
  // the body's inset far from the stroke's end, beyond the tolerance, until
  // the size has been lowered nine times; then no fillet.
  SetGlyphUnitSize(1.0);
  CObList list(10);
  list.AddTail(Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 50.1}, {1100, 50.1}, {1100, 50}, {100, 50}, {110, 0}}));
  double size = 5.0;
  EXPECT_EQ(FitLetterOffsets(list, size), 0);
  EXPECT_NEAR(size, 5.0 * std::pow(0.75, 9), 1e-9);
  EXPECT_FALSE(static_cast<CGlyphContour*>(list.GetHead())->HasOffsets());
  // A size that fits keeps the fillet and gives offset copies.
  size = 0.02;
  EXPECT_EQ(FitLetterOffsets(list, size), 1);
  EXPECT_EQ(size, 0.02);
  EXPECT_TRUE(static_cast<CGlyphContour*>(list.GetHead())->HasOffsets());
  DeleteGlyphContours(list);
  SetGlyphUnitSize(72.0);

  const std::vector<double> front = LetterFilletProfile(true, 0.1, 0.05, false);
  const double expected[] = {-0.1, 0, -0.03, 0.015, 0, 0.05};
  ASSERT_EQ(front.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(front[k], expected[k], 1e-12);
  EXPECT_EQ(LetterFilletProfile(false, 0.1, 0.05, true), (std::vector<double>{0, -0.05, -0.1, 0}));
}

TEST(GlyphContours, SelfIntersectingAndEmptyOutlinesAreSurvived) {
  SetGlyphUnitSize(72.0);
  CObList list(10);
  list.AddTail(Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}}));  // a bow tie
  list.AddTail(new CGlyphContour(1));                                // no points
  CGlyphContour* hole = Polygon({{40, 40}, {60, 40}, {50, 45}});
  hole->m_hole = 1;
  list.AddTail(hole);
  auto* lone = new CGlyphContour(1);
  lone->AddPoint(5, 5);
  lone->m_hole = 1;
  list.AddTail(lone);
  AssignLetterHoles(list);
  double size = 0.2;
  FitLetterOffsets(list, size);
  AssignLetterHoles(list);
  MergeLetterHoles(list);
  EXPECT_GE(list.GetCount(), 2);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* c = static_cast<CGlyphContour*>(list.GetNext(pos));
    for (int k = 0; k < c->m_count; ++k) EXPECT_TRUE(std::isfinite(c->m_x[k]) && std::isfinite(c->m_y[k]));
  }
  DeleteGlyphContours(list);
}

class TextBuild : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    std::strncpy(record_.m_font.lfFaceName, "DejaVu Sans", sizeof record_.m_font.lfFaceName - 1);
    record_.m_font.lfHeight = -96;
    record_.m_characterDance = 0;
    record_.m_justification = 0;
  }
  CGroup* Build(const char* text) {
    record_.m_text = text;
    double identity[12];
    SetIdentityMatrix(identity);
    return doc_.BuildText(&record_, identity, nullptr, doc_.m_pRootGroup, 0);
  }
  std::vector<CGroup*> Letters(CGroup* text) {
    CObList groups(10);
    doc_.CollectNodesOfKind(kNodeGroup, groups, text);
    std::vector<CGroup*> out;
    for (POSITION pos = groups.GetHeadPosition(); pos;) {
      auto* g = static_cast<CGroup*>(groups.GetNext(pos));
      if (g->m_strDefName.Left(7) == "letter_" && g->m_strDefName.Left(12) != "letter_anmi_") out.push_back(g);
    }
    return out;
  }
  std::vector<CShape*> Shapes(CNode__* node) {
    CObList list(10);
    doc_.CollectNodesOfKind(kNodeShape, list, node);
    std::vector<CShape*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CShape*>(list.GetNext(pos)));
    return out;
  }
  CTextWizardData record_;
};

// Whether the line x = x0, z = z0 (along y) meets a triangle of the mesh.
bool RayMeetsMesh(const CFaces* mesh, double x0, double z0) {
  std::vector<int> face;
  for (int k = 0; k <= mesh->m_coordIndexCount; ++k) {
    if (k < mesh->m_coordIndexCount && mesh->m_coordIndex[k] >= 0) {
      face.push_back(mesh->m_coordIndex[k]);
      continue;
    }
    for (size_t t = 1; t + 1 < face.size(); ++t) {
      const double* a = mesh->m_points + 3 * face[0];
      const double* b = mesh->m_points + 3 * face[t];
      const double* c = mesh->m_points + 3 * face[t + 1];
      auto side = [&](const double* p, const double* q) {
        return (q[0] - p[0]) * (z0 - p[2]) - (q[2] - p[2]) * (x0 - p[0]);
      };
      const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
      if ((s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0)) return true;
    }
    face.clear();
  }
  return false;
}

TEST_F(TextBuild, LettersStandInOrderWithTheirDepthAndOpenHoles) {
  record_.m_depth = 0.3;
  CGroup* text = Build("Oil");
  ASSERT_NE(text, nullptr);
  auto letters = Letters(text);
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_EQ(letters[0]->m_strDefName, "letter_O");
  EXPECT_EQ(letters[2]->m_strDefName, "letter_l");
  EXPECT_EQ(Shapes(letters[0]).size(), 1u);
  EXPECT_EQ(Shapes(letters[1]).size(), 2u);
  double lastX = -1e9;
  for (CGroup* letter : letters) {
    const double x = letter->FindTransform()->m_Translation[0];
    EXPECT_GT(x, lastX);
    lastX = x;
  }
  // The O along the extrusion axis: open in the middle, closed on the stroke.
  CShape* o = Shapes(letters[0])[0];
  auto* geometry = static_cast<CGeo*>(o->m_pGeometry);
  CFaces* mesh = geometry->BuildMesh(&doc_);
  ASSERT_NE(mesh, nullptr);
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (int k = 0; k < mesh->m_pointCount; ++k)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], mesh->m_points[3 * k + a]), hi[a] = std::max(hi[a], mesh->m_points[3 * k + a]);
  EXPECT_NEAR(hi[1] - lo[1], 0.3, 1e-9);
  const double cx = 0.5 * (lo[0] + hi[0]), cz = 0.5 * (lo[2] + hi[2]);
  EXPECT_FALSE(RayMeetsMesh(mesh, cx, cz));
  EXPECT_TRUE(RayMeetsMesh(mesh, lo[0] + 0.03, cz));
  ReleaseBuiltMesh(geometry, mesh);

  // The final build keeps a copy of the record; a letter Shape deep inside
  // finds the text group.
  EXPECT_NE(text->m_pTextWizard, nullptr);
  EXPECT_EQ(doc_.FindTextGroup(o), text);
  EXPECT_EQ(doc_.FindTextGroup(doc_.m_pRootGroup), nullptr);
}

TEST_F(TextBuild, JustificationMovesThePenStart) {
  double first[3];
  for (int j = 0; j < 3; ++j) {
    record_.m_justification = j;
    CGroup* text = Build("Ab");
    ASSERT_NE(text, nullptr);
    first[j] = Letters(text)[0]->FindTransform()->m_Translation[0];
  }
  EXPECT_LT(first[1], first[0]);
  EXPECT_NEAR(first[2] - first[0], 2 * (first[1] - first[0]), 1e-9);
}

// A Text node's maxExtent compresses every line by the widest one; a line's
// own length spreads its letters apart (longer) or narrows them (shorter).
TEST_F(TextBuild, MaxExtentCompressesAndLineLengthsStretchOrNarrow) {
  struct Placed {
    double x, scale;
  };
  // Pen x and x scale of the letters by name.
  auto layout = [&](const char* text) {
    std::map<std::string, Placed> out;
    if (CGroup* group = Build(text))
      for (CGroup* letter : Letters(group)) {
        CGroup* t = letter->FindTransform();
        out[letter->m_strDefName.GetString()] = {t->m_Translation[0], t->m_Scale[0]};
      }
    return out;
  };
  auto plain = layout("AB\nC");
  ASSERT_EQ(plain.size(), 3u);
  const double widthAB = plain["letter_B"].x - plain["letter_A"].x;  // the first advance
  ASSERT_GT(widthAB, 0);

  // maxExtent below the widest line: both lines shrink by one factor.
  record_.m_textNodeLength = 0.5 * widthAB;
  auto squeezed = layout("AB\nC");
  ASSERT_EQ(squeezed.size(), 3u);
  const double c = squeezed["letter_A"].scale / plain["letter_A"].scale;
  EXPECT_LT(c, 1.0);
  EXPECT_NEAR(squeezed["letter_C"].scale / plain["letter_C"].scale, c, 1e-9);
  EXPECT_NEAR(squeezed["letter_B"].x - squeezed["letter_A"].x, c * widthAB, 1e-9);
  // maxExtent above every line changes nothing.
  record_.m_textNodeLength = 1e6;
  auto wide = layout("AB\nC");
  EXPECT_NEAR(wide["letter_B"].x - wide["letter_A"].x, widthAB, 1e-9);
  record_.m_textNodeLength = 0;

  // Per-line lengths. A right-justified line starts at minus its width.
  record_.m_justification = 2;
  auto right = layout("AB");
  const double w = -right["letter_A"].x;
  ASSERT_GT(w, 0);
  for (double ratio : {2.0, 0.5}) {
    delete[] record_.m_letterValues;
    record_.m_letterValues = new double[1]{ratio * w};
    record_.m_letterValueCount = 1;
    auto laid = layout("AB");
    ASSERT_EQ(laid.size(), 2u) << ratio;
    EXPECT_NEAR(laid["letter_A"].x, -ratio * w, 1e-9) << ratio;  // still ends at x = 0
    EXPECT_NEAR(laid["letter_B"].x - laid["letter_A"].x, ratio * widthAB, 1e-9) << ratio;
    // Twice as long keeps the glyphs; half as long halves them.
    EXPECT_NEAR(laid["letter_A"].scale, right["letter_A"].scale * std::min(ratio, 1.0), 1e-9) << ratio;
  }
  delete[] record_.m_letterValues;
  record_.m_letterValues = nullptr;
  record_.m_letterValueCount = 0;
}

TEST_F(TextBuild, FilletRadiusBySizeAndMinimumDepth) {
  record_.m_makeFillet = 1;
  record_.m_filletSide = 0;
  const double radii[] = {0.01, 0.02, 0.03};
  for (int size = 0; size < 3; ++size) {
    record_.m_filletSize = size;
    CGroup* text = Build("l");
    ASSERT_NE(text, nullptr);
    bool found = false;
    for (CShape* shape : Shapes(text)) {
      auto* sweep = dynamic_cast<CSweep*>(shape->m_pGeometry);
      if (!sweep) continue;
      found = true;
      EXPECT_EQ(sweep->m_strDefName, "Fillet");
      EXPECT_NEAR(sweep->m_crossSection->GetX(0), -radii[size], 1e-12) << size;
      EXPECT_GE(sweep->GetVertebraCount(), 4);
    }
    EXPECT_TRUE(found) << size;
  }
  record_.m_makeFillet = 0;
  record_.m_sideFaces = 1;
  record_.m_depth = 0.001;
  ASSERT_NE(Build("l"), nullptr);
  EXPECT_EQ(record_.m_depth, 0.01);
}

TEST_F(TextBuild, ControlAndBlankCharactersGiveNoLetters) {
  CGroup* text = Build("A\x01\x1f B\t");
  ASSERT_NE(text, nullptr);
  auto letters = Letters(text);
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[1]->m_strDefName, "letter_B");
  // UTF-8 text: e-acute is a letter of the font, a snowman is left out.
  CGroup* accented = Build("\xc3\xa9\xe2\x98\x83");
  ASSERT_NE(accented, nullptr);
  EXPECT_EQ(Letters(accented).size(), 1u);
}

TEST_F(TextBuild, LettersAsFaceSets) {
  record_.m_lettersAsFaceSets = 1;
  CGroup* text = Build("Oi");
  ASSERT_NE(text, nullptr);
  for (CGroup* letter : Letters(text)) {
    auto shapes = Shapes(letter);
    ASSERT_EQ(shapes.size(), 1u) << letter->m_strDefName.GetString();
    EXPECT_EQ(shapes[0]->m_pGeometry->m_nNodeKind, kNodeFaces);
  }
}

TEST_F(TextBuild, HostileTextNeitherCrashesNorHangs) {
  std::mt19937 random(7);
  std::string text;
  for (int k = 0; k < 10000; ++k) text.push_back(static_cast<char>(1 + random() % 255));
  std::strncpy(record_.m_font.lfFaceName, "No Such Family 12345", sizeof record_.m_font.lfFaceName - 1);
  record_.m_makeFillet = 1;
  CGroup* group = Build(text.c_str());
  ASSERT_NE(group, nullptr);  // the family falls back to the closest match
  EXPECT_GT(Letters(group).size(), 100u);
  // Nothing but blanks and control characters: no letters.
  CGroup* blank = Build(" \x01\n\t");
  EXPECT_TRUE(!blank || Letters(blank).empty());
}

// The dance model with one dance, "dance0__", as the support model holds it.
class DancingText : public TextBuild {
 protected:
  void SetUp() override {
    TextBuild::SetUp();
    double identity[12];
    SetIdentityMatrix(identity);
    auto* dance = new CTProc();
    dance->m_strDefName = "dance0__";
    new CGroup(identity, &model_, dance);
    doc_.m_pSupportModels[CVrmlDoc::kModelDance] = &model_;
  }
  void TearDown() override {
    doc_.m_pSupportModels[CVrmlDoc::kModelDance] = nullptr;
    TextBuild::TearDown();
  }
  std::vector<CNode__*> Below(CNode__* node, int kind) {
    CObList list(10);
    doc_.CollectNodesOfKind(kind, list, node);
    std::vector<CNode__*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CNode__*>(list.GetNext(pos)));
    return out;
  }
  CGroup model_;
};

TEST_F(DancingText, StartWhenClickedMakesTheStarterSensor) {
  record_.m_characterDance = 0;
  record_.m_wholeTextDance = 1;
  record_.m_wholeTextDanceType = 0;
  record_.m_startMode = 1;
  CGroup* text = Build("Hi");
  ASSERT_NE(text, nullptr);
  auto sensors = Below(text, kNodeSensor);
  ASSERT_EQ(sensors.size(), 1u);
  auto* sensor = static_cast<CSensor*>(sensors[0]);
  EXPECT_EQ(sensor->m_strDefName, "Wizard_Starter");
  EXPECT_EQ(sensor->m_nSensorType, 0);  // a TouchSensor
  ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
  auto* whole = dynamic_cast<CTProc*>(static_cast<CTrigger*>(sensor->m_Triggers.GetHead())->m_pTarget);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->m_bAutoStart, 0);
  // The whole text's node starts the line's dance, which loops on its own.
  ASSERT_EQ(whole->m_Triggers.GetCount(), 1);
  auto* lineDance = dynamic_cast<CTProc*>(static_cast<CTrigger*>(whole->m_Triggers.GetHead())->m_pTarget);
  ASSERT_NE(lineDance, nullptr);
  EXPECT_EQ(lineDance->m_bLoop, 1);
  EXPECT_DOUBLE_EQ(lineDance->m_dDuration, record_.m_wholeTextDancePeriod);
  EXPECT_EQ(Below(text, kNodeTProc).size(), 2u);
  // The dancing text exports as a valid document.
  const std::string path = ::testing::TempDir() + "dancing_text.x3d";
  ASSERT_TRUE(doc_.ExportScene(path.c_str(), 0xA2, nullptr));
  EXPECT_EQ(xml_validation::ValidationProblem(path), "");
}

TEST_F(DancingText, LettersDanceStaggeredAndMissingDancesGiveNone) {
  record_.m_characterDance = 1;
  record_.m_characterDanceType = 0;
  record_.m_startMode = 0;
  CGroup* text = Build("Ab");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(Letters(text).size(), 2u);
  // The whole text's node, and per letter its dance and its delay.
  EXPECT_EQ(Below(text, kNodeTProc).size(), 5u);
  EXPECT_TRUE(Below(text, kNodeSensor).empty());
  CGroup* holder = Letters(text)[1]->GetOwnerGroup();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->m_strDefName, "letter_anmi_b");
  const std::string path = ::testing::TempDir() + "dancing_letters.x3d";
  ASSERT_TRUE(doc_.ExportScene(path.c_str(), 0xA2, nullptr));
  EXPECT_EQ(xml_validation::ValidationProblem(path), "");

  record_.m_characterDanceType = 5;  // no such dance
  CGroup* plain = Build("Ab");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(Below(plain, kNodeTProc).empty());
}

TEST_F(TextBuild, TextNodeMeshIsItsLetters) {
  CText text;
  text.m_strings.AddTail("Hi");
  text.m_depth = 0.5;
  CFaces* mesh = text.BuildMesh(&doc_);
  ASSERT_NE(mesh, nullptr);
  ASSERT_GT(mesh->m_pointCount, 8);
  double lo = 1e9, hi = -1e9, top = -1e9;
  for (int k = 0; k < mesh->m_pointCount; ++k) {
    lo = std::min(lo, mesh->m_points[3 * k + 2]);
    hi = std::max(hi, mesh->m_points[3 * k + 2]);
    top = std::max(top, mesh->m_points[3 * k + 1]);
  }
  EXPECT_NEAR(hi - lo, 0.5, 1e-9);
  EXPECT_GT(top, 0.5);  // upright: the letters stand above the base line
  delete mesh;
  CText empty;
  EXPECT_EQ(empty.BuildMesh(&doc_), nullptr);
}

}  // namespace
