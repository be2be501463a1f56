/*
 * Records the making of a node graph as a flat stream of words and replays that stream to build
 * the graph again, in a PROTO target or as a list of nodes for the caller. The Record methods
 * append opcodes, count how deep and how large the result will be, and hold references to the
 * value objects the stream points to. Replay runs the top level and MakeNode calls itself for
 * nested nodes; made nodes go on the stack m_nodes, and field opcodes take them from there. A
 * Level marks where the current node's share of m_nodes and m_pending starts. A DEF has to come
 * before the node it names, because its name is held until the next node is made. Replay takes
 * m_replayLock, as the stack, the read position and the held name belong to the builder.
 */
#include "engine/loader/proto_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/color.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/host/application.h"
#include "engine/loader/kvo_load_bounds.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/nodes/kvo_proto.h"

namespace {
using Word = ProtoBuilder::Word;
static_assert(sizeof(void*) == sizeof(Word), "a recorded pointer takes one word");
template <class T>
T* Ptr(Word w)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(w));
}
Word W(const void* p)
{
    return static_cast<Word>(reinterpret_cast<std::uintptr_t>(p));
}
// The first word of a record: the opcode over a pointer or an index.
Word Op(Word opcode, const void* p)
{
    return ProtoCode::Make(opcode, W(p));
}
// The cast to 32 unsigned bits keeps a negative index from filling the upper bits where the opcode
// sits: -1 is stored as 0xFFFFFFFF, and OperandIndex reads it back as -1.
Word Op(Word opcode, int index)
{
    return ProtoCode::Make(opcode, static_cast<std::uint32_t>(index));
}
template <class T>
T* OperandPtr(Word first)
{
    return Ptr<T>(ProtoCode::OperandOf(first));
}
// Takes the low 32 bits with their sign and drops what is above, so it serves a word with an
// opcode as well as either half of a route's last word.
int OperandIndex(Word word)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}
// Decides whether a value's bytes lie in the stream itself or the stream holds a pointer to an
// object. RecordValue, RecordWords and ReadValue must agree on this, or the reader loses its place
// in the stream.
bool IsInline(eValueType type)
{
    switch (type) {
    case eSFBool: case eSFFloat: case eSFInt32: case eSFDouble: case eSFTime:
    case eSFVec2f: case eSFColor: case eSFVec3f: case eSFRotation:
        return true;
    default:
        return false;
    }
}
// The most words an inline value takes (SFRotation).
constexpr int kMaxInlineWords = 2;
// ProtoBuilder::ValueWords, inline for the replay of every value: eight
// bytes of the value a word.
inline int InlineWords(eValueType type)
{
    // Three floats are 12 bytes and take two words, like the 16 bytes of a rotation; two floats or
    // a double fit in the 8 bytes of one word.
    switch (type) {
    case eSFColor: case eSFVec3f: case eSFRotation: return 2;
    default: return 1;
    }
}
// Meant for inline types alone: the default stands for SFRotation, four floats, and would give a
// wrong size for a type kept by pointer.
std::size_t InlineBytes(eValueType type)
{
    switch (type) {
    case eSFBool: return sizeof(bool);
    case eSFFloat: return sizeof(float);
    case eSFInt32: return sizeof(int);
    case eSFDouble: case eSFTime: return sizeof(double);
    case eSFVec2f: return 2 * sizeof(float);
    case eSFColor: case eSFVec3f: return 3 * sizeof(float);
    default: return 4 * sizeof(float);
    }
}
// The new array comes with a reference that belongs to the caller; ReadValue gives it up once the
// field is set.
template <class T>
CKvoRefObject* CopyArray(void* p)
{
    auto* source = static_cast<CKvoArray<T>*>(p);
    auto* copy = new CKvoArray<T>(source->size());
    for (std::size_t i = 0; i < source->size(); ++i)
        copy->push_back((*source)[i]);
    return copy;
}
// A fresh copy of a value object for one replay inside a PROTO body; null
// when the type keeps the recorded object.
CKvoRefObject* CopyValue(eValueType type, void* p)
{
    if (!p)
        return nullptr;
    switch (type) {
    case eMFBool: return CopyArray<bool>(p);
    case eMFColor: return CopyArray<color3>(p);
    case eMFDouble: case eMFTime: return CopyArray<double>(p);
    case eMFFloat: return CopyArray<float>(p);
    case eMFInt32: return CopyArray<int>(p);
    case eMFRotation: return CopyArray<sKvoRotation>(p);
    case eMFString: return CopyArray<CKvoString*>(p);
    case eMFVec2f: return CopyArray<sKvoPoint2>(p);
    case eMFVec3f: return CopyArray<point3>(p);
    case eSFString: return static_cast<CKvoString*>(p)->Clone();
    // Types not listed, MFImage among them, share the recorded object between replays even when
    // the record asks for a copy.
    default: return nullptr;
    }
}
// At a fixed place from the thread pointer: the observer is looked at for
// every node and value a replay makes, and a dynamic thread-local lookup
// there is a call each time.
__attribute__((tls_model("initial-exec"))) thread_local ProtoBuilder::InitValueObserver t_initObserver = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local void* t_initObserverData = nullptr;
} // namespace

// The observer belongs to the calling thread, so a replay on another thread does not report to it.
// A null observer also clears the data pointer.
void ProtoBuilder::SetInitValueObserver(InitValueObserver observer, void* data)
{
    t_initObserver = observer;
    t_initObserverData = observer ? data : nullptr;
}

ProtoCode::~ProtoCode()
{
    if (m_begin)
        CKvoAllocator<Word>().deallocate(m_begin, capacity());
}

// Makes room for at least this many words in total and does not shrink. The old block is released
// while m_begin and m_cap still describe it, since its capacity is worked out from them.
void ProtoCode::reserve(std::size_t words)
{
    if (words <= capacity())
        return;
    Word* fresh = CKvoAllocator<Word>().allocate(words);
    const std::size_t count = size();
    if (count)
        std::memcpy(fresh, m_begin, count * sizeof(Word));
    if (m_begin)
        CKvoAllocator<Word>().deallocate(m_begin, capacity());
    m_begin = fresh;
    m_end = fresh + count;
    m_cap = fresh + words;
}

// Adds the present size or the words needed, whichever is larger: 256 words needing 2 more become
// 512, while 4 words needing 10 more become 14. Doubling keeps the cost of many small appends low.
void ProtoCode::Grow(std::size_t more)
{
    const std::size_t count = size();
    reserve(count + (count > more ? count : more));
}

// A null member reports the making of the node itself. With a member, the report is made just for
// initializeOnly fields; other kinds are passed over.
void ProtoBuilder::Observe(CKvoNode* node, CKvoClassMember* member, const void* value)
{
    if (!t_initObserver || !node)
        return;
    if (member && member->Resolved()->m_kind != eKvoInitializeOnly)
        return;
    t_initObserver(t_initObserverData, node, member, value);
}

ProtoBuilder::ProtoBuilder(cApplication* app, CKvoProtoSymbol* owner) : m_app(app), m_owner(owner)
{
    m_code.reserve(256);
}

// Reset releases what a replay left behind. The loops then give up the references taken while
// recording, which had to last as long as the stream could be replayed.
ProtoBuilder::~ProtoBuilder()
{
    Reset();
    if (m_spareArray)
        m_spareArray->UnRef();
    for (CKvoRefObject* object : m_held)
        object->UnRef();
    for (CKvoString* name : m_defNames)
        if (name)
            name->UnRef();
}

int ProtoBuilder::ValueWords(eValueType type)
{
    return InlineWords(type);
}

// Gives the length of the record that starts here, so a walk over the stream can step from one
// opcode to the next. It must match what the Record methods append.
std::size_t ProtoBuilder::RecordWords(const Word* record)
{
    switch (ProtoCode::OpcodeOf(*record)) {
    case eOpDef: case eOpIS: return 2;
    case eOpRoute: return 3;
    // An SFRotation value is 1 + 2 = 3 words, and an MFFloat is 1 + 1 = 2, its pointer being one
    // word. A null member counts as a pointer type.
    case eOpValue: case eOpCopyValue: {
        auto* member = OperandPtr<CKvoClassMember>(*record);
        eValueType type = member ? member->Resolved()->m_type : eNoValueType;
        return 1 + static_cast<std::size_t>(IsInline(type) ? InlineWords(type) : 1);
    }
    default: return 1;
    }
}

// Adds a finished child to the innermost open node, or to the top level when none is open. Height
// takes the maximum and size the sum: children of height 1, size 1 and height 2, size 3 give the
// parent height 2, size 4.
void ProtoBuilder::AddExtent(const Extent& child)
{
    if (child.height > static_cast<std::uint32_t>(kKvoMaxNesting)) {
        char text[96];
        std::snprintf(text, sizeof text, "nodes nest deeper than %d levels", kKvoMaxNesting);
        throw CKvoError(text);
    }
    Extent& into = m_open.empty() ? m_top : m_open.back().extent;
    into.height = std::max(into.height, child.height);
    into.size += child.size;
    // Checked while recording, before a replay could make the nodes. Nested USEs can double the
    // count at each level, so a short stream may stand for a huge graph.
    if (into.size > kKvoMaxExpandedNodes || m_top.size > kKvoMaxExpandedNodes)
        throw CKvoError("too many nodes");
}

// Opens an extent for the node and ties it to the DEF recorded before it, if there was one. Each
// call needs its RecordEndNode, which passes the extent on to the parent.
void ProtoBuilder::RecordBeginNode(CKvoClass* cls)
{
    ++m_nodesRecorded;
    // A PROTO instance holds its body: what the declaration recorded.
    OpenNode open{{}, m_defForBegin};
    // Cleared at once, so that a child begun next does not take its parent's DEF.
    m_defForBegin = -1;
    if (cls) {
        auto* proto = dynamic_cast<CKvoProtoSymbol*>(cls->GetOwnerSymbol());
        // The body's extent as recorded so far is the starting point. A class whose PROTO is the
        // one being recorded here adds nothing, as its own total is still growing.
        if (ProtoBuilder* body = proto ? proto->GetBuilder() : nullptr; body && body != this)
            open.extent = body->m_top;
    }
    m_open.push_back(open);
    // The named DEF is the last word written, so the begin replaces it and saves a word. The index
    // is lost from the stream: MakeNode gets it back by counting DEFs, which works because indices
    // are handed out in recording order.
    if (m_code.size() == m_namedDefAt) {
        m_code.SetBack(Op(eOpNamedBegin, cls));
        // Overwriting the last word leaves the size unchanged, so the mark has to be cleared or
        // the next begin would overwrite this one.
        m_namedDefAt = static_cast<std::size_t>(-1);
        return;
    }
    Append({Op(eOpBegin, cls)});
}
void ProtoBuilder::RecordEndNode()
{
    Append({ProtoCode::Make(eOpEnd, 0)});
    // Remembers the place just after the end, so that a field record coming straight next can be
    // merged into it.
    m_endAt = m_code.size();
    if (m_open.empty())
        return;
    const OpenNode done = m_open.back();
    m_open.pop_back();
    // The node counts itself: children of height 2 and size 4 in total make a node of height 3 and
    // size 5.
    const Extent node{done.extent.height + 1, done.extent.size + 1};
    // The extent is stored when the node closes, so a USE of it recorded inside its own body adds
    // nothing to the count.
    if (done.def >= 0) {
        const auto at = static_cast<std::size_t>(done.def);
        if (at >= m_defExtents.size())
            m_defExtents.resize(at + 1);
        m_defExtents[at] = node;
    }
    AddExtent(node);
}
// Writes a field record, or turns the end just before it into one opcode that means both. The
// merged word keeps the member as its operand, as a plain end has none to lose.
void ProtoBuilder::AppendFieldRecord(Word opcode, Word merged, CKvoClassMember* member)
{
    if (m_code.size() == m_endAt) {
        m_code.SetBack(Op(merged, member));
        // The size is the same after the overwrite; without this, a second field record would
        // replace the first.
        m_endAt = static_cast<std::size_t>(-1);
        return;
    }
    Append({Op(opcode, member)});
}
// The stream keeps the bare pointer to the text, with no copy and no reference, so the text must
// outlive the builder's last replay.
int ProtoBuilder::RecordDef(const char* name)
{
    Append({Op(eOpDef, name), static_cast<Word>(m_defCount)});
    m_defForBegin = m_defCount;
    return m_defCount++;
}
int ProtoBuilder::RecordNamedDef(CKvoString* name)
{
    // A null name, or one without a buffer, falls back to a raw DEF with an empty literal, which
    // lives as long as the program.
    const char* text = name && name->GetBuf() ? name->GetBuf() : "";
    if (!name || text != name->GetBuf())
        return RecordDef(text);
    // One word: the replay finds the text in the recorded string.
    const int index = m_defCount++;
    m_defForBegin = index;
    Append({Op(eOpNamedDef, index)});
    m_namedDefAt = m_code.size();
    // Indices come in order: the list grows by one, unless raw DEFs
    // recorded before left a gap.
    const auto at = static_cast<std::size_t>(index);
    if (m_defNames.capacity() == 0)
        m_defNames.reserve(std::max(at + 1, m_code.capacity() / kWordsPerDef));
    // If raw DEFs took indices 0 and 1, the first named DEF has index 2: two null entries are put
    // in first, so that an index stays a direct position in the list.
    if (at > m_defNames.size())
        m_defNames.resize(at, nullptr);
    name->Ref();
    m_defNames.push_back(name);
    return index;
}

// Compares addresses, not letters: the recorded string is returned when the held text is its own
// buffer. The text of a raw DEF gives null, and MakeNode then makes a new string.
CKvoString* ProtoBuilder::RecordedName(int index, const char* text) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_defNames.size() || !text)
        return nullptr;
    CKvoString* name = m_defNames[static_cast<std::size_t>(index)];
    return name && name->GetBuf() == text ? name : nullptr;
}

void ProtoBuilder::RecordUse(int index)
{
    Append({Op(eOpUse, index)});
    // The node named is reached again on every path through this place:
    // all of it counts.
    if (index >= 0 && static_cast<std::size_t>(index) < m_defExtents.size())
        AddExtent(m_defExtents[static_cast<std::size_t>(index)]);
}
void ProtoBuilder::RecordNull() { Append({ProtoCode::Make(eOpNull, 0)}); }
void ProtoBuilder::RecordSFNode(CKvoClassMember* m) { AppendFieldRecord(eOpSFNode, eOpEndSFNode, m); }
void ProtoBuilder::RecordMFNode(CKvoClassMember* m) { AppendFieldRecord(eOpMFNode, eOpEndMFNode, m); }
void ProtoBuilder::RecordAppend(CKvoClassMember* m) { AppendFieldRecord(eOpAppend, eOpEndAppend, m); }
void ProtoBuilder::RecordInterfaceSFNode(CKvoClassMember* m) { Append({Op(eOpInterfaceSFNode, m)}); }
void ProtoBuilder::RecordInterfaceMFNode(CKvoClassMember* m) { Append({Op(eOpInterfaceMFNode, m)}); }
// Three words: the output member, the input member, and both DEF indices, source in the low half
// and target in the high half. Source 1 and target 2 give 0x0000000200000001. The unsigned casts
// keep a negative source out of the target's half.
void ProtoBuilder::RecordRoute(int source, CKvoClassMember* out, int target, CKvoClassMember* in)
{
    Append({Op(eOpRoute, out), W(in),
            static_cast<Word>(static_cast<std::uint32_t>(source)) |
                static_cast<Word>(static_cast<std::uint32_t>(target)) << 32});
}
void ProtoBuilder::RecordIS(CKvoClassMember* p, CKvoClassMember* n) { Append({Op(eOpIS, p), W(n)}); }

// What value points to depends on the type: the bytes themselves for an inline type, the image for
// SFImage, and a pointer to the object for the rest. The member must not be null.
void ProtoBuilder::RecordValue(CKvoClassMember* member, void* value, int copy)
{
    eValueType type = member->Resolved()->m_type;
    // The record is built here and appended in one go: opcode and member,
    // then the value's words. An inline value is the same for every replay:
    // only a value object is marked for copying.
    Word record[kMaxInlineWords + 1];
    record[0] = Op(copy && !IsInline(type) ? eOpCopyValue : eOpValue, member);
    std::size_t size = 1;
    if (IsInline(type)) {
        // The value's bytes, as many words as the type takes, zero past them.
        Word words[kMaxInlineWords] = {};
        std::memcpy(words, value, InlineBytes(type));
        for (int i = 0; i < kMaxInlineWords; ++i)
            record[1 + i] = words[i];
        size += static_cast<std::size_t>(InlineWords(type));
    } else if (type == eSFImage) {
        // The image is copied, so the caller may change or drop its own afterwards. The reference
        // from new becomes the one in m_held, released by the destructor.
        auto* image = new sKvoImage(*static_cast<sKvoImage*>(value));
        m_held.push_back(image);
        record[size++] = W(image);
    } else {
        // Every value object, MFImage arrays included, stays alive with the
        // stream: the reader releases its own once the value is recorded.
        auto* object = *static_cast<CKvoRefObject**>(value);
        // A null object needs no reference; it is recorded as a zero word and set as null in the
        // replay.
        if (object) {
            object->Ref();
            m_held.push_back(object);
        }
        record[size++] = W(object);
    }
    m_code.Append(record, size);
}

void ProtoBuilder::ThrowEndOfStream(const char* where)
{
    throw CKvoError(where);
}

// Every entry that is not null holds one reference. A null is pushed too, since it stands for an
// explicit NULL or a USE that found nothing, and it fills its place in a field.
void ProtoBuilder::PushNode(CKvoNode* node)
{
    if (node)
        node->Ref();
    m_nodes.push_back(node);
}

// Releases entries from the top until mark are left; a stack that is already as short is not
// touched.
void ProtoBuilder::CutNodes(std::size_t mark)
{
    while (m_nodes.size() > mark) {
        if (m_nodes.back())
            m_nodes.back()->UnRef();
        m_nodes.pop_back();
    }
}

CKvoNode* ProtoBuilder::LastNode()
{
    return m_nodes.empty() ? nullptr : m_nodes.back();
}

// The nodes from mark up are put in an array but stay on the stack, so the caller cuts them when
// they are used up. The array must be handed back through ReleaseCollected or released by the
// caller.
CKvoArray<CKvoNode*>* ProtoBuilder::CollectNodes(std::size_t mark)
{
    const std::size_t count = m_nodes.size() > mark ? m_nodes.size() - mark : 0;
    CKvoArray<CKvoNode*>* array = m_spareArray;
    if (array) {
        // Taken out while in use: a field set meanwhile collects into its own.
        m_spareArray = nullptr;
        array->reserve(count);
    } else {
        array = new CKvoArray<CKvoNode*>(count);
    }
    for (std::size_t i = mark; i < m_nodes.size(); ++i)
        array->push_back(m_nodes[i]);
    return array;
}

void ProtoBuilder::ReleaseCollected(CKvoArray<CKvoNode*>* array)
{
    // Only a small array that nothing else holds is kept: a long list of
    // children would otherwise stay allocated as long as the builder.
    constexpr std::size_t kSpareCapacity = 64;
    // A count of 1 shows that no field has kept the array. Otherwise reusing it would change the
    // contents of a field already set.
    if (!m_spareArray && array->GetRefCount() == 1 && array->capacity() <= kSpareCapacity) {
        // Its nodes are released as its end would release them.
        array->clear();
        m_spareArray = array;
        return;
    }
    array->UnRef();
}

// Sets the fields gathered from append records since the current level began, once for each member
// with its full list. With no node, as at the top level without a target, the arrays are just
// released.
void ProtoBuilder::ApplyAppended(CKvoNode* node)
{
    const std::size_t start = m_level->pending;
    for (std::size_t i = start; i < m_pending.size(); ++i) {
        Pending p = m_pending[i];
        if (node) {
            node->SetValue(p.member, &p.array);
            if (t_initObserver)
                Observe(node, p.member, &p.array);
        }
        p.array->UnRef();
        // Cleared entry by entry: if a later SetValue throws, Reset finds null here and does not
        // release the array twice.
        m_pending[i].array = nullptr;
    }
    m_pending.resize(start);
}

// Clears the state of a replay but leaves the stream, its held values and its DEF names, so the
// same code can be replayed again.
void ProtoBuilder::Reset()
{
    CutNodes(0);
    // The level lives on the call stack of Replay or MakeNode, so the pointer must not outlast
    // them.
    m_level = nullptr;
    for (Pending& p : m_pending)
        if (p.array)
            p.array->UnRef();
    m_pending.clear();
    m_heldName = nullptr;
    m_heldIndex = -1;
    m_defsRead = 0;
}

void ProtoBuilder::ReadValue(Word first, CKvoNode* node)
{
    static const char* kEnd = "[ProtoBuilder] unexpected end of code stream in MakeNode";
    auto* member = OperandPtr<CKvoClassMember>(first);
    if (!member)
        throw CKvoError("[ProtoBuilder] bad opcode in MakeNode");
    eValueType type = member->Resolved()->m_type;
    if (IsInline(type)) {
        // The value's words, checked at once.
        const auto count = static_cast<std::size_t>(InlineWords(type));
        // Both words are checked before either is read, so a stream cut short in the middle of a
        // value throws and sets nothing.
        if (m_end - m_pos < count) [[unlikely]]
            ThrowEndOfStream(kEnd);
        Word words[kMaxInlineWords] = {m_code[m_pos], count > 1 ? m_code[m_pos + 1] : 0};
        m_pos += count;
        // The whole buffer is copied, a fixed size: the setter reads only
        // the type's bytes, and the bytes past them are zero.
        alignas(double) unsigned char buffer[16];
        static_assert(sizeof buffer == sizeof words);
        std::memcpy(buffer, words, sizeof buffer);
        node->SetValue(member, buffer);
        if (t_initObserver)
            Observe(node, member, buffer);
        return;
    }
    void* object = Ptr<void>(NextWord(kEnd));
    const bool copy = ProtoCode::OpcodeOf(first) == eOpCopyValue;
    // An image goes to SetValue by its own address, while the object types below pass the address
    // of a pointer. SFImage is not copied here, even for a copying record.
    if (type == eSFImage) {
        if (object) {
            node->SetValue(member, object);
            if (t_initObserver)
                Observe(node, member, object);
        }
        return;
    }
    CKvoRefObject* copied = copy ? CopyValue(type, object) : nullptr;
    void* value = copied ? static_cast<void*>(copied) : object;
    node->SetValue(member, &value);
    if (t_initObserver)
        Observe(node, member, &value);
    // The reference from CopyValue was for this call alone; without the release each replay would
    // leak a copy.
    if (copied)
        copied->UnRef();
}

void ProtoBuilder::ReadRoute(Word first)
{
    static const char* kEnd = "[ProtoBuilder] unexpected end of code stream in MakeNode";
    auto* out = OperandPtr<CKvoClassMember>(first);
    auto* in = Ptr<CKvoClassMember>(NextWord(kEnd));
    const Word ends = NextWord(kEnd);
    const int source = OperandIndex(ends);
    const int target = OperandIndex(ends >> 32);
    // The words were read before this test, so the stream stays in step when there is no target to
    // take the route.
    if (!m_target)
        return;
    CKvoNode* from = m_target->GetDefNode(source);
    CKvoNode* to = m_target->GetDefNode(target);
    // A route whose end was not made, or has no member, is skipped without an error.
    if (from && to && out && in)
        m_target->AddRoute(m_app, from, out, to, in);
}

void ProtoBuilder::ReadIS(Word first, CKvoNode* node)
{
    static const char* kEnd = "[ProtoBuilder] unexpected end of code stream in MakeNode";
    auto* protoMember = OperandPtr<CKvoClassMember>(first);
    auto* nodeMember = Ptr<CKvoClassMember>(NextWord(kEnd));
    // When another declaration is served, its members stand in for the recorded ones. One it does
    // not have costs a warning and the IS link, and the replay goes on.
    if (m_served) {
        CKvoClassMember* mapped = m_served->MapMember(protoMember);
        if (!mapped) {
            if (m_app) {
                char text[512];
                std::snprintf(text, sizeof text, "%s EXTERNPROTO declaration missing field '%s'",
                              m_owner ? m_owner->GetText() : "", protoMember && protoMember->m_name
                                                                     ? protoMember->m_name : "unknown");
                m_app->Warn(text);
            }
            return;
        }
        protoMember = mapped;
    }
    if (m_target)
        m_target->AddIS(protoMember, node, nodeMember);
}

// Builds a default value for an interface field from the nodes just made and gives it to the
// matching attribute of the target's symbol. The nodes stay on the stack, and the caller's later
// cut releases them.
void ProtoBuilder::ReadInterface(Word first)
{
    auto* member = OperandPtr<CKvoClassMember>(first);
    std::size_t mark = m_level->nodes;
    CKvoField* field = nullptr;
    if (ProtoCode::OpcodeOf(first) == eOpInterfaceSFNode) {
        CKvoNode* node = LastNode();
        field = CKvoField::CreateField(eSFNode, &node);
    } else {
        CKvoArray<CKvoNode*>* array = CollectNodes(mark);
        field = CKvoField::CreateField(eMFNode, &array);
        ReleaseCollected(array);
    }
    CKvoProtoSymbol* symbol = m_target ? m_target->GetProtoSymbol() : nullptr;
    CKvoAttributeSymbol* attribute = symbol ? symbol->FindAttributeByMember(member) : nullptr;
    if (attribute)
        attribute->SetValue(field);
    else if (field)
        field->UnRef();
}

// Moves nodes from the stack into a field of the given node, which is the target at the top level
// and may then be null. The stack is brought up to date even when there is no node to set.
void ProtoBuilder::HandleFieldOpcode(Word first, CKvoNode* node)
{
    const Word opcode = ProtoCode::OpcodeOf(first);
    if (opcode == eOpInterfaceSFNode || opcode == eOpInterfaceMFNode) {
        ReadInterface(first);
        return;
    }
    auto* member = OperandPtr<CKvoClassMember>(first);
    // Only a node made since the current node began can go into its field:
    // a stream that names none never hands the node to itself.
    bool made = m_nodes.size() > (m_level ? m_level->nodes : 0);
    if (opcode == eOpSFNode) {
        CKvoNode* last = made ? LastNode() : nullptr;
        if (node) {
            node->SetValue(member, &last);
            if (t_initObserver)
                Observe(node, member, &last);
        }
        // The field has taken its node: a later MFNode field of the same node
        // (a Group's children after its metadata) must not collect it again.
        if (made) {
            if (m_nodes.back())
                m_nodes.back()->UnRef();
            m_nodes.pop_back();
        }
    } else if (opcode == eOpMFNode) {
        std::size_t mark = m_level->nodes;
        CKvoArray<CKvoNode*>* array = CollectNodes(mark);
        // The cut comes after the collecting, so the nodes are in the array before the stack gives
        // up its references.
        CutNodes(mark);
        if (node) {
            node->SetValue(member, &array);
            if (t_initObserver)
                Observe(node, member, &array);
        }
        ReleaseCollected(array);
    } else if (made) {
        // One array gathers the nodes of one member at this level, and the field is set when the
        // level ends. Three appends to the same member thus give one SetValue with three nodes.
        CKvoArray<CKvoNode*>* array = nullptr;
        for (std::size_t i = m_level->pending; i < m_pending.size(); ++i)
            if (m_pending[i].member == member)
                array = m_pending[i].array;
        if (!array) {
            array = new CKvoArray<CKvoNode*>();
            m_pending.push_back({member, array});
        }
        array->push_back(LastNode());
    }
}

ProtoBuilder::Word ProtoBuilder::FieldOfEnd(Word end)
{
    // The merged opcodes follow the field opcodes' order.
    static_assert(eOpEndMFNode - eOpEndSFNode == eOpMFNode - eOpSFNode &&
                  eOpEndAppend - eOpEndSFNode == eOpAppend - eOpSFNode);
    const Word opcode = ProtoCode::OpcodeOf(end);
    // A plain end carries no field, and the callers take 0 to mean there is nothing more to do.
    if (opcode < eOpEndSFNode)
        return 0;
    return ProtoCode::Make(opcode - eOpEndSFNode + eOpSFNode, ProtoCode::OperandOf(end));
}

void ProtoBuilder::HoldNamedDef(int index, const char* error)
{
    CKvoString* name = index >= 0 && static_cast<std::size_t>(index) < m_defNames.size()
                           ? m_defNames[static_cast<std::size_t>(index)] : nullptr;
    if (!name)
        throw CKvoError(error);
    m_heldName = name->GetBuf();
    m_heldIndex = index;
}

// Makes one node and reads its records up to the matching end. The node stays on top of the stack
// for the parent, and the return value is the field record merged into the end, or 0. The caller
// runs that record, because it concerns the parent's field.
ProtoBuilder::Word ProtoBuilder::MakeNode(Word first)
{
    static const char* kEnd = "[ProtoBuilder] unexpected end of code stream in MakeNode";
    auto* cls = OperandPtr<CKvoClass>(first);
    // The index is the number of DEFs read so far: after two DEFs, this one is 2. That is why
    // every DEF opcode, here and in Replay, must raise m_defsRead.
    if (ProtoCode::OpcodeOf(first) == eOpNamedBegin)
        HoldNamedDef(m_defsRead++, "[ProtoBuilder] bad opcode in MakeNode");
    CKvoObject* object = cls ? cls->Create() : nullptr;
    if (!object)
        throw CKvoError("[ProtoBuilder] bad opcode in MakeNode");
    auto* node = reinterpret_cast<CKvoNode*>(object);
    // A node of a built-in class has been seen by no other thread yet; one
    // made from a PROTO or EXTERNPROTO has been handed to its instantiation.
    if (m_app) {
        if (cls->GetOwnerSymbol())
            m_app->AddGlobalObject(object);
        else
            m_app->AddNewGlobalObject(object);
    }
    if (t_initObserver)
        Observe(node, nullptr, nullptr);
    if (m_heldIndex >= 0 || m_heldName) {
        // Entered before the node's own records are read, so a USE or ROUTE inside it can already
        // find it.
        if (m_target)
            m_target->SetDefNode(node, m_heldIndex);
        if (CKvoString* recorded = RecordedName(m_heldIndex, m_heldName)) {
            node->SetName(recorded);
        } else {
            auto* name = new CKvoString(m_heldName);
            node->SetName(name);
            name->UnRef();
        }
        // Cleared before any child is made, or the first child would take the same name and index.
        m_heldName = nullptr;
        m_heldIndex = -1;
    }
    // The level starts one past the node itself: with 3 entries on the stack the node goes to
    // position 3 and its children start at 4. Cutting to 4 at the end removes the children and
    // leaves the node.
    Level level{m_nodes.size() + 1, m_pending.size()};
    Level* const outer = m_level;
    m_level = &level;
    // The creator's reference becomes the stack's: a Ref and an UnRef less,
    // each an atomic operation, on every node a world makes.
    m_nodes.push_back(node);
    for (;;) {
        const Word word = NextWord(kEnd);
        switch (ProtoCode::OpcodeOf(word)) {
        case eOpDef:
            m_heldName = OperandPtr<const char>(word);
            m_heldIndex = static_cast<int>(NextWord(kEnd));
            ++m_defsRead;
            break;
        case eOpNamedDef:
            HoldNamedDef(OperandIndex(word), "[ProtoBuilder] bad opcode in MakeNode");
            ++m_defsRead;
            break;
        case eOpUse: PushNode(m_target ? m_target->GetDefNode(OperandIndex(word)) : nullptr); break;
        case eOpBegin: case eOpNamedBegin:
            if (const Word field = MakeNode(word))
                HandleFieldOpcode(field, node);
            break;
        case eOpNull: PushNode(nullptr); break;
        case eOpRoute: ReadRoute(word); break;
        case eOpValue: case eOpCopyValue: ReadValue(word, node); break;
        case eOpSFNode: case eOpMFNode: case eOpAppend: case eOpInterfaceSFNode: case eOpInterfaceMFNode:
            HandleFieldOpcode(word, node);
            break;
        case eOpIS: ReadIS(word, node); break;
        case eOpEnd: case eOpEndSFNode: case eOpEndMFNode: case eOpEndAppend: {
            // The pending fields are set first, while m_level still marks this node's share, and
            // while the stack still holds its children.
            ApplyPending(node);
            m_level = outer;
            CutNodes(level.nodes);
            return FieldOfEnd(word);
        }
        default:
            throw CKvoError("[ProtoBuilder] bad opcode in MakeNode");
        }
    }
}

// Returns how many nodes were left on the stack at the end. If there are some and out is given,
// the caller gets the array and must release it; otherwise out is not written.
int ProtoBuilder::Replay(CKvoProto* target, CKvoArray<CKvoNode*>** out)
{
    std::lock_guard<std::recursive_mutex> guard(m_replayLock);
    Reset();
    m_target = target;
    m_pos = 0;
    m_end = m_code.size();
    // The top level keeps every node it makes until the end: the stack is
    // given room for one in every kWordsPerDef words, as a big world's
    // stack was otherwise copied into fresh pages at every regrowth (a
    // stream of more grows as before). Room not used is only address space.
    m_nodes.reserve(std::max<std::size_t>(128, m_end / kWordsPerDef));
    // The DEF table is sized before the first node is made, as MakeNode enters named nodes by
    // index.
    if (m_defCount && target)
        target->SetDefCount(m_defCount);
    if (m_app && m_nodesRecorded)
        m_app->ReserveGlobalObjects(m_nodesRecorded);
    Level top{0, m_pending.size()};
    m_level = &top;
    int count = 0;
    try {
        static const char* kTop = "[ProtoBuilder] bad opcode at top PROTO level";
        while (m_pos < m_end) {
            const Word word = m_code[m_pos++];
            switch (ProtoCode::OpcodeOf(word)) {
            case eOpDef:
                m_heldName = OperandPtr<const char>(word);
                m_heldIndex = static_cast<int>(NextWord(kTop));
                ++m_defsRead;
                break;
            case eOpNamedDef:
                HoldNamedDef(OperandIndex(word), kTop);
                ++m_defsRead;
                break;
            case eOpUse: PushNode(target ? target->GetDefNode(OperandIndex(word)) : nullptr); break;
            case eOpBegin: case eOpNamedBegin:
                if (const Word field = MakeNode(word)) {
                    HandleFieldOpcode(field, target);
                    // A top-level field has used its nodes, so the stack is emptied and the next
                    // field starts from nothing. Nodes that no field takes stay there and become
                    // the result.
                    CutNodes(0);
                }
                break;
            case eOpNull: PushNode(nullptr); break;
            case eOpRoute: ReadRoute(word); break;
            case eOpSFNode: case eOpMFNode: case eOpAppend: case eOpInterfaceSFNode: case eOpInterfaceMFNode:
                HandleFieldOpcode(word, target);
                CutNodes(0);
                break;
            default:
                throw CKvoError("[ProtoBuilder] bad opcode at top PROTO level");
            }
        }
        // Appended fields of the target wait for the whole stream, since their records may be
        // spread over the top level.
        ApplyPending(target);
        CKvoArray<CKvoNode*>* nodes = CollectNodes(0);
        count = static_cast<int>(nodes->size());
        if (count && out)
            *out = nodes;
        else
            nodes->UnRef();
    } catch (...) {
        // Releases the half-built stack and the pending arrays before passing the error on. What
        // was already set in the target or added to the application is not undone here.
        Reset();
        m_target = nullptr;
        throw;
    }
    Reset();
    m_target = nullptr;
    return count;
}
