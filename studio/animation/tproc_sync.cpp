// The Edit Animation Mode of the animation page: the scene follows the page.
// Entering the mode takes a snapshot of everything the animation moves;
// moving away from a key first stores the scene into the key that was shown,
// then shows the new key; leaving the mode puts the snapshot back, so the
// scene outside the mode looks as before it while the keys keep the edits.
#include <cstdio>

#include "studio/animation/timeline_dlg.h"
#include "studio/animation/tproc_page.h"
#include "studio/scene/cross_section.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Callers cast the geometry to a CSweep once this test holds, so it must list only kinds that have
// a spine of vertebra groups. An extrusion is left out: it has a single cross section and no
// vertebra records.
bool IsVertebraGeometryKind(int kind) { return kind == kNodeSweep || kind == kNodeSculpture; }

// Whether the node is in the tree below root (compared by address only).
bool IsInTree(CNode__* root, const CNode__* wanted, int depth = 0) {
  // The depth limit ends the descent in a tree that is extremely deep or loops back into itself;
  // what lies below it counts as not found.
  if (!root || depth > 5000) return false;
  if (root == wanted) return true;
  // Only group children are searched, so a node that hangs in another node's field is reported as
  // not in the tree.
  if (CGroup* group = root->m_nNodeKind == kNodeGroup ? root->AsGroup() : nullptr)
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      if (IsInTree(static_cast<CNode__*>(group->m_Children.GetNext(pos)), wanted, depth + 1)) return true;
  return false;
}

// The vertebra list of a sweep's key records, paired with the spine.
template <class Visit>
void ForVertebraPairs(CSweep* sweep, CObList* keys, Visit visit) {
  if (!sweep || !keys) return;
  POSITION k = keys->GetHeadPosition();
  // The pairs go by position and end with the shorter list: five vertebrae with three records
  // visit the first three vertebrae and leave the other two alone.
  for (POSITION v = sweep->m_spine.GetHeadPosition(); v && k;)
    visit(static_cast<CGroup*>(sweep->m_spine.GetNext(v)), static_cast<CKeyData*>(keys->GetNext(k)));
}

// At most one vertebra of the spine keeps the mark, because each call rewrites them all. A null
// current vertebra therefore clears the whole spine.
void MarkVertebrae(CSweep* sweep, CGroup* current) {
  if (!sweep) return;
  for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(pos));
    vertebra->m_nPreviewMark = vertebra == current ? 8 : 0;
  }
}

CSweep* SweepOwning(CGroup* vertebra) {
  if (!vertebra) return nullptr;
  // The climb starts at the parent and stops at the nearest sweep. A sculpture is found as well,
  // since it is handled as a CSweep throughout.
  for (CNode__* n = vertebra->GetParent(); n; n = n->GetParent())
    if (auto* sweep = dynamic_cast<CSweep*>(n)) return sweep;
  return nullptr;
}

// The cross sections of a sculpture's vertebrae that have one, in order.
template <class Visit>
void ForVertebraSections(CSweep* sculpture, Visit visit) {
  for (POSITION v = sculpture->m_spine.GetHeadPosition(); v;) {
    auto* vertebra = static_cast<CGroup*>(sculpture->m_spine.GetNext(v));
    // A vertebra without a section uses up no record, so the callers' records pair with the
    // sections and not with the vertebra indices. With vertebrae A, B and C where B has none, the
    // second record belongs to C.
    if (auto* section = static_cast<C2DData*>(vertebra->m_pCrossSection)) visit(vertebra, section);
  }
}

// The geometry's own cross section (extrusion or sweep), or null.
C2DData* SingleSection(CNode__* geometry) {
  // A sculpture gives null here because its sections hang on its vertebrae. This keeps the two
  // kinds of section record apart: a geometry uses either the per-vertebra list or the single
  // section, not both.
  if (!geometry || (geometry->m_nNodeKind != kNodeExtrusion && geometry->m_nNodeKind != kNodeSweep)) return nullptr;
  return static_cast<CExtrusion*>(geometry)->GetCrossSection();
}

// The field that a field animation moves: the named field of the generic
// node itself or, for a PROTO instance and for any node inside one's
// expansion, the value of the instance's fieldValue of that name. Node
// fields are never animated.
CField* FindAnimatedField(CNode__* node, const CString& name, CGenericNode** owner) {
  int depth = 0;
  // The search begins at the node and climbs. Only the node itself is asked for an ordinary field;
  // above it, only PROTO instances are asked, so a plain generic ancestor with a field of the same
  // name is passed over.
  for (CNode__* n = node; n && depth < 5000; n = n->GetParent(), ++depth) {
    CGenericNode* generic = n->AsGenericNode();
    if (!generic) continue;
    const bool instance = generic->m_strNodeType == "ProtoInstance";
    CField* field = nullptr;
    if (instance) generic->FindFieldValue(name, &field);
    else if (n == node) field = generic->FindField(name);
    // A field of a refused kind does not end the search by itself: on an ordinary node the climb
    // goes on to an enclosing instance, while on an instance the search ends just below.
    if (field && field->m_nKind != 6 && field->m_nKind != 12) {
      // The owner may be an ancestor of the node that was asked about. It is set only together
      // with a returned field, so a caller may use it once the field is not null.
      if (owner) *owner = generic;
      return field;
    }
    if (instance) return nullptr;  // the instance answers for its expansion
  }
  return nullptr;
}

}  // namespace

// Field access by name: mode 2 reads the animated field into the value,
// mode 1 writes the value into the field (and through an instance's IS
// connections into its expansion). Returns whether anything changed; values
// of another kind are left alone.
int AccessAnimatedField(CVrmlDoc* document, CNode__* node, const CString& name, CField* value, int mode) {
  CGenericNode* owner = nullptr;
  CField* field = value ? FindAnimatedField(node, name, &owner) : nullptr;
  // Past this test both fields exist, have the same kind and the owner is set, which the writing
  // half below relies on.
  if (!field || field->m_nKind != value->m_nKind) return 0;
  CString text;
  if (mode == 2) {
    // Both directions pass the value on as text, formatted by one field and parsed by the other,
    // so one path serves every kind of field that can be animated.
    field->FormatValue(text, true, nullptr);
    return value->SetValueFromString(text);
  }
  value->FormatValue(text, true, nullptr);
  // When the field reports no change the call ends here, so the expansion is not touched and the
  // owner is not marked modified for a value it already had.
  if (!field->SetValueFromString(text)) return 0;
  if (owner->m_strNodeType == "ProtoInstance" && owner->GetChildNode())
    ApplyProtoFieldValue(document, owner->GetChildNode(), name, field);
  owner->SetModified(1);
  return 1;
}

// A new field value holding the animated field's current value, or null.
static CField* ReadAnimatedField(CNode__* node, const CString& name) {
  CField* field = FindAnimatedField(node, name, nullptr);
  return field ? CloneField(field, nullptr, 0) : nullptr;
}

// A result that is not null is an extrusion, a sweep or a sculpture; the other methods rely on
// this when they cast it to CExtrusion. Any other geometry counts as none, and its entry then
// moves only a transform or a field.
CNode__* CTProcDlg::EntryGeometry(CNodeKeyData* entry) {
  if (!entry || !entry->m_pNode) return nullptr;
  CNode__* geometry = entry->m_pNode->ResolveLinkedNode()->GetShapeGeometry();
  const int kind = geometry ? geometry->m_nNodeKind : 0;
  return kind == kNodeExtrusion || IsVertebraGeometryKind(kind) ? geometry : nullptr;
}

int CTProcDlg::EntryGeometryKind(CNodeKeyData* entry) {
  CNode__* geometry = EntryGeometry(entry);
  return geometry ? geometry->m_nNodeKind : 0;
}

// Snapshot: per entry one key with the node's transform, then one key per
// vertebra of a sweep or sculpture.
void CTProcDlg::TakeSnapshot() {
  while (!m_snapshot.IsEmpty()) delete m_snapshot.RemoveHead();
  // The snapshot is one flat list without labels, so its order is its only structure: for each
  // entry the node's key, then the vertebra keys, then the sections. A sculpture with three
  // vertebrae, two of them with a section, adds 1 + 3 + 2 = 6 objects. RestoreSnapshot reads them
  // back in the same order, so a change here needs the same change there.
  for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
    auto* key = new CKeyData;
    if (entry->m_pNode && !entry->m_strName.IsEmpty()) key->m_pFieldValue = ReadAnimatedField(entry->m_pNode, entry->m_strName);
    else if (entry->m_pNode) key->SetFromNode(entry->m_pNode);
    // The key is added even when the entry has no node or no readable field. An entry without one
    // would shift every later entry's state by one place.
    m_snapshot.AddTail(key);
    CNode__* geometry = EntryGeometry(entry);
    // Every key gets the vertebra and section records the geometry needs.
    if (geometry)
      for (POSITION k = entry->m_Keys.GetHeadPosition(); k;)
        static_cast<CKeyData*>(entry->m_Keys.GetNext(k))->CaptureGeometry(geometry);
    if (auto* sweep = dynamic_cast<CSweep*>(geometry); sweep && IsVertebraGeometryKind(sweep->m_nNodeKind))
      for (POSITION v = sweep->m_spine.GetHeadPosition(); v;) {
        auto* vertebraKey = new CKeyData;
        vertebraKey->SetFromNode(static_cast<CGroup*>(sweep->m_spine.GetNext(v)));
        m_snapshot.AddTail(vertebraKey);
      }
    if (geometry && geometry->m_nNodeKind == kNodeSculpture)
      ForVertebraSections(static_cast<CSweep*>(geometry),
                          [this](CGroup*, C2DData* section) { m_snapshot.AddTail(new C2DData(*section)); });
    // The section is copied, because the geometry's own one is changed by each key that is shown.
    if (C2DData* section = SingleSection(geometry)) m_snapshot.AddTail(new C2DData(*section));
    if (entry->m_pNode)
      if (CNode__* childLevel = entry->m_pNode->FindChildLevelNode()) childLevel->SetChangeTarget(m_pAnimation);
  }
}

void CTProcDlg::RestoreSnapshot() {
  // Both readers below share this one position, so keys and sections come off the list in the
  // order in which TakeSnapshot added them. The animation's entries, the spines and the vertebrae
  // that have sections must stand as they did then.
  POSITION snap = m_snapshot.GetHeadPosition();
  auto next = [&]() -> CKeyData* {
    // The position moves on before the type is tested, so an object of the wrong type is used up
    // and gives null.
    return snap ? dynamic_cast<CKeyData*>(m_snapshot.GetNext(snap)) : nullptr;
  };
  auto nextSection = [&]() -> C2DData* {
    return snap ? dynamic_cast<C2DData*>(m_snapshot.GetNext(snap)) : nullptr;
  };
  for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
    if (entry->m_pNode)
      if (CNode__* childLevel = entry->m_pNode->FindChildLevelNode()) childLevel->SetChangeTarget(nullptr);
    CKeyData* key = next();
    // A missing key means the list has ended or is out of step, and nothing after it could be
    // matched to its entry.
    if (!key) break;
    if (!entry->m_strName.IsEmpty()) {
      if (entry->m_pNode && key->m_pFieldValue)
        AccessAnimatedField(m_pDoc, entry->m_pNode, entry->m_strName, key->m_pFieldValue, 1);
    } else if (CGroup* transform = entry->m_pNode ? entry->m_pNode->FindTransform() : nullptr) {
      transform->ApplyKey(key);
    }
    CNode__* geometry = EntryGeometry(entry);
    if (auto* sweep = dynamic_cast<CSweep*>(geometry); sweep && IsVertebraGeometryKind(sweep->m_nNodeKind))
      for (POSITION v = sweep->m_spine.GetHeadPosition(); v;) {
        auto* vertebra = static_cast<CGroup*>(sweep->m_spine.GetNext(v));
        // A key is taken for each vertebra, whether or not it differs from the scene, to keep the
        // position right for the sections that follow.
        if (CKeyData* vertebraKey = next()) vertebra->ApplyKey(vertebraKey);
      }
    if (geometry && geometry->m_nNodeKind == kNodeSculpture)
      ForVertebraSections(static_cast<CSweep*>(geometry), [&](CGroup* vertebra, C2DData*) {
        if (C2DData* saved = nextSection()) static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(saved, vertebra);
      });
    if (SingleSection(geometry))
      if (C2DData* saved = nextSection()) static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(saved);
    if (geometry) CNode__::InvalidateOwningShape(geometry, 1);
  }
  while (!m_snapshot.IsEmpty()) delete m_snapshot.RemoveHead();
}

// The scene into one key of one entry.
int CTProcDlg::CaptureEntry(CNodeKeyData* entry, CKeyData* key, bool transformsOnly) {
  if (!entry || !key || !entry->m_pNode) return 0;
  // A field entry keeps its field value; only the key-capture on drawing
  // takes the transform of every entry.
  int changes = transformsOnly || entry->m_strName.IsEmpty() ? key->SetFromNode(entry->m_pNode) : 0;
  // Mode 2 reads the scene's field into the key's own field value; ShowEntry uses mode 1 for the
  // opposite direction. A key without a field value has nowhere to store it and is passed over.
  if (!transformsOnly && !entry->m_strName.IsEmpty() && key->m_pFieldValue)
    changes += AccessAnimatedField(m_pDoc, entry->m_pNode, entry->m_strName, key->m_pFieldValue, 2);
  auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(entry));
  if (sweep && IsVertebraGeometryKind(sweep->m_nNodeKind) && key->m_pVertebraKeys && !key->m_pVertebraKeys->IsEmpty())
    ForVertebraPairs(sweep, key->m_pVertebraKeys,
                     [&](CGroup* vertebra, CKeyData* record) { changes += record->SetFromNode(vertebra); });
  // The capture on drawing ends here: node and vertebra transforms have been taken, field values
  // and cross sections are left as the key has them.
  if (transformsOnly) return changes;
  CNode__* geometry = EntryGeometry(entry);
  if (geometry && geometry->m_nNodeKind == kNodeSculpture && key->m_pVertebraCrossSections &&
      !key->m_pVertebraCrossSections->IsEmpty()) {
    POSITION record = key->m_pVertebraCrossSections->GetHeadPosition();
    ForVertebraSections(static_cast<CSweep*>(geometry), [&](CGroup*, C2DData* section) {
      // Sections beyond the last record are not stored, since no record is created here;
      // TakeSnapshot has the keys prepare theirs on entering the mode.
      if (record) changes += static_cast<C2DData*>(key->m_pVertebraCrossSections->GetNext(record))->CopyPointsFrom(section);
    });
  } else if (C2DData* section = SingleSection(geometry); section && key->m_pCrossSection) {
    changes += static_cast<C2DData*>(key->m_pCrossSection)->CopyPointsFrom(section);
  }
  return changes;
}

// One key of one entry onto the scene.
int CTProcDlg::ShowEntry(CNodeKeyData* entry, CKeyData* key, int noApply) {
  // With noApply the scene is left alone and the result is 0, so SyncEditState can still choose
  // the current entry and its highlight without moving anything.
  if (!entry || !key || !entry->m_pNode || noApply) return 0;
  int changes = 0;
  // An entry with a field name moves that field only; its key's transform is not applied to the
  // node.
  if (entry->m_strName.IsEmpty()) {
    if (CGroup* transform = entry->m_pNode->FindTransform()) changes += transform->ApplyKey(key);
  } else if (key->m_pFieldValue) {
    changes += AccessAnimatedField(m_pDoc, entry->m_pNode, entry->m_strName, key->m_pFieldValue, 1);
  }
  auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(entry));
  if (sweep && IsVertebraGeometryKind(sweep->m_nNodeKind) && key->m_pVertebraKeys && !key->m_pVertebraKeys->IsEmpty()) {
    ForVertebraPairs(sweep, key->m_pVertebraKeys,
                     [&](CGroup* vertebra, CKeyData* record) { changes += vertebra->ApplyKey(record); });
  }
  CNode__* geometry = EntryGeometry(entry);
  if (geometry && geometry->m_nNodeKind == kNodeSculpture && key->m_pVertebraCrossSections &&
      !key->m_pVertebraCrossSections->IsEmpty()) {
    POSITION record = key->m_pVertebraCrossSections->GetHeadPosition();
    ForVertebraSections(static_cast<CSweep*>(geometry), [&](CGroup* vertebra, C2DData*) {
      if (record)
        changes += static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(
            static_cast<C2DData*>(key->m_pVertebraCrossSections->GetNext(record)), vertebra);
    });
  } else if (SingleSection(geometry) && key->m_pCrossSection) {
    changes += static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(static_cast<C2DData*>(key->m_pCrossSection));
  }
  // This comes after both the vertebrae and the sections have been written, so the shape is
  // invalidated once for the whole key.
  if (geometry) CNode__::InvalidateOwningShape(geometry, 1);
  return changes;
}

void CTProcDlg::SyncEditState(int skipCapture, int noApply, int force) {
  // One nested call is let through, for step 3. The outer call raises the depth from 0 to 1 and
  // the nested one from 1 to 2; a further call then finds 2 and returns.
  if (!m_pAnimation || m_syncDepth > 1) return;
  ++m_syncDepth;
  CNodeKeyData* keyEntry = nullptr;
  CKeyData* currentKey = m_pAnimation->GetKey(m_nodeIndex, m_keyIndex, &keyEntry);
  // 1. The vertebra and the cross section being edited.
  CGroup* vertebra = nullptr;
  CObject* section = nullptr;
  // Without a current key there is no geometry, so both the spine and the cross-section editing
  // flags are switched off below.
  CNode__* geometry = currentKey ? EntryGeometry(keyEntry) : nullptr;
  const int kind = geometry ? geometry->m_nNodeKind : 0;
  if (m_editMode && m_editSpine && IsVertebraGeometryKind(kind)) vertebra = static_cast<CSweep*>(geometry)->GetCurrentVertebra();
  if (!vertebra) m_editSpine = 0;
  if (m_editMode && m_editCrossSection && geometry) {
    if (kind == kNodeSculpture) section = static_cast<CSculpture*>(geometry)->GetVertebraCrossSection(-1);
    else section = static_cast<CExtrusion*>(geometry)->GetCrossSection();
  }
  if (!section) m_editCrossSection = 0;

  // 2. Nothing changed since the last time.
  if (!noApply && !force && m_lastEdit == m_editMode && m_lastKey == m_keyIndex && m_lastNode == m_nodeIndex &&
      m_pLastVertebra == vertebra && m_pLastSection == section) {
    // Each way out after the depth was raised must lower it again, otherwise later calls would be
    // turned away at the top.
    --m_syncDepth;
    return;
  }
  // 3. Leaving while a vertebra or section was edited: end that first.
  if (m_lastEdit && !m_editMode && ((m_pLastVertebra && !vertebra) || (m_pLastSection && !section)) &&
      m_syncDepth == 1) {
    // The mode is switched on again for the nested call only. Step 1 has already cleared the
    // editing flags, so that call finds no vertebra and no section and ends their editing as if
    // still inside the mode. It does not store the scene; the outer call then goes on with
    // leaving.
    m_editMode = 1;
    SyncEditState(1, 0, 0);
    m_editMode = 0;
  }
  // 4. (The open cross-section editor's curve is applied by that editor.)
  m_pCurrentEntry = nullptr;
  if (m_pDoc) m_pDoc->EndPreview(true);
  // 5. Synchronising never leaves the animation marked modified.
  const int savedModified = m_pAnimation->m_bModified;
  int changes = 0;
  // 6. Entering.
  if (!m_lastEdit && m_editMode) {
    // The snapshot must come before step 8, or it would hold the pose of the first key shown and
    // leaving the mode would bring that back.
    TakeSnapshot();
    ++changes;
    m_capturePending = 0;
  }
  // 7. The scene into the key that was shown.
  if (m_lastEdit && m_lastKey >= 0 && m_lastNode >= 0 && !skipCapture) {
    if (m_pDoc) m_pDoc->ClearHighlight(false);
    // Every entry is stored, not just the selected one, and into m_lastKey instead of m_keyIndex.
    // Going from key 2 to key 5 writes the scene into key 2 and then shows key 5; in the opposite
    // order the edits made at key 2 would be lost.
    for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
      // Entries may have different numbers of keys. With three keys the last index is 2, so
      // m_lastKey 3 leaves that entry out.
      if (entry->m_pNode && entry->m_Keys.GetCount() > m_lastKey)
        changes += CaptureEntry(entry, static_cast<CKeyData*>(entry->m_Keys.GetAt(entry->m_Keys.FindIndex(m_lastKey))),
                                false);
    }
    m_capturePending = 0;
  }
  // 8. The current key onto the scene.
  if (m_editMode && m_keyIndex >= 0 && m_nodeIndex >= 0) {
    int i = 0;
    for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos; ++i) {
      auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
      // The loop header still counts an entry skipped here, which keeps i equal to the entry's
      // place in the list and comparable with m_nodeIndex.
      if (entry->m_Keys.GetCount() <= m_keyIndex) continue;
      auto* key = static_cast<CKeyData*>(entry->m_Keys.GetAt(entry->m_Keys.FindIndex(m_keyIndex)));
      changes += ShowEntry(entry, key, noApply);
      if (i == m_nodeIndex) {
        if (m_pDoc && entry->m_pNode) m_pDoc->SetHighlightNode(entry->m_pNode, false);
        m_pCurrentEntry = entry;
      }
    }
  }
  // 9. Leaving.
  if (m_lastEdit && !m_editMode) {
    if (m_pDoc) m_pDoc->ClearHighlight(false);
    // By now step 7 has stored the last edits, unless the caller skipped it, so putting the old
    // scene back does not cost them. The restore also empties the snapshot, and the next entry
    // into the mode takes a new one.
    RestoreSnapshot();
    ++changes;
  }
  // 10. Vertebra marks and the spine-edit flag.
  CSweep* currentSweep = SweepOwning(vertebra);
  CSweep* lastSweep = SweepOwning(m_pLastVertebra);
  MarkVertebrae(currentSweep, vertebra);
  // When the sweep is the same, the call above has already dealt with the old mark, and clearing
  // here would wipe the new one.
  if (lastSweep != currentSweep) MarkVertebrae(lastSweep, nullptr);
  if (m_pLastVertebra != vertebra) {
    // Clearing comes before setting: for a move between two vertebrae of one sweep both lines act
    // on the same object, and the flag has to end as 1.
    if (lastSweep) lastSweep->m_editSpine = 0;
    if (currentSweep) currentSweep->m_editSpine = 1;
    ++changes;
  }
  // 11. (The cross-section editor windows come with the cross-section editor.)
  if (m_lastEdit == m_editMode && m_lastKey == m_keyIndex && m_pLastVertebra == vertebra) changes = 0;
  // 13.
  const bool spineChanged = (m_pLastVertebra != nullptr) != (vertebra != nullptr);
  if (!skipCapture) {
    if (m_pDoc) m_pDoc->RefreshTreeItems(nullptr, false);
    // Only the outer call reloads the sheet, and not while the sheet is itself updating, which
    // keeps the two from calling each other in a circle.
    if (m_pSheet && m_syncDepth == 1 && !m_pSheet->IsUpdating()) m_pSheet->LoadFromNode();
  }
  if ((changes && !skipCapture) || (vertebra && m_lastKey != m_keyIndex) || section || m_pLastSection)
    RedrawViews();
  if (spineChanged && m_pSheet) m_pSheet->SpineKeyEditingChanged(vertebra != nullptr);
  // Storing and showing keys may have marked the animation, so the flag gets back the value it had
  // before step 6.
  m_pAnimation->m_bModified = savedModified;
  // The remembered state is replaced only at the end, because the steps above compare the old
  // values with the new to tell entering, leaving and moving apart.
  m_lastEdit = m_editMode;
  m_lastNode = m_nodeIndex;
  m_lastKey = m_keyIndex;
  m_pLastVertebra = vertebra;
  m_pLastSection = section;
  --m_syncDepth;
  UpdateControls();
}

// This stores into the key that is shown now, for changes drawn in the scene while the selection
// stays put, whereas SyncEditState stores into the key being left. Only node and vertebra
// transforms are taken.
void CTProcDlg::CaptureCurrentKey() {
  if (m_editMode && m_pAnimation && m_keyIndex >= 0)
    for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
      auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
      if (entry->m_Keys.GetCount() > m_keyIndex)
        CaptureEntry(entry, static_cast<CKeyData*>(entry->m_Keys.GetAt(entry->m_Keys.FindIndex(m_keyIndex))), true);
    }
  m_capturePending = 0;
}

void CTProcDlg::CaptureIfPending() {
  // During scrubbing the request stays pending and is met by a later call, so the poses passed on
  // the way are not written into the key.
  if (m_capturePending && (!m_pTimeline || !m_pTimeline->IsScrubbing())) CaptureCurrentKey();
}

void CTProcDlg::CopyKeyState() {
  if (!m_pDoc) return;
  // Only the animation and the key's index are kept, no values. A paste therefore takes the key as
  // it stands at that time, including edits made after the copy.
  m_pDoc->m_pKeyClipboardAnimation = m_pAnimation;
  m_pDoc->m_nKeyClipboardKey = m_keyIndex;
}

void CTProcDlg::PasteKeyState() {
  if (!m_editMode || !m_pDoc || !m_pAnimation) return;
  CNode__* held = m_pDoc->m_pKeyClipboardAnimation;
  // The clipboard's animation may have gone from the scene since.
  if (!held || !IsInTree(m_pDoc->m_pRootGroup, held) || held->m_nNodeKind != kNodeTProc) return;
  auto* source = static_cast<CTProc*>(held);
  int sourceKey = m_pDoc->m_nKeyClipboardKey;
  // The source may have lost keys since the copy. An index of 7 in an animation that now has five
  // keys falls back to key 0.
  if (sourceKey < 0 || sourceKey >= source->GetKeyCount()) sourceKey = 0;
  if (source == m_pAnimation && sourceKey == m_keyIndex) return;
  for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
    if (!entry->m_pNode || entry->m_Keys.GetCount() <= m_keyIndex) continue;
    auto* key = static_cast<CKeyData*>(entry->m_Keys.GetAt(entry->m_Keys.FindIndex(m_keyIndex)));
    for (POSITION sp = source->m_NodeKeys.GetHeadPosition(); sp;) {
      auto* from = static_cast<CNodeKeyData*>(source->m_NodeKeys.GetNext(sp));
      // Entries are matched by the node they animate, not by their place in the list, so a paste
      // between two animations reaches just the nodes they share.
      if (from->m_pNode != entry->m_pNode || from->m_Keys.GetCount() <= sourceKey) continue;
      auto* fromKey = static_cast<CKeyData*>(from->m_Keys.GetAt(from->m_Keys.FindIndex(sourceKey)));
      // The key and the scene are both given the new transform. If only the key had it, the next
      // capture would write the old scene back over it.
      key->CopyTransform(fromKey);
      if (CGroup* transform = entry->m_pNode->FindTransform()) transform->ApplyKey(fromKey);
      auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(entry));
      if (sweep && IsVertebraGeometryKind(sweep->m_nNodeKind) && key->m_pVertebraKeys && fromKey->m_pVertebraKeys) {
        POSITION to = key->m_pVertebraKeys->GetHeadPosition();
        // Three lists advance together here: the spine, the source records and, through the
        // position taken above, the target records. When the target has fewer records, the
        // remaining vertebrae still move in the scene.
        ForVertebraPairs(sweep, fromKey->m_pVertebraKeys, [&](CGroup* vertebra, CKeyData* record) {
          vertebra->ApplyKey(record);
          if (to) static_cast<CKeyData*>(key->m_pVertebraKeys->GetNext(to))->CopyTransform(record);
        });
        CNode__::InvalidateOwningShape(sweep, 1);
      }
      CNode__* geometry = EntryGeometry(entry);
      if (geometry && geometry->m_nNodeKind == kNodeSculpture && key->m_pVertebraCrossSections &&
          fromKey->m_pVertebraCrossSections) {
        POSITION to = key->m_pVertebraCrossSections->GetHeadPosition();
        POSITION source = fromKey->m_pVertebraCrossSections->GetHeadPosition();
        ForVertebraSections(static_cast<CSweep*>(geometry), [&](CGroup* vertebra, C2DData*) {
          // Both section lists must have a record left, so a shorter one ends the copying and the
          // remaining vertebrae keep their sections.
          if (!to || !source) return;
          auto* from = static_cast<C2DData*>(fromKey->m_pVertebraCrossSections->GetNext(source));
          static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(from, vertebra);
          static_cast<C2DData*>(key->m_pVertebraCrossSections->GetNext(to))->CopyPointsFrom(from);
        });
        CNode__::InvalidateOwningShape(geometry, 1);
      } else if (SingleSection(geometry) && key->m_pCrossSection && fromKey->m_pCrossSection) {
        auto* from = static_cast<C2DData*>(fromKey->m_pCrossSection);
        static_cast<CExtrusion*>(geometry)->CopyCrossSectionPoints(from);
        static_cast<C2DData*>(key->m_pCrossSection)->CopyPointsFrom(from);
        CNode__::InvalidateOwningShape(geometry, 1);
      }
    }
  }
  m_pDoc->RefreshPropertySheet();
  RedrawViews();
  m_pAnimation->SetModified(0);
  if (m_pTimeline) {
    // The timeline is redrawn last, when all matching entries have their new key values.
    m_pTimeline->Refresh();
    m_pTimeline->RepaintRuler();
  }
}
