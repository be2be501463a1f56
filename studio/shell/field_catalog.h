// The node and field catalogue's own types: the map from an X3D node name to
// the list of its field names (CStringList values, owned by the map).
#pragma once

#include "platform/mfc/cmaps.h"
#include "platform/mfc/coblist.h"

class CNodeFieldMap : public CMapStringToOb {
 public:
  CNodeFieldMap() = default;
  CNodeFieldMap(const CNodeFieldMap&) = delete;
  CNodeFieldMap& operator=(const CNodeFieldMap&) = delete;
  ~CNodeFieldMap() override { DeleteLists(); }
  // The field list of the node, or null when the node has none.
  CStringList* FindList(LPCTSTR lpszNode) const;
  // The field list of the node, made empty when missing.
  CStringList* GetOrAddList(LPCTSTR lpszNode);
  void DeleteLists();
};

// Access codes of the catalogue's type entries ("type:code").
enum FieldAccessCode { kFieldAccessNone = 0, kFieldAccessIn = 1, kFieldAccessOut = 2, kFieldAccessInOut = 3 };
// IN_OUT 3, IN 1, OUT 2, NONE 0; any other text 3.
int FieldAccessCodeFromText(LPCTSTR lpszAccess);
