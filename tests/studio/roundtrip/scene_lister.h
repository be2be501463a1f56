// The scene lister of the round-trip tools: every node of a document's scene
// in a fixed order (children, then the linked node; a Shape's geometry and
// appearance; an appearance's parts; a face set's named parts; the nodes of
// a generic node's fields; named embedded children), one line each
// ("depth, element, DEF or -, class, extras"), or handed to a visitor.
#pragma once

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"

// Walks a scene graph depth first and reports each node once, either as a tab-separated line to an
// open file or through a callback. ListChildrenOf marks the root as seen and starts the walk; from
// there Visit drops null and repeated nodes, Line reports the node and adds to the tallies, and
// Children calls Visit again one level deeper. The set of seen nodes and the counts live as long
// as the lister, so a second walk with the same object leaves out what the first one listed. The
// file is not closed here; that stays with the caller.
struct SceneCounts {
  int nodes = 0, defs = 0, skipped = 0, errors = 0, warnings = 0;
};

class SceneLister {
 public:
  // Each listed node, its X3D element name and its depth, in list order.
  using Visitor = std::function<void(CNode__* node, const CString& element, int depth)>;
  explicit SceneLister(FILE* out) : out_(out) {}
  explicit SceneLister(Visitor visitor) : out_(nullptr), visitor_(std::move(visitor)) {}

  void ListChildrenOf(CNode__* root) {
    // The root gets no line itself, and having it in the set keeps a link back to it from listing
    // it further down.
    seen_.insert(root);
    Children(root, 0);
  }
  SceneCounts counts;

 private:
  void Line(CNode__* node, int depth) {
    CString element;
    // The 1 asks for the element name instead of the display name: a Shape holding a cone gives
    // Shape here, not Cone.
    node->GetTypeName(element, 1);
    std::string extras;
    if (node->m_pUseTarget && node->m_pUseTarget != node) extras += "\tuse";
    if (node->m_nNodeKind == kNodeFaces) {
      auto* faces = static_cast<CFaces*>(node);
      if (!faces->m_coordNode.m_pUseTarget) extras += "\tpoints=" + std::to_string(faces->m_pointCount);
    } else if (node->m_nNodeKind == kNodeTriSet) {
      auto* set = static_cast<CTriSet*>(node);
      if (!set->m_coordNode.m_pUseTarget) extras += "\tpoints=" + std::to_string(set->m_pointCount);
    } else if (node->m_nNodeKind == kNodeImageTexture && static_cast<CImageTexture*>(node)->HasSource()) {
      extras += "\turl";
    }
    // The visitor must leave the node alive, because its DEF name is read after the call and
    // Children then walks it.
    if (visitor_) visitor_(node, element, depth);
    // Extras bring their own leading tab, so a row without them ends at the class name. An unnamed
    // face set with 8 points at depth 2 gives the columns 2, IndexedFaceSet, -, CFaces and
    // points=8.
    if (out_)
      std::fprintf(out_, "%d\t%s\t%s\t%s%s\n", depth, element.GetString(),
                 node->m_strDefName.IsEmpty() ? "-" : node->m_strDefName.GetString(),
                 node->GetRuntimeClass()->m_lpszClassName, extras.c_str());
    ++counts.nodes;
    if (!node->m_strDefName.IsEmpty()) ++counts.defs;
  }

  void Visit(CNode__* node, int depth) {
    // The node enters the set before its children are walked, so a cycle ends here and a node
    // reached by two paths is listed only at the first.
    if (!node || !seen_.insert(node).second) return;
    Line(node, depth);
    Children(node, depth + 1);
  }

  // An embedded property child is listed when it carries a DEF name.
  void Embedded(CNode__* node, int depth) {
    if (node && !node->m_strDefName.IsEmpty()) Visit(node, depth);
  }

  void Children(CNode__* node, int depth) {
    if (node->m_pMetadata) Visit(node->m_pMetadata, depth);
    if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr) {
      for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) Visit(static_cast<CNode__*>(group->m_Children.GetNext(pos)), depth);
      if (group->m_pLinkedNode) Visit(group->m_pLinkedNode, depth);
    }
    if (node->m_nNodeKind == kNodeShape) {
      auto* shape = static_cast<CShape*>(node);
      Visit(shape->m_pGeometry, depth);
      Visit(shape->m_pAppearance, depth);
    }
    if (node->m_nNodeKind == kNodeAppearance) {
      auto* appearance = static_cast<CAppearance*>(node);
      Visit(appearance->m_pMaterial, depth);
      Embedded(&appearance->m_MaterialNode, depth);
      Embedded(&appearance->m_MultiTextureNode, depth);
      Embedded(&appearance->m_MultiTextureTransformNode, depth);
      for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;)
        Visit(static_cast<CNode__*>(appearance->m_Textures.GetNext(pos)), depth);
      for (POSITION pos = appearance->m_TextureTransforms.GetHeadPosition(); pos;)
        Visit(static_cast<CNode__*>(appearance->m_TextureTransforms.GetNext(pos)), depth);
    }
    if (node->m_nNodeKind == kNodeFaces) {
      auto* faces = static_cast<CFaces*>(node);
      for (CNode__* part : {static_cast<CNode__*>(&faces->m_coordNode), static_cast<CNode__*>(&faces->m_texCoordNode),
                            static_cast<CNode__*>(&faces->m_normalNode), static_cast<CNode__*>(&faces->m_colorNode)})
        Embedded(part, depth);
    }
    if (CGenericNode* generic = node->AsGenericNode()) {
      for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
        CObject* field = generic->m_Fields.GetNext(pos);
        if (auto* single = dynamic_cast<CNodeField*>(field)) Visit(single->m_pNode, depth);
        if (auto* array = dynamic_cast<CNodeArrayField*>(field))
          for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i) Visit(static_cast<CNode__*>(array->m_Nodes[i]), depth);
      }
    }
    // Should a part handled above, such as a named coordinate node, also be in this list, Visit
    // drops the repeat.
    for (POSITION pos = node->GetEmbeddedChildren().GetHeadPosition(); pos;)
      Embedded(static_cast<CNode__*>(node->GetEmbeddedChildren().GetNext(pos)), depth);
  }

  FILE* out_;
  Visitor visitor_;
  std::set<CNode__*> seen_;
};

