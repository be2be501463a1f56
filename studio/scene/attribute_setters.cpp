// Field exchange by X3D field name for the grouping nodes, and the text
// enumerations of the Text node. The exchange writes or reads members
// directly; the caller marks what changed.
#include <cctype>
#include <cmath>

#include "studio/scene/attribute_exchange.h"
#include "studio/scene/group.h"
#include "studio/scene/scene_services.h"

using namespace attribute_exchange;

// ---- Text node enumerations ----

int ParseTextJustify(const char* text) {
  // A null pointer is read as empty text and gives 0. The comparison is exact, so lower-case "end"
  // also gives 0, the same code as "BEGIN".
  CString t(text ? text : "");
  if (t == "END") return 2;
  if (t == "FIRST") return 3;
  if (t == "MIDDLE") return 1;
  return 0;
}

// Inverse of ParseTextJustify for codes 0 to 3. An unknown code is written as "BEGIN" and so
// parses back as 0.
const char* JustifyKeyword(int code) {
  switch (code) {
    case 1: return "MIDDLE";
    case 2: return "END";
    case 3: return "FIRST";
    default: return "BEGIN";
  }
}

int ParseFontStyle(const char* text) {
  CString t(text ? text : "");
  if (t == "BOLD") return 1;
  if (t == "ITALIC") return 2;
  if (t == "BOLDITALIC") return 3;
  return 0;
}

const char* FontStyleKeyword(int code) {
  switch (code) {
    case 1: return "BOLD";
    case 2: return "ITALIC";
    case 3: return "BOLDITALIC";
    default: return "PLAIN";
  }
}

int ParseFontFamily(const char* text) {
  // Null and empty text both count as "SERIF"; code 3 stands for any other family name, so the
  // name itself cannot be recovered from the code.
  CString t(text ? text : "");
  if (t.IsEmpty() || t == "SERIF") return 0;
  if (t == "SANS") return 1;
  if (t == "TYPEWRITER") return 2;
  return 3;
}

// ---- grouping nodes ----

// The layout and layer keywords, decided by the first letter in either case;
// an empty keyword gives the default.
namespace {
char FirstUpper(const CString& text) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values. The
  // 0 for empty text equals no letter, so each parser below falls through to its last return.
  return text.IsEmpty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(text.GetString()[0])));
}
}  // namespace

// Only the first letter counts: "left" gives 0, "Right" gives 2, and "CENTER" or empty text gives
// 1.
int ParseLayoutAlign(const CString& text) {
  char c = FirstUpper(text);
  if (c == 'B' || c == 'L') return 0;
  if (c == 'R' || c == 'T') return 2;
  return 1;
}

int ParseLayoutScaleMode(const CString& text) {
  char c = FirstUpper(text);
  if (c == 'F') return 2;
  if (c == 'P') return 1;
  if (c == 'S') return 3;
  return 0;
}

// Shared by the size and offset units. "fraction" gives 1, "Pixel" gives 2, anything else 0.
int ParseLayoutUnits(const CString& text) {
  char c = FirstUpper(text);
  if (c == 'F') return 1;
  if (c == 'P') return 2;
  return 0;
}

int ParseLayerType(const CString& text) {
  char c = FirstUpper(text);
  if (c == 'B') return 1;
  if (c == 'M') return 2;
  return 0;
}

namespace {

constexpr int kSetFromValue = 1;
constexpr int kProtoApply = 4;
// A bit of a group's option word: the Transform takes no PROTO-instance
// transform values itself.
constexpr std::uint32_t kNoProtoTransform = 0x100;

// These four names can be redirected to another group during a PROTO apply. scaleOrientation is
// not among them, so it is always exchanged with the group that was called.
bool IsTransformPartName(const char* name) {
  return Named(name, "translation") || Named(name, "rotation") || Named(name, "scale") || Named(name, "center");
}

// The group that takes a transform value pushed while a PROTO instance is
// applied: this group, its target's parent group, or none.
CGroup* ProtoApplyReceiver(CGroup* group) {
  // Without a target, or when the target has no carrier Transform, both tests below fail and the
  // result is null. If the carrier has the kNoProtoTransform bit, the value moves up to the
  // target's parent group, but only while bit 1 of the apply flag is on.
  CNode__* target = g_ProtoApplyState.m_pTarget;
  CGroup* carrier = target ? target->FindTransform() : nullptr;
  if (carrier && !(carrier->m_nOptions & kNoProtoTransform)) return group;
  if ((g_ProtoApplyState.m_nApplyFlag & 1) && carrier && target->GetParent() && target->GetParent()->AsGroup())
    return target->GetParent()->AsGroup();
  return nullptr;
}

// The document duplicates a node with its carrier; without a document the
// clone factory copies the carrier Transform (or the node itself).
CNode__* DuplicateForChildren(CVrmlDoc* document, CNode__* node) {
  // The hook decides the path: when it is installed it gets the document as passed in, otherwise
  // the clone factory is used.
  if (g_pfnDuplicateNode) return g_pfnDuplicateNode(document, node);
  // A node that is the linked node of a transform parent is cloned through that parent, so the
  // copy keeps its placement. A transform group is cloned as itself.
  CNode__* parent = node->GetParent();
  if (!node->IsTransformGroup() && parent && parent->IsTransformGroup() && parent->GetLinkedNode() == node)
    return CloneNode(parent, nullptr, 0);
  return CloneNode(node, nullptr, 0);
}

// Layout keyword lists: the first two elements set two codes.
template <typename Parse>
bool ExchangeLayoutCodes(CGroup* group, CField* value, std::int32_t* codes, bool set, Parse parse) {
  auto* v = static_cast<CStringArrayField*>(value);
  // A read hands back an empty list, not the stored codes.
  if (!set) {
    v->m_Values.RemoveAll();
    return true;
  }
  for (int i = 0; i < 2 && i < v->m_Values.GetSize(); ++i) {
    int code = parse(v->m_Values[i]);
    // Elements beyond the second are ignored and absent ones keep their code: a list holding just
    // "LEFT" for align sets codes[0] to 0 and leaves codes[1]. The group is marked modified only
    // on a real change, so sending the same list again has no effect.
    if (code != codes[i]) {
      codes[i] = code;
      group->SetModified(1);
    }
  }
  return true;
}

}  // namespace

// The mask selects which parts may be exchanged: 1 translation, 2 rotation, 4 scale, 8 center, so
// 15 admits all four. When name, mask bit, kind or width does not fit, member stays null and the
// method returns false with nothing touched.
bool CGroup::ExchangeTransformPart(CVrmlDoc*, const char* fieldName, CField* value, int flags, int partMask) {
  const bool set = (flags & kSetFromValue) != 0;
  double* member = nullptr;
  int width = 3;
  if ((partMask & 1) && Named(fieldName, "translation") && IsVector(value, 3)) member = m_Translation;
  else if ((partMask & 8) && Named(fieldName, "center") && IsVector(value, 3)) member = m_Center;
  else if ((partMask & 2) && Named(fieldName, "rotation") && IsVector(value, 4)) member = m_Rotation, width = 4;
  else if ((partMask & 4) && Named(fieldName, "scale") && IsVector(value, 3)) member = m_Scale;
  if (!member) return false;
  Vector(value, width, member, set);
  // Must follow the copy into the member; a read changes nothing and skips it.
  if (set) SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 1, 0);
  return true;
}

bool CGroup::SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) {
  if (!value || !fieldName) return false;
  const bool set = (flags & kSetFromValue) != 0;

  if (IsTransformPartName(fieldName)) {
    // During a PROTO apply the answer is final: with no receiver the method returns false and this
    // group's own members stay as they were. The receiver's ExchangeTransformPart is called
    // directly, so no second receiver is looked up.
    if (set && (flags & kProtoApply)) {
      CGroup* receiver = ProtoApplyReceiver(this);
      return receiver && receiver->ExchangeTransformPart(document, fieldName, value, flags, 15);
    }
    if (ExchangeTransformPart(document, fieldName, value, flags, 15)) return true;
  }
  if (Named(fieldName, "scaleOrientation") && IsVector(value, 4)) {
    Vector(value, 4, m_ScaleOrientation, set);
    if (set) SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 1, 0);
    return true;
  }
  if (Named(fieldName, "axisOfRotation") && IsVector(value, 3)) return Vector(value, 3, Extra().m_AxisOfRotation, set);
  if (Named(fieldName, "description") && IsKind(value, kString)) return Text(value, m_strDescription, set);
  if (Named(fieldName, "whichChoice") && IsKind(value, kInt)) return Int(value, m_nWhichChoice, set);

  const bool isOffset = Named(fieldName, "offset");
  if ((isOffset || Named(fieldName, "size")) && IsVector(value, 2)) {
    double* member = isOffset ? Extra().m_Offset : Extra().m_Size;
    auto* v = static_cast<CVectorField*>(value);
    if (set) {
      for (int i = 0; i < 2 && i < v->m_Values.GetSize(); ++i) {
        // Differences up to 1e-7 count as equal: with 2.0 stored, an incoming 2.00000001 neither
        // changes the member nor marks the group modified.
        if (std::fabs(v->m_Values[i] - member[i]) > 1e-7) {
          member[i] = v->m_Values[i];
          SetModified(1);
        }
      }
    } else {
      // Read gives the defaults, not the stored values.
      double shown[2] = {isOffset ? 0.0 : 1.0, isOffset ? 0.0 : 1.0};
      Vector(value, 2, shown, false);
    }
    return true;
  }
  if (IsKind(value, kStringArray)) {
    if (Named(fieldName, "align")) return ExchangeLayoutCodes(this, value, Extra().m_Align, set, ParseLayoutAlign);
    if (Named(fieldName, "scaleMode")) return ExchangeLayoutCodes(this, value, Extra().m_ScaleMode, set, ParseLayoutScaleMode);
    if (Named(fieldName, "sizeUnits")) return ExchangeLayoutCodes(this, value, Extra().m_SizeUnits, set, ParseLayoutUnits);
    if (Named(fieldName, "offsetUnits")) return ExchangeLayoutCodes(this, value, Extra().m_OffsetUnits, set, ParseLayoutUnits);
  }
  if (Named(fieldName, "autoOrient") && IsKind(value, kBool)) return Bool(value, Extra().m_nAutoOrient, set);
  if (Named(fieldName, "transparency") && IsKind(value, kFloat)) return Double(value, Extra().m_dTransparency, set);

  // Children can only be set; a read falls through to the final false.
  if (Named(fieldName, "children") && IsKind(value, kNodeArray) && set) {
    // Each child leaves the list and loses its parent before it is deleted, so the list never
    // holds a pointer to a deleted node.
    while (!m_Children.IsEmpty()) {
      auto* child = static_cast<CNode__*>(m_Children.RemoveHead());
      child->SetParent(nullptr);
      delete child;
    }
    // The link may point at a child just deleted, since the transform case below links its only
    // child.
    m_pLinkedNode = nullptr;
    CObList copies;
    auto& nodes = static_cast<CNodeArrayField*>(value)->m_Nodes;
    // Copies are added, so the value keeps its own nodes. Null entries and failed duplicates are
    // skipped.
    for (INT_PTR i = 0; i < nodes.GetSize(); ++i)
      if (auto* node = static_cast<CNode__*>(nodes[i]))
        if (CNode__* copy = DuplicateForChildren(document, node)) copies.AddTail(copy);
    if (!IsTransformGroup()) {
      AppendChildrenWrapped(copies);
      return true;
    }
    // A transform group gets exactly one child here. A single copy that is not itself a transform
    // is used directly; no copies, several copies or one transform copy go into a new holder
    // group. Three shapes thus become one holder with three children.
    CNode__* carried = nullptr;
    if (copies.GetCount() == 1 && !static_cast<CNode__*>(copies.GetHead())->IsTransformGroup()) {
      carried = static_cast<CNode__*>(copies.GetHead());
    } else {
      auto* holder = new CGroup();
      holder->AppendChildrenWrapped(copies);
      carried = holder;
    }
    AddChild(carried);
    m_pLinkedNode = carried;
    return true;
  }
  return false;
}

// Adds the nodes in list order and leaves the list itself unchanged. A group without a transform
// is first put inside a new identity transform; transforms and other node kinds are added as they
// are.
void CGroup::AppendChildrenWrapped(CObList& nodes) {
  // Three rows of a 3x3 identity matrix followed by a zero translation, so wrapping does not move
  // the node.
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (POSITION pos = nodes.GetHeadPosition(); pos;) {
    // GetNext returns the current node and advances pos, so the continue below cannot stall the
    // loop.
    auto* node = static_cast<CNode__*>(nodes.GetNext(pos));
    if (!node) continue;
    if (node->m_nNodeKind == kNodeGroup && !node->IsTransformGroup()) node = new CGroup(kIdentity, nullptr, node);
    AddChild(node);
  }
}
