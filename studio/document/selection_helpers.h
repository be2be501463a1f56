// Small helpers of the selection and clipboard commands: pointer-list
// positions, the ancestor test, transform records and path texts.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"

class CKeyData;
class CNode__;

// Appends the value at the tail unless it is null or already there.
void PtrListAddOnce(CPtrList& list, void* value);
// The zero-based position of the node; -1 for a null node or when absent.
int NodeListIndexOf(CObList& list, const CNode__* node);
// The zero-based position of the entry; -1 when absent.
int KeyStateListIndexOf(CObList& list, const CObject* entry);
// Whether the ancestor is the node or one of its parents.
bool IsNodeAtOrBelow(const CNode__* node, const CNode__* ancestor);
// The transform record of an animation key: translation, center (zero),
// scale, rotation.
void MakeTransformRecord(CKeyData* key, double* record);
// Kind 1: the text as an integer ("%d"); kind 2: as a double rounded for
// display ("%f"); both without trailing zeros. Other kinds keep the text.
CString NormalizeNumberText(int kind, const char* text);
// The part after the last '\' or '/' found past the first character; the
// whole text when there is none.
CString FileNameFromPathString(const char* path);
