// The clone factory's entry point. Copying each node class belongs to the
// node-copying operations; until they are built, nodes are not copied here and
// callers get null, which every caller treats as "nothing to copy".
#include "studio/scene/node_base.h"

CNode__* CloneNode(CNode__*, CNode__*, int) { return nullptr; }
