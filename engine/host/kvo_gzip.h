// Gzip steps of world loading: the test for a compressed file, and its
// inflation into the private temporary folder.
#pragma once

#include <string>

#include "engine/core/kvo_export.h"
#include "platform/shared/inflate_bounds.h"

// The most bytes an inflated world may have; a larger one fails.
inline constexpr unsigned long long kKvoMaxInflatedBytes = zorv_bounds::kMaxInflatedBytes;

// True when the text from the path's last '.' is exactly ".gz", else when
// the file's first two bytes are 0x1F 0x8B; false for null or unreadable.
KVO_API bool IsGzipFile(const char* path);

// Inflates the file into the private temporary folder (mode 0600, exclusive
// create) under the file's own name with its last extension replaced by
// ".gunzip" and that extension ("scene.wrl.gz" gives "scene.wrl.gunzip.gz";
// a name without '.' gets ".gunz"); when that name is taken, a unique name
// ending the same way. 0 on success with the new file's path in outName
// (size bytes); 1 on failure, leaving nothing: an empty path, one longer than
// size - 5, a truncated or damaged stream, or more than maxBytes inflated.
KVO_API int InflateGzipFile(const char* path, char* outName, int size,
                            unsigned long long maxBytes = kKvoMaxInflatedBytes);
