// The path rules of the file commands: the forced world-file extension and
// the extension of each export file type.
#pragma once

#include "platform/mfc/cstring.h"

// Gives the path the extension (without dot): false when it already ends in
// "." + ext exactly (the test is case-sensitive, so "up.ZVW" becomes
// "up.zvw"); otherwise the text after the last "." of the file name (when
// that dot is not its first character) is replaced, or "." + ext appended.
bool ForceExtension(CString& path, const char* ext);
// ".x3dv" for 1 (X3D classic), ".wrl" for 2 (VRML97), ".x3d" otherwise.
const char* GetFileTypeExtension(int fileType);
// The default file type that an export path chooses: 2 for a name ending
// in "wrl", 1 for "x3dv" (any case), 0 otherwise.
int FileTypeOfExportPath(const CString& path);
