// Builds a scene from fixture items through the scene model: colour and
// transparency set the material of the shapes after them; box, sphere, cone,
// cylinder, quad, icosa (the icosahedron of circumradius R) and cube (six
// quadrilaterals of side S) each add a Shape in its own carrier under
// "GROUND"; subdivide=L[,W] gives the face sets after it level L and weight
// W; convert and explode convert the last Shape to a face set or explode it
// into faces, as the commands do; sky adds a Background with two sky colours.
#pragma once

#include <string>
#include <vector>

class CVrmlDoc;

// False (with the reason) for an item it cannot read.
bool AddFixtureItems(CVrmlDoc* document, const std::vector<std::string>& items, std::string* error);
