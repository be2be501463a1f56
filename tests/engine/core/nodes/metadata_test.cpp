// The metadata nodes: defaults, the twelve record members, events on every
// store, shared value arrays, and member access with null values.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/kvo_metadata.h"
#include "engine/nodes/kvo_group.h"

namespace {

// Shared by the tests that count events. Each of them sets it back to zero before adding its
// callback, because the tests of one process run on the same globals and a count left by an
// earlier test would otherwise carry over.
int g_events = 0;
// Has the signature AddCallback expects and ignores every argument, so it can count any event; the
// null user pointer given at registration is never read.
void Count(CKvoObject*, CKvoClassMember*, void*, void*)
{
    ++g_events;
}

TEST(Metadata, NewFloatIsEmptyWithEmptyStrings)
{
    CKvoObject* object = CKvoMetadataFloat::GetClassData()->Create();
    ASSERT_NE(object, nullptr);
    auto* node = static_cast<CKvoMetadataFloat*>(object);
    EXPECT_TRUE(node->GetValue()->empty());
    EXPECT_STREQ(node->GetName()->GetBuf(), "");
    EXPECT_STREQ(node->GetReference()->GetBuf(), "");
    EXPECT_TRUE(KvoIsNodeOf(node, CKvoMetadataNode::GetClassData()));
    node->UnRef();
    // The base is abstract.
    EXPECT_EQ(CKvoMetadataNode::GetClassData()->Create(), nullptr);
}

TEST(Metadata, RecordsListTwelveMembersInTheX3DOrder)
{
    // The order of the rows is part of the check: row i is compared with entry i of each class's
    // member table, so moving a member in a record means moving its row here.
    const struct {
        const char* name;
        eKvoClassMemberType kind;
        bool value; // of the class's value type, else SFNode or SFString
    } expected[] = {{"metadata", eKvoField, false},       {"set_metadata", eKvoEventIn, false},
                    {"metadata_changed", eKvoEventOut, false}, {"name", eKvoField, false},
                    {"reference", eKvoField, false},      {"value", eKvoField, true},
                    {"set_name", eKvoEventIn, false},     {"set_reference", eKvoEventIn, false},
                    {"set_value", eKvoEventIn, true},     {"name_changed", eKvoEventOut, false},
                    {"reference_changed", eKvoEventOut, false}, {"value_changed", eKvoEventOut, true}};
    const struct {
        CKvoClass* cls;
        const char* name;
        eValueType type;
    } classes[] = {{CKvoMetadataDouble::GetClassData(), "CKvoMetadataDouble", eMFDouble},
                   {CKvoMetadataFloat::GetClassData(), "CKvoMetadataFloat", eMFFloat},
                   {CKvoMetadataInteger::GetClassData(), "CKvoMetadataInteger", eMFInt32},
                   {CKvoMetadataSet::GetClassData(), "CKvoMetadataSet", eMFNode},
                   {CKvoMetadataString::GetClassData(), "CKvoMetadataString", eMFString}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->GetName(), c.name);
        EXPECT_EQ(c.cls->GetSuperClass(), CKvoMetadataNode::GetClassData());
        // Stops the test on a wrong count, since the loop below indexes both the member table and
        // the expected rows up to 11.
        ASSERT_EQ(c.cls->GetNumMembers(), 12);
        for (int i = 0; i < 12; ++i) {
            CKvoClassMember* m = c.cls->GetMemberTable()[i];
            EXPECT_STREQ(m->GetName(), expected[i].name);
            EXPECT_EQ(m->GetMemberType(), expected[i].kind);
            // The rows marked true take the class's own type, the first three are the metadata
            // members and the rest are strings. For CKvoMetadataFloat, row 1 (set_metadata) gives
            // eSFNode, row 5 (value) eMFFloat and row 9 (name_changed) eSFString.
            eValueType type = expected[i].value ? c.type : i < 3 ? eSFNode : eSFString;
            EXPECT_EQ(m->GetValueType(), type) << m->GetName();
        }
        // The classes in this table can be made from their records, unlike their base, whose
        // Create answers null.
        CKvoObject* node = c.cls->Create();
        ASSERT_NE(node, nullptr);
        node->UnRef();
    }
}

TEST(Metadata, EveryStoreRaisesItsEvent)
{
    auto* node = new CKvoMetadataString;
    CKvoClass* cls = node->GetClass();
    g_events = 0;
    node->AddCallback(cls->FindCallback("name_changed"), &Count, nullptr);
    auto* text = new CKvoString("author");
    // Member access takes the address of the value, and the value here is itself a pointer, hence
    // &text. The same string is then stored again through set_name and still counts: one event
    // from each path, 2 in all, so an equal value is not filtered out.
    node->SetValue(cls->FindValue("name"), &text);
    node->CallMethod(cls->FindMethod("set_name"), &text);
    EXPECT_EQ(g_events, 2);
    CKvoString* held = nullptr;
    node->GetValue(cls->FindValue("name"), &held);
    // The same pointer comes back, so the string is held by reference and the test's own reference
    // can be dropped afterwards.
    EXPECT_EQ(held, text);
    text->UnRef();

    // A null string or array through member access stores an empty one.
    CKvoString* none = nullptr;
    node->CallMethod(cls->FindMethod("set_reference"), &none);
    EXPECT_STREQ(node->GetReference()->GetBuf(), "");
    CKvoArray<CKvoString*>* noArray = nullptr;
    node->CallMethod(cls->FindMethod("set_value"), &noArray);
    ASSERT_NE(node->GetValue(), nullptr);
    EXPECT_TRUE(node->GetValue()->empty());
    node->UnRef();
}

TEST(Metadata, StoringTheHeldArrayKeepsItAlive)
{
    auto* node = new CKvoMetadataFloat;
    CKvoClass* cls = node->GetClass();
    g_events = 0;
    node->AddCallback(cls->FindCallback("value_changed"), &Count, nullptr);
    auto* values = new CKvoArray<float>;
    values->push_back(1.5f);
    node->SetValue(values);
    values->UnRef(); // the node now holds the only reference
    // The pointer carries no reference of its own. A store that released the old array before
    // taking the new one would free the very array it is about to hold, and the size and element
    // checks below would read freed memory.
    CKvoArray<float>* same = node->GetValue();
    node->CallMethod(cls->FindMethod("set_value"), &same);
    EXPECT_EQ(node->GetValue(), values);
    ASSERT_EQ(node->GetValue()->size(), 1u);
    EXPECT_EQ((*node->GetValue())[0], 1.5f);
    // One event from the direct SetValue and one from set_value, though the second stored the
    // array already held.
    EXPECT_EQ(g_events, 2);
    // The array is shared, not copied.
    CKvoArray<float>* out = nullptr;
    node->GetValue(cls->FindValue("value"), &out);
    EXPECT_EQ(out, values);
    node->UnRef();
}

TEST(Metadata, ASetGivesItsNodesNoParent)
{
    auto* set = new CKvoMetadataSet;
    auto* member = new CKvoGroup;
    auto* nodes = new CKvoArray<CKvoNode*>;
    nodes->push_back(member);
    set->SetValue(nodes);
    nodes->UnRef();
    // Being listed in a set is not being a child: the group's parent list stays empty after the
    // store.
    EXPECT_TRUE(member->GetParents()->empty());
    EXPECT_EQ(set->GetValue()->size(), 1u);
    set->UnRef();
    // Released last, through the reference the test has had since new, so the group outlives the
    // set whose array points at it.
    member->UnRef();
}

TEST(Metadata, MetadataChangedIsTheNodeBasesOneList)
{
    auto* inner = new CKvoMetadataInteger;
    auto* outer = new CKvoMetadataDouble;
    CKvoClass* cls = outer->GetClass();
    g_events = 0;
    outer->AddCallback(cls->FindCallback("metadata_changed"), &Count, nullptr);
    // The member's value is a CKvoNode*, so the address passed must be that of a variable of this
    // base type and not of inner itself.
    CKvoNode* value = inner;
    outer->SetValue(cls->FindValue("metadata"), &value);
    EXPECT_EQ(outer->GetMetadata(), inner);
    EXPECT_EQ(g_events, 1);
    // Any node takes a metadata node.
    auto* group = new CKvoGroup;
    group->SetMetadata(outer);
    EXPECT_EQ(group->GetMetadata(), outer);
    // Holders go before what they hold: group, then outer, then inner, each giving up the
    // reference it got from new.
    group->UnRef();
    outer->UnRef();
    inner->UnRef();
}

} // namespace
