// The start and end of the mesh-editing mode on a Shape's geometry: the
// temporary marker group beside the Shape's carrier, the undo bracket of the
// Shape, the mesh processor that holds the mesh while it is edited and the
// mesh editor's tool bar.
#pragma once

#include <cstdint>

class CGeo;
class CGroup;
class CVrmlDoc;

// The DEF name of the marker group and the bit of its CGroup::m_nOptions
// that marks it as temporary.
constexpr const char* kMeshEditMarkerName = "zyxtmpsphere";
constexpr std::uint32_t kGroupTemporaryMarker = 0x80;

// Starts editing the face set or NURBS surface of a Shape inside a
// Transform: 0, with nothing changed, when the geometry has no such Shape
// and Transform or is of another kind; 1 when editing runs (also when it
// already ran). The two options are the editor's and kept for it.
int StartMeshEditing(CGeo* geometry, CVrmlDoc* document, int option1, int option2);
// Ends the edit: the edited mesh goes back into the face set, the processor
// and the marker group go and the Shape's undo bracket closes.
void EndMeshEditing(CGeo* geometry, CVrmlDoc* document);
// The first temporary marker group held by the group, or null.
CGroup* FindMeshEditMarker(CGroup* holder);
