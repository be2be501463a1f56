// The extrusion family on export: the straight extrusion, the swept and the
// sculptured surface and the surface of revolution, each as an Extrusion
// node, as a generated IndexedFaceSet or as its NURBS patch; the cap
// triangles of their cross sections; and the NURBS patch surface itself.
#include <cmath>
#include <memory>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/modelling/extrusion_vertebrae.h"
#include "studio/modelling/mesh_build.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Looks at the direct parent only, so geometry that is not placed immediately under a Shape yields
// null.
CShape* SurfaceShape(CNode__* geometry) {
  CNode__* parent = geometry ? geometry->GetParent() : nullptr;
  return parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr;
}

// Null when the writer has no document, so callers test the pointer and otherwise go on as if no
// option were set.
CExportOptions* ExportOptionsOf(CSceneWriter* writer) {
  return writer->m_pDocument ? &writer->m_pDocument->m_Export : nullptr;
}

// The distance between two points of a dimension.
double PointDistance(const double* a, const double* b, int dimension) {
  double sum = 0;
  for (int i = 0; i < dimension; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

// All texture points of the generated face sets pass through here, which is where a texture matrix
// is applied to the coordinates themselves.
void WriteTexPoint(CSceneWriter* writer, double u, double v) {
  double p[2] = {u, v};
  if (writer->m_pTextureMatrix) {
    double mapped[2];
    TransformPoint2D(writer->m_pTextureMatrix, p, mapped);
    p[0] = mapped[0], p[1] = mapped[1];
  }
  CString text;
  writer->FormatVec2(text, p, 2);
  writer->WriteLine(text);
}

// The cap points of a section: its bounding box mapped onto the unit square.
void WriteCapTexPoints(CSceneWriter* writer, const C2DData* section) {
  // The lower limit avoids a division by zero for a flat section. With a box from x = 2 to x = 6,
  // a point at x = 3 gets u = (3 - 2) / 4 = 0.25.
  const double width = std::fabs(section->m_width) > 1e-12 ? section->m_width : 1e-7;
  const double height = std::fabs(section->m_height) > 1e-12 ? section->m_height : 1e-7;
  for (int j = 0; j < section->m_pointCount; ++j)
    WriteTexPoint(writer, (section->GetX(j) - section->m_minX) / width, (section->GetY(j) - section->m_minY) / height);
}

// The two side triangles of every quad between neighbouring stations.
void WriteSideTriangles(CSceneWriter* writer, int stations, int n, bool revolution) {
  // Expects the points of all stations one after another, n to a station. With n = 4 the first
  // quad of an extrusion gives 0, 1, 5 and 0, 5, 4, and that of a revolution 0, 4, 5 and 0, 5, 1,
  // which is the opposite winding. The last point of a section is not joined to the first, so a
  // closed section has to repeat its first point.
  for (int s = 0; s + 1 < stations; ++s) {
    const int b = s * n;
    for (int j = 0; j + 1 < n; ++j) {
      if (revolution) {
        for (int i : {b + j, b + j + n, b + n + j + 1, -1, b + j, b + n + j + 1, b + j + 1, -1}) writer->AddIndex(i);
      } else {
        for (int i : {b + j, b + j + 1, b + n + j + 1, -1, b + j, b + n + j + 1, b + n + j, -1}) writer->AddIndex(i);
      }
    }
  }
}

// The Extrusion's flags, crease angle and convexity, in field order.
void WriteExtrusionFlags(CSceneWriter* writer, int solid, int beginCap, int endCap, int ccw, double creaseAngle,
                         const C2DData* section, bool solidFirst) {
  // The flags default to true in an Extrusion, so they are written only when cleared. solidFirst
  // changes nothing but the place of the solid field in the output.
  if (solidFirst && !solid) writer->WriteBoolField("solid", false);
  if (!beginCap) writer->WriteBoolField("beginCap", false);
  if (!endCap) writer->WriteBoolField("endCap", false);
  if (!solidFirst && !solid) writer->WriteBoolField("solid", false);
  // The studio's ccw flag has the same meaning as the Extrusion's.
  if (!ccw) writer->WriteBoolField("ccw", false);
  if (creaseAngle > 1e-7) writer->WriteFloatField("creaseAngle", creaseAngle);
  if (!section->IsConvex()) writer->WriteBoolField("convex", false);
}

// The face-set triangle option applied to a built mesh of the geometry:
// true when the mesh was written.
bool WroteRebuiltMesh(CSceneWriter* writer, CGeo* geometry, bool processed, double creaseAngle, int solid) {
  // Without options the triangle setting counts as 0, and false sends the caller on to write its
  // own face set. A setting of 1 triangulates the mesh; other non-zero values write it as it was
  // built.
  CExportOptions* options = ExportOptionsOf(writer);
  const int triangles = options ? options->m_nFaceSetTriangulation : 0;
  if (triangles == 0 || processed) return false;
  CFaces* mesh = geometry->BuildMesh(writer->m_pDocument);
  if (!mesh) return false;
  std::unique_ptr<CFaces> owned;
  // BuildMesh can hand back the geometry itself, which must not be deleted here. This test
  // therefore has to stand before the mesh is taken into ownership.
  if (mesh == geometry) return false;
  owned.reset(mesh);
  if (triangles == 1) mesh->Triangulate(1);
  mesh->SetFaceOptions(creaseAngle, solid, 1);
  // Names the geometry that the temporary mesh stands for while it is written, and is cleared
  // straight afterwards so that no later face set is taken for this geometry.
  writer->m_pFaceSetSource = geometry;
  mesh->WriteFaceSet(writer, true, SurfaceShape(geometry));
  writer->m_pFaceSetSource = nullptr;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- cross sections

void C2DData::WriteCapIndices(CSceneWriter* writer, int cap, int offset) const {
  // The stored triangles count from the section's own first point. offset is the place of the
  // cap's first point in the list being indexed, which differs between the coordinates and the
  // texture coordinates.
  if (cap < 0 || cap > 1) return;
  const CDWordArray& triangles = m_capTriangles[cap];
  writer->BeginIndexLine(offset);
  // An incomplete group at the end of the list is ignored.
  for (INT_PTR t = 0; t + 2 < triangles.GetSize(); t += 3) {
    const int a = static_cast<int>(triangles[t]), b = static_cast<int>(triangles[t + 1]),
              c = static_cast<int>(triangles[t + 2]);
    // A triangle that names a point the section does not have is dropped whole, so no index
    // reaches into the points of another station.
    if (a < 0 || b < 0 || c < 0 || a >= m_pointCount || b >= m_pointCount || c >= m_pointCount) continue;
    writer->AddIndex(a);
    writer->AddIndex(b);
    writer->AddIndex(c);
    writer->AddIndex(-1);
  }
  writer->FlushIndexLine();
}

// ---------------------------------------------------------------- NURBS

void CExtrusion::WriteAsNurbs(CSceneWriter* writer) {
  // m_nurbs is used only after the update reports success; otherwise nothing is written.
  if (UpdateNurbsData(false)) m_nurbs->WritePatchSurface(writer, SurfaceShape(this), m_ccw, m_solid);
}

void CNurbsData::WritePatchSurface(CSceneWriter* writer, CShape* shape, int ccw, int solid) {
  CNode__* geometry = shape ? shape->m_pGeometry : nullptr;
  CExportOptions* options = ExportOptionsOf(writer);
  // 1. As a face set.
  if ((geometry && writer->MustExportAsFaceSet(geometry)) || (options && options->m_nNurbsSurfaceMode == 1)) {
    // When no face set can be made, nothing is written at all; the patch node is not used as a
    // substitute. The crease angle of pi asks for smooth shading across all edges.
    if (CFaces* faces = MakeNurbsFaceSet(this, ccw, solid)) {
      faces->SetFaceOptions(3.14159265359, solid, ccw);
      writer->m_pFaceSetSource = geometry;
      faces->WriteFaceSet(writer, false, shape);
      writer->m_pFaceSetSource = nullptr;
      delete faces;
    }
    return;
  }
  // 2. A patch needs two rows and two columns.
  if (m_uDimension <= 1 || m_vDimension <= 1 || !m_points) return;
  // 3. The node, recorded under the Shape's geometry so that a repeated
  // geometry becomes a USE.
  const CString defName = geometry ? geometry->m_strDefName : CString();
  if (writer->WriteFieldNodeBegin("geometry", "NurbsPatchSurface", defName, geometry)) return;
  // 4. Flags and sizes. The X3D NurbsPatchSurface has no ccw field in the
  // XML document type; the classic encodings keep the studio's.
  if (!solid) writer->WriteBoolField("solid", false);
  if (!writer->m_bXml) writer->WriteBoolField("ccw", ccw != 0);
  writer->WriteIntField("uDimension", m_uDimension);
  writer->WriteIntField("vDimension", m_vDimension);
  writer->WriteIntField("uOrder", m_uKnots.m_order);
  writer->WriteIntField("vOrder", m_vKnots.m_order);
  writer->WriteIntField("uTessellation", m_uKnots.m_tessellation);
  writer->WriteIntField("vTessellation", m_vKnots.m_tessellation);
  // 5. The u knots as stored.
  CString text;
  writer->BeginMFField("uKnot", false);
  // Missing knots end the loop at once and leave an empty field.
  for (int i = 0; m_uKnots.m_knots && i < m_uKnots.m_knotCount; ++i) {
    FormatNumber(text, m_uKnots.m_knots[i]);
    writer->WriteLine(text);
  }
  writer->EndMFField();
  // 6. The v knots mirrored and reversed: the studio keeps v the other way.
  writer->BeginMFField("vKnot", false);
  if (m_vKnots.m_knots && m_vKnots.m_knotCount > 0) {
    // Mirroring and reversing together keep the knots rising and bring them into the range 0 to 1.
    // Knots 0, 0, 1, 4, 4 become 0, 0, 0.75, 1, 1. The lower limit on the range avoids a division
    // by zero when all knots are equal.
    const double first = m_vKnots.m_knots[0], last = m_vKnots.m_knots[m_vKnots.m_knotCount - 1];
    double range = last - first;
    if (range < 1e-7) range = 1e-7;
    for (int i = m_vKnots.m_knotCount - 1; i >= 0; --i) {
      FormatNumber(text, (last - m_vKnots.m_knots[i]) / range);
      writer->WriteLine(text);
    }
  }
  writer->EndMFField();
  // The weights of a rational surface, in the order of the control points.
  const int points = m_uDimension * m_vDimension;
  // The rows run from the last v row to the first, as they do for the control points below and as
  // the reversed v knots require. With 3 columns and 2 rows the stored weights come out in the
  // order 3, 4, 5, 0, 1, 2.
  if (m_weights) {
    std::vector<double> weights;
    weights.reserve(static_cast<size_t>(points));
    for (int v = m_vDimension - 1; v >= 0; --v)
      for (int u = 0; u < m_uDimension; ++u) weights.push_back(m_weights[v * m_uDimension + u]);
    writer->BeginMFField("weight", false);
    writer->WriteFloatValues(points, weights.data(), 6, 0);
    writer->EndMFField();
  }
  // 7. The control points, the rows from the last v row to the first.
  CGenericNode* record = nullptr;
  CString coordName;
  // Only a CNurbsSurface carries a coordinate node of its own, so the cast is valid for that kind
  // alone. The patch of an extrusion gets a nameless Coordinate without a record.
  if (geometry && geometry->m_nNodeKind == kNodeNurbsSurface) {
    record = &static_cast<CNurbsSurface*>(geometry)->m_coordNode;
    coordName = record->m_strDefName;
  }
  if (!writer->WriteFieldNodeBegin("controlPoint", "Coordinate", coordName, record)) {
    writer->BeginMFField("point", false);
    for (int v = m_vDimension - 1; v >= 0; --v)
      for (int u = 0; u < m_uDimension; ++u) {
        const float* p = m_points + 3 * (v * m_uDimension + u);
        double d[3] = {p[0], p[1], p[2]};
        writer->FormatVec3(text, d, 0);
        writer->WriteLine(text);
      }
    writer->EndMFField();
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
}

int CNurbsSurface::Write(CSceneWriter* writer) {
  // For a USE the begin call is all there is to write, so neither a body nor a node end follows.
  // The other Write methods here treat a USE in the same way.
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "NurbsPatchSurface", "", this);
    return 0;
  }
  if (m_nurbs) m_nurbs->WritePatchSurface(writer, SurfaceShape(this), m_ccw, m_solid);
  return 0;
}

// ---------------------------------------------------------------- extrusion family as face sets

void CExtrusion::WriteAsFaceSet(CSceneWriter* writer, bool processed, bool textured) {
  // Places the cross section at a series of stations, joins neighbouring stations with triangles
  // and closes the ends with the section's cap triangles. The index fields are written before the
  // points they refer to, so the point layout has to be settled first.
  C2DData* section = GetCrossSection();
  const int n = section ? section->m_pointCount : 0;
  if (n < 2 || !section->m_points) return;
  if (WroteRebuiltMesh(writer, this, processed, m_creaseAngle, m_solid)) return;
  CShape* shape = SurfaceShape(this);
  textured = textured || (shape && shape->HasTexture());

  // Stations: the straight extrusion's two ends, or one per vertebra.
  struct Station {
    double matrix[12];
    const C2DData* section;
  };
  std::vector<Station> stations;
  // Everything but the straight extrusion is expected to be a CSweep. Should the cast give null,
  // the geometry is treated as a straight one with two stations.
  auto* sweep = m_nNodeKind == kNodeExtrusion ? nullptr : dynamic_cast<CSweep*>(this);
  const bool sculpture = m_nNodeKind == kNodeSculpture;
  if (!sweep) {
    Station s{};
    SetIdentityMatrix(s.matrix);
    s.section = section;
    stations.push_back(s);
    // Entry 10 is the y part of the translation, which puts the second station at the same (0,
    // m_depth, 0) where Write ends the spine.
    s.matrix[10] = m_depth;
    stations.push_back(s);
  } else {
    for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
      auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(pos));
      if (!vertebra) continue;
      Station s{};
      for (int i = 0; i < 12; ++i) s.matrix[i] = vertebra->m_Matrix[i];
      const C2DData* own = sculpture ? sweep->GetSectionOf(vertebra) : section;
      // The indices assume n points at every station, so a vertebra's own section is accepted only
      // with the same point count. Otherwise the common section takes its place.
      s.section = own && own->m_pointCount == n && own->m_points ? own : section;
      stations.push_back(s);
    }
    if (stations.size() < 2) return;
  }
  const int count = static_cast<int>(stations.size());
  const bool sides = m_middle != 0;
  const bool beginCap = m_beginCap != 0, endCap = m_endCap != 0;

  // Tells whether the points of a station are written. Inner stations serve only the sides, and an
  // end station serves the sides or its own cap.
  auto written = [&](int s) {
    if (s == 0) return sides || beginCap;
    if (s == count - 1) return sides || endCap;
    return sides;
  };
  // Finds the index of the last station's first point after the unwritten stations are left out.
  // With 3 stations of 5 points it is 10 with sides, 5 with both caps but no sides, and 0 with the
  // end cap alone.
  int lastFirstPoint = 0;
  for (int s = 0, at = 0; s < count; ++s)
    if (written(s)) {
      if (s == count - 1) lastFirstPoint = at;
      at += n;
    }

  if (writer->WriteFieldNodeBegin("geometry", "IndexedFaceSet", m_strDefName, this)) return;
  if (!m_solid) writer->WriteBoolField("solid", false);
  if (!m_ccw) writer->WriteBoolField("ccw", false);
  writer->WriteFloatField("creaseAngle", m_creaseAngle);

  writer->BeginMFField("coordIndex", false);
  writer->BeginIndexLine(0);
  if (sides) WriteSideTriangles(writer, count, n, false);
  writer->FlushIndexLine();
  // The begin cap can use offset 0 because station 0, when written, comes first in the point list.
  if (endCap) stations.back().section->WriteCapIndices(writer, 0, lastFirstPoint);
  if (beginCap) stations.front().section->WriteCapIndices(writer, 1, 0);
  writer->EndMFField();

  if (textured) {
    writer->BeginMFField("texCoordIndex", false);
    writer->BeginIndexLine(0);
    if (sides) WriteSideTriangles(writer, count, n, false);
    writer->FlushIndexLine();
    // Cap points have texture coordinates of their own, so they follow the side points in the
    // order end cap, begin cap. With 3 stations of 5 points the end cap starts at 15 and the begin
    // cap at 20, or at 15 without an end cap. The texCoord points below must be written in the
    // same order.
    const int endOffset = sides ? count * n : 0;
    if (endCap) stations.back().section->WriteCapIndices(writer, 0, endOffset);
    if (beginCap) stations.front().section->WriteCapIndices(writer, 1, endCap ? endOffset + n : endOffset);
    writer->EndMFField();
  }

  // The points: each station's section (x, y) placed as (x, 0, -y).
  std::vector<double> placed(static_cast<size_t>(count) * n * 3);
  // All stations are placed, even those whose points are not written, so this buffer is addressed
  // by s * n + j whatever the caps and sides are.
  for (int s = 0; s < count; ++s)
    for (int j = 0; j < n; ++j) {
      const double p[3] = {stations[s].section->GetX(j), 0.0, -stations[s].section->GetY(j)};
      TransformPoint(stations[s].matrix, p, &placed[(static_cast<size_t>(s) * n + j) * 3]);
    }
  if (!writer->WriteFieldNodeBegin("coord", "Coordinate", "", nullptr)) {
    writer->BeginMFField("point", false);
    CString text;
    for (int s = 0; s < count; ++s) {
      // The stations skipped here must be the ones skipped when lastFirstPoint was worked out, or
      // the end cap would point at the wrong vertices.
      if (!written(s)) continue;
      for (int j = 0; j < n; ++j) {
        writer->FormatVec3(text, &placed[(static_cast<size_t>(s) * n + j) * 3], 1);
        writer->WriteLine(text);
      }
    }
    writer->EndMFField();
    writer->WriteNodeEnd();
  }

  if (textured && !writer->WriteFieldNodeBegin("texCoord", "TextureCoordinate", "", nullptr)) {
    writer->BeginMFField("point", false);
    if (sides) {
      // u along the section, v along the spine (per section point, its own
      // path length).
      std::vector<double> total(static_cast<size_t>(n), 0.0);
      // The full path length of each section point has to be known before the first v can be
      // written. If a point travels 1 and then 3 units, its v values are 0, 0.25 and 1.
      for (int s = 1; s < count; ++s)
        for (int j = 0; j < n; ++j)
          total[j] += PointDistance(&placed[(static_cast<size_t>(s) * n + j) * 3],
                               &placed[(static_cast<size_t>(s - 1) * n + j) * 3], 3);
      std::vector<double> running(static_cast<size_t>(n), 0.0);
      for (int s = 0; s < count; ++s) {
        const C2DData* own = stations[s].section;
        // u is the distance along the section divided by its perimeter, with a small substitute
        // for a perimeter of zero.
        const double perimeter = own->m_perimeter > 1e-12 ? own->m_perimeter : 1e-7;
        double along = 0;
        for (int j = 0; j < n; ++j) {
          if (j > 0) {
            const double a[2] = {own->GetX(j - 1), own->GetY(j - 1)}, b[2] = {own->GetX(j), own->GetY(j)};
            along += PointDistance(a, b, 2);
          }
          if (s > 0)
            running[j] += PointDistance(&placed[(static_cast<size_t>(s) * n + j) * 3],
                                   &placed[(static_cast<size_t>(s - 1) * n + j) * 3], 3);
          double v = 0;
          if (!sweep) v = s == 0 ? 0.0 : 1.0;
          else v = total[j] > 1e-12 ? running[j] / total[j] : 0.0;
          WriteTexPoint(writer, along / perimeter, v);
        }
      }
    }
    if (endCap) WriteCapTexPoints(writer, stations.back().section);
    if (beginCap) WriteCapTexPoints(writer, stations.front().section);
    writer->EndMFField();
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
}

// Turns the profile about the y axis in k steps and joins the k + 1 stations. On a full turn the
// last station lies on the first but keeps its own points, so that the texture can run from 0 to 1
// without jumping back.
void CRevolution::WriteAsFaceSet(CSceneWriter* writer, bool processed, bool textured) {
  const C2DData* profile = GetProfile();
  const int n = profile ? profile->m_pointCount : 0;
  if (n < 2 || !profile->m_points) return;
  if (WroteRebuiltMesh(writer, this, processed, m_creaseAngle, m_solid)) return;
  CShape* shape = SurfaceShape(this);
  textured = textured || (shape && shape->HasTexture());

  // m_sides counts the segments of a full turn, with 16 used when it is not positive.
  const int segments = m_sides > 0 ? m_sides : 16;
  // The factor is 1 / (2 pi), so k is the rounded share of the turn: a sweep of pi with 16
  // segments gives 8. At least 2 steps are made, even when that exceeds the segment count. The
  // step below keeps the sign of the sweep angle.
  int k = static_cast<int>(std::fabs(m_sweepAngle) * segments * 0.15915494309188485 + 0.5);
  if (k > segments) k = segments;
  if (k < 2) k = 2;
  const double step = m_sweepAngle / k;
  // The limit is about 99 percent of a full turn. Beyond it the ends practically meet, so no caps
  // are written whatever the cap flags say.
  const bool caps = std::fabs(m_sweepAngle) <= 6.2203534541082;
  const bool sides = m_middle != 0;
  const bool beginCap = caps && m_beginCap, endCap = caps && m_endCap;

  if (writer->WriteFieldNodeBegin("geometry", "IndexedFaceSet", "", this)) return;
  if (!m_solid) writer->WriteBoolField("solid", false);
  if (!m_ccw) writer->WriteBoolField("ccw", false);
  writer->WriteFloatField("creaseAngle", m_creaseAngle);

  writer->BeginMFField("coordIndex", false);
  writer->BeginIndexLine(0);
  if (sides) WriteSideTriangles(writer, k + 1, n, true);
  writer->FlushIndexLine();
  // The points of all k + 1 stations are written below whether or not there are sides, so the end
  // cap can rely on k * n. The two cap lists are used the other way round from the extrusion, in
  // line with the reversed side winding.
  if (endCap) profile->WriteCapIndices(writer, 1, k * n);
  if (beginCap) profile->WriteCapIndices(writer, 0, 0);
  writer->EndMFField();

  if (textured) {
    writer->BeginMFField("texCoordIndex", false);
    writer->BeginIndexLine(0);
    if (sides) WriteSideTriangles(writer, k + 1, n, true);
    writer->FlushIndexLine();
    // Same layout as for the extrusion: the side points, then the end cap, then the begin cap.
    const int endOffset = sides ? (k + 1) * n : 0;
    if (endCap) profile->WriteCapIndices(writer, 1, endOffset);
    if (beginCap) profile->WriteCapIndices(writer, 0, endCap ? endOffset + n : endOffset);
    writer->EndMFField();
  }

  if (!writer->WriteFieldNodeBegin("coord", "Coordinate", "", nullptr)) {
    writer->BeginMFField("point", false);
    CString text;
    for (int s = 0; s <= k; ++s) {
      // A profile point (x, y) keeps its height and moves on a circle of radius x. At an angle of
      // pi / 2 a point with x = 2 lands at z = -2.
      const double a = m_startAngle + s * step;
      for (int j = 0; j < n; ++j) {
        const double x = profile->GetX(j), y = profile->GetY(j);
        const double p[3] = {x * std::cos(a), y, -x * std::sin(a)};
        writer->FormatVec3(text, p, 1);
        writer->WriteLine(text);
      }
    }
    writer->EndMFField();
    writer->WriteNodeEnd();
  }

  if (textured && !writer->WriteFieldNodeBegin("texCoord", "TextureCoordinate", "", nullptr)) {
    writer->BeginMFField("point", false);
    if (sides) {
      // Here u runs around the sweep and v along the profile. The length is measured first so that
      // v ends at 1, and a profile of no length gets a small divisor instead of zero.
      double length = 0;
      for (int j = 1; j < n; ++j) {
        const double a[2] = {profile->GetX(j - 1), profile->GetY(j - 1)}, b[2] = {profile->GetX(j), profile->GetY(j)};
        length += PointDistance(a, b, 2);
      }
      if (length < 1e-12) length = 1e-7;
      for (int s = 0; s <= k; ++s) {
        double along = 0;
        for (int j = 0; j < n; ++j) {
          if (j > 0) {
            const double a[2] = {profile->GetX(j - 1), profile->GetY(j - 1)},
                         b[2] = {profile->GetX(j), profile->GetY(j)};
            along += PointDistance(a, b, 2);
          }
          WriteTexPoint(writer, static_cast<double>(s) / k, along / length);
        }
      }
    }
    if (endCap) WriteCapTexPoints(writer, profile);
    if (beginCap) WriteCapTexPoints(writer, profile);
    writer->EndMFField();
    writer->WriteNodeEnd();
  }
  writer->WriteNodeEnd();
}

// ---------------------------------------------------------------- Extrusion nodes

int CExtrusion::Write(CSceneWriter* writer) {
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "Extrusion", "", this);
    return 0;
  }
  C2DData* section = GetCrossSection();
  if (!section || section->m_pointCount < 2 || !section->m_points) return 0;
  // A non-zero surface type takes precedence over the face set options tested below, although
  // WritePatchSurface may still turn the patch into a face set.
  if (m_surfaceType != 0) {
    WriteAsNurbs(writer);
    return 0;
  }
  CExportOptions* options = ExportOptionsOf(writer);
  // An Extrusion node has no field that hides its sides, so a surface without the middle part has
  // to become a face set.
  if ((options && options->m_nExtrusionMode == 1) || writer->MustExportAsFaceSet(this) || !m_middle || m_forceMesh) {
    WriteAsFaceSet(writer, false, false);
    return 0;
  }
  if (writer->WriteFieldNodeBegin("geometry", "Extrusion", m_strDefName, this)) return 0;
  WriteExtrusionFlags(writer, m_solid, m_beginCap, m_endCap, m_ccw, m_creaseAngle, section, true);
  writer->BeginMFField("crossSection", false);
  for (int j = 0; j < section->m_pointCount; ++j) writer->WriteCrossSectionPoint(section->m_points, j);
  writer->EndMFField();
  writer->BeginMFField("spine", false);
  CString text;
  // The spine has two points on the y axis, the same ends that the two stations of WriteAsFaceSet
  // have.
  const double bottom[3] = {0, 0, 0}, top[3] = {0, m_depth, 0};
  writer->FormatVec3(text, bottom, 0);
  writer->WriteLine(text);
  writer->FormatVec3(text, top, 0);
  writer->WriteLine(text);
  writer->EndMFField();
  writer->WriteNodeEnd();
  return 0;
}

// Chooses between a USE, a NURBS patch, a face set and an Extrusion node, in that order. The
// Extrusion is the only form that needs the vertebrae converted into orientations and scales.
int CSweep::Write(CSceneWriter* writer) {
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "Extrusion", "", this);
    return 0;
  }
  C2DData* section = GetCrossSection();
  if (GetVertebraCount() < 2 || !section || section->m_pointCount < 2 || !section->m_points) return 0;
  if (m_surfaceType != 0) {
    WriteAsNurbs(writer);
    return 0;
  }
  CExportOptions* options = ExportOptionsOf(writer);
  if (writer->m_nAnimatedShape || (options && options->m_nSweptSurfaceMode == 1) || writer->MustExportAsFaceSet(this) ||
      !m_middle || m_forceMesh) {
    WriteAsFaceSet(writer, false, false);
    return 0;
  }
  if (writer->WriteFieldNodeBegin("geometry", "Extrusion", m_strDefName, this)) return 0;
  WriteExtrusionFlags(writer, m_solid, m_beginCap, m_endCap, m_ccw, m_creaseAngle, section, true);
  writer->BeginMFField("crossSection", false);
  for (int j = 0; j < section->m_pointCount; ++j) writer->WriteCrossSectionPoint(section->m_points, j);
  writer->EndMFField();

  // Both vectors are filled in one pass that skips null entries, so index i means the same
  // vertebra in each of them and in the frames built from the spine.
  std::vector<CGroup*> vertebrae;
  std::vector<double> spine;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;)
    if (auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos))) {
      vertebrae.push_back(vertebra);
      spine.insert(spine.end(), vertebra->m_Translation, vertebra->m_Translation + 3);
    }
  writer->BeginMFField("spine", false);
  CString text;
  for (size_t i = 0; i < vertebrae.size(); ++i) {
    writer->FormatVec3(text, &spine[3 * i], 0);
    writer->WriteLine(text);
  }
  writer->EndMFField();

  // The studio's vertebrae turn and scale freely; an Extrusion derives its
  // section planes from the spine. Each vertebra is written as its turn and
  // scale relative to the spine-aligned frame at its point.
  CObList frames;
  if (BuildExtrusionVertebrae(static_cast<int>(vertebrae.size()), frames, spine.data(), nullptr, nullptr)) {
    std::vector<double> rotations, scales;
    POSITION at = frames.GetHeadPosition();
    for (size_t i = 0; i < vertebrae.size() && at; ++i) {
      auto* frame = static_cast<CGroup*>(frames.GetNext(at));
      double inverse[12], relative[12], lengths[3], rotation[4];
      // Multiplying by the inverse of the frame leaves only what the vertebra adds to it. A
      // vertebra aligned with an unscaled frame but twice as large gives no turn and a scale of
      // (2, 2). The translation is not used, since the spine already carries it.
      InvertMatrix(frame->m_Matrix, inverse);
      MultiplyMatrices(inverse, vertebrae[i]->m_Matrix, relative);
      // Takes the scale out of the columns and must come before the rotation is read, which needs
      // columns of unit length.
      NormalizeMatrixColumns(relative, lengths);
      MatrixToRotation(rotation, relative);
      rotations.insert(rotations.end(), rotation, rotation + 4);
      // The cross section lies in the x-z plane, so only the x and z lengths go into the scale
      // field.
      scales.push_back(lengths[0]);
      scales.push_back(lengths[2]);
    }
    writer->BeginMFField("orientation", false);
    for (size_t i = 0; i < rotations.size() / 4; ++i) {
      FormatVec4(text, &rotations[4 * i]);
      writer->WriteLine(text);
    }
    writer->EndMFField();
    writer->BeginMFField("scale", false);
    for (size_t i = 0; i < scales.size() / 2; ++i) {
      writer->FormatVec2(text, &scales[2 * i], 0);
      writer->WriteLine(text);
    }
    writer->EndMFField();
  }
  while (!frames.IsEmpty()) delete frames.RemoveHead();
  writer->WriteNodeEnd();
  return 0;
}

// There is no Extrusion form here: a sculpture can have a different section at each vertebra,
// while an Extrusion holds a single crossSection. It therefore becomes a patch or a face set, and
// a USE names IndexedFaceSet.
int CSculpture::Write(CSceneWriter* writer) {
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "IndexedFaceSet", "", this);
    return 0;
  }
  C2DData* section = GetCrossSection();
  if (GetVertebraCount() < 2 || !section || section->m_pointCount < 2) return 0;
  if (m_surfaceType != 0)
    WriteAsNurbs(writer);
  else
    WriteAsFaceSet(writer, false, false);
  return 0;
}

// The Extrusion form is used only for a turn that is full to within about 1e-7 and has its sides.
// A smaller or negative sweep angle goes to the face set.
int CRevolution::Write(CSceneWriter* writer) {
  if (m_pUseTarget) {
    writer->WriteFieldNodeBegin("geometry", "Extrusion", "", this);
    return 0;
  }
  const C2DData* profile = GetProfile();
  if (!profile || profile->m_pointCount < 2 || !profile->m_points) return 0;
  CExportOptions* options = ExportOptionsOf(writer);
  if ((options && options->m_nRevolutionMode == 1) || writer->MustExportAsFaceSet(this) ||
      m_sweepAngle < 6.28318520718 || !m_middle) {
    WriteAsFaceSet(writer, false, false);
    return 0;
  }
  if (writer->WriteFieldNodeBegin("geometry", "Extrusion", m_strDefName, this)) return 0;
  WriteExtrusionFlags(writer, m_solid, m_beginCap, m_endCap, m_ccw, m_creaseAngle, profile, false);
  CString text;
  writer->BeginMFField("crossSection", false);
  for (int j = 0; j < profile->m_pointCount; ++j) {
    const double p[2] = {profile->GetX(j), profile->GetY(j)};
    writer->FormatVec2(text, p, 1);
    writer->WriteLine(text);
  }
  writer->EndMFField();

  const int segments = m_sides > 0 ? m_sides : 16;
  int k = static_cast<int>(std::fabs(m_sweepAngle) * segments * 0.15915494309188485);
  if (k > segments) k = segments;
  if (k < 2) k = 2;
  const double step = m_sweepAngle / k;
  double quarter[12];
  // An Extrusion lays its cross section in the x-z plane. This quarter turn stands the profile
  // upright before it is turned about the y axis, so it has to be the right-hand factor of the
  // product below.
  MakeQuarterTurn(0, -1, quarter);
  writer->BeginMFField("orientation", false);
  for (int s = 0; s <= k; ++s) {
    // The angles run backwards, from the end of the sweep to its start.
    double a = m_startAngle + m_sweepAngle - s * step;
    // The trace of the combined matrix is cos(a), so at pi the whole rotation is a half turn,
    // where the sine is zero and the axis cannot be taken from the matrix's skew part. A nudge of
    // 0.005 radians, about 0.3 degrees, keeps clear of that point.
    if (std::fabs(a - 3.14159265359) < 0.0001) a += 0.005;
    double turn[12], both[12], rotation[4];
    MakeAxisRotation(1, a, 0, turn);
    MultiplyMatrices(turn, quarter, both);
    MatrixToAxisAngle(rotation, rotation[3], both);
    FormatVec4(text, rotation);
    writer->WriteLine(text);
  }
  writer->EndMFField();
  writer->BeginMFField("spine", false);
  const double origin[3] = {0, 0, 0};
  writer->FormatVec3(text, origin, 0);
  // All spine points lie at the origin, so the orientations alone sweep the profile around. There
  // must be k + 1 points, one for each orientation.
  for (int s = 0; s <= k; ++s) writer->WriteLine(text);
  writer->EndMFField();
  writer->WriteNodeEnd();
  return 0;
}
