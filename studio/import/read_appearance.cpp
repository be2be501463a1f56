// The classic readers of Appearance (with MultiTexture and
// MultiTextureTransform), ImageTexture and MovieTexture, TextureTransform,
// the media url of a texture, and the appearance services the readers of
// both encodings share.
#include <cctype>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/import/geometry_readers.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/studio_utils.h"

using namespace classic;

namespace {

bool ReadCommon(CVrmlParse* reader, CNode__* node) {
  return reader->m_pDocument && reader->m_pDocument->ReadCommonField(reader, node);
}

bool StartsWithNoCase(const CString& text, const char* prefix) {
  return text.GetLength() >= static_cast<int>(std::strlen(prefix)) &&
         text.Left(static_cast<int>(std::strlen(prefix))).CompareNoCase(prefix) == 0;
}

// Reads one texture entry (ImageTexture, MovieTexture or USE) into a new
// texture; null when the entry is of another kind (skipped and logged).
std::unique_ptr<CImageTexture> ReadTextureEntry(CAppearance* appearance, CVrmlParse* reader, bool validName) {
  CString defName = ReadOptionalDefName(reader);
  if (KeywordAt(reader->m_pCursor, "USE")) {
    auto texture = std::make_unique<CImageTexture>();
    texture->SetParent(appearance);
    ReadUseReference(reader, texture.get());
    return texture;
  }
  bool movie = false;
  if (MatchNodeOpening("MovieTexture", reader)) {
    movie = true;
  } else if (!MatchNodeOpening("ImageTexture", reader)) {
    SkipUnknownField(reader);
    return nullptr;
  }
  auto texture = std::make_unique<CImageTexture>();
  texture->SetFlag(movie, kTextureMovie);
  texture->SetParent(appearance);
  texture->ReadVrml(reader);
  if (validName) texture->SetDefName(defName);
  else texture->m_strDefName = defName;
  RegisterDefName(defName, texture.get(), reader);
  return texture;
}

// Reads one texture-transform entry (TextureTransform or USE); null for any
// other node (skipped and logged).
std::unique_ptr<CTextureTransform> ReadTransformEntry(CAppearance* appearance, CVrmlParse* reader) {
  CString defName = ReadOptionalDefName(reader);
  auto transform = std::make_unique<CTextureTransform>();
  transform->SetParent(appearance);
  if (KeywordAt(reader->m_pCursor, "USE")) {
    ReadUseReference(reader, transform.get());
    return transform;
  }
  if (!MatchNodeOpening("TextureTransform", reader)) {
    SkipUnknownField(reader);
    return nullptr;
  }
  transform->ReadVrml(reader);
  transform->m_strDefName = defName;
  RegisterDefName(defName, transform.get(), reader);
  return transform;
}

// The entries of a MultiTexture's texture field or a MultiTextureTransform's
// textureTransform field: a bracketed list, or exactly one entry. The first
// entry replaces the appearance's own list (its default layer included), so
// that layer i of the file is layer i of the studio.
template <typename Entry>
void ReadEntryList(CVrmlParse* reader, CObList& list, bool& replaced, Entry readEntry) {
  char*& cursor = reader->m_pCursor;
  bool bracketed = reader->ConsumeChar('[') != 0;
  do {
    if (bracketed && reader->ConsumeChar(']')) return;
    char* before = cursor;
    auto entry = readEntry();
    if (entry) {
      if (!replaced) {
        DeleteNodeList(list, reader);
        replaced = true;
      }
      list.AddTail(entry.release());
    }
    if (cursor == before) SkipUnknownWord(reader);
  } while (bracketed && *cursor);
}

// Whether the cursor stands on a node: a name followed by "{".
bool LooksLikeOtherNode(const char* cursor) {
  const char* p = cursor;
  if (!*p || *p == '{' || *p == '}' || *p == '[' || *p == ']' || *p == '"') return false;
  while (*p && !IsSeparator(*p) && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
  while (*p && IsSeparator(*p)) ++p;
  return *p == '{';
}

// Removes the nodes kept by type name in the field, with their DEF names.
void DropOtherNode(CAppearance* appearance, CVrmlParse* reader, const char* field) {
  for (POSITION pos = appearance->m_OtherNodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(appearance->m_OtherNodes.GetNext(pos));
    if (node->m_strContainerField == field) ForgetDefNames(node, reader);
  }
  appearance->SetOtherNode(field, nullptr);
}

// Reads the value of a material, texture or textureTransform field that is
// none of the node kinds the appearance models (a PROTO instance, a node of
// a later X3D version) from the entry's start, DEF included, and keeps it
// by type name in the field's place. A PROTO statement found there stays
// among the nodes read; any other node of a class of its own is dropped.
void ReadOtherNode(CAppearance* appearance, CVrmlParse* reader, const char* field, char* entryStart,
                   bool append = false) {
  if (!reader->m_pDocument) {
    SkipUnknownField(reader);
    return;
  }
  reader->m_pCursor = entryStart;
  std::unique_ptr<CNode__> node(reader->m_pDocument->ReadNode(reader));
  if (!node) return;
  CGenericNode* generic = node->AsGenericNode();
  const int kind = generic ? generic->GetProtoKind() : -1;
  if (kind == 0 || kind == GetProtoKindOfName("ProtoInstance")) {
    if (!append) DropOtherNode(appearance, reader, field);
    appearance->AddOtherNode(field, generic);
    node.release();
    return;
  }
  if (kind == GetProtoKindOfName("ProtoDeclare") || kind == GetProtoKindOfName("ExternProtoDeclare")) {
    reader->m_Deferred.AddTail(node.release());
    return;
  }
  ForgetDefNames(node.get(), reader);
}

// A USE of a node that the appearance has no class for: a node kept by type
// name that uses it.
void KeepOtherUse(CAppearance* appearance, CVrmlParse* reader, const char* field, CNode__* target,
                  bool append = false) {
  CString type;
  target->GetTypeName(type, 1);
  auto* use = new CGenericNode(type);
  use->SetUseTarget(target);
  if (!append) DropOtherNode(appearance, reader, field);
  appearance->AddOtherNode(field, use);
}

// At "USE name" naming a node kept by type name (a PixelTexture, a PROTO
// instance) of none of the given types, which the field's own reader takes:
// reads the USE and returns the node; otherwise
// null, with the cursor unmoved.
CNode__* UseOfKeptNode(CVrmlParse* reader, std::initializer_list<const char*> ownTypes) {
  char*& cursor = reader->m_pCursor;
  if (!KeywordAt(cursor, "USE")) return nullptr;
  char* start = cursor;
  MatchKeyword("USE", reader);
  CNode__* target = LookupDefName(ReadName(cursor), reader);
  CGenericNode* generic = target ? target->AsGenericNode() : nullptr;
  for (const char* type : ownTypes)
    if (generic && generic->m_strNodeType == type) generic = nullptr;
  if (generic) return generic;
  cursor = start;
  return nullptr;
}

// Whether the cursor stands on a node value: a node, DEF or USE.
bool LooksLikeNodeEntry(const char* cursor) {
  return KeywordAt(cursor, "DEF") || KeywordAt(cursor, "USE") || LooksLikeOtherNode(cursor);
}

// A field of the Appearance that the studio does not model (shaders,
// lineProperties, fillProperties, a field of a later X3D version) whose
// value is a node or a list of nodes: its nodes are kept by type name under
// the field, replacing those it held. False, with the cursor unmoved, for
// any other field or value (IS, NULL, a value of another type).
bool ReadOtherNodeField(CAppearance* appearance, CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  if (!reader->m_pDocument) return false;
  CString field = PeekName(cursor);
  if (field.IsEmpty() || field == "metadata" || field == "ROUTE" || field == "PROTO" || field == "EXTERNPROTO")
    return false;
  const char* value = cursor + field.GetLength();
  while (*value && IsSeparator(*value)) ++value;
  const bool list = *value == '[';
  if (list) {
    ++value;
    while (*value && IsSeparator(*value)) ++value;
    if (*value != ']' && !LooksLikeNodeEntry(value)) return false;
  } else if (!LooksLikeNodeEntry(value)) {
    return false;
  }
  MatchKeyword(field, reader);
  reader->m_strFieldName = field;
  DropOtherNode(appearance, reader, field);
  if (list) reader->ConsumeChar('[');
  do {
    if (list && reader->ConsumeChar(']')) break;
    char* before = cursor;
    if (MatchKeyword("USE", reader)) {
      CNode__* target = LookupDefName(ReadName(cursor), reader);
      if (target && target->AsGenericNode()) KeepOtherUse(appearance, reader, field, target, true);
    } else {
      char* entryStart = cursor;
      ReadOptionalDefName(reader);
      if (LooksLikeOtherNode(cursor)) ReadOtherNode(appearance, reader, field, entryStart, true);
      else cursor = entryStart;
    }
    if (cursor == before) SkipUnknownWord(reader);
  } while (list && *cursor);
  return true;
}

}  // namespace

// ---- Appearance ----

int CAppearance::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  CString defName = ReadOptionalDefName(reader);
  if (!defName.IsEmpty()) {
    m_strDefName = defName;
    RegisterDefName(defName, this, reader);
  }
  if (ReadUseReference(reader, this)) return 1;
  if (!MatchNodeOpening("Appearance", reader)) {
    SkipUnknownField(reader);
    return 1;
  }
  CStringList modes, functions, sources;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      ApplyMultiTextureSettings(reader->m_pDocument, modes, functions, sources);
      return 1;
    }
    if (MatchKeyword("textureTransform", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      char* entryStart = cursor;
      CString localName = ReadOptionalDefName(reader);
      if (CNode__* kept = UseOfKeptNode(reader, {"TextureTransform", "MultiTextureTransform"})) {
        KeepOtherUse(this, reader, "textureTransform", kept);
      } else if (KeywordAt(cursor, "USE") || KeywordAt(cursor, "TextureTransform")) {
        // One transform replaces all of them; the DEF was read already.
        char* before = cursor;
        auto transform = std::make_unique<CTextureTransform>();
        transform->SetParent(this);
        if (ReadUseReference(reader, transform.get())) {
        } else if (MatchNodeOpening("TextureTransform", reader)) {
          transform->ReadVrml(reader);
          transform->m_strDefName = localName;
          RegisterDefName(localName, transform.get(), reader);
        } else {
          cursor = before;
          SkipUnknownField(reader);
          continue;
        }
        DeleteNodeList(m_TextureTransforms, reader);
        m_TextureTransforms.AddTail(transform.release());
        DropOtherNode(this, reader, "textureTransform");
      } else if (MatchNodeOpening("MultiTextureTransform", reader)) {
        DropOtherNode(this, reader, "textureTransform");
        m_MultiTextureTransformNode.m_strDefName = localName;
        RegisterDefName(localName, &m_MultiTextureTransformNode, reader);
        bool replaced = false;
        while (*cursor) {
          if (reader->ConsumeChar('}')) break;
          if (MatchKeyword("textureTransform", reader)) {
            if (ReadIsConnection(reader, &m_MultiTextureTransformNode, nullptr)) continue;
            ReadEntryList(reader, m_TextureTransforms, replaced, [&] { return ReadTransformEntry(this, reader); });
          } else if (!ReadCommon(reader, &m_MultiTextureTransformNode)) {
            SkipUnknownWord(reader);
          }
        }
      } else if (LooksLikeOtherNode(cursor)) {
        ReadOtherNode(this, reader, "textureTransform", entryStart);
      } else {
        SkipUnknownField(reader);
      }
      continue;
    }
    if (MatchKeyword("texture", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      char* entryStart = cursor;
      CString localName = ReadOptionalDefName(reader);
      if (CNode__* kept = UseOfKeptNode(reader, {"ImageTexture", "MovieTexture", "MultiTexture"})) {
        KeepOtherUse(this, reader, "texture", kept);
        DeleteNodeList(m_Textures, reader);
        auto* texture = new CImageTexture();
        texture->SetParent(this);
        m_Textures.AddTail(texture);
      } else if (KeywordAt(cursor, "USE") || KeywordAt(cursor, "ImageTexture") || KeywordAt(cursor, "MovieTexture")) {
        cursor = entryStart;
        char* before = cursor;
        auto texture = ReadTextureEntry(this, reader, false);
        if (texture) {
          DeleteNodeList(m_Textures, reader);
          m_Textures.AddTail(texture.release());
          DropOtherNode(this, reader, "texture");
        } else if (cursor == before) {
          SkipUnknownWord(reader);
        }
      } else if (MatchNodeOpening("MultiTexture", reader)) {
        DropOtherNode(this, reader, "texture");
        m_MultiTextureNode.m_strDefName = localName;
        RegisterDefName(localName, &m_MultiTextureNode, reader);
        double colorAlpha[4] = {1, 1, 1, 1};
        bool replaced = false;
        while (*cursor) {
          if (*cursor == '}') {
            ++cursor;
            SkipSeparatorsChecked(cursor, false);
            SetMultiTextureColorAlpha(colorAlpha);
            break;
          }
          CNode__* isNode = &m_MultiTextureNode;
          if (MatchKeyword("color", reader)) {
            if (!ReadIsConnection(reader, isNode, nullptr)) ReadDoubles(3, colorAlpha, cursor);
          } else if (MatchKeyword("alpha", reader)) {
            if (!ReadIsConnection(reader, isNode, nullptr)) ReadDoubles(1, colorAlpha + 3, cursor);
          } else if (MatchKeyword("mode", reader)) {
            if (!ReadIsConnection(reader, isNode, nullptr)) ReadMFString(cursor, false, &modes);
          } else if (MatchKeyword("source", reader)) {
            if (!ReadIsConnection(reader, isNode, nullptr)) ReadMFString(cursor, false, &sources);
          } else if (MatchKeyword("function", reader)) {
            if (!ReadIsConnection(reader, isNode, nullptr)) ReadMFString(cursor, false, &functions);
          } else if (MatchKeyword("texture", reader)) {
            if (ReadIsConnection(reader, isNode, nullptr)) continue;
            ReadEntryList(reader, m_Textures, replaced, [&] { return ReadTextureEntry(this, reader, true); });
          } else if (!ReadCommon(reader, isNode)) {
            SkipUnknownWord(reader);
          }
        }
      } else if (LooksLikeOtherNode(cursor)) {
        // One texture of a kind kept by type name: the layers start over
        // with the one default texture every appearance has.
        ReadOtherNode(this, reader, "texture", entryStart);
        if (GetOtherNode("texture")) {
          DeleteNodeList(m_Textures, reader);
          auto* texture = new CImageTexture();
          texture->SetParent(this);
          m_Textures.AddTail(texture);
        }
      } else {
        SkipUnknownField(reader);
      }
      continue;
    }
    if (MatchKeyword("material", reader)) {
      if (ReadIsConnection(reader, &m_MaterialNode, nullptr)) continue;
      char* entryStart = cursor;
      CString localName = ReadOptionalDefName(reader);
      if (MatchKeyword("USE", reader)) {
        CString name = ReadName(cursor);
        CNode__* target = LookupDefName(name, reader);
        m_pMaterial = nullptr;
        DropOtherNode(this, reader, "material");
        if (target && target->m_nNodeKind == kNodeMaterial) {
          m_pMaterial = static_cast<CMaterial*>(target);
        } else if (target && target->AsGenericNodeOfType("Material")) {
          m_MaterialNode.SetUseTarget(target);
        } else if (target && target->AsGenericNode()) {
          // A PROTO instance or another node kept by type name.
          KeepOtherUse(this, reader, "material", target);
        }
      } else if (MatchKeyword("NULL", reader)) {
        m_pMaterial = nullptr;
        DropOtherNode(this, reader, "material");
      } else if (MatchNodeOpening("Material", reader)) {
        DropOtherNode(this, reader, "material");
        auto* material = new CMaterial();
        if (localName.IsEmpty()) {
          // "material<n>", as "%d" writes the number; a world has one per shape.
          char name[32] = "material";
          auto written = std::to_chars(name + 8, name + sizeof name - 1, reader->m_nMaterialCounter++);
          *written.ptr = '\0';
          localName = name;
        }
        material->m_strDefName = localName;
        // The reader's list owns the material until the import hands it to
        // the document's palette.
        reader->m_Materials.AddTail(material);
        RegisterDefName(localName, material, reader);
        material->ReadMaterialFields(reader, this);
        m_pMaterial = material;
      } else if (LooksLikeOtherNode(cursor)) {
        // A PROTO instance or another node as material: kept by type name in
        // the material's place.
        m_pMaterial = nullptr;
        m_MaterialNode.SetUseTarget(nullptr);
        ReadOtherNode(this, reader, "material", entryStart);
      } else {
        SkipUnknownField(reader);
      }
      continue;
    }
    if (ReadOtherNodeField(this, reader)) continue;
    if (!ReadCommon(reader, this)) SkipUnknownWord(reader);
  }
  return 1;
}

void CAppearance::ApplyMultiTextureSettings(CVrmlDoc*, CStringList& modes, CStringList& functions,
                                            CStringList& sources) {
  while (m_TextureTransforms.GetCount() > m_Textures.GetCount())
    delete static_cast<CTextureTransform*>(m_TextureTransforms.RemoveTail());
  while (m_TextureTransforms.GetCount() < m_Textures.GetCount()) {
    CTextureTransform* transform =
        m_TextureTransforms.IsEmpty()
            ? new CTextureTransform()
            : new CTextureTransform(static_cast<CTextureTransform*>(m_TextureTransforms.GetTail()), this, 0);
    transform->SetParent(this);
    m_TextureTransforms.AddTail(transform);
  }
  auto codeOf = [](const CString& item, const char* const* names, int count) {
    for (int k = 0; k < count; ++k)
      if (item == names[k]) return k;
    return -1;
  };
  POSITION mode = modes.GetHeadPosition(), function = functions.GetHeadPosition(), source = sources.GetHeadPosition();
  for (POSITION pos = m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(m_Textures.GetNext(pos));
    struct Setting {
      POSITION* item;
      CStringList* list;
      const char* const* names;
      int count;
      std::int32_t* code;
    } settings[] = {{&mode, &modes, kMultiTextureModeNames, 20, &texture->m_nLayerMode},
                    {&source, &sources, kMultiTextureSourceNames, 4, &texture->m_nLayerSource},
                    {&function, &functions, kMultiTextureFunctionNames, 3, &texture->m_nLayerFunction}};
    for (Setting& s : settings) {
      if (!*s.item) continue;
      int code = codeOf(s.list->GetNext(*s.item), s.names, s.count);
      if (code >= 0 && code != *s.code) {
        *s.code = code;
        texture->SetModified(1);
      }
    }
  }
}

void CShape::EnsureAppearance(CMaterial* material) {
  if (!m_pAppearance) {
    m_pAppearance = new CAppearance(material);
    m_pAppearance->SetParent(this);
  }
  while (m_pAppearance->m_Textures.IsEmpty() ||
         m_pAppearance->m_Textures.GetCount() < m_pAppearance->m_TextureTransforms.GetCount()) {
    auto* texture = new CImageTexture();
    texture->SetParent(m_pAppearance);
    m_pAppearance->m_Textures.AddTail(texture);
  }
}

// ---- textures ----

int CImageTexture::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  double startTime = 0, stopTime = 0;
  while (*cursor) {
    CString defName = ReadOptionalDefName(reader);
    if (!defName.IsEmpty()) {
      m_strDefName = defName;
      RegisterDefName(defName, this, reader);
    }
    if (ReadUseReference(reader, this)) continue;
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      if ((m_nTextureFlags & kTextureLoop) && !(startTime < stopTime)) m_nTextureFlags |= kTextureStartWithSimulation;
      return 1;
    }
    const bool movie = IsMovie();
    if (MatchKeyword("url", reader)) {
      if (ReadIsConnection(reader, this, nullptr)) continue;
      CString remote;
      int remoteFlag = 0;
      if (reader->m_pDocument) {
        reader->m_pDocument->ReadMediaUrl(reader, m_strUrls[0], remote, remoteFlag);
      } else {
        m_strUrls[0] = ReadMFString(cursor, false, nullptr);
      }
      if (remoteFlag) {
        m_strUrlEdit = remote;
        m_bUseAdditionalUrl = 1;
      }
      // A new first url: the image is loaded when the texture is next drawn.
      m_bReloadImage = 1;
    } else if (MatchKeyword("repeatS", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) SetFlag(ReadBool(reader) != 0, kTextureRepeatS);
    } else if (MatchKeyword("repeatT", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) SetFlag(ReadBool(reader) != 0, kTextureRepeatT);
    } else if (movie && MatchKeyword("loop", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) SetFlag(ReadBool(reader) != 0, kTextureLoop);
    } else if (movie && MatchKeyword("speed", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_dSpeed = ReadNumber(reader);
    } else if (movie && MatchKeyword("startTime", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) startTime = ReadNumber(reader);
    } else if (movie && MatchKeyword("stopTime", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) stopTime = ReadNumber(reader);
    } else if (movie && (MatchKeyword("pauseTime", reader) || MatchKeyword("resumeTime", reader))) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadNumber(reader);
    } else if (!ReadCommon(reader, this)) {
      Fail("Unknown parameter in ImageTexture");
    }
  }
  return 0;
}

int CTextureTransform::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, false);
      SetFields(nullptr, nullptr, nullptr, nullptr);
      return 1;
    }
    if (MatchKeyword("center", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(2, m_Center, cursor);
    } else if (MatchKeyword("rotation", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) m_dRotation = ReadNumber(reader);
    } else if (MatchKeyword("scale", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(2, m_Scale, cursor);
    } else if (MatchKeyword("translation", reader)) {
      if (!ReadIsConnection(reader, this, nullptr)) ReadDoubles(2, m_Translation, cursor);
    } else if (!ReadCommon(reader, this)) {
      Fail("Unknown parameter in TextureTransform");
    }
  }
  return 1;
}

// ---- media urls ----

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CString FileUrlToPath(const CString& url) {
  std::string text = url.GetLength() > 5 ? url.Mid(5).GetString() : "";
  // "file://host/path": an empty host or "localhost" is this machine; any
  // other host stays as a network path ("//host/path").
  if (text.rfind("//", 0) == 0) {
    size_t end = text.find('/', 2);
    std::string host = text.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (host.empty() || CString(host.c_str()).CompareNoCase("localhost") == 0)
      text = end == std::string::npos ? std::string() : text.substr(end);
  }
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (text[i] == '%' && low >= 0) {
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += text[i];
    }
  }
  // A drive letter after the root slash: "/C|/maps" and "/C:/maps" are "C:/maps".
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
      (path[2] == '|' || path[2] == ':') && (path.size() == 3 || path[3] == '/' || path[3] == '\\'))
    path.erase(0, 1);
  return CString(path.c_str());
}

void CVrmlDoc::ReadMediaUrl(CVrmlParse* reader, CString& localPath, CString& remoteAddress, int& remoteFlag) {
  CStringList list;
  ReadMFString(reader->m_pCursor, false, &list);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CString item = list.GetNext(pos);
    if (StartsWithNoCase(item, "file:")) {
      localPath = FileUrlToPath(item);
    } else if (item.GetLength() > 10 && (StartsWithNoCase(item, "http:") || StartsWithNoCase(item, "https:"))) {
      remoteAddress = item;
      remoteFlag = 1;
      if (localPath.IsEmpty()) {
        int slash = item.ReverseFind('/');
        int backslash = item.ReverseFind('\\');
        int cut = slash > backslash ? slash : backslash;
        CString name = item.Mid(cut + 1);
        if (!name.IsEmpty()) localPath = name;
      }
    } else {
      localPath = item;
    }
  }
  // Inside the program paths use '/'; a drive's '|' is its ':'.
  localPath.Replace('\\', '/');
  localPath.Replace('|', ':');
  // A relative file of a world read from another folder is copied beside the
  // document, where the written world will look for it.
  if (localPath.IsEmpty() || IsAbsolutePath(localPath)) return;
  CString source = reader->m_strFolder, target = GetDocumentFolder();
  source.Trim();
  target.Trim();
  source.Replace('\\', '/');
  target.Replace('\\', '/');
  if (source.IsEmpty() || target.IsEmpty() || source.CompareNoCase(target) == 0) return;
  CopyReferencedFile(source, target, localPath);
}
