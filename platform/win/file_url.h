// The local path of a file: URL; stands in for the shell's PathCreateFromUrl.
//
// One rule for every reader of this system (the SAX reader's parseURL, the
// engine's url object and file manager):
// - "file:///path", "file://localhost/path" (any case) and "file:/path" name
//   /path; "file:rel" names rel; "file://C:/x" and "file://C|/x" keep their
//   drive ("C:/x", "C|/x").
// - Any other host ("file://host/path") names a file of another machine,
//   which this system does not read: no path.
// - Percent escapes are decoded; an escaped NUL gives no path. The path ends
//   at '?' or '#'; backslashes become '/'.
// - A URL of another scheme ("http://...", any scheme of two or more
//   characters followed by "://") gives no path. Anything else, a single
//   letter before ':' (a drive) included, is a path already and is returned
//   as it stands.
#pragma once

#include <string>

// True with the path in *path, or false when the URL names no local file.
bool FileUrlToPath(const char* url, std::string* path);

// True when the text begins with "file:" (any case).
bool IsFileUrl(const char* url);
