// File and input helpers that both converter drivers use: input sizes, file
// identity, web addresses and the one error line format.
#pragma once

#include <string>

// The size of a regular file; 0 for anything else (URLs included).
long long ConvInputSize(const std::string& path);
bool ConvIsRegularFile(const std::string& path);
// True when both names reach the same file (same device and inode).
bool ConvSameFile(const std::string& a, const std::string& b);
bool ConvIsWebUrl(const std::string& path);
// The output name of an input: an http URL keeps only its last segment, and
// the first `extension` from the second character on becomes ".x3d"; a name
// without one gets ".x3d" appended, so that the input is never overwritten.
// With ignoreCase the extension matches in any letter case (an extension
// is only ASCII letters and a dot).
std::string ConvOutputName(const std::string& input, const char* extension, bool ignoreCase = false);
// Whether the text holds the ASCII word in any letter case.
bool ConvContainsNoCase(const std::string& text, const char* word);
// Prints "Error: <file>:<line>: <message>" (without the line when it is 0)
// on standard error, after flushing what standard output holds.
void ConvReportError(const std::string& file, int line, const std::string& message);
// Prints "Warning: <file>: <message>" on standard error, likewise.
void ConvReportWarning(const std::string& file, const std::string& message);
