// Field value classes and the field factory: defaults, value_changed on
// every store, shared values and their references, mirrored node members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"

namespace {

CKvoNode* AsNode(CKvoObject* o)
{
    return reinterpret_cast<CKvoNode*>(o);
}

// A node-like object with one member of several field types.
class TNode : public CKvoObject {
    KVO_DECLARE_CLASS(TNode)

public:
    // Gives each member a value that differs from the default of a free-standing field, so a test
    // can tell whether a value really came from the node.
    explicit TNode(int* destroyed = nullptr) : destroyed(destroyed)
    {
        title = new CKvoString("node title");
        key = new CKvoArray<float>;
        key->push_back(0.5f);
        auto* pixels = new CKvoPixelArray;
        pixels->push_back(0xFF00FF);
        image = sKvoImage(1, 1, 3, pixels);
        // The image took its own reference on the pixels, so the one from new is released here and
        // the image remains the only owner.
        pixels->UnRef();
    }
    ~TNode() override
    {
        // The node owns one reference each on the title and the key. The image member releases its
        // pixels by itself.
        title->UnRef();
        key->UnRef();
        // A counter instead of a flag, because several nodes can share it.
        if (destroyed)
            ++*destroyed;
    }

    float GetSize() const { return size; }
    void SetSize(float v) { size = v; }
    double GetWeight() const { return weight; }
    void SetWeight(double v) { weight = v; }
    // The pointer is lent: no reference is added, and a caller that wants to keep the string must
    // take its own.
    CKvoString* GetTitle() const { return title; }
    void SetTitle(CKvoString* s)
    {
        // The new string is referenced before the old one is released. If both are the same object
        // with a count of 1, the other order would delete it before it is stored. The argument
        // must not be null.
        s->Ref();
        title->UnRef();
        title = s;
    }
    void SetKind(int v) { kind = v; }
    CKvoArray<float>* GetKey() const { return key; }
    // The same order of steps as in SetTitle, for the same reason.
    void SetKey(CKvoArray<float>* a)
    {
        a->Ref();
        key->UnRef();
        key = a;
    }
    // Returns the image through a pointer, where the other getters return their value. The member
    // declaration accepts either form.
    void GetImage(sKvoImage* out) const { *out = image; }
    void SetImage(sKvoImage v) { image = v; }
    void Call(int) {}

    int* destroyed;
    float size = 1.5f;
    double weight = 7.25;
    CKvoString* title;
    // Not 0, so that a field made for this member shows whether the node was asked.
    int kind = 3;
    CKvoArray<float>* key;
    sKvoImage image;

    static CKvoClassMember m_valuesize, m_valueweight, m_valuetitle, m_initkind, m_valuekey, m_valueimage,
        m_methodcall;
};

CKvoClassMember TNode::m_valuesize =
    KvoFieldMember("size", eSFFloat, &KvoGetterOf<&TNode::GetSize>, &KvoSetterOf<&TNode::SetSize>);
CKvoClassMember TNode::m_valueweight =
    KvoFieldMember("weight", eSFDouble, &KvoGetterOf<&TNode::GetWeight>, &KvoSetterOf<&TNode::SetWeight>);
CKvoClassMember TNode::m_valuetitle =
    KvoFieldMember("title", eSFString, &KvoGetterOf<&TNode::GetTitle>, &KvoSetterOf<&TNode::SetTitle>);
// There is no getter here, so a mirrored field has nothing from which to read the value.
CKvoClassMember TNode::m_initkind = KvoInitMember("kind", eSFInt32, &KvoSetterOf<&TNode::SetKind>);
CKvoClassMember TNode::m_valuekey =
    KvoFieldMember("key", eMFFloat, &KvoGetterOf<&TNode::GetKey>, &KvoSetterOf<&TNode::SetKey>);
CKvoClassMember TNode::m_valueimage =
    KvoFieldMember("image", eSFImage, &KvoGetterOf<&TNode::GetImage>, &KvoSetterOf<&TNode::SetImage>);
// A method without a value type, used to check that no field can be made for it.
CKvoClassMember TNode::m_methodcall = KvoMethodMember("call", eNoValueType, &KvoSetterOf<&TNode::Call>);
// The 7 in the class declaration below has to match the number of entries here.
CKvoClassMember* nodeMembers[] = {&TNode::m_valuesize, &TNode::m_valueweight, &TNode::m_valuetitle,
                                  &TNode::m_initkind,  &TNode::m_valuekey,    &TNode::m_valueimage,
                                  &TNode::m_methodcall};
KVO_IMPLEMENT_CLASS(TNode, CKvoObject, &KvoCreate<TNode>, nodeMembers, 7)

const char* const fieldClassNames[] = {
    "CKvoSFBool",  "CKvoMFBool",  "CKvoSFColor",    "CKvoMFColor",    "CKvoSFDouble", "CKvoMFDouble",
    "CKvoSFFloat", "CKvoMFFloat", "CKvoSFImage",    "CKvoMFImage",    "CKvoSFInt32",  "CKvoMFInt32",
    "CKvoSFNode",  "CKvoMFNode",  "CKvoSFRotation", "CKvoMFRotation", "CKvoSFString", "CKvoMFString",
    "CKvoSFTime",  "CKvoMFTime",  "CKvoSFVec2f",    "CKvoMFVec2f",    "CKvoSFVec3f",  "CKvoMFVec3f",
};

// Counts value_changed events and checks their payload.
struct Changes {
    int count = 0;
    bool payloadAlwaysFalse = true;
};
// The payload of value_changed is a bool whatever the type of the field, and it does not carry the
// new value. One true payload clears the flag for good.
void CountChange(CKvoObject*, CKvoClassMember*, void* value, void* user)
{
    auto* c = static_cast<Changes*>(user);
    ++c->count;
    if (*static_cast<bool*>(value))
        c->payloadAlwaysFalse = false;
}
// The search starts in the field's own class and finds the event in the CKvoField base. The entry
// belongs to the field's list, so callers do not free it.
CKvoCallback* Watch(CKvoField* f, Changes* c)
{
    return f->AddCallback(f->GetClass()->FindCallback("value_changed"), &CountChange, c);
}

TEST(KvoField, EveryTypeHasItsClassRecordAndDefault)
{
    // The type codes run from 0 to 23 and index the table of names above. Even codes are
    // single-value fields and odd ones their multiple-value partners, so 0 is CKvoSFBool and 1 is
    // CKvoMFBool.
    for (int code = 0; code < 24; ++code) {
        CKvoField* f = CKvoField::CreateField(static_cast<eValueType>(code), nullptr);
        ASSERT_NE(f, nullptr) << code;
        EXPECT_EQ(f->GetType(), code);
        EXPECT_STREQ(f->GetClass()->GetName(), fieldClassNames[code]);
        // Multiple-value classes have CKvoMField between themselves and CKvoField, and only they
        // have a size.
        CKvoClass* super = code % 2 ? CKvoMField::GetClassData() : CKvoField::GetClassData();
        EXPECT_EQ(f->GetClass()->GetSuperClass(), super) << code;
        EXPECT_EQ(f->GetNode(), nullptr);
        EXPECT_EQ(f->GetMemberID(), nullptr);
        if (code % 2) {
            EXPECT_EQ(static_cast<CKvoMField*>(f)->GetSize(), 0) << code;
        }
        f->UnRef();
    }
    CKvoSFTime time;
    // The default time is -1, not 0.
    EXPECT_EQ(*time.GetValue(), -1.0);
    CKvoSFRotation rotation;
    const sKvoRotation& r = *rotation.GetValue();
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    // The default rotation is by angle 0 about the z axis, so the axis is a unit vector even
    // though nothing is turned.
    EXPECT_EQ(r.z, 1.0f);
    EXPECT_EQ(r.angle, 0.0f);
    CKvoSFString text;
    // An unset string field holds an empty string object rather than null, whereas an unset node
    // field holds null.
    ASSERT_NE(*text.GetValue(), nullptr);
    EXPECT_STREQ((*text.GetValue())->GetBuf(), "");
    EXPECT_EQ((*text.GetValue())->length(), 0u);
    CKvoSFNode node;
    EXPECT_EQ(*node.GetValue(), nullptr);
    CKvoSFImage image;
    EXPECT_EQ(image.GetValue()->width, 0);
    EXPECT_EQ(image.GetValue()->components, 0);
    EXPECT_EQ(image.GetValue()->GetPixels(), nullptr);
    CKvoSFBool flag;
    EXPECT_FALSE(*flag.GetValue());
}

TEST(KvoField, EveryStoreRaisesValueChangedWithFalse)
{
    for (int code = 0; code < 24; ++code) {
        CKvoField* f = CKvoField::CreateField(static_cast<eValueType>(code), nullptr);
        Changes changes;
        ASSERT_NE(Watch(f, &changes), nullptr) << code;
        // Storing the value the field already holds, twice.
        f->SetData(f->GetData());
        // GetData gives the address of the field's own storage, so source and target are the same
        // here. Each store must survive that and still raise its event, also for types that hold
        // references.
        f->SetData(f->GetData());
        EXPECT_EQ(changes.count, 2) << fieldClassNames[code];
        EXPECT_TRUE(changes.payloadAlwaysFalse) << fieldClassNames[code];
        f->UnRef();
    }
    CKvoSFBool flag;
    Changes changes;
    Watch(&flag, &changes);
    flag.SetValue(true);
    flag.SetValue(true);
    EXPECT_EQ(changes.count, 2);
    // The payload stays false although the stored value is now true.
    EXPECT_TRUE(changes.payloadAlwaysFalse);
    EXPECT_TRUE(*flag.GetValue());
}

TEST(KvoField, StoringTheOnlyReferencedStringAgainKeepsItAlive)
{
    CKvoSFString field;
    Changes changes;
    Watch(&field, &changes);
    auto* s = new CKvoString("kept");
    field.SetValue(s);
    // The count goes from 1 to 2 when the field stores the string and back to 1 here.
    s->UnRef(); // the field holds the only reference now
    EXPECT_EQ(s->GetRefCount(), 1);
    // The argument is the very object that the field is about to release. Unless the new reference
    // is taken first, the count drops to 0 and the string is deleted during the store.
    field.SetValue(*field.GetValue());
    EXPECT_EQ(*field.GetValue(), s);
    EXPECT_STREQ(s->GetBuf(), "kept");
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(changes.count, 2);

    // Copy hands the pointer out without a reference.
    CKvoString* out = nullptr;
    // The pointer is only lent, so there is no matching UnRef. Array fields differ, as the next
    // test shows.
    field.Copy(&out);
    EXPECT_EQ(out, s);
    EXPECT_EQ(s->GetRefCount(), 1);
}

TEST(KvoMField, SizesSharingAndEmptyStores)
{
    CKvoMFVec3f points;
    // The argument is a capacity: the array is still empty until elements are pushed.
    auto* a = new CKvoArray<point3>(5);
    EXPECT_EQ(a->size(), 0u);
    for (int i = 0; i < 5; ++i)
        a->push_back(point3(float(i), 0.0f, 0.0f));
    points.SetValue(a);
    EXPECT_EQ(points.GetSize(), 5);
    EXPECT_EQ(*points.GetValue(), a);
    // One reference belongs to the test and one to the field, which shares the array instead of
    // copying it.
    EXPECT_EQ(a->GetRefCount(), 2);

    // Copy gives the receiver its own reference.
    CKvoArray<point3>* copy = nullptr;
    points.Copy(&copy);
    EXPECT_EQ(copy, a);
    EXPECT_EQ(a->GetRefCount(), 3);
    // Gives back the reference that Copy added; leaving this out would leak the array.
    copy->UnRef();
    EXPECT_EQ(a->GetRefCount(), 2);

    // No array: a new empty one, and the event.
    Changes changes;
    Watch(&points, &changes);
    // A null array is replaced by a fresh empty one, so GetValue still leads to a usable array and
    // the size is 0.
    points.SetValue(nullptr);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(points.GetSize(), 0);
    EXPECT_NE(*points.GetValue(), a);
    // The field let go of the old array, which only the test holds now.
    EXPECT_EQ(a->GetRefCount(), 1);
    a->UnRef();

    CKvoMFImage images;
    auto* list = new CKvoArray<sKvoImage>;
    for (int i = 0; i < 3; ++i)
        list->push_back(sKvoImage(i, i, 1, nullptr));
    // SetData takes the address of the value, and the value of a multiple-value field is a pointer
    // to an array, so this is a pointer to that pointer.
    images.SetData(&list);
    EXPECT_EQ(images.GetSize(), 3);
    list->UnRef();
}

TEST(KvoField, FactoryStoresTheGivenValue)
{
    double t = 2.5;
    // This form of the factory takes a type code and the address of an initial value. With null
    // instead of an address, the field gets its default.
    CKvoField* time = CKvoField::CreateField(eSFTime, &t);
    EXPECT_EQ(*static_cast<double*>(time->GetData()), 2.5);
    time->UnRef();

    auto* urls = new CKvoArray<CKvoString*>;
    CKvoField* strings = CKvoField::CreateField(eMFString, &urls);
    EXPECT_EQ(*static_cast<CKvoArray<CKvoString*>**>(strings->GetData()), urls);
    // The field references the caller's array, so the caller still has to release its own
    // reference.
    EXPECT_EQ(urls->GetRefCount(), 2);
    strings->UnRef();
    EXPECT_EQ(urls->GetRefCount(), 1);
    urls->UnRef();

    // 24 is the first code past the valid range and -1 the one just below it. Both give null
    // instead of a field.
    for (int code : {30, 24, -1})
        EXPECT_EQ(CKvoField::CreateField(static_cast<eValueType>(code), &t), nullptr) << code;

    // A field class record makes fields and finds value_changed in its base.
    CKvoObject* made = CKvoMFVec2f::GetClassData()->Create();
    auto* v2 = dynamic_cast<CKvoMFVec2f*>(made);
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->GetSize(), 0);
    // The record found is that of the base itself, not a copy for each field class.
    EXPECT_EQ(CKvoMFVec2f::GetClassData()->FindCallback("value_changed"), &CKvoField::m_callbackvalue_changed);
    made->UnRef();
}

TEST(KvoField, MirrorsANodeMember)
{
    TNode node;
    CKvoClass* cls = TNode::GetClassData();

    // This form takes the type from the member and reads the first value through the member's
    // getter. The field also remembers node and member for later refreshes.
    CKvoField* size = CKvoField::CreateField(AsNode(&node), cls->FindValue("size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetType(), eSFFloat);
    EXPECT_EQ(size->GetNode(), AsNode(&node));
    EXPECT_EQ(size->GetMemberID(), &TNode::m_valuesize);
    EXPECT_EQ(*static_cast<float*>(size->GetData()), 1.5f);
    Changes changes;
    Watch(size, &changes);
    // Written straight into the node, so the field still holds 1.5 until it is refreshed.
    node.size = 4.0f;
    size->UpdateFromNode();
    EXPECT_EQ(*static_cast<float*>(size->GetData()), 4.0f);
    // Refreshing from the node is silent, unlike SetValue and SetData, which raise the event on
    // every call.
    EXPECT_EQ(changes.count, 0);
    size->UnRef();

    // Double and image members are read like every other type.
    CKvoField* weight = CKvoField::CreateField(AsNode(&node), cls->FindValue("weight"));
    EXPECT_EQ(*static_cast<double*>(weight->GetData()), 7.25);
    weight->UnRef();
    CKvoField* image = CKvoField::CreateField(AsNode(&node), cls->FindValue("image"));
    auto* img = static_cast<sKvoImage*>(image->GetData());
    EXPECT_EQ(img->width, 1);
    // The pixel pointers are equal: the field shares the node's pixels and only the image
    // structure is copied.
    EXPECT_EQ(img->GetPixels(), node.image.GetPixels());
    image->UnRef();

    // The string field references the node's own string object.
    CKvoField* title = CKvoField::CreateField(AsNode(&node), cls->FindValue("title"));
    EXPECT_EQ(*static_cast<CKvoString**>(title->GetData()), node.title);
    // One reference is the node's and one the field's. Releasing the field brings the count back
    // to 1.
    EXPECT_EQ(node.title->GetRefCount(), 2);
    title->UnRef();
    EXPECT_EQ(node.title->GetRefCount(), 1);

    CKvoField* key = CKvoField::CreateField(AsNode(&node), cls->FindValue("key"));
    EXPECT_EQ(*static_cast<CKvoArray<float>**>(key->GetData()), node.key);
    auto* fresh = new CKvoArray<float>;
    // The node drops its old array, but the field still holds a reference to it, so it lives until
    // the refresh below.
    node.SetKey(fresh);
    fresh->UnRef();
    key->UpdateFromNode();
    EXPECT_EQ(*static_cast<CKvoArray<float>**>(key->GetData()), fresh);
    // The count went 1 for new, 2 in SetKey, 1 after the test's UnRef and 2 after the refresh.
    EXPECT_EQ(fresh->GetRefCount(), 2);
    key->UnRef();

    // The node is not asked for an initializeOnly member.
    CKvoField* kind = CKvoField::CreateField(AsNode(&node), cls->FindInit("kind"));
    // The field shows its type's default 0 and not the node's 3, while the member is still
    // recorded.
    EXPECT_EQ(*static_cast<int*>(kind->GetData()), 0);
    EXPECT_EQ(kind->GetMemberID(), &TNode::m_initkind);
    kind->UnRef();

    // A method member has no value to hold, so the factory answers null, as it does for a missing
    // member.
    EXPECT_EQ(CKvoField::CreateField(AsNode(&node), cls->FindMethod("call")), nullptr);
    EXPECT_EQ(CKvoField::CreateField(AsNode(&node), nullptr), nullptr);

    // A free-standing field has nothing to refresh from.
    CKvoSFFloat free;
    // The counter is reused from the first part of this test, where it stayed at 0.
    Watch(&free, &changes);
    free.UpdateFromNode();
    EXPECT_EQ(*free.GetValue(), 0.0f);
    EXPECT_EQ(changes.count, 0);
}

TEST(KvoField, AllTypesHoldingValuesReleaseEverything)
{
    int nodesDestroyed = 0;
    auto* pixels = new CKvoPixelArray(4);
    for (int i = 0; i < 4; ++i)
        pixels->push_back(i);
    // Kept to the end of the test, so that its pixel count can be read after the fields are gone.
    const sKvoImage picture(2, 2, 1, pixels);
    pixels->UnRef(); // the image keeps the pixels

    // Indexed by type code, so the element at eSFImage is a CKvoSFImage and the casts below match
    // the objects.
    CKvoField* fields[24];
    for (int code = 0; code < 24; ++code)
        fields[code] = CKvoField::CreateField(static_cast<eValueType>(code), nullptr);

    static_cast<CKvoSFImage*>(fields[eSFImage])->SetValue(picture);
    auto* node = new TNode(&nodesDestroyed);
    static_cast<CKvoSFNode*>(fields[eSFNode])->SetValue(AsNode(node));
    // From here the field is the only owner of the node, and its destruction is what raises the
    // counter.
    node->UnRef();
    auto* s = new CKvoString("only held by the field");
    static_cast<CKvoSFString*>(fields[eSFString])->SetValue(s);
    s->UnRef();

    // Arrays hold one reference on each string and node element.
    auto* names = new CKvoArray<CKvoString*>;
    for (const char* t : {"a", "b", "c"}) {
        auto* e = new CKvoString(t);
        names->push_back(e);
        // push_back took a reference of its own, so the array is left as the only owner.
        e->UnRef();
    }
    // Overwriting index 1 releases "b". Together with the growth from 3 to 5 entries, this makes
    // the array cope with places that were given no string.
    names->Set(1, nullptr);
    names->resize(5);
    static_cast<CKvoMFString*>(fields[eMFString])->SetValue(names);
    names->UnRef();
    auto* children = new CKvoArray<CKvoNode*>;
    for (int i = 0; i < 2; ++i) {
        auto* child = new TNode(&nodesDestroyed);
        children->push_back(AsNode(child));
        child->UnRef();
    }
    static_cast<CKvoMFNode*>(fields[eMFNode])->SetValue(children);
    children->UnRef();
    auto* images = new CKvoArray<sKvoImage>;
    // Each element adds one reference to the shared pixels. Moving the elements when the array
    // grows must neither lose nor double any of them.
    for (int i = 0; i < 20; ++i)
        images->push_back(picture); // grows several times
    static_cast<CKvoMFImage*>(fields[eMFImage])->SetValue(images);
    images->UnRef();
    auto* flags = new CKvoArray<bool>;
    flags->resize(3);
    (*flags)[1] = true;
    EXPECT_FALSE((*flags)[0]);
    static_cast<CKvoMFBool*>(fields[eMFBool])->SetValue(flags);
    flags->UnRef();
    // One for picture, one for the single image field and 20 for the array elements, 22 in all.
    // The array itself is shared, so handing it to the field adds nothing.
    EXPECT_EQ(picture.GetPixels()->GetRefCount(), 1 + 1 + 20);

    for (CKvoField* f : fields)
        f->UnRef();
    // The node in the single field and the two children in the array.
    EXPECT_EQ(nodesDestroyed, 3);
    // Only the reference held by picture is left, so the fields returned the other 21.
    EXPECT_EQ(picture.GetPixels()->GetRefCount(), 1);
    // LeakSanitizer checks that nothing else is left.
}

} // namespace
