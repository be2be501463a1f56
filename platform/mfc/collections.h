// The collection classes of the MFC-style core: lists, arrays, maps and the
// templates they are made from.
#pragma once

#include "platform/mfc/cmaps.h"
#include "platform/mfc/cobarray.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/templ.h"
