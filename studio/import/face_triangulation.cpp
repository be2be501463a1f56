// Validation of face sets entering the studio and their triangulation with
// the GLU polygon tessellator.
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/mfc/cobject.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

template <typename T>
void FreeArray(T*& array, std::int32_t& count) {
  delete[] array;
  array = nullptr;
  count = 0;
}

template <typename T>
T* CopyOf(const T* source, int count) {
  T* copy = new T[count > 0 ? count : 1];
  if (count > 0) std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

// Replaces an index list, reallocating only when the new one is longer.
void StoreList(std::int32_t*& list, std::int32_t& count, const std::vector<std::int32_t>& values) {
  const int n = static_cast<int>(values.size());
  if (!list || n > count) {
    delete[] list;
    list = new std::int32_t[n > 0 ? n : 1];
  }
  if (n > 0) std::memcpy(list, values.data(), sizeof(std::int32_t) * static_cast<size_t>(n));
  count = n;
}

// ---- the shared tessellator and its output stream ----

// The output of one triangulation: per primitive its type (1 a face kept
// whole, or GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN), the
// coordIndex positions of its vertices, then -1.
std::vector<std::int32_t> TessOutputStream;
bool g_tessError = false;
std::mutex g_tessMutex;

void GLAPIENTRY TessBeginCallback(GLenum type) { TessOutputStream.push_back(static_cast<std::int32_t>(type)); }

void GLAPIENTRY TessVertexCallback(void* data) {
  TessOutputStream.push_back(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data)));
}

void GLAPIENTRY TessEndCallback() { TessOutputStream.push_back(-1); }

// Where edges cross, the tessellator asks for a new vertex; the face set
// gets no new points, so the crossing takes the nearest existing vertex
// (the one of greatest weight).
void GLAPIENTRY TessCombineCallback(GLdouble*, void* vertexData[4], GLfloat weight[4], void** outData) {
  int best = -1;
  for (int i = 0; i < 4; ++i)
    if (vertexData[i] && (best < 0 || weight[i] > weight[best])) best = i;
  if (best < 0) {
    g_tessError = true;
    best = 0;
  }
  *outData = vertexData[best];
}

void GLAPIENTRY TessErrorCallback(GLenum) { g_tessError = true; }

using TessCallback = void(GLAPIENTRY*)();

GLUtesselator* SharedTessellator() {
  static GLUtesselator* tess = [] {
    GLUtesselator* t = gluNewTess();
    if (t) {
      gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<TessCallback>(TessBeginCallback));
      gluTessCallback(t, GLU_TESS_VERTEX, reinterpret_cast<TessCallback>(TessVertexCallback));
      gluTessCallback(t, GLU_TESS_END, reinterpret_cast<TessCallback>(TessEndCallback));
      gluTessCallback(t, GLU_TESS_COMBINE, reinterpret_cast<TessCallback>(TessCombineCallback));
      gluTessCallback(t, GLU_TESS_ERROR, reinterpret_cast<TessCallback>(TessErrorCallback));
    }
    return t;
  }();
  return tess;
}

// The tessellator takes coordinates up to GLU_TESS_MAX_COORD only.
bool TessellatorAccepts(const double* p) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(p[i]) || std::fabs(p[i]) > 1e150) return false;
  return true;
}

bool g_fastPath = true;

// The normal of the corner at b of the path a, b, c: (b - a) x (c - b),
// with the two edges.
void CornerNormal(const double* a, const double* b, const double* c, double* e1, double* e2, double* normal) {
  for (int k = 0; k < 3; ++k) {
    e1[k] = b[k] - a[k];
    e2[k] = c[k] - b[k];
  }
  CrossProduct(e1, e2, normal);
}

// Whether a face of three or four vertices is plainly convex: every corner
// turns the same way as the face's (Newell) normal and lies close to its
// plane. The tessellator splits such a face as a fan from its first vertex;
// the fast path writes that fan itself. Anything doubtful goes to the
// tessellator.
bool IsPlainlyConvex(const double* points, const std::int32_t* face, int m) {
  auto p = [&](int i) { return points + 3 * static_cast<size_t>(face[i % m]); };
  double n[3] = {0, 0, 0};
  for (int i = 0; i < m; ++i) {
    const double* a = p(i);
    const double* b = p(i + 1);
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0) || !std::isfinite(length)) return false;
  for (double& c : n) c /= length;
  for (int i = 0; i < m; ++i) {
    const double* a = p(i);
    const double* b = p(i + 1);
    const double* c = p(i + 2);
    double e1[3], e2[3], corner[3];
    CornerNormal(a, b, c, e1, e2, corner);
    const double size = std::sqrt(corner[0] * corner[0] + corner[1] * corner[1] + corner[2] * corner[2]);
    const double along = corner[0] * n[0] + corner[1] * n[1] + corner[2] * n[2];
    const double edges = std::sqrt((e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]) *
                                   (e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]));
    if (!(along > 0.99 * size) || !(size > 1e-9 * edges) || !std::isfinite(edges)) return false;
  }
  return true;
}

// Checks a per-vertex index list (colours or normals) against coordIndex:
// entries below the item count, negative exactly where coordIndex is.
// Negative entries become -1.
bool FitsPerVertex(std::int32_t* list, int listCount, const std::int32_t* coordIndex, int n, int itemCount) {
  if (list && listCount != n) return false;
  for (int k = 0; k < n; ++k) {
    std::int32_t v = list ? list[k] : coordIndex[k];
    if (v >= itemCount) return false;
    if (v < 0) {
      if (list) list[k] = -1;
      if (coordIndex[k] >= 0) return false;
    } else if (coordIndex[k] < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

void SetTriangulationFastPath(bool on) { g_fastPath = on; }

int CFaces::CountFaces() const {
  if (!m_coordIndex || m_coordIndexCount <= 0) return 0;
  int faces = 0;
  for (int k = 0; k < m_coordIndexCount; ++k)
    if (m_coordIndex[k] < 0) ++faces;
  if (m_coordIndex[m_coordIndexCount - 1] >= 0) ++faces;
  return faces;
}

void CFaces::MakeDefaultTexCoords() {
  ClearTexCoords();
  if (!m_points || m_pointCount <= 0) return;
  double minX = m_points[0], maxX = m_points[0], minY = m_points[1], maxY = m_points[1];
  for (int i = 1; i < m_pointCount; ++i) {
    const double x = m_points[3 * i], y = m_points[3 * i + 1];
    minX = std::fmin(minX, x);
    maxX = std::fmax(maxX, x);
    minY = std::fmin(minY, y);
    maxY = std::fmax(maxY, y);
  }
  const double width = maxX - minX, height = maxY - minY;
  m_texCoordNode.m_nGenericFlags |= kGenericValuesMade;
  m_texCoords = new double[2 * static_cast<size_t>(m_pointCount)];
  m_texCoordCount = m_pointCount;
  for (int i = 0; i < m_pointCount; ++i) {
    // Without an extent along an axis the coordinate is 0.
    double s = width > 0 ? (m_points[3 * i] - minX) / width : 0.0;
    double t = height > 0 ? (m_points[3 * i + 1] - minY) / height : 0.0;
    m_texCoords[2 * i] = std::isfinite(s) ? s : 0.0;
    m_texCoords[2 * i + 1] = std::isfinite(t) ? t : 0.0;
  }
  if (m_coordIndex && m_coordIndexCount > 0) {
    m_texCoordIndex = CopyOf(m_coordIndex, m_coordIndexCount);
    m_texCoordIndexCount = m_coordIndexCount;
  }
}

int CFaces::IsFaceConvex(int faceStart) {
  if (faceStart < 0 || faceStart >= m_coordIndexCount || m_coordIndex[faceStart] < 0) return 1;
  int m = 0;
  while (faceStart + m < m_coordIndexCount && m_coordIndex[faceStart + m] >= 0) ++m;
  if (m < 4) return 1;
  auto vertex = [&](int i) { return m_points + 3 * static_cast<size_t>(m_coordIndex[faceStart + i % m]); };
  double previous[3] = {0, 0, 0};
  for (int i = 0; i < m; ++i) {
    const double* a = vertex(i);
    const double* b = vertex(i + 1);
    const double* c = vertex(i + 2);
    double e1[3], e2[3], normal[3];
    CornerNormal(a, b, c, e1, e2, normal);
    if (i > 0 && normal[0] * previous[0] + normal[1] * previous[1] + normal[2] * previous[2] < -1e-7) return 0;
    std::memcpy(previous, normal, sizeof previous);
  }
  return 1;
}

int CFaces::Triangulate(int keepConvex) {
  const int n = m_coordIndexCount;
  if (!m_coordIndex || n < 3 || !m_points) return 0;
  // Faces of three vertices stay as they are; any other face (larger, or
  // too small to be drawn) asks for the rebuild.
  bool needed = false;
  for (int k = 0, run = 0; k <= n; ++k) {
    if (k == n || m_coordIndex[k] < 0) {
      if (run != 0 && run != 3) needed = true;
      run = 0;
    } else {
      ++run;
    }
  }
  if (!needed) return 0;
  ClearNormals();

  std::lock_guard<std::mutex> lock(g_tessMutex);
  GLUtesselator* tess = SharedTessellator();
  TessOutputStream.clear();
  std::vector<size_t> faceStarts;
  for (int k = 0; k < n;) {
    if (m_coordIndex[k] < 0) {
      ++k;
      continue;
    }
    int end = k;
    while (end < n && m_coordIndex[end] >= 0) ++end;
    faceStarts.push_back(TessOutputStream.size());
    const size_t recordStart = TessOutputStream.size();
    const int m = end - k;
    bool whole = keepConvex && m >= 3 && IsFaceConvex(k);
    bool fan = false;
    bool fast = !whole && g_fastPath && (m == 3 || m == 4) && IsPlainlyConvex(m_points, m_coordIndex + k, m);
    if (fast) {
      TessOutputStream.push_back(GL_TRIANGLE_FAN);
      for (int i = k; i < end; ++i) TessOutputStream.push_back(i);
      TessOutputStream.push_back(-1);
    } else if (!whole && m >= 3) {
      bool accepted = tess != nullptr;
      for (int i = k; i < end && accepted; ++i) accepted = TessellatorAccepts(m_points + 3 * static_cast<size_t>(m_coordIndex[i]));
      if (accepted) {
        g_tessError = false;
        gluTessBeginPolygon(tess, nullptr);
        gluTessBeginContour(tess);
        for (int i = k; i < end; ++i)
          gluTessVertex(tess, m_points + 3 * static_cast<size_t>(m_coordIndex[i]),
                        reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        fan = g_tessError;
      } else {
        fan = true;
      }
    }
    if (fan) {
      // A face the tessellator refuses is split as a fan from its first vertex.
      TRACE("Face of %d vertices could not be tessellated; split as a fan\n", m);
      TessOutputStream.resize(recordStart);
      TessOutputStream.push_back(GL_TRIANGLE_FAN);
      for (int i = k; i < end; ++i) TessOutputStream.push_back(i);
      TessOutputStream.push_back(-1);
    } else if (whole) {
      TessOutputStream.push_back(1);
      for (int i = k; i < end; ++i) TessOutputStream.push_back(i);
      TessOutputStream.push_back(-1);
    }
    k = end;
  }

  // The per-face runs of the third auxiliary array, one per face.
  std::vector<std::pair<int, int>> runs;  // start and length (with its end mark)
  if (m_aux2 && m_aux2Count > 0) {
    for (int i = 0, start = 0; i < m_aux2Count; ++i) {
      if (m_aux2[i] < 0) {
        runs.emplace_back(start, i - start + 1);
        start = i + 1;
      }
    }
  }

  const bool withColors = m_colorIndex && m_colorIndexCount > 0;
  const bool withTexCoords = m_texCoordIndex && m_texCoordIndexCount > 0;
  std::vector<std::int32_t> coords, colors, texCoords, newRuns;
  coords.reserve(TessOutputStream.size());
  size_t nextFace = 0;
  int face = -1;
  auto emit = [&](int k) {
    coords.push_back(m_coordIndex[k]);
    if (withColors) colors.push_back(k < m_colorIndexCount ? m_colorIndex[k] : 0);
    if (withTexCoords) texCoords.push_back(k < m_texCoordIndexCount ? m_texCoordIndex[k] : 0);
  };
  auto endFace = [&] {
    coords.push_back(-1);
    if (withColors) colors.push_back(-1);
    if (withTexCoords) texCoords.push_back(-1);
    if (face >= 0 && face < static_cast<int>(runs.size()))
      newRuns.insert(newRuns.end(), m_aux2 + runs[face].first, m_aux2 + runs[face].first + runs[face].second);
  };
  auto triangle = [&](int a, int b, int c) {
    emit(a);
    emit(b);
    emit(c);
    endFace();
  };
  const std::vector<std::int32_t>& stream = TessOutputStream;
  std::vector<int> v;
  for (size_t s = 0; s < stream.size();) {
    while (nextFace < faceStarts.size() && faceStarts[nextFace] <= s) {
      ++face;
      ++nextFace;
    }
    const std::int32_t type = stream[s++];
    v.clear();
    while (s < stream.size() && stream[s] >= 0) v.push_back(stream[s++]);
    ++s;  // the record's -1
    const int count = static_cast<int>(v.size());
    if (type == 1) {
      for (int k : v) emit(k);
      endFace();
    } else if (type == GL_TRIANGLES) {
      for (int i = 2; i < count; i += 3) triangle(v[i - 2], v[i - 1], v[i]);
    } else if (type == GL_TRIANGLE_STRIP) {
      for (int i = 2; i < count; ++i) {
        if (i % 2 == 0) triangle(v[i - 2], v[i - 1], v[i]);
        else triangle(v[i - 1], v[i - 2], v[i]);
      }
    } else if (type == GL_TRIANGLE_FAN) {
      for (int i = 2; i < count; ++i) triangle(v[0], v[i - 1], v[i]);
    }
  }
  TessOutputStream.clear();

  if (withColors && colors.size() == coords.size()) StoreList(m_colorIndex, m_colorIndexCount, colors);
  if (withTexCoords && texCoords.size() == coords.size()) StoreList(m_texCoordIndex, m_texCoordIndexCount, texCoords);
  if (!runs.empty() && newRuns.size() >= coords.size() / 4) StoreList(m_aux2, m_aux2Count, newRuns);
  StoreList(m_coordIndex, m_coordIndexCount, coords);
  ClearFaceArrays(0);
  return 1;
}

int CFaces::ValidateAndTriangulate() {
  const int n = m_coordIndexCount;
  const int p = m_pointCount;
  if (p < 3 || n < 3 || !m_coordIndex || !m_points) return 0;
  for (int k = 0; k < n; ++k) {
    if (m_coordIndex[k] >= p) return 0;
    if (m_coordIndex[k] < -1) m_coordIndex[k] = -1;
  }

  // Texture coordinates: those of the file, else made from the points.
  m_texCoordNode.m_nGenericFlags &= ~kGenericValuesMade;
  if (m_texCoords && m_texCoordCount > 0 && !m_texCoordIndex && m_texCoordIndexCount == 0) {
    m_texCoordIndex = CopyOf(m_coordIndex, n);
    m_texCoordIndexCount = n;
  }
  if (m_texCoords && m_texCoordCount > 0 && m_texCoordIndex && m_texCoordIndexCount > 0) {
    int count = m_texCoordIndexCount;
    bool fits = count == n || count == n - 1;
    for (int k = 0; k < count && fits; ++k) {
      if (m_texCoordIndex[k] >= m_texCoordCount) fits = false;
      else if (m_texCoordIndex[k] < -1) m_texCoordIndex[k] = -1;
    }
    // Without its closing -1 the list is completed; a list that misses the
    // index of a vertex does not fit.
    if (fits && count == n - 1) {
      if (m_coordIndex[n - 1] < 0) {
        std::int32_t* grown = new std::int32_t[n];
        std::memcpy(grown, m_texCoordIndex, sizeof(std::int32_t) * static_cast<size_t>(count));
        grown[n - 1] = -1;
        delete[] m_texCoordIndex;
        m_texCoordIndex = grown;
        m_texCoordIndexCount = n;
      } else {
        fits = false;
      }
    }
    if (!fits) ClearTexCoords();
  } else {
    ClearTexCoords();
  }
  if (!m_texCoords) MakeDefaultTexCoords();

  const int f = CountFaces();

  // Colours: per-face colours become per-vertex colours.
  if (m_colors && m_colorCount > 0) {
    if (!m_colorPerVertex) {
      bool fits = true;
      if (m_colorIndex) {
        fits = m_colorIndexCount == f;
        for (int i = 0; i < m_colorIndexCount && fits; ++i) fits = m_colorIndex[i] >= 0 && m_colorIndex[i] < m_colorCount;
      } else {
        fits = m_colorCount == f;
      }
      if (fits) {
        auto* perVertex = new std::int32_t[n];
        for (int k = 0, face = 0; k < n; ++k) {
          if (m_coordIndex[k] < 0) {
            perVertex[k] = -1;
            ++face;
          } else {
            perVertex[k] = m_colorIndex ? m_colorIndex[face] : face;
          }
        }
        delete[] m_colorIndex;
        m_colorIndex = perVertex;
        m_colorIndexCount = n;
        m_colorPerVertex = 1;
      } else {
        ClearColors();
      }
    } else if (!FitsPerVertex(m_colorIndex, m_colorIndexCount, m_coordIndex, n, m_colorCount)) {
      ClearColors();
    }
  } else if (m_colorIndex) {
    ClearColors();
  }

  // Normals: per-face normals stay per face.
  if (m_normals && m_normalCount > 0) {
    if (!m_normalPerVertex) {
      bool fits = true;
      if (m_normalIndex) {
        fits = m_normalIndexCount == f;
        for (int i = 0; i < m_normalIndexCount && fits; ++i)
          fits = m_normalIndex[i] >= 0 && m_normalIndex[i] < m_normalCount;
      } else {
        fits = m_normalCount == f;
      }
      if (!fits) ClearNormals();
    } else if (!FitsPerVertex(m_normalIndex, m_normalIndexCount, m_coordIndex, n, m_normalCount)) {
      ClearNormals();
    }
  } else if (m_normalIndex) {
    ClearNormals();
  }

  Triangulate(0);
  ClearFaceArrays(0);
  return 1;
}
