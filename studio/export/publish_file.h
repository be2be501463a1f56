// Publishing a scene for the web player: the scrambled ".zv3d" scene, the
// HTML page that embeds the player control with the document's publishing
// options, and the file helpers the publishing commands share.
#pragma once

#include "platform/mfc/cstring.h"

class CPublishOptionsData;

// A name without folder separators that is not "." or "..".
bool IsPlainFileName(const CString& name);

// The page of a published file: the file's folder (with "/") and the
// options' wrapper name as it stands (when it is a plain file name: a
// world's options never place the page elsewhere), or else the file name with its last
// extension replaced by ".html" (appended when the name has no "." past its
// first character). A "." in a folder name does not count.
CString HtmlWrapperPath(const CPublishOptionsData& options, const char* publishedPath);

// The text of the page for a published file name (relative to the page).
CString HtmlWrapperText(const CPublishOptionsData& options, const char* fileName);

// The player control's class identifier and download address that the page
// names: settings "Publish"/"PlayerClassId" and "Publish"/"PlayerCodebase".
CString GetPlayerClassId();
CString GetPlayerCodebase();

// Deletes the file (a read-only one too); unless `noWait`, waits until it is
// gone. False when it could not be deleted or did not go.
bool DeleteFileAndWait(const char* path, bool noWait);
// Tries to open the file every 500 ms until it opens (or, with
// `waitForAbsence`, until it does not): true; false after 30 seconds.
bool WaitForFileState(const char* path, bool waitForAbsence);
// Expands a gzip file into the output path.
bool GunzipFile(const char* gzipPath, const char* outPath);

class CStringList;
class CVrmlDoc;

// The files the scene depends on, in walk order (scene-walk operation 110),
// each once: those given relative to the document go to `relative`, those
// given by an absolute path to `absolute`; web addresses are neither.
void CollectPublishFiles(CVrmlDoc* document, CStringList& relative, CStringList& absolute);
