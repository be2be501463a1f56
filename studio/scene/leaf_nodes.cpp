// Construction, destruction and the own operations of the shape, lights,
// sound, inline, metadata, fog, navigation info, viewpoint and background.
#include "studio/scene/leaf_nodes.h"

#include "studio/scene/appearance.h"
#include "studio/scene/gl_name_queue.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/scene_services.h"

IMPLEMENT_SERIAL(CShape, CNode__, 1)
IMPLEMENT_SERIAL(CLight, CNode__, 1)
IMPLEMENT_SERIAL(CSound, CNode__, 1)
IMPLEMENT_SERIAL(CInLine, CNode__, 1)
IMPLEMENT_SERIAL(CMetadata, CNode__, 1)
IMPLEMENT_SERIAL(CFog, CNode__, 1)
IMPLEMENT_SERIAL(CNavInfo, CNode__, 1)
IMPLEMENT_SERIAL(CViewPoint, CNode__, 1)
IMPLEMENT_SERIAL(CBackGData, CObject, 1)
IMPLEMENT_SERIAL(CBackG, CNode__, 1)

// ---------------------------------------------------------------- shape

CShape::CShape() { m_nNodeKind = kNodeShape; }

// The shape takes ownership of both nodes, as its destructor deletes them, so neither may be owned
// elsewhere. Either may be null.
CShape::CShape(CNode__* geometry, CAppearance* appearance) : CShape() {
  m_pGeometry = geometry;
  m_pAppearance = appearance;
  if (geometry) geometry->SetParent(this);
  if (appearance) appearance->SetParent(this);
}

CShape::~CShape() {
  // A temporary face set still held (its writing was cut short) is the
  // Shape's; the geometry itself or a referenced one (which has a parent of
  // its own) is not.
  if (m_pExportGeometry && static_cast<CNode__*>(m_pExportGeometry) != m_pGeometry && !m_pExportGeometry->GetParent())
    delete m_pExportGeometry;
  m_pExportGeometry = nullptr;
  // The test above reads the export geometry, which may be this same node, so the geometry must
  // not be deleted before it.
  delete m_pGeometry;
  m_pGeometry = nullptr;
  delete m_pAppearance;
  m_pAppearance = nullptr;
  // Only a positive value is a name to give back; 0 and negative values mean there is nothing to
  // release.
  if (m_nDisplayList > 0) ReleaseDisplayListName(m_nDisplayList);
  m_nDisplayList = -1;
}

// Follows a USE reference one step, and only to a target that is itself an appearance; otherwise
// the shape's own appearance is returned, which may be null.
CAppearance* CShape::GetEffectiveAppearance() {
  CAppearance* appearance = m_pAppearance;
  if (appearance && appearance->m_pUseTarget && appearance->m_pUseTarget->m_nNodeKind == kNodeAppearance)
    appearance = static_cast<CAppearance*>(appearance->m_pUseTarget);
  return appearance;
}

bool CShape::HasTexture() {
  CAppearance* appearance = GetEffectiveAppearance();
  if (!appearance) return false;
  for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
    if (texture->HasSource()) return true;
  }
  return false;
}

// Both conditions must hold for the same texture: one with a source and mode 0 beside one with a
// mode but no source gives false.
bool CShape::HasGeneratedTexCoords() {
  CAppearance* appearance = GetEffectiveAppearance();
  if (!appearance) return false;
  for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
    if (texture->HasSource() && texture->m_nTexGenMode != 0) return true;
  }
  return false;
}

// The first movie in list order is returned, even when several textures are movies.
CImageTexture* CShape::GetMovieTexture() {
  CAppearance* appearance = GetEffectiveAppearance();
  if (!appearance) return nullptr;
  for (POSITION pos = appearance->m_Textures.GetHeadPosition(); pos;) {
    auto* texture = static_cast<CImageTexture*>(appearance->m_Textures.GetNext(pos));
    if (texture && texture->IsMovie()) return texture;
  }
  return nullptr;
}

// Reads the shape's own appearance without following a USE reference, unlike the texture queries
// above.
CMaterial* CShape::GetMaterial() { return m_pAppearance ? m_pAppearance->m_pMaterial : nullptr; }

bool CShape::IsTriggerable() {
  if (!HasMovieTexture()) return false;
  // A shape in a view-dependent layer plays no part in the behaviour.
  CGroup* owner = GetOwnerGroup();
  return !(owner && owner->m_nOwningView != 0);
}

// ---------------------------------------------------------------- light

CLight::CLight() {
  m_nNodeKind = kNodeLight;
  m_nCategory = 2;
}

CLight::~CLight() = default;

// ---------------------------------------------------------------- sound

CSound::CSound() {
  m_nNodeKind = kNodeSound;
  m_nCategory = 2;
  // The clip node is a member of the sound, so the list merely refers to it and must not delete
  // it.
  EmbeddedChildren().AddTail(&m_AudioClipNode);
  m_AudioClipNode.m_nGenericFlags |= 8;
  // A new type name is a change of the embedded node.
  m_AudioClipNode.m_strNodeType = "AudioClip";
  m_AudioClipNode.m_bModified = 1;
  m_AudioClipNode.SetParent(this);
}

CSound::~CSound() {
  // Playback is the simulation's; a destroyed sound is no longer playing.
  m_bPlaying = 0;
  m_PlayState[0] = m_PlayState[1] = 0;
}

// ---------------------------------------------------------------- inline, metadata

CInLine::CInLine() {
  m_nNodeKind = kNodeInline;
  m_nCategory = 2;
}

// Withdraws the resolve queued for this node, so that the queue is not left with a pointer to a
// destroyed node.
CInLine::~CInLine() { DropQueuedProtoResolve(this); }

// The last two ids are out of numeric order, so an id has to be looked up here and cannot be
// computed as 35494 plus the index.
const UINT kMetadataTypeNameIds[5] = {35494, 35495, 35496, 35498, 35497};

CMetadata::CMetadata() {
  m_nNodeKind = kNodeMetadata;
  m_nCategory = 2;
}

// Members are owned. Each is taken off the list and loses its parent before it is deleted, so its
// destructor finds no link back to this half-destroyed node.
CMetadata::~CMetadata() {
  while (!m_Members.IsEmpty()) {
    auto* member = static_cast<CNode__*>(m_Members.RemoveHead());
    member->SetParent(nullptr);
    delete member;
  }
}

// ---------------------------------------------------------------- fog, navigation, viewpoint

CFog::CFog() {
  m_nNodeKind = kNodeFog;
  m_nCategory = 2;
}

CFog::~CFog() = default;

CNavInfo::CNavInfo() {
  m_nNodeKind = kNodeNavInfo;
  m_nCategory = 4;
}

CNavInfo::~CNavInfo() = default;

CViewPoint::CViewPoint() {
  m_nNodeKind = kNodeViewPoint;
  m_nCategory = 2;
}

CViewPoint::~CViewPoint() = default;

// ---------------------------------------------------------------- background

const char* const kBackgroundFaceFieldNames[6] = {"frontUrl", "backUrl", "rightUrl",
                                                  "leftUrl",  "topUrl",  "bottomUrl"};

CBackG::CBackG() { m_nNodeKind = kNodeBackground; }

// Both colour lists own their entries, so an entry removed elsewhere has to be deleted by whoever
// removes it.
CBackG::~CBackG() {
  while (!m_SkyColors.IsEmpty()) delete m_SkyColors.RemoveHead();
  while (!m_GroundColors.IsEmpty()) delete m_GroundColors.RemoveHead();
}

namespace {

// One pass of the sort: moves the first entry that is below its predecessor
// one step towards the head and keeps the selection on its entry. False when
// the list is in order.
bool MoveFirstOutOfOrder(CObList& list, int* selectedIndex) {
  POSITION previousPos = list.GetHeadPosition();
  if (!previousPos) return false;
  auto* previous = static_cast<CBackGData*>(list.GetAt(previousPos));
  POSITION pos = previousPos;
  list.GetNext(pos);
  for (int index = 1; pos; ++index) {
    // GetNext moves pos on, so the position of the current entry is kept for the removal below.
    POSITION currentPos = pos;
    auto* current = static_cast<CBackGData*>(list.GetNext(pos));
    // The comparison is strict, so entries with equal angles keep their order. Treating equal
    // angles as out of order would swap them back and forth and the caller's loop would not end.
    if (current->m_dAngle < previous->m_dAngle) {
      list.RemoveAt(currentPos);
      list.InsertBefore(previousPos, current);
      if (selectedIndex) {
        // The two neighbours have changed places, so a selection on either follows its entry. With
        // angles 0, 1.5, 0.5 the entry at index 2 moves to 1: a selection of 2 becomes 1, and a
        // selection of 1 becomes 2.
        if (*selectedIndex == index)
          --*selectedIndex;
        else if (*selectedIndex == index - 1)
          ++*selectedIndex;
      }
      return true;
    }
    previousPos = currentPos;
    previous = current;
  }
  return false;
}

}  // namespace

// Repeats single swaps until a pass finds none. Angles 3, 2, 1 become 2, 3, 1, then 2, 1, 3, then
// 1, 2, 3, and a fourth pass ends the loop. selectedList is 0 for the sky and 1 for the ground,
// and only that list adjusts the selected index, which may be null. The result tells whether the
// order changed.
bool CBackG::SortColorAngles(int selectedList, int* selectedIndex) {
  bool moved = false;
  CObList* lists[2] = {&m_SkyColors, &m_GroundColors};
  for (int which = 0; which < 2; ++which) {
    int* selection = (selectedIndex && selectedList == which) ? selectedIndex : nullptr;
    while (MoveFirstOutOfOrder(*lists[which], selection)) moved = true;
  }
  return moved;
}

// Detaches the child, whether it is this node's own metadata or a list member, without deleting
// it, so the caller becomes responsible for it. The result is 0 only for a null child.
int CMetadata::RemoveChild(CNode__* child) {
  if (!child) return 0;
  if (m_pMetadata == child) {
    m_pMetadata = nullptr;
  } else if (POSITION pos = m_Members.Find(child)) {
    m_Members.RemoveAt(pos);
  }
  child->SetParent(nullptr);
  return 1;
}
