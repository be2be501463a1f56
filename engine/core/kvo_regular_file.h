// Reading files named by worlds: only regular files are opened, and the test
// never blocks, whatever the name is (a FIFO or a device would hold a load
// for ever). What is not a regular file reads as a missing one.
#pragma once

#include <cstdio>

#include "engine/core/kvo_export.h"

// True when the path names a regular file (links followed); never blocks.
KVO_API bool KvoIsRegularFile(const char* path);
// The file opened for binary reading; null when it is missing, unreadable or
// not a regular file.
KVO_API std::FILE* KvoOpenRegularFile(const char* path);
