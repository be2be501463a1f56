// The standard H-Anim joint and segment names that the character tools and
// the joint and segment pages offer, from the installation's "stf/joints.txt"
// and "stf/segments.txt".
#pragma once

#include "platform/mfc/coblist.h"

class CVrmlDoc;

// The two lists, read on the first call (one trimmed name per non-empty
// line); a missing file leaves its list empty. The installation's files do
// not change while the program runs, so the lists are read once for all
// documents.
void GetHAnimNameLists(CVrmlDoc* document, const CStringList** joints, const CStringList** segments);
