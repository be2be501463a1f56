// Dependent files and the media library's URNs (see dependent_files.cpp).
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"

class CNode__;
class CVrmlDoc;

// What Pull Dependent Files copies: media URNs too or not, the sub-folder
// below the document folder (empty: the folder itself), and where problems
// are told.
struct CDependentCopyContext {
  bool copyMedia = false;
  CString subFolder;
  CString* messages = nullptr;
};

// Copies the file of one reference into the document folder (or the
// context's sub-folder) and rewrites the url to the copy; true when it did.
bool CopyDependentFileLocal(CVrmlDoc* document, const CDependentCopyContext& context, CString& url);
// Copies the subtree's relatively referenced files from the source folder
// into the target folder, never replacing a file; nothing when the folders
// are one.
void CopyDependentFiles(CVrmlDoc* document, CNode__* root, const CString& sourceFolder, const CString& targetFolder);
// From the document's folder into the folder of the archive's file.
void CopyDependentFilesForArchive(CVrmlDoc* document, CNode__* root, const CString& archivePath);
// A path in the media textures (kind 0) or sounds folder becomes its URN: 1.
int MediaPathToUrn(CString& path, int kind);
// A media URN becomes a path in the media library's folder: 1.
int MediaUrnToPath(CString& url);

// The choices of the "Copy External Dependencies" dialog.
struct CPullDependentChoice {
  bool copyMedia = false;
  bool useSubFolder = false;
  CString subFolder;
};
// The question that Pull Dependent Files Local asks before it copies; the
// window layer installs the dialog. Without one (no display) the command
// does nothing, as after Cancel.
using PullDependentFilesQuestion = std::function<bool(CPullDependentChoice& choice)>;
PullDependentFilesQuestion& GetPullDependentFilesQuestion();
