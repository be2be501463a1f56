/*
 * Creates, copies and destroys the data behind the NURBS surface and text nodes, and fills in
 * default knots and texture coordinates. A surface owns one control net, which in turn holds two
 * knot vectors; copying a surface copies that whole chain, with each record duplicating its own
 * arrays so that no two objects free the same memory. Both nodes also hold generic child nodes as
 * plain members. Their constructors end by linking these members into the node's child list, after
 * any copying of the children is done.
 */
#include "studio/scene/nurbs_text.h"

#include <algorithm>
#include <cstring>

#include "studio/scene/rgb_image.h"

IMPLEMENT_SERIAL(CKnotData, CObject, 1)
IMPLEMENT_SERIAL(CNurbsData, CObject, 1)
IMPLEMENT_SERIAL(CNurbsSurface, CGeo, 1)
IMPLEMENT_SERIAL(CText, CGeo, 1)

namespace {

// Copies raw bytes, so T must be a plain type such as float or double. The caller owns the result,
// which is null for a missing source or a count of zero or less.
template <typename T>
T* DuplicateArray(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  T* copy = new T[static_cast<size_t>(count)];
  std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

// ---------------------------------------------------------------- knot vectors

CKnotData::CKnotData(const CKnotData& source) : CObject() { *this = source; }

// Self-assignment must leave early, because the delete below would free the very array about to be
// copied. The count drops to 0 when the source has no array, so a positive count here implies
// storage.
CKnotData& CKnotData::operator=(const CKnotData& source) {
  if (this == &source) return *this;
  delete[] m_knots;
  m_tessellation = source.m_tessellation;
  m_order = source.m_order;
  m_knotCount = source.m_knots ? std::max(source.m_knotCount, 0) : 0;
  m_knots = DuplicateArray(source.m_knots, m_knotCount);
  m_capacity = m_knots ? m_knotCount : 0;
  if (!m_knots) m_knotCount = 0;
  return *this;
}

CKnotData::~CKnotData() { delete[] m_knots; }

// Knots are shifted and scaled by their first and last values: {0, 0, 1, 4, 4} becomes {0, 0,
// 0.25, 1, 1}, or {0, 0, 0.75, 1, 1} when reversed. They must be in ascending order for the result
// to stay within 0..1.
void CKnotData::SetKnots(int count, int order, int tessellation, const double* knots, bool reversed) {
  count = std::max(count, 0);
  // Storage only grows here, and the old values needn't be kept because the whole vector is
  // refilled below.
  if (count > m_capacity) {
    delete[] m_knots;
    m_knots = new float[static_cast<size_t>(count)];
    m_capacity = count;
  }
  m_knotCount = count;
  m_order = order;
  m_tessellation = tessellation;
  if (count == 0) return;
  if (!knots) {
    SetDefaultKnots();
    return;
  }
  const int last = count - 1;
  float range = static_cast<float>(knots[last] - knots[0]);
  // Prevents a division by zero when all knots are equal; the negated test also catches NaN.
  if (!(range >= 1e-7f)) range = 1e-7f;
  for (int i = 0; i < count; ++i) {
    if (reversed)
      m_knots[last - i] = static_cast<float>((knots[last] - knots[i]) / range);
    else
      m_knots[i] = static_cast<float>((knots[i] - knots[0]) / range);
  }
}

// With 8 knots and order 3, two knots are interior and the step is 1/3, giving 0 0 0 0.333 0.667 1
// 1 1. m_knotCount and m_order must be set beforehand.
void CKnotData::SetDefaultKnots() {
  const int n = m_knotCount;
  const int k = std::max(static_cast<int>(m_order), 0);
  const int interior = n - 2 * k;
  const float step = interior > 0 ? 1.0f / static_cast<float>(interior + 1) : 0.0f;
  float value = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (i < k) {
      m_knots[i] = 0.0f;
    } else if (i >= n - k) {
      m_knots[i] = 1.0f;
    } else {
      value += step;
      m_knots[i] = value;
    }
  }
}

// ---------------------------------------------------------------- control net

CNurbsData::CNurbsData(const CNurbsData& source)
    : CObject(),
      m_uDimension(source.m_uDimension),
      m_vDimension(source.m_vDimension),
      m_uKnots(source.m_uKnots),
      m_vKnots(source.m_vKnots) {
  // This is 0 unless both dimensions are positive, and then none of the arrays is copied.
  const int n = source.GetPointCount();
  m_points = DuplicateArray(source.m_points, 3 * n);
  m_texCoords = DuplicateArray(source.m_texCoords, 2 * n);
  m_weights = DuplicateArray(source.m_weights, n);
  // Capacity is counted in control points, not floats.
  m_pointCapacity = m_points ? n : 0;
}

CNurbsData::~CNurbsData() {
  delete[] m_points;
  delete[] m_texCoords;
  delete[] m_weights;
}

// The second coordinate runs downwards: in a net of 3 by 2, point (1, 0) gets (0.5, 1) and point
// (1, 1) gets (0.5, 0).
void CNurbsData::SetDefaultTexCoords() {
  if (!m_texCoords || m_vDimension <= 0 || m_uDimension <= 0) return;
  // A net of one column or row keeps the coordinate 0 in that direction.
  const double uSpan = m_uDimension > 1 ? m_uDimension - 1 : 1;
  const double vSpan = m_vDimension > 1 ? m_vDimension - 1 : 1;
  for (int v = 0; v < m_vDimension; ++v)
    for (int u = 0; u < m_uDimension; ++u) {
      float* t = m_texCoords + 2 * (v * m_uDimension + u);
      t[0] = static_cast<float>(u / uSpan);
      t[1] = static_cast<float>((m_vDimension - 1 - v) / vSpan);
    }
}

// ---------------------------------------------------------------- NURBS surface

CNurbsSurface::CNurbsSurface() : CGeo(kNodeNurbsSurface), m_nurbs(new CNurbsData) { PrepareChildren(); }

// A source without a net still yields an empty one, so a new copy has a record to work on.
CNurbsSurface::CNurbsSurface(CNurbsSurface* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_nurbs(source->m_nurbs ? new CNurbsData(*source->m_nurbs) : new CNurbsData),
      m_solid(source->m_solid),
      m_ccw(source->m_ccw) {
  CopyEmbeddedChild(m_coordNode, source->m_coordNode, this, copyFlags);
  CopyEmbeddedChild(m_texCoordNode, source->m_texCoordNode, this, copyFlags);
  PrepareChildren();
}

// The list receives addresses of member objects, which live and die with the surface and must not
// be deleted through it. Running this after the children are copied makes the type names and
// parent set here the final ones.
void CNurbsSurface::PrepareChildren() {
  CGenericNode* children[2] = {&m_coordNode, &m_texCoordNode};
  const char* names[2] = {"Coordinate", "TextureCoordinate"};
  for (int i = 0; i < 2; ++i) {
    EmbeddedChildren().AddTail(children[i]);
    children[i]->m_nGenericFlags |= 8;
    children[i]->m_strNodeType = names[i];
    children[i]->SetParent(this);
  }
}

CNurbsSurface::~CNurbsSurface() {
  delete m_nurbs;
  m_nurbs = nullptr;
}

// Checks only the minimum sizes and that points exist, not whether the knot counts suit the orders
// and dimensions.
int CNurbsSurface::CanBuildMesh() {
  return m_nurbs && m_nurbs->m_uDimension >= 2 && m_nurbs->m_vDimension >= 2 && m_nurbs->m_uKnots.m_knotCount >= 2 &&
         m_nurbs->m_vKnots.m_knotCount >= 2 && m_nurbs->m_points;
}

// ---------------------------------------------------------------- text

CText::CText() : CGeo(kNodeText) { PrepareChildren(); }

// The glyph cache and the draw substitute are left at their empty defaults, since both texts would
// otherwise delete the same objects.
CText::CText(CText* source, CNode__* newParent, int copyFlags)
    : CGeo(source, newParent, copyFlags),
      m_family(source->m_family),
      m_horizontal(source->m_horizontal),
      m_justifyMajor(source->m_justifyMajor),
      m_justifyMinor(source->m_justifyMinor),
      m_language(source->m_language),
      m_leftToRight(source->m_leftToRight),
      m_size(source->m_size),
      m_spacing(source->m_spacing),
      m_style(source->m_style),
      m_topToBottom(source->m_topToBottom),
      m_screenFontStyle(source->m_screenFontStyle),
      m_pointSize(source->m_pointSize),
      m_maxExtent(source->m_maxExtent),
      m_solid(source->m_solid),
      m_extrudedFontStyle(source->m_extrudedFontStyle),
      m_front(source->m_front),
      m_side(source->m_side),
      m_back(source->m_back),
      m_depth(source->m_depth) {
  m_lengths = DuplicateArray(source->m_lengths, source->m_lengthCount);
  // The count follows the array that was really made, so it can't be positive while m_lengths is
  // null.
  m_lengthCount = m_lengths ? source->m_lengthCount : 0;
  for (POSITION pos = source->m_strings.GetHeadPosition(); pos;) m_strings.AddTail(source->m_strings.GetNext(pos));
  CopyEmbeddedChild(m_fontStyleNode, source->m_fontStyleNode, this, copyFlags);
  PrepareChildren();
}

void CText::PrepareChildren() {
  EmbeddedChildren().AddTail(&m_fontStyleNode);
  m_fontStyleNode.m_nGenericFlags |= 8;
  // Unlike the surface's children, this one keeps a type name it already has, because the node can
  // stand for several font style types.
  if (m_fontStyleNode.m_strNodeType.IsEmpty()) m_fontStyleNode.m_strNodeType = "FontStyle";
  m_fontStyleNode.SetParent(this);
}

// Pointers are cleared after deletion, so calling this again, as the destructor does, frees
// nothing twice.
void CText::FreeGlyphCache() {
  delete[] m_glyphTable;
  m_glyphTable = nullptr;
  delete m_glyphAtlas;
  m_glyphAtlas = nullptr;
  m_atlasPointSize = -1.0;
  m_atlasFamily.Empty();
  m_atlasStyle = -1;
}

CText::~CText() {
  // The substitute is owned here but isn't in a child list, so nothing else in this destructor
  // would free it. Its parent link is cleared before it is destroyed.
  if (m_drawSubstitute) {
    m_drawSubstitute->SetParent(nullptr);
    delete m_drawSubstitute;
    m_drawSubstitute = nullptr;
  }
  FreeGlyphCache();
  delete[] m_lengths;
  m_lengths = nullptr;
  m_lengthCount = 0;
  m_strings.RemoveAll();
}
