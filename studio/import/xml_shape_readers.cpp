// The XML read operations of the Shape, its Appearance with Material,
// textures, texture transforms and multi-texturing, and of the primitive
// geometry nodes. A Shape whose geometry or appearance the studio cannot hold
// refuses, and the element dispatch keeps the whole element as a generic
// node, so nothing of it is lost.
#include <memory>

#include "studio/import/geometry_readers.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/geometry.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Sets a flag of the context for a scope and restores it afterwards.
struct FlagScope {
  std::uint8_t& flag;
  std::uint8_t saved;
  FlagScope(std::uint8_t& f, std::uint8_t value) : flag(f), saved(f) { flag = value; }
  ~FlagScope() { flag = saved; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
};

// Reads the element children as nodes and deletes them when the scope ends.
struct ChildNodes {
  CObList nodes{10};
  ChildNodes(CXmlParse* context, IXMLDOMNode* element, bool keepElements) {
    try {
      context->ReadChildNodes(element, nodes, keepElements, nullptr);
    } catch (...) {
      DeleteNodeList(nodes);
      throw;
    }
  }
  ~ChildNodes() { DeleteNodeList(nodes); }
  ChildNodes(const ChildNodes&) = delete;
  ChildNodes& operator=(const ChildNodes&) = delete;
};

// Replaces the list's entries with the node, which gets the parent.
void ReplaceListWith(CObList& list, CNode__* node, CNode__* parent) {
  DeleteNodeList(list);
  node->SetParent(parent);
  list.AddTail(node);
}

// Geometry whose class reads all of its fields from XML; any other keeps its
// Shape generic until its reader exists, so that no field is lost.
bool IsReadGeometry(CNode__* node) {
  return dynamic_cast<CBox*>(node) || dynamic_cast<CSphere*>(node) || dynamic_cast<CCone*>(node) ||
         dynamic_cast<CCylinder*>(node) || dynamic_cast<CGeoRef*>(node) || dynamic_cast<CFaces*>(node) ||
         dynamic_cast<CTriSet*>(node) || dynamic_cast<CElevationGrid*>(node) || dynamic_cast<CSweep*>(node) ||
         dynamic_cast<CText*>(node) || dynamic_cast<CNurbsSurface*>(node);
}

// The containerFields of a composed cube map's faces, in url order.
const char* const kCubeMapFaces[6] = {"front", "back", "right", "left", "top", "bottom"};

void ReadSolid(IXMLDOMNamedNodeMap* map, std::int32_t& solid) { solid = ReadAttributeBool(map, "solid", true) ? 1 : 0; }

}  // namespace

// ---- Shape ----

bool CShape::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (attributes.map) m_strDefName = GetAttributeText(attributes.map, "DEF");
  }
  // A geometry element without a studio class gives nothing here.
  CNode__* geometryNode = nullptr;
  {
    FlagScope unknown(context->m_bKeepUnknown, 0);
    geometryNode = context->ReadChildByContainerField(element, "geometry", false);
  }
  std::unique_ptr<CNode__> geometry(geometryNode);
  if (!geometry || !IsReadGeometry(geometry.get())) return false;
  std::unique_ptr<CNode__> appearance(context->ReadChildByContainerField(element, "appearance", false));
  if (appearance && !dynamic_cast<CAppearance*>(appearance.get())) return false;
  if (appearance) {
    m_pAppearance = static_cast<CAppearance*>(appearance.release());
    m_pAppearance->SetParent(this);
  }
  EnsureAppearance(nullptr);
  if (!m_pAppearance) return false;
  SetGeometry(geometry.get(), context->m_pDocument);
  geometry.release()->SetParent(this);
  HandOverTextureGeneration(m_pGeometry, m_pAppearance);
  context->RegisterDef(this);
  return true;
}

// ---- Appearance ----

bool CAppearance::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  CStringList modes, functions, sources;
  {
    AttributeMap attributes(context, element);
    if (attributes.map) m_strDefName = GetAttributeText(attributes.map, "DEF");
  }
  const int materialsBefore = static_cast<int>(context->m_Materials.GetCount());
  std::unique_ptr<ChildNodes> children;
  {
    FlagScope unknown(context->m_bKeepUnknown, 1);
    FlagScope inAppearance(context->m_bInAppearance, 1);
    children = std::make_unique<ChildNodes>(context, element, true);
  }
  context->m_bInAppearance = 0;
  // Fill, line and shader properties have no place here: the appearance
  // refuses them, and its Shape is kept whole as a generic node.
  for (POSITION pos = children->nodes.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(children->nodes.GetNext(pos));
    if (CGenericNode* generic = child->AsGenericNode()) {
      if (generic->m_strNodeType != "MultiTexture" && generic->m_strNodeType != "MultiTextureTransform") {
        // The materials this appearance read go with it; a shared one stays
        // with its owner.
        for (POSITION at = children->nodes.GetHeadPosition(); at;) {
          POSITION here = at;
          if (dynamic_cast<CMaterial*>(static_cast<CNode__*>(children->nodes.GetNext(at))))
            children->nodes.RemoveAt(here);
        }
        while (static_cast<int>(context->m_Materials.GetCount()) > materialsBefore)
          delete context->m_Materials.RemoveTail();
        return false;
      }
    }
  }
  for (POSITION pos = children->nodes.GetHeadPosition(); pos;) {
    POSITION current = pos;
    auto* child = static_cast<CNode__*>(children->nodes.GetNext(pos));
    if (auto* material = dynamic_cast<CMaterial*>(child)) {
      // The palette material belongs to the import's material list.
      children->nodes.RemoveAt(current);
      m_pMaterial = material;
      MoveIsConnections(material, &m_MaterialNode);
      if (CNode__* target = material->m_pUseTarget) {
        m_MaterialNode.SetUseTarget(target);
        material->m_pUseTarget = nullptr;
      }
    } else if (auto* texture = dynamic_cast<CImageTexture*>(child)) {
      children->nodes.RemoveAt(current);
      ReplaceListWith(m_Textures, texture, this);
    } else if (auto* transform = dynamic_cast<CTextureTransform*>(child)) {
      children->nodes.RemoveAt(current);
      ReplaceListWith(m_TextureTransforms, transform, this);
    } else if (IXMLDOMNode* multi = KeptGenericElement(child, "MultiTexture")) {
      {
        AttributeMap attributes(multi);
        if (IXMLDOMNamedNodeMap* map = attributes.map) {
          m_MultiTextureNode.m_strDefName = GetAttributeText(map, "DEF");
          context->RegisterDef(&m_MultiTextureNode);
          m_dMultiTextureAlpha = ReadAttributeDouble(map, "alpha", 0);
          ReadAttributeNumbers(map, "color", m_MultiTextureColor, 3);
          ReadAttributeStrings(map, "function", functions);
          ReadAttributeStrings(map, "mode", modes);
          ReadAttributeStrings(map, "source", sources);
        }
      }
      ChildNodes layers(context, multi, false);
      if (!layers.nodes.IsEmpty()) {
        DeleteNodeList(m_Textures);
        for (POSITION layer = layers.nodes.GetHeadPosition(); layer;) {
          POSITION at = layer;
          auto* entry = dynamic_cast<CImageTexture*>(static_cast<CNode__*>(layers.nodes.GetNext(layer)));
          if (!entry) continue;
          layers.nodes.RemoveAt(at);
          entry->SetParent(this);
          m_Textures.AddTail(entry);
        }
      }
      context->ReplaceReadNode(&m_MultiTextureNode, child);
      MoveIsConnections(child, &m_MultiTextureNode);
    } else if (IXMLDOMNode* multi = KeptGenericElement(child, "MultiTextureTransform")) {
      {
        AttributeMap attributes(multi);
        if (attributes.map) {
          m_MultiTextureTransformNode.m_strDefName = GetAttributeText(attributes.map, "DEF");
          context->RegisterDef(&m_MultiTextureTransformNode);
        }
      }
      ChildNodes layers(context, multi, false);
      if (!layers.nodes.IsEmpty()) {
        DeleteNodeList(m_TextureTransforms);
        for (POSITION layer = layers.nodes.GetHeadPosition(); layer;) {
          POSITION at = layer;
          auto* entry = dynamic_cast<CTextureTransform*>(static_cast<CNode__*>(layers.nodes.GetNext(layer)));
          if (!entry) continue;
          layers.nodes.RemoveAt(at);
          entry->SetParent(this);
          m_TextureTransforms.AddTail(entry);
        }
      }
      context->ReplaceReadNode(&m_MultiTextureTransformNode, child);
      MoveIsConnections(child, &m_MultiTextureTransformNode);
    }
  }
  ApplyMultiTextureSettings(context->m_pDocument, modes, functions, sources);
  context->RegisterDef(this);
  return true;
}

bool CMaterial::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      ReadAttributeNumbers(map, "diffuseColor", m_DiffuseColor, 3);
      ReadAttributeNumbers(map, "emissiveColor", m_EmissiveColor, 3);
      ReadAttributeNumbers(map, "specularColor", m_SpecularColor, 3);
      m_dTransparency = ReadAttributeDouble(map, "transparency", 0);
      m_dShininess = ReadAttributeDouble(map, "shininess", 0);
      m_dAmbientIntensity = ReadAttributeDouble(map, "ambientIntensity", 0);
    }
  }
  // The import merges its new materials into the document's palette.
  context->m_Materials.AddTail(this);
  context->RegisterDef(this);
  return true;
}

bool CImageTexture::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      SetFlag(ReadAttributeBool(map, "repeatS", true), kTextureRepeatS);
      SetFlag(ReadAttributeBool(map, "repeatT", true), kTextureRepeatT);
      if (m_nEnvMapForm == 0) {
        int webFlag = 0;
        CString webUrl;
        m_strUrls[0] = context->ReadUrlAttribute(map, "url", &webFlag, &webUrl);
        m_bUseAdditionalUrl = webFlag;
        if (webFlag) m_strUrlEdit = webUrl;
      }
      if (IsMovie()) {
        const bool loop = ReadAttributeBool(map, "loop", false);
        SetFlag(loop, kTextureLoop);
        m_dSpeed = ReadAttributeDouble(map, "speed", 0);
        const double start = ReadAttributeDouble(map, "startTime", 0);
        const double stop = ReadAttributeDouble(map, "stopTime", 0);
        // A looping movie whose start is not before its stop plays at once.
        if (loop && start >= stop) SetFlag(true, kTextureStartWithSimulation);
      }
    }
  }
  // A composed cube map takes the first url of each face's texture; a face
  // that is not given keeps its url. A generated one has none.
  if (m_nEnvMapForm == 1) {
    for (int face = 0; face < 6; ++face) {
      std::unique_ptr<CNode__> side(context->ReadChildByContainerField(element, kCubeMapFaces[face], false));
      if (auto* texture = dynamic_cast<CImageTexture*>(side.get())) SetUrl(texture->m_strUrls[0], nullptr, face);
      // A face's DEF name stands for the cube map from here on.
      if (side) context->ReplaceReadNode(this, side.get());
    }
  }
  m_bReloadImage = 1;
  context->RegisterDef(this);
  return true;
}

bool CTextureTransform::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      double center[2] = {m_Center[0], m_Center[1]}, scale[2] = {m_Scale[0], m_Scale[1]};
      double translation[2] = {m_Translation[0], m_Translation[1]};
      ReadAttributeNumbers(map, "center", center, 2);
      ReadAttributeNumbers(map, "scale", scale, 2);
      ReadAttributeNumbers(map, "translation", translation, 2);
      double rotation = ReadAttributeDouble(map, "rotation", 0);
      // Rebuilds the texture matrix the drawing uses.
      SetFields(scale, &rotation, center, translation);
    }
  }
  context->RegisterDef(this);
  return true;
}

// ---- primitives ----

bool CBox::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      // Without a size the box has X3D's 2 2 2, not the studio's new-box 1 1 1.
      m_size[0] = m_size[1] = m_size[2] = 2.0;
      ReadAttributeNumbers(map, "size", m_size, 3);
      ReadSolid(map, m_solid);
    }
  }
  context->RegisterDef(this);
  return true;
}

bool CSphere::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_radius = ReadAttributeDouble(map, "radius", 1);
      ReadSolid(map, m_solid);
    }
  }
  context->RegisterDef(this);
  return true;
}

bool CCone::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  int parts = m_parts;
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_radius = ReadAttributeDouble(map, "bottomRadius", 1);
      m_height = ReadAttributeDouble(map, "height", 2);
      parts = (ReadAttributeBool(map, "side", true) ? kGeoPartSide : 0) |
              (ReadAttributeBool(map, "bottom", true) ? kGeoPartBottom : 0);
      ReadSolid(map, m_solid);
    }
  }
  SetParts(parts);
  context->RegisterDef(this);
  return true;
}

bool CCylinder::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  int parts = m_parts;
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_radius = ReadAttributeDouble(map, "radius", 1);
      m_height = ReadAttributeDouble(map, "height", 2);
      parts = (ReadAttributeBool(map, "side", true) ? kGeoPartSide : 0) |
              (ReadAttributeBool(map, "top", true) ? kGeoPartTop : 0) |
              (ReadAttributeBool(map, "bottom", true) ? kGeoPartBottom : 0);
      ReadSolid(map, m_solid);
    }
  }
  SetParts(parts);
  context->RegisterDef(this);
  return true;
}

// A geometry reference is made by the USE resolution; it reads nothing.
bool CGeoRef::ReadXml(CXmlParse*, IXMLDOMNode*) { return true; }
