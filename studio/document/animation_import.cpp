// Studio animations from imported TimeSensor networks: after an import,
// every TimeSensor becomes an animation node; the Position-, Orientation-
// and other interpolators that it drives into a Transform's translation,
// rotation or scale become the animation's key records; the start-up
// TimeSensor "tovin_init" becomes AutoStart flags and a TouchSensor's
// touchTime into a startTime becomes a behaviour entry. What is absorbed
// (interpolators and ROUTEs) is deleted; what does not fit stays as it was
// read and now connects to the animation node.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/mfc/cmaps.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/studio_utils.h"

// The working lists of one conversion: the complete routes, the nodes to
// delete at the end (each once) and the pairs of new animation node and
// the TimeSensor it replaces, in the order the TimeSensors were met.
struct CAnimationImportRun {
  CObList routes{10};
  CObList doomed{10};
  std::vector<std::pair<CTProc*, CGenericNode*>> pairs;
  // The routes by their from node, in the order of the list; what is in
  // doomed, for the once-only test.
  std::unordered_map<CNode__*, std::vector<CRoute*>> routesFrom;
  std::unordered_map<CNode__*, std::vector<CRoute*>> routesTo;
  std::unordered_set<CNode__*> doomedSet;
  CNode__* root = nullptr;
  // The number of references to each node below the root (its routes'
  // ends, USEs, key records and behaviour entries), counted once before
  // the TimeSensors are converted: what depends on an interpolator.
  CMapPtrToPtr references;
};

namespace {

CRoute* AsCompleteRoute(CObject* object) {
  auto* node = static_cast<CNode__*>(object);
  if (!node || node->m_nNodeKind != kNodeRoute || !node->IsKindOf(RUNTIME_CLASS(CRoute))) return nullptr;
  auto* route = static_cast<CRoute*>(node);
  return route->IsComplete() ? route : nullptr;
}

CGenericNode* GenericOf(CNode__* node) {
  return node && node->m_nNodeKind == kNodeGeneric ? node->AsGenericNode() : nullptr;
}

CTProc* AnimationOf(CNode__* node) {
  return node && node->m_nNodeKind == kNodeTProc && node->IsKindOf(RUNTIME_CLASS(CTProc)) ? static_cast<CTProc*>(node)
                                                                                             : nullptr;
}

CSound* SoundOf(CNode__* node) {
  return node && node->m_nNodeKind == kNodeSound && node->IsKindOf(RUNTIME_CLASS(CSound)) ? static_cast<CSound*>(node)
                                                                                          : nullptr;
}

CSensor* SensorOf(CNode__* node) {
  return node && node->m_nNodeKind == kNodeSensor && node->IsKindOf(RUNTIME_CLASS(CSensor))
             ? static_cast<CSensor*>(node)
             : nullptr;
}

// The Sound of an "AudioClip" route end: the Sound that embeds it.
CSound* SoundOfAudioClip(CNode__* node) {
  CGenericNode* clip = GenericOf(node);
  if (!clip || clip->m_strNodeType != "AudioClip") return nullptr;
  return SoundOf(GetEmbeddingNodeOrSelf(clip));
}

void AddOnce(CAnimationImportRun* run, CNode__* node) {
  if (node && run->doomedSet.insert(node).second) run->doomed.AddTail(node);
}

bool IsEvent(const CString& name, const char* field) { return IsEventOfField(name.GetString(), field) != FALSE; }

// Whether a node may be replaced by an animation node: it stands outside
// every PROTO declaration (a body's TimeSensor may be bound to the
// interface, and the body is written as it was read) and has no IS binding.
bool IsConvertiblePlace(CNode__* node) {
  if (node->FindEnclosingProtoDeclare(true)) return false;
  return !node->m_pIsList || node->m_pIsList->IsEmpty();
}

// Whether the studio's animation can move the Transform: one that carries
// a node, outside PROTO declarations and generic nodes' fields (a PROTO
// instance's value, which the animation's export does not reach), with no
// IS binding.
bool IsAnimatableTransform(CNode__* transform) {
  if (!transform->IsTransformGroup() || !transform->GetLinkedNode() || !IsConvertiblePlace(transform)) return false;
  for (CNode__* above = transform->GetParent(); above; above = above->GetParent())
    if (above->m_nNodeKind == kNodeGeneric) return false;
  return true;
}

// The key list and key values of an interpolator, when they make a
// well-formed interpolator of vectors of the width: at least two keys, as
// many values as keys, finite keys that never decrease. Null otherwise: the
// interpolator is then left as it was read.
struct InterpolatorArrays {
  CFloatArrayField* keys = nullptr;
  CVectorArrayField* values = nullptr;
};

bool ReadInterpolator(CGenericNode* interpolator, int width, InterpolatorArrays& out) {
  auto* keys = dynamic_cast<CFloatArrayField*>(interpolator->FindField("key"));
  auto* values = dynamic_cast<CVectorArrayField*>(interpolator->FindField("keyValue"));
  if (!keys || keys->m_nKind != 8 || !values || values->m_nKind != 9 || values->m_nWidth != width) return false;
  const INT_PTR count = keys->m_Values.GetSize();
  if (count < 2 || values->m_Values.GetSize() != count * width) return false;
  const double* k = keys->m_Values.GetData();
  for (INT_PTR i = 0; i < count; ++i)
    if (!std::isfinite(k[i]) || (i > 0 && k[i] < k[i - 1])) return false;
  const double* v = values->m_Values.GetData();
  for (INT_PTR i = 0; i < count * width; ++i)
    if (!std::isfinite(v[i])) return false;
  out.keys = keys;
  out.values = values;
  return true;
}

// Whether anything but the given number of references (the routes into
// and out of it) points at the interpolator or at its metadata: the
// dependency search of a deletion, from counts made once for the whole
// conversion.
bool HasOtherReferences(CMapPtrToPtr& counts, CGenericNode* node, std::intptr_t allowed) {
  std::intptr_t total = 0;
  for (CNode__* target : {static_cast<CNode__*>(node), node->m_pMetadata}) {
    void* count = nullptr;
    if (target && counts.Lookup(target, count)) total += reinterpret_cast<std::intptr_t>(count);
  }
  return total > allowed;
}

// Whether every key value of the interpolator is the first one.
bool IsConstant(const InterpolatorArrays& arrays, int width) {
  const double* values = arrays.values->m_Values.GetData();
  const INT_PTR count = arrays.values->m_Values.GetSize();
  for (INT_PTR i = width; i < count; ++i)
    if (std::fabs(values[i] - values[i % width]) > 1e-7) return false;
  return true;
}

// The key times of several ascending key lists merged into one ascending
// list: times closer than 0.005 are one; 0 and 1 are added when the lists
// do not begin and end there. A time at or below -1 or at or above 1.005
// ends the merge.
std::vector<double> MergeKeyTimes(const std::vector<CFloatArrayField*>& lists) {
  std::vector<double> times;
  std::vector<INT_PTR> cursors(lists.size(), 0);
  double last = -1.0;
  for (;;) {
    bool any = false;
    double current = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
      if (cursors[i] >= lists[i]->m_Values.GetSize()) continue;
      const double value = lists[i]->m_Values[cursors[i]];
      if (!any || value < current) current = value;
      any = true;
    }
    if (!any || current <= -1.0 || current >= 1.005) break;
    if (times.empty() && current > 0.005) times.push_back(0.0);
    times.push_back(current);
    last = current;
    for (size_t i = 0; i < lists.size(); ++i)
      while (cursors[i] < lists[i]->m_Values.GetSize() && lists[i]->m_Values[cursors[i]] < current + 0.005)
        ++cursors[i];
  }
  if (last < 0.995) times.push_back(1.0);
  return times;
}

// One interpolator between a TimeSensor and a Transform: the route into
// it, the route out of it, the interpolator and what it drives.
struct ChannelTriple {
  CRoute* in = nullptr;
  CRoute* out = nullptr;
  CGenericNode* interpolator = nullptr;
  CGroup* transform = nullptr;
  int channel = 0;
  InterpolatorArrays arrays;
};

// Removes a node from the scene and deletes it, with its carrier when it
// stands in one.
void DeleteImportedNode(CNode__* node) {
  CNode__* entry = PlaceEntryOf(node);
  DetachEntry(entry);
  delete entry;
}

// A new carrier Transform in the node's place among its parent group's
// children, carrying the replacement; null when the parent is no group.
CGroup* CarrierInPlaceOf(CNode__* node, CNode__* replacement) {
  CNode__* parent = node->GetParent();
  CGroup* group = parent && parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr;
  if (!group) return nullptr;
  double identity[12];
  SetIdentityMatrix(identity);
  auto* carrier = new CGroup(identity, nullptr, nullptr);
  carrier->m_nSubtype = kGroupTransform;
  if (!group->ReplaceChild(carrier, node)) {
    delete carrier;
    return nullptr;
  }
  carrier->m_pLinkedNode = replacement;
  carrier->m_Children.AddTail(replacement);
  replacement->SetParent(carrier);
  node->SetParent(nullptr);
  return carrier;
}

}  // namespace

bool CRoute::IsComplete() const {
  return m_pFromNode && m_pToNode && !m_strFromField.IsEmpty() && !m_strToField.IsEmpty();
}

int TransformChannelOfField(const char* field) {
  if (!field) return -1;
  if (IsEventOfField(field, "translation") || IsEventOfField(field, "position")) return 0;
  if (IsEventOfField(field, "rotation") || IsEventOfField(field, "orientation")) return 1;
  if (IsEventOfField(field, "scale")) return 2;
  return -1;
}

CNode__* GetEmbeddingNode(CNode__* node) {
  if (!node || node->m_nNodeKind != kNodeGeneric) return nullptr;
  CNode__* parent = node->GetParent();
  if (!parent) return nullptr;
  return parent->GetEmbeddedChildren().Find(node) ? parent : nullptr;
}

CNode__* GetEmbeddingNodeOrSelf(CNode__* node) {
  CNode__* embedding = GetEmbeddingNode(node);
  return embedding ? embedding : node;
}

void CVrmlDoc::CollectCompleteRoutes(CObList& routes, CNode__* node) {
  if (!node) return;
  CObList found(10);
  CSceneWalker walker(this, SceneWalkOp::CollectRoutes, 0);
  walker.m_list = &found;
  walker.Walk(node);
  for (POSITION pos = found.GetHeadPosition(); pos;)
    if (CRoute* route = AsCompleteRoute(found.GetNext(pos))) routes.AddTail(route);
}

int CVrmlDoc::TimeSensorStep(CNode__* timeSensor, std::intptr_t run) {
  auto* state = reinterpret_cast<CAnimationImportRun*>(run);
  CGenericNode* generic = GenericOf(timeSensor);
  if (!state || !generic) return 0;
  return ConvertTimeSensor(generic, state) ? 1 : 0;
}

bool CVrmlDoc::ConvertTimeSensor(CGenericNode* ts, CAnimationImportRun* run) {
  if (!ts || !run || ts->m_pUseTarget || ts->m_strNodeType != "TimeSensor") return false;
  // Where the animation node cannot take the TimeSensor's place, the
  // TimeSensor and its network stay as they were read.
  if (!IsConvertiblePlace(ts)) return false;
  // A disabled TimeSensor waits for something to enable it, which the
  // studio's animation cannot: it stays as read.
  if (!ts->GetBoolFieldValue("enabled", true)) return false;
  if (!CarrierOf(ts)) {
    CNode__* parent = ts->GetParent();
    if (!parent || parent->m_nNodeKind != kNodeGroup) return false;
  }
  // Nor does one in a generic node's field (a PROTO instance's value), which
  // the animation's export does not reach.
  for (CNode__* above = ts->GetParent(); above; above = above->GetParent())
    if (above->m_nNodeKind == kNodeGeneric) return false;

  // The interpolators between the TimeSensor and a Transform that nothing
  // else uses.
  std::vector<ChannelTriple> triples;
  const auto fromSensor = run->routesFrom.find(ts);
  static const std::vector<CRoute*> kNone;
  for (CRoute* in : fromSensor == run->routesFrom.end() ? kNone : fromSensor->second) {
    if (in->m_strFromField != "fraction_changed") continue;
    CGenericNode* interpolator = GenericOf(in->m_pToNode);
    if (!interpolator || interpolator->m_strNodeType.GetLength() < 6 ||
        interpolator->m_strNodeType.Right(6) != "olator" || !IsConvertiblePlace(interpolator))
      continue;
    const auto fromInterpolator = run->routesFrom.find(interpolator);
    for (CRoute* out : fromInterpolator == run->routesFrom.end() ? kNone : fromInterpolator->second) {
      if (out->m_strFromField != "value_changed") continue;
      CNode__* to = out->m_pToNode;
      if (!IsAnimatableTransform(to)) continue;
      const int channel = TransformChannelOfField(out->m_strToField.GetString());
      if (channel < 0) continue;
      if (HasOtherReferences(run->references, interpolator, 2)) continue;
      ChannelTriple triple;
      triple.in = in;
      triple.out = out;
      triple.interpolator = interpolator;
      triple.transform = to->AsGroup();
      triple.channel = channel;
      triples.push_back(triple);
    }
  }

  auto* animation = new CTProc();
  animation->SetDefName(ts->m_strDefName);
  // The TimeSensor's metadata stays with the node that takes its place.
  if (CNode__* metadata = ts->m_pMetadata) {
    ts->m_pMetadata = nullptr;
    animation->m_pMetadata = metadata;
    metadata->SetParent(animation);
  }
  const double cycleInterval = ts->GetFloatFieldValue("cycleInterval", 0);
  const double startTime = ts->GetFloatFieldValue("startTime", 0);
  const double stopTime = ts->GetFloatFieldValue("stopTime", 0);
  const bool loop = ts->GetBoolFieldValue("loop", false);
  animation->m_bLoop = loop ? 1 : 0;
  animation->SetCycleInterval(cycleInterval);
  if (startTime + 1e-7 > stopTime && loop) animation->m_bAutoStart = 1;

  // Only interpolators of the width of the channel they drive, with
  // well-formed keys, are taken.
  std::vector<ChannelTriple> kept;
  std::vector<CFloatArrayField*> keyLists;
  for (ChannelTriple& triple : triples) {
    if (!ReadInterpolator(triple.interpolator, triple.channel == 1 ? 4 : 3, triple.arrays)) continue;
    keyLists.push_back(triple.arrays.keys);
    kept.push_back(triple);
  }
  if (!kept.empty()) {
    const std::vector<double> times = MergeKeyTimes(keyLists);
    // The Transforms in the order their first interpolator was met.
    std::vector<CGroup*> transforms;
    for (const ChannelTriple& triple : kept)
      if (std::find(transforms.begin(), transforms.end(), triple.transform) == transforms.end())
        transforms.push_back(triple.transform);
    for (CGroup* transform : transforms) {
      CNode__* animated = transform->GetLinkedNode();
      auto* record = new CNodeKeyData;
      record->m_pNode = animated;
      for (double time : times) {
        auto* key = new CKeyData;
        key->m_dTime = time;
        key->SetFromNode(animated);
        record->m_Keys.AddTail(key);
      }
      std::vector<const ChannelTriple*> driving;
      for (const ChannelTriple& triple : kept) {
        if (triple.transform != transform) continue;
        driving.push_back(&triple);
        const int width = triple.channel == 1 ? 4 : 3;
        const int count = static_cast<int>(triple.arrays.keys->m_Values.GetSize());
        for (POSITION pos = record->m_Keys.GetHeadPosition(); pos;) {
          auto* key = static_cast<CKeyData*>(record->m_Keys.GetNext(pos));
          double value[4];
          EvaluateInterpolator(width, key->m_dTime, count, triple.arrays.keys->m_Values.GetData(), count * width,
                               triple.arrays.values->m_Values.GetData(), value);
          if (triple.channel == 0)
            key->SetTransform(value, nullptr, nullptr);
          else if (triple.channel == 1)
            key->SetTransform(nullptr, value, nullptr);
          else
            key->SetTransform(nullptr, nullptr, value);
        }
      }
      // A channel whose keys change nothing against the Transform, though
      // the interpolator's values differ (a whole turn from 0 to 2 pi is
      // the same turn), would not be written back: its interpolator stays
      // as read, and the keys take the Transform's own value there. One
      // that holds one value all along is taken.
      const int changed = record->GetTransformChangeMask();
      bool any = false;
      for (const ChannelTriple* triple : driving) {
        if ((changed & (1 << triple->channel)) || IsConstant(triple->arrays, triple->channel == 1 ? 4 : 3)) {
          any = true;
          record->m_nChannels |= 1 << triple->channel;
          AddOnce(run, triple->interpolator);
          AddOnce(run, triple->in);
          AddOnce(run, triple->out);
          continue;
        }
        CKeyData own;
        own.SetFromNode(animated);
        for (POSITION pos = record->m_Keys.GetHeadPosition(); pos;) {
          auto* key = static_cast<CKeyData*>(record->m_Keys.GetNext(pos));
          double* part = key->GetTransformPart(triple->channel);
          const double* from = own.GetTransformPart(triple->channel);
          for (int i = 0; i < (triple->channel == 1 ? 4 : 3); ++i) part[i] = from[i];
        }
      }
      if (!any) {
        delete record;
        continue;
      }
      if (animated->m_strDefName.IsEmpty()) AssignDefaultName(animated);
      animation->m_NodeKeys.AddTail(record);
    }
  }
  // The animation takes the TimeSensor's place once the references have
  // been re-pointed.
  run->pairs.emplace_back(animation, ts);
  return true;
}

int CVrmlDoc::ConvertImportedAnimations(CNode__* root, CObList* nodes) {
  if (!root) return 0;
  CAnimationImportRun run;
  run.root = root;
  if (nodes && !nodes->IsEmpty()) {
    for (POSITION pos = nodes->GetHeadPosition(); pos;)
      CollectCompleteRoutes(run.routes, static_cast<CNode__*>(nodes->GetNext(pos)));
  } else {
    CollectCompleteRoutes(run.routes, root);
  }
  for (POSITION pos = run.routes.GetHeadPosition(); pos;) {
    auto* route = static_cast<CRoute*>(run.routes.GetNext(pos));
    run.routesFrom[route->m_pFromNode].push_back(route);
    run.routesTo[route->m_pToNode].push_back(route);
  }
  {
    CSceneWalker counter(this, SceneWalkOp::CountReferences, 0);
    counter.m_map = &run.references;
    counter.Walk(root);
  }
  int converted = 0;
  {
    CSceneWalker walker(this, SceneWalkOp::ConvertTimeSensors, reinterpret_cast<std::intptr_t>(&run));
    converted = walker.Walk(root);
  }

  // Every reference to a TimeSensor goes to its animation node, which then
  // takes the TimeSensor's place.
  for (auto& [animation, ts] : run.pairs) {
    // The routes at the TimeSensor now have the animation as that end; the
    // walk over the scene is needed only when anything else points at the
    // TimeSensor (the counts were made before any of this).
    void* count = nullptr;
    run.references.Lookup(ts, count);
    std::intptr_t repointed = 0;
    for (CRoute* route : run.routesFrom[ts]) route->m_pFromNode = animation, ++repointed;
    for (CRoute* route : run.routesTo[ts]) route->m_pToNode = animation, ++repointed;
    if (reinterpret_cast<std::intptr_t>(count) > repointed) ReplaceNodeReferences(root, ts, animation);
    if (CGroup* carrier = CarrierOf(ts)) {
      // The carrier carries the animation instead (in the TimeSensor's
      // place among its children, should it hold others).
      if (POSITION at = carrier->m_Children.Find(ts))
        carrier->m_Children.SetAt(at, animation);
      else
        carrier->m_Children.AddTail(animation);
      carrier->m_pLinkedNode = animation;
      animation->SetParent(carrier);
      ts->SetParent(nullptr);
      delete ts;
    } else if (CarrierInPlaceOf(ts, animation)) {
      delete ts;
    } else {
      // Nowhere to stand (the walk checked the place): the animation goes
      // and the TimeSensor keeps what it had.
      ReplaceNodeReferences(root, animation, ts);
      ts->m_pMetadata = animation->m_pMetadata;
      if (ts->m_pMetadata) ts->m_pMetadata->SetParent(ts);
      animation->m_pMetadata = nullptr;
      delete animation;
    }
  }

  // The start-up TimeSensor: the animations and Sounds it starts become
  // AutoStart and play-at-start; when it starts nothing else, it goes.
  if (CNode__* init = FindNodeByDefName("tovin_init", nullptr, root, false)) {
    std::vector<CRoute*> starts;
    for (POSITION pos = run.routes.GetHeadPosition(); pos;) {
      auto* route = static_cast<CRoute*>(run.routes.GetNext(pos));
      if (route->m_pFromNode == init && IsEvent(route->m_strFromField, "cycleTime")) starts.push_back(route);
    }
    if (starts.size() > 1) {
      int unmatched = 0;
      // Every route of the sensor back into itself (its stopTime) goes
      // with it.
      std::vector<CRoute*> self;
      for (CRoute* route : starts) {
        CNode__* to = route->m_pToNode;
        if (to == init) {
          self.push_back(route);
        } else if (!to || !IsEvent(route->m_strToField, "startTime")) {
          ++unmatched;
        } else if (CTProc* animation = AnimationOf(to)) {
          animation->m_bAutoStart = 1;
          AddOnce(&run, route);
        } else if (CSound* sound = SoundOfAudioClip(to)) {
          sound->m_bStartWithSimulation = 1;
          AddOnce(&run, route);
        } else {
          ++unmatched;
        }
      }
      // The node goes only when nothing but its own routes is left
      // pointing at it.
      if (unmatched == 0) {
        CObList own(10);
        for (CRoute* route : starts) own.AddTail(route);
        if (!HasOtherDependents(root, init, own)) {
          for (CRoute* route : self) AddOnce(&run, route);
          AddOnce(&run, init);
        }
      }
    }
  }

  // Touch triggers: a sensor's touchTime into an animation's or an
  // AudioClip's startTime becomes the sensor's behaviour entry.
  for (POSITION pos = run.routes.GetHeadPosition(); pos;) {
    auto* route = static_cast<CRoute*>(run.routes.GetNext(pos));
    CSensor* sensor = SensorOf(route->m_pFromNode);
    if (!sensor || !IsEvent(route->m_strFromField, "touchTime") || !IsEvent(route->m_strToField, "startTime")) continue;
    if (CTProc* animation = AnimationOf(route->m_pToNode)) {
      sensor->AddTrigger(animation, 0, 0);
      AddOnce(&run, route);
    } else if (CSound* sound = SoundOfAudioClip(route->m_pToNode)) {
      // The touch starts the Sound; it does not play at the start as well.
      sensor->AddTrigger(sound, 0, 0);
      AddOnce(&run, route);
    }
  }

  while (!run.doomed.IsEmpty()) DeleteImportedNode(static_cast<CNode__*>(run.doomed.RemoveHead()));
  run.routes.RemoveAll();
  return converted;
}
