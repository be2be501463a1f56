// The XML read operations of the mesh geometries: IndexedFaceSet, the eight
// triangle and quad sets and ElevationGrid. Their Coordinate,
// TextureCoordinate, Normal, Color and FogCoordinate children are folded into
// the geometry's arrays, each child's DEF name, USE target, IS bindings and
// metadata kept by the geometry's embedded record of that kind. A geometry
// element with a child the class has no place for (a ColorRGBA, a
// CoordinateDouble, vertex attributes, ...) refuses, so that the element
// dispatch keeps it, and the Shape around it, whole as a generic node.
#include <cstring>
#include <set>
#include <string>

#include "studio/import/geometry_readers.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

namespace xml_mesh {

// One kind of property child: its containerField and the element names the
// class can hold in it.
struct PropertySlot {
  const char* containerField;
  const char* names[3];
};

const PropertySlot kFaceSetSlots[] = {
    {"coord", {"Coordinate"}},
    {"normal", {"Normal"}},
    {"color", {"Color"}},
    {"texCoord", {"TextureCoordinate", "MultiTextureCoordinate", "TextureCoordinateGenerator"}},
};

const PropertySlot kTriangleSetSlots[] = {
    {"coord", {"Coordinate"}},       {"normal", {"Normal"}},   {"color", {"Color"}},
    {"texCoord", {"TextureCoordinate", "MultiTextureCoordinate"}}, {"fogCoord", {"FogCoordinate"}},
};

const PropertySlot kElevationGridSlots[] = {
    {"normal", {"Normal"}},
    {"color", {"Color"}},
    {"texCoord", {"TextureCoordinate"}},
    {"fogCoord", {"FogCoordinate"}},
};

bool IsAnnotationElement(const CString& name) {
  return name == "IS" || name == "MetadataString" || name == "MetadataDouble" || name == "MetadataFloat" ||
         name == "MetadataInteger" || name == "MetadataSet";
}

// Whether every element child is metadata, an IS, or a property child that
// the reader takes: a kind one of the slots holds, standing in that slot by
// its containerField attribute (the DTD gives the usual ones), and the first
// in its slot. Anything else would be dropped by the reader.
template <size_t N>
bool HoldsEveryChild(IXMLDOMNode* element, const PropertySlot (&slots)[N]) {
  bool holds = true;
  bool filled[N] = {};
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    const CString name = GetNodeName(child);
    if (IsAnnotationElement(name)) return true;
    CString field;
    {
      AttributeMap attributes(child);
      if (attributes.map) ReadAttributeText(attributes.map, "containerField", field);
    }
    bool taken = false;
    for (size_t i = 0; i < N && !taken; ++i) {
      if (field != slots[i].containerField || filled[i]) continue;
      for (const char* allowed : slots[i].names)
        if (allowed && name == allowed) taken = true;
      if (taken) filled[i] = true;
    }
    holds = taken;
    return holds;
  });
  return holds;
}

template <typename T>
void ReplaceArray(T*& array, std::int32_t& count, T* values, int newCount) {
  delete[] array;
  array = values;
  count = values ? newCount : 0;
}

// The DEF name and the four flags every mesh geometry of these readers
// carries (X3D's defaults: all true).
template <typename Mesh>
void ReadMeshHeadAttributes(IXMLDOMNamedNodeMap* map, Mesh& mesh) {
  mesh.m_strDefName = GetAttributeText(map, "DEF");
  mesh.m_colorPerVertex = ReadAttributeBool(map, "colorPerVertex", true) ? 1 : 0;
  mesh.m_normalPerVertex = ReadAttributeBool(map, "normalPerVertex", true) ? 1 : 0;
  mesh.m_solid = ReadAttributeBool(map, "solid", true) ? 1 : 0;
  mesh.m_ccw = ReadAttributeBool(map, "ccw", true) ? 1 : 0;
}

// An integer list attribute into an index or count array, kept as written.
void ReadIndexAttribute(IXMLDOMNamedNodeMap* map, const char* name, std::int32_t*& list, std::int32_t& count) {
  int read = 0;
  int* values = ReadAttributeIntArray(map, name, read);
  ReplaceArray(list, count, values, read);
}

// The values of the property child in the containerField, grouped into
// tuples of the width, into the array; the child's DEF, USE, IS bindings and
// metadata go to the record. A USE of another mesh geometry's record copies
// that geometry's values.
void ReadPropertyValues(CXmlParse* context, IXMLDOMNode* element, const char* containerField,
                        const char* attributeName, int width, CGenericNode& record, double*& array,
                        std::int32_t& count, bool byName = false) {
  int items = 0;
  double* values =
      context->ReadChildValueArray(element, containerField, attributeName, items, &record, width, byName);
  if (values && items <= 0) {
    delete[] values;
    values = nullptr;
  }
  if (!values && record.m_pUseTarget) CopyUsedFaceSetArray(&record, values, items, containerField, width);
  if (values) ReplaceArray(array, count, values, items);
}

// The coordinate sets of a MultiTextureCoordinate element: how many distinct
// sets its TextureCoordinate entries give (a USE of a set named before is
// the same set), and whether it holds any other entry (a generator, an
// unknown node).
struct TextureCoordinateEntries {
  int sets = 0;
  bool others = false;
};

TextureCoordinateEntries CountTextureCoordinateEntries(IXMLDOMNode* multi) {
  TextureCoordinateEntries entries;
  std::set<std::string> names;
  ForEachChild(multi, [&](IXMLDOMNode* entry, DOMNodeType type) {
    if (type != NODE_ELEMENT) return true;
    const CString name = GetNodeName(entry);
    if (IsAnnotationElement(name)) return true;
    if (name != "TextureCoordinate") {
      entries.others = true;
      return true;
    }
    AttributeMap attributes(entry);
    CString use, def;
    if (attributes.map) {
      ReadAttributeText(attributes.map, "USE", use);
      ReadAttributeText(attributes.map, "DEF", def);
    }
    const CString& key = use.IsEmpty() ? def : use;
    if (key.IsEmpty()) ++entries.sets;
    else if (names.insert(key.GetString()).second) ++entries.sets;
    return true;
  });
  return entries;
}

// The mode code of a TextureCoordinateGenerator element ("SPHERE" 1 ...,
// compared without regard to case; any other text 0).
int GeneratorModeOf(IXMLDOMNode* generator) {
  AttributeMap attributes(generator);
  return attributes.map ? TexGenModeFromName(GetAttributeText(attributes.map, "mode")) : 0;
}

}  // namespace xml_mesh

using namespace xml_mesh;

// ---- IndexedFaceSet ----

bool CFaces::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  if (!HoldsEveryChild(element, kFaceSetSlots)) return false;
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      ReadMeshHeadAttributes(map, *this);
      m_creaseAngle = ReadAttributeDouble(map, "creaseAngle", 0);
      ReadIndexAttribute(map, "coordIndex", m_coordIndex, m_coordIndexCount);
      ReadIndexAttribute(map, "texCoordIndex", m_texCoordIndex, m_texCoordIndexCount);
      ReadIndexAttribute(map, "normalIndex", m_normalIndex, m_normalIndexCount);
      ReadIndexAttribute(map, "colorIndex", m_colorIndex, m_colorIndexCount);
    }
  }
  ReadPropertyValues(context, element, "coord", "point", 3, m_coordNode, m_points, m_pointCount);
  ReadPropertyValues(context, element, "normal", "vector", 3, m_normalNode, m_normals, m_normalCount);
  ReadPropertyValues(context, element, "color", "color", 3, m_colorNode, m_colors, m_colorCount);
  ReadPropertyValues(context, element, "texCoord", "point", 2, m_texCoordNode, m_texCoords, m_texCoordCount);
  if (!m_texCoords) {
    if (IXMLDOMNode* texCoord = context->FindChildElement(element, "texCoord", false, 0, nullptr)) {
      struct Release {
        IXMLDOMNode* node;
        ~Release() { node->Release(); }
      } hold{texCoord};
      const CString kind = GetNodeName(texCoord);
      if (kind == "TextureCoordinateGenerator") {
        // A generator standing alone serves the first texture.
        m_texGenMode = GeneratorModeOf(texCoord);
        m_texGenUnit = 0;
      } else if (kind == "MultiTextureCoordinate") {
        // The studio keeps one coordinate set: a second set of points would
        // be lost, so the whole element stays generic instead.
        if (CountTextureCoordinateEntries(texCoord).sets > 1) return false;
        // The points of its TextureCoordinate, wherever it stands among the
        // generators.
        ReadPropertyValues(context, texCoord, "TextureCoordinate", "point", 2, m_texCoordNode, m_texCoords,
                           m_texCoordCount, true);
        if (!m_texCoords) {
          bool hasPoints = false;
          ForEachChild(texCoord, [&](IXMLDOMNode* entry, DOMNodeType type) {
            if (type == NODE_ELEMENT && GetNodeName(entry) == "TextureCoordinate") hasPoints = true;
            return !hasPoints;
          });
          if (hasPoints) return false;
        }
        // A generator among the entries serves the texture at its place.
        int place = 0;
        ForEachChild(texCoord, [&](IXMLDOMNode* entry, DOMNodeType type) {
          if (type != NODE_ELEMENT) return true;
          const CString name = GetNodeName(entry);
          if (IsAnnotationElement(name)) return true;
          if (name == "TextureCoordinateGenerator") {
            m_texGenMode = GeneratorModeOf(entry);
            m_texGenUnit = place;
          }
          ++place;
          return true;
        });
      }
    }
  }
  m_shading = 2;
  if (ValidateAndTriangulate() <= 0) return false;
  context->RegisterDef(this);
  return true;
}

// ---- triangle and quad sets ----

bool CTriSet::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  if (!HoldsEveryChild(element, kTriangleSetSlots)) return false;
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      ReadMeshHeadAttributes(map, *this);
      // The one integer list of the kind: the indices of an indexed set,
      // the vertex counts of strips and fans.
      const char* listName = nullptr;
      if (m_indexed) listName = "index";
      else if (m_setKind == kTriSetFans) listName = "fanCount";
      else if (m_setKind == kTriSetStrips) listName = "stripCount";
      if (listName) ReadIndexAttribute(map, listName, m_counts, m_countCount);
    }
  }
  // A MultiTextureCoordinate of one coordinate set and nothing else is that
  // set; any other stays generic, since the set keeps one set and no
  // generator.
  IXMLDOMNode* multi = nullptr;
  if (IXMLDOMNode* texCoord = context->FindChildElement(element, "texCoord", false, 0, nullptr)) {
    if (GetNodeName(texCoord) == "MultiTextureCoordinate") multi = texCoord;
    else texCoord->Release();
  }
  if (multi) {
    const TextureCoordinateEntries entries = CountTextureCoordinateEntries(multi);
    if (entries.sets != 1 || entries.others) {
      multi->Release();
      return false;
    }
  }
  ReadPropertyValues(context, element, "coord", "point", 3, m_coordNode, m_points, m_pointCount);
  if (multi) {
    ReadPropertyValues(context, multi, "TextureCoordinate", "point", 2, m_texCoordNode, m_texCoords, m_texCoordCount,
                       true);
    multi->Release();
  } else {
    ReadPropertyValues(context, element, "texCoord", "point", 2, m_texCoordNode, m_texCoords, m_texCoordCount);
  }
  ReadPropertyValues(context, element, "normal", "vector", 3, m_normalNode, m_normals, m_normalCount);
  ReadPropertyValues(context, element, "color", "color", 3, m_colorNode, m_colors, m_colorCount);
  ReadPropertyValues(context, element, "fogCoord", "depth", 1, m_fogCoordNode, m_fogDepths, m_fogDepthCount);
  context->RegisterDef(this);
  return true;
}

// ---- ElevationGrid ----

bool CElevationGrid::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  if (!HoldsEveryChild(element, kElevationGridSlots)) return false;
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      ReadMeshHeadAttributes(map, *this);
      m_creaseAngle = ReadAttributeDouble(map, "creaseAngle", 0);
      m_xSpacing = ReadAttributeDouble(map, "xSpacing", 0);
      m_zSpacing = ReadAttributeDouble(map, "zSpacing", 0);
      m_xDimension = ReadAttributeInt(map, "xDimension", 0);
      m_zDimension = ReadAttributeInt(map, "zDimension", 0);
      // The heights are not checked against the dimensions here; the mesh
      // is built only when they fit.
      int heights = 0;
      double* values = ReadAttributeDoubleArray(map, "height", heights);
      ReplaceArray(m_heights, m_heightCount, values, heights);
    }
  }
  ReadPropertyValues(context, element, "texCoord", "point", 2, m_texCoordNode, m_texCoords, m_texCoordCount);
  ReadPropertyValues(context, element, "normal", "vector", 3, m_normalNode, m_normals, m_normalCount);
  ReadPropertyValues(context, element, "color", "color", 3, m_colorNode, m_colors, m_colorCount);
  ReadPropertyValues(context, element, "fogCoord", "depth", 1, m_fogCoordNode, m_fogDepths, m_fogDepthCount);
  context->RegisterDef(this);
  return true;
}

// ---- the Shape's hand-over ----

void HandOverTextureGeneration(CNode__* geometry, CAppearance* appearance) {
  if (!geometry || !appearance) return;
  auto* faces = dynamic_cast<CFaces*>(geometry);
  if (!faces && dynamic_cast<CGeoRef*>(geometry)) faces = dynamic_cast<CFaces*>(geometry->m_pUseTarget);
  if (!faces || faces->m_texGenMode <= 0 || faces->m_texGenUnit < 0) return;
  CNode__* entry = ListGetAtIndex(appearance->m_Textures, faces->m_texGenUnit);
  auto* texture = dynamic_cast<CImageTexture*>(entry);
  if (!texture || texture->m_nTexGenMode == faces->m_texGenMode) return;
  texture->m_nTexGenMode = faces->m_texGenMode;
  texture->SetModified(1);
}
