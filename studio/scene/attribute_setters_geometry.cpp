// Field exchange by X3D field name for the geometry nodes. Arrays are
// exchanged only when the value holds as many elements as the node.
#include "studio/scene/attribute_exchange.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

using namespace attribute_exchange;

namespace {

// Same bit as kSetFromValue for the grouping nodes; with the bit clear the exchange is a read into
// the value.
constexpr int kGeometrySetFromValue = 1;

// Valid only after IsVectorArray has accepted the value, because the cast is unchecked. The array
// is flat: two vectors of width 3 are six doubles.
CFieldDoubleArray& ArrayOf(CField* value) { return static_cast<CVectorArrayField*>(value)->m_Values; }

// Cone and cylinder parts as booleans: one bit of the parts word.
// On set the parts word is made from the kept parts with one bit replaced.
template <typename T>
bool ExchangePart(T* node, CField* value, int bit, int keptParts, bool set) {
  // The caller must have tested for kBool before this cast.
  auto* v = static_cast<CBoolField*>(value);
  if (!set) {
    v->m_bValue = (node->m_parts & bit) ? 1 : 0;
    return true;
  }
  // Bits outside keptParts are dropped on every set. For a cone with side and bottom on, setting
  // "bottom" to false passes only the side bit to SetParts. The change goes through SetParts,
  // unlike the plain members, which are written directly.
  int parts = node->m_parts & keptParts;
  node->SetParts(v->m_bValue ? (parts | bit) : (parts & ~bit));
  return true;
}

// Leaves out the top bit, so setting either part of a cone also clears a top bit in its parts
// word.
constexpr int kConeParts = kGeoPartSide | kGeoPartBottom;
constexpr int kCylinderParts = kGeoPartSide | kGeoPartTop | kGeoPartBottom;

}  // namespace

// A name with the wrong kind or width matches nothing: "size" given as a vector of width 2 returns
// false and m_size is kept.
bool CBox::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (Named(name, "solid") && IsKind(value, kBool)) return Bool(value, m_solid, set);
  if (Named(name, "size") && IsVector(value, 3)) return Vector(value, 3, m_size, set);
  return false;
}

// Both names are exchanged directly with their members; a "radius" that arrives as anything but a
// float value is refused.
bool CSphere::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (Named(name, "solid") && IsKind(value, kBool)) return Bool(value, m_solid, set);
  if (Named(name, "radius") && IsKind(value, kFloat)) return Double(value, m_radius, set);
  return false;
}

// The cone has no top part.
bool CCone::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  // Grouping by kind first means "height" sent as a boolean, or "side" sent as a float, runs
  // through to the final false.
  if (IsKind(value, kBool)) {
    if (Named(name, "solid")) return Bool(value, m_solid, set);
    if (Named(name, "bottom")) return ExchangePart(this, value, kGeoPartBottom, kConeParts, set);
    if (Named(name, "side")) return ExchangePart(this, value, kGeoPartSide, kConeParts, set);
  }
  if (IsKind(value, kFloat)) {
    if (Named(name, "height")) return Double(value, m_height, set);
    // The cone answers to "bottomRadius" and not to "radius", the name the cylinder uses for its
    // own m_radius.
    if (Named(name, "bottomRadius")) return Double(value, m_radius, set);
  }
  return false;
}

// Works like the cone's exchange but with three switchable parts. Setting "top" to false keeps the
// side and bottom bits as they were.
bool CCylinder::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (IsKind(value, kBool)) {
    if (Named(name, "solid")) return Bool(value, m_solid, set);
    if (Named(name, "top")) return ExchangePart(this, value, kGeoPartTop, kCylinderParts, set);
    if (Named(name, "bottom")) return ExchangePart(this, value, kGeoPartBottom, kCylinderParts, set);
    if (Named(name, "side")) return ExchangePart(this, value, kGeoPartSide, kCylinderParts, set);
  }
  if (IsKind(value, kFloat)) {
    if (Named(name, "height")) return Double(value, m_height, set);
    if (Named(name, "radius")) return Double(value, m_radius, set);
  }
  return false;
}

bool CNurbsSurface::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  // Both names handled here are booleans, so every other kind, and a null value, is turned away at
  // once.
  if (!IsKind(value, kBool)) return false;
  if (Named(name, "ccw")) return Bool(value, m_ccw, set);
  if (Named(name, "solid")) return Bool(value, m_solid, set);
  return false;
}

bool CFaces::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  // One name serves two arrays, and the vector width picks which: width 3 means coordinates, width
  // 2 texture coordinates. With m_pointCount at 4 a set needs exactly 12 doubles, and with
  // m_texCoordCount at 4 exactly 8. A different size returns false and writes nothing, which the
  // caller cannot tell from an unknown name.
  if (Named(name, "point")) {
    if (IsVectorArray(value, 3)) return DoubleArray(ArrayOf(value), m_points, 3 * m_pointCount, set);
    if (IsVectorArray(value, 2)) return DoubleArray(ArrayOf(value), m_texCoords, 2 * m_texCoordCount, set);
    return false;
  }
  if (Named(name, "creaseAngle") && IsKind(value, kFloat)) return Double(value, m_creaseAngle, set);
  if (IsKind(value, kBool)) {
    if (Named(name, "ccw")) return Bool(value, m_ccw, set);
    if (Named(name, "solid")) return Bool(value, m_solid, set);
  }
  return false;
}

// Every array has its own count, so normals and colors are checked against m_normalCount and
// m_colorCount, not against the number of points. A count of 0 accepts only an empty array on set
// and gives an empty one on read.
bool CTriSet::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (IsKind(value, kBool)) {
    if (Named(name, "solid")) return Bool(value, m_solid, set);
    if (Named(name, "ccw")) return Bool(value, m_ccw, set);
  }
  if (Named(name, "point")) {
    if (IsVectorArray(value, 3)) return DoubleArray(ArrayOf(value), m_points, 3 * m_pointCount, set);
    if (IsVectorArray(value, 2)) return DoubleArray(ArrayOf(value), m_texCoords, 2 * m_texCoordCount, set);
    // No later test lists "point", so other kinds and widths can stop here.
    return false;
  }
  if (IsVectorArray(value, 3)) {
    if (Named(name, "normal")) return DoubleArray(ArrayOf(value), m_normals, 3 * m_normalCount, set);
    if (Named(name, "color")) return DoubleArray(ArrayOf(value), m_colors, 3 * m_colorCount, set);
  }
  return false;
}

// The grid has no coordinate array to exchange: "point" is taken only with width 2, for texture
// coordinates, and the surface itself comes through "height" and the two spacings.
bool CElevationGrid::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (IsKind(value, kBool)) {
    if (Named(name, "solid")) return Bool(value, m_solid, set);
    if (Named(name, "ccw")) return Bool(value, m_ccw, set);
  }
  if (IsKind(value, kFloat)) {
    if (Named(name, "xSpacing")) return Double(value, m_xSpacing, set);
    if (Named(name, "zSpacing")) return Double(value, m_zSpacing, set);
  }
  // Heights are single numbers, so the count is used without a factor: 12 heights need 12 doubles.
  if (Named(name, "height") && IsKind(value, kFloatArray))
    return DoubleArray(static_cast<CFloatArrayField*>(value)->m_Values, m_heights, m_heightCount, set);
  if (Named(name, "point") && IsVectorArray(value, 2))
    return DoubleArray(ArrayOf(value), m_texCoords, 2 * m_texCoordCount, set);
  // Three doubles per entry: 5 colors need an array of 15.
  if (IsVectorArray(value, 3)) {
    if (Named(name, "normal")) return DoubleArray(ArrayOf(value), m_normals, 3 * m_normalCount, set);
    if (Named(name, "color")) return DoubleArray(ArrayOf(value), m_colors, 3 * m_colorCount, set);
  }
  return false;
}

// Tests run by value kind, then by name, so a name is found only under its own kind. Most fields
// go straight to a member; style, string and justify need a conversion on the way.
bool CText::SetFieldFromAttribute(CVrmlDoc*, const char* name, CField* value, int flags) {
  const bool set = (flags & kGeometrySetFromValue) != 0;
  if (IsKind(value, kBool)) {
    if (Named(name, "solid")) return Bool(value, m_solid, set);
    if (Named(name, "front")) return Bool(value, m_front, set);
    if (Named(name, "side")) return Bool(value, m_side, set);
    if (Named(name, "back")) return Bool(value, m_back, set);
    if (Named(name, "horizontal")) return Bool(value, m_horizontal, set);
    if (Named(name, "leftToRight")) return Bool(value, m_leftToRight, set);
    if (Named(name, "topToBottom")) return Bool(value, m_topToBottom, set);
  }
  if (IsKind(value, kFloat)) {
    if (Named(name, "maxExtent")) return Double(value, m_maxExtent, set);
    if (Named(name, "spacing")) return Double(value, m_spacing, set);
    if (Named(name, "size")) return Double(value, m_size, set);
    if (Named(name, "pointSize")) return Double(value, m_pointSize, set);
    if (Named(name, "depth")) return Double(value, m_depth, set);
  }
  if (IsKind(value, kString)) {
    auto* v = static_cast<CStringField*>(value);
    // The node stores a code, not the text. An unknown style is kept as 0 and therefore reads back
    // as "PLAIN".
    if (Named(name, "style")) {
      if (set) m_style = ParseFontStyle(v->m_strValue);
      else v->m_strValue = FontStyleKeyword(m_style);
      return true;
    }
    if (Named(name, "language")) return Text(value, m_language, set);
  }
  if (IsKind(value, kStringArray)) {
    auto& list = static_cast<CStringArrayField*>(value)->m_Values;
    if (Named(name, "string")) {
      // A set replaces the whole list and keeps the order of the lines; an empty array leaves the
      // node with no text lines.
      if (set) {
        m_strings.RemoveAll();
        for (INT_PTR i = 0; i < list.GetSize(); ++i) m_strings.AddTail(list[i]);
      } else {
        // Emptied first, so lines already in the value do not end up ahead of the node's own.
        list.RemoveAll();
        for (POSITION pos = m_strings.GetHeadPosition(); pos;) list.Add(m_strings.GetNext(pos));
      }
      return true;
    }
    if (Named(name, "justify")) {
      // The first element is the major and the second the minor justification, and an absent one
      // keeps its code. Setting just "END" makes the major code 2; with a minor code of 0 a read
      // then gives "END", "BEGIN". A read always gives two elements.
      if (set) {
        if (list.GetSize() > 0) m_justifyMajor = ParseTextJustify(list[0]);
        if (list.GetSize() > 1) m_justifyMinor = ParseTextJustify(list[1]);
      } else {
        list.RemoveAll();
        list.Add(CString(JustifyKeyword(m_justifyMajor)));
        list.Add(CString(JustifyKeyword(m_justifyMinor)));
      }
      return true;
    }
    // The family is kept as text and not turned into a code here, so an unlisted font name
    // survives a set followed by a read. Elements after the first are dropped.
    if (Named(name, "family")) return TextInArray(value, m_family, set);
  }
  return false;
}
