// The scene passes of the export that rest on walker operations of the
// document's own passes (animated channels, triggered animations, generic
// nodes by type): the export reaches them only through this file.
#pragma once

#include "platform/mfc/coblist.h"

class CVrmlDoc;

// Appends every generic node of the document's scene with that type name.
void ExportFindGenericNodes(CVrmlDoc* document, const char* typeName, CObList& out);
