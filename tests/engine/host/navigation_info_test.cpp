// The NavigationInfo node: the modes derived from its strings, the avatar
// getters, and its fields through the class record.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/kvo_string_array.h"
#include "engine/host/kvo_navigation_info.h"

namespace {


// Drives a NavigationInfo node through its setters and its class record, then checks what it
// derives. The strings for type and transition type are only stored by the setters; Update turns
// them into modes, so each change is followed by Update before a mode is read. The avatar getters
// need no Update. This helper and the next drop their own reference on the array straight after
// the setter, so the node must hold the array itself until Update reads it.
void SetType(CKvoNavigationInfo* node, std::initializer_list<const char*> texts)
{
    auto* a = KvoMakeStringArray(texts);
    node->SetType(a);
    a->UnRef();
}

void SetTransition(CKvoNavigationInfo* node, std::initializer_list<const char*> texts)
{
    auto* a = KvoMakeStringArray(texts);
    node->SetTransitionType(a);
    a->UnRef();
}

// One row: the type strings given, and the mode and look-at flag expected after Update.
struct TypeCase {
    std::vector<const char*> type;
    eNavigationMode mode;
    bool lookAt;
};

TEST(NavigationInfo, TypeStringsGiveTheNavigationMode)
{
    // The first string decides when it names a mode, so NONE before WALK gives None. Matching is
    // case-sensitive: "walk" is not WALK and ends as Fly, like ANY alone. LOOKAT sets the flag
    // wherever it stands, and is the mode itself only when it stands alone.
    const TypeCase cases[] = {
        {{"EXAMINE", "ANY"}, eNavigationModeExamine, false},
        {{"ANY"}, eNavigationModeFly, false},
        {{"walk"}, eNavigationModeFly, false},
        {{"WALK"}, eNavigationModeWalk, false},
        {{"NONE", "WALK"}, eNavigationModeNone, false},
        {{"FLY", "LOOKAT"}, eNavigationModeFly, true},
        {{"LOOKAT"}, eNavigationModeLookAt, true},
    };
    for (const TypeCase& c : cases) {
        // A new node for each row, because the look-at flag stays set once a type has allowed it.
        auto* node = new CKvoNavigationInfo;
        auto* a = new CKvoArray<CKvoString*>;
        for (const char* t : c.type) {
            auto* s = new CKvoString(t);
            a->push_back(s);
            // The array holds its own reference on the string, so this one can go at once.
            s->UnRef();
        }
        node->SetType(a);
        a->UnRef();
        node->Update();
        // The first string labels a failure, so a row needs at least one.
        EXPECT_EQ(node->GetNavigationMode(), c.mode) << c.type[0];
        EXPECT_EQ(node->GetLookAt(), c.lookAt) << c.type[0];
        node->UnRef();
    }
}

TEST(NavigationInfo, LookAtStaysAllowedAndAnEmptyTypeKeepsTheMode)
{
    auto* node = new CKvoNavigationInfo;
    SetType(node, {"FLY", "LOOKAT"});
    node->Update();
    SetType(node, {"WALK"});
    node->Update();
    EXPECT_EQ(node->GetNavigationMode(), eNavigationModeWalk);
    // The type is now WALK alone, yet the flag from the earlier FLY, LOOKAT remains.
    EXPECT_TRUE(node->GetLookAt());
    SetType(node, {});
    node->Update();
    EXPECT_EQ(node->GetNavigationMode(), eNavigationModeWalk);
    node->UnRef();
}

TEST(NavigationInfo, TheFirstTransitionTypeDecides)
{
    auto* node = new CKvoNavigationInfo;
    SetTransition(node, {"TELEPORT", "LINEAR"});
    node->Update();
    EXPECT_EQ(node->GetTransitionMode(), eNavigationTransitionTeleport);
    // An empty list leaves Teleport from the step before in place.
    SetTransition(node, {});
    node->Update();
    EXPECT_EQ(node->GetTransitionMode(), eNavigationTransitionTeleport);
    SetTransition(node, {"ANIMATE"});
    node->Update();
    EXPECT_EQ(node->GetTransitionMode(), eNavigationTransitionAnimate);
    // Lowercase does not select the linear transition; the mode is Animate, as it was before.
    SetTransition(node, {"linear"});
    node->Update();
    EXPECT_EQ(node->GetTransitionMode(), eNavigationTransitionAnimate);
    node->UnRef();
}

TEST(NavigationInfo, AvatarGettersFallBackWhereTheArrayIsShort)
{
    auto* node = new CKvoNavigationInfo;
    EXPECT_FLOAT_EQ(node->GetCollisionRadius(), 0.25f);
    auto* size = new CKvoArray<float>;
    size->push_back(0.5f);
    node->SetAvatarSize(size);
    size->UnRef();
    // One entry covers only the radius: 0.5 comes from the array, while height and step height,
    // the later entries, fall back to 1.6 and 0.75.
    EXPECT_FLOAT_EQ(node->GetCollisionRadius(), 0.5f);
    EXPECT_FLOAT_EQ(node->GetAvatarHeight(), 1.6f);
    EXPECT_FLOAT_EQ(node->GetMaxStepHeight(), 0.75f);
    auto* none = new CKvoArray<float>;
    node->SetAvatarSize(none);
    none->UnRef();
    // An empty array brings back the fallback radius 0.25; the earlier 0.5 is not kept.
    EXPECT_FLOAT_EQ(node->GetCollisionRadius(), 0.25f);
    node->UnRef();
}

// The user pointer must point to an int that lives as long as the callback may be called.
void CountCall(CKvoObject*, CKvoClassMember*, void*, void* user)
{
    ++*static_cast<int*>(user);
}

TEST(NavigationInfo, ClassRecordSettersStoreMarkAndSend)
{
    auto* node = new CKvoNavigationInfo;
    CKvoClass* cls = node->GetClass();
    ASSERT_EQ(cls, CKvoNavigationInfo::GetClassData());
    for (const char* name : {"metadata", "avatarSize", "headlight", "speed", "transitionType", "type",
                             "visibilityLimit", "set_bind", "set_speed", "bindTime", "isBound", "speed_changed"})
        EXPECT_NE(cls->FindClassMember(name), nullptr) << name;
    int sent = 0;
    node->AddCallback(cls->FindClassMember("speed_changed"), &CountCall, &sent);
    // Clears the mark left from building the node, so that IsChanged below can only come from
    // set_speed.
    node->ClearChanged();
    float speed = 3.5f;
    // Values pass through the class record as untyped addresses, so the variable's type must match
    // the field's: float here, bool for headlight.
    node->CallMethod(cls->FindClassMember("set_speed"), &speed);
    EXPECT_FLOAT_EQ(node->GetSpeed(), 3.5f);
    EXPECT_TRUE(node->IsChanged());
    EXPECT_EQ(sent, 1);
    bool headlight = false;
    node->SetValue(cls->FindClassMember("headlight"), &headlight);
    // Starts as the opposite of the stored value, so a read that writes nothing would fail.
    bool read = true;
    node->GetValue(cls->FindClassMember("headlight"), &read);
    EXPECT_FALSE(read);
    CKvoArray<CKvoString*>* type = nullptr;
    node->GetValue(cls->FindClassMember("type"), &type);
    ASSERT_NE(type, nullptr);
    // The type was never set on this node, so these are its default strings.
    ASSERT_EQ(type->size(), 2u);
    EXPECT_EQ(std::string((*type)[0]->GetBuf()), "WALK");
    node->UnRef();
}

} // namespace
