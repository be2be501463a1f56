/*
 * Checks that building calls, made in the order a reader makes them, give the right records,
 * messages and live nodes. The calls go through LoaderRun and add records to the builder of the
 * current scope, the scene's or a PROTO's; tests read those records directly, or run them by
 * creating a scene or an instance. A field's nodes are built first and the call that sets or
 * declares the field then takes them. The standard class table and the numbering of Script classes
 * are shared by the whole process, so the order of tests matters for the first one. Scenes and
 * instances belong to the test and are released before their LoaderRun ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include "engine/core/kvo_world.h"
#include "engine/core/point3.h"
#include "engine/loader/proto_builder.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/script/kvo_script.h"
#include "tests/engine/loader/building/loader_fixture.h"

namespace {

using Code = ProtoCode;

// The first word of each record of a stream.
std::vector<const ProtoBuilder::Word*> Records(const Code& code)
{
    // Records differ in length, so the walk steps by RecordWords; a fixed step would take operands
    // for opcodes. The pointers lead into the code itself and hold only while it is unchanged.
    std::vector<const ProtoBuilder::Word*> out;
    for (const ProtoBuilder::Word* at = code.begin(); at < code.end(); at += ProtoBuilder::RecordWords(at))
        out.push_back(at);
    return out;
}

// The opcodes of a stream, operands left out.
std::vector<ProtoBuilder::Word> Opcodes(const Code& code)
{
    std::vector<ProtoBuilder::Word> out;
    // The first word carries an operand beside the opcode, so it cannot be compared with an opcode
    // as it stands.
    for (const ProtoBuilder::Word* at : Records(code))
        out.push_back(ProtoCode::OpcodeOf(*at));
    return out;
}

// The cast is unchecked: use it only for a child that is a group, or where the result serves as a
// plain pointer to compare. The index must be below the child count, as nothing stops the iterator
// at the end.
CKvoGroup* Child(CKvoGroup* group, int i)
{
    auto it = group->GetChildList().begin();
    std::advance(it, i);
    return static_cast<CKvoGroup*>(*it);
}

point3 Center(CKvoGroup* g)
{
    point3 p;
    g->GetBboxCenter(&p);
    return p;
}

// Runs first: no Script class was made in this process before.
TEST(RunTimeClasses, ScriptAndShaderClassesAreNumberedPerProcess)
{
    LoaderRun run;
    CKvoClassSymbol* first = run->BeginMakeScript();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetText(), "ScriptClass_0");
    run->EndMakeScript();
    LoaderRun other;
    // A second loader goes on from the first one's number, which shows that the counter is not
    // kept per loader.
    EXPECT_STREQ(other->BeginMakeScript()->GetText(), "ScriptClass_1");
    other->EndMakeScript();
    CKvoClassSymbol* shader = run->BeginMakeShader();
    // Shaders have a counter of their own: two Script classes were made before, yet this one
    // starts at 0.
    EXPECT_STREQ(shader->GetText(), "ShaderClass_0");
    EXPECT_STREQ(shader->GetDefaultContainerField()->GetBuf(), "programs");
    run->EndMakeShader();
    EXPECT_EQ(run->GetClassStackDepth(), 0);

    // One list per thread, so the threads need no lock here and share only what the loaders
    // themselves share.
    std::vector<std::string> names[2];
    auto make = [&names](int t) {
        // Each thread drives its own loader; only the numbering of the classes is contended.
        LoaderRun local(false);
        for (int i = 0; i < 1000; ++i) {
            names[t].push_back(local->BeginMakeScript()->GetText());
            local->EndMakeScript();
        }
    };
    std::thread a(make, 0);
    std::thread b(make, 1);
    a.join();
    b.join();
    std::set<std::string> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    // Two threads with 1000 names each: a number given out twice would collapse in the set and
    // leave fewer than 2000.
    EXPECT_EQ(all.size(), 2000u);
}

TEST(ClassSymbols, TheStandardTableIsMadeOnceWithEveryRow)
{
    LoaderRun run;
    CKvoSymbolTable* table = CKvoFileLoader::GetClassSymbols();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(), 105);
    LoaderRun second;
    // Making another loader must neither replace the table nor file its rows again, so both the
    // pointer and the count are compared.
    EXPECT_EQ(CKvoFileLoader::GetClassSymbols(), table);
    EXPECT_EQ(table->GetCount(), 105);

    CKvoClassSymbol* transform = run->LookupClassSymbol("Transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_STREQ(transform->GetClass()->GetName(), "Transform");
    // Type names are matched with their case.
    EXPECT_EQ(run->LookupClassSymbol("transform"), nullptr);

    CKvoClassSymbol* group = run->LookupClassSymbol("Group");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetClass(), CKvoGroup::GetClassData());
    EXPECT_STREQ(CKvoGroup::GetClassData()->GetName(), "Group");
    // The list a name is looked up in has one entry for each member of the class, so none was lost
    // or doubled when the symbol was made.
    EXPECT_EQ(group->GetAttributes()->GetCount(), CKvoGroup::GetClassData()->GetNumMembers());
    EXPECT_NE(group->FindAttribute("bboxCenter"), nullptr);
    EXPECT_EQ(run->LookupClassSymbol("Script")->GetClass(), CKvoScript::GetClassData());

    const struct {
        const char* type;
        const char* container;
    } containers[] = {{"Appearance", "appearance"}, {"Coordinate", "coord"},   {"MetadataFloat", "metadata"},
                      {"Box", "geometry"},          {"AudioClip", "source"},   {"ShaderProgram", "programs"},
                      {"Group", "children"},        {"FontStyle", "fontStyle"}};
    for (const auto& c : containers) {
        CKvoClassSymbol* s = run->LookupClassSymbol(c.type);
        ASSERT_NE(s, nullptr) << c.type;
        EXPECT_STREQ(s->GetDefaultContainerField()->GetBuf(), c.container) << c.type;
    }
    // A world's own PROTO named Box hides the standard Box in that world only.
    CKvoClassSymbol* standardBox = run->LookupClassSymbol("Box");
    // An empty declaration is enough to file the name Box in this world's scope, which is searched
    // before the standard table.
    run->BeginProtoDeclaration(run.n("Box"), 0);
    run->EndProtoDeclaration(nullptr);
    EXPECT_NE(run->LookupClassSymbol("Box"), standardBox);
    EXPECT_EQ(second->LookupClassSymbol("Box"), standardBox);
    // The file's own scope comes first, then "#Browser".
    EXPECT_EQ(run->GetSceneSymbol()->GetEnclosing(), CKvoFileLoader::GetGlobalNames());
    EXPECT_STREQ(run->GetSceneSymbol()->GetText(), "#Scene");
}

// Group { children [ DEF A Foo { children [ Group { } ] } ] }  Group { children [ USE A ] }
// Every member of every standard node type is found by its name, and by
// its name with its own kind, and near names are not: each answer is the
// first attribute that a scan of the names in order finds.
TEST(ClassSymbols, AttributesAreFoundByNameAsAScanInOrderFindsThem)
{
    LoaderRun run;
    CKvoSymbolTable* table = CKvoFileLoader::GetClassSymbols();
    ASSERT_NE(table, nullptr);
    // A mask of 0 takes any kind.
    auto scan = [](CKvoAttributeList* list, const std::string& name, int mask) -> CKvoAttributeSymbol* {
        for (int j = 0; j < list->GetCount(); ++j)
            if (name == list->Get(j)->GetText() && (!mask || (list->Get(j)->GetMember()->Resolved()->m_kind & mask)))
                return list->Get(j);
        return nullptr;
    };
    int checked = 0;
    for (int c = 0; c < table->GetCount(); ++c) {
        auto* cls = static_cast<CKvoClassSymbol*>(table->GetSymbol(c));
        CKvoAttributeList* list = cls->GetAttributes();
        for (int i = 0; i < list->GetCount(); ++i) {
            const std::string name = list->Get(i)->GetText();
            const int kind = list->Get(i)->GetMember()->Resolved()->m_kind;
            // For a member named url the probes are url, url_, ur and xurl. They are compared with
            // the scan and not with null, because a near name can itself be a real member.
            for (const std::string& probe : {name, name + "_", name.substr(0, name.size() - 1), "x" + name}) {
                ASSERT_EQ(list->Find(probe.c_str()), scan(list, probe, 0)) << cls->GetText() << ": " << probe;
                ASSERT_EQ(list->Find(probe.c_str(), kind), scan(list, probe, kind)) << cls->GetText() << ": " << probe;
            }
            ++checked;
        }
        EXPECT_EQ(list->Find(""), nullptr);
        EXPECT_EQ(list->Find(static_cast<const char*>(nullptr)), nullptr);
    }
    // Guards against passing on empty lists, where the loops above would compare nothing.
    ASSERT_GT(checked, 0);
}

TEST(ClassSymbols, ANameGivenTwiceFindsTheFirstOfTheKindAskedFor)
{
    // Enough names that the list's index grows while they are added.
    CKvoAttributeList list;
    // Borrowed from Group for their kinds alone, an event in and an event out; the names they are
    // filed under here are made up.
    CKvoClassMember* in = &CKvoGroup::m_methodset_bboxCenter;
    CKvoClassMember* out = &CKvoGroup::m_callbackbboxCenter_changed;
    auto add = [&list](const std::string& name, CKvoClassMember* member) {
        CKvoString* text = new CKvoString(name.c_str());
        list.Add(new CKvoAttributeSymbol(text, member));
        // The symbol must hold its own reference to the text, as the test's one ends here while
        // lookups by that text follow.
        text->UnRef();
        return list.Get(list.GetCount() - 1);
    };
    for (int i = 0; i < 5; ++i)
        add("f" + std::to_string(i), in);
    CKvoAttributeSymbol* firstIn = add("twice", in);
    for (int i = 5; i < 40; ++i)
        add("f" + std::to_string(i), in);
    // Same name, other kind, and 36 entries after the first: the lookup must pass over firstIn to
    // reach it when an event out is asked for.
    CKvoAttributeSymbol* thenOut = add("twice", out);
    EXPECT_EQ(list.Find("twice"), firstIn);
    EXPECT_EQ(list.Find("twice", eKvoEventIn), firstIn);
    EXPECT_EQ(list.Find("twice", eKvoEventOut), thenOut);
    // A matching name is not enough: neither entry is of the kind field.
    EXPECT_EQ(list.Find("twice", eKvoField), nullptr);
    // f0 to f4 take places 0 to 4, the first "twice" takes 5, and f5 to f39 take 6 to 40.
    EXPECT_EQ(list.Find("f39"), list.Get(40));
    EXPECT_EQ(list.Find("f40"), nullptr);
    EXPECT_EQ(CKvoAttributeList().Find("twice"), nullptr);
}

// A type that is unknown and one that is known but not implemented are both skipped, each with its
// own message. Calls inside the skipped node still have to balance, and nodes built there are not
// lost.
TEST(NodeBuilding, UnknownTypesAreSkippedAndLeaveAnEmptyPlace)
{
    LoaderRun run;
    run.Begin("Group");
    run.reader->line = 3;
    // The name goes to the skipped Foo. It still counts as defined, so the later USE is recorded
    // and not reported as unknown.
    run.Def("A");
    run.Begin("Foo");
    EXPECT_EQ(run->LookupAttribute("children"), nullptr);
    run.Begin("Group");
    run.End();
    run.End();
    // Takes the nodes built since the outer Group began: the Group from inside Foo and the empty
    // place left by Foo.
    run.Field("children", nullptr);
    run.End();
    EXPECT_TRUE(run.Said("Unknown node type 'Foo' at line 3; skipping"));
    run.Begin("Group");
    run.Use("A");
    run.Field("children", nullptr);
    run.End();
    run.reader->line = 4;
    run.Begin("ShaderProgram");
    run.End();
    EXPECT_TRUE(run.Said("Unimplemented node type 'ShaderProgram' at line 4; skipping"));

    // The inner Group's Begin and End come before the Null, as Foo leaves its empty place when it
    // ends. The second Group records a Use although its name has no node, and the last Null is the
    // ShaderProgram at the root.
    const std::vector<ProtoBuilder::Word> expected = {eOpBegin, eOpBegin, eOpEnd, eOpNull, eOpMFNode, eOpEnd,
                                                      eOpBegin, eOpUse,   eOpMFNode, eOpEnd, eOpNull};
    EXPECT_EQ(Opcodes(run->GetSceneSymbol()->GetBuilder()->GetCode()), expected);

    CKvoScene* scene = run.Scene();
    ASSERT_GE(scene->GetChildCount(), 2);
    auto* first = Child(scene, 0);
    auto* second = Child(scene, 1);
    // The known node inside the skipped one is kept; the skipped node itself
    // and the USE of its name give no node.
    EXPECT_EQ(first->GetChildCount(), 1);
    EXPECT_EQ(second->GetChildCount(), 0);
    scene->UnRef();
}

// Script { field MFNode nodes [ Group { } ] }
// Group { children [ Group { } Group { } ] }
// The Script's field keeps the array its nodes came in; the next field's
// nodes must arrive in an array of their own.
TEST(NodeBuilding, AKeptArrayOfNodesIsNotFilledByTheNextField)
{
    LoaderRun run;
    run->BeginMakeScript();
    // The access is set before the default's nodes are built, and AddField then declares the field
    // with that access and takes the nodes.
    run->SetFieldAccess(eKvoInitializeOnly);
    run.Begin("Group");
    run.End();
    CKvoAttributeSymbol* nodes = run->AddField(eMFNode, run.n("nodes"), nullptr);
    run->EndMakeScript();
    run.Begin("Group");
    run.Begin("Group");
    run.End();
    run.Begin("Group");
    run.End();
    run.Field("children", nullptr);
    run.End();

    CKvoScene* scene = run.Scene();
    ASSERT_EQ(scene->GetChildCount(), 2);
    // The first child is a Script, so it is taken as a plain node and not through Child, which
    // casts to a group.
    auto* script = static_cast<CKvoNode*>(*scene->GetChildList().begin());
    CKvoArray<CKvoNode*>* kept = nullptr;
    // The array is lent, so the test does not release it.
    script->GetValue(nodes->GetMember(), &kept);
    ASSERT_NE(kept, nullptr);
    // Had the loader gone on filling the same array, the second Group's two children would show up
    // here as well.
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ((*kept)[0]->GetClass(), CKvoGroup::GetClassData());
    EXPECT_EQ(Child(scene, 1)->GetChildCount(), 2);
    scene->UnRef();
}

// The roots are, by index: 0 the Group whose USE failed, 1 and 2 the two nodes named X, and 3 the
// Group that uses X.
TEST(NodeBuilding, UseOfAnUnknownNameAndDefsThatRebind)
{
    LoaderRun run;
    run.reader->line = 5;
    run.Begin("Group");
    // The failed USE is reported and gives no node, while the Group around it is still built.
    run.Use("A");
    run.Field("children", nullptr);
    run.End();
    EXPECT_TRUE(run.Said("Attempt to USE non-existent or unimplemented node 'A' at line 5; skipping"));

    run.Def("X");
    run.Begin("Group");
    run.End();
    run.Def("X");
    run.Begin("Group");
    run.End();
    run.Begin("Group");
    run.Use("X");
    run.Field("children", nullptr);
    run.End();
    CKvoScene* scene = run.Scene();
    ASSERT_EQ(scene->GetChildCount(), 4);
    EXPECT_EQ(Child(scene, 0)->GetChildCount(), 0);
    ASSERT_EQ(Child(scene, 3)->GetChildCount(), 1);
    // The same object and not a copy: USE refers to the latest DEF of the name, which is root 2.
    // Looking the name up in the finished scene must agree.
    EXPECT_EQ(Child(Child(scene, 3), 0), Child(scene, 2));
    EXPECT_EQ(scene->GetNamedNode("X"), Child(scene, 2));
    scene->UnRef();
}

// S is still open when it is used. A node that held a counted reference to itself would never be
// released, so the USE is refused with a message and the Script is still made.
TEST(NodeBuilding, ANodeIsNeverPlacedInsideItself)
{
    LoaderRun run;
    run.Def("S");
    run.reader->line = 2;
    run->BeginMakeScript();
    run.Use("S");
    run->AddField(eSFNode, run.n("self"), nullptr);
    run->EndMakeScript();
    EXPECT_TRUE(run.Said("Warning: USE of node 'S' inside its own definition at line 2; skipping"));
    CKvoScene* scene = run.Scene();
    ASSERT_EQ(scene->GetChildCount(), 1);
    scene->UnRef();
}

TEST(NodeBuilding, RoutesFindTheirEventFormsAndReportTheirFaults)
{
    LoaderRun run;
    run.Def("A");
    run.Begin("Group");
    run.End();
    run.Def("B");
    run.Begin("Group");
    run.End();
    // Both ends are given by the plain field name; the loader turns the source into
    // bboxCenter_changed and the target into set_bboxCenter.
    run.Route("A", "bboxCenter", "B", "bboxCenter");
    run.reader->line = 9;
    // A list of nodes cannot feed a vector, so the route is dropped although both names exist.
    run.Route("A", "children", "B", "bboxCenter");
    EXPECT_TRUE(run.Said("Warning: incompatible field types in ROUTE statement at line 9; skipping."));
    run.Route("A", "colour", "B", "bboxCenter");
    EXPECT_TRUE(run.Said("Warning: unknown field 'colour' of node 'A' in ROUTE statement at line 9; skipping."));
    run.Route("A", "bboxCenter", "B", "size");
    EXPECT_TRUE(run.Said("Warning: unknown field 'size' of node 'B' in ROUTE statement at line 9; skipping."));
    // C has no DEF yet at this point. The one that follows must not bring the route back, so a
    // ROUTE needs both of its nodes defined before it.
    run.Route("A", "bboxCenter", "C", "bboxCenter");
    EXPECT_TRUE(
        run.Said("Warning: non-existent or unimplemented node 'C' in ROUTE statement at line 9; skipping."));
    run.Def("C");
    run.Begin("Group");
    run.End();

    const Code& code = run->GetSceneSymbol()->GetBuilder()->GetCode();
    // A route record: eventOut with the opcode, eventIn, then the source's
    // DEF index below the target's.
    int routes = 0;
    for (const ProtoBuilder::Word* at : Records(code))
        if (ProtoCode::OpcodeOf(at[0]) == eOpRoute) {
            ++routes;
            EXPECT_EQ(ProtoCode::OperandOf(at[0]),
                      reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_callbackbboxCenter_changed));
            EXPECT_EQ(at[1], reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_methodset_bboxCenter));
            // A is DEF 0 and B is DEF 1, so the word is 1 in the upper 32 bits and 0 in the lower.
            // Swapped ends would give 1 instead.
            EXPECT_EQ(at[2], ProtoBuilder::Word{1} << 32);
        }
    EXPECT_EQ(routes, 1);
    CKvoScene* scene = run.Scene();
    // The records are run here: one good route out of five statements must reach the live scene.
    EXPECT_EQ(scene->GetRouteCount(), 1);
    scene->UnRef();
}

// PROTO P [ inputOutput SFVec3f center 1 2 3 ] { DEF G Group { bboxCenter IS center } }
struct CenterProto {
    LoaderRun run;
    CKvoProtoSymbol* proto = nullptr;

    CenterProto()
    {
        run->BeginProtoDeclaration(run.n("P"), 0);
        // Taken while the declaration is open, when the PROTO itself is the current scope; after
        // the end the scope is the scene's again.
        proto = run->GetCurrentScope();
        run->SetFieldAccess(eKvoField);
        // A local of the constructor, so the loader has to copy the default: instances are made
        // after it is gone.
        point3 center(1, 2, 3);
        run->AddField(eSFVec3f, run.n("center"), &center);
        run.Def("G");
        run.Begin("Group");
        // Must come while the Group is open, since the first name is looked up in the node being
        // built and the second in the PROTO's interface.
        run->AddIS(run.n("bboxCenter"), run.n("center"));
        run.End();
        run->EndProtoDeclaration(nullptr);
    }
    // The caller gets a reference of its own to release.
    CKvoProto* Instance()
    {
        return reinterpret_cast<CKvoProto*>(proto->GetClass()->Create());
    }
    CKvoClassMember* Member(const char* name) { return proto->GetClass()->FindClassMember(name); }
};

// Fits only members that carry a point3, with a point3 as the listener's data; both pointers are
// cast without a check.
void Record(CKvoObject*, CKvoClassMember*, void* value, void* data)
{
    *static_cast<point3*>(data) = *static_cast<point3*>(value);
}

TEST(ProtoDeclaration, AnInputOutputFieldIsConnectedWithItsEvents)
{
    CenterProto p;
    int links = 0;
    for (ProtoBuilder::Word op : Opcodes(p.proto->GetBuilder()->GetCode()))
        links += op == eOpIS;
    // One IS in the text becomes three records for an inputOutput field: the value, the event in
    // and the event out.
    EXPECT_EQ(links, 3);
    EXPECT_EQ(p.run->LookupClassSymbol("P"), p.proto);

    CKvoProto* a = p.Instance();
    CKvoProto* b = p.Instance();
    auto* ga = static_cast<CKvoGroup*>(a->GetImplementation());
    auto* gb = static_cast<CKvoGroup*>(b->GetImplementation());
    ASSERT_NE(ga, nullptr);
    // Each instance runs the body's records anew, so a later change to one must not show in the
    // other.
    EXPECT_NE(ga, gb);
    EXPECT_EQ(a->GetNamedNode("G"), ga);
    EXPECT_FLOAT_EQ(Center(ga).z, 3.0f);

    point3 moved(4, 5, 6);
    // Set on the instance, the value has to reach the Group in its body; b still shows the
    // default's 1.
    a->SetValue(p.Member("center"), &moved);
    EXPECT_FLOAT_EQ(Center(ga).x, 4.0f);
    EXPECT_FLOAT_EQ(Center(gb).x, 1.0f);
    point3 sent(7, 8, 9);
    // The same field by way of its event in, which needs a link of its own.
    a->CallMethod(p.Member("set_center"), &sent);
    EXPECT_FLOAT_EQ(Center(ga).y, 8.0f);

    // Events out of the body reach listeners once the instance is realized.
    a->Realize();
    point3 heard(0, 0, 0);
    CKvoCallback* listener = a->AddCallback(p.Member("center_changed"), &Record, &heard);
    ASSERT_NE(listener, nullptr);
    // The opposite direction: a change on the Group inside must leave the instance as
    // center_changed. The earlier values were positive, so -3 can only come from this call.
    ga->SetBboxCenter(point3(-1, -2, -3));
    EXPECT_FLOAT_EQ(heard.z, -3.0f);
    // The listener's data is a local of this test, so it is taken off while the instance still
    // exists.
    a->RemoveCallback(p.Member("center_changed"), listener);
    a->UnRef();
    b->UnRef();
}

// Each faulty IS gives a message and leaves no record, while good ones on the same field still
// work afterwards.
TEST(ProtoDeclaration, IsFaultsAreReportedAndRecordNothing)
{
    LoaderRun run;
    run->BeginProtoDeclaration(run.n("Q"), 0);
    run->SetFieldAccess(eKvoField);
    run->AddField(eSFFloat, run.n("size"), nullptr);
    run->AddEventIn(eSFVec3f, run.n("push"));
    run->AddEventOut(eSFVec3f, run.n("moved"));
    run.reader->line = 7;
    run.Begin("Group");
    // bboxCenter is a vector and size a single float.
    run->AddIS(run.n("bboxCenter"), run.n("size"));
    EXPECT_TRUE(run.Said("Warning: different field types in IS connect ( bboxCenter IS size ) at line 7; skipping."));
    run->AddIS(run.n("width"), run.n("size"));
    EXPECT_TRUE(run.Said("Warning: unknown field 'width' at line 7; skipping"));
    run->AddIS(run.n("bboxCenter"), run.n("nothing"));
    EXPECT_TRUE(run.Said("Warning: unknown PROTO field in IS statement: 'nothing' at line 7; skipping"));
    // Every form of IS compares the types of its two ends.
    run->AddIS(run->LookupAttribute("bboxCenter"), run.n("size"));
    // The message appears twice, once for the form with two names and once for the form with a
    // looked-up attribute, so neither skips the comparison.
    EXPECT_EQ(std::count(run.app->lines.begin(), run.app->lines.end(),
                         "Warning: different field types in IS connect ( bboxCenter IS size ) at line 7; skipping."),
              2);
    // An event in and an event out reach the field's own event forms.
    run->AddIS(run.n("bboxCenter"), run.n("push"));
    run->AddIS(run.n("bboxCenter"), run.n("moved"));
    run.End();
    run->EndProtoDeclaration(nullptr);
    auto* q = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("Q"));
    const Code& code = q->GetBuilder()->GetCode();
    std::vector<std::uintptr_t> targets;
    for (const ProtoBuilder::Word* at : Records(code))
        if (ProtoCode::OpcodeOf(at[0]) == eOpIS)
            targets.push_back(at[1]);
    // Two targets for six IS calls, in the order of the good ones: push leads to the event in and
    // moved to the event out. An extra entry would mean that a refused IS was recorded.
    const std::vector<std::uintptr_t> expected = {
        reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_methodset_bboxCenter),
        reinterpret_cast<std::uintptr_t>(&CKvoGroup::m_callbackbboxCenter_changed)};
    EXPECT_EQ(targets, expected);
}

TEST(ProtoDeclaration, BodiesSeeOnlyTheirOwnDefNames)
{
    LoaderRun run;
    run.Def("Outer");
    run.Begin("Group");
    run.End();
    run->BeginProtoDeclaration(run.n("R"), 0);
    run.reader->line = 12;
    run.Begin("Group");
    // Outer is defined in the scene, but the USE is looked up in R's own scope, where the name
    // does not exist.
    run.Use("Outer");
    run.Field("children", nullptr);
    run.End();
    run->EndProtoDeclaration(nullptr);
    EXPECT_TRUE(run.Said("Attempt to USE non-existent or unimplemented node 'Outer' at line 12; skipping"));
    auto* r = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("R"));
    auto* instance = reinterpret_cast<CKvoProto*>(r->GetClass()->Create());
    ASSERT_NE(instance->GetImplementation(), nullptr);
    // The body's Group is made all the same, only without the child.
    EXPECT_EQ(static_cast<CKvoGroup*>(instance->GetImplementation())->GetChildCount(), 0);
    instance->UnRef();
}

// PROTO W [ ] { DEF A Group { } DEF B Group { } ROUTE A.bboxCenter TO B.bboxCenter }
TEST(ProtoDeclaration, EveryInstanceGetsItsOwnRoutes)
{
    LoaderRun run;
    run->BeginProtoDeclaration(run.n("W"), 0);
    run.Def("A");
    run.Begin("Group");
    run.End();
    run.Def("B");
    run.Begin("Group");
    run.End();
    // The source is given by its plain name and the target by its full event name; both forms lead
    // to the same members.
    run.Route("A", "bboxCenter", "B", "set_bboxCenter");
    run->EndProtoDeclaration(nullptr);
    auto* w = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("W"));
    auto* a = reinterpret_cast<CKvoProto*>(w->GetClass()->Create());
    auto* b = reinterpret_cast<CKvoProto*>(w->GetClass()->Create());
    EXPECT_EQ(a->GetRouteCount(), 1);
    EXPECT_EQ(b->GetRouteCount(), 1);
    auto* source = static_cast<CKvoNode*>(a->GetNamedNode("A"));
    auto* target = static_cast<CKvoNode*>(a->GetNamedNode("B"));
    // The nodes come from a, so the route must be found in a.
    EXPECT_NE(a->FindRoute(source, &CKvoGroup::m_callbackbboxCenter_changed, target, &CKvoGroup::m_methodset_bboxCenter),
              nullptr);
    // The same nodes asked of b give nothing: its one route joins its own A and B, not those of
    // the first instance.
    EXPECT_EQ(b->FindRoute(source, &CKvoGroup::m_callbackbboxCenter_changed, target, &CKvoGroup::m_methodset_bboxCenter),
              nullptr);
    a->UnRef();
    b->UnRef();
}

// PROTO S [ initializeOnly SFNode n Group { } ] { Script { field SFNode node IS n } }
TEST(ProtoDeclaration, NodeDefaultsAreMadeForEveryInstance)
{
    LoaderRun run;
    run->BeginProtoDeclaration(run.n("S"), 0);
    run->SetFieldAccess(eKvoInitializeOnly);
    // The default node is built between the access and the declaration of n, outside the body, and
    // AddField then takes it with a null value.
    run.Begin("Group");
    run.End();
    run->AddField(eSFNode, run.n("n"), nullptr);
    run->BeginMakeScript();
    // Declares the Script's field and connects it with n in a single call, so the Script must
    // still be open.
    run->AddISField(eSFNode, run.n("node"), run.n("n"));
    run->EndMakeScript();
    run->EndProtoDeclaration(nullptr);
    auto* s = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("S"));
    auto* a = reinterpret_cast<CKvoProto*>(s->GetClass()->Create());
    auto* b = reinterpret_cast<CKvoProto*>(s->GetClass()->Create());
    auto* sa = static_cast<CKvoScript*>(a->GetImplementation());
    auto* sb = static_cast<CKvoScript*>(b->GetImplementation());
    ASSERT_NE(sa, nullptr);
    CKvoClassMember* node = sa->GetClass()->FindClassMember("node");
    ASSERT_NE(node, nullptr);
    CKvoNode* na = nullptr;
    CKvoNode* nb = nullptr;
    // Lent like the values of other fields: the nodes are only compared here and not released.
    sa->GetValue(node, &na);
    sb->GetValue(node, &nb);
    ASSERT_NE(na, nullptr);
    ASSERT_NE(nb, nullptr);
    // The default is kept as records and not as one finished node. A shared node would let a
    // change in one instance show in the other.
    EXPECT_NE(na, nb);
    EXPECT_EQ(na->GetClass(), CKvoGroup::GetClassData());
    a->UnRef();
    b->UnRef();
}

TEST(ScriptNodes, DeclaredFieldsAreKeptAndCopiedPerInstance)
{
    LoaderRun run;
    run->BeginProtoDeclaration(run.n("T"), 0);
    // The class is made once, during the declaration, and the Scripts in both instances are of
    // this same class.
    CKvoClassSymbol* cls = run->BeginMakeScript();
    run->SetFieldAccess(eKvoInitializeOnly);
    CKvoAttributeSymbol* f = run->AddField(eMFFloat, run.n("f"), nullptr);
    auto* values = new CKvoArray<float>;
    values->push_back(1.0f);
    values->push_back(2.0f);
    // A list field's value is the array pointer itself, so its address is passed, not the array.
    run->SetValue(f, &values);
    // Drops the test's own reference, so the reference counts checked below have no share of it.
    values->UnRef();
    run->AddEventOut(eSFTime, run.n("done"));
    EXPECT_NE(run->LookupAttribute("url"), nullptr);
    run->EndMakeScript();
    run->EndProtoDeclaration(nullptr);
    auto* t = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("T"));
    auto* a = reinterpret_cast<CKvoProto*>(t->GetClass()->Create());
    auto* b = reinterpret_cast<CKvoProto*>(t->GetClass()->Create());
    auto* sa = static_cast<CKvoScript*>(a->GetImplementation());
    auto* sb = static_cast<CKvoScript*>(b->GetImplementation());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(sa->GetClass(), cls->GetClass());
    CKvoArray<float>* fa = nullptr;
    CKvoArray<float>* fb = nullptr;
    sa->GetValue(f->GetMember(), &fa);
    sb->GetValue(f->GetMember(), &fb);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    // Separate arrays, not one array with two owners; the write to the first element of fa then
    // proves it, as fb still reads 1.
    EXPECT_NE(fa, fb);
    ASSERT_EQ(fa->size(), 2u);
    (*fa)[0] = 5.0f;
    EXPECT_FLOAT_EQ((*fb)[0], 1.0f);
    // Lent: each Script's field keeps the only reference.
    EXPECT_EQ(fa->GetRefCount(), 1);
    EXPECT_EQ(fb->GetRefCount(), 1);

    double heard = 0;
    CKvoClassMember* done = sa->GetClass()->FindClassMember("done");
    // The lambda captures nothing, so it converts to a plain callback function, and the place to
    // write to travels as the data pointer. An SFTime value arrives as a double.
    CKvoCallback* listener = sa->AddCallback(
        done, [](CKvoObject*, CKvoClassMember*, void* v, void* d) { *static_cast<double*>(d) = *static_cast<double*>(v); },
        &heard);
    ASSERT_NE(listener, nullptr);
    double at = 2.5;
    sa->CallCallbacks(done, &at);
    EXPECT_DOUBLE_EQ(heard, 2.5);
    sa->RemoveCallback(done, listener);
    a->UnRef();
    b->UnRef();
}

TEST(ExternProto, ValuesWaitForTheFileAndArriveAfterTheDefaults)
{
    // Plays the part of the file behind the URL, so nothing is fetched. It is declared before run
    // and so destroyed after it, which keeps its PROTO alive for as long as Knob may refer to it.
    LoaderRun file;
    file->BeginProtoDeclaration(file.n("Button"), 0);
    file->SetFieldAccess(eKvoField);
    point3 center(1, 1, 1);
    file->AddField(eSFVec3f, file.n("center"), &center);
    file.Begin("Group");
    file->AddIS(file.n("bboxCenter"), file.n("center"));
    file.End();
    file->EndProtoDeclaration(nullptr);

    LoaderRun run;
    // The 1 marks an EXTERNPROTO: only the interface is declared here, and the body comes from
    // elsewhere.
    run->BeginProtoDeclaration(run.n("Knob"), 1);
    run->SetFieldAccess(eKvoField);
    run->AddField(eSFVec3f, run.n("center"), nullptr);
    auto* urls = new CKvoArray<CKvoString*>;
    urls->push_back(run.n("widgets.wrl#Button"));
    run->EndProtoDeclaration(&urls);
    auto* knob = static_cast<CKvoProtoSymbol*>(run->LookupClassSymbol("Knob"));
    // The symbol keeps the very array it was given, with its own reference, so the test can drop
    // its one next.
    EXPECT_EQ(knob->GetUrls(), urls);
    urls->UnRef();

    auto* instance = reinterpret_cast<CKvoProto*>(knob->GetClass()->Create());
    // An instance can be made before the file is there; it simply has no body yet.
    EXPECT_EQ(instance->GetImplementation(), nullptr);
    point3 set(9, 8, 7);
    // Set while there is no body to receive it, so the instance must remember it.
    instance->SetValue(knob->GetClass()->FindClassMember("center"), &set);

    // The part after # names the PROTO to take. A name the file lacks gives false and a message,
    // and the symbol can still be resolved afterwards.
    EXPECT_FALSE(knob->Resolve(file->GetSceneSymbol(), "widgets.wrl#Slider", nullptr));
    EXPECT_TRUE(run.Said("Warning: EXTERNPROTO 'Knob': no PROTO named 'Slider' in 'widgets.wrl#Slider'"));
    EXPECT_EQ(instance->GetImplementation(), nullptr);

    EXPECT_TRUE(knob->Resolve(file->GetSceneSymbol(), "widgets.wrl#Button", nullptr));
    auto* body = static_cast<CKvoGroup*>(instance->GetImplementation());
    ASSERT_NE(body, nullptr);
    // The file's default is 1 and the value set earlier is 9: the default goes in first and the
    // waiting value over it. In the other order the 9 would be lost.
    EXPECT_FLOAT_EQ(Center(body).x, 9.0f);
    auto* later = reinterpret_cast<CKvoProto*>(knob->GetClass()->Create());
    ASSERT_NE(later->GetImplementation(), nullptr);
    // Made after the file arrived and never set, so it gets its body at once, with the file's
    // default and not the 9 of the other instance.
    EXPECT_FLOAT_EQ(Center(static_cast<CKvoGroup*>(later->GetImplementation())).x, 1.0f);
    later->UnRef();
    instance->UnRef();
}

TEST(Scene, RootNodesMoveToTheWorldsMainLayer)
{
    LoaderRun run;
    run->AddMetaData(run.n("title"), run.n("Two groups"));
    run->SetEncodingType(eKvoEncodingClassic);
    run->SetSpecificationVersion("3.0");
    run.Begin("Group");
    run.End();
    run.Begin("Group");
    run.End();
    CKvoScene* scene = run.Scene();
    EXPECT_EQ(scene->GetEncoding(), eKvoEncodingClassic);
    EXPECT_STREQ(scene->GetSpecificationVersion(), "3.0");
    EXPECT_STREQ(scene->GetMetaData(run.n("title"))->GetBuf(), "Two groups");
    CKvoNode* first = Child(scene, 0);
    // Unlike the lent field values in the other tests, this array is the caller's to release.
    CKvoArray<CKvoNode*>* roots = scene->GetRootNodes();
    EXPECT_EQ(roots->size(), 2u);
    roots->UnRef();

    // The world takes over the scene: releasing the world at the end is enough, and the scene is
    // not released here.
    auto* world = new CKvoWorld(run.app, scene);
    // The roots no longer hang below the scene itself, but GetRootNodes still has to report them,
    // in their order.
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_EQ(world->GetScene(), scene);
    EXPECT_EQ(world->GetProtoContext(), scene);
    EXPECT_EQ(first->GetWorld(), world);
    roots = scene->GetRootNodes();
    ASSERT_EQ(roots->size(), 2u);
    EXPECT_EQ((*roots)[0], first);
    roots->UnRef();
    auto* added = new CKvoGroup;
    // Added once the world exists, a root goes straight to the world's layer, so the scene's own
    // child count stays 0.
    scene->AddRootNode(added);
    EXPECT_EQ(added->GetWorld(), world);
    EXPECT_EQ(scene->GetChildCount(), 0);
    // Drops only the reference from new; the world keeps the node.
    added->UnRef();
    world->UnRef();

    // The scene the application makes when it has nothing to show.
    CKvoSceneSymbol* empty = CKvoFileLoader::CreateNewTopLevelScene(run.app);
    CKvoScene* none = empty->CreateScene(run.app, nullptr);
    none->SetEncoding(0);
    none->SetSpecificationVersion("3.0");
    EXPECT_EQ(none->GetChildCount(), 0);
    EXPECT_EQ(none->GetEncoding(), 0);
    EXPECT_STREQ(none->GetSpecificationVersion(), "3.0");
    none->UnRef();
    delete empty;
}

} // namespace
