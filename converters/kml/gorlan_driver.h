// The command line of Gorlan and its per-file driver.
#pragma once

#include <string>

// Runs Gorlan with the given command line; returns the exit code.
int GorlanMain(int argc, char** argv);

// The output name of an input: an http URL keeps only its last segment, and
// the first ".kmz" (for an archive) or ".kml" (otherwise), in any letter
// case, from the second character on becomes ".x3d"; a name without one gets ".x3d" appended, so
// that the input is never overwritten.
std::string GorlanOutputName(const std::string& input, bool archive);

// Compresses the file with gzip under its own name, through a new temporary
// file in the same folder; empty on success, else why it failed (the plain
// file is then left as it was).
std::string GorlanGzipInPlace(const std::string& file);
