// The classic readers of the Shape node, of the primitives Box, Sphere,
// Cone, Cylinder and Text (with its FontStyle), and of the Material body.
#include <cstring>
#include <memory>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

using namespace classic;

namespace {

// Number of sides and sphere subdivisions: at most 127, rounded down to a
// multiple of 4, and at least 4.
int LimitSides(int value) {
  // The order of the steps matters: capping at 127 before rounding makes 124 the largest result,
  // so 200 becomes 127 and then 124. A value of 30 gives 28. After rounding, only 4, 0 and
  // negative multiples are below 5, and they all end as 4.
  if (value > 127) value = 127;
  value = value / 4 * 4;
  return value < 5 ? 4 : value;
}

// The last resort of the body readers here, tried once their own keywords have failed to match.
// Without a document it returns false, so the caller reports the word as an unknown parameter.
bool ReadShapeCommon(CVrmlParse* reader, CNode__* node) {
  return reader->m_pDocument && reader->m_pDocument->ReadCommonField(reader, node);
}

// Steps over the closing '}' of a primitive's body.
void CloseBody(CVrmlParse* reader) {
  // Precondition: the cursor stands on the '}', because the step is made without a test. The
  // callers check the character first.
  ++reader->m_pCursor;
  SkipSeparatorsChecked(reader->m_pCursor, false);
}

// Creates the empty geometry object whose node name stands at the cursor, or returns null when no
// table row matches. The caller owns the result and must still call its ReadVrml, which expects to
// start inside the braces.
CGeo* NewGeometryByName(CVrmlParse* reader) {
  struct Row {
    const char* name;
    int kind;  // 0 box, 1 cylinder, 2 cone, 3 text, 4 sphere, 5 extrusion, 6 faces, 7 nurbs, 8 grid, 9 set
    // The set kind and the indexed flag are read only for kind 9; the other rows carry zeros as
    // filler.
    int setKind;
    int indexed;
  };
  // The rows are split by the way they are matched: these go through MatchNodeOpening, the second
  // table through MatchFieldKeyword with "{" as the expected follower. The second table is tried
  // only when nothing here matched.
  static const Row first[] = {{"Box", 0, 0, 0},          {"Cylinder", 1, 0, 0},       {"Cone", 2, 0, 0},
                              {"Text", 3, 0, 0},         {"Sphere", 4, 0, 0},         {"Extrusion", 5, 0, 0},
                              {"IndexedFaceSet", 6, 0, 0}, {"NurbsSurface", 7, 0, 0}, {"NurbsPatchSurface", 7, 0, 0},
                              {"ElevationGrid", 8, 0, 0}, {"QuadSet", 9, kTriSetQuads, 0},
                              {"TriangleSet", 9, kTriSetTriangles, 0}};
  static const Row second[] = {{"TriangleFanSet", 9, kTriSetFans, 0},
                               {"TriangleStripSet", 9, kTriSetStrips, 0},
                               {"IndexedTriangleSet", 9, kTriSetTriangles, 1},
                               {"IndexedQuadSet", 9, kTriSetQuads, 1},
                               {"IndexedTriangleFanSet", 9, kTriSetFans, 1},
                               {"IndexedTriangleStripSet", 9, kTriSetStrips, 1}};
  const Row* found = nullptr;
  for (const Row& row : first) {
    if (MatchNodeOpening(row.name, reader)) {
      found = &row;
      break;
    }
  }
  if (!found) {
    for (const Row& row : second) {
      if (MatchFieldKeyword(row.name, "{", reader, nullptr)) {
        found = &row;
        break;
      }
    }
  }
  if (!found) return nullptr;
  // Kind 9 has no case of its own and falls to the default, so a new kind needs its own case or it
  // would be built as a CTriSet.
  switch (found->kind) {
    case 0: return new CBox();
    case 1: return new CCylinder();
    case 2: return new CCone();
    case 3: return new CText();
    case 4: return new CSphere();
    case 5: return new CSweep();
    case 6: return new CFaces();
    case 7: return new CNurbsSurface();
    case 8: return new CElevationGrid();
    default: return new CTriSet(found->setKind, found->indexed);
  }
}

}  // namespace

// ---- Shape ----

int CShape::ReadVrml(CVrmlParse* reader) {
  // A reference to the reader's own pointer, not a copy: helpers that take the cursor and helpers
  // that take the reader all move the same position.
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      // A Shape that closes without geometry reports 0, after its brace has been consumed, and
      // skips the appearance steps below.
      if (!m_pGeometry) return 0;
      // Done at the brace because appearance and geometry may come in either order, and only here
      // are both known. The appearance is ensured first, since a Shape may have no appearance
      // field and the hand-over needs one.
      EnsureAppearance(nullptr);
      HandOverTextureGeneration(m_pGeometry, m_pAppearance);
      return 1;
    }
    if (MatchKeyword("appearance", reader)) {
      // A field bound with IS has no value after it, so reading one here would swallow the next
      // field. The same test guards the other fields in these readers.
      if (ReadIsConnection(reader, this, nullptr)) continue;
      EnsureAppearance(nullptr);
      m_pAppearance->ReadVrml(reader);
      continue;
    }
    if (MatchKeyword("geometry", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      CString defName = ReadOptionalDefName(reader);
      if (m_pGeometry) {
        // A second geometry field replaces the first.
        ForgetDefNames(m_pGeometry, reader);
        // Deleted only after its DEF names are forgotten, otherwise a later USE could reach a
        // freed node. The pointer is cleared because the new field may yield nothing, and the
        // Shape then ends without geometry.
        delete m_pGeometry;
        m_pGeometry = nullptr;
      }
      if (MatchKeyword("USE", reader)) {
        CString name = ReadName(cursor);
        CNode__* target = LookupDefName(name, reader);
        // The name must belong to a geometry node. An unknown name or another kind of node leaves
        // m_pGeometry null and reading goes on without an error.
        if (target && target->AsGeometry()) {
          auto* reference = new CGeoRef();
          reference->SetParent(this);
          reference->SetUseTarget(target);
          m_pGeometry = reference;
        }
        continue;
      }
      // Held by a smart pointer until the body has been read, so that a rejected geometry is freed
      // on the way out of this block.
      std::unique_ptr<CGeo> geometry(NewGeometryByName(reader));
      if (!geometry) {
        SkipUnknownField(reader);
        continue;
      }
      // Declared after the geometry pointer and therefore destroyed before it: the reader's
      // current geometry is cleared before a rejected object is deleted, also when an exception
      // leaves the block.
      struct CurrentGeometry {
        CVrmlParse* reader;
        ~CurrentGeometry() { reader->m_pCurrentGeometry = nullptr; }
      } current{reader};
      reader->m_pCurrentGeometry = geometry.get();
      // Zero means that the geometry is rejected. Its own DEF name is registered only after
      // success, and ownership passes to the Shape last.
      if (geometry->ReadVrml(reader)) {
        geometry->SetParent(this);
        geometry->m_strDefName = defName;
        RegisterDefName(defName, geometry.get(), reader);
        m_pGeometry = geometry.release();
      } else {
        // Nodes inside the rejected body may have registered names, which must go before the
        // object is freed at the end of this block.
        ForgetDefNames(geometry.get(), reader);
      }
      continue;
    }
    if (!ReadShapeCommon(reader, this)) Fail("Unknown parameter in Shape");
  }
  return m_pGeometry ? 1 : 0;
}

// ---- primitives ----

int CBox::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  // A size the file leaves out is the file format's 2 2 2, not the 1 1 1 a
  // box made in the studio starts with.
  m_size[0] = m_size[1] = m_size[2] = 2.0;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      return 1;
    }
    if (MatchKeyword("size", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(3, m_size, cursor);
    } else if (MatchKeyword("solid", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_solid = ReadBool(reader);
    } else if (!ReadShapeCommon(reader, this)) {
      Fail("Unknown parameter in Box");
    }
  }
  return 1;
}

int CSphere::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      return 1;
    }
    if (MatchKeyword("solid", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_solid = ReadBool(reader);
    } else if (MatchKeyword("radius", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_radius = ReadNumber(reader);
    } else if (MatchKeyword("numSidesU", reader)) {
      // U sets the latitude sides and V the longitude sides, both through LimitSides, so 30 in the
      // file is stored as 28. Fields left out keep the values the object already has.
      if (!ReadIsConnection(reader, this, nullptr)) m_latitudeSides = LimitSides(ReadInteger(reader));
    } else if (MatchKeyword("numSidesV", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_longitudeSides = LimitSides(ReadInteger(reader));
    } else if (!ReadShapeCommon(reader, this)) {
      Fail("Unknown parameter in Sphere");
    }
  }
  return 1;
}

namespace {

// The fields the cone and the cylinder share; side, top and bottom are kept
// by the caller until the closing brace.
bool ReadRoundField(CVrmlParse* reader, CNode__* node, double& radius, const char* radiusName, double& height,
                    std::int32_t& solid, std::int32_t& sides, int& side, int& bottom, int* top) {
  struct Flag {
    const char* name;
    int* target;
  };
  // True means that one field was consumed, as a value or as an IS binding, and the caller returns
  // to its loop. False lets the caller try the common fields.
  if (MatchKeyword(radiusName, reader)) {
    if (!ReadIsConnection(reader, node, nullptr)) radius = ReadNumber(reader);
    return true;
  }
  if (MatchKeyword("solid", reader)) {
    if (!ReadIsConnection(reader, node, nullptr)) solid = ReadBool(reader);
    return true;
  }
  if (MatchKeyword("height", reader)) {
    if (!ReadIsConnection(reader, node, nullptr)) height = ReadNumber(reader);
    return true;
  }
  const Flag flags[] = {{"side", &side}, {"bottom", &bottom}, {"top", top}};
  for (const Flag& flag : flags) {
    // The cone passes null for top. The null test comes before the match, so the word "top" is not
    // consumed there and goes on to the cone's fallback.
    if (!flag.target || !MatchKeyword(flag.name, reader)) continue;
    if (!ReadIsConnection(reader, node, nullptr)) *flag.target = ReadBool(reader);
    return true;
  }
  if (MatchKeyword("numSides", reader)) {
    if (!ReadIsConnection(reader, node, nullptr)) sides = LimitSides(ReadInteger(reader));
    return true;
  }
  return false;
}

}  // namespace

int CCone::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  // Parts the file does not mention count as present, hence the start at 1.
  int side = 1, bottom = 1;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      // Combined only at the brace, when both flags are final whatever their order. "side FALSE"
      // alone leaves just kGeoPartBottom.
      m_parts = (side ? kGeoPartSide : 0) | (bottom ? kGeoPartBottom : 0);
      return 1;
    }
    if (ReadRoundField(reader, this, m_radius, "bottomRadius", m_height, m_solid, m_sides, side, bottom, nullptr))
      continue;
    if (!ReadShapeCommon(reader, this)) Fail("Unknown parameter in Cone");
  }
  return 1;
}

int CCylinder::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  int side = 1, bottom = 1, top = 1;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      // As for the cone, with top as a third flag: "top FALSE" alone leaves side and bottom.
      m_parts = (side ? kGeoPartSide : 0) | (top ? kGeoPartTop : 0) | (bottom ? kGeoPartBottom : 0);
      return 1;
    }
    if (ReadRoundField(reader, this, m_radius, "radius", m_height, m_solid, m_sides, side, bottom, &top)) continue;
    if (!ReadShapeCommon(reader, this)) Fail("Unknown parameter in Cylinder");
  }
  return 1;
}

// ---- Text and FontStyle ----

namespace {

// The comparison is case-sensitive, and any other text, empty included, counts as begin.
int JustifyCode(const CString& s) {
  if (s == "MIDDLE") return kJustifyMiddle;
  if (s == "END") return kJustifyEnd;
  if (s == "FIRST") return kJustifyFirst;
  return kJustifyBegin;
}

// Bold is 1 and italic 2, so their sum 3 is both. Any other text gives 0.
int StyleCode(const CString& s) {
  if (s == "BOLD") return 1;
  if (s == "ITALIC") return 2;
  if (s == "BOLDITALIC") return 3;
  return 0;
}

// The values are stored in the text itself; its style node serves as the target of IS bindings.
// The fields for front, side, back and depth are accepted whichever of the style nodes was opened.
void ReadFontStyleBody(CText* text, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  CGenericNode* style = &text->m_fontStyleNode;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      return;
    }
    if (MatchKeyword("family", reader)) {
      if (ReadIsConnection(reader, style, nullptr)) continue;
      CStringList list;
      ReadMFString(cursor, false, &list);
      // Only the first family of a list is kept, and an empty list leaves the current one.
      if (!list.IsEmpty()) text->m_family = list.GetHead();
    } else if (MatchKeyword("language", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_language = ReadMFString(cursor, false, nullptr);
    } else if (MatchKeyword("horizontal", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_horizontal = ReadBool(reader);
    } else if (MatchKeyword("leftToRight", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_leftToRight = ReadBool(reader);
    } else if (MatchKeyword("topToBottom", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_topToBottom = ReadBool(reader);
    } else if (MatchKeyword("size", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_size = ReadNumber(reader);
    } else if (MatchKeyword("pointSize", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_pointSize = ReadNumber(reader);
    } else if (MatchKeyword("spacing", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_spacing = ReadNumber(reader);
    } else if (MatchKeyword("justify", reader)) {
      if (ReadIsConnection(reader, style, nullptr)) continue;
      CStringList list;
      ReadMFString(cursor, false, &list);
      POSITION pos = list.GetHeadPosition();
      // The first string sets the major and the second the minor alignment. With "MIDDLE" alone
      // the position is null after the first step, so the minor one stays unchanged; further
      // strings are ignored.
      if (pos) text->m_justifyMajor = JustifyCode(list.GetNext(pos));
      if (pos) text->m_justifyMinor = JustifyCode(list.GetNext(pos));
    } else if (MatchKeyword("style", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_style = StyleCode(ReadMFString(cursor, false, nullptr));
    } else if (MatchKeyword("front", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_front = ReadBool(reader);
    } else if (MatchKeyword("side", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_side = ReadBool(reader);
    } else if (MatchKeyword("back", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_back = ReadBool(reader);
    } else if (MatchKeyword("depth", reader)) {
      if (!ReadIsConnection(reader, style, nullptr)) text->m_depth = ReadNumber(reader);
    } else if (!ReadShapeCommon(reader, text)) {
      Fail("Unknown parameter in Text");
    }
  }
}

}  // namespace

int CText::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      return 1;
    }
    if (MatchKeyword("solid", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_solid = ReadBool(reader);
    } else if (MatchKeyword("maxExtent", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_maxExtent = ReadNumber(reader);
    } else if (MatchKeyword("string", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      // Cleared first, so that a repeated string field replaces the earlier lines.
      m_strings.RemoveAll();
      ReadMFString(cursor, false, &m_strings);
    } else if (MatchFieldKeyword("length", "[", reader, nullptr)) {
      // The keyword is matched without a place for its name, and ReadIsConnection is given none
      // either, so the name is stored by hand before that call.
      reader->m_strFieldName = "length";
      if (ReadIsConnection(reader, this, nullptr)) continue;
      int count = 0;
      double* values = ReadMFDoubleList(count, cursor);
      UpdateParseProgress(reader);
      // The text owns this array. The old one is freed only after the new one has been read, and a
      // null result goes with a count of 0.
      delete[] m_lengths;
      m_lengths = values;
      m_lengthCount = values ? count : 0;
    } else if (MatchKeyword("fontStyle", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      CString defName = ReadOptionalDefName(reader);
      if (ReadUseReference(reader, &m_fontStyleNode)) continue;
      if (MatchNodeOpening("FontStyle", reader)) {
        // A plain FontStyle resets both flags, so the kind set by an earlier fontStyle field does
        // not linger.
        m_screenFontStyle = 0;
        m_extrudedFontStyle = 0;
      } else if (MatchNodeOpening("ScreenFontStyle", reader)) {
        m_screenFontStyle = 1;
      } else if (MatchNodeOpening("ExtrudedFontStyle", reader)) {
        m_extrudedFontStyle = 1;
      } else {
        // An unknown style node is stepped over, and its DEF name is not registered.
        SkipUnknownField(reader);
        continue;
      }
      m_fontStyleNode.m_strDefName = defName;
      // The registered node is a member of this text, so the name is valid only while the text
      // lives.
      RegisterDefName(defName, &m_fontStyleNode, reader);
      ReadFontStyleBody(this, reader);
    } else if (!ReadShapeCommon(reader, this)) {
      Fail("Unknown parameter in Text");
    }
  }
  return 1;
}

// ---- Material ----

int CMaterial::ReadMaterialFields(CVrmlParse* reader, CAppearance* appearance) {
  char*& cursor = reader->m_pCursor;
  // The material's bindings are recorded on the appearance's material node; without an appearance
  // there is none to name.
  CNode__* isNode = appearance ? &appearance->m_MaterialNode : nullptr;
  while (*cursor) {
    if (*cursor == '}') {
      CloseBody(reader);
      // The result runs opposite to the geometry readers: 0 means that the closing brace was
      // found, 1 that the text ended before it.
      return 0;
    }
    if (MatchKeyword("ambientIntensity", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) m_dAmbientIntensity = ReadNumber(reader);
    } else if (MatchKeyword("transparency", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) m_dTransparency = ReadNumber(reader);
    } else if (MatchKeyword("modulateTextureWithDiffuse", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) m_nOption = ReadBool(reader);
    } else if (MatchKeyword("shininess", reader)) {
      if (ReadIsConnection(reader, isNode, nullptr)) continue;
      double value = ReadNumber(reader);
      // Clamped to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. Ambient intensity and
      // transparency are stored as read.
      m_dShininess = value > 1 ? 1.0 : value >= 0 ? value : 0.0;
    } else if (MatchKeyword("diffuseColor", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) ReadDoubles(3, m_DiffuseColor, cursor);
    } else if (MatchKeyword("emissiveColor", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) ReadDoubles(3, m_EmissiveColor, cursor);
    } else if (MatchKeyword("specularColor", reader)) {
      if (!ReadIsConnection(reader, isNode, nullptr)) ReadDoubles(3, m_SpecularColor, cursor);
    } else if (!ReadShapeCommon(reader, this)) {
      Fail("Invalid Material parameter");
    }
  }
  return 1;
}

int CMaterial::ReadVrml(CVrmlParse* reader) { return ReadMaterialFields(reader, nullptr); }
