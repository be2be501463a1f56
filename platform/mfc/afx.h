// The MFC-style core in one include: Win32 value types, CString, CObject and
// run-time classes, exceptions, files, the archive, collections, geometry,
// time, command targets, the document framework, message boxes and string
// tables.
#pragma once

#include "platform/mfc/wintypes.h"

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/cmdids.h"
#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/exception.h"
#include "platform/mfc/framework.h"
#include "platform/mfc/geometry.h"
#include "platform/mfc/msgbox.h"
#include "platform/mfc/strtable.h"
