// Files around one node subtree: the single-node archive (no world-file
// header, one object) that the undo snapshots use, written to a new file
// made exclusively, and merging a world file or a node file into the scene.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>


#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "platform/mfc/cmdids.h"
#include "studio/document/scene_walker.h"
#include "studio/document/node_places.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/scene_walker.h"
#include "studio/document/world_archive.h"
#include "studio/export/dependent_files.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/group.h"
#include "studio/scene/node_base.h"
#include "studio/scene/numeric.h"

namespace {

// The archive state of one single-node transfer: marker 1, the current
// version, the unlimited write limit; the document's values come back after.
class SingleNodeArchiveState {
 public:
  explicit SingleNodeArchiveState(CVrmlDoc* doc)
      : m_doc(doc), m_marker(doc->m_nFileMarker), m_version(doc->m_nFileVersion), m_limit(doc->m_nWriteVersionLimit) {
    doc->m_nFileMarker = 1;
    doc->m_nFileVersion = kWorldFileVersion;
    doc->m_nWriteVersionLimit = kWriteVersionUnlimited;
  }
  ~SingleNodeArchiveState() {
    m_doc->m_nFileMarker = m_marker;
    m_doc->m_nFileVersion = m_version;
    m_doc->m_nWriteVersionLimit = m_limit;
  }
  SingleNodeArchiveState(const SingleNodeArchiveState&) = delete;
  SingleNodeArchiveState& operator=(const SingleNodeArchiveState&) = delete;

 private:
  CVrmlDoc* m_doc;
  std::int32_t m_marker, m_version, m_limit;
};

// Makes the file, refusing one that exists already (private, mode 0600).
bool CreateExclusive(const char* path) {
  int fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The Site and Segment nodes a merge leaves out (collected in walk order,
// each before what it holds): from the last one back, each node's children
// move into its place and the emptied node goes, so nothing is looked at
// after a node above it went, and the geometry a segment held stays in its
// joint. A carrier Transform of the node keeps the children (and goes when
// nothing is left in it); what a site with a transform of its own held
// keeps its place in the world in a Transform of the site's transform.
void LeaveOutHAnimHelpers(CVrmlDoc* doc, CObList& helpers) {
  std::vector<CNode__*> nodes;
  for (POSITION pos = helpers.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(helpers.GetNext(pos));
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    CGroup* helper = (*it)->AsGroup();
    CNode__* parent = helper ? helper->GetParent() : nullptr;
    if (!parent) continue;
    CGroup* carrier = CarrierOf(helper);
    if (carrier) carrier->m_pLinkedNode = nullptr;
    std::vector<CNode__*> children;
    for (POSITION pos = helper->m_Children.GetHeadPosition(); pos;)
      children.push_back(static_cast<CNode__*>(helper->m_Children.GetNext(pos)));
    CNode__* holder = parent;
    std::int32_t index = PlaceIndexOf(helper);
    double identity[12];
    SetIdentityMatrix(identity);
    const bool placed = !std::equal(identity, identity + 12, helper->m_Matrix,
                                    [](double a, double b) { return std::fabs(a - b) < 1e-9; });
    if (!children.empty() && helper->AsHAnimSite(true) && placed) {
      auto* place = new CGroup;
      place->CopyFrom(helper);
      place->m_strDefName.Empty();
      place->m_nSubtype = kGroupTransform;
      place->RebuildMatrix();
      AttachEntryAt(place, parent, index);
      holder = place;
      index = -1;
    } else if (index >= 0) {
      ++index;  // after the node, which goes
    }
    for (CNode__* child : children) {
      DetachEntry(child);
      AttachEntryAt(child, holder, index);
      if (index >= 0) ++index;
    }
    helper->m_pLinkedNode = nullptr;
    doc->DeleteNode(helper, true, true, 2);
    if (carrier && carrier->m_Children.IsEmpty()) doc->DeleteNode(carrier, true, true, 2);
  }
}

}  // namespace

void CVrmlDoc::FinishWorldMerge(CNode__* root, const char* path, unsigned flags) {
  CNode__* content = root->GetLinkedNode();
  if (content && !(flags & 0x300)) {
    TrimAnimationKeyData();
    if (flags & 0x60) {
      CObList helpers(10);
      CSceneWalker walker(this, SceneWalkOp::RemoveHAnimHelpers, 0);
      walker.m_flags = static_cast<int>(flags);
      walker.m_list = &helpers;
      walker.Walk(root);
      LeaveOutHAnimHelpers(this, helpers);
    }
    SelectNode(content);
    // The merged world's files come along into this document's folder,
    // and the textures load again from there.
    CString source = path;
    const int slash = source.ReverseFind('/');
    source = slash > 0 ? source.Left(slash) : CString(".");
    CopyDependentFiles(this, root, source, GetDocumentFolder());
    ReleaseTextureImages(nullptr);
  }
  MarkViewsForFullRedraw(false);
  FindActiveBackground();
}

bool CVrmlDoc::ArchiveSingleNode(CArchive& ar, CNode__*& node) {
  if (ar.IsStoring() && !node) return false;
  SingleNodeArchiveState state(this);
  if (ar.IsStoring())
    ar.WriteObject(node);
  else
    node = ReadOwned<CNode__>(ar);
  return true;
}

namespace {

// The mesh editor's state through an archive of its own file.
bool TransferMeshProcessor(CVrmlDoc* doc, const char* path, CMeshProcessor* processor, bool storing, int section) {
  if (!path || !*path || !processor) return false;
  if (storing && !CreateExclusive(path)) return false;
  CFile file;
  const UINT mode = storing ? (CFile::modeReadWrite | CFile::shareExclusive) : (CFile::modeRead | CFile::shareDenyWrite);
  if (!file.Open(path, mode)) return false;
  try {
    CArchive ar(&file, storing ? CArchive::store : CArchive::load);
    ar.m_pDocument = doc;
    ar.m_strFileName = path;
    try {
      if (section) processor->SerializeSection(ar, section);
      else processor->Serialize(ar);
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
    file.Close();
    return true;
  } catch (const CException&) {
    file.Abort();
    return false;
  }
}

}  // namespace

bool CVrmlDoc::LoadMeshProcessorFile(const char* path, CMeshProcessor* processor, int section) {
  return TransferMeshProcessor(this, path, processor, false, section);
}

bool CVrmlDoc::SaveMeshProcessorFile(const char* path, CMeshProcessor* processor, int section) {
  return TransferMeshProcessor(this, path, processor, true, section);
}

CNode__* CNode__::FindNodeByHAnimName(const char* name) {
  if (!name) return nullptr;
  CSceneWalker walker(nullptr, SceneWalkOp::FindByHAnimName, 0);
  walker.m_text = name;
  walker.Walk(this);
  return walker.m_found;
}

bool CVrmlDoc::SaveNodeSubtree(const char* path, int* hasOutsideDependencies, CNode__* node, unsigned flags) {
  if (hasOutsideDependencies) *hasOutsideDependencies = 0;
  if (!(flags & 4)) {
    if (!node) node = m_pCurrentNode;
    if (node) node = node->ResolveLinkedNode();
  }
  if (!node || !path || !*path) return false;
  if (!CreateExclusive(path)) return false;
  CFile file;
  if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive)) return false;
  // The subtree is written in the current version whatever the document's.
  SingleNodeArchiveState state(this);
  try {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = this;
    ar.m_strFileName = path;
    try {
      if (flags & 4) {
        ArchiveSingleNode(ar, node);
      } else if (!WriteSubtreeArchive(ar, hasOutsideDependencies, flags, node)) {
        ar.Abort();
        file.Abort();
        ::unlink(path);
        return false;
      }
      ar.Close();
    } catch (...) {
      ar.Abort();
      throw;
    }
    file.Close();
    return true;
  } catch (const CException&) {
    file.Abort();
    return false;
  }
}

CNode__* CVrmlDoc::MergeWorldFile(const char* path, unsigned flags) {
  CFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return nullptr;
  if (file.GetLength() == 0) return nullptr;
  BeginWaitCursor();
  try {
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = this;
    ar.m_strFileName = path;
    ar.SetOwnershipCheck(TRUE);
    CNode__* root = nullptr;
    try {
      if (flags & 4) {
        ArchiveSingleNode(ar, root);
      } else {
        root = MergeWorldArchive(ar, flags);
        // A file that is no world file of this studio (a foreign or
        // damaged header) is a read error like any other.
        if (!root) AfxThrowArchiveException(CArchiveException::badClass, path);
      }
      ar.Close();
    } catch (...) {
      ar.Abort();
      delete root;
      throw;
    }
    file.Close();
    if (root && !(flags & 4)) FinishWorldMerge(root, path, flags);
    EndWaitCursor();
    return root;
  } catch (const CException& e) {
    file.Abort();
    EndWaitCursor();
    ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
}

// The dependency search of the deletion (scene walk 3, the node as the
// walk's excluded node) from the root; what the caller allows does not
// count.
bool CVrmlDoc::HasOtherDependents(CNode__* root, CNode__* node, CObList& allowed) {
  if (!node) return false;
  CObList dependants(10);
  CSceneWalker walker(this, SceneWalkOp::CollectDependants, 0);
  walker.m_exclude = node;
  walker.m_list = &dependants;
  walker.Walk(root);
  for (POSITION pos = dependants.GetHeadPosition(); pos;)
    if (!allowed.Find(dependants.GetNext(pos))) return true;
  return false;
}
