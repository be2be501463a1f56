// Writes a loaded scene in the classic encoding: node types (Scripts and
// ShaderPrograms by those names, with their declarations), DEF and USE,
// field values, routes; PROTO instances as their expanded bodies. The text
// loads again.
//
// Values are read through the nodes' getters, so only inputOutput fields
// (and the declared fields of Scripts and ShaderPrograms) are written;
// initializeOnly fields have no getter and are left at their defaults.
// Values equal to a fresh node's are not written.
#pragma once

#include <string>
#include <vector>

class CKvoScene;

std::string DumpScene(CKvoScene* scene);
// The node type names the engine can make, in the class table's order.
std::vector<std::string> BuiltTypes();
