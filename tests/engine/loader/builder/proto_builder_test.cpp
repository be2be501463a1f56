/*
 * Checks that node descriptions recorded in a ProtoBuilder become the expected words and replay
 * into the expected node trees. A test records calls into the builder of a scene or proto symbol,
 * compares the code stream, then has the symbol create scenes or instances from it and inspects
 * the nodes. Order carries the meaning: a DEF comes before the Begin it names, and a field or
 * append record comes after the End of the node it stores. Further tests cover damaged streams,
 * symbol lookup across nested scopes, and the scene's metadata and root nodes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/core/rotation.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/loader/proto_builder.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_scene.h"

namespace {

// The caller holds the reference that comes with the new string and gives it up with UnRef() once
// the string has been handed on.
CKvoString* Str(const char* t)
{
    return new CKvoString(t);
}

// Owns a scene symbol, and through it the builder that b() returns, so both end with the scope.
// Scenes made by CreateScene are counted separately and need their own UnRef().
struct SceneScope {
    CKvoSceneSymbol* symbol;
    SceneScope()
    {
        CKvoString* name = Str("#Scene");
        symbol = new CKvoSceneSymbol(nullptr, name, nullptr);
        name->UnRef();
    }
    ~SceneScope() { delete symbol; }
    ProtoBuilder* b() { return symbol->GetBuilder(); }
};

// DEF T Group { bboxCenter 1 2 3 children [ Group { children [ Group { } ] } ] }
TEST(ProtoBuilder, RecordsAndReplaysNestedNodesWithDefAndValue)
{
    SceneScope s;
    ProtoBuilder* b = s.b();
    // The returned index counts DEFs from 0 and is the key for GetDefNode() after replay.
    EXPECT_EQ(b->RecordDef("T"), 0);
    b->RecordBeginNode(CKvoGroup::GetClassData());
    point3 center(1, 2, 3);
    b->RecordValue(&CKvoGroup::m_fieldbboxCenter, &center, 0);
    b->RecordBeginNode(CKvoGroup::GetClassData());
    b->RecordBeginNode(CKvoGroup::GetClassData());
    b->RecordEndNode();
    // The node just closed goes into the children of the node still open. Recorded right after an
    // End, this call shares one word with it.
    b->RecordMFNode(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();
    b->RecordMFNode(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();
    // Opcode and operand share a record's first word; the value takes two
    // words after its member, and each End before a field record holds it.
    const auto& code = b->GetCode();
    auto word = [](ProtoBuilder::Word op, const void* operand) {
        return ProtoCode::Make(op, reinterpret_cast<std::uintptr_t>(operand));
    };
    CKvoClass* group = CKvoGroup::GetClassData();
    const ProtoBuilder::Word expected[] = {
        word(eOpDef, "T"), 0, word(eOpBegin, group), word(eOpValue, &CKvoGroup::m_fieldbboxCenter), 0, 0,
        word(eOpBegin, group), word(eOpBegin, group), word(eOpEndMFNode, &CKvoGroup::m_fieldchildren),
        word(eOpEndMFNode, &CKvoGroup::m_fieldchildren), ProtoCode::Make(eOpEnd, 0)};
    ASSERT_EQ(code.size(), sizeof expected / sizeof expected[0]);
    // Word 0 is checked apart from the loop because its operand is a pointer to text, and two
    // equal string literals need not share an address.
    EXPECT_EQ(ProtoCode::OpcodeOf(code[0]), eOpDef);
    EXPECT_STREQ(reinterpret_cast<const char*>(ProtoCode::OperandOf(code[0])), "T");
    for (std::size_t i = 1; i < code.size(); ++i) {
        // Words 4 and 5 hold the packed value, which is compared as floats below.
        if (i == 4 || i == 5)
            continue;
        EXPECT_EQ(code[i], expected[i]) << i;
    }
    float packed[4];
    // A point3 is three floats, 12 bytes, but fills two words, 16 bytes. The fourth float is the
    // padding, and it has to be recorded as zero.
    std::memcpy(packed, code.begin() + 4, sizeof packed);
    EXPECT_EQ(packed[0], 1.0f);
    EXPECT_EQ(packed[1], 2.0f);
    EXPECT_EQ(packed[2], 3.0f);
    EXPECT_EQ(packed[3], 0.0f);

    CKvoScene* scene = s.symbol->CreateScene(nullptr, nullptr);
    // A fatal check, since front() on an empty list would be undefined.
    ASSERT_EQ(scene->GetChildCount(), 1);
    auto* t = static_cast<CKvoGroup*>(scene->GetChildList().front());
    ASSERT_NE(t->GetName(), nullptr);
    EXPECT_STREQ(t->GetName()->GetBuf(), "T");
    EXPECT_EQ(scene->GetDefNode(0), t);
    point3 got;
    t->GetBboxCenter(&got);
    EXPECT_FLOAT_EQ(got.y, 2.0f);
    ASSERT_EQ(t->GetChildCount(), 1);
    EXPECT_EQ(static_cast<CKvoGroup*>(t->GetChildList().front())->GetChildCount(), 1);
    EXPECT_EQ(scene->GetImplementation(), t);
    scene->UnRef();
}

// Group { DEF A Group { DEF X Group {} (appended) DEF Y Group {} (appended) }
// (appended) DEF B Group {} (appended) }: each node takes the appends made
// while it was open, not those of a node inside it.
TEST(ProtoBuilder, AppendedChildrenGoToTheNodeOpenWhenTheyWereAppended)
{
    SceneScope s;
    ProtoBuilder* b = s.b();
    // Opens a named node and leaves it open. The caller closes it with RecordEndNode() and then
    // appends it to the node around it.
    auto group = [&](const char* def) {
        b->RecordDef(def);
        b->RecordBeginNode(CKvoGroup::GetClassData());
    };
    b->RecordBeginNode(CKvoGroup::GetClassData());
    group("A");
    group("X");
    b->RecordEndNode();
    // X is closed and A is still open, so X goes to A. The same call after the End of A stores A
    // in the outer group.
    b->RecordAppend(&CKvoGroup::m_fieldchildren);
    group("Y");
    b->RecordEndNode();
    b->RecordAppend(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();
    b->RecordAppend(&CKvoGroup::m_fieldchildren);
    group("B");
    b->RecordEndNode();
    b->RecordAppend(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();

    CKvoScene* scene = s.symbol->CreateScene(nullptr, nullptr);
    ASSERT_EQ(scene->GetChildCount(), 1);
    auto* outer = static_cast<CKvoGroup*>(scene->GetChildList().front());
    // Joins the child names in list order, so one string checks the number of children, their
    // order and their parent.
    auto children = [](CKvoGroup* g) {
        std::string names;
        for (CKvoNode* child : g->GetChildList())
            names += child->GetName()->GetBuf();
        return names;
    };
    EXPECT_EQ(children(outer), "AB");
    EXPECT_EQ(children(static_cast<CKvoGroup*>(outer->GetChildList().front())), "XY");
    // B was opened after X and Y were appended, so an empty result shows that no appends carried
    // over from its sibling.
    EXPECT_EQ(children(static_cast<CKvoGroup*>(outer->GetChildList().back())), "");
    scene->UnRef();
}

// DEF G Group { children [ DEF A Group { } DEF B Group { } ] } and
// DEF C Group { } with a Group appended to its children, the names recorded
// as strings: a DEF and its Begin, and an End and the field record after
// it, are one word each, and replay as the records they hold.
TEST(ProtoBuilder, MergedRecordsReplayAsTheRecordsTheyHold)
{
    SceneScope s;
    ProtoBuilder* b = s.b();
    CKvoClass* group = CKvoGroup::GetClassData();
    // Names a node and opens it with no record in between, which is what lets the two share one
    // eOpNamedBegin word.
    auto named = [&](const char* text) {
        CKvoString* name = Str(text);
        b->RecordNamedDef(name);
        name->UnRef();
        b->RecordBeginNode(group);
    };
    named("G");
    named("A");
    // The next record opens B and is no field record, so this End stays a word of its own. The End
    // of B is followed by RecordMFNode() and merges with it.
    b->RecordEndNode();
    named("B");
    b->RecordEndNode();
    b->RecordMFNode(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();
    named("C");
    b->RecordBeginNode(group);
    b->RecordEndNode();
    b->RecordAppend(&CKvoGroup::m_fieldchildren);
    b->RecordEndNode();
    // A record between an End and a field record keeps them apart.
    b->RecordBeginNode(group);
    b->RecordBeginNode(group);
    b->RecordEndNode();
    // The null is now the latest value, so the field record after it stores null and must not
    // merge with the End before it.
    b->RecordNull();
    b->RecordSFNode(&CKvoNode::m_fieldmetadata);
    b->RecordBeginNode(group);
    b->RecordEndNode();
    b->RecordSFNode(&CKvoNode::m_fieldmetadata);
    b->RecordEndNode();
    const std::vector<ProtoBuilder::Word> opcodes = {
        eOpNamedBegin, eOpNamedBegin, eOpEnd,   eOpNamedBegin, eOpEndMFNode, eOpEnd,       eOpNamedBegin, eOpBegin,
        eOpEndAppend,  eOpEnd,        eOpBegin, eOpBegin,      eOpEnd,       eOpNull,      eOpSFNode,     eOpBegin,
        eOpEndSFNode,  eOpEnd};
    std::vector<ProtoBuilder::Word> got;
    // Reading an opcode from each word works only because no record here has more than one word. A
    // stream with values has to be walked with RecordWords().
    for (ProtoBuilder::Word w : b->GetCode())
        got.push_back(ProtoCode::OpcodeOf(w));
    EXPECT_EQ(got, opcodes);
    // The merged word keeps the operand of the field record, as End has none of its own.
    EXPECT_EQ(ProtoCode::OperandOf(b->GetCode()[4]), reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_fieldchildren));

    CKvoScene* scene = s.symbol->CreateScene(nullptr, nullptr);
    // A child without a name shows as a dash, so it still counts in the joined text.
    auto names = [](CKvoGroup* g) {
        std::string text;
        for (CKvoNode* child : g->GetChildList())
            text += child->GetName() && child->GetName()->GetBuf() ? child->GetName()->GetBuf() : "-";
        return text;
    };
    // The top level holds G, C and the unnamed group.
    ASSERT_EQ(scene->GetChildCount(), 3);
    auto* g = static_cast<CKvoGroup*>(scene->GetChildList().front());
    auto* c = static_cast<CKvoGroup*>(*std::next(scene->GetChildList().begin()));
    EXPECT_EQ(names(g), "AB");
    EXPECT_EQ(c->GetChildCount(), 1);
    // Indices follow the order in which the names were recorded, so a parent comes before its
    // children: G is 0, A is 1, B is 2 and C is 3.
    const char* defs[] = {"G", "A", "B", "C"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(scene->GetDefNode(i), nullptr) << i;
        EXPECT_STREQ(scene->GetDefNode(i)->GetName()->GetBuf(), defs[i]);
    }
    EXPECT_EQ(scene->GetDefNode(2), g->GetChildList().back());
    EXPECT_EQ(scene->GetDefNode(3), c);
    scene->UnRef();
}

TEST(ProtoBuilder, ValuesOfEveryWidthAreFollowedByAnOpcode)
{
    // Widths round up to whole words: a rotation fills two, while a double and a string pointer
    // fit in one each.
    EXPECT_EQ(ProtoBuilder::ValueWords(eSFRotation), 2);
    EXPECT_EQ(ProtoBuilder::ValueWords(eSFDouble), 1);
    EXPECT_EQ(ProtoBuilder::ValueWords(eSFString), 1);
    SceneScope s;
    ProtoBuilder* b = s.b();
    // These members are built by hand with null function pointers. Replay still has to get past
    // their values to reach the End and deliver the one node.
    CKvoClassMember rot{"r", eSFRotation, eKvoField, {.function = nullptr}, {.function = nullptr}};
    CKvoClassMember dbl{"d", eSFDouble, eKvoField, {.function = nullptr}, {.function = nullptr}};
    CKvoClassMember str{"s", eSFString, eKvoField, {.function = nullptr}, {.function = nullptr}};
    b->RecordBeginNode(CKvoGroup::GetClassData());
    sKvoRotation r{};
    b->RecordValue(&rot, &r, 0);
    double d = 2.5;
    b->RecordValue(&dbl, &d, 0);
    CKvoString* text = Str("hello");
    b->RecordValue(&str, &text, 1);
    text->UnRef();
    b->RecordEndNode();
    const auto& code = b->GetCode();
    // The words are Begin at 0, the rotation at 1 to 3, the double at 4 and 5, the string at 6 and
    // 7, and End at 8, nine in all.
    ASSERT_EQ(code.size(), 1u + (1 + 2) + (1 + 1) + (1 + 1) + 1);
    EXPECT_EQ(ProtoCode::OpcodeOf(code[4]), eOpValue);
    // The string was recorded with a last argument of 1 and comes out as eOpCopyValue, where the
    // double with 0 is a plain eOpValue.
    EXPECT_EQ(ProtoCode::OpcodeOf(code[6]), eOpCopyValue);
    EXPECT_EQ(code.back(), ProtoCode::Make(eOpEnd, 0));
    std::size_t records = 0;
    // Steps from record to record by their own widths. A wrong width would make the walk take a
    // value word for an opcode and upset the count of five.
    for (const ProtoBuilder::Word* at = code.begin(); at < code.end(); at += ProtoBuilder::RecordWords(at))
        ++records;
    EXPECT_EQ(records, 5u);
    CKvoScene* scene = s.symbol->CreateScene(nullptr, nullptr);
    EXPECT_EQ(scene->GetChildCount(), 1);
    scene->UnRef();
}

TEST(ProtoBuilder, DamagedStreamsRaiseTheirErrors)
{
    // A NamedDef or NamedBegin whose index has no recorded name is as bad
    // as an unknown opcode, inside a node and at the top level.
    struct Case {
        // Opens a group first, so that the word is read while a node is being made and not at the
        // top level.
        bool inNode;
        // Emits no word at all, so the stream ends right after the Begin.
        bool cut;
        ProtoBuilder::Word word;
        const char* text;
    } cases[] = {{true, true, 0, "[ProtoBuilder] unexpected end of code stream in MakeNode"},
                 {true, false, ProtoCode::Make(99, 0), "[ProtoBuilder] bad opcode in MakeNode"},
                 {true, false, ProtoCode::Make(eOpNamedDef, 0), "[ProtoBuilder] bad opcode in MakeNode"},
                 {false, false, ProtoCode::Make(eOpNamedDef, 7), "[ProtoBuilder] bad opcode at top PROTO level"},
                 {false, false, ProtoCode::Make(eOpValue, 0), "[ProtoBuilder] bad opcode at top PROTO level"},
                 {false, false,
                  ProtoCode::Make(eOpNamedBegin, reinterpret_cast<std::uintptr_t>(CKvoGroup::GetClassData())),
                  "[ProtoBuilder] bad opcode in MakeNode"},
                 {true, false,
                  ProtoCode::Make(eOpValue, reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_fieldbboxCenter)),
                  "[ProtoBuilder] unexpected end of code stream in MakeNode"}};
    // Emit() adds a raw word, which allows streams that the Record calls would not produce. The
    // last case names a field but has no value words after it, so it fails as a cut stream and not
    // as a bad opcode.
    for (const Case& c : cases) {
        // Each case gets a fresh scope, so no damaged stream reaches the next one.
        SceneScope s;
        if (c.inNode)
            s.b()->RecordBeginNode(CKvoGroup::GetClassData());
        if (!c.cut)
            s.b()->Emit(c.word);
        try {
            CKvoScene* scene = s.symbol->CreateScene(nullptr, nullptr);
            scene->UnRef();
            // Reached only when replay did not throw. The failure is recorded without an
            // exception, so the handler below does not see it.
            ADD_FAILURE() << c.text;
        } catch (const CKvoError& e) {
            EXPECT_STREQ(e.GetText(), c.text);
        }
    }
}

TEST(Symbols, NamesHashSignedAndDefsRebind)
{
    SceneScope s;
    // The last two bytes are above 0x7f and are negative where char is signed, so adding and
    // looking up have to hash them alike.
    const char* high = "caf\xc3\xa9";
    CKvoString* n1 = Str(high);
    auto* first = new CKvoNodeSymbol(n1);
    s.symbol->AddNodeSymbol(first);
    EXPECT_EQ(s.symbol->LookupNodeSymbol(high), first);
    auto* second = new CKvoNodeSymbol(n1);
    n1->UnRef();
    s.symbol->AddNodeSymbol(second);
    // Both symbols carry the same name, and the lookup gives the one added last.
    EXPECT_EQ(s.symbol->LookupNodeSymbol(high), second);
    // Names are compared by case, so the capitals find nothing.
    EXPECT_EQ(s.symbol->LookupNodeSymbol("CAF\xc3\xa9"), nullptr);
    // The hidden symbol stays readable for code that recorded it.
    EXPECT_STREQ(first->GetText(), high);
}

TEST(Symbols, ReplacingTakesOutOnlyTheSymbolOfTheSameName)
{
    CKvoSymbolTable table(1);
    auto* a = new CKvoSymbol("a");
    auto* b = new CKvoSymbol("b");
    EXPECT_EQ(table.ReplaceSymbol(a), nullptr);
    // A null result means that no symbol of that name was there. It is added all the same, and a
    // stays in place.
    EXPECT_EQ(table.ReplaceSymbol(b), nullptr);
    auto* again = new CKvoSymbol("a");
    EXPECT_EQ(table.ReplaceSymbol(again), a);
    EXPECT_EQ(table.LookupSymbol("a"), again);
    EXPECT_EQ(table.LookupSymbol("b"), b);
    ASSERT_EQ(table.GetCount(), 2);
    // Taking out a closes the gap and its replacement goes to the end, so b moves from index 1 to
    // 0 and an index is not stable across a replacement.
    EXPECT_EQ(table.GetSymbol(0), b);
    EXPECT_EQ(table.GetSymbol(1), again);
    // The one taken out is the caller's.
    delete a;
}

TEST(Symbols, InnerProtoHidesOuterClassInItsScopeOnly)
{
    SceneScope outer;
    CKvoString* n = Str("Box");
    auto* standard = new CKvoClassSymbol(n, CKvoGroup::GetClassData());
    outer.symbol->AddClassSymbol(standard);
    CKvoString* w = Str("#World");
    // The third argument makes the outer scope the parent, where a lookup goes on when the inner
    // scope has no match.
    auto* world = new CKvoSceneSymbol(nullptr, w, outer.symbol);
    w->UnRef();
    auto* proto = new CKvoProtoSymbol(nullptr, n, world, 0);
    n->UnRef();
    world->AddClassSymbol(proto);
    EXPECT_EQ(world->LookupClassSymbol("Box"), proto);
    EXPECT_EQ(outer.symbol->LookupClassSymbol("Box"), standard);
    // Neither the inner nor the outer scope matches a name that differs in case.
    EXPECT_EQ(world->LookupClassSymbol("box"), nullptr);
    // The inner scope refers to the outer one and so has to go first. The outer one is deleted
    // when the test ends.
    delete world;
}

// A recorded DEF name is the name of the node of every replay, and each node
// keeps it alive after the stream and its scope are gone.
TEST(ProtoBuilder, NamedDefGivesEveryReplayTheRecordedString)
{
    // On the heap, so that the scope and its stream can be deleted while a replayed node is still
    // in use.
    auto* s = new SceneScope;
    CKvoString* name = Str("N");
    EXPECT_EQ(s->b()->RecordNamedDef(name), 0);
    name->UnRef();
    s->b()->RecordBeginNode(CKvoGroup::GetClassData());
    s->b()->RecordEndNode();
    CKvoScene* first = s->symbol->CreateScene(nullptr, nullptr);
    CKvoScene* second = s->symbol->CreateScene(nullptr, nullptr);
    ASSERT_EQ(first->GetChildCount(), 1);
    ASSERT_EQ(second->GetChildCount(), 1);
    CKvoNode* a = first->GetChildList().front();
    CKvoNode* b = second->GetChildList().front();
    EXPECT_NE(a, b);
    // Compares pointers: both nodes share the one recorded string and hold no copies of it.
    EXPECT_EQ(a->GetName(), b->GetName());
    EXPECT_EQ(first->GetDefNode(0), a);
    // Keeps this node alive when its scene is released below. The other node has no such extra
    // reference.
    b->Ref();
    first->UnRef();
    second->UnRef();
    delete s;
    ASSERT_NE(b->GetName()->GetBuf(), nullptr);
    EXPECT_STREQ(b->GetName()->GetBuf(), "N");
    b->UnRef();
}

TEST(ProtoInstance, EmptyBodyAndOwnDefTables)
{
    SceneScope scope;
    CKvoString* n = Str("P");
    auto* proto = new CKvoProtoSymbol(nullptr, n, scope.symbol, 0);
    n->UnRef();
    scope.symbol->AddClassSymbol(proto);
    // The class is completed while the stream is still empty. The body recorded further down still
    // shows up in instances created after that.
    proto->CompleteClass();
    auto* empty = reinterpret_cast<CKvoProto*>(proto->GetClass()->Create());
    // With no recorded nodes there is no implementation node, yet the instance counts as finished.
    EXPECT_EQ(empty->GetImplementation(), nullptr);
    EXPECT_TRUE(empty->IsFinished());
    empty->UnRef();

    CKvoString* d = Str("D");
    auto* def = new CKvoNodeSymbol(d);
    d->UnRef();
    proto->AddNodeSymbol(def);
    // Ties the name to its place in the DEF table. GetNamedNode() needs both the symbol and this
    // index to find the node in an instance.
    def->SetDefIndex(proto->GetBuilder()->RecordDef("D"));
    proto->GetBuilder()->RecordBeginNode(CKvoGroup::GetClassData());
    proto->GetBuilder()->RecordEndNode();
    auto* a = reinterpret_cast<CKvoProto*>(proto->GetClass()->Create());
    auto* b = reinterpret_cast<CKvoProto*>(proto->GetClass()->Create());
    ASSERT_NE(a->GetNamedNode("D"), nullptr);
    // Each instance replays the body for itself, so the same name leads to a different node in
    // each.
    EXPECT_NE(a->GetNamedNode("D"), b->GetNamedNode("D"));
    EXPECT_EQ(a->GetImplementation(), a->GetNamedNode("D"));
    EXPECT_EQ(a->GetClass(), proto->GetClass());
    a->UnRef();
    b->UnRef();
}

TEST(Scene, MetaDataRootNodesAndDefaults)
{
    auto* scene = new CKvoScene;
    EXPECT_EQ(scene->GetEncoding(), 0);
    CKvoString* k = Str("title");
    CKvoString* v1 = Str("one");
    CKvoString* v2 = Str("two");
    EXPECT_EQ(scene->GetMetaData(k), nullptr);
    scene->SetMetaData(k, v1);
    scene->SetMetaData(k, v2);
    // The first value stays: setting a key that is already there does not replace it.
    EXPECT_EQ(scene->GetMetaData(k), v1);
    EXPECT_EQ(scene->GetExportedNode("title"), nullptr);
    k->UnRef();
    v1->UnRef();
    v2->UnRef();

    auto* other = new CKvoGroup;
    auto* node = new CKvoGroup;
    other->AddChild(node);
    scene->AddRootNode(node);
    // Adding the node as a root also takes it out of its former parent.
    EXPECT_EQ(other->GetChildCount(), 0);
    CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
    ASSERT_EQ(roots->size(), 1u);
    EXPECT_EQ((*roots)[0], node);
    // The array is counted too, and the caller releases it.
    roots->UnRef();
    // Gives up the test's own reference from creating the node.
    node->UnRef();
    other->UnRef();
    scene->UnRef();
}

} // namespace
