// The classic readers of NurbsSurface / NurbsPatchSurface (into the
// surface's NURBS control record) and of Extrusion (into a swept surface's
// cross section and vertebrae).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/modelling/extrusion_vertebrae.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/nurbs_text.h"

using namespace classic;

namespace {

// A number list, with or without its '['.
std::vector<double> ReadNumberList(CVrmlParse* reader) {
  std::vector<double> values;
  reader->ConsumeChar('[');
  int count = 0;
  // ReadMFDoubleList hands back an array that this function owns and deletes. A null result leaves
  // the vector empty, which callers treat as a list of no numbers.
  double* list = ReadMFDoubleList(count, reader->m_pCursor);
  UpdateParseProgress(reader);
  if (list) values.assign(list, list + count);
  delete[] list;
  return values;
}

// The node form of controlPoint and texCoord: DEF, USE, or the node with an
// optional point list.
void ReadPointNode(CVrmlParse* reader, const char* nodeName, CGenericNode* child, std::vector<double>& values) {
  CString defName = ReadOptionalDefName(reader);
  if (KeywordAt(reader->m_pCursor, "USE")) {
    ReadUseReference(reader, child);
    return;
  }
  // On a different node name the function returns here with values untouched, so the caller keeps
  // what it had.
  if (!MatchNodeOpening(nodeName, reader)) return;
  if (MatchKeyword("point", reader)) {
    if (child && !defName.IsEmpty()) {
      child->m_strDefName = defName;
      RegisterDefName(defName, child, reader);
    }
    if (!ReadIsConnection(reader, child, nullptr)) values = ReadNumberList(reader);
  }
  if (!reader->ConsumeChar('}')) Fail("Could not find \"}\"");
}

// Copies a grid of width-wide entries with the v rows in opposite order, while the order along u
// stays. With width 3, uDimension 2 and vDimension 3, the entry at j 0, i 1 starts at out[3] and
// comes from values[15], in the last row. The values must hold at least width * uDimension *
// vDimension numbers, since nothing is checked here; ReadVrml compares the sizes before each call.
std::vector<float> ReversedRows(const std::vector<double>& values, int width, int uDimension, int vDimension) {
  std::vector<float> out(static_cast<size_t>(width) * uDimension * vDimension);
  for (int j = 0; j < vDimension; ++j)
    for (int i = 0; i < uDimension; ++i)
      for (int k = 0; k < width; ++k)
        out[(static_cast<size_t>(j) * uDimension + i) * width + k] =
            static_cast<float>(values[(static_cast<size_t>(vDimension - 1 - j) * uDimension + i) * width + k]);
  return out;
}

}  // namespace

// ---- NURBS ----

int CNurbsData::ReadVrml(CVrmlParse* reader) {
  // A reference, not a copy: the helpers advance the reader's own cursor, and the loop has to see
  // that movement.
  char*& cursor = reader->m_pCursor;
  CNode__* current = reader->m_pCurrentGeometry;
  // Null when the current geometry is of another kind. The text is then still parsed to its end,
  // but ccw, solid and the point nodes have nowhere to be stored.
  CNurbsSurface* surface =
      current && current->m_nNodeKind == kNodeNurbsSurface ? static_cast<CNurbsSurface*>(current) : nullptr;
  int uDimension = 0, vDimension = 0, uOrder = 3, vOrder = 3, uTessellation = -4, vTessellation = -4;
  // Everything is collected in locals first, because fields may come in any order and the sizes
  // can only be compared once all are read.
  std::vector<double> points, weights, texCoords, uKnots, vKnots;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      break;
    }
    struct IntField {
      const char* name;
      int* target;
    };
    const IntField ints[] = {{"uDimension", &uDimension},       {"vDimension", &vDimension},
                             {"uOrder", &uOrder},               {"vOrder", &vOrder},
                             {"uTessellation", &uTessellation}, {"vTessellation", &vTessellation}};
    bool taken = false;
    // Both keywords share one branch, so m_strFieldName is used to tell which of them has just
    // matched.
    if (MatchKeyword("ccw", reader) || MatchKeyword("solid", reader)) {
      // Kept in the surface itself.
      const bool ccw = reader->m_strFieldName == "ccw";
      if (!ReadIsConnection(reader, current, nullptr)) {
        int value = ReadBool(reader);
        if (surface) (ccw ? surface->m_ccw : surface->m_solid) = value;
      }
      continue;
    }
    for (const IntField& field : ints) {
      if (!MatchKeyword(field.name, reader)) continue;
      // A field bound by IS has no value to read here, so its target keeps the default set above.
      if (!ReadIsConnection(reader, current, nullptr)) *field.target = ReadInteger(reader);
      taken = true;
      break;
    }
    // The break above leaves only the for loop; this flag carries the match out to the while loop.
    if (taken) continue;
    if (MatchKeyword("controlPoint", reader)) {
      if (ReadIsConnection(reader, current, nullptr)) continue;
      // A bracket means the numbers are written directly in the field; otherwise a node, DEF or
      // USE is expected.
      if (*cursor == '[') points = ReadNumberList(reader);
      else ReadPointNode(reader, "Coordinate", surface ? &surface->m_coordNode : nullptr, points);
    } else if (MatchKeyword("weight", reader)) {
      if (!ReadIsConnection(reader, current, nullptr)) weights = ReadNumberList(reader);
    } else if (MatchKeyword("texCoord", reader)) {
      if (ReadIsConnection(reader, current, nullptr)) continue;
      if (*cursor == '[') texCoords = ReadNumberList(reader);
      else ReadPointNode(reader, "TextureCoordinate", surface ? &surface->m_texCoordNode : nullptr, texCoords);
    } else if (MatchKeyword("uKnot", reader)) {
      if (!ReadIsConnection(reader, current, nullptr)) uKnots = ReadNumberList(reader);
    } else if (MatchKeyword("vKnot", reader)) {
      if (!ReadIsConnection(reader, current, nullptr)) vKnots = ReadNumberList(reader);
    } else {
      Fail("Invalid NurbsSurface parameter");
    }
  }

  // The record is built only from data that fits; otherwise it stays as
  // it was, dimensions included, so that it always matches its points.
  const std::int64_t n = static_cast<std::int64_t>(points.size() / 3);
  // The product is taken in 64 bits so that large dimensions cannot overflow and match n by
  // accident. A 4 by 3 net needs 12 points, that is 36 numbers; one or two surplus numbers vanish
  // in the division by 3.
  if (n <= 2 || uDimension <= 1 || vDimension <= 1 || static_cast<std::int64_t>(uDimension) * vDimension != n)
    return 0;
  // An order is at least 2 and at most the dimension.
  uOrder = std::clamp(uOrder, 2, uDimension);
  // std::clamp requires its lower bound not to exceed the upper one, which the dimension check
  // above ensures for both orders. With vDimension 2 the default order 3 becomes 2.
  vOrder = std::clamp(vOrder, 2, vDimension);
  uTessellation = std::clamp(uTessellation, -3000, 3000);
  vTessellation = std::clamp(vTessellation, -3000, 3000);
  // Weights count only when there is exactly one for each control point; any other number is
  // treated as no weights at all.
  const bool withWeights = static_cast<std::int64_t>(weights.size()) == n;
  if (!withWeights) {
    delete[] m_weights;
    m_weights = nullptr;
  }
  // This has to come before the copies below, which write straight into the record's arrays and
  // rely on them having room for the new dimensions.
  SetDimensions(uDimension, vDimension, uOrder, vOrder, true, withWeights);
  std::vector<float> net = ReversedRows(points, 3, uDimension, vDimension);
  std::memcpy(m_points, net.data(), net.size() * sizeof(float));
  // The remainder test is needed because the division rounds down: for 9 points, 19 numbers would
  // otherwise pass as 9 pairs.
  if (static_cast<std::int64_t>(texCoords.size() / 2) == n && texCoords.size() % 2 == 0) {
    std::vector<float> st = ReversedRows(texCoords, 2, uDimension, vDimension);
    std::memcpy(m_texCoords, st.data(), st.size() * sizeof(float));
  } else {
    SetDefaultTexCoords();
  }
  if (withWeights && m_weights) {
    std::vector<float> w = ReversedRows(weights, 1, uDimension, vDimension);
    std::memcpy(m_weights, w.data(), w.size() * sizeof(float));
  }
  // Knots that do not number dimension + order give the default vector of
  // that length.
  const bool uTaken = static_cast<int>(uKnots.size()) == uDimension + uOrder;
  const bool vTaken = static_cast<int>(vKnots.size()) == vDimension + vOrder;
  m_uKnots.SetKnots(uDimension + uOrder, uOrder, uTessellation, uTaken ? uKnots.data() : nullptr, false);
  // The last argument is true only for v knots taken from the text, v being the direction in which
  // the rows were reversed. For dimension 4 and order 3, a list is taken only if it has 7 knots.
  m_vKnots.SetKnots(vDimension + vOrder, vOrder, vTessellation, vTaken ? vKnots.data() : nullptr, vTaken);
  return 1;
}

// Creates the control record on first use and reuses it afterwards. The result is 1 even when the
// record rejected its data and stayed unchanged.
int CNurbsSurface::ReadVrml(CVrmlParse* reader) {
  if (!m_nurbs) m_nurbs = new CNurbsData;
  m_nurbs->ReadVrml(reader);
  return 1;
}

// ---- Extrusion ----

namespace {

constexpr int kMostSpineEntries = 299;

// Groups of width numbers up to ']' (exactly one group without '['); at
// most 299 are kept, the rest read, dropped and logged. False when the text
// ended inside the list.
bool ReadGroups(CVrmlParse* reader, int width, std::vector<double>& values, const char* fieldName) {
  char*& cursor = reader->m_pCursor;
  // The caller's defaults are discarded here, so an explicit empty list leaves the vector empty.
  values.clear();
  const bool bracketed = reader->ConsumeChar('[') != 0;
  int dropped = 0;
  // Room for the widest group in use, the four numbers of an orientation; width must not exceed
  // it.
  double group[4];
  do {
    if (bracketed && reader->ConsumeChar(']')) break;
    // If no number could be read the cursor stands still, and without this comparison the loop
    // would never end.
    char* before = cursor;
    ReadDoubles(width, group, cursor);
    if (cursor == before) break;  // a bracket that does not belong to the list
    // For the spine, with width 3, the limit is 897 numbers. Later groups are still read so that
    // the cursor reaches the closing bracket.
    if (static_cast<int>(values.size()) < kMostSpineEntries * width) values.insert(values.end(), group, group + width);
    else ++dropped;
  } while (bracketed && *cursor);
  if (dropped) {
    CString line;
    line.Format("Skipping: %d %s entries past %d\n", dropped, fieldName, kMostSpineEntries);
    reader->m_strLog += line;
    ++reader->m_nLogCount;
  }
  UpdateParseProgress(reader);
  return *cursor != '\0';
}

// Repeats the last entry of a list of width-wide groups up to count groups.
void ExpandToCount(std::vector<double>& values, int width, int count) {
  // An empty list has no last entry to repeat, and stepping back from its end would be invalid.
  if (values.empty()) return;
  // The entry is copied out first, because inserting a vector's own elements into itself is not
  // allowed and growth may move them. A single scale pair with a spine of 5 points grows to 10
  // numbers; a list already long enough is left alone.
  std::vector<double> last(values.end() - width, values.end());
  while (static_cast<int>(values.size()) < count * width) values.insert(values.end(), last.begin(), last.end());
}

}  // namespace

// Gathers the lists in locals, stores the cross section, then builds the vertebrae from spine,
// orientation and scale. Returns 0 if the spine has fewer than two points or the build fails,
// though the cross section has been set by then.
int CSweep::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  SetKeepOrientation(1);
  std::vector<double> spine = {0, 0, 0, 0, 1, 0};
  std::vector<double> orientation = {0, 0, 1, 0};
  std::vector<double> scale = {1, 1};
  // X3D's default cross section, the closed unit square, with y negated.
  std::vector<double> section = {1, -1, 1, 1, -1, 1, -1, -1, 1, -1};
  // Splits the x, y pairs into two parallel arrays. The record points into these local vectors, so
  // its pointers are valid only during the call.
  auto storeSection = [&]() {
    const int count = static_cast<int>(section.size() / 2);
    std::vector<double> xs(count), ys(count);
    for (int i = 0; i < count; ++i) {
      xs[i] = section[2 * i];
      ys[i] = section[2 * i + 1];
    }
    C2DPointsRecord record;
    record.xs = xs.data();
    record.ys = ys.data();
    record.count = count;
    SetCrossSection(&record);
  };
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      break;
    }
    struct Flag {
      const char* name;
      std::int32_t* target;
    };
    const Flag flags[] = {{"endCap", &m_endCap}, {"beginCap", &m_beginCap}, {"solid", &m_solid}, {"ccw", &m_ccw}};
    bool taken = false;
    for (const Flag& flag : flags) {
      if (!MatchKeyword(flag.name, reader)) continue;
      if (!ReadIsConnection(reader, this, nullptr)) *flag.target = ReadBool(reader);
      taken = true;
      break;
    }
    if (taken) continue;
    if (MatchKeyword("crossSection", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      // Read into a separate list so that the default section survives when the text ends inside
      // the brackets.
      std::vector<double> pairs;
      if (ReadGroups(reader, 2, pairs, "crossSection")) {
        // Negates each y, as in the default section above: the pair 1 1 is stored as 1 -1.
        for (size_t i = 1; i < pairs.size(); i += 2) pairs[i] = -pairs[i];
        section = pairs;
      }
    } else if (MatchKeyword("spine", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadGroups(reader, 3, spine, "spine");
    } else if (MatchKeyword("orientation", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadGroups(reader, 4, orientation, "orientation");
    } else if (MatchKeyword("scale", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadGroups(reader, 2, scale, "scale");
    } else if (MatchKeyword("creaseAngle", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_creaseAngle = ReadNumber(reader);
    } else if (MatchKeyword("convex", reader)) {
      // The value is stepped over and not kept.
      if (!ReadIsConnection(reader, this, nullptr)) NextToken(cursor, false);
    } else if (!reader->m_pDocument || !reader->m_pDocument->ReadCommonField(reader, this)) {
      Fail("Unknown parameter in Extrusion");
    }
  }
  storeSection();
  const int count = static_cast<int>(spine.size() / 3);
  // The vertebrae need one orientation and one scale per spine point, so shorter lists are filled
  // up with their last entry.
  ExpandToCount(orientation, 4, count);
  ExpandToCount(scale, 2, count);
  if (count < 2) return 0;
  // Vertebrae already in the list are counted before building, so that the loop below gives a
  // parent only to entries past that count.
  const size_t before = static_cast<size_t>(m_spine.GetCount());
  // A list written as empty is passed as null, since there is no last entry to extend it with.
  if (!BuildExtrusionVertebrae(count, m_spine, spine.data(), orientation.empty() ? nullptr : orientation.data(),
                               scale.empty() ? nullptr : scale.data()))
    return 0;
  size_t index = 0;
  for (POSITION pos = m_spine.GetHeadPosition(); pos; ++index) {
    auto* vertebra = static_cast<CNode__*>(m_spine.GetNext(pos));
    if (index >= before) vertebra->SetParent(this);
  }
  return 1;
}
