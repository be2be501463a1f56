// World-file records of the grouping node and of the four H-Anim classes.
#include <vector>

#include "studio/document/world_archive.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"

namespace {

// A record held by a group in place (no object tag), made by class name on
// reading: the cross-section and text-wizard records. A file naming a record
// that this build cannot make is refused rather than misread.
void SerializeInPlaceRecord(CArchive& ar, CObject*& record, const char* className) {
  // When storing, the record must exist; the callers make sure of it by coming here only when the
  // flag they wrote or read is not 0.
  if (ar.IsStoring()) {
    record->Serialize(ar);
    return;
  }
  // Reading replaces any earlier record with a fresh one, so none of the old contents mix with
  // what the file holds.
  delete record;
  record = CRuntimeClass::CreateObject(className);
  if (!record) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  record->Serialize(ar);
}

// A count that a file gives for an array that follows it.
std::int32_t CheckedGroupCount(CArchive& ar, std::int32_t count) {
  if (count < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  return count;
}

// Reads count int32 values; the array grows only as values arrive, so that a
// huge count in a short file ends in the archive's end-of-file error.
template <typename T>
std::vector<T> ReadGroupValues(CArchive& ar, std::int32_t count) {
  std::vector<T> values;
  // The reservation is capped: a count of 1000000 reserves 4096 values, and push_back makes room
  // for the others as they are read.
  values.reserve(static_cast<size_t>(std::min<std::int32_t>(count, 4096)));
  for (std::int32_t i = 0; i < count; ++i) {
    T v{};
    ar >> v;
    values.push_back(v);
  }
  return values;
}

}  // namespace

// Stores or reads the group's own fields, then its children, then the fields that later versions
// added, and the base record last. The version tests steer both directions, so a field must keep
// its place and its gate or all that follows it is misread.
void CGroup::Serialize(CArchive& ar) {
  CWorldFileState& st = WorldState(ar);
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  // The settings of the extra part go through a copy: a group read with
  // every default keeps no part.
  CGroupSettings settings = GetExtra();

  // The linked node is not written itself, only this flag; reading takes the first child for it
  // once the children are in.
  std::int32_t hasLinked = m_pLinkedNode ? 1 : 0;
  Xfer(ar, hasLinked);
  Xfer(ar, m_nSubtype);
  Xfer(ar, m_strDescription);
  Xfer(ar, m_strUrl);
  XferDoubles(ar, m_Translation, 3);
  XferDoubles(ar, m_Rotation, 4);
  XferDoubles(ar, m_Scale, 3);
  XferDoubles(ar, m_Center, 3);
  if (version > 34) XferDoubles(ar, m_ScaleOrientation, 4);
  if (version > 17) Xfer(ar, m_nLocked);
  if (version > 26) Xfer(ar, m_nCollide);
  if (version > 54) Xfer(ar, m_nHideOnExport);
  if (version > 21) Xfer(ar, m_nConstraintMask);
  // From here on the subtype decides which fields are present. Reading tests the value it has just
  // taken from the file, so the subtype has to come earlier in the record.
  if (m_nSubtype == kGroupLODLevel) Xfer(ar, m_dRange);
  if (m_nSubtype == kGroupLOD || m_nSubtype == kGroupSwitch) Xfer(ar, m_nWhichChoice);
  if (m_nSubtype == kGroupAnchor && version > 10) Xfer(ar, settings.m_strParameter);

  // The flag has to come first because an in-place record has no tag that could mark it as absent.
  std::int32_t hasCrossSection = m_pCrossSection ? 1 : 0;
  Xfer(ar, hasCrossSection);
  if (hasCrossSection) SerializeInPlaceRecord(ar, m_pCrossSection, "C2DData");
  // Runs once the placement fields are in, whichever of them the version holds; for versions up to
  // 34 the scale orientation keeps the value it had.
  if (!storing) RebuildMatrix();
  if (version > 24) {
    std::int32_t hasWizard = m_pTextWizard ? 1 : 0;
    Xfer(ar, hasWizard);
    if (hasWizard) SerializeInPlaceRecord(ar, m_pTextWizard, "CTextWizardData");
  }

  // The children: left out of snapshots for plain groups.
  const bool withChildren = st.m_nUndoSnapshotValue == 0 || hasLinked != 0;
  // On reading, hasLinked is the file's value, so the reader skips the list in just those groups
  // where the writer left it out.
  if (storing) {
    if (withChildren) {
      // A view's background layer is the editor's own, as in the lists of
      // nodes: the world file leaves it out.
      CObList kept(10);
      for (POSITION pos = m_Children.GetHeadPosition(); pos;) {
        auto* child = static_cast<CNode__*>(m_Children.GetNext(pos));
        if (!IsViewLayerNode(child)) kept.AddTail(child);
      }
      // The temporary list only borrows the pointers: a CObList does not delete its elements, so
      // the children stay with m_Children.
      SerializeOwnedList(ar, kept, RUNTIME_CLASS(CNode__));
    }
  } else {
    m_pLinkedNode = nullptr;
    if (withChildren) {
      SerializeOwnedList(ar, m_Children, RUNTIME_CLASS(CNode__));
      // Each child's parent pointer is set here, after the whole list has been read.
      for (POSITION pos = m_Children.GetHeadPosition(); pos;)
        static_cast<CNode__*>(m_Children.GetNext(pos))->SetParent(this);
      if (hasLinked && !m_Children.IsEmpty()) m_pLinkedNode = static_cast<CNode__*>(m_Children.GetHead());
    }
  }

  if (version > 70) XferDoubles(ar, settings.m_AxisOfRotation, 3);
  if (version > 90) Xfer(ar, m_nOptions);
  if (version > 96) {
    Xfer(ar, settings.m_nLayerType);
    Xfer(ar, settings.m_dTransparency);
    Xfer(ar, settings.m_nAutoOrient);
  }
  if (version > 96 && version < 111) XferIgnoredText(ar);
  if (version > 96 && (m_nSubtype == kGroupLayer2D || m_nSubtype == kGroupLayoutGroup)) {
    for (int axis = 0; axis < 2; ++axis) {
      Xfer(ar, settings.m_Offset[axis]);
      Xfer(ar, settings.m_Size[axis]);
      Xfer(ar, settings.m_OffsetUnits[axis]);
      Xfer(ar, settings.m_SizeUnits[axis]);
      Xfer(ar, settings.m_Align[axis]);
      Xfer(ar, settings.m_ScaleMode[axis]);
    }
  }
  if (version > 97) Xfer(ar, m_nStoredInteger);
  if (version > 117) Xfer(ar, m_nOwningView);
  if (version > 130) {
    // A missing array is stored as a count of 0, whatever m_nVisibleCount says.
    std::int32_t count = m_pVisible ? m_nVisibleCount : 0;
    Xfer(ar, count);
    if (storing) {
      for (std::int32_t i = 0; i < count; ++i) ar << static_cast<int>(m_pVisible[i]);
    } else {
      // All values are read before the old array is deleted, so a negative count or a short file
      // throws with the old array and its count still in place.
      std::vector<std::int32_t> values = ReadGroupValues<std::int32_t>(ar, CheckedGroupCount(ar, count));
      delete[] m_pVisible;
      m_pVisible = nullptr;
      m_nVisibleCount = count;
      if (count > 0) {
        m_pVisible = new std::int32_t[values.size()];
        std::copy(values.begin(), values.end(), m_pVisible);
      }
    }
    Xfer(ar, settings.m_strCADName);
  }
  // A part that already exists is overwritten even with defaults, or its earlier settings would
  // survive the read. The cast limits the assignment to the settings and leaves the rest of the
  // part alone.
  if (!storing && (m_pExtra || !(settings == CGroupSettings()))) static_cast<CGroupSettings&>(Extra()) = settings;
  // Only these two versions hold the layout node's metadata as a flag and a node; from version 111
  // on the layout node writes a record of its own.
  if (version == 109 || version == 110) {
    std::int32_t hasOld = m_LayoutNode.m_pMetadata ? 1 : 0;
    Xfer(ar, hasOld);
    if (hasOld) {
      if (storing) {
        ar.WriteObject(m_LayoutNode.m_pMetadata);
      } else {
        delete m_LayoutNode.m_pMetadata;
        // Cleared before the read, so that an exception there does not leave the field pointing at
        // the deleted node.
        m_LayoutNode.m_pMetadata = nullptr;
        m_LayoutNode.m_pMetadata = ReadMetadataNode(ar, &m_LayoutNode);
      }
    }
  }
  if (version > 110) m_LayoutNode.Serialize(ar);
  CNode__::Serialize(ar);
}

void CHAnimSite::Serialize(CArchive& ar) {
  Xfer(ar, m_strHAnimName);
  CGroup::Serialize(ar);
}

// The joint's own fields come before the group record, and the version is kept for the correction
// of the constraint mask at the end.
void CHAnimJoint::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strHAnimName);
  XferDoubles(ar, m_LLimit, 3);
  XferDoubles(ar, m_ULimit, 3);
  XferDoubles(ar, m_Stiffness, 3);
  XferDoubles(ar, m_LimitOrientation, 4);
  if (version > 65) {
    XferDoubles(ar, envelopeTranslation, 3);
    XferDoubles(ar, envelopeRotation, 4);
    XferDoubles(ar, envelopeRadii, 3);
    XferDoubles(ar, envelopeCenter, 3);
    XferDoubles(ar, envelopeMatrix, 12);
    Xfer(ar, m_dPoseNumber);
  }
  // This must run before the correction below, since files newer than version 21 set
  // m_nConstraintMask in the group record.
  CGroup::Serialize(ar);
  // Files before version 43 did not lock the joints' translation and scale.
  if (ar.IsLoading() && version < 43) {
    // The root's mask is replaced outright, while other joints keep their bits and gain those of
    // 455 (448 + 7): a mask of 8 becomes 463.
    if (m_strHAnimName == "HumanoidRoot")
      m_nConstraintMask = 448;
    else
      m_nConstraintMask |= 455;
  }
}

void CHAnimSegment::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strHAnimName);
  XferDoubles(ar, m_CenterOfMass, 3);
  // The two layouts also differ in order: newer files give the mass and then all nine moments,
  // older ones three moments and then the mass.
  if (version > 110) {
    Xfer(ar, m_dMass);
    XferDoubles(ar, m_MomentsOfInertia, 9);
  } else {
    // Older files fill only elements 0, 4 and 8, the diagonal of the 3 by 3 matrix, so the other
    // six are cleared first. Storing skips this and leaves the object unchanged.
    if (ar.IsLoading())
      for (double& m : m_MomentsOfInertia) m = 0.0;
    Xfer(ar, m_MomentsOfInertia[0]);
    Xfer(ar, m_MomentsOfInertia[4]);
    Xfer(ar, m_MomentsOfInertia[8]);
    Xfer(ar, m_dMass);
  }
  CGroup::Serialize(ar);
}

void CHAnimHumanoid::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_strHAnimName);
  Xfer(ar, m_strVersion);
  Xfer(ar, m_strInfo);
  if (version > 40) Xfer(ar, m_strNamePrefix);
  if (version > 52) {
    if (ar.IsStoring()) {
      // The skin table is written only when both counts are positive and all four arrays exist;
      // otherwise two zeros stand for no skin.
      const bool table = influenceCount > 0 && skinVertexCount > 0 && influenceCounts && influenceJoints &&
                         influenceWeights && influenceOffsets;
      ar << static_cast<int>(table ? influenceCount : 0) << static_cast<int>(table ? skinVertexCount : 0);
      if (table) {
        // One count per vertex comes first, then one group per influence: joint, weight and three
        // offsets. Two vertices and three influences give 2 integers, then 3 groups of one integer
        // and four doubles.
        for (std::int32_t i = 0; i < skinVertexCount; ++i) ar << static_cast<int>(influenceCounts[i]);
        for (std::int32_t i = 0; i < influenceCount; ++i) {
          ar << static_cast<int>(influenceJoints[i]) << influenceWeights[i];
          // Offsets lie in threes, so influence 2 uses elements 6 to 8.
          for (int k = 0; k < 3; ++k) ar << influenceOffsets[3 * i + k];
        }
      }
    } else {
      std::int32_t entries = 0, indices = 0;
      ar >> entries >> indices;
      FreeSkin();
      // With the counts at 0 during the read, an exception further down leaves a humanoid without
      // skin rather than counts for arrays that are gone.
      influenceCount = skinVertexCount = 0;
      // If either count is 0, no table data is read, matching the pair of zeros written for no
      // skin.
      if (entries != 0 && indices != 0) {
        CheckedGroupCount(ar, entries);
        CheckedGroupCount(ar, indices);
        std::vector<std::int32_t> index = ReadGroupValues<std::int32_t>(ar, indices);
        std::vector<std::int32_t> ints;
        std::vector<double> doubles, vectors;
        // Nothing is reserved from the file's count, so memory grows only with the entries that
        // really arrive.
        for (std::int32_t i = 0; i < entries; ++i) {
          int n = 0;
          double d = 0, v[3] = {0, 0, 0};
          ar >> n >> d >> v[0] >> v[1] >> v[2];
          ints.push_back(n);
          doubles.push_back(d);
          vectors.insert(vectors.end(), v, v + 3);
        }
        influenceCounts = new std::int32_t[index.size()];
        std::copy(index.begin(), index.end(), influenceCounts);
        influenceJoints = new std::int32_t[ints.size()];
        std::copy(ints.begin(), ints.end(), influenceJoints);
        influenceWeights = new double[doubles.size()];
        std::copy(doubles.begin(), doubles.end(), influenceWeights);
        influenceOffsets = new double[vectors.size()];
        std::copy(vectors.begin(), vectors.end(), influenceOffsets);
        // The counts are set last, when all four arrays are filled.
        influenceCount = entries;
        skinVertexCount = indices;
      }
    }
  }
  CGroup::Serialize(ar);
}
