// The writers of what a Shape looks like: the Appearance in its plain,
// multi-texture and wireframe forms, Material, TextureTransform, the image,
// movie and cube-map textures, and the media url field that every node with
// a url writes (textures here, Background and Sound beside the leaf nodes).
#include <cmath>
#include <cstring>

#include "studio/document/vrml_doc.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

double Length2(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
double Length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A node with IS connections counts as worth writing even when its values are defaults, because
// the connection itself has to reach the output. A null node counts as having none.
bool HasIsBindings(CNode__* node) { return node && node->m_pIsList && !node->m_pIsList->IsEmpty(); }

// The transform whose values a texture transform has: the one it is a USE of,
// or its own.
CTextureTransform* ValuesOf(CTextureTransform* transform) {
  // A USE that points at itself or at another kind of node is ignored, and the transform's own
  // values count. Null comes back only for a null argument, so a caller holding a transform may
  // use the result unchecked.
  CNode__* target = transform ? transform->m_pUseTarget : nullptr;
  if (target && target != transform && target->m_nNodeKind == kNodeTextureTransform)
    return static_cast<CTextureTransform*>(target);
  return transform;
}

// The Shape whose appearance holds the texture (texture, appearance, Shape).
CShape* OwningShape(CNode__* node) {
  // The walk starts at the node itself and takes the nearest Shape at or above it. Callers must
  // expect null when the node hangs under no Shape.
  for (CNode__* up = node; up; up = up->GetParent())
    if (up->m_nNodeKind == kNodeShape) return static_cast<CShape*>(up);
  return nullptr;
}

// Whether a node of that name was written in the innermost scope.
bool NameWritten(CSceneWriter* writer, const CString& name) {
  // The tail of the scope list is the innermost scope, and names in outer scopes are not looked
  // at. An empty name, or no open scope, counts as not written.
  if (name.IsEmpty() || writer->m_WrittenDefScopes.IsEmpty()) return false;
  void* holder = nullptr;
  return static_cast<CMapStringToPtr*>(writer->m_WrittenDefScopes.GetTail())->Lookup(name, holder) != 0;
}

}  // namespace

// The order must match the slots of m_strUrls, since CImageTexture::Write uses the same face
// number for both the url and the field name returned here.
const char* CubeMapFaceName(int face) {
  static const char* const kNames[6] = {"front", "back", "right", "left", "top", "bottom"};
  // Any value outside the six faces names the front face.
  return face >= 0 && face < 6 ? kNames[face] : "front";
}

// Changes the string in place, so a caller that still needs the original spelling has to pass a
// copy, as WriteMediaUrlField does for the copy list.
void NormalizeUrlSlashes(CString& text) {
  text.Trim();
  text.Replace('\\', '/');
}

// ---------------------------------------------------------------- media urls

void CSceneWriter::AddDependentFile(const char* url) {
  // Null and empty urls are dropped, and a url already in the list is not added again, so the list
  // keeps the order of first mention.
  CString text = url ? url : "";
  if (!text.IsEmpty() && !m_DependentFiles.Find(text)) m_DependentFiles.AddTail(text);
}

void CSceneWriter::AddCopyFile(const char* name) {
  CString text = name ? name : "";
  if (!text.IsEmpty() && !m_CopyFiles.Find(text)) m_CopyFiles.AddTail(text);
}

// Sorts the main url into one of four cases, notes the file it refers to, and then writes the
// field with one or two entries. Only the main url is noted in the file lists; the second one is
// just written out.
void CSceneWriter::WriteMediaUrlField(const char* url, const char* secondUrl, bool useSecond, const char* fieldName) {
  CString main = url ? url : "";
  CStringList entries;
  if (!main.IsEmpty()) {
    CString entry;
    // A relative path is written under its own name and noted as a file to copy. Of the absolute
    // ones, a urn or another full path is noted as a dependent file and written under the name
    // ClaimDependentName returns, while anything beginning with "http", in either case and so also
    // "https", is written as it is and noted nowhere.
    if (!IsAbsolutePath(main)) {
      entry = main;
      CString copy = main;
      NormalizeUrlSlashes(copy);
      AddCopyFile(copy);
    } else if (main.GetLength() >= 4 && main.Left(4).CompareNoCase("urn:") == 0) {
      AddDependentFile(main);
      entry = ClaimDependentName(main);
    } else if (main.GetLength() >= 4 && main.Left(4).CompareNoCase("http") == 0) {
      entry = main;
    } else {
      entry = ClaimDependentName(main);
      AddDependentFile(main);
    }
    // The slashes are turned only after the lists have been filled, so the dependent list keeps
    // the main url exactly as it was passed in.
    NormalizeUrlSlashes(entry);
    if (!entry.IsEmpty()) entries.AddTail(entry);
    if (useSecond) {
      CString second = secondUrl ? secondUrl : "";
      NormalizeUrlSlashes(second);
      if (!second.IsEmpty()) entries.AddTail(second);
    }
  }
  // An IS connection suppresses the field but not the bookkeeping: the copy and dependent lists
  // above are already filled by now.
  if (entries.IsEmpty() || IsFieldIsConnected(fieldName)) return;
  BeginMFField(fieldName, false);
  for (POSITION pos = entries.GetHeadPosition(); pos;) WriteQuotedLine(EscapeListElement(entries.GetNext(pos)));
  EndMFField();
}

// ---------------------------------------------------------------- appearance

bool CTextureTransform::IsNonDefault(CSceneWriter*) {
  // These are the same tests and tolerances as in Write below, so a transform that counts as
  // default here would write none of its value fields. The two must be changed together. A scale
  // of (1, 1.00000005) deviates by 5e-8 and still counts as default.
  return std::fabs(m_dRotation) > 1e-7 || std::fabs(m_Scale[0] - 1) + std::fabs(m_Scale[1] - 1) > 1e-7 ||
         Length2(m_Translation) > 1e-7 || Length2(m_Center) > 1e-7;
}

// Writes the single-texture form: texture, texture transform, material, then the remaining node
// fields. When WriteFieldNodeBegin returns true the node needs no body, and WriteNodeEnd must not
// be called; the other writers here follow the same rule.
void CAppearance::WriteAppearance(CSceneWriter* writer) {
  if (writer->WriteFieldNodeBegin("appearance", "Appearance", m_strDefName, this)) return;
  CImageTexture* texture = GetCurrentTexture();
  if (texture && texture->HasSource()) {
    texture->Write(writer);
    if (CTextureTransform* transform = GetCurrentTextureTransform()) {
      // A USE is written when the transform it names would be.
      CTextureTransform* values = ValuesOf(transform);
      // With a texture matrix set, WriteTexPoint already maps the coordinates through it, so
      // non-default values alone no longer call for the node. Membership in the node set, an IS
      // connection or metadata still do, for the transform or for the one it is a USE of.
      void* inSet = nullptr;
      if ((!writer->m_pTextureMatrix && values->IsNonDefault(writer)) || writer->m_NodeSet.Lookup(transform, inSet) ||
          writer->m_NodeSet.Lookup(values, inSet) || HasIsBindings(values) || values->m_pMetadata)
        transform->Write(writer);
    }
  }
  if (!(texture && texture->HasSource())) writer->WriteFieldValueNode("texture", GetOtherNode("texture"));
  writer->WriteFieldValueNode("textureTransform", GetOtherNode("textureTransform"));
  // One source of the material is chosen, in the order USE, own material, then a node of another
  // kind kept in the list of other nodes.
  if (m_MaterialNode.m_pUseTarget)
    writer->WriteUseOfWrittenNode("material", "Material", &m_MaterialNode);
  else if (m_pMaterial)
    m_pMaterial->Write(writer);
  else
    writer->WriteFieldValueNode("material", GetOtherNode("material"));
  WriteOtherFields(writer);
  writer->WriteNodeEnd();
}

// Works in two passes: the first collects the distinct field names in order of first appearance,
// the second gathers the nodes of each name and writes the field once. Nodes held as a, b, a thus
// give field a with two nodes and then field b. Material, texture and textureTransform are left
// out because both callers deal with them before calling.
void CAppearance::WriteOtherFields(CSceneWriter* writer) {
  CStringList fields;
  for (POSITION pos = m_OtherNodes.GetHeadPosition(); pos;) {
    const CString& field = static_cast<CNode__*>(m_OtherNodes.GetNext(pos))->m_strContainerField;
    if (field != "material" && field != "texture" && field != "textureTransform" && !field.IsEmpty() &&
        !fields.Find(field))
      fields.AddTail(field);
  }
  for (POSITION at = fields.GetHeadPosition(); at;) {
    const CString field = fields.GetNext(at);
    CObList nodes;
    for (POSITION pos = m_OtherNodes.GetHeadPosition(); pos;) {
      auto* node = static_cast<CNode__*>(m_OtherNodes.GetNext(pos));
      if (node->m_strContainerField == field) nodes.AddTail(node);
    }
    // A list field is written as a list: one that the catalogue lists so,
    // "shaders" (of X3D 3.1, which the catalogue of X3D 3.0 lacks), and any
    // field that holds more than one node.
    CString type;
    // Without an application object or a catalogue the type stays empty, so a lone node is written
    // as a single value unless its field is "shaders".
    CStudioApp* app = CStudioApp::Get();
    if (CMapStringToString* catalogue = app ? app->GetFieldCatalog() : nullptr)
      catalogue->Lookup("Appearance:" + field, type);
    if (nodes.GetCount() == 1 && type.Left(2) != "MF" && field != "shaders") {
      writer->WriteFieldValueNode(field, static_cast<CNode__*>(nodes.GetHead()));
      continue;
    }
    writer->BeginMFField(field, true);
    for (POSITION pos = nodes.GetHeadPosition(); pos;)
      writer->WriteFieldValueNode(field, static_cast<CNode__*>(nodes.GetNext(pos)), true);
    writer->EndMFField();
  }
}

// Writes only the material, with no texture, transform or other field. The writer's flag makes
// CMaterial::Write choose the wireframe form and must be cleared afterwards, because later
// materials go through the same writer.
void CAppearance::WriteWireframeAppearance(CSceneWriter* writer) {
  if (writer->WriteFieldNodeBegin("appearance", "Appearance", m_strDefName, this)) return;
  if (m_pMaterial) {
    writer->m_bWireframeMaterial = 1;
    m_pMaterial->Write(writer);
    writer->m_bWireframeMaterial = 0;
  }
  writer->WriteNodeEnd();
}

void CShape::WriteMultiTextureAppearance(CSceneWriter* writer) {
  CAppearance* appearance = m_pAppearance;
  if (!appearance) return;
  // The destructor clears the list flag on every way out, including the early return when the
  // Appearance turns out to be a USE. A flag left set would make later textures and transforms
  // leave out their field name.
  struct ListFlag {
    CSceneWriter* writer;
    ~ListFlag() { writer->m_bMultiTextureList = 0; }
  } flag{writer};
  writer->m_bMultiTextureList = 1;
  if (writer->WriteFieldNodeBegin("appearance", "Appearance", appearance->m_strDefName, appearance)) return;

  // The textures with a source and their positions in the layer list.
  CObList sources;
  // The index counts the skipped textures too, because the transforms are kept by layer position.
  // If layers 0 and 2 have a source and layer 1 has none, positions holds 0 and 2, and those are
  // the transforms fetched further down.
  CArray<int, int> positions;
  int index = 0;
  for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos; ++index) {
    auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
    if (texture && texture->HasSource()) {
      sources.AddTail(texture);
      positions.Add(index);
    }
  }
  CGenericNode* record = &appearance->m_MultiTextureNode;
  if (!writer->WriteFieldNodeBegin("texture", "MultiTexture", record->m_strDefName, record)) {
    // The source and function fields are left out when no layer has a code in range. Once one
    // layer has, every layer gets an entry, with an empty string where its own code is out of
    // range.
    bool anySource = false, anyFunction = false;
    for (POSITION pos = sources.GetHeadPosition(); pos;) {
      auto* texture = static_cast<CImageTexture*>(sources.GetNext(pos));
      if (texture->m_nLayerSource >= 1 && texture->m_nLayerSource <= 3) anySource = true;
      if (texture->m_nLayerFunction >= 1 && texture->m_nLayerFunction <= 2) anyFunction = true;
    }
    // Writes one quoted string per texture with a source, in the order of the texture list below,
    // so entry i of each code field belongs to texture i.
    auto writeCodes = [&](const char* name, auto codeName) {
      writer->BeginMFField(name, false);
      for (POSITION pos = sources.GetHeadPosition(); pos;)
        writer->WriteQuotedLine(codeName(static_cast<CImageTexture*>(sources.GetNext(pos))));
      writer->EndMFField();
    };
    writeCodes("mode", [](CImageTexture* t) {
      return t->m_nLayerMode >= 0 && t->m_nLayerMode < 20 ? kMultiTextureModeNames[t->m_nLayerMode] : "";
    });
    if (anySource)
      writeCodes("source", [](CImageTexture* t) {
        return t->m_nLayerSource >= 1 && t->m_nLayerSource <= 3 ? kMultiTextureSourceNames[t->m_nLayerSource] : "";
      });
    if (anyFunction)
      writeCodes("function", [](CImageTexture* t) {
        return t->m_nLayerFunction >= 1 && t->m_nLayerFunction <= 2 ? kMultiTextureFunctionNames[t->m_nLayerFunction]
                                                                    : "";
      });
    const double* color = appearance->m_MultiTextureColor;
    // White and an alpha of 1 are treated as the defaults and not written. The three deviations
    // are added up, so (1, 1, 0.5) gives 0.5 and is written.
    if (std::fabs(color[0] - 1) + std::fabs(color[1] - 1) + std::fabs(color[2] - 1) > 1e-7) {
      CString text;
      writer->FormatVec3(text, color, 0);
      writer->WriteValueField("color", text);
    }
    if (std::fabs(appearance->m_dMultiTextureAlpha - 1) > 1e-7)
      writer->WriteFloatField("alpha", appearance->m_dMultiTextureAlpha);
    writer->BeginMFField("texture", true);
    for (POSITION pos = sources.GetHeadPosition(); pos;) static_cast<CImageTexture*>(sources.GetNext(pos))->Write(writer);
    writer->EndMFField();
    writer->WriteNodeEnd();
  }

  // The transform list is written as a whole or not at all: one transform with non-default values,
  // an IS connection or metadata is enough to bring in the others, since a list entry finds its
  // texture by position.
  if (!writer->m_pTextureMatrix) {
    bool any = false;
    for (POSITION pos = appearance->m_TextureTransforms.GetHeadPosition(); pos;) {
      auto* transform = ValuesOf(static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetNext(pos)));
      if (transform && (transform->IsNonDefault(writer) || HasIsBindings(transform) || transform->m_pMetadata)) any = true;
    }
    CGenericNode* transforms = &appearance->m_MultiTextureTransformNode;
    // The test of any has to come first, because WriteFieldNodeBegin already starts the output of
    // the node.
    if (any && !writer->WriteFieldNodeBegin("textureTransform", "MultiTextureTransform", transforms->m_strDefName,
                                            transforms)) {
      writer->BeginMFField("textureTransform", true);
      for (INT_PTR i = 0; i < positions.GetSize(); ++i) {
        // FindIndex gives null when there are fewer transforms than layers. The positions rise, so
        // only entries at the end of the list can drop out and the earlier ones stay aligned.
        POSITION at = appearance->m_TextureTransforms.FindIndex(positions[i]);
        if (at) static_cast<CTextureTransform*>(appearance->m_TextureTransforms.GetAt(at))->Write(writer);
      }
      writer->EndMFField();
      writer->WriteNodeEnd();
    }
  }
  if (CMaterial* material = GetMaterial()) {
    // While this is set, CMaterial::Write adds "_mut" to the name and writes a white diffuse
    // colour.
    writer->m_nMultiTextureMaterial = 1;
    material->Write(writer);
    writer->m_nMultiTextureMaterial = 0;
  } else if (!appearance->m_MaterialNode.m_pUseTarget) {
    writer->WriteFieldValueNode("material", appearance->GetOtherNode("material"));
  }
  appearance->WriteOtherFields(writer);
  writer->WriteNodeEnd();
}

// ---------------------------------------------------------------- material

int CMaterial::Write(CSceneWriter* writer) {
  // The three forms of a material differ in their fields, so each gets its own DEF name: "Red"
  // becomes "Red_mut" under multi-texturing and "Red_wire" in wireframe. With a shared name, the
  // repeated-name test below would turn one form into a USE of another.
  CString name = m_strDefName;
  if (!name.IsEmpty()) {
    if (writer->m_nMultiTextureMaterial)
      name += "_mut";
    else if (writer->m_bWireframeMaterial)
      name += "_wire";
  }
  if (writer->IsRepeatedDefName(name, "Material")) {
    writer->WriteUse("material", "Material", name);
    return 0;
  }
  // Directly inside an Appearance the node is recorded under that Appearance's m_MaterialNode.
  // Anywhere else the record stays null, which the metadata test at the end allows for.
  CNode__* record = nullptr;
  CWriterNodeRecord* top = writer->GetTopNodeRecord();
  if (top && top->m_pNode && top->m_pNode->m_nNodeKind == kNodeAppearance)
    record = &static_cast<CAppearance*>(top->m_pNode)->m_MaterialNode;
  if (writer->WriteFieldNodeBegin("material", "Material", name, record)) return 0;
  CString text;
  // Line sets are drawn unlit in the emissive colour, so the wireframe form puts the diffuse
  // colour there and leaves out the lighting fields.
  if (writer->m_bWireframeMaterial) {
    writer->FormatVec3(text, m_DiffuseColor, 0);
    writer->WriteValueField("emissiveColor", text);
  } else {
    writer->WriteFloatField("ambientIntensity", m_dAmbientIntensity);
    writer->WriteFloatField("shininess", m_dShininess);
    if (m_dTransparency > 1e-7) writer->WriteFloatField("transparency", m_dTransparency);
    static const double kWhite[3] = {1, 1, 1};
    writer->FormatVec3(text, writer->m_nMultiTextureMaterial ? kWhite : m_DiffuseColor, 0);
    writer->WriteValueField("diffuseColor", text);
    // Black is the default of both the emissive and the specular colour, so a vector of zero
    // length can be left out.
    if (Length3(m_EmissiveColor) > 1e-7) {
      writer->FormatVec3(text, m_EmissiveColor, 0);
      writer->WriteValueField("emissiveColor", text);
    }
    if (Length3(m_SpecularColor) > 1e-7) {
      writer->FormatVec3(text, m_SpecularColor, 0);
      writer->WriteValueField("specularColor", text);
    }
  }
  // The node record's own metadata is written by the node end; the
  // material's metadata is its own.
  if (m_pMetadata && (!record || record->m_pMetadata != m_pMetadata) && writer->m_bX3dNodeSet)
    m_pMetadata->Write(writer);
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- texture transform

int CTextureTransform::Write(CSceneWriter* writer) {
  // Inside the multi-texture list the enclosing field has already been named, so the node starts
  // without a field name. A transform kept only to hold its place in that list comes out with no
  // value fields.
  bool use = writer->m_bMultiTextureList ? writer->WriteNodeBegin("TextureTransform", m_strDefName, this)
                                         : writer->WriteFieldNodeBegin("textureTransform", "TextureTransform",
                                                                       m_strDefName, this);
  if (use) return 0;
  CString text;
  if (std::fabs(m_dRotation) > 1e-7) writer->WriteFloatField("rotation", m_dRotation);
  if (std::fabs(m_Scale[0] - 1) + std::fabs(m_Scale[1] - 1) > 1e-7) {
    writer->FormatVec2(text, m_Scale, 0);
    writer->WriteValueField("scale", text);
  }
  if (Length2(m_Translation) > 1e-7) {
    writer->FormatVec2(text, m_Translation, 0);
    writer->WriteValueField("translation", text);
  }
  if (Length2(m_Center) > 1e-7) {
    writer->FormatVec2(text, m_Center, 0);
    writer->WriteValueField("center", text);
  }
  writer->WriteNodeEnd();
  return 0;
}

// ---------------------------------------------------------------- textures

CString CImageTexture::GetMovieExportName(CSceneWriter* writer) {
  // A Shape called "Screen" gives "MovieTexture_Screen", or "MovieTexture_Screen1" if that is
  // taken. An empty Shape name gives "MovieTexture_1".
  CShape* shape = OwningShape(this);
  CString base = "MovieTexture_";
  CString shapeName = shape ? shape->m_strDefName : CString();
  MakeValidDefName(shapeName);
  CString name = base + shapeName;
  // A nameless Shape, or a name taken in this scope, gets a number.
  if (shapeName.IsEmpty() || NameWritten(writer, name)) {
    // The loop ends because a scope holds a finite number of names, so some number is free.
    for (int i = 1;; ++i) {
      CString numbered;
      numbered.Format("%s%d", name.GetString(), i);
      if (!NameWritten(writer, numbered)) {
        name = numbered;
        break;
      }
    }
  }
  return name;
}

int CImageTexture::Write(CSceneWriter* writer) {
  if (!HasSource() && !(m_bUseAdditionalUrl && !m_strUrlEdit.IsEmpty())) return 0;
  if (IsMovie()) {
    // The movie's Sound names it as its source: both use one name.
    if (!m_pUseTarget) SetExportName(GetMovieExportName(writer));
    // Inside a MultiTexture's list the classic encodings take no field name.
    bool use = writer->m_bMultiTextureList ? writer->WriteNodeBegin("MovieTexture", GetExportName(), this)
                                           : writer->WriteFieldNodeBegin("texture", "MovieTexture", GetExportName(),
                                                                         this);
    if (use) return 0;
    if (writer->m_bX3dNodeSet && std::fabs(m_dSpeed - 1) > 0.001) writer->WriteFloatField("speed", m_dSpeed);
    if (m_nTextureFlags & kTextureLoop) writer->WriteBoolField("loop", true);
    // A USE has returned by now, so a movie with sound enters the list only when its full node is
    // written.
    if (GetMovieSound().m_bMovieSound) writer->m_WrittenList.AddTail(this);
  } else {
    CString type;
    GetTypeName(type, 1);
    bool use = writer->m_bMultiTextureList ? writer->WriteNodeBegin(type, m_strDefName, this)
                                           : writer->WriteFieldNodeBegin("texture", type, m_strDefName, this);
    if (use) return 0;
  }
  // Repeating is the default in both directions, so a field appears only when its flag is cleared,
  // and only without texture coordinate generation.
  if (m_nTexGenMode == 0) {
    if (!(m_nTextureFlags & kTextureRepeatS)) writer->WriteBoolField("repeatS", false);
    if (!(m_nTextureFlags & kTextureRepeatT)) writer->WriteBoolField("repeatT", false);
  }
  // Form 1 of an environment map writes one nested ImageTexture per face and skips faces without a
  // url. Form 2 writes no url at all. In all other cases slot 0 holds the single url of the
  // texture.
  if (m_nTexGenMode > 0 && m_nEnvMapForm == 1) {
    for (int face = 0; face < 6; ++face) {
      if (m_strUrls[face].IsEmpty()) continue;
      writer->WriteFieldNodeBegin(CubeMapFaceName(face), "ImageTexture", "", nullptr);
      writer->WriteMediaUrlField(m_strUrls[face], "", false, "url");
      writer->WriteNodeEnd();
    }
  } else if (!(m_nTexGenMode > 0 && m_nEnvMapForm == 2)) {
    writer->WriteMediaUrlField(m_strUrls[0], m_strUrlEdit, m_bUseAdditionalUrl != 0, "url");
  }
  writer->WriteNodeEnd();
  return 0;
}
