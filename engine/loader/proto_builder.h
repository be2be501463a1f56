// The code stream of one scope (the top-level scene or a PROTO body): the
// node-building operations record opcodes into it while a file is read, and
// every replay makes the nodes, DEF table, values, routes and IS links anew
// into a target instance. Words are 64 bits wide; the first word of each
// record holds its opcode in the top byte and an operand (a pointer or an
// index) in the 56 bits below, as user-space addresses never reach the top
// byte: a many-shapes world's stream is about half the words it took with
// a word for each opcode and for each 32 bits of an inline value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_class.h"

class cApplication;
class CKvoProto;
class CKvoProtoSymbol;
class CKvoNode;
class CKvoRefObject;
class CKvoString;

// The records, their first word's operand, and the words after it:
//   Def          name text          DEF index
//   NamedDef     DEF index          (the name is the string recorded for it)
//   Use          DEF index
//   Begin        class
//   NamedBegin   class              (a NamedDef and the Begin after it: the
//                                   DEF index is the count of DEF records
//                                   before it, as indices are recorded)
//   End, Null    (none)
//   EndSFNode, EndMFNode, EndAppend   member (an End and the field record
//                                   of the node around after it)
//   Value        member             the value: inline ones packed 8 bytes a
//   CopyValue    member             word, otherwise the value object (copied
//                                   for every replay by CopyValue)
//   SFNode, MFNode, Append, InterfaceSFNode, InterfaceMFNode   member
//   Route        eventOut member    eventIn member, source | target << 32
//   IS           PROTO member       node member
enum eKvoProtoOpcode : std::uint64_t {
    eOpDef = 0,
    eOpUse = 1,
    eOpBegin = 2,
    eOpEnd = 3,
    eOpNull = 4,
    eOpValue = 5,
    eOpSFNode = 6,
    eOpMFNode = 7,
    eOpAppend = 8,
    eOpNamedDef = 9,
    eOpRoute = 10,
    eOpIS = 11,
    eOpInterfaceSFNode = 12,
    eOpInterfaceMFNode = 13,
    eOpCopyValue = 14,
    eOpNamedBegin = 15,
    eOpEndSFNode = 16,
    eOpEndMFNode = 17,
    eOpEndAppend = 18
};

// The words of a stream. Records are appended whole: one test of the room
// left and plain stores, where a vector's push_back of each word was an
// out-of-line call of its own. It grows as a vector would (by the larger of
// its size and the words asked for), so the stream takes the same memory.
class KVO_API ProtoCode {
public:
    using Word = std::uint64_t;
    static constexpr int kOpcodeShift = 56;
    static constexpr Word kOperandMask = (Word{1} << kOpcodeShift) - 1;
    static constexpr Word Make(Word opcode, Word operand) { return opcode << kOpcodeShift | operand; }
    static constexpr Word OpcodeOf(Word word) { return word >> kOpcodeShift; }
    static constexpr Word OperandOf(Word word) { return word & kOperandMask; }

    ProtoCode() = default;
    ~ProtoCode();
    ProtoCode(const ProtoCode&) = delete;
    ProtoCode& operator=(const ProtoCode&) = delete;

    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    std::size_t capacity() const { return static_cast<std::size_t>(m_cap - m_begin); }
    bool empty() const { return m_end == m_begin; }
    const Word* begin() const { return m_begin; }
    const Word* end() const { return m_end; }
    Word operator[](std::size_t i) const { return m_begin[i]; }
    Word back() const { return m_end[-1]; }
    // Rewrites the last word (two records merged into one).
    void SetBack(Word word) { m_end[-1] = word; }
    // Room for that many words in all, taken at once.
    void reserve(std::size_t words);
    void push_back(Word word) { Append(&word, 1); }
    void Append(const Word* words, std::size_t count)
    {
        if (static_cast<std::size_t>(m_cap - m_end) < count) [[unlikely]]
            Grow(count);
        for (std::size_t i = 0; i < count; ++i)
            m_end[i] = words[i];
        m_end += count;
    }

private:
    void Grow(std::size_t more);

    Word* m_begin = nullptr;
    Word* m_end = nullptr;
    Word* m_cap = nullptr;
};

class KVO_API ProtoBuilder : public CKvoAllocated {
public:
    using Word = std::uint64_t;

    ProtoBuilder(cApplication* app, CKvoProtoSymbol* owner);
    virtual ~ProtoBuilder();
    ProtoBuilder(const ProtoBuilder&) = delete;
    ProtoBuilder& operator=(const ProtoBuilder&) = delete;

    // Replays the whole stream into the target; answers the number of
    // top-level nodes and hands their array (with a reference) to out.
    virtual int Replay(CKvoProto* target, CKvoArray<CKvoNode*>** out);
    virtual void SetServedDeclaration(CKvoProtoSymbol* declaration) { m_served = declaration; }

    virtual void RecordBeginNode(CKvoClass* cls);
    virtual void RecordEndNode();
    virtual int RecordDef(const char* name);
    // RecordDef of the name's text, and every replay gives the DEF'd node
    // that string itself as its name (with a reference) instead of a new
    // copy of the text: a world names many of its nodes, and each copy was
    // two blocks. The stream holds a reference on the name.
    int RecordNamedDef(CKvoString* name);
    virtual void RecordUse(int index);
    virtual void RecordNull();
    // copy: the value is copied for every replay (PROTO bodies).
    virtual void RecordValue(CKvoClassMember* member, void* value, int copy);
    virtual void RecordSFNode(CKvoClassMember* member);
    virtual void RecordMFNode(CKvoClassMember* member);
    virtual void RecordAppend(CKvoClassMember* member);
    virtual void RecordInterfaceSFNode(CKvoClassMember* member);
    virtual void RecordInterfaceMFNode(CKvoClassMember* member);
    virtual void RecordRoute(int source, CKvoClassMember* eventOut, int target, CKvoClassMember* eventIn);
    virtual void RecordIS(CKvoClassMember* protoMember, CKvoClassMember* nodeMember);

    // Words a value of the type takes in the stream.
    static int ValueWords(eValueType type);
    // Words of the record that begins at the word (its first one included).
    static std::size_t RecordWords(const Word* record);
    const ProtoCode& GetCode() const { return m_code; }
    // Makes room for that many words at once: a big world's stream would
    // otherwise be copied at every regrowth while it is recorded.
    void ReserveCode(std::size_t words) { m_code.reserve(words); }
    // The first DEF name recorded gives the list of names room for one in
    // every kWordsPerDef words of the stream's room: each regrowth of a big
    // world's list was a copy into fresh pages. Room not used is only
    // address space (and a world without DEFs takes none).
    static constexpr std::size_t kWordsPerDef = 8;
    // Appends raw words (fuzzing and tests of damaged streams).
    void Emit(Word word) { m_code.push_back(word); }
    int GetDefCount() const { return m_defCount; }

    // What a replay of the stream makes, known while it is recorded: the
    // height of its deepest node (1 + the highest child; a USE counts the
    // node it names, a PROTO instance its body) and the nodes it expands to.
    // A record past the load bounds (kvo_load_bounds.h) throws their text.
    std::uint32_t GetHeight() const { return m_top.height; }
    std::uint64_t GetExpandedSize() const { return m_top.size; }

    // Told of each node a replay makes (member and value null) and of each
    // initializeOnly value it then stores into that node, in the member's
    // layout: nodes answer no getter for such fields, so a scene writer
    // learns their values here. One observer per thread; null removes it.
    using InitValueObserver = void (*)(void* data, CKvoNode* node, CKvoClassMember* member, const void* value);
    static void SetInitValueObserver(InitValueObserver observer, void* data);

protected:
    // Makes the node of the Begin record whose first word is given; answers
    // the field record that a merged End record holds for the node around
    // (as a field record's first word), or 0.
    virtual Word MakeNode(Word first);
    // The field record merged into an End record, or 0 for a plain End.
    static Word FieldOfEnd(Word end);
    // Appends the field record, merged into the End record just before it
    // when there is one.
    void AppendFieldRecord(Word opcode, Word merged, CKvoClassMember* member);
    void Append(std::initializer_list<Word> words) { m_code.Append(words.begin(), words.size()); }
    // The next word of the stream; the end of the stream throws the text.
    Word NextWord(const char* where)
    {
        if (m_pos >= m_end) [[unlikely]]
            ThrowEndOfStream(where);
        return m_code[m_pos++];
    }
    [[noreturn]] static void ThrowEndOfStream(const char* where);
    void ReadValue(Word first, CKvoNode* node);
    // Holds the name and index of a NamedDef record for the node that follows.
    void HoldNamedDef(int index, const char* error);
    void ReadRoute(Word first);
    void ReadIS(Word first, CKvoNode* node);
    void ReadInterface(Word first);
    void HandleFieldOpcode(Word first, CKvoNode* node);
    void PushNode(CKvoNode* node);
    void CutNodes(std::size_t mark);
    CKvoNode* LastNode();
    CKvoArray<CKvoNode*>* CollectNodes(std::size_t mark);
    // Drops the builder's reference on an array from CollectNodes.
    void ReleaseCollected(CKvoArray<CKvoNode*>* array);
    // Gives the node the appended fields of its level: a test here, as
    // nearly no node has one and the call is made for every node.
    void ApplyPending(CKvoNode* node)
    {
        if (m_level->pending != m_pending.size())
            ApplyAppended(node);
    }
    void ApplyAppended(CKvoNode* node);
    static void Observe(CKvoNode* node, CKvoClassMember* member, const void* value);
    void Reset();

    struct Pending {
        CKvoClassMember* member;
        CKvoArray<CKvoNode*>* array;
    };
    // Where the open node (or the top level) begins on the node stack and
    // among the pending appends. Each lives in the frame of the MakeNode (or
    // Replay) that opened it: a stack of marks and one of lists grew and
    // shrank for every node made, though nearly no node has an appended
    // field.
    struct Level {
        std::size_t nodes;
        std::size_t pending;
    };

    cApplication* m_app;
    CKvoProtoSymbol* m_owner;
    CKvoProtoSymbol* m_served = nullptr;
    ProtoCode m_code;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    CKvoProto* m_target = nullptr;
    std::vector<CKvoNode*, CKvoAllocator<CKvoNode*>> m_nodes;
    // The innermost open level; null outside a replay.
    Level* m_level = nullptr;
    // The appended fields of every open level, the innermost last; an entry
    // already applied has a null array.
    std::vector<Pending, CKvoAllocator<Pending>> m_pending;
    // An array that a node field gave back unheld (the field copied its
    // nodes), emptied: the next field's nodes are collected into it instead
    // of a new array, two blocks made and freed for each field of nodes.
    CKvoArray<CKvoNode*>* m_spareArray = nullptr;
    const char* m_heldName = nullptr;
    int m_heldIndex = -1;
    int m_defCount = 0;
    // The Begin records recorded: the most nodes a replay makes here.
    std::size_t m_nodesRecorded = 0;
    // The stream's size just after its last End or NamedDef record, where
    // the record that follows can be merged into it; -1 for none.
    std::size_t m_endAt = static_cast<std::size_t>(-1);
    std::size_t m_namedDefAt = static_cast<std::size_t>(-1);
    // The DEF records a replay has read.
    int m_defsRead = 0;
    // The name string of each DEF index recorded by RecordNamedDef, with a
    // reference; null for the others.
    std::vector<CKvoString*, CKvoAllocator<CKvoString*>> m_defNames;
    // The recorded name of the DEF index when its text is the one the
    // stream names there; null otherwise.
    CKvoString* RecordedName(int index, const char* text) const;
    // Value objects the stream holds a reference on.
    std::vector<CKvoRefObject*, CKvoAllocator<CKvoRefObject*>> m_held;
    // The height and expanded size of a node while it is recorded, and
    // when done of each DEF'd node, by DEF index.
    struct Extent {
        std::uint32_t height = 0;
        std::uint64_t size = 0;
    };
    struct OpenNode {
        Extent extent;
        int def;
    };
    void AddExtent(const Extent& child);
    std::vector<OpenNode, CKvoAllocator<OpenNode>> m_open;
    std::vector<Extent, CKvoAllocator<Extent>> m_defExtents;
    Extent m_top;
    // The DEF index that the next Begin record names; -1 for none.
    int m_defForBegin = -1;
    // One replay at a time.
    std::recursive_mutex m_replayLock;
};
