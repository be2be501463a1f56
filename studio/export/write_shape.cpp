// The Shape writer: the repeated-name USE, the extension check, the
// animated-shape flag, the appearance form (plain, multi-texture, wireframe),
// the geometry, and the Sounds of the movie textures it holds.
#include <cmath>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Whether every texture transform of the appearance equals the first.
bool TextureTransformsAgree(CAppearance* appearance) {
  // An empty list, or one with a single transform, agrees trivially and returns true. Null entries
  // are skipped, so the reference is the first transform that really exists.
  CTextureTransform* first = nullptr;
  for (POSITION pos = appearance->m_TextureTransforms.GetHeadPosition(); pos;) {
    auto* t = static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetNext(pos));
    if (!t) continue;
    if (!first) {
      first = t;
      continue;
    }
    // The four differences are added as lengths and an absolute value, so none can cancel another.
    // Rotation is compared as a plain number: two angles a full turn apart count as different.
    double d = std::hypot(t->m_Translation[0] - first->m_Translation[0], t->m_Translation[1] - first->m_Translation[1]) +
               std::hypot(t->m_Scale[0] - first->m_Scale[0], t->m_Scale[1] - first->m_Scale[1]) +
               std::hypot(t->m_Center[0] - first->m_Center[0], t->m_Center[1] - first->m_Center[1]) +
               std::fabs(t->m_dRotation - first->m_dRotation);
    if (d > 1e-7) return false;
  }
  return true;
}

// One texture is enough when it is the current one and has a nonzero layer mode, source or
// function. A null appearance gives false, so a Shape without one falls through to the later
// branches of CShape::Write.
bool UsesMultiTexturing(CAppearance* appearance) {
  if (!appearance) return false;
  if (appearance->m_Textures.GetCount() > 1) return true;
  CImageTexture* current = appearance->GetCurrentTexture();
  return current && (current->m_nLayerMode != 0 || current->m_nLayerSource != 0 || current->m_nLayerFunction != 0);
}

CString LabelOf(CSceneWriter* writer, CNode__* node) {
  return writer->m_pDocument ? writer->m_pDocument->GetNodeLabel(node) : node->m_strDefName;
}

}  // namespace

// The name is normalised before the lookup, so two spellings that become the same valid name count
// as one. Only the innermost scope, the tail of the list, is searched. A name found there for
// another type gives false: "Box" held by a Material is no repeat when "Shape" is asked for.
bool CSceneWriter::IsRepeatedDefName(const char* name, const char* typeName) {
  CString valid = name ? name : "";
  MakeValidDefName(valid);
  if (valid.IsEmpty()) return false;
  // Called for its effect, with the result dropped. It runs before the test for an open scope, so
  // it happens even when the answer is then false.
  TestAndRecordDefName(valid);
  if (m_WrittenDefScopes.IsEmpty()) return false;
  void* holder = nullptr;
  if (!static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail())->Lookup(valid, holder)) return false;
  auto* node = static_cast<CNode__*>(holder);
  // A null holder or a null typeName cannot be compared, so the name alone decides and the result
  // is true.
  return !node || !typeName || node->GetWrittenTypeName() == typeName;
}

// The plain query beside IsRepeatedDefName: it records nothing and ignores which type of node
// holds the name.
bool CSceneWriter::IsNameWritten(const char* name) const {
  CString valid = name ? name : "";
  MakeValidDefName(valid);
  if (valid.IsEmpty() || m_WrittenDefScopes.IsEmpty()) return false;
  void* holder = nullptr;
  return static_cast<CMapStringToPtr*>(m_WrittenDefScopes.GetTail())->Lookup(valid, holder) != 0;
}

// Sets m_nAnimatedShape to 1 when some animation holds keys for the node, otherwise to 0. Passing
// null just clears the flag, which is how CShape::Write ends its use of it. The set of animated
// nodes is gathered at the first call that has both a node and a document, then reused, so keys
// added after that are not noticed while m_bAnimatedNodesKnown stays set.
int CSceneWriter::PrepareWalk62(CNode__* node) {
  m_nAnimatedShape = 0;
  if (node && m_pDocument) {
    if (!m_bAnimatedNodesKnown) {
      // The walk that finds the animation of one node visits every node of
      // the document; the same walk, collecting the animations, gathers the
      // animated nodes of all of them at once.
      CObList animations;
      m_pDocument->CollectNodesOfKind(kNodeTProc, animations, nullptr);
      for (POSITION pos = animations.GetHeadPosition(); pos;) {
        auto* animation = static_cast<CNode__*>(animations.GetNext(pos));
        if (!animation || !animation->IsKindOf(RUNTIME_CLASS(CTProc))) continue;
        CObList& keyed = static_cast<CTProc*>(animation)->m_NodeKeys;
        for (POSITION at = keyed.GetHeadPosition(); at;)
          if (auto* keys = static_cast<CNodeKeyData*>(keyed.GetNext(at)); keys && keys->m_pNode)
            m_AnimatedNodes.insert(keys->m_pNode);
      }
      m_bAnimatedNodesKnown = true;
    }
    m_nAnimatedShape = m_AnimatedNodes.count(node) ? 1 : 0;
  }
  return m_nAnimatedShape;
}

// Writes nothing unless the texture is a movie with its sound switched on. The source is a USE of
// the texture's export name, so the MovieTexture has to be in the output before this runs.
void WriteMovieTextureSound(CImageTexture* texture, CSceneWriter* writer, CShape*) {
  if (!texture || !texture->IsMovie() || !texture->GetMovieSound().m_bMovieSound) return;
  const CMovieSoundSettings& sound = texture->GetMovieSound();
  writer->WriteNodeBegin("Sound", "", nullptr);
  writer->WriteBoolFieldIfChanged("spatialize", sound.m_bSoundSpatialize != 0, true);
  writer->WriteFloatField("intensity", sound.m_dSoundIntensity);
  writer->WriteFloatField("priority", sound.m_dSoundPriority);
  writer->WriteFloatField("minBack", sound.m_dSoundMinBack);
  writer->WriteFloatField("minFront", sound.m_dSoundMinFront);
  writer->WriteFloatField("maxBack", sound.m_dSoundMaxBack);
  writer->WriteFloatField("maxFront", sound.m_dSoundMaxFront);
  CString text;
  writer->FormatVec3(text, sound.m_SoundDirection, 0);
  writer->WriteValueField("direction", text);
  writer->FormatVec3(text, sound.m_SoundLocation, 0);
  writer->WriteValueField("location", text);
  writer->WriteUse("source", "MovieTexture", texture->GetExportName());
  writer->WriteNodeEnd();
}

int CShape::Write(CSceneWriter* writer) {
  // 1. A USE instance, or a name written in this scope for a Shape.
  if (m_pUseTarget) {
    writer->WriteNodeBegin("Shape", "", this);
    return 0;
  }
  if (writer->IsRepeatedDefName(m_strDefName, "Shape")) {
    writer->WriteUse("", "Shape", m_strDefName);
    return 0;
  }
  // 2. Bitmapped text is an extension.
  if (writer->m_nExportExtensions != 1 && m_pGeometry && m_pGeometry->m_nNodeKind == kNodeText &&
      static_cast<CText*>(m_pGeometry)->m_screenFontStyle) {
    ++writer->m_nWarningCount;
    writer->m_strMessages += "Warning: " + LabelOf(writer, this) +
                             " is a Bitmapped Text Node, which is a Zorv Extension.\r\nPlease check Zorv Extension in "
                             "your Export Options\r\nSkipping Node\r\n\r\n";
    return 0;
  }
  // 3. The animated-shape flag for the geometry writers.
  writer->PrepareWalk62(this);
  // Textures queued from here on belong to this Shape. With 2 entries already waiting and 2 added
  // below, the loop at the end stops when the count is back to 2, leaving the earlier ones to
  // whoever queued them.
  INT_PTR queuedBefore = writer->m_WrittenList.GetCount();
  // 4. The head.
  CNode__* above = GetParentSkippingTransform();
  CGroup* aboveGroup = above ? above->AsGroup() : nullptr;
  // Under a CADFace the Shape goes into the parent's "shape" field instead of being written as an
  // ordinary child. Both calls return true when a USE was written, and then there is no body and
  // no WriteNodeEnd.
  bool use = (aboveGroup && aboveGroup->m_nSubtype == kGroupCADFace)
                 ? writer->WriteFieldNodeBegin("shape", "Shape", m_strDefName, this)
                 : writer->WriteNodeBegin("Shape", m_strDefName, this);
  if (use) {
    // The flag must be cleared on this early way out too, or it would still describe this Shape
    // after the return.
    writer->PrepareWalk62(nullptr);
    return 0;
  }
  // 5. One texture transform for all layers goes into the face sets.
  if (writer->m_nOmitTextureTransform && m_pAppearance && TextureTransformsAgree(m_pAppearance))
    if (CTextureTransform* transform = m_pAppearance->GetCurrentTextureTransform())
      writer->m_pTextureMatrix = transform->m_Matrix;
  // 6. Appearance and geometry. A wireframe Shape is written with the face
  // set of its geometry's mesh.
  bool geometryWritten = false;
  if (m_nFlags & kNodeFlagWireframe) {
    if (m_pAppearance) m_pAppearance->WriteWireframeAppearance(writer);
    CFaces* faces = GetExportGeometry(writer->m_pDocument);
    // With no mesh, or when the mesh is the geometry itself, geometryWritten stays false and the
    // geometry is written by its own Write further down. The built mesh is released in either
    // case, after its last use.
    if (faces && faces != m_pGeometry) {
      faces->Write(writer);
      geometryWritten = true;
    }
    ReleaseExportGeometry();
  } else if (UsesMultiTexturing(m_pAppearance)) {
    // Outside the X3D node set the Shape is kept: it gets the ordinary appearance and a warning.
    if (writer->m_bX3dNodeSet) {
      WriteMultiTextureAppearance(writer);
    } else {
      ++writer->m_nWarningCount;
      writer->m_strMessages += "Warning:  " + LabelOf(writer, this) +
                               " Contains MultiTextures\r\nMultiTextures are not supported in the VRML Node "
                               "Set\r\nMultiTexture will be skipped\r\n\r\n";
      m_pAppearance->WriteAppearance(writer);
    }
  } else if (m_pAppearance) {
    m_pAppearance->WriteAppearance(writer);
  }
  if (m_pGeometry && !geometryWritten) m_pGeometry->Write(writer);
  // 7. Close.
  writer->PrepareWalk62(nullptr);
  writer->m_pTextureMatrix = nullptr;
  writer->WriteNodeEnd();
  // 8. The movies' Sounds, the last queued first.
  while (writer->m_WrittenList.GetCount() > queuedBefore) {
    auto* texture = static_cast<CImageTexture*>(writer->m_WrittenList.RemoveTail());
    WriteMovieTextureSound(texture, writer, this);
  }
  return 0;
}

// Any earlier mesh is released first, so a Shape holds at most one. The caller must finish with
// ReleaseExportGeometry. Geometry that is not a CGeo, or is absent, gives null.
CFaces* CShape::GetExportGeometry(CVrmlDoc* document) {
  ReleaseExportGeometry();
  auto* geometry = m_pGeometry ? dynamic_cast<CGeo*>(m_pGeometry) : nullptr;
  if (!geometry) return nullptr;
  m_pExportGeometry = geometry->BuildMesh(document);
  return m_pExportGeometry;
}

// Harmless to call twice, because the pointer is cleared. m_pGeometry must still be the geometry
// the mesh was built from, since both are handed to ReleaseBuiltMesh.
void CShape::ReleaseExportGeometry() {
  if (!m_pExportGeometry) return;
  ReleaseBuiltMesh(dynamic_cast<CGeo*>(m_pGeometry), m_pExportGeometry);
  m_pExportGeometry = nullptr;
}

// Returns true only after a mesh was written. False means that nothing went to the output, so the
// caller can still write the node in another form.
bool CGeo::WriteAsFaceSet(CSceneWriter* writer, bool ccw, bool solid) {
  if (!writer) return false;
  // A face set without subdivision writes itself.
  if (m_nNodeKind == kNodeFaces && static_cast<CFaces*>(this)->m_subdivisionLevel == 0) return false;
  CFaces* mesh = BuildMesh(writer->m_pDocument);
  if (!mesh) return false;
  if (mesh == this) return false;
  mesh->SetFaceOptions(1.0471975511966403, solid ? 1 : 0, ccw ? 1 : 0);
  CNode__* parent = GetParent();
  // m_pFaceSetSource names the node the mesh stands for, and is set just for the duration of
  // WriteFaceSet. It is cleared before the mesh is released.
  writer->m_pFaceSetSource = this;
  mesh->WriteFaceSet(writer, false, parent && parent->m_nNodeKind == kNodeShape ? static_cast<CShape*>(parent) : nullptr);
  writer->m_pFaceSetSource = nullptr;
  ReleaseBuiltMesh(this, mesh);
  return true;
}
