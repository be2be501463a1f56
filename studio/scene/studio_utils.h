// The studio's shared helpers for paths and file names, whole-file gzip
// compression and expansion, zip packages of a file list, text lines, number
// and XML text clean-up, X3D event names, the clipboard and the buttons of
// wizard-mode property sheets. They hold no state.
//
// Paths: '/' is the separator inside the program; '\' and drive letters
// ("C:\dir") are accepted on input and count as separators everywhere unless a
// function says otherwise. No helper changes the letter case of a path (file
// names on Linux are case-sensitive); where paths are compared, they are
// compared without regard to case.
#pragma once

#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"

#include <cstdio>

class CPropertySheet;

// ---------------------------------------------------------------- paths

// The part after the last '/' or '\' (a pointer into the text); the whole text
// when there is none.
const char* GetFileNameOfPath(const char* text);
// True when the path is not empty and holds a colon anywhere (a drive letter,
// "urn:", a URL scheme) or begins with '/' or '\'.
BOOL IsAbsolutePath(const char* path);
// True when the path begins with "urn:" in any letter case.
BOOL IsUrn(const char* path);
// Splits at the last separator: the folder without it and the name after it.
// With no separator, or only one at the start, the folder is empty and the
// name is the whole path.
void SplitPath(const CString& path, CString& folderOut, CString& nameOut);
// Cuts the path to its folder part by the rule of SplitPath.
void RemoveFileName(CString& path);
// Creates base + "/" + every leading folder of the relative path; existing
// folders are fine. A relative path that is absolute or climbs out of base
// with ".." is refused (false) and nothing is created.
BOOL CreatePathFolders(const CString& base, const CString& relativePath);
// Turns '\' into '/', "/./" into "/" and resolves the first "/../" (unless a
// '.' precedes it); true when anything besides the slashes changed. The
// result always uses '/'; backslashes is accepted for the callers' sake and
// changes nothing.
BOOL SimplifyPath(CString& path, BOOL backslashes);
// The path of "to" relative to the folder of the file "from": from
// c:/a/b/doc.zvw to c:/a/c/tex.jpg gives ../c/tex.jpg. Folders are compared
// without regard to case; the result keeps the case of "to".
CString MakeRelativePath(CString from, CString to);
// When the path names no existing file but folder + "/" + path does, the
// path becomes that (not for "urn:" paths).
void ResolveAgainstFolder(CString& path, const CString& folder);
// When the path's last separator is at an index above 3 and its folder does
// not exist, the path becomes its file name alone; separators become '/'.
void LocalizePath(CString& path);
// URL form: '\' becomes '/', ':' becomes '|' except the colon of a scheme
// ending in "tp" ("http:", "ftp:").
void ToUrlSlashes(CString& path);
// Back from the URL form: '|' becomes ':' (the slashes stay '/').
void FromUrlSlashes(CString& path);
// Shortens every path component to the 8-character form ("LongFileName.txt"
// becomes "LongFi~1.txt").
void ShortenPathComponents(const char* in, CString& out, BOOL keepSeparators);

// ---------------------------------------------------------------- files

// Expands a gzip file into outPath in blocks of 16384 bytes; false when either
// file cannot be opened, the compressed data are corrupt or truncated, or the
// output cannot be written.
BOOL ExpandGzipFile(const char* gzipPath, const char* outPath);
// Compresses the input file into a gzip file in blocks of 16384 bytes; false
// when the input cannot be opened or the gzip file cannot be written.
BOOL CompressFileToGzip(const char* inPath, const char* gzipPath, BOOL binary);
// Creates a zip archive holding every file of the list in order, stored
// without compression, each entry named by the path text as given; files that
// cannot be read are skipped. False when the archive cannot be created or
// completed.
BOOL ZipFileList(const char* zipPath, const CStringList& fileList);
// Copies a text file unchanged to the open output file, in pieces of up to
// 499 characters; false when the file cannot be opened.
BOOL AppendTextFile(const char* path, FILE* outFile);
// The support file of that name in the installation's "stf" folder, appended
// to the output (studio/modelling); false, and nothing written, when it
// cannot be read.
BOOL AppendSupportFile(const char* name, FILE* outFile);

// ---------------------------------------------------------------- texts

// The strings of the list joined with "\r\n" (crlf) or "\n".
void JoinLines(const CStringList& list, CString& out, BOOL crlf);
// Empties the list, then adds every line of the text (cut at line feeds and
// trimmed of white space) that is not empty; the text is left empty.
void SplitLines(CString& text, CStringList& list);
// A copy in which every line break (CR, LF or CR LF) becomes "\r\n".
void ConvertLineBreaks(const CString& in, CString& out);
// A copy in which every line break (CR, LF or CR LF) becomes "\n".
void ConvertLineBreaksToLF(const CString& in, CString& out);
// Removes the '0' characters at the end of the text; true when any was removed.
BOOL StripTrailingZeros(CString& text);
// Shortens numbers printed with a fixed number of decimals and separated by
// single blanks: "1.500000 2.000000" becomes "1.5 2", "0.000000 -0.500000"
// becomes "0 -.5".
void TrimNumberText(CString& text);
// A copy with "&", "'", "<" and ">" escaped and "\r\n" turned into "\n";
// double quotes are left alone (attribute values go between single quotes).
CString EscapeXml(const CString& text);
// When c occurs at an index i >= 1: before = the first i characters, after =
// the rest behind c, true; otherwise before = the text, after = empty, false.
BOOL SplitAtChar(char c, const CString& text, CString& beforeOut, CString& afterOut);
// Puts the text on the system clipboard as plain text; false only when the
// memory cannot be had. Defined by the window layer.
BOOL CopyTextToClipboard(const char* text);
// Adds the object to the end of the list unless it is in it; returns its
// position.
POSITION AddToListOnce(CObList& list, CObject* object);

// ---------------------------------------------------------------- event names

// The X3D events of an inputOutput field are the field's name, "set_" + name
// and name + "_changed". All comparisons are exact and case-sensitive.
//
// a equals b, or (mode 0 or 2) one is the other + "_changed", or (mode 1 or
// 2) one is "set_" + the other.
BOOL EventNameMatches(const char* a, const char* b, int mode);
// event is field, field + "_changed" or "set_" + field.
BOOL IsEventOfField(const char* event, const char* field);
// a equals b; unless exactOnly, also b = "set_" + a or a + "_changed", or a =
// "set_" + b or b + "_changed".
BOOL EventNamesRelated(const char* a, const char* b, BOOL exactOnly);
// For an "inputOutput" field and direction 0 (leaving the node) appends
// "_changed", for direction 1 (entering) prefixes "set_", unless already
// there; true when the name changed.
BOOL AddEventAffix(CString& name, int direction, const char* accessTypeName);

// ---------------------------------------------------------------- property sheets

// Shows Finish on the last page and Next on the others (enabled), enables
// Back except on the first page and shows Apply. Defined by the window layer.
void ShowWizardButtons(BOOL isFirst, BOOL isLast, CPropertySheet* sheet);
