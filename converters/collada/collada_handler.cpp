/*
 * Turns the SAX events of a COLLADA document into writer objects for transforms, appearances,
 * images, cameras and meshes. startElement sets a flag for the open element and reads its
 * attributes, characters collects text in the buffers that the flags select, and endElement parses
 * these buffers and clears the flag. Primitives are built when their element ends, so the arrays
 * they name must have been read by then. endDocument binds the materials and calls WriteDocument,
 * during which names are looked up in maps built on first use.
 */
#include "converters/collada/collada_handler.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace {

using Element = CColladaHandler::Element;

// The keys are views of string literals, which last as long as the program. An element that is not
// listed is passed over, but its children are still read.
const std::unordered_map<std::string_view, Element>& ElementNames() {
  static const std::unordered_map<std::string_view, Element> names = {
      {"asset", CColladaHandler::eAsset},
      {"unit", CColladaHandler::eUnit},
      {"geometry", CColladaHandler::eGeometry},
      {"node", CColladaHandler::eNode},
      {"library_nodes", CColladaHandler::eLibraryNodes},
      {"library_visual_scenes", CColladaHandler::eLibraryVisualScenes},
      {"matrix", CColladaHandler::eMatrix},
      {"instance_geometry", CColladaHandler::eInstanceGeometry},
      {"instance_camera", CColladaHandler::eInstanceCamera},
      {"instance_node", CColladaHandler::eInstanceNode},
      {"newparam", CColladaHandler::eNewparam},
      {"image", CColladaHandler::eImage},
      {"material", CColladaHandler::eMaterial},
      {"instance_effect", CColladaHandler::eInstanceEffect},
      {"effect", CColladaHandler::eEffect},
      {"texture", CColladaHandler::eTexture},
      {"float_array", CColladaHandler::eFloatArray},
      {"vertices", CColladaHandler::eVertices},
      {"input", CColladaHandler::eInput},
      {"triangles", CColladaHandler::eTriangles},
      {"lines", CColladaHandler::eLines},
      {"camera", CColladaHandler::eCamera},
      {"xfov", CColladaHandler::eXfov},
      {"yfov", CColladaHandler::eYfov},
      {"znear", CColladaHandler::eZnear},
      {"zfar", CColladaHandler::eZfar},
      {"double_sided", CColladaHandler::eDoubleSided},
      {"color", CColladaHandler::eColor},
      {"float", CColladaHandler::eFloat},
      {"init_from", CColladaHandler::eInitFrom},
      {"p", CColladaHandler::eP},
      {"source", CColladaHandler::eSource},
      {"emission", CColladaHandler::eEmission},
      {"diffuse", CColladaHandler::eDiffuse},
      {"shininess", CColladaHandler::eShininess},
      {"transparency", CColladaHandler::eTransparency},
      {"mesh", CColladaHandler::eMesh},
      {"scene", CColladaHandler::eScene},
      {"visual_scene", CColladaHandler::eVisualScene},
      {"instance_visual_scene", CColladaHandler::eInstanceVisualScene},
      {"extra", CColladaHandler::eExtra},
      {"optics", CColladaHandler::eOptics},
      {"perspective", CColladaHandler::ePerspective},
      {"LineStyle", CColladaHandler::eLineStyle},
      {"PolyStyle", CColladaHandler::ePolyStyle},
      {"styleUrl", CColladaHandler::eStyleUrl},
      {"coordinates", CColladaHandler::eCoordinates},
      {"polylist", CColladaHandler::ePolylist},
      {"polygons", CColladaHandler::ePolygons},
      {"tristrips", CColladaHandler::eTristrips},
      {"trifans", CColladaHandler::eTrifans},
      {"linestrips", CColladaHandler::eLinestrips},
      {"instance_material", CColladaHandler::eInstanceMaterial},
      {"accessor", CColladaHandler::eAccessor},
  };
  return names;
}

// The name comes with its length and need not end in a zero. `element` is left alone when the name
// is unknown.
bool Find(const char* name, int length, Element& element) {
  auto found = ElementNames().find(std::string_view(name, static_cast<size_t>(length)));
  if (found == ElementNames().end()) return false;
  element = found->second;
  return true;
}

// Wider than IsSeparator: a vertical tab or form feed may precede a number but does not divide two
// tokens.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads a number as the C library's "%lg" / "%g" / "%d" conversions do, in the
// C locale: leading white space is skipped, and the number ends at the first
// character that cannot continue it. False when no number begins there.
template <typename T>
bool ReadNumber(const char*& p, const char* end, T& value) {
  while (p < end && IsSpace(*p)) ++p;
  // std::from_chars takes no leading plus, so it is stepped over here. In "+-5" the plus stays,
  // and the text is rejected instead of being read as -5.
  const char* start = p;
  if (start < end && *start == '+' && start + 1 < end && *(start + 1) != '-') ++start;
  T read{};
  auto result = std::from_chars(start, end, read);
  if (result.ec == std::errc::invalid_argument || result.ptr == start) return false;
  // The position moves on even when the number is out of range; when no number is found it has
  // passed the white space at most.
  p = result.ptr;
  if (result.ec == std::errc::result_out_of_range) {
    if constexpr (std::is_integral_v<T>) {
      // A whole number that is too large is held at the limit of its type: "99999999999" read as a
      // 32-bit int gives 2147483647. A real number out of range counts as unreadable.
      value = (*start == '-') ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
      return false;
    }
    return true;
  }
  value = read;
  return true;
}

template <typename T>
bool ReadNumber(const std::string& text, T& value) {
  // Only the start of the text has to be a number: "12abc" gives 12.
  const char* p = text.data();
  return ReadNumber(p, text.data() + text.size(), value);
}

// Calls `use` with each token of the text between separators (" \t\r\n").
template <typename F>
void ForEachToken(const std::string& text, F use) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && IsSeparator(*p)) ++p;
    const char* start = p;
    while (p < end && !IsSeparator(*p)) ++p;
    // Separators at the end of the text leave an empty token, which is dropped here.
    if (p > start) use(start, p);
  }
}

// A token read as an index: a malformed number reads as 0.
int64_t ReadIndex(const char* start, const char* end) {
  // A minus sign is kept, so "-1" comes back as -1 and is refused by the range checks of
  // BuildFaces and BuildLines.
  int64_t value = 0;
  if (!ReadNumber(start, end, value)) value = 0;
  return value;
}

// Keeps what follows the last "\\" and then the last "/".
void CutToFileName(std::string& path) {
  // For "C:\maps/wood.png" the first cut leaves "maps/wood.png" and the second "wood.png". A path
  // without either sign stays whole.
  size_t slash = path.rfind('\\');
  if (slash != std::string::npos) path.erase(0, slash + 1);
  slash = path.rfind('/');
  if (slash != std::string::npos) path.erase(0, slash + 1);
}

}  // namespace

CColladaHandler::CColladaHandler() { Reset(); }

CColladaHandler::~CColladaHandler() {
  if (m_output) std::fclose(m_output);
}

void CColladaHandler::Reset() {
  m_flags.reset();
  m_p.clear();
  m_matrix.clear();
  m_floatArray.clear();
  m_color.clear();
  m_float.clear();
  m_initFrom.clear();
  m_source.clear();
  m_geometryId.clear();
  m_verticesId.clear();
  m_positionSource.clear();
  m_imageId.clear();
  m_effectName.clear();
  // This factor holds until a "unit" element gives another: a coordinate of 100 then becomes 2.54.
  m_unitScale = 0.0254;
  m_bounds.Reset();
  m_floatArrays.clear();
  m_floatArrayById.clear();
  m_params.clear();
  m_appearance = CX3DAppearanceWriter();
  m_appearanceByName.clear();
  m_appearanceByEffect.clear();
  m_camera = CX3DViewpointWriter();
  m_stack.clear();
  m_primitive = nullptr;
  m_imageById.clear();
  m_paramBySid.clear();
  m_cameraByName.clear();
  m_libraryNodeByName.clear();
  // The four lookup maps were emptied above, so IndexForWriting has to fill them again.
  m_indexed = false;
  m_layout = SLayout();
  m_skipped.Clear();
  m_primitiveCount = 0;
  warnings.clear();
  // The mesh entries point into the appearance library: they go first.
  m_meshes.reset();
  m_appearances.clear();
  m_defaultAppearances.clear();
  m_defaultAppearanceBySymbol.clear();
  m_materialBySymbol.clear();
  m_appearanceById.clear();
  m_images.clear();
  m_cameras.clear();
  m_sceneRoot.reset();
  m_libraryRoot.reset();
}

// The meshes and the two root transforms exist from here on. startElement puts one of the roots at
// the bottom of the node stack when a library begins.
HRESULT CColladaHandler::startDocument() {
  Reset();
  ClearFailure();
  m_meshes = std::make_unique<CConvMesh>();
  m_sceneRoot = std::make_unique<CX3DTransformWriter>("Scene");
  m_libraryRoot = std::make_unique<CX3DTransformWriter>("Library");
  return S_OK;
}

// Materials are bound first because the writer reads each entry's appearance. The meshes are
// released afterwards whether or not writing succeeded.
HRESULT CColladaHandler::endDocument() {
  BindMaterials();
  HRESULT hr = WriteDocument();
  m_meshes.reset();
  return hr;
}

// The reader alone writes nothing and succeeds; CColladaConverter overrides this.
HRESULT CColladaHandler::WriteDocument() { return S_OK; }

HRESULT CColladaHandler::OpenOutput(const std::string& name) {
  if (m_output) std::fclose(m_output);
  // The caller reports errno when this fails, so nothing that could change it may come between the
  // opening and the return.
  m_output = std::fopen(name.c_str(), "w");
  return m_output ? S_OK : E_FAIL;
}

// A missing attribute is not an error: `value` is then empty and the result true. False means that
// the value was too long and that the failure has been recorded, so callers only have to return
// E_FAIL.
bool CColladaHandler::ReadAttribute(ISAXAttributes* attributes, const char* name, std::string& value) {
  const char* text = nullptr;
  int length = 0;
  value.clear();
  if (!attributes || attributes->getValueFromName("", 0, name, static_cast<int>(std::strlen(name)), &text,
                                                  &length) != S_OK)
    return true;
  if (length > kMaxAttributeLength) {
    Fail("the value of the attribute '%s' is longer than %d bytes", name, kMaxAttributeLength);
    return false;
  }
  value.assign(text, static_cast<size_t>(length));
  return true;
}

// A "url" attribute without its first character (the "#" of a reference).
bool CColladaHandler::ReadUrlAttribute(ISAXAttributes* attributes, std::string& value) {
  if (!ReadAttribute(attributes, "url", value)) return false;
  if (!value.empty()) value.erase(0, 1);
  return true;
}

// Looks for a material's name first, then for the effect it refers to. Ids are not tried here;
// they serve BindMaterials. On null, StartPrimitive falls back to a placeholder.
CX3DAppearanceWriter* CColladaHandler::FindAppearance(const std::string& material) const {
  auto byName = m_appearanceByName.find(material);
  if (byName != m_appearanceByName.end()) return byName->second;
  auto byEffect = m_appearanceByEffect.find(material);
  if (byEffect != m_appearanceByEffect.end()) return byEffect->second;
  return nullptr;
}

const CColladaHandler::SFloatArray* CColladaHandler::FindArray(const std::string& id) const {
  auto found = m_floatArrayById.find(id);
  return found == m_floatArrayById.end() ? nullptr : found->second;
}

// Gives the number of values per point, which is 3 when no accessor was read for the array. For a
// stride other than 2 or 3 the failure is recorded and -1 returned, which callers must test before
// they divide by it.
int CColladaHandler::PositionStride(const SFloatArray& positions) {
  auto found = m_strideByArray.find(positions.id);
  if (found == m_strideByArray.end()) return 3;
  const int stride = found->second.stride;
  if (stride == 2 || stride == 3) return stride;
  Fail("the accessor at line %d reads the positions '%s' of geometry '%s' with a stride of %d; only strides 2 "
       "(x y) and 3 (x y z) are read",
       found->second.line, positions.id.c_str(), m_geometryId.c_str(), stride);
  return -1;
}

// With a stride of 2, point 4 is made of values 8 and 9 and gets z = 0. The index is not checked
// here, so callers compare it with the point count first. The unit scale is applied at this place,
// so stored values stay as they were read.
void CColladaHandler::ReadPoint(const SFloatArray& positions, int stride, size_t index, double point[3]) const {
  const float* v = &positions.values[static_cast<size_t>(stride) * index];
  point[0] = v[0] * m_unitScale;
  point[1] = v[1] * m_unitScale;
  point[2] = stride == 3 ? v[2] * m_unitScale : 0.0;
}

// Stores a copy, since the caller goes on using its own object. The maps hold plain pointers,
// which stay valid as the list grows because each appearance has its own allocation. emplace keeps
// the first entry when a name, effect or id occurs again.
void CColladaHandler::AddAppearance(const CX3DAppearanceWriter& appearance) {
  m_appearances.push_back(std::make_unique<CX3DAppearanceWriter>(appearance));
  CX3DAppearanceWriter* added = m_appearances.back().get();
  m_appearanceByName.emplace(added->name, added);
  m_appearanceByEffect.emplace(added->effectReference, added);
  if (!added->id.empty()) m_appearanceById.emplace(added->id, added);
}

// Primitives name their material by a symbol that the instancing node binds
// to a material ("instance_material"). A primitive whose symbol named no
// material when it was read takes the material that the symbol is bound to;
// where nodes bind one symbol differently, the first binding counts.
void CColladaHandler::BindMaterials() {
  if (!m_meshes || m_materialBySymbol.empty()) return;
  for (size_t i = 0; i < m_meshes->Count(); ++i) {
    CX3DShapeWriter* entry = m_meshes->Entry(i);
    if (!entry->appearance) continue;
    auto placeholder = m_defaultAppearanceBySymbol.find(entry->appearance->name);
    // Comparing the pointers, and not just the names, keeps an appearance that was really found
    // from being replaced when its name happens to equal a symbol.
    if (placeholder == m_defaultAppearanceBySymbol.end() || placeholder->second != entry->appearance) continue;
    auto bound = m_materialBySymbol.find(entry->appearance->name);
    if (bound == m_materialBySymbol.end()) continue;
    auto material = m_appearanceById.find(bound->second);
    // When the bound id names no known material, the entry keeps its placeholder.
    if (material != m_appearanceById.end()) entry->appearance = material->second;
  }
}

// The causes are tested in the order in which reading meets them. m_primitiveCount also counts
// primitives that the options suppress, which is how those are told apart from a document that has
// none.
std::string CColladaHandler::NothingToConvertReason() const {
  if (m_primitiveCount == 0 && m_skipped.Empty()) return "the document holds no triangles or lines";
  if (m_primitiveCount == 0) return m_skipped.Summary();
  // Every "triangles" and "lines" that the options let through has an entry.
  if (!m_meshes || m_meshes->Count() == 0) return "its triangles and lines are suppressed by the options";
  return "its triangles and lines hold no points";
}

// Records where one input's index lies within a corner. Offsets 0 for VERTEX, 1 for NORMAL and 2
// for TEXCOORD give a stride of 3; a second TEXCOORD at offset 3 is not used but still widens the
// stride to 4, so that the indices stay in step.
void CColladaHandler::ReadInput(ISAXAttributes* attributes, const std::string& semantic, const std::string& source) {
  std::string text;
  // -1 stands for an offset that is missing, unreadable or negative.
  int offset = -1;
  if (ReadAttribute(attributes, "offset", text) && !text.empty()) {
    int value = 0;
    if (ReadNumber(text, value) && value >= 0) offset = value;
  }
  if (offset >= 0) {
    m_layout.declared = true;
    // The limit bounds the index buffers of BuildFaces and BuildLines, whose size follows from the
    // stride, and keeps each stored offset below the stride.
    if (offset >= kMaxInputOffset) offset = kMaxInputOffset - 1;
    m_layout.stride = std::max(m_layout.stride, offset + 1);
  }
  const int at = offset < 0 ? 0 : offset;
  if (semantic == "VERTEX") {
    m_primitive->vertexSource = source;
    m_layout.vertex = at;
  } else if (semantic == "NORMAL") {
    m_primitive->normalSource = source;
  } else if (semantic == "TEXCOORD" && !m_layout.texCoordSeen) {
    // The first set of texture coordinates is the one that is written.
    m_layout.texCoordSeen = true;
    m_primitive->texCoordSource = source;
    // Unlike the vertex offset, this one may stay at -1; BuildFaces then reads index 0 of the
    // corner if other inputs declared theirs.
    m_layout.texCoord = offset;
  }
}

HRESULT CColladaHandler::StartPrimitive(ISAXAttributes* attributes, int32_t kind, float creaseDegrees) {
  // Text of a "p" inside a skipped kind of primitive can still be in the buffer, and the layout of
  // the primitive before must not carry over.
  m_p.clear();
  m_layout = SLayout();
  std::string material;
  if (!ReadAttribute(attributes, "material", material)) return E_FAIL;
  CX3DAppearanceWriter* appearance = FindAppearance(material);
  if (!appearance) {
    // Materials are often bound through symbols that name no material here:
    // the geometry is kept, with a plain appearance named after the symbol.
    auto found = m_defaultAppearanceBySymbol.find(material);
    if (found == m_defaultAppearanceBySymbol.end()) {
      m_defaultAppearances.push_back(std::make_unique<CX3DAppearanceWriter>());
      m_defaultAppearances.back()->name = material;
      // There is one placeholder for each symbol, shared by the primitives that name it, so
      // BindMaterials can recognise it by its address.
      found = m_defaultAppearanceBySymbol.emplace(material, m_defaultAppearances.back().get()).first;
    }
    appearance = found->second;
  }
  // The entry is still empty: "input" elements add its sources, and the faces or lines follow when
  // the element ends.
  m_primitive = m_meshes->AddEntry(m_geometryId, appearance, kind, creaseDegrees);
  return S_OK;
}

HRESULT CColladaHandler::startElement(const char*, int, const char* localName, int localNameLength, const char*,
                                      int, ISAXAttributes* attributes) {
  Element element;
  if (!Find(localName, localNameLength, element)) return S_OK;
  // Set before the switch, so that an element's own case, its text and its children can all ask
  // for it through On.
  m_flags.set(element);
  std::string value;
  switch (element) {
    case eUnit:
      if (On(eAsset)) {
        if (!ReadAttribute(attributes, "meter", value)) return E_FAIL;
        double meter;
        // An unreadable value leaves the scale as it was.
        if (ReadNumber(value, meter)) m_unitScale = meter;
      }
      break;
    case eGeometry:
      if (!ReadAttribute(attributes, "id", m_geometryId)) return E_FAIL;
      break;
    case eNode: {
      if (!ReadAttribute(attributes, "id", value)) return E_FAIL;
      // The root at the bottom of the stack counts as one level.
      if (m_stack.size() >= kMaxNodeDepth)
        return Fail("nodes nest deeper than %zu levels", kMaxNodeDepth);
      CX3DTransformWriter* parent = Top();
      CX3DTransformWriter* node = nullptr;
      if (parent) {
        parent->children.push_back(std::make_unique<CX3DTransformWriter>(value));
        node = parent->children.back().get();
      }
      // A node that has no parent writer pushes null. The entry is needed all the same, because
      // the end of each node pops one.
      m_stack.push_back(node);
      break;
    }
    case eLibraryNodes:
      // Starts the stack afresh with the library's root. The root is not popped when the library
      // ends, so it stays the parent until another library begins.
      m_stack.clear();
      m_stack.push_back(m_libraryRoot.get());
      break;
    case eLibraryVisualScenes:
      m_stack.clear();
      m_stack.push_back(m_sceneRoot.get());
      break;
    case eMatrix:
      m_matrix.clear();
      break;
    case eInstanceGeometry:
    case eInstanceCamera:
      if (!ReadUrlAttribute(attributes, value)) return E_FAIL;
      // Only the name is kept, because the target may come later in the document.
      if (CX3DTransformWriter* top = Top()) top->instanceReferences.push_back(value);
      break;
    case eInstanceNode:
      if (!ReadUrlAttribute(attributes, value)) return E_FAIL;
      if (CX3DTransformWriter* top = Top()) top->nodeReferences.push_back(value);
      break;
    case eInstanceMaterial: {
      std::string symbol;
      if (!ReadAttribute(attributes, "symbol", symbol) || !ReadAttribute(attributes, "target", value)) return E_FAIL;
      // The sign is removed only where it is present, so a bare id is taken as it stands.
      if (!value.empty() && value[0] == '#') value.erase(0, 1);
      if (!symbol.empty()) m_materialBySymbol.emplace(symbol, value);
      break;
    }
    case eNewparam:
      if (!ReadAttribute(attributes, "sid", value)) return E_FAIL;
      // The two empty strings are filled at the ends of the "source" and "init_from" elements
      // inside this parameter, which write to the last entry of the list.
      m_params.push_back({value, std::string(), std::string()});
      break;
    case eImage:
      if (!ReadAttribute(attributes, "id", m_imageId)) return E_FAIL;
      break;
    case eMaterial:
      // A material takes its colours from its own effect only: what an
      // earlier effect left in the current appearance does not carry over.
      ResetEffectValues();
      if (!ReadAttribute(attributes, "id", m_appearance.id) || !ReadAttribute(attributes, "name", m_appearance.name))
        return E_FAIL;
      break;
    case eInstanceEffect:
      if (!ReadUrlAttribute(attributes, m_appearance.effectReference)) return E_FAIL;
      break;
    case eEffect:
      // The current appearance now serves as a work area for the effect. Its effectReference holds
      // the effect's own id, where a material has the id it refers to, so EndEffect can look up
      // one by the other.
      ResetEffectValues();
      if (!ReadAttribute(attributes, "name", m_effectName) ||
          !ReadAttribute(attributes, "id", m_appearance.effectReference))
        return E_FAIL;
      break;
    case eTexture: {
      if (!ReadAttribute(attributes, "texture", m_appearance.samplerName)) return E_FAIL;
      if (!ReadAttribute(attributes, "texcoord", value)) return E_FAIL;
      // The first word, as "%s" reads it; none leaves the name as it was.
      size_t first = 0;
      while (first < value.size() && IsSpace(value[first])) ++first;
      size_t last = first;
      while (last < value.size() && !IsSpace(value[last])) ++last;
      if (last > first) m_appearance.texCoordSetName = value.substr(first, last - first);
      break;
    }
    case eFloatArray:
      if (!ReadAttribute(attributes, "id", value)) return E_FAIL;
      m_floatArray.clear();
      m_floatArrays.push_back(std::make_unique<SFloatArray>());
      m_floatArrays.back()->id = value;
      // The array is registered while still empty; its numbers are added to the last list entry
      // when the element ends. If an id is repeated, lookups find the first array.
      m_floatArrayById.emplace(value, m_floatArrays.back().get());
      break;
    case eVertices:
      if (!ReadAttribute(attributes, "id", m_verticesId)) return E_FAIL;
      break;
    case eInput: {
      std::string semantic, source;
      if (!ReadAttribute(attributes, "semantic", semantic) || !ReadAttribute(attributes, "source", source))
        return E_FAIL;
      if (!source.empty()) source.erase(0, 1);
      // m_primitive is null when the options suppress this kind, and its inputs are then ignored.
      if ((On(eTriangles) || On(eLines)) && m_primitive) ReadInput(attributes, semantic, source);
      // Primitives name the "vertices" element, but the points come from the source given here,
      // which BuildFaces and BuildLines use.
      if (On(eVertices) && semantic == "POSITION") m_positionSource = source;
      break;
    }
    case eTriangles:
      // Counted before the option is asked, for NothingToConvertReason.
      ++m_primitiveCount;
      if (options.polygons) return StartPrimitive(attributes, kConvFaces, options.creaseAngle);
      break;
    case eLines:
      ++m_primitiveCount;
      if (options.lines) return StartPrimitive(attributes, kConvLines, 60.0f);
      break;
    case ePolylist:
      // This kind is only counted, for the warnings and for the reason given when nothing can be
      // converted.
      m_skipped.Count("polylist");
      break;
    case ePolygons:
      m_skipped.Count("polygons");
      break;
    case eTristrips:
      m_skipped.Count("tristrips");
      break;
    case eTrifans:
      m_skipped.Count("trifans");
      break;
    case eLinestrips:
      m_skipped.Count("linestrips");
      break;
    case eCamera:
      if (!ReadAttribute(attributes, "name", m_camera.name) || !ReadAttribute(attributes, "id", m_camera.id))
        return E_FAIL;
      break;
    case eAccessor: {
      // Only the stride is read (of position arrays, where it is used).
      std::string stride;
      if (!ReadAttribute(attributes, "source", value) || !ReadAttribute(attributes, "stride", stride)) return E_FAIL;
      if (!value.empty() && value[0] == '#') value.erase(0, 1);
      int number = 0;
      // A later accessor of the same array replaces the earlier stride. The line is kept for the
      // message of PositionStride.
      if (!value.empty() && !stride.empty() && ReadNumber(stride, number))
        m_strideByArray[value] = SStride{number, CurrentLine()};
      break;
    }
    default:
      break;
  }
  return S_OK;
}

// A parser may deliver the text of one element in several pieces, so the buffers are appended to
// and parsed only when the element ends.
HRESULT CColladaHandler::characters(const char* text, int length) {
  if (length <= 0) return S_OK;
  size_t size = static_cast<size_t>(length);
  if (On(eColor)) m_color.append(text, size);
  if (On(eFloat)) m_float.append(text, size);
  if (On(eFloatArray)) m_floatArray.append(text, size);
  if (On(eP)) m_p.append(text, size);
  if (On(eMatrix)) m_matrix.append(text, size);
  // Only the text of a "source" inside "newparam" is ever used.
  if (On(eSource) && On(eNewparam)) m_source.append(text, size);
  if (On(eInitFrom)) {
    m_initFrom.append(text, size);
    // Cutting after every piece gives the same name as cutting once: "maps/wo" leaves "wo", and
    // the next piece "od.png" completes "wood.png".
    CutToFileName(m_initFrom);
  }
  // The flag is only ever set here; ResetEffectValues clears it when the next material or effect
  // begins.
  if (On(eDoubleSided) && text[0] == '1') m_appearance.doubleSided = true;
  // The camera's values are read from the latest chunk of text.
  double* cameraValue = On(eXfov) ? &m_camera.xfov
                        : On(eYfov) ? &m_camera.yfov
                        : On(eZnear) ? &m_camera.znear
                        : On(eZfar) ? &m_camera.zfar
                                    : nullptr;
  if (cameraValue) {
    const char* p = text;
    double number;
    // A piece without a number, such as a line break, leaves the value alone.
    if (ReadNumber(p, text + size, number)) *cameraValue = number;
  }
  return S_OK;
}

void CColladaHandler::EndMatrix() {
  CX3DTransformWriter* top = Top();
  if (top) {
    const char* p = m_matrix.data();
    const char* end = p + m_matrix.size();
    for (int i = 0; i < 16; ++i) {
      double number;
      // If the text holds fewer than 16 numbers, the rest of the matrix keeps the values it had.
      if (!ReadNumber(p, end, number)) break;
      top->matrix[i] = number;
    }
    // The matrix is written row by row, so elements 3, 7 and 11 are the translation. They are
    // lengths and need the scale that ReadPoint gives the points; scaling the other elements too
    // would apply it twice.
    top->matrix[3] *= m_unitScale;
    top->matrix[7] *= m_unitScale;
    top->matrix[11] *= m_unitScale;
  }
  m_matrix.clear();
}

// The defaults come from a newly made writer, so they are stated in one place. Name, id and effect
// reference are left alone, as the callers set these themselves.
void CColladaHandler::ResetEffectValues() {
  const CX3DAppearanceWriter fresh;
  std::memcpy(m_appearance.diffuse, fresh.diffuse, sizeof fresh.diffuse);
  std::memcpy(m_appearance.emissive, fresh.emissive, sizeof fresh.emissive);
  m_appearance.shininess = fresh.shininess;
  m_appearance.transparency = fresh.transparency;
  m_appearance.samplerName.clear();
  m_appearance.texCoordSetName.clear();
  m_appearance.doubleSided = false;
}

void CColladaHandler::EndEffect() {
  // By the effect's name first; most exporters give an effect only an id,
  // which the materials' effect references name.
  auto found = m_effectName.empty() ? m_appearanceByEffect.end() : m_appearanceByEffect.find(m_effectName);
  if (found == m_appearanceByEffect.end() && !m_appearance.effectReference.empty())
    found = m_appearanceByEffect.find(m_appearance.effectReference);
  // Materials enter the map when their element ends, so only those already read can be found.
  // Without one, the effect's values are not passed on.
  if (found == m_appearanceByEffect.end()) return;
  CX3DAppearanceWriter* target = found->second;
  std::memcpy(target->diffuse, m_appearance.diffuse, sizeof target->diffuse);
  std::memcpy(target->emissive, m_appearance.emissive, sizeof target->emissive);
  target->shininess = m_appearance.shininess;
  target->transparency = m_appearance.transparency;
  target->samplerName = m_appearance.samplerName;
  target->texCoordSetName = m_appearance.texCoordSetName;
  target->doubleSided = m_appearance.doubleSided;
  m_appearance.effectReference.clear();
  m_appearance.name.clear();
  m_appearance.id.clear();
  m_appearance.samplerName.clear();
  m_appearance.doubleSided = false;
}

// Splits the text of "p" into indices and makes a triangle each time three corners are complete.
// Indices left over at the end are dropped. The first failure is kept in `hr` and becomes the
// result of endElement.
HRESULT CColladaHandler::BuildFaces() {
  if (!m_primitive) return S_OK;
  // Each corner holds `stride` indices, of which the position and the
  // texture coordinate are taken at their inputs' offsets. Without declared
  // offsets a corner is position, normal and texture coordinate.
  int stride = 3, vertexAt = 0, texCoordAt = 2;
  if (m_layout.declared) {
    stride = m_layout.stride;
    vertexAt = m_layout.vertex;
    texCoordAt = m_layout.texCoord < 0 ? 0 : m_layout.texCoord;
  }
  // Holds the three corners one after another. With a stride of 3 and the position at offset 0,
  // the positions are at 0, 3 and 6 and the texture coordinates, at offset 2, at 2, 5 and 8.
  std::vector<int64_t> group(static_cast<size_t>(3 * stride));
  size_t filled = 0;
  const SFloatArray* positions = nullptr;
  const SFloatArray* texCoords = nullptr;
  size_t pointCount = 0, texCoordCount = 0;
  int positionStride = 3;
  bool sourcesFound = false;
  size_t triangle = 0;
  CConvFace face;
  HRESULT hr = S_OK;
  auto findSources = [&]() -> HRESULT {
    // The sources are looked up at the first complete triangle, so a primitive without triangles
    // does not fail over a missing array.
    sourcesFound = true;
    // The array is found by a naming convention and not through the accessor: a source
    // "box-positions" must have a float_array "box-positions-array".
    std::string positionId = m_positionSource + "-array";
    positions = FindArray(positionId);
    if (!positions)
      return Fail("no float_array '%s' holds the positions of geometry '%s'", positionId.c_str(),
                  m_geometryId.c_str());
    positionStride = PositionStride(*positions);
    if (positionStride < 0) return E_FAIL;
    // An incomplete point at the end does not count: 10 values with a stride of 3 make 3 points.
    pointCount = positions->values.size() / static_cast<size_t>(positionStride);
    // The bounds take in the whole array, including points that no triangle uses.
    for (size_t i = 0; i < pointCount; ++i) {
      double p[3];
      ReadPoint(*positions, positionStride, i, p);
      m_bounds.Add(p[0], p[1], p[2]);
    }
    if (!m_primitive->texCoordSource.empty()) {
      std::string texCoordId = m_primitive->texCoordSource + "-array";
      texCoords = FindArray(texCoordId);
      if (!texCoords)
        return Fail("no float_array '%s' holds the texture coordinates of geometry '%s'", texCoordId.c_str(),
                    m_geometryId.c_str());
      // Each texture coordinate is a pair of values.
      texCoordCount = texCoords->values.size() / 2;
    }
    return S_OK;
  };
  auto addTriangle = [&]() -> HRESULT {
    if (!sourcesFound) {
      HRESULT found = findSources();
      if (FAILED(found)) return found;
    }
    // One face object serves all triangles, so the corners of the one before have to go.
    face.Clear();
    for (int corner = 0; corner < 3; ++corner) {
      int64_t point = group[static_cast<size_t>(corner * stride + vertexAt)];
      // The sign is tested first, since a negative index would turn into a huge number in the
      // unsigned comparison. An array without points refuses every index.
      if (point < 0 || static_cast<uint64_t>(point) >= pointCount)
        return Fail("triangle %zu of geometry '%s' uses point %lld, but '%s' holds %zu points", triangle + 1,
                    m_geometryId.c_str(), static_cast<long long>(point), positions->id.c_str(), pointCount);
      double p[3];
      ReadPoint(*positions, positionStride, static_cast<size_t>(point), p);
      face.AddPoint(p[0], p[1], p[2]);
      if (texCoords) {
        int64_t texCoord = group[static_cast<size_t>(corner * stride + texCoordAt)];
        if (texCoord < 0 || static_cast<uint64_t>(texCoord) >= texCoordCount)
          return Fail("triangle %zu of geometry '%s' uses texture coordinate %lld, but '%s' holds %zu", triangle + 1,
                      m_geometryId.c_str(), static_cast<long long>(texCoord), texCoords->id.c_str(), texCoordCount);
        const float* t = &texCoords->values[2 * static_cast<size_t>(texCoord)];
        face.AddTexCoord(t[0], t[1]);
      }
    }
    if (options.smoothing)
      m_meshes->AddFaceMerged(m_primitive, face);
    else
      m_meshes->AddFace(m_primitive, face);
    ++triangle;
    return S_OK;
  };
  ForEachToken(m_p, [&](const char* start, const char* end) {
    // ForEachToken cannot be stopped, so the tokens after a failure are read and ignored.
    if (FAILED(hr)) return;
    group[filled++] = ReadIndex(start, end);
    if (filled == group.size()) {
      filled = 0;
      hr = addTriangle();
    }
  });
  return hr;
}

// Works like BuildFaces with two ends in place of three corners. Without declared offsets the
// indices "0 1 1 2" give two lines, from point 0 to 1 and from 1 to 2.
HRESULT CColladaHandler::BuildLines() {
  if (!m_primitive) return S_OK;
  // One index per end without declared offsets, else `stride` per end.
  const int stride = m_layout.declared ? m_layout.stride : 1;
  const int vertexAt = m_layout.declared ? m_layout.vertex : 0;
  std::vector<int64_t> pair(static_cast<size_t>(2 * stride));
  size_t filled = 0;
  const SFloatArray* positions = nullptr;
  size_t pointCount = 0;
  int positionStride = 3;
  size_t line = 0;
  CConvFace face;
  HRESULT hr = S_OK;
  auto addLine = [&]() -> HRESULT {
    // The pointer itself shows whether the lookup has been done; a failed one ends the work
    // through `hr`.
    if (!positions) {
      std::string positionId = m_positionSource + "-array";
      positions = FindArray(positionId);
      if (!positions)
        return Fail("no float_array '%s' holds the positions of geometry '%s'", positionId.c_str(),
                    m_geometryId.c_str());
      positionStride = PositionStride(*positions);
      if (positionStride < 0) return E_FAIL;
      pointCount = positions->values.size() / static_cast<size_t>(positionStride);
    }
    face.Clear();
    for (int end = 0; end < 2; ++end) {
      const int64_t point = pair[static_cast<size_t>(end * stride + vertexAt)];
      if (point < 0 || static_cast<uint64_t>(point) >= pointCount)
        return Fail("line %zu of geometry '%s' uses point %lld, but '%s' holds %zu points", line + 1,
                    m_geometryId.c_str(), static_cast<long long>(point), positions->id.c_str(), pointCount);
      double p[3];
      ReadPoint(*positions, positionStride, static_cast<size_t>(point), p);
      face.AddPoint(p[0], p[1], p[2]);
      // Here only points that a line uses widen the bounds.
      m_bounds.Add(p[0], p[1], p[2]);
    }
    if (options.smoothing)
      m_meshes->AddFaceMerged(m_primitive, face);
    else
      m_meshes->AddFace(m_primitive, face);
    ++line;
    return S_OK;
  };
  ForEachToken(m_p, [&](const char* start, const char* end) {
    if (FAILED(hr)) return;
    pair[filled++] = ReadIndex(start, end);
    if (filled == pair.size()) {
      filled = 0;
      hr = addLine();
    }
  });
  return hr;
}

// Parses what characters collected. Each case empties its buffer even when the text was of no use,
// or it would run into the next element of that name.
HRESULT CColladaHandler::endElement(const char*, int, const char* localName, int localNameLength, const char*,
                                    int) {
  Element element;
  if (!Find(localName, localNameLength, element)) return S_OK;
  HRESULT hr = S_OK;
  switch (element) {
    case eNode:
      if (!m_stack.empty()) m_stack.pop_back();
      break;
    case eMatrix:
      EndMatrix();
      break;
    case eColor: {
      float rgb[3];
      const char* p = m_color.data();
      const char* end = p + m_color.size();
      int read = 0;
      while (read < 3 && ReadNumber(p, end, rgb[read])) ++read;
      // A colour outside "emission" and "diffuse" has no target and is dropped.
      float* target = On(eEmission) ? m_appearance.emissive : On(eDiffuse) ? m_appearance.diffuse : nullptr;
      // Only the components that could be read are replaced, and a fourth number is never looked
      // at.
      for (int i = 0; target && i < read; ++i) target[i] = rgb[i];
      m_color.clear();
      break;
    }
    case eFloat: {
      float number;
      // Text that is not a number leaves both values at their defaults.
      if (ReadNumber(m_float, number)) {
        if (On(eShininess)) m_appearance.shininess = number;
        if (On(eTransparency)) m_appearance.transparency = number;
      }
      m_float.clear();
      break;
    }
    case eInitFrom:
      // The element has two uses: in an image it names the file, and in a parameter it names the
      // image that a surface takes.
      if (On(eImage)) {
        m_images.push_back(std::make_unique<CX3DImageTextureWriter>(m_imageId, m_initFrom));
        m_imageId.clear();
      }
      if (On(eNewparam) && !m_params.empty()) m_params.back().initFrom = m_initFrom;
      m_initFrom.clear();
      break;
    case eSource:
      if (On(eNewparam) && !m_params.empty()) m_params.back().source = m_source;
      m_source.clear();
      break;
    case eMaterial:
      // The copy stored here still has default colours; EndEffect fills them in when the
      // material's effect is read.
      AddAppearance(m_appearance);
      m_appearance.name.clear();
      m_appearance.id.clear();
      m_appearance.effectReference.clear();
      break;
    case eEffect:
      EndEffect();
      break;
    case eFloatArray:
      if (!m_floatArrays.empty()) {
        std::vector<float>& values = m_floatArrays.back()->values;
        ForEachToken(m_floatArray, [&](const char* start, const char* end) {
          float number = 0;
          // A malformed number is stored as 0 and not left out, so that the values behind it keep
          // their places.
          if (!ReadNumber(start, end, number)) number = 0;
          values.push_back(number);
        });
      }
      m_floatArray.clear();
      break;
    case eTriangles:
      // The same option decided in startElement whether the primitive was begun, so the two tests
      // must agree.
      if (options.polygons) {
        hr = BuildFaces();
        m_p.clear();
        // The mesh library keeps the entry; clearing the pointer only stops later inputs from
        // reaching it.
        m_primitive = nullptr;
      }
      break;
    case eLines:
      if (options.lines) {
        hr = BuildLines();
        m_p.clear();
        m_primitive = nullptr;
      }
      break;
    case eCamera:
      m_cameras.push_back(std::make_unique<CX3DViewpointWriter>(m_camera));
      break;
    default:
      break;
  }
  // Cleared last, because the cases above still ask which elements are open.
  m_flags.reset(element);
  return hr;
}

// Fills the lookup maps once, at the first search. Reading must be finished by then: what is added
// later would not be found until Reset. Where a name occurs twice, the first one is kept.
void CColladaHandler::IndexForWriting() {
  if (m_indexed) return;
  m_indexed = true;
  for (const auto& image : m_images) m_imageById.emplace(image->id, image.get());
  // These pointers lead into the list itself, which must not grow while the map is in use.
  for (const SParam& param : m_params) m_paramBySid.emplace(param.sid, &param);
  for (const auto& camera : m_cameras) m_cameraByName.emplace(camera->name, camera.get());
  // The library nodes in depth-first order; the first of a name wins.
  if (m_libraryRoot) {
    std::vector<CX3DTransformWriter*> pending;
    // Children are pushed in reverse so that the first is taken off first. For A with the children
    // B and C, followed by D, the order is A, B, C, D. The explicit list avoids recursion in deep
    // trees.
    for (auto child = m_libraryRoot->children.rbegin(); child != m_libraryRoot->children.rend(); ++child)
      pending.push_back(child->get());
    while (!pending.empty()) {
      CX3DTransformWriter* node = pending.back();
      pending.pop_back();
      if (!node->name.empty()) m_libraryNodeByName.emplace(node->name, node);
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
        pending.push_back(child->get());
    }
  }
}

bool CColladaHandler::MaterialsWithTextures() const { return options.materialsWithTextures; }

// Null before startDocument and again once endDocument has released the meshes.
CConvMesh* CColladaHandler::MeshLibrary() { return m_meshes.get(); }

// Tries the name as an image id first and then follows the parameters. A sampler "s1" with the
// source "f1" leads to the parameter "f1", whose init_from "wood" must be an image's id. A break
// anywhere in this chain gives null.
CX3DImageTextureWriter* CColladaHandler::FindTexture(const std::string& sampler) {
  IndexForWriting();
  auto image = m_imageById.find(sampler);
  if (image != m_imageById.end()) return image->second;
  // A sampler parameter names a surface parameter, which names the image.
  auto samplerParam = m_paramBySid.find(sampler);
  if (samplerParam == m_paramBySid.end()) return nullptr;
  auto surfaceParam = m_paramBySid.find(samplerParam->second->source);
  if (surfaceParam == m_paramBySid.end()) return nullptr;
  image = m_imageById.find(surfaceParam->second->initFrom);
  return image == m_imageById.end() ? nullptr : image->second;
}

CX3DViewpointWriter* CColladaHandler::FindCamera(const std::string& name) {
  IndexForWriting();
  auto found = m_cameraByName.find(name);
  return found == m_cameraByName.end() ? nullptr : found->second;
}

// The name is the node's "id" attribute, which startElement gave to its writer. Nodes at any depth
// of the library are found, and an unknown name gives null.
CX3DTransformWriter* CColladaHandler::FindLibraryNode(const std::string& name) {
  IndexForWriting();
  auto found = m_libraryNodeByName.find(name);
  return found == m_libraryNodeByName.end() ? nullptr : found->second;
}
