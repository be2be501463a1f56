// Geometry records: round trips of every geometry class at the version
// gates, the reading rules of older layouts, and truncated or corrupt input
// (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>

#include "../records/record_test_support.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// The array comes from new[] and passes to whichever raw pointer field receives it. The length is
// not carried along, so each caller must set the matching count field by hand.
template <typename T>
T* Array(std::initializer_list<T> values) {
  T* out = new T[values.size()];
  std::copy(values.begin(), values.end(), out);
  return out;
}

// Takes x, y pairs, so the list must hold an even number of values; an odd one would step past its
// end. The record points into two local vectors that end with this function, so it must not be
// kept.
void SetSection(C2DData& section, std::initializer_list<double> xy) {
  std::vector<double> xs, ys;
  for (auto it = xy.begin(); it != xy.end(); it += 2) {
    xs.push_back(it[0]);
    ys.push_back(it[1]);
  }
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  section.SetCrossSection(&record);
}

// Three vertices take nine floats each for positions, normals and colours and six for texture
// coordinates. The corner map has one entry per vertex, the condition that
// CornerMapThatMissesVerticesIsDropped breaks on purpose.
void FillVertexArrays(CVertexArrayData& va) {
  va.m_vertexCount = 3;
  va.m_capacity = 3;
  va.m_vertices = Array<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
  va.m_normals = Array<float>({0, 0, 1, 0, 0, 1, 0, 0, 1});
  va.m_texCoords = Array<float>({0, 0, 1, 0, 0, 1});
  va.m_colors = Array<float>({1, 0, 0, 0, 1, 0, 0, 0, 1});
  va.m_indices = Array<std::int32_t>({0, 1, 2});
  va.m_indexCount = va.m_indexCapacity = 3;
  va.m_runs = Array<std::int32_t>({5, 1});
  va.m_runCount = 2;
  va.m_cornerMap = Array<std::int32_t>({2, 1, 0});
  va.m_cornerMapCapacity = 3;
  va.m_drawMode = 1;
  va.m_columns = 4;
  va.m_rows = 2;
}

CGeo* MakeBox() {
  auto* g = new CBox;
  // Three different sizes, so a record that mixes up the axes on reading gives different bytes
  // when stored again.
  g->m_size[0] = 2, g->m_size[1] = 3, g->m_size[2] = 4;
  g->m_solid = 0;
  return g;
}
CGeo* MakeSphere() {
  auto* g = new CSphere;
  g->m_radius = 2.5;
  g->m_latitudeSides = 7;
  g->m_longitudeSides = 9;
  g->m_solid = 0;
  return g;
}
CGeo* MakeCone() {
  auto* g = new CCone;
  // Height and radius differ so that reading them in the wrong order shows.
  g->m_height = 5;
  g->m_radius = 0.5;
  g->m_parts = 1;
  g->m_sides = 5;
  return g;
}
CGeo* MakeCylinder() {
  auto* g = new CCylinder;
  g->m_height = 7;
  g->m_radius = 3;
  g->m_sides = 11;
  return g;
}
// No field is set, so this case covers a record made of default values only.
CGeo* MakeGeoRef() { return new CGeoRef; }
// Takes a reference so that the plain extrusion and the sweep-like classes get the same base
// fields. It writes through m_crossSection, which the constructor must already have created.
void FillExtrusion(CExtrusion& g) {
  g.m_depth = 2.5;
  g.m_creaseAngle = 0.25;
  g.m_solid = 0;
  g.m_endCap = 0;
  g.m_middle = 0;
  g.m_forceMesh = 1;
  g.m_surfaceType = 2;
  g.m_ccw = 0;
  g.m_uTessellation = 6;
  g.m_vTessellation = 8;
  g.m_grid.m_nDivisions = 12;
  SetSection(*g.m_crossSection, {0, 0, 1, 0, 1, 1, 0, 1});
}
CGeo* MakeExtrusion() {
  auto* g = new CExtrusion;
  FillExtrusion(*g);
  return g;
}
// T must derive from CExtrusion and have an m_spine list; the case table uses it for CSweep and
// CSculpture.
template <typename T>
CGeo* MakeSweepLike() {
  auto* g = new T;
  FillExtrusion(*g);
  for (int i = 0; i < 3; ++i) {
    // Each vertebra is a group at y = 0, 1 and 2. List membership and the parent pointer are
    // separate links, so both are set here, and both are checked after loading.
    auto* v = new CGroup;
    v->m_nSubtype = 4;
    v->m_Translation[1] = i;
    v->SetParent(g);
    g->m_spine.AddTail(v);
  }
  return g;
}
CGeo* MakeRevolution() {
  auto* g = new CRevolution;
  g->m_startAngle = 0.5;
  g->m_sweepAngle = 3;
  g->m_creaseAngle = 0.1;
  g->m_beginCap = 0;
  g->m_sides = 24;
  g->m_ccw = 0;
  SetSection(*g->m_profile, {0.5, 0, 1, 1, 0.5, 2});
  return g;
}
// One triangle with nearly every list filled. Point, normal and colour counts are in triples, so
// nine doubles make three points, while the index counts include the closing -1 and come to four.
CGeo* MakeFaces() {
  auto* g = new CFaces;
  g->m_points = Array<double>({0, 0, 0, 1, 0, 0, 1, 1, 0});
  g->m_pointCount = 3;
  g->m_coordIndex = Array<std::int32_t>({0, 1, 2, -1});
  g->m_coordIndexCount = 4;
  g->m_texCoords = Array<double>({0, 0, 1, 0, 1, 1});
  g->m_texCoordCount = 3;
  g->m_texCoordIndex = Array<std::int32_t>({0, 1, 2, -1});
  g->m_texCoordIndexCount = 4;
  // The lists have two, one and three entries, so a count stored with the wrong list changes the
  // bytes.
  g->m_aux0 = Array<std::int32_t>({3, 1});
  g->m_aux0Count = 2;
  g->m_aux1 = Array<std::int32_t>({9});
  g->m_aux1Count = 1;
  g->m_aux4 = Array<std::int32_t>({1, 2, 3});
  g->m_aux4Count = 3;
  // Differs from the 2 that a version-50 read puts in its place.
  g->m_shading = 1;
  g->m_normals = Array<double>({0, 0, 1});
  g->m_normalCount = 1;
  g->m_colors = Array<double>({1, 0, 0, 0, 1, 0});
  g->m_colorCount = 2;
  g->m_colorIndex = Array<std::int32_t>({1});
  g->m_colorIndexCount = 1;
  g->m_creaseAngle = 1.25;
  g->m_ccw = 0;
  g->m_subdivisionLevel = 2;
  g->m_subdivisionWeight = 0.75;
  // Names the embedded coordinate child, which shows later that the child's own record was read
  // back.
  g->m_coordNode.m_strDefName = "Points";
  FillVertexArrays(g->m_vertexArrays);
  return g;
}
CGeo* MakeTriSet() {
  auto* g = new CTriSet;
  g->m_setKind = 2;
  g->m_indexed = 1;
  g->m_ccw = 0;
  g->m_points = Array<double>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  g->m_pointCount = 4;
  g->m_counts = Array<std::int32_t>({4});
  g->m_countCount = 1;
  // Two depths for four points: the record keeps each list with its own count, whether or not the
  // counts agree.
  g->m_fogDepths = Array<double>({0.5, 1.5});
  g->m_fogDepthCount = 2;
  g->m_normals = Array<double>({0, 0, 1});
  g->m_normalCount = 1;
  // EmbeddedChildrenOfOldAndNewFiles looks for this name to tell a full child record from one that
  // carries metadata only.
  g->m_fogCoordNode.m_strDefName = "Fog";
  return g;
}
CGeo* MakeElevationGrid() {
  auto* g = new CElevationGrid;
  g->m_xDimension = 2;
  g->m_zDimension = 2;
  g->m_xSpacing = 0.5;
  g->m_zSpacing = 2;
  // A 2 by 2 grid needs four heights, one for each crossing.
  g->m_heights = Array<double>({0, 1, 2, 3});
  g->m_heightCount = 4;
  g->m_colors = Array<double>({1, 1, 0});
  g->m_colorCount = 1;
  g->m_creaseAngle = 0.4;
  g->m_colorNode.m_strDefName = "Tint";
  return g;
}
CGeo* MakeNurbsSurface() {
  auto* g = new CNurbsSurface;
  g->m_ccw = 0;
  // Creates the data only if the constructor has not done so, which avoids replacing and leaking
  // an existing object.
  if (!g->m_nurbs) g->m_nurbs = new CNurbsData;
  CNurbsData& n = *g->m_nurbs;
  n.m_uDimension = 2;
  n.m_vDimension = 2;
  // Two by two control points give twelve floats, and the weights need one value per point.
  n.m_points = Array<float>({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1});
  n.m_weights = Array<float>({1, 2, 1, 2});
  n.m_pointCapacity = 4;
  // The third argument is the tessellation; the -3 given to v below checks that a negative one
  // survives. The knot vector is a temporary that ends with the statement, so its pointer is good
  // only during the call.
  n.m_uKnots.SetKnots(4, 2, 5, std::vector<double>{0, 0, 1, 1}.data(), false);
  n.m_vKnots.SetKnots(4, 2, -3, std::vector<double>{0, 0, 2, 2}.data(), false);
  g->m_texCoordNode.m_strDefName = "Uv";
  return g;
}
CGeo* MakeText() {
  auto* g = new CText;
  g->m_strings.AddTail(CString("Hello"));
  g->m_strings.AddTail(CString("World"));
  g->m_family = "SANS";
  g->m_language = "en";
  g->m_size = 2;
  g->m_spacing = 1.5;
  g->m_style = 3;
  g->m_maxExtent = 9;
  g->m_solid = 1;
  g->m_justifyMajor = 2;
  g->m_lengths = Array<double>({4, 5});
  g->m_lengthCount = 2;
  // This flag, the point size and the extruded style all differ from the 0, 12 and 0 that a
  // version-97 read must give.
  g->m_screenFontStyle = 1;
  g->m_pointSize = 18;
  g->m_extrudedFontStyle = 1;
  g->m_back = 0;
  g->m_depth = 0.7;
  g->m_fontStyleNode.m_strDefName = "Font";
  return g;
}

// Holds a function and not an object, so each version and each test starts from a fresh geometry
// that no earlier store has changed.
struct GeoCase {
  const char* name;
  std::function<CGeo*()> make;
};

// Both the round-trip and the truncation tests run over this table, so a new geometry class needs
// a row here to be covered by them.
const GeoCase kCases[] = {
    {"Box", MakeBox},
    {"Sphere", MakeSphere},
    {"Cone", MakeCone},
    {"Cylinder", MakeCylinder},
    {"GeoRef", MakeGeoRef},
    {"Extrusion", MakeExtrusion},
    {"Sweep", MakeSweepLike<CSweep>},
    {"Sculpture", MakeSweepLike<CSculpture>},
    {"Revolution", MakeRevolution},
    {"Faces", MakeFaces},
    {"TriSet", MakeTriSet},
    {"ElevationGrid", MakeElevationGrid},
    {"NurbsSurface", MakeNurbsSurface},
    {"Text", MakeText},
};

// WriteObject records the class along with the fields, so LoadObject can rebuild the right type
// without being told. Tests that call Serialize directly get the fields alone.
Bytes StoreObject(CObject* object, int version) {
  return StoreWith(version, [&](CArchive& ar) { ar.WriteObject(object); });
}

// The pointer is filled only when the read succeeds; an archive exception passes through to the
// caller, who gets no object. The read accepts CGeo and classes derived from it, which the cast
// relies on.
std::unique_ptr<CGeo> LoadObject(const Bytes& bytes, int version) {
  std::unique_ptr<CGeo> back;
  LoadWith(bytes, version, [&](CArchive& ar) { back.reset(static_cast<CGeo*>(ar.ReadOwnedObject(RUNTIME_CLASS(CGeo)))); });
  return back;
}

}  // namespace

// Each class read back writes the same bytes again: every stored field
// survived, at the newest layout and at older ones. (Fields that older
// readers skip are still written, so the oldest layouts are not written.)
TEST(GeometryRecords, EveryClassRoundTripsAtEachLayout) {
  // The versions sit on both sides of changes in the layout, such as 109, 110 and 111 for the
  // embedded children and 100 and 93 for the name.
  for (int version : {131, 127, 111, 110, 109, 100, 93, 60, 50, 30}) {
    for (const GeoCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << version);
      std::unique_ptr<CGeo> geo(c.make());
      geo->m_strDefName = "G1";
      Bytes first = StoreObject(geo.get(), version);
      std::unique_ptr<CGeo> back = LoadObject(first, version);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetRuntimeClass(), geo->GetRuntimeClass());
      // A field lost in reading would fall back to its default and change the second store. A
      // field that the writer itself leaves out cannot show here, which is why the next test
      // compares values.
      EXPECT_EQ(StoreObject(back.get(), version), first);
      // The name is expected back only above version 93, so at 100 it is there and at 93 it is
      // gone.
      EXPECT_EQ(back->m_strDefName == "G1", version > 93);
    }
  }
}

TEST(GeometryRecords, FieldsReadBackAtTheNewestLayout) {
  std::unique_ptr<CGeo> cone(MakeCone());
  // Storing without a version limit gives the newest layout, which is the one read as
  // kWorldFileVersion.
  auto c = LoadObject(StoreObject(cone.get(), kWriteVersionUnlimited), kWorldFileVersion);
  // Height is stored before radius.
  EXPECT_EQ(static_cast<CCone*>(c.get())->m_height, 5);
  EXPECT_EQ(static_cast<CCone*>(c.get())->m_radius, 0.5);

  std::unique_ptr<CGeo> sweep(MakeSweepLike<CSweep>());
  auto s = LoadObject(StoreObject(sweep.get(), kWriteVersionUnlimited), kWorldFileVersion);
  auto* sw = static_cast<CSweep*>(s.get());
  ASSERT_EQ(sw->GetVertebraCount(), 3);
  // The vertebrae must belong to the loaded sweep, so reading has to set the parent links anew.
  // GetNext moves pos on and leaves it null after the last entry.
  for (POSITION pos = sw->m_spine.GetHeadPosition(); pos;)
    EXPECT_EQ(static_cast<CNode__*>(sw->m_spine.GetNext(pos))->GetParent(), sw);
  EXPECT_EQ(sw->m_crossSection->m_pointCount, 4);
  EXPECT_EQ(sw->m_grid.m_nDivisions, 12);

  std::unique_ptr<CGeo> rev(MakeRevolution());
  auto r = LoadObject(StoreObject(rev.get(), kWriteVersionUnlimited), kWorldFileVersion);
  auto* rv = static_cast<CRevolution*>(r.get());
  // MakeRevolution never sets the axis mode, so the 1 has to come from the classes themselves.
  EXPECT_EQ(rv->m_profile->m_axisMode, 1);
  EXPECT_EQ(rv->m_sides, 24);
  EXPECT_DOUBLE_EQ(rv->m_profile->GetY(2), 2);

  std::unique_ptr<CGeo> faces(MakeFaces());
  auto f = LoadObject(StoreObject(faces.get(), kWriteVersionUnlimited), kWorldFileVersion);
  auto* fc = static_cast<CFaces*>(f.get());
  // The stored vertex arrays are not empty, so the mesh counts as current.
  // EmptyVertexArraysMarkTheMeshStale covers the opposite case.
  EXPECT_EQ(fc->m_meshStale, 0);
  EXPECT_EQ(fc->m_coordNode.m_strDefName, "Points");
  const CVertexArrayData& va = fc->m_vertexArrays;
  ASSERT_EQ(va.m_vertexCount, 3);
  // Stops the test here if an array is missing, since the lines below index into these arrays.
  ASSERT_TRUE(va.m_texCoords && va.m_colors && va.m_cornerMap && va.m_runs);
  // Element 8 is the z of the third normal, and element 3 below is the x of the second vertex.
  EXPECT_EQ(va.m_normals[8], 1.0f);
  EXPECT_EQ(va.m_vertices[3], 1.0f);
  EXPECT_EQ(va.m_cornerMap[0], 2);
  EXPECT_EQ(va.m_runCount, 2);
  EXPECT_EQ(va.m_rows, 2);

  std::unique_ptr<CGeo> nurbs(MakeNurbsSurface());
  auto n = LoadObject(StoreObject(nurbs.get(), kWriteVersionUnlimited), kWorldFileVersion);
  CNurbsData* nd = static_cast<CNurbsSurface*>(n.get())->m_nurbs;
  EXPECT_EQ(nd->m_pointCapacity, 4);
  // MakeNurbsSurface sets no texture coordinates, and their absence must read back as null and not
  // as an empty array.
  EXPECT_EQ(nd->m_texCoords, nullptr);
  EXPECT_EQ(nd->m_weights[3], 2.0f);
  EXPECT_EQ(nd->m_vKnots.m_capacity, 4);
  EXPECT_EQ(nd->m_vKnots.m_tessellation, -3);
}

TEST(GeometryRecords, CornerMapThatMissesVerticesIsDropped) {
  CVertexArrayData va;
  FillVertexArrays(va);
  // A map for two corners cannot cover three vertices.
  va.m_cornerMapCapacity = 2;
  CVertexArrayData into;
  RoundTripInPlace(va, into, kWriteVersionUnlimited);
  // The source is checked as well as the copy: storing removes the map from the object being
  // saved, so saving is not free of side effects here.
  EXPECT_EQ(va.m_cornerMap, nullptr);
  EXPECT_EQ(va.m_cornerMapCapacity, 0);
  EXPECT_EQ(into.m_cornerMap, nullptr);
  EXPECT_EQ(into.m_vertexCount, 3);
}

TEST(GeometryRecords, EmptyVertexArraysMarkTheMeshStale) {
  CFaces faces;
  faces.m_meshStale = 0;
  Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { faces.Serialize(ar); });
  CFaces back;
  // Cleared by hand so that the 1 expected below can only come from the read.
  back.m_meshStale = 0;
  LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.m_meshStale, 1);
}

// Older layouts: missing fields take their documented values.
TEST(GeometryRecords, OlderLayoutsReadWithTheirDefaults) {
  // A version-50 face set: shading 2, no run or per-face lists.
  std::unique_ptr<CGeo> source(MakeFaces());
  // The target starts with lists and a shading of its own. Reading an old record must replace
  // these, not merely leave out what the record lacks.
  CFaces into;
  into.m_aux0 = Array<std::int32_t>({1, 2});
  into.m_aux0Count = 2;
  into.m_aux1 = Array<std::int32_t>({3});
  into.m_aux1Count = 1;
  into.m_shading = 0;
  RoundTripInPlace(static_cast<CFaces&>(*source), into, 50);
  EXPECT_EQ(into.m_shading, 2);
  EXPECT_EQ(into.m_aux0, nullptr);
  EXPECT_EQ(into.m_aux1, nullptr);
  EXPECT_EQ(into.m_pointCount, 3);

  // A version-97 text: point size 12, no screen or extruded font style.
  std::unique_ptr<CGeo> text(MakeText());
  auto t = LoadObject(StoreObject(text.get(), 97), 97);
  auto* tx = static_cast<CText*>(t.get());
  EXPECT_EQ(tx->m_pointSize, 12.0);
  EXPECT_EQ(tx->m_screenFontStyle, 0);
  EXPECT_EQ(tx->m_extrudedFontStyle, 0);
  EXPECT_EQ(tx->m_lengthCount, 2);
  EXPECT_EQ(tx->m_strings.GetCount(), 2);

  // A version-19 revolution with crease angle 0 gets the default angle.
  std::unique_ptr<CGeo> rev(MakeRevolution());
  // The angle is set to 0 because only a zero is replaced: version 19 turns it into pi / 6, or 30
  // degrees, while version 20 keeps the zero as a real value.
  static_cast<CRevolution*>(rev.get())->m_creaseAngle = 0;
  auto r = LoadObject(StoreObject(rev.get(), 19), 19);
  EXPECT_EQ(static_cast<CRevolution*>(r.get())->m_creaseAngle, 0.5235987755983201);
  auto r20 = LoadObject(StoreObject(rev.get(), 20), 20);
  EXPECT_EQ(static_cast<CRevolution*>(r20.get())->m_creaseAngle, 0.0);
}

// Every truncation of every record raises the archive exception and leaves
// nothing behind.
TEST(GeometryRecords, TruncationRaisesTheArchiveException) {
  for (const GeoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CGeo> geo(c.make());
    Bytes full = StoreObject(geo.get(), kWriteVersionUnlimited);
    // Covers each prefix from the empty file to one byte short of the whole, so even a missing
    // last byte must raise the exception.
    for (size_t n = 0; n < full.size(); ++n) {
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_THROW(LoadObject(cut, kWorldFileVersion), CArchiveException) << n;
    }
  }
}

// Hostile counts: negative or huge counts in a short file are refused.
TEST(GeometryRecords, HostileCountsAreRefused) {
  // The three are a negative count, the largest 32-bit value, and one whose byte size wraps:
  // 0x40000000 entries of 4 bytes make 2^32, which is 0 in 32 bits.
  for (std::int32_t count : {-1, 0x7FFFFFFF, 0x40000000}) {
    SCOPED_TRACE(count);
    CFaces faces;
    Bytes bytes = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { faces.Serialize(ar); });
    // Overwrites the first field of the record, the point count. This works because Serialize is
    // called directly and writes no class header in front.
    std::memcpy(bytes.data(), &count, 4);
    CFaces back;
    EXPECT_THROW(LoadWith(bytes, kWorldFileVersion, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);

    if (count < 0) continue;  // negative dimensions are an empty surface
    CNurbsData nurbs;
    Bytes nb = StoreWith(kWriteVersionUnlimited, [&](CArchive& ar) { nurbs.Serialize(ar); });
    std::memcpy(nb.data(), &count, 4);
    // Goes into the second dimension, so that the product of the two no longer fits 32 bits:
    // 0x40000000 times 0x10000 is 2^46, whose low 32 bits are all zero.
    std::int32_t two = 0x10000;
    std::memcpy(nb.data() + 4, &two, 4);
    CNurbsData nback;
    EXPECT_THROW(LoadWith(nb, kWorldFileVersion, [&](CArchive& ar) { nback.Serialize(ar); }), CArchiveException);
  }
}

// Files 109 and 110 carry only the embedded children's metadata; later files
// carry the children's full records.
TEST(GeometryRecords, EmbeddedChildrenOfOldAndNewFiles) {
  for (int version : {109, 110, 111, 131}) {
    SCOPED_TRACE(version);
    std::unique_ptr<CGeo> source(MakeTriSet());
    auto* tri = static_cast<CTriSet*>(source.get());
    auto* meta = new CGenericNode("MetadataString");
    // The pointer from the child and the parent link back to it are separate, so both are set.
    // After loading, the parent must be the new set's own child, not this one.
    meta->SetParent(&tri->m_normalNode);
    tri->m_normalNode.m_pMetadata = meta;
    auto back = LoadObject(StoreObject(source.get(), version), version);
    auto* bt = static_cast<CTriSet*>(back.get());
    ASSERT_NE(bt->m_normalNode.m_pMetadata, nullptr);
    EXPECT_EQ(bt->m_normalNode.m_pMetadata->GetParent(), &bt->m_normalNode);
    // Only the child that had metadata may get it back; a reader that mixed up the order of the
    // children would fail here.
    EXPECT_EQ(bt->m_coordNode.m_pMetadata, nullptr);
    EXPECT_EQ(bt->m_fogCoordNode.m_strDefName == "Fog", version > 110);
  }
}

// A damaged face set whose index lists name values it lacks reads with those
// entries turned into -1, so nothing built from it reads past its arrays;
// valid entries and the lists' lengths stay (well-formed records round-trip
// byte for byte above).
TEST(GeometryRecords, FaceSetIndicesPastTheirValuesBecomeFaceEnds) {
  CFaces faces;
  faces.m_points = Array<double>({0, 0, 0, 1, 0, 0, 1, 1, 0});
  faces.m_pointCount = 3;
  // Three points allow indices 0 to 2. So 3 (just past the end), -7 and 0x7FFFFFFF each turn into
  // -1, while 0, 1, 2 and the closing -1 stay in their places.
  faces.m_coordIndex = Array<std::int32_t>({0, 1, 3, -7, 2, 0x7FFFFFFF, -1});
  faces.m_coordIndexCount = 7;
  faces.m_texCoords = Array<double>({0, 0, 1, 0});
  // Two texture coordinates make index 2 the first bad one in the list below.
  faces.m_texCoordCount = 2;
  faces.m_texCoordIndex = Array<std::int32_t>({0, 1, 2, -1});
  faces.m_texCoordIndexCount = 4;
  faces.m_normals = Array<double>({0, 0, 1});
  faces.m_normalCount = 1;
  faces.m_normalIndex = Array<std::int32_t>({0, 1, -2});
  faces.m_normalIndexCount = 3;
  // With a count of zero even index 0 is out of range, so the whole list becomes -1.
  faces.m_colorIndex = Array<std::int32_t>({0, -1});  // no colours at all
  faces.m_colorIndexCount = 2;
  auto back = RoundTrip(faces, kWorldFileVersion);
  ASSERT_TRUE(back);
  auto list = [](const std::int32_t* values, int count) { return std::vector<std::int32_t>(values, values + count); };
  EXPECT_EQ(list(back->m_coordIndex, back->m_coordIndexCount), (std::vector<std::int32_t>{0, 1, -1, -1, 2, -1, -1}));
  EXPECT_EQ(list(back->m_texCoordIndex, back->m_texCoordIndexCount), (std::vector<std::int32_t>{0, 1, -1, -1}));
  EXPECT_EQ(list(back->m_normalIndex, back->m_normalIndexCount), (std::vector<std::int32_t>{0, -1, -1}));
  EXPECT_EQ(list(back->m_colorIndex, back->m_colorIndexCount), (std::vector<std::int32_t>{-1, -1}));
  // The repaired set must still go through mesh building, which hands back the set itself.
  EXPECT_EQ(back->BuildMesh(nullptr), back.get());
}
