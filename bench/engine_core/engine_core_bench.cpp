// Hot paths of the engine object model: finding members by name (the loader,
// routes and scripts resolve every field this way), delivering an event to
// its listeners, and handing MF values between fields.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"

namespace {

// A node-sized class: a base with the metadata trio and a derived class with
// ten inputOutput fields listed as field, set_ and _changed members.
class BBase : public CKvoObject {
    KVO_DECLARE_CLASS(BBase)

public:
    void SetMetadata(int v) { metadata = v; }
    int GetMetadata() const { return metadata; }
    int metadata = 0;
    CKvoCallbackList metadataChanged;
    // One record of each kind, shared by all instances; the accessors are bound at compile time
    // through the member pointers given to the templates below.
    static CKvoClassMember m_value, m_method, m_callback;
};
CKvoClassMember BBase::m_value =
    KvoFieldMember("metadata", eSFNode, &KvoGetterOf<&BBase::GetMetadata>, &KvoSetterOf<&BBase::SetMetadata>);
CKvoClassMember BBase::m_method = KvoMethodMember("set_metadata", eSFNode, &KvoSetterOf<&BBase::SetMetadata>);
CKvoClassMember BBase::m_callback =
    KvoCallbackMember("metadata_changed", eSFNode, &KvoCallbackListOf<&BBase::metadataChanged>);
CKvoClassMember* baseMembers[] = {&BBase::m_value, &BBase::m_method, &BBase::m_callback};
// The count is given by hand and must match the length of baseMembers.
KVO_IMPLEMENT_CLASS(BBase, CKvoObject, nullptr, baseMembers, 3)

// Its record is built at start-up from the name list below.
class BNode : public BBase {
public:
    void Set(int v) { value = v; }
    int Get() const { return value; }
    // All ten fields read and write this one value and share the one listener list below; only
    // their names differ, which is enough for measuring lookups.
    int value = 0;
    CKvoCallbackList changed;
};

std::vector<std::string>& Names()
{
    // Owns the text behind the c_str() pointers given to the records. It is constructed while
    // Records() is still being built, so it is destroyed after the records, and it must not change
    // once they exist.
    static std::vector<std::string> names;
    return names;
}

std::vector<CKvoClassMember>& Records()
{
    static std::vector<CKvoClassMember> records = [] {
        std::vector<CKvoClassMember> r;
        static const char* const fields[] = {"translation", "rotation", "scale", "scaleOrientation", "center",
                                             "bboxCenter", "bboxSize", "children", "visible", "description"};
        for (const char* f : fields) {
            Names().push_back(f);
            Names().push_back(std::string("set_") + f);
            Names().push_back(std::string(f) + "_changed");
        }
        // A second loop, because growing the name list can move its strings and invalidate
        // pointers taken earlier. Each step of three covers one field: i = 3 gives rotation,
        // set_rotation and rotation_changed. Ten fields make 30 records.
        for (std::size_t i = 0; i < Names().size(); i += 3) {
            r.push_back(KvoFieldMember(Names()[i].c_str(), eSFInt32, &KvoGetterOf<&BNode::Get>, &KvoSetterOf<&BNode::Set>));
            r.push_back(KvoMethodMember(Names()[i + 1].c_str(), eSFInt32, &KvoSetterOf<&BNode::Set>));
            r.push_back(KvoCallbackMember(Names()[i + 2].c_str(), eSFInt32, &KvoCallbackListOf<&BNode::changed>));
        }
        return r;
    }();
    return records;
}

std::vector<CKvoClassMember*>& Table()
{
    // Holds pointers into the vector of Records(), which must therefore not grow or be reordered
    // afterwards.
    static std::vector<CKvoClassMember*> table = [] {
        std::vector<CKvoClassMember*> t;
        for (CKvoClassMember& m : Records())
            t.push_back(&m);
        return t;
    }();
    return table;
}

CKvoClass& NodeClass()
{
    // BBase's class is passed as the parent, which is how a name missing from the 30 records, such
    // as set_metadata, can still be found. Building it on first call also ensures that the table
    // exists before the class and outlives it.
    static CKvoClass cls("BNode", &KvoCreate<BNode>, Table().data(), static_cast<std::int32_t>(Table().size()),
                         &BBase::m_class);
    return cls;
}

void BM_FindClassMember(benchmark::State& state)
{
    CKvoClass& cls = NodeClass();
    // The argument picks the case: the first of the 30 records, the last one, a member of the base
    // class, and a name that neither class has.
    const char* names[] = {"translation", "description_changed", "set_metadata", "no_such_field"};
    const char* name = names[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(cls.FindClassMember(name));
}
BENCHMARK(BM_FindClassMember)->DenseRange(0, 3)->ArgName("first_last_base_missing");

void BM_FindTypedMember(benchmark::State& state)
{
    CKvoClass& cls = NodeClass();
    // The same name as case 1 of BM_FindClassMember, so the two times can be compared.
    for (auto _ : state)
        benchmark::DoNotOptimize(cls.FindCallback("description_changed"));
}
BENCHMARK(BM_FindTypedMember);

void Count(CKvoObject*, CKvoClassMember*, void* value, void* user)
{
    *static_cast<int*>(user) += *static_cast<int*>(value);
}

void BM_CallCallbacks(benchmark::State& state)
{
    BNode node;
    // BNode declares no class record of its own, so the event is looked up through NodeClass() and
    // not through the node.
    CKvoClassMember* event = NodeClass().FindCallback("translation_changed");
    int sum = 0;
    // The same function and sum are registered repeatedly, and each registration counts as one
    // item per iteration. With a value of 1, eight listeners raise the sum by 8 per delivery.
    for (int i = 0; i < state.range(0); ++i)
        node.AddCallback(event, &Count, &sum);
    int value = 1;
    for (auto _ : state)
        node.CallCallbacks(event, &value);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CallCallbacks)->Arg(1)->Arg(8)->Arg(64);

void BM_FieldValueChanged(benchmark::State& state)
{
    CKvoSFFloat field;
    int sum = 0;
    // The event's static record is passed directly, so no lookup by name takes part in this
    // benchmark.
    field.AddCallback(&CKvoField::m_callbackvalue_changed, &Count, &sum);
    float v = 0.0f;
    for (auto _ : state) {
        field.SetValue(v);
        v += 1.0f;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FieldValueChanged);

void BM_MFieldCopy(benchmark::State& state)
{
    CKvoMFVec3f source;
    auto* points = new CKvoArray<point3>(static_cast<std::size_t>(state.range(0)));
    for (int i = 0; i < state.range(0); ++i)
        points->push_back(point3(float(i), 1.0f, 2.0f));
    source.SetValue(points);
    // The field holds its own reference by now, so the creator's can be dropped.
    points->UnRef();
    CKvoMFVec3f target;
    for (auto _ : state) {
        CKvoArray<point3>* shared = nullptr;
        // Copy hands out a reference that the caller must release, hence the UnRef in each
        // iteration; without it the array's count would climb and the array would never be freed.
        source.Copy(&shared);
        target.SetValue(shared);
        shared->UnRef();
    }
    benchmark::DoNotOptimize(target.GetSize());
}
// Two sizes far apart show whether handing over the value costs time per element or only per
// array.
BENCHMARK(BM_MFieldCopy)->Arg(16)->Arg(100000);

void BM_MFStringBuild(benchmark::State& state)
{
    for (auto _ : state) {
        auto* urls = new CKvoArray<CKvoString*>;
        for (int i = 0; i < state.range(0); ++i) {
            auto* s = new CKvoString("http://example.org/world.wrl");
            urls->push_back(s);
            // The array keeps the string alive from here on, so releasing the array later releases
            // its strings too.
            s->UnRef();
        }
        // The value is passed by address, which for an MF type means the address of the array
        // pointer. The local reference is dropped only after the field has taken the array;
        // releasing the field then ends the last use.
        CKvoField* f = CKvoField::CreateField(eMFString, &urls);
        urls->UnRef();
        f->UnRef();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MFStringBuild)->Arg(4);

} // namespace
