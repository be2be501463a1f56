/*
 * Gives the classic readers their shared steps for matching node openings, stepping over unknown
 * input and discarding nodes. The functions work on the one cursor held by the reader and leave it
 * behind what they consumed. Failures leave as a CImportError, which the import driver catches and
 * reports.
 */
#include "studio/import/geometry_readers.h"

#include <cstring>

#include "studio/scene/node_base.h"

namespace classic {

void Fail(const char* message) { throw CImportError(message, 0); }

CString ReadOptionalDefName(CVrmlParse* reader) {
  if (!MatchKeyword("DEF", reader)) return CString();
  reader->m_strFieldName = "DEF";
  return ReadName(reader->m_pCursor);
}

bool MatchNodeOpening(const char* name, CVrmlParse* reader) {
  UpdateParseProgress(reader);
  char*& cursor = reader->m_pCursor;
  if (!KeywordAt(cursor, name)) return false;
  char* start = cursor;
  cursor += std::strlen(name);
  SkipSeparatorsChecked(cursor, false);
  if (*cursor != '{') {
    cursor = start;
    return false;
  }
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  return true;
}

void ForgetDefNames(CNode__* node, CVrmlParse* reader) {
  if (!node) return;
  for (auto& scope : reader->m_Scopes)
    scope->ForgetIf([node](CNode__* named) { return CNode__::IsInSubtreeOf(named, node); });
  // This pointer is kept outside the name scopes, so it has to be cleared separately.
  if (reader->m_pSkinFaceSet && CNode__::IsInSubtreeOf(reader->m_pSkinFaceSet, node)) reader->m_pSkinFaceSet = nullptr;
}

void DeleteNodeList(CObList& list, CVrmlParse* reader) {
  while (!list.IsEmpty()) {
    auto* node = static_cast<CNode__*>(list.RemoveHead());
    ForgetDefNames(node, reader);
    delete node;
  }
}

void SkipUnknownWord(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  char* start = cursor;
  CString word = ReadName(cursor);
  // Without this step a caller looping over a body would meet the same character again.
  if (cursor == start) {
    // A stray bracket: step over it.
    ++cursor;
    SkipSeparatorsChecked(cursor, false);
  }
  reader->m_strLog += CString("Skipping: ") + word + "\n";
  ++reader->m_nLogCount;
  // A closing bracket here belongs to the enclosing body and is left for its reader.
  if (*cursor != '}' && *cursor != ']') SkipFieldValue(cursor);
}

}  // namespace classic
