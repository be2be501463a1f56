// Dependent files of an export and of the document: the names the export
// gives files outside the document folder, their copies into the export
// folder, the media library's URNs, relative paths, and Pull Dependent
// Files. A name taken from a scene never writes outside the folder it is
// copied into: absolute names, ".." steps and links are refused.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/scene/studio_utils.h"
#include "platform/mfc/msgbox.h"
#include "studio/shell/studio_app.h"

namespace {

namespace fs = std::filesystem;

// The length test comes first so that a text shorter than the head never matches. An empty head
// matches every text, so callers must rule it out themselves where that matters.
bool StartsNoCase(const CString& text, const CString& head) {
  return text.GetLength() >= head.GetLength() && text.Left(head.GetLength()).CompareNoCase(head) == 0;
}

// Whether a relative name stays inside the folder it is joined to.
bool IsConfinedName(const CString& name) {
  std::string text = name.GetString();
  if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos) return false;
  // Where the platform treats a backslash as an ordinary character, "..\a.jpg" would be one path
  // part and pass the test below. As "../a.jpg" it splits, and the ".." is found.
  for (char& c : text)
    if (c == '\\') c = '/';
  for (const fs::path& part : fs::path(text))
    if (part == "..") return false;
  return true;
}

// Whether the target lies inside the folder with no link on the way (the
// target itself may not be a link either).
bool TargetInside(const fs::path& folder, const fs::path& target) {
  std::error_code error;
  fs::path root = fs::weakly_canonical(folder, error);
  if (error) return false;
  // The parent comparison below says nothing about the last name, so the target itself is tested
  // here. A link there would send the copy to wherever it points.
  if (fs::is_symlink(fs::symlink_status(target, error))) return false;
  fs::path parent = fs::weakly_canonical(target.parent_path(), error);
  if (error) return false;
  // Both paths have their links resolved, and every part of the root must open the parent. With
  // root /w, the parent /w/tex passes, while /w2/tex differs at the first name, though its text
  // also starts with /w.
  auto [end, unused] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
  return end == root.end();
}

// equivalent compares the files on disk rather than their names, so two spellings or a link to one
// file count as the same. It needs existing files, hence the tests before it; a missing file gives
// false.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error);
}

// The number goes before the last extension: "wood.jpg" with 2 gives "wood_2.jpg". A name with no
// dot, or only a leading one, gets it at the end, as ".cfg" gives ".cfg_2".
CString WithNumber(const CString& name, int number) {
  int dot = name.ReverseFind('.');
  CString numbered;
  if (dot > 0)
    numbered.Format("%s_%d%s", name.Left(dot).GetString(), number, name.Mid(dot).GetString());
  else
    numbered.Format("%s_%d", name.GetString(), number);
  return numbered;
}

}  // namespace

// ---------------------------------------------------------------- the export's lists

CString CSceneWriter::ClaimDependentName(const CString& source) {
  CString name = GetFileNameOfPath(source);
  NormalizeUrlSlashes(name);
  if (name.IsEmpty()) return name;
  CString claimed;
  // Takes the first name that is free or already belongs to this source. If a/wood.jpg and
  // b/wood.jpg are claimed in turn, they get "wood.jpg" and "wood_2.jpg"; asking again for
  // b/wood.jpg passes over the first and returns "wood_2.jpg".
  for (int number = 1;; ++number) {
    CString candidate = number == 1 ? name : WithNumber(name, number);
    if (!m_DependentNames.Lookup(candidate, claimed)) {
      m_DependentNames.SetAt(candidate, source);
      return candidate;
    }
    if (claimed == source) return candidate;
  }
}

void CSceneWriter::ProcessDependentFiles() {
  std::error_code error;
  for (POSITION pos = m_DependentFiles.GetHeadPosition(); pos;) {
    CString entry = m_DependentFiles.GetNext(pos);
    CString source = entry;
    if (IsUrn(source)) MediaUrnToPath(source);
    // The claim uses the entry as listed, not the path a URN resolves to. Names are tied to the
    // source's text, so another text for the same file would get another number.
    CString name = ClaimDependentName(entry);
    if (name.IsEmpty() || name == "." || name == "..") continue;
    // The name is listed even without an export folder. CopyFilesToFolder finds it in
    // m_DependentNames and leaves it out, because its source isn't relative to the source folder.
    AddCopyFile(name);
    if (m_strExportFolder.IsEmpty()) continue;
    CString sourcePath = source;
    sourcePath.Replace('\\', '/');
    fs::path from(sourcePath.GetString());
    fs::path to = fs::path(m_strExportFolder.GetString()) / name.GetString();
    if (!fs::is_regular_file(from, error)) continue;  // a missing source stays as it is
    // This must come before the copy, which would otherwise overwrite a file with itself.
    if (SameFile(from, to)) continue;
    // A copy at least as new as its source is kept, so a repeated export rewrites only files that
    // changed since.
    if (fs::exists(to, error) && fs::last_write_time(to, error) >= fs::last_write_time(from, error)) continue;
    if (!TargetInside(m_strExportFolder.GetString(), to)) {
      ++m_nWarningCount;
      m_strMessages += "Warning: " + name + " was not copied: its place is a link\r\n\r\n";
      continue;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
      ++m_nWarningCount;
      m_strMessages += "Warning: Could not copy " + source + " to " + CString(to.string().c_str()) + "\r\n\r\n";
    }
  }
}

void CSceneWriter::CopyFilesToFolder(const char* folder) {
  if (!folder || !*folder || m_strSourceFolder.IsEmpty()) return;
  std::error_code error;
  const fs::path target(folder), source(m_strSourceFolder.GetString());
  // With one folder for both source and target, the files are already in place.
  if (SameFile(target, source)) return;
  CString dependent;
  for (POSITION pos = m_CopyFiles.GetHeadPosition(); pos;) {
    // The lookup needs the name as it was claimed, so it comes before the slashes and the '#' part
    // are changed.
    CString name = m_CopyFiles.GetNext(pos);
    // Dependent files were copied from their own place already.
    if (m_DependentNames.Lookup(name, dependent)) continue;
    name.Replace('\\', '/');
    int hash = name.Find('#');
    if (hash >= 0) name = name.Left(hash);
    if (name.IsEmpty()) continue;
    if (!IsConfinedName(name)) {
      ++m_nWarningCount;
      m_strMessages += "Warning: " + name + " was not copied: it names a place outside the folder\r\n\r\n";
      continue;
    }
    fs::path from = source / name.GetString();
    fs::path to = target / name.GetString();
    if (!fs::is_regular_file(from, error)) continue;
    if (SameFile(from, to)) continue;
    fs::create_directories(to.parent_path(), error);
    if (!TargetInside(target, to)) {
      ++m_nWarningCount;
      m_strMessages += "Warning: " + name + " was not copied: its place is a link\r\n\r\n";
      continue;
    }
    error.clear();
    // A failure to create the folders isn't reported above; the copy then fails too and gives the
    // warning.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error) {
      ++m_nWarningCount;
      m_strMessages += "Warning: Could not copy " + name + " to " + CString(folder) + "\r\n\r\n";
    }
  }
}

// ---------------------------------------------------------------- media library

int MediaPathToUrn(CString& path, int kind) {
  CStudioApp* app = CStudioApp::Get();
  if (!app) return 0;
  CString prefix = kind == 0 ? app->m_mediaTexturesFolder : app->m_mediaSoundsFolder;
  if (prefix.IsEmpty()) return 0;
  CString normal = path;
  normal.Replace('\\', '/');
  // Only the path's slashes were turned, so the folder setting must itself use '/' to match. On
  // any return of 0 the path is left unchanged.
  if (!StartsNoCase(normal, prefix)) return 0;
  CString head = kind == 0 ? app->m_texturesUrn : app->m_soundsUrn;
  // A URN in a node is written with '/'.
  head.Replace('\\', '/');
  // Nothing is put between the two parts, so the folder and the URN head must both end with a
  // separator, or both without one.
  path = head + normal.Mid(prefix.GetLength());
  return 1;
}

int MediaUrnToPath(CString& url) {
  CStudioApp* app = CStudioApp::Get();
  if (!app || app->m_mediaTexturesFolder.IsEmpty() || !IsUrn(url)) return 0;
  static const CString kMedia = "urn:web3d:media:";
  // The media prefix has 16 characters and "Sounds" 6, so with a separator that makes 23. A longer
  // text has at least one character of file name; anything else is looked up as a texture.
  bool sounds = url.GetLength() > 23 && StartsNoCase(url.Mid(kMedia.GetLength()), "Sounds");
  CString folder = sounds ? app->m_mediaSoundsFolder : app->m_mediaTexturesFolder;
  CString head = sounds ? app->m_soundsUrn : app->m_texturesUrn;
  if (folder.IsEmpty() || head.IsEmpty()) return 0;
  // The head is compared without its last character, so "\" and "/" after
  // it both match.
  CString stem = head.Left(head.GetLength() - 1);
  // The URL must be longer than the stem, or reading the separator on the next line would go past
  // its last character.
  if (!StartsNoCase(url, stem) || url.GetLength() <= stem.GetLength()) return 0;
  char separator = url[stem.GetLength()];
  if (separator != '/' && separator != '\\') return 0;
  CString rest = url.Mid(stem.GetLength() + 1);
  rest.Replace('\\', '/');
  if (folder.Right(1) != "/") folder += "/";
  url = folder + rest;
  return 1;
}

// ---------------------------------------------------------------- document paths

int CVrmlDoc::MakeRelativePath(CString& path) {
  if (path.GetLength() < 3) return 0;
  // The work is done on a copy, so the caller's path changes only when 1 is returned.
  CString normal = path;
  SimplifyPath(normal, TRUE);
  // Drive-letter paths of Windows worlds and absolute POSIX paths.
  bool drive = normal.GetLength() >= 2 && normal[1] == ':';
  if (!drive && normal[0] != '/') return 0;
  CString folder = GetDocumentFolder();
  SimplifyPath(folder, TRUE);
  while (folder.GetLength() > 1 && folder.Right(1) == "/") folder.Truncate(folder.GetLength() - 1);
  // The extra 1 is for the slash: with the folder "/w", "/w/" has 3 characters and is refused,
  // while "/w/a" has 4 and gives "a".
  if (folder.IsEmpty() || normal.GetLength() <= folder.GetLength() + 1) return 0;
  // Without the slash test, "/world2/a.jpg" would count as lying inside "/world".
  if (!StartsNoCase(normal, folder) || normal[folder.GetLength()] != '/') return 0;
  path = normal.Mid(folder.GetLength() + 1);
  return 1;
}

// Without a URL the result is a folder with a file pattern, otherwise the resolved file. A URN is
// resolved even when the media library is asked for.
CString& CVrmlDoc::GetTextureBrowsePath(CString& out, bool mediaLibrary, const char* url, bool movie) {
  CString current = url ? url : "";
  CStudioApp* app = CStudioApp::Get();
  if (mediaLibrary && !IsUrn(current) && app) {
    out = app->m_mediaTexturesFolder + (movie ? "*.avi" : "*.jpg");
  } else if (!current.IsEmpty()) {
    out = ResolveUrl(this, current);
  } else {
    out = GetDocumentFolder() + (movie ? "/*.avi;*.wmv" : "/*.jpg");
  }
  SimplifyPath(out, TRUE);
  return out;
}

// ---------------------------------------------------------------- copies of the document's files

bool CopyDependentFileLocal(CVrmlDoc* document, const CDependentCopyContext& context, CString& url) {
  if (!document || url.IsEmpty()) return false;
  CString normal = url;
  normal.Replace('\\', '/');
  int hash = normal.Find('#');
  // The part from '#' on is no part of the file name. It is set aside for the disk work and put
  // back at the end.
  CString anchor;
  if (hash >= 0) {
    anchor = normal.Mid(hash);
    normal = normal.Left(hash);
  }
  CString name = GetFileNameOfPath(normal);
  if (name.IsEmpty() || name == "." || name == "..") return false;
  bool urn = IsUrn(normal);
  // An absolute source may lie anywhere, because only its file name goes into the target. A
  // relative one must stay below the document folder.
  if (!IsAbsolutePath(normal) && !IsConfinedName(normal)) return false;
  if (normal.Left(4).CompareNoCase("http") == 0) return false;
  if (urn && !context.copyMedia) return false;
  // The source's own folders are dropped: "maps/wood.jpg" with the sub-folder "tex" becomes
  // "tex/wood.jpg".
  CString target = context.subFolder.IsEmpty() ? name : context.subFolder + "/" + name;
  CString folder = document->GetDocumentFolder();
  if (folder.IsEmpty()) return false;
  CString source = normal;
  if (urn && !MediaUrnToPath(source)) return false;
  if (!urn) source = CVrmlDoc::ResolveUrl(document, normal);
  CString absoluteTarget = folder + "/" + target;
  CString a = source, b = absoluteTarget;
  SimplifyPath(a, TRUE);
  SimplifyPath(b, TRUE);
  // A file already in its place returns false, and its url stays as it is.
  if (a.CompareNoCase(b) == 0) return false;
  std::error_code error;
  fs::path from(source.GetString()), to(absoluteTarget.GetString());
  if (!fs::is_regular_file(from, error) || SameFile(from, to)) return false;
  if (!TargetInside(folder.GetString(), to)) {
    if (context.messages) *context.messages += "Warning: " + target + " was not copied: its place is a link\r\n";
    return false;
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) {
    if (context.messages) *context.messages += "Warning: Could not copy " + source + " to " + absoluteTarget + "\r\n";
    return false;
  }
  // The url changes only after the copy succeeded, so a failed copy leaves the node pointing to
  // its old file.
  url = target + anchor;
  return true;
}

namespace {

// Every file reference of the subtree, through the nodes' reference lists.
void ForEachReference(CVrmlDoc* document, CNode__* node, int depth, const std::function<void(CNode__*, int, CString&)>& visit) {
  if (!node || depth > 10000) return;
  for (int i = 0; i < 1000; ++i) {
    CFileRefItem item(document, 0);
    if (!node->GetRefAt(i, &item)) break;
    CString text = item.m_strText;
    CString before = text;
    visit(node, i, text);
    // Only a changed text is written back and marks its node as modified, so a visitor that leaves
    // the url alone has no effect on the scene.
    if (text != before) {
      // With kWriteBack, the same GetRefAt call stores the item's text at that index instead of
      // reading it.
      CFileRefItem write(document, CFileRefItem::kWriteBack);
      write.m_strText = text;
      node->GetRefAt(i, &write);
      node->SetModified(1);
    }
  }
  CObList children;
  node->CollectChildren(children, true);
  for (POSITION pos = children.GetHeadPosition(); pos;)
    ForEachReference(document, static_cast<CNode__*>(children.GetNext(pos)), depth + 1, visit);
}

}  // namespace

// Returns the one shared object by reference, so that a caller can set the question. While it
// tests false, OnPullDependentFiles does nothing.
PullDependentFilesQuestion& GetPullDependentFilesQuestion() {
  static PullDependentFilesQuestion question;
  return question;
}

void CVrmlDoc::OnPullDependentFiles() {
  CPullDependentChoice choice;
  PullDependentFilesQuestion& ask = GetPullDependentFilesQuestion();
  if (!ask || !ask(choice)) return;
  // The current node's property pages must not hold urls that the copy
  // rewrites: the node is cleared during the copy and made current again.
  CNode__* current = m_pCurrentNode;
  SetCurrentNode(nullptr);
  PullDependentFilesLocal(m_pRootGroup, choice.copyMedia, choice.useSubFolder, choice.subFolder);
  if (current) SetCurrentNode(current);
}

void CVrmlDoc::PullDependentFilesLocal(CNode__* root, bool copyMedia, bool useSubFolder, const char* subFolderName) {
  if (!root) return;
  // Without a document folder (an untitled world and no working folder)
  // there is nowhere to copy to: the folders would be made in the process's
  // current folder.
  if (GetDocumentFolder().IsEmpty()) {
    AfxMessageBox("Sorry, the world must be saved first: its folder receives the copies");
    return;
  }
  // 1. References inside the document folder become relative.
  ForEachReference(this, root, 0, [this](CNode__*, int, CString& url) {
    // URNs are left alone here; the copy step resolves them, and only if copyMedia is set.
    if (!IsUrn(url)) MakeRelativePath(url);
  });
  // 2. The sub-folder.
  CString sub = useSubFolder && subFolderName ? subFolderName : "";
  sub.Replace('\\', '/');
  sub.Trim();
  while (!sub.IsEmpty() && sub[0] == '/') sub = sub.Mid(1);
  while (!sub.IsEmpty() && sub.Right(1) == "/") sub.Truncate(sub.GetLength() - 1);
  CString messages;
  if (!sub.IsEmpty()) {
    // The slashes at both ends are gone by now, so "/tex/" arrives as "tex" and passes, while
    // "../tex" is refused.
    if (!IsConfinedName(sub)) {
      AfxMessageBox("Warning: " + sub + " is not a folder below the document's folder");
      return;
    }
    // 3. Its folders below the document folder.
    std::error_code error;
    // The error isn't tested: if the folder can't be made, a copy into it fails and adds its own
    // warning.
    fs::create_directories(fs::path(GetDocumentFolder().GetString()) / sub.GetString(), error);
  }
  // 4. Copy and rewrite.
  CDependentCopyContext context{copyMedia, sub, &messages};
  // The result isn't needed, as ForEachReference sees from the changed text whether to write the
  // url back. Warnings collect in messages and appear in one box.
  ForEachReference(this, root, 0, [&](CNode__*, int, CString& url) { CopyDependentFileLocal(this, context, url); });
  if (!messages.IsEmpty()) AfxMessageBox(messages);
  SetModifiedFlag(TRUE);
}

void CopyDependentFiles(CVrmlDoc* document, CNode__* root, const CString& sourceFolder, const CString& targetFolder) {
  CString from = sourceFolder, to = targetFolder;
  from.Trim();
  to.Trim();
  from.Replace('\\', '/');
  to.Replace('\\', '/');
  // An empty target passes this test, but CopyReferencedFiles returns on it without copying.
  if (!root || !document || from.IsEmpty() || from.CompareNoCase(to) == 0) return;
  // The document's copy of imported references: confined, never replacing.
  document->CopyReferencedFiles(root, from, to);
}

void CopyDependentFilesForArchive(CVrmlDoc* document, CNode__* root, const CString& archivePath) {
  if (!document) return;
  CString folder, name;
  SplitPath(archivePath, folder, name);
  // The copy goes outwards here, from the document's folder to the archive's. An archive in the
  // document's own folder therefore needs no copy.
  CopyDependentFiles(document, root, document->GetDocumentFolder(), folder);
}
