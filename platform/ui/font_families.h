// Stands in for EnumFontFamiliesEx over all character sets, keeping the
// TrueType (scalable outline) faces of the ANSI character set: the family
// names of the installed outline fonts, each once, in the system's order.
#pragma once

#include "platform/mfc/cobarray.h"

void EnumTrueTypeFamilies(CStringArray& families);
