// The bump-map record and its layers: defaults, copies, the layer list and
// the serialized forms that appearances store in world files.
#include "studio/view/bump_map.h"

#include "platform/mfc/carchive.h"
#include "studio/document/world_archive.h"
#include "studio/scene/scene_services.h"

// Keeps a bump map's record and its layers, which live on the heap and are owned through the
// pointers in m_Layers. Copying a record clones its layers one by one, loading replaces them, and
// destruction deletes those left, so two records do not share a layer. The scene side reaches the
// copy constructor through a function pointer installed while this file's statics are initialised.
IMPLEMENT_SERIAL(CBumpMapLayer, CObject, 1)
IMPLEMENT_SERIAL(CBumpMapData, CObject, 1)

namespace {

// The scene model copies an appearance's record through this function.
CObject* CopyBumpMapRecord(const CObject* record) {
  // A null record or an object of another class fails the cast and gives null; otherwise the
  // caller receives a new object to own.
  auto* data = dynamic_cast<const CBumpMapData*>(record);
  return data ? new CBumpMapData(*data) : nullptr;
}

// The comma expression stores the pointer first and then yields true, so the assignment runs as a
// side effect of initialising this constant.
const bool g_bumpMapCopyInstalled = (g_pfnCopyBumpMap = &CopyBumpMapRecord, true);

}  // namespace

CBumpMapData::CBumpMapData(const CBumpMapData& source)
    : CObject(), m_nWidth(source.m_nWidth), m_nHeight(source.m_nHeight), m_strOutputFile(source.m_strOutputFile),
      m_nReserved(source.m_nReserved) {
  (void)g_bumpMapCopyInstalled;
  for (POSITION pos = source.m_Layers.GetHeadPosition(); pos;)
    m_Layers.AddTail(new CBumpMapLayer(*static_cast<const CBumpMapLayer*>(source.m_Layers.GetNext(pos))));
}

CBumpMapData::~CBumpMapData() {
  while (!m_Layers.IsEmpty()) delete m_Layers.RemoveHead();
}

CBumpMapLayer* CBumpMapData::AddLayer() {
  auto* layer = new CBumpMapLayer;
  m_Layers.AddTail(layer);
  return layer;
}

CBumpMapLayer* CBumpMapData::GetLayerAt(int index) {
  if (index < 0) return nullptr;
  POSITION pos = m_Layers.FindIndex(index);
  return pos ? static_cast<CBumpMapLayer*>(m_Layers.GetAt(pos)) : nullptr;
}

bool CBumpMapData::RemoveLayerAt(int index) {
  if (index < 0) return false;
  POSITION pos = m_Layers.FindIndex(index);
  if (!pos) return false;
  // The list holds bare pointers, so the layer has to be deleted separately from its node.
  delete m_Layers.GetAt(pos);
  m_Layers.RemoveAt(pos);
  return true;
}

void CBumpMapData::Serialize(CArchive& ar) {
  std::int32_t reserved = 1;
  Xfer(ar, reserved);
  Xfer(ar, m_nWidth);
  Xfer(ar, m_nHeight);
  Xfer(ar, m_strOutputFile);
  // Each layer joins the list as soon as it is read, so that a failure
  // later leaves nothing without an owner.
  if (ar.IsLoading())
    while (!m_Layers.IsEmpty()) delete m_Layers.RemoveHead();
  SerializeOwnedList(ar, m_Layers, RUNTIME_CLASS(CBumpMapLayer));
}

// The order of these calls is the stored format, for reading and writing alike. Moving, inserting
// or dropping one would misread existing files.
void CBumpMapLayer::Serialize(CArchive& ar) {
  Xfer(ar, m_nMode);
  Xfer(ar, m_strBaseTexture);
  Xfer(ar, m_dGain);
  Xfer(ar, m_dScaleX);
  Xfer(ar, m_dScaleY);
  Xfer(ar, m_dRotation);
  Xfer(ar, m_bRandomGeneration);
  Xfer(ar, m_bRandomRotation);
  Xfer(ar, m_bRandomScale);
  Xfer(ar, m_dRandomScaleMin);
  Xfer(ar, m_dRandomScaleMax);
  Xfer(ar, m_bHorizontalWrap);
  Xfer(ar, m_bVerticalWrap);
  Xfer(ar, m_bAllowOverlap);
  Xfer(ar, m_bUseTextureMask);
  Xfer(ar, m_strTextureMask);
  Xfer(ar, m_nOffsetX);
  Xfer(ar, m_nOffsetY);
  Xfer(ar, m_bHorizontalLimits);
  Xfer(ar, m_bVerticalLimits);
  Xfer(ar, m_nHorizontalMin);
  Xfer(ar, m_nVerticalMin);
  Xfer(ar, m_nHorizontalMax);
  Xfer(ar, m_nVerticalMax);
  Xfer(ar, m_nCopies);
  Xfer(ar, m_bRandomGain);
  Xfer(ar, m_dRandomGainMin);
  Xfer(ar, m_dRandomGainMax);
  Xfer(ar, m_bDarkerIsDeeper);
  Xfer(ar, m_bRandomDarkerIsDeeper);
  Xfer(ar, m_bStretchToFit);
}
