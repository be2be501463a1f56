// KMZ archives (zip files) over minizip: counting and extracting entries.
// Entry names come from outside, so extraction is confined to the target
// folder: absolute names, names with a ".." segment and links are refused
// with a warning, entries lose their own folders, and no existing file is
// overwritten or followed through a link.
#pragma once

#include <string>
#include <vector>

#include "platform/shared/inflate_bounds.h"

// The most an extraction writes, all entries together: the bound the player
// puts on inflating a gzip file (512 MiB), from the header both include.
constexpr unsigned long long kKmzMaxExtractedBytes = zorv_bounds::kMaxInflatedBytes;

// Opens the archive under its name, else under the name followed by ".zip";
// the number of entries, or -1 when neither opens. `opened` gets the name
// that opened.
long KmzCountEntries(const std::string& path, std::string* opened = nullptr);

struct SKmzExtraction {
  bool ok = false;
  std::string message;             // why the extraction failed
  std::vector<std::string> files;  // the files written, in archive order
};

// Extracts every file entry of the archive into `folder` (ending in '/').
// Refused entries and entries whose file exists already are skipped with a
// "Warning: <archive>: ..." line on standard error. An archive whose
// entries hold more than `maxBytes` in all fails ("the archive expands past
// 512 MiB" for the default bound) before more is written; the files it
// wrote are listed either way, for the caller to keep or remove.
SKmzExtraction KmzExtractAll(const std::string& archive, const std::string& folder,
                             unsigned long long maxBytes = kKmzMaxExtractedBytes);

// Why an entry name may not be written, or empty when it may.
std::string KmzRefusedName(const std::string& name);
