// The world file of a document: saving, opening with the normalisation of
// the root, merging into an open scene and loading support worlds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/document/world_header.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

namespace {

const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

const char kVersionRefused[] =
    "Sorry, the version of this Zorv Studio file is more recent than your version of Zorv Studio.\n"
    "Please upgrade to the latest version of Zorv Studio.";

const CRuntimeClass* MaterialClass() {
  static const CRuntimeClass* cls = [] {
    const CRuntimeClass* c = CRuntimeClass::FromName("CMaterial");
    return c ? c : RUNTIME_CLASS(CNode__);
  }();
  return cls;
}

void DeleteAll(CObList& list) {
  while (!list.IsEmpty()) delete list.RemoveTail();
}

// Owns what a read produced until the document takes it.
struct ReadResult {
  CObList palette{10};
  CNode__* root = nullptr;
  ~ReadResult() {
    DeleteAll(palette);
    delete root;
  }
};

// Puts a value in place for a scope and the one before back after, also
// when the scope ends by an exception.
template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& place, T value) : m_place(place), m_previous(place) { place = value; }
  ~ScopedValue() { m_place = m_previous; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& m_place;
  T m_previous;
};

// The scene names its materials by position in the file's own palette, not
// in the palette the document has until the file is taken: while the file is
// read, the document's merge list is the file's palette, and the palette by
// position is at hand for the scene's appearances.
void ReadPaletteAndRoot(CArchive& ar, ReadResult& out, CWorldFileState& state) {
  ScopedValue<CObList*> merge(state.m_pMergeMaterials, &out.palette);
  SerializeOwnedList(ar, out.palette, MaterialClass());
  std::vector<CObject*> at;
  at.reserve(static_cast<std::size_t>(out.palette.GetCount()));
  for (POSITION pos = out.palette.GetHeadPosition(); pos;) at.push_back(out.palette.GetNext(pos));
  ScopedValue<const std::vector<CObject*>*> byPosition(state.m_pPaletteAt, &at);
  out.root = ReadOwned<CNode__>(ar);
}

// The position of each material of the palette (the first, for a material
// listed twice) while the scene is written.
std::unordered_map<const CObject*, std::int32_t> PalettePositions(const CObList& palette) {
  std::unordered_map<const CObject*, std::int32_t> positions;
  positions.reserve(static_cast<std::size_t>(palette.GetCount()));
  std::int32_t index = 0;
  for (POSITION pos = palette.GetHeadPosition(); pos; ++index) positions.emplace(palette.GetNext(pos), index);
  return positions;
}

bool IsIdentity(const double* m) {
  double d = 0;
  for (int i = 0; i < 12; ++i) d += (m[i] - kIdentity[i]) * (m[i] - kIdentity[i]);
  return std::sqrt(d) < 1e-7;
}

void Walk(CVrmlDocData* doc, SceneWalkOp op, CNode__* start) {
  CSceneWalker walker(doc, op, 0);
  walker.Walk(start);
}

}  // namespace

CGroup* CVrmlDocData::GetGroundGroup() const {
  if (!m_pRootGroup || !m_pRootGroup->m_pLinkedNode) return nullptr;
  return m_pRootGroup->m_pLinkedNode->AsGroup();
}

std::int32_t CVrmlDocData::NumberSubtree(CNode__* start, std::int32_t first) {
  // The nodes first, then the parts of each node (which the references to
  // an Appearance or a TextureTransform name) and the carriers that a
  // reference names.
  CSceneWalker nodes(this, SceneWalkOp::NumberNodes, 0);
  nodes.m_value = first;
  nodes.Walk(start);
  CSceneWalker parts(this, SceneWalkOp::NumberForDoc, 0);
  parts.m_value = nodes.m_value;
  parts.Walk(start);
  return parts.m_value;
}

void CVrmlDocData::RenumberScene() { m_nNextSerial = NumberSubtree(nullptr, 1); }

namespace {

// A root Transform group whose linked node is a new group named "GROUND".
CGroup* MakeDefaultRoot() {
  auto* root = new CGroup;
  root->m_nSubtype = kGroupTransform;
  auto* ground = new CGroup(kIdentity, nullptr, nullptr);
  ground->m_strDefName = "GROUND";
  root->AddChild(ground);
  root->m_pLinkedNode = ground;
  return root;
}

}  // namespace

void CVrmlDocData::BuildDefaultScene() {
  delete m_pRootGroup;
  m_pRootGroup = MakeDefaultRoot();
  if (m_Materials.IsEmpty()) FillStandardPalette();
  m_pWorkingGroup = GetGroundGroup();
  m_pCurrentMaterial = m_Materials.IsEmpty() ? nullptr : static_cast<CNode__*>(m_Materials.GetHead());
  m_pCurrentNode = nullptr;
  RenumberScene();
}

bool CVrmlDocData::ReportWorldFileException(LPCTSTR pathName, const CException* e, BOOL saving) {
  if (saving || !e || !e->IsKindOf(RUNTIME_CLASS(CArchiveException))) return false;
  CArchiveException named(static_cast<const CArchiveException*>(e)->m_cause, pathName);
  AfxMessageBox(named.GetMessageText(), MB_ICONEXCLAMATION);
  return true;
}

bool CVrmlDocData::ReadWriteHeader(CArchive& ar, bool complete) {
  bool ok = SerializeWorldHeader(ar, *this, complete);
  if (!ok && complete) AfxMessageBox(kVersionRefused);
  return ok;
}

void CVrmlDocData::SerializeWorldFile(CArchive& ar) {
  // The mesh editor's state is asked afresh for every file.
  m_pMeshEditArchive = nullptr;
  if (ar.IsStoring()) {
    CNode__* current = m_pCurrentNode;
    Walk(this, SceneWalkOp::TrimAnimationKeyData, nullptr);
    Walk(this, SceneWalkOp::SaveSerialNumbers, nullptr);
    ReadWriteHeader(ar, true);
    SerializeOwnedList(ar, m_Materials, MaterialClass());
    RenumberScene();
    {
      const auto positions = PalettePositions(m_Materials);
      ScopedValue<const std::unordered_map<const CObject*, std::int32_t>*> scope(m_pPalettePositions, &positions);
      ar.WriteObject(m_pRootGroup);
    }
    Walk(this, SceneWalkOp::RestoreSerialNumbers, nullptr);
    m_pCurrentNode = current;
    return;
  }

  // Every object the file creates must end with an owner; objects left over
  // make the file corrupt. Errors name the file.
  ar.SetOwnershipCheck(TRUE);
  if (ar.m_strFileName.IsEmpty() && ar.GetFile()) ar.m_strFileName = ar.GetFile()->GetFilePath();
  m_pCurrentNode = nullptr;
  if (!ReadWriteHeader(ar, true)) {
    OnWorldRefused();
    return;
  }
  ReadResult read;
  ReadPaletteAndRoot(ar, read, *this);

  // Everything was read: the document takes the palette and the scene.
  DeleteAll(m_Materials);
  while (!read.palette.IsEmpty()) m_Materials.AddTail(read.palette.RemoveHead());
  m_pCurrentMaterial = m_Materials.IsEmpty() ? nullptr : static_cast<CNode__*>(m_Materials.GetHead());
  delete m_pRootGroup;
  m_pRootGroup = nullptr;
  CNode__* root = read.root;
  read.root = nullptr;

  // Files without serial numbers are numbered before references resolve.
  if (m_nFileVersion < 116 && root) {
    CSceneWalker number(this, SceneWalkOp::NumberNodes, 0);
    number.Walk(root);
  }
  if (root) Walk(this, SceneWalkOp::NumbersToPointersAfterLoad, root);

  // The root must be a Transform-like group around a plain ground group with
  // an identity transform; otherwise the root read goes below a new ground.
  CGroup* group = root ? root->AsGroup() : nullptr;
  CNode__* linked = group ? group->m_pLinkedNode : nullptr;
  CGroup* linkedGroup = linked ? linked->AsGroup() : nullptr;
  if (group && linkedGroup && linkedGroup->m_nSubtype == kGroupPlain && IsIdentity(group->m_Matrix)) {
    m_pRootGroup = group;
  } else if (group && linkedGroup && linkedGroup->m_nSubtype == kGroupPlain && linked->m_strDefName == "GROUND") {
    for (int i = 0; i < 3; ++i) {
      group->m_Translation[i] = group->m_Center[i] = 0;
      group->m_Scale[i] = 1;
    }
    const double rotation[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) group->m_Rotation[i] = group->m_ScaleOrientation[i] = rotation[i];
    group->RebuildMatrix();
    m_pRootGroup = group;
  } else {
    m_pRootGroup = MakeDefaultRoot();
    if (root) GetGroundGroup()->AddChild(root);
  }
  RenumberScene();
  m_pWorkingGroup = GetGroundGroup();
  Walk(this, SceneWalkOp::TrimAnimationKeyData, nullptr);
  // The counters start again from the names of the scene just read.
  for (std::int32_t& counter : m_NameCounters) counter = 0;
  Walk(this, SceneWalkOp::UpdateNameCounters, nullptr);
  UpgradeLoadedWorld(m_pRootGroup);
}

CNode__* CVrmlDocData::MergeWorldArchive(CArchive& ar, std::uint32_t flags) {
  m_pCurrentNode = nullptr;
  CNode__* target = (flags & 0x200) ? nullptr : (flags & 0x10) ? GetGroundGroup() : m_pWorkingGroup;
  if (!ReadWriteHeader(ar, false)) return nullptr;
  ReadResult read;
  ReadPaletteAndRoot(ar, read, *this);
  if (!read.root) return nullptr;
  CNode__* root = read.root;
  if (m_nFileVersion < 116) {
    CSceneWalker number(this, SceneWalkOp::NumberNodes, 0);
    number.m_value = m_nNextSerial;
    number.Walk(root);
    m_nNextSerial = number.m_value;
  }
  if (!m_bSuppressReferenceResolution) Walk(this, SceneWalkOp::NumbersToPointersAfterLoad, root);
  read.root = nullptr;
  if (target) {
    if (CGroup* g = target->ResolveLinkedNode()->AsGroup())
      g->AddChild(root);
    else
      root->AttachToParent(target);
  }
  MergeNewMaterials(read.palette, root, &m_Materials, true);
  Walk(this, SceneWalkOp::UpdateNameCounters, root);
  UpgradeLoadedWorld(root);
  return root;
}

CGroup* CVrmlDocData::SetUpUtilityGroup() {
  if (!m_pUtilityGroup) {
    m_pUtilityGroup = new CGroup;
    m_pUtilityGroup->m_nSubtype = kGroupTransform;
    auto* inner = new CGroup;
    inner->m_strDefName = "Utility_Nodes";
    m_pUtilityGroup->AddChild(inner);
    m_pUtilityGroup->m_pLinkedNode = inner;
  }
  return m_pUtilityGroup;
}

CNode__* CVrmlDocData::LoadSupportWorldArchive(CArchive& ar) {
  if (!ReadWriteHeader(ar, false)) return nullptr;
  ReadResult read;
  ReadPaletteAndRoot(ar, read, *this);
  CNode__* root = read.root;
  if (!root) return nullptr;
  if (m_nFileVersion < 116) {
    CSceneWalker number(this, SceneWalkOp::NumberNodes, 0);
    number.Walk(root);
  }
  Walk(this, SceneWalkOp::NumbersToPointersAfterLoad, root);
  if (m_nFileVersion > 115) m_nNextSerial = NumberSubtree(root, m_nNextSerial);
  read.root = nullptr;
  static_cast<CGroup*>(SetUpUtilityGroup()->m_pLinkedNode)->AddChild(root);
  MergeNewMaterials(read.palette, root, &m_UtilityMaterials, false);
  return root;
}

namespace {
// The name a material replaced by the merge is given before it goes.
constexpr const char* kPurgedMaterialName = "__PERGE__";

// Whether the appearance is exported in its multi-texture form: more than one
// layer, or a layer mode, source or function on its texture.
bool IsMultiTextureAppearance(CAppearance* appearance) {
  if (!appearance) return false;
  if (appearance->m_Textures.GetCount() > 1) return true;
  CImageTexture* current = appearance->GetCurrentTexture();
  return current && (current->m_nLayerMode != 0 || current->m_nLayerSource != 0 || current->m_nLayerFunction != 0);
}
}  // namespace

void CVrmlDocData::MergeNewMaterials(CObList& incoming, CNode__* subtreeRoot, CObList* target, bool /*recordUndo*/,
                                     bool mayBeReferenced) {
  if (!target) target = &m_Materials;
  if (!subtreeRoot) subtreeRoot = m_pRootGroup;
  CMapPtrToPtr referenced;
  // Only incoming materials are looked up among the referenced ones.
  if (!incoming.IsEmpty() && mayBeReferenced) {
    CSceneWalker walker(this, SceneWalkOp::MarkReferencedMaterials, 0);
    walker.m_map = &referenced;
    walker.Walk(subtreeRoot);
  }
  // The materials of multi-texture appearances are written white (under
  // their name + "_mut"): read back, a white palette material would take
  // their place and name, so they are not shared by value.
  std::unordered_map<const CNode__*, bool> multiTextured;
  if (!incoming.IsEmpty() && subtreeRoot) {
    CObList shapes;
    CSceneWalker walker(this, SceneWalkOp::CollectShapes, 0);
    walker.m_list = &shapes;
    walker.Walk(subtreeRoot);
    for (POSITION pos = shapes.GetHeadPosition(); pos;) {
      auto* node = static_cast<CNode__*>(shapes.GetNext(pos));
      if (!node->IsKindOf(RUNTIME_CLASS(CShape))) continue;
      CAppearance* appearance = static_cast<CShape*>(node)->m_pAppearance;
      if (appearance && appearance->m_pMaterial && IsMultiTextureAppearance(appearance))
        multiTextured[appearance->m_pMaterial] = true;
    }
  }
  // The palette's candidates (materials without metadata) in list order,
  // indexed by cell: an incoming material is compared only with those of the
  // neighbouring cells and those without a cell, in list order, so the first
  // equal one in the list is found as by a scan of the whole list.
  std::vector<CNode__*> candidates;
  std::vector<std::size_t> uncelled;
  std::map<std::array<std::int64_t, 3>, std::vector<std::size_t>> cells;
  for (POSITION t = target->GetHeadPosition(); t;) {
    auto* candidate = static_cast<CNode__*>(target->GetNext(t));
    if (MaterialHasMetadata(candidate)) continue;
    std::array<std::int64_t, 3> cell{};
    if (GetMaterialCell(candidate, cell.data()))
      cells[cell].push_back(candidates.size());
    else
      uncelled.push_back(candidates.size());
    candidates.push_back(candidate);
  }
  std::vector<std::pair<CNode__*, CNode__*>> replacements;
  std::vector<std::size_t> nearby;
  // Whether each incoming material, in list order, goes after the merge:
  // one replaced, or one already named as the replaced ones are marked.
  // Kept here, the materials need not be visited again to be told apart.
  std::vector<char> dropped;
  dropped.reserve(static_cast<std::size_t>(incoming.GetCount()));
  for (POSITION pos = incoming.GetHeadPosition(); pos;) {
    auto* material = static_cast<CNode__*>(incoming.GetNext(pos));
    CString& name = material->m_strDefName;
    if (name.GetLength() > 4 && std::memcmp(name.GetString() + name.GetLength() - 4, "_mut", 4) == 0)
      name = name.Left(name.GetLength() - 4);
    dropped.push_back(name == kPurgedMaterialName ? 1 : 0);
    void* value = nullptr;
    if (multiTextured.count(material) || MaterialHasMetadata(material) || referenced.Lookup(material, value)) continue;
    std::array<std::int64_t, 3> cell{};
    nearby.clear();
    if (GetMaterialCell(material, cell.data())) {
      nearby = uncelled;
      if (cells.size() < 27) {
        // Fewer cells than neighbours (a small palette): each cell is asked
        // once whether it neighbours; the candidates are sorted below, so
        // the order they are met in does not matter.
        for (const auto& [other, members] : cells) {
          bool neighbour = true;
          for (int i = 0; i < 3 && neighbour; ++i)
            neighbour = other[i] >= cell[i] - 1 && other[i] <= cell[i] + 1;
          if (neighbour) nearby.insert(nearby.end(), members.begin(), members.end());
        }
      } else {
        for (std::int64_t dx = -1; dx <= 1; ++dx)
          for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
              auto found = cells.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
              if (found != cells.end()) nearby.insert(nearby.end(), found->second.begin(), found->second.end());
            }
      }
      std::sort(nearby.begin(), nearby.end());
    } else {
      for (std::size_t i = 0; i < candidates.size(); ++i) nearby.push_back(i);
    }
    for (std::size_t index : nearby) {
      CNode__* candidate = candidates[index];
      if (!MaterialsEqual(candidate, material)) continue;
      replacements.emplace_back(material, candidate);
      dropped.back() = 1;
      break;
    }
  }
  // No replacement's target is another's source: the palette and the
  // incoming materials are apart. The replaced ones are marked for deletion
  // after their replacement.
  ReplaceMaterials(subtreeRoot, replacements);
  for (const auto& pair : replacements) pair.first->m_strDefName = kPurgedMaterialName;
  for (std::size_t index = 0; !incoming.IsEmpty(); ++index) {
    auto* material = static_cast<CNode__*>(incoming.RemoveHead());
    if (dropped[index])
      delete material;
    else
      target->AddTail(material);
  }
}
