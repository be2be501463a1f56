// The X3D parts of a node (CNode__::GetChildAt: its carrier Transform, the
// node itself and the embedded or pointed-to sub-nodes that become X3D child
// elements, each with its nesting level and element name) and its file
// references (CNode__::GetRefAt), which can be read and written back.
// Children proper of grouping nodes are not listed: callers walk the group's
// children list for those.
#include "studio/scene/container_fields.h"

#include <algorithm>

#include "studio/document/vrml_doc_data.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/studio_utils.h"

CString CNodeListItem::GetNodeName() const { return m_pNode ? m_pNode->m_strDefName : CString(); }

// Works in two modes. With a collecting vector, every node is appended and the result stays false,
// so callers never stop early. Otherwise the count before this entry is its index: the first Add
// is entry 0. Once the entry is found, later calls still count but leave the item alone and keep
// returning true.
bool CPartList::Add(CNode__* node, int level, const char* text) {
  if (m_pItem->m_pCollected) {
    m_pItem->m_pCollected->push_back(node);
    ++m_nCount;
    return false;
  }
  if (!m_bFound && m_nCount == m_nWanted) {
    m_pItem->Set(node, level, text);
    m_bFound = true;
  }
  ++m_nCount;
  return m_bFound;
}

// Puts the carrier, if listed, ahead of the node itself. The returned level is the base for nested
// entries: callers add 1 for each step down, so it must match the level given to the node's own
// entry.
int CPartList::AddCarrierAndSelf(CNode__* node) {
  CGroup* carrier = node->FindTransform();
  CVrmlDocData* document = m_pItem->m_pDocument;
  const bool everyPart = (m_pItem->m_nFlags & kListEveryPart) != 0;
  // The element name is looked up only for the entry asked for: a walk
  // over every part asks for each entry in turn.
  CString element;
  // The document decides whether the carrier is shown, unless every part is
  // asked for and there is a carrier.
  if (document && !(carrier && everyPart) && !document->HasCarrierTransform(node)) {
    if (IsWanted()) node->GetTypeName(element, 1);
    Add(node, 0, element);
    return 0;
  }
  if (carrier) Add(carrier, 0, "Transform");
  // Has to be asked after the carrier was added, since that moves the count. With index 1 and a
  // carrier, the count is 1 by now and the name is made; asked earlier, it would be left empty.
  if (IsWanted()) node->GetTypeName(element, 1);
  Add(node, 1, element);
  return 1;
}

bool CPartList::IsFound() const { return m_bFound; }

// Returns 1 when the index names an entry and 0 past the end, so callers can raise the index until
// they get 0. A collecting call returns 0 as well; its result is in the item's vector.
int CNode__::GetChildAt(int index, CNodeListItem* item) {
  if (!item) return 0;
  CPartList parts(index, item);
  parts.AddCarrierAndSelf(this);
  return parts.IsFound();
}

// A transform group lists no parts at all, not even itself. Other groups list the carrier and
// themselves, then the layout node where the subtype or the flag asks for it.
int CGroup::GetChildAt(int index, CNodeListItem* item) {
  if (!item || IsTransformGroup()) return 0;
  CPartList parts(index, item);
  const int level = parts.AddCarrierAndSelf(this);
  if ((item->m_nFlags & kListEveryPart) || m_nSubtype == kGroupLayer2D || m_nSubtype == kGroupLayoutGroup)
    parts.Add(&m_LayoutNode, level + 1, "Layout");
  return parts.IsFound();
}

// ---- file references ----

bool CRefList::Add(CString& reference, CNode__* owner, bool skipEmpty) {
  // Tested before counting, so a skipped empty reference takes no index: with "" and "a.png" in
  // turn, index 0 is "a.png".
  if (skipEmpty && reference.IsEmpty()) return false;
  // The count moves on whether or not this is the asked entry, so at most one reference of a walk
  // can match.
  if (m_nCount++ != m_nWanted) return false;
  // The reference is the caller's own string, so the assignment changes the node directly, unless
  // the caller passed a copy and stores it back itself.
  if (m_pItem->m_nFlags & kRefWriteBack) {
    reference = m_pItem->m_strText;
  } else {
    m_pItem->m_strText = reference;
  }
  m_pItem->m_pNode = owner;
  m_bFound = true;
  return true;
}

bool CRefList::AddLocalFile(CNode__* node, const CString& url) {
  const CString local = node->GetLocalFile();
  if (local.IsEmpty()) return false;
  CString built;
  // The path is built only on a plain read. With any flag set it stays empty, so the local file is
  // never reported as an entry.
  if (m_pItem->m_nFlags == 0) {
    if (url.IsEmpty() || IsAbsolutePath(local)) {
      built = local;
    } else {
      // Takes the folder from the URL whichever slash it uses: "models/box.wrl" with local file
      // "tmp.wrl" has its slash at 6 and gives "models/tmp.wrl". With no slash both searches give
      // -1 and the local name stands alone.
      const int slash = std::max(url.ReverseFind('/'), url.ReverseFind('\\'));
      built = slash >= 0 ? url.Left(slash) + "/" + local : local;
    }
  }
  // The local file comes after the counted URLs and is not counted itself, so it must be the last
  // entry of a walk.
  if (!built.IsEmpty() && m_nCount == m_nWanted) {
    m_pItem->m_strText = built;
    m_pItem->m_pNode = node;
    m_bFound = true;
    return true;
  }
  // A write-back pass clears the resolved local file.
  if (m_pItem->m_nFlags & kRefWriteBack) node->SetLocalFile(built);
  return false;
}

bool CGenericNode::GetRefAt(int index, CFileRefItem* item) {
  if (!item || m_strNodeType != "ExternProtoDeclare") return false;
  CRefList refs(index, item);
  CString firstUrl;
  CField* field = FindField("url");
  // The kind is checked because the cast below is unchecked; a "url" field of another kind
  // contributes no entries.
  if (field && field->m_nKind == 11) {
    auto* urls = static_cast<CStringArrayField*>(field);
    for (INT_PTR i = 0; i < urls->m_Values.GetSize(); ++i) {
      CString url = urls->m_Values[i];
      if (firstUrl.IsEmpty()) firstUrl = url;
      // Empty entries count here, so the index equals the position in the array. The string is a
      // copy, which is why a write-back has to store it again with SetElement.
      if (refs.Add(url, this, false)) {
        if (item->m_nFlags & kRefWriteBack) urls->SetElement(static_cast<int>(i), url);
        return true;
      }
    }
  }
  return refs.AddLocalFile(this, firstUrl);
}

// ---- sounds and shapes ----

int CSound::GetChildAt(int index, CNodeListItem* item) {
  if (!item) return 0;
  CPartList parts(index, item);
  const int level = parts.AddCarrierAndSelf(this);
  parts.Add(&m_AudioClipNode, level + 1, "AudioClip");
  return parts.IsFound();
}

// Lists the carrier, the shape, its geometry with the sub-nodes, then the appearance with its own.
// An index has meaning only through this order, and the tests decide which entries take one, so a
// change to either shifts all later indices.
int CShape::GetChildAt(int index, CNodeListItem* item) {
  if (!item) return 0;
  CPartList parts(index, item);
  const bool every = (item->m_nFlags & kListEveryPart) != 0;
  const int level = parts.AddCarrierAndSelf(this);
  // Entries after the asked one change nothing.
  if (parts.IsFound()) return 1;
  if (m_pGeometry) {
    CString element;
    if (parts.IsWanted()) m_pGeometry->GetTypeName(element, 1);
    parts.Add(m_pGeometry, level + 1, element);
    // The node kind selects the cast, as each geometry class keeps its sub-nodes in members of its
    // own.
    if (m_pGeometry->m_nNodeKind == kNodeFaces) {
      auto* faces = static_cast<CFaces*>(m_pGeometry);
      parts.Add(&faces->m_coordNode, level + 2, "Coordinate");
      // Texture coordinates depend on the shape having a texture, while normals and colors depend
      // on their own counts.
      if (every || HasTexture()) parts.Add(&faces->m_texCoordNode, level + 2, "TextureCoordinate");
      if (every || faces->m_normalCount > 0) parts.Add(&faces->m_normalNode, level + 2, "Normal");
      if (every || faces->m_colorCount > 0) parts.Add(&faces->m_colorNode, level + 2, "Color");
    } else if (m_pGeometry->m_nNodeKind == kNodeTriSet) {
      auto* set = static_cast<CTriSet*>(m_pGeometry);
      parts.Add(&set->m_coordNode, level + 2, "Coordinate");
      if (every || HasTexture()) parts.Add(&set->m_texCoordNode, level + 2, "TextureCoordinate");
      if (every || set->m_normalCount > 0) parts.Add(&set->m_normalNode, level + 2, "Normal");
      if (every || set->m_colorCount > 0) parts.Add(&set->m_colorNode, level + 2, "Color");
    } else if (m_pGeometry->m_nNodeKind == kNodeText) {
      auto* text = static_cast<CText*>(m_pGeometry);
      const char* style = text->m_screenFontStyle ? "ScreenFontStyle"
                          : text->m_extrudedFontStyle ? "ExtrudedFontStyle"
                                                      : "FontStyle";
      parts.Add(&text->m_fontStyleNode, level + 2, style);
    }
  }
  // Saves walking the appearance once the geometry part has supplied the entry. A collecting walk
  // never stops here, as nothing is ever marked found.
  if (parts.IsFound()) return 1;
  if (CAppearance* appearance = m_pAppearance) {
    parts.Add(appearance, level + 1, "Appearance");
    const int a = level + 2;
    if (every || GetMaterial()) parts.Add(&appearance->m_MaterialNode, a, "Material");
    // More than one texture puts a MultiTexture in between and moves the images one level down.
    // For a shape at level 1, a single image stands at 3; with two, the MultiTexture is at 3 and
    // the images at 4.
    int textureLevel = a;
    if (every || appearance->m_Textures.GetCount() > 1) {
      parts.Add(&appearance->m_MultiTextureNode, a, "MultiTexture");
      textureLevel = a + 1;
    }
    for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
      auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
      if (every || texture->HasSource()) parts.Add(texture, textureLevel, "ImageTexture");
    }
    int transformLevel = a;
    if (every || appearance->m_TextureTransforms.GetCount() > 1) {
      parts.Add(&appearance->m_MultiTextureTransformNode, a, "MultiTextureTransform");
      transformLevel = a + 1;
    }
    // Transforms pair with textures by place in the list. The position must advance even for a
    // transform that is not listed, or the later ones would be tested against the wrong texture.
    int position = 0;
    for (POSITION pos = appearance->m_TextureTransforms.GetHeadPosition(); pos; ++position) {
      CNode__* transform = static_cast<CNode__*>(appearance->m_TextureTransforms.GetNext(pos));
      auto* texture = static_cast<CImageTexture*>(ObListGetAt(appearance->m_Textures, position));
      if (every || (texture && texture->HasSource())) parts.Add(transform, transformLevel, "TextureTransform");
    }
    // Nodes kept by type name come last, so that the entries before them
    // keep their places.
    for (POSITION pos = appearance->m_OtherNodes.GetHeadPosition(); pos;) {
      auto* other = static_cast<CGenericNode*>(appearance->m_OtherNodes.GetNext(pos));
      CString element;
      if (parts.IsWanted()) other->GetTypeName(element, 1);
      parts.Add(other, a, element);
    }
  }
  return parts.IsFound();
}

// ---- references of sounds, backgrounds, shapes and inlines ----

bool CSound::GetRefAt(int index, CFileRefItem* item) {
  if (!item) return false;
  CRefList refs(index, item);
  return refs.Add(m_strUrl, this);
}

// Empty faces take no index: with only the first and fifth URL filled, index 1 is the fifth.
bool CBackG::GetRefAt(int index, CFileRefItem* item) {
  if (!item) return false;
  CRefList refs(index, item);
  for (CString& url : m_strFaceUrls)
    if (refs.Add(url, this)) return true;
  return false;
}

// One count runs on through all textures of the appearance. The item receives the texture as
// owner, not the shape.
bool CShape::GetRefAt(int index, CFileRefItem* item) {
  if (!item || !m_pAppearance) return false;
  CRefList refs(index, item);
  for (POSITION pos = m_pAppearance->m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(m_pAppearance->m_Textures.GetNext(pos));
    // Faces not made are empty, and empty references are not counted.
    const int urls = texture->m_strUrls.HasFaces() ? CTextureUrls::kCount : 1;
    for (int i = 0; i < urls; ++i)
      if (refs.Add(texture->m_strUrls[i], texture)) return true;
  }
  return false;
}

// The local file follows the URL: it is index 1 when the URL is filled and index 0 when it is
// empty.
bool CInLine::GetRefAt(int index, CFileRefItem* item) {
  if (!item) return false;
  CRefList refs(index, item);
  if (refs.Add(m_strUrl, this)) return true;
  return refs.AddLocalFile(this, m_strUrl);
}
