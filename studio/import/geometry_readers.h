// Helpers shared by the classic readers of shapes, geometry, appearance and
// textures.
#pragma once

#include <cstdint>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "studio/import/vrml_parse.h"

class CNode__;
class CGenericNode;
class CAppearance;

// A face set's texture-coordinate generator (the geometry itself or the one
// a geometry reference stands for) gives its mode to the appearance's
// texture at the generator's place; both readers call it when a Shape ends.
void HandOverTextureGeneration(CNode__* geometry, CAppearance* appearance);

// Copies the values of the node that a USE of an embedded property child
// names (null and 0 when there is nothing to copy).
void CopyUsedFaceSetArray(CGenericNode* child, double*& array, int& count, const char* fieldName, int width);
// Reads the value of a property field of a triangle set or elevation grid
// into the array and its item count.
void ReadGeometryPropertyNode(CVrmlParse* reader, const char* fieldName, int width, const char* nodeName,
                              const char* listField, CNode__* owner, CGenericNode* child, double*& array,
                              std::int32_t& count);

// Triangles and plainly convex quads are split without the tessellator, as
// the tessellator splits them; off, every face goes to the tessellator
// (for comparing the two).
void SetTriangulationFastPath(bool on);

namespace classic {

[[noreturn]] void Fail(const char* message);

// "DEF" and a name when the cursor stands on DEF (the current field name
// becomes "DEF"); otherwise the empty name and nothing read.
CString ReadOptionalDefName(CVrmlParse* reader);

// The node name (keyword rule), then '{': both consumed. When the '{' is
// missing the cursor goes back and the result is false.
bool MatchNodeOpening(const char* name, CVrmlParse* reader);

// Removes every DEF entry of every scope that names the node or a node below
// it (by parent links); called before the node is destroyed, so no later USE
// can reach freed memory.
void ForgetDefNames(CNode__* node, CVrmlParse* reader);

// Forgets and deletes every node of the list; the list ends empty.
void DeleteNodeList(CObList& list, CVrmlParse* reader);

// Consumes a word that none of a body's fields accepts, with its value, and
// logs it as a "Skipping: " line.
void SkipUnknownWord(CVrmlParse* reader);

// One number read into a double / int through the reader.
inline double ReadNumber(CVrmlParse* reader) {
  double value = 0;
  ReadDoubles(1, &value, reader->m_pCursor);
  return value;
}
inline int ReadInteger(CVrmlParse* reader) {
  int value = 0;
  ReadInts(1, &value, reader);
  return value;
}

}  // namespace classic
