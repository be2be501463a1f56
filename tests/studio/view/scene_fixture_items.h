// Builds a scene from fixture items through the scene model: colour and
// transparency set the material of the shapes after them; box, sphere, cone,
// cylinder and quad each add a Shape in its own carrier under "GROUND"; sky
// adds a Background with two sky colours.
#pragma once

#include <string>
#include <vector>

class CVrmlDoc;

// False (with the reason) for an item it cannot read.
bool AddFixtureItems(CVrmlDoc* document, const std::vector<std::string>& items, std::string* error);
