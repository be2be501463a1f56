// Dropping an image or movie file onto a view: the shape under the drop
// point gets the file as its texture.
#pragma once

#include "platform/mfc/cstring.h"

class CVrmlDoc;

// Picks the node under the screen point in the document's active view and
// makes it current; when it is a Shape with an appearance, the appearance's
// current texture takes the file as its image (movie 0) or movie (movie 1)
// and the views and the property sheet show it. False when no shape with an
// appearance was hit.
bool DropTextureFile(CVrmlDoc* doc, const CString& path, int screenX, int screenY, int movie);
