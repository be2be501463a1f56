// Copying the files an imported subtree references into the document
// folder. A reference taken from a world never writes outside that folder:
// absolute references, ".." steps and links are skipped.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "studio/document/vrml_doc.h"
#include "studio/scene/node_base.h"
#include "studio/scene/part_items.h"
#include "studio/scene/studio_utils.h"

namespace {

namespace fs = std::filesystem;

// Whether the relative reference stays inside the folder it is joined to.
bool StaysInside(const std::string& reference) {
  // The colon test refuses drive letters and URL schemes alike, so "C:/a.jpg" and "urn:a" both
  // fail here.
  if (reference.empty() || reference[0] == '/' || reference.find(':') != std::string::npos) return false;
  for (const fs::path& part : fs::path(reference)) {
    if (part == "..") return false;
  }
  return true;
}

// Works depth-first through the subtree. The depth limit and the 1000 references per node bound
// the walk if nodes form a loop or GetRefAt keeps answering.
void CollectReferences(CVrmlDoc* document, CNode__* node, CStringList& references, int depth) {
  if (!node || depth > 10000) return;
  for (int i = 0; i < 1000; ++i) {
    CFileRefItem item(document, 0);
    if (!node->GetRefAt(i, &item)) break;
    CString text = item.m_strText;
    text.Replace('\\', '/');
    int hash = text.Find('#');
    if (hash >= 0) text = text.Left(hash);
    // Find keeps each text once, so a texture used by ten nodes is tried once. By now
    // "maps\wood.jpg#a" has become "maps/wood.jpg".
    if (!text.IsEmpty() && !IsAbsolutePath(text) && !references.Find(text)) references.AddTail(text);
  }
  CObList children;
  node->CollectChildren(children, true);
  for (POSITION pos = children.GetHeadPosition(); pos;)
    CollectReferences(document, static_cast<CNode__*>(children.GetNext(pos)), references, depth + 1);
}

}  // namespace

// Returns true only if a new file was written. A missing source, an existing target or a refused
// name gives false, with no message.
bool CVrmlDoc::CopyReferencedFile(const CString& sourceFolder, const CString& documentFolder, const CString& reference) {
  if (sourceFolder.IsEmpty() || documentFolder.IsEmpty()) return false;
  std::string name = reference.GetString();
  if (!StaysInside(name)) return false;
  std::error_code error;
  fs::path target = fs::weakly_canonical(fs::path(documentFolder.GetString()), error);
  if (error) return false;
  fs::path from = fs::path(sourceFolder.GetString()) / name;
  fs::path to = target / name;
  // symlink_status looks at the link itself, so a link to a missing file also counts as existing
  // and stops the copy.
  if (!fs::is_regular_file(from, error) || fs::exists(fs::symlink_status(to, error))) return false;
  // No folder on the way may be a link that leads elsewhere.
  fs::path parent = fs::weakly_canonical(to.parent_path(), error);
  if (error) return false;
  // Whole path parts are compared: the parent /world/maps contains all of /world, while
  // /worlds/maps differs at its first name and is refused.
  auto [end, unused] = std::mismatch(target.begin(), target.end(), parent.begin(), parent.end());
  if (end != target.end()) return false;
  // Folders are made only after the check, so a reference refused above leaves none behind.
  fs::create_directories(to.parent_path(), error);
  if (error) return false;
  return fs::copy_file(from, to, fs::copy_options::skip_existing, error) && !error;
}

void CVrmlDoc::CopyReferencedFiles(CNode__* subtree, const CString& sourceFolder, const CString& documentFolder) {
  if (!subtree || sourceFolder.IsEmpty() || documentFolder.IsEmpty()) return;
  if (sourceFolder.CompareNoCase(documentFolder) == 0) return;
  CStringList references;
  CollectReferences(this, subtree, references, 0);
  for (POSITION pos = references.GetHeadPosition(); pos;) CopyReferencedFile(sourceFolder, documentFolder, references.GetNext(pos));
}
