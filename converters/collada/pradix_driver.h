// The command line of Pradix and its per-file driver.
#pragma once

#include <string>

// Runs Pradix with the given command line; returns the exit code.
int PradixMain(int argc, char** argv);

// The output name that an input converts to when none is given: an http URL
// keeps only its last segment, and the first ".dae" from the second character
// on becomes ".x3d"; a name without one gets ".x3d" appended, so that the
// input is never overwritten.
std::string PradixOutputName(const std::string& input);
