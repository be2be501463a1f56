// Classic readers of metadata nodes: the "metadata" field of any node and
// the members of a MetadataSet.
#include <memory>

#include "studio/document/vrml_doc.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/leaf_nodes.h"

namespace {

int MetadataKindOfName(const CString& name) {
  if (name == "MetadataDouble") return kMetadataDouble;
  if (name == "MetadataFloat") return kMetadataFloat;
  if (name == "MetadataInteger") return kMetadataInteger;
  if (name == "MetadataSet") return kMetadataSet;
  return kMetadataString;
}

}  // namespace

CNode__* ReadMetadataNode(CVrmlParse* reader, CNode__* owner, CMetadata* set) {
  char*& cursor = reader->m_pCursor;
  CString defName;
  if (MatchKeyword("DEF", reader)) defName = ReadName(cursor);
  if (MatchKeyword("USE", reader)) {
    // A shared metadata node is not copied: the USE is read and dropped.
    ReadName(cursor);
    return nullptr;
  }
  if (MatchKeyword("NULL", reader)) return nullptr;
  CString name = ReadName(cursor);
  if (*cursor != '{') return nullptr;
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  auto metadata = std::make_unique<CMetadata>();
  metadata->SetParent(owner);
  int kind = MetadataKindOfName(name);
  if (metadata->m_nMetadataType != kind) {
    metadata->m_nMetadataType = kind;
    metadata->SetModified(1);
  }
  metadata->SetDefName(defName);
  CMetadata* node = metadata.get();
  if (!set && !owner) {
    // Nothing to hold it: read and discarded.
    node->ReadVrml(reader);
    return nullptr;
  }
  if (set) {
    set->m_Members.AddTail(metadata.release());
  } else if (owner) {
    // A metadata field given twice keeps the last node.
    CNode__* previous = owner->m_pMetadata;
    owner->SetMetadata(metadata.release());
    if (previous && previous != node) delete previous;
  }
  // Owned from here on: a read error leaves it to its owner.
  node->ReadVrml(reader);
  RegisterDefName(defName, node, reader);
  return node;
}

int CMetadata::ReadVrml(CVrmlParse* reader) {
  char*& cursor = reader->m_pCursor;
  while (*cursor) {
    // Metadata bodies may hold long value lists: the progress moves on.
    UpdateParseProgress(reader);
    if (*cursor == '}') {
      ++cursor;
      SkipSeparatorsChecked(cursor, true);
      return 1;
    }
    if (MatchKeyword("name", reader) || MatchKeyword("reference", reader)) {
      CString field = reader->m_strFieldName;
      if (ReadIsConnection(reader, this, field)) continue;
      CString text = ReadQuotedString(cursor);
      CString& target = field == "name" ? m_strName : m_strReference;
      if (target != text) {
        target = text;
        SetModified(1);
      }
      continue;
    }
    if (MatchKeyword("value", reader)) {
      if (ReadIsConnection(reader, this, "value")) continue;
      bool list = reader->ConsumeChar('[');
      do {
        if (list && reader->ConsumeChar(']')) break;
        char* before = cursor;
        if (m_nMetadataType == kMetadataSet) {
          ReadMetadataNode(reader, this, this);
        } else if (m_nMetadataType == kMetadataString) {
          SetValueFromString(ReadQuotedString(cursor));
        } else {
          SetValueFromString(ReadName(cursor));
        }
        if (cursor == before) throw CImportError("Unknown parameter in Metadata", 0);
      } while (list && *cursor);
      continue;
    }
    if (reader->m_pDocument && reader->m_pDocument->ReadCommonField(reader, this)) continue;
    throw CImportError("Unknown parameter in Metadata", 0);
  }
  return 1;
}
