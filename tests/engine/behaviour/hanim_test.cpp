// H-Anim: skinning of a humanoid's skin coordinates and normals by its
// joints, rebinding, segments morphed by displacers, and the callbacks on
// displacers outliving neither list nor owner.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "engine/behaviour/kvo_hanim.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "tests/engine/behaviour/behaviour_test_util.h"
#include "tests/engine/nodes/world_fixture.h"

namespace hanim_test {

template <class T>
CKvoArray<T>* Array(std::initializer_list<T> values)
{
    auto* a = new CKvoArray<T>;
    for (const T& v : values)
        a->push_back(v);
    return a;
}

// Calls the setter with a new array of the values.
template <class N, class C, class T>
void Set(N* node, void (C::*setter)(CKvoArray<T>*), std::initializer_list<T> values)
{
    CKvoArray<T>* a = Array(values);
    (node->*setter)(a);
    a->UnRef();
}

template <class N>
void SetNodes(N* node, void (N::*setter)(CKvoArray<CKvoNode*>*), std::initializer_list<CKvoNode*> nodes)
{
    auto* a = new CKvoArray<CKvoNode*>;
    for (CKvoNode* n : nodes)
        a->push_back(n);
    (node->*setter)(a);
    a->UnRef();
}

void ExpectPoint(const point3& p, float x, float y, float z)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

// A humanoid whose root joint lists point 0 (and an index out of range,
// and a weight beyond its indices) and whose child joint, one up, lists
// point 1; point 2 is listed by no joint.
struct sBody {
    sBody()
    {
        coord = new CKvoCoordinate;
        Set(coord, &CKvoCoordinate::SetPoint, {point3(1, 0, 0), point3(0, 2, 0), point3(5, 5, 5)});
        normal = new CKvoNormal;
        Set(normal, &CKvoNormal::SetVector, {point3(1, 0, 0), point3(0, 1, 0)});
        root = new CKvoHAnimJoint;
        Set(root, &CKvoHAnimJoint::SetSkinCoordIndex, {0, 7});
        Set(root, &CKvoHAnimJoint::SetSkinCoordWeight, {1.0f, 1.0f, 0.5f});
        Set(root, &CKvoHAnimJoint::SetSkinNormalIndex, {0, 1});
        Set(root, &CKvoHAnimJoint::SetSkinNormalWeight, {0.5f, 0.25f});
        child = new CKvoHAnimJoint;
        child->SetTranslation(point3(0, 1, 0));
        Set(child, &CKvoHAnimJoint::SetSkinCoordIndex, {1});
        Set(child, &CKvoHAnimJoint::SetSkinCoordWeight, {1.0f});
        root->AddChild(child);
        humanoid = new CKvoHAnimHumanoid;
        SetNodes(humanoid, &CKvoHAnimHumanoid::SetSkeleton, {root});
    }
    ~sBody()
    {
        humanoid->UnRef();
        root->UnRef();
        child->UnRef();
        coord->UnRef();
        normal->UnRef();
    }
    const point3& P(int i) const { return (*coord->GetPointArray())[static_cast<std::size_t>(i)]; }
    const point3& N(int i) const { return (*normal->GetVectorArray())[static_cast<std::size_t>(i)]; }
    // A rotation as a route delivers it: through set_rotation.
    void Rotate(CKvoHAnimJoint* joint, float angle)
    {
        sKvoRotation r(0, 0, 1, angle);
        joint->CallMethod(joint->GetClass()->FindClassMember("set_rotation"), &r);
    }

    CRecordingWorld w;
    CKvoCoordinate* coord;
    CKvoNormal* normal;
    CKvoHAnimJoint* root;
    CKvoHAnimJoint* child;
    CKvoHAnimHumanoid* humanoid;
};

TEST(HAnimHumanoid, JointsMoveTheirSkinPointsAtTheNextUpdate)
{
    sBody b;
    b.humanoid->SetSkinCoord(b.coord);
    b.humanoid->SetSkinNormal(b.normal);
    b.w.Add(b.humanoid);
    b.w.Frame();
    EXPECT_TRUE(b.root->IsBound());
    EXPECT_TRUE(b.child->IsBound());
    ExpectPoint(b.P(0), 1, 0, 0);
    ExpectPoint(b.P(1), 0, 2, 0);
    // Listed by no joint: at the origin after the first skinning.
    ExpectPoint(b.P(2), 0, 0, 0);
    // Weights 0.5 and 0.25, then scaled back to unit length.
    ExpectPoint(b.N(0), 1, 0, 0);
    ExpectPoint(b.N(1), 0, 1, 0);

    b.Rotate(b.root, static_cast<float>(M_PI / 2));
    ExpectPoint(b.P(0), 1, 0, 0);
    b.w.Frame();
    ExpectPoint(b.P(0), 0, 1, 0);
    // The child's point by its own matrix times its parent's.
    ExpectPoint(b.P(1), -2, 0, 0);
    ExpectPoint(b.N(0), 0, 1, 0);
    EXPECT_NEAR(b.N(1).Mag(), 1.0f, 1e-5f);

    b.Rotate(b.child, static_cast<float>(M_PI / 2));
    b.w.Frame();
    ExpectPoint(b.P(0), 0, 1, 0);
    ExpectPoint(b.P(1), -1, -1, 0);

    // A frame in which no joint moved skins nothing.
    b.coord->GetPointArray()->data()[2] = point3(9, 9, 9);
    b.w.Frame();
    b.w.Frame();
    ExpectPoint(b.P(2), 9, 9, 9);
}

TEST(HAnimHumanoid, WithoutACoordinateSkinNothingIsBoundOrMoved)
{
    for (bool otherNode : {false, true}) {
        sBody b;
        CKvoNormal* notCoordinate = new CKvoNormal;
        if (otherNode)
            b.humanoid->SetSkinCoord(notCoordinate);
        b.w.Add(b.humanoid);
        b.w.Frame();
        b.Rotate(b.root, 1.0f);
        b.w.Frame();
        EXPECT_FALSE(b.root->IsBound()) << otherNode;
        ExpectPoint(b.P(2), 5, 5, 5);
        // The skeleton is traversed as the humanoid's children still.
        EXPECT_EQ(b.humanoid->GetChildCount(), 1);
        notCoordinate->UnRef();
    }
}

TEST(HAnimJoint, LimitsAndStiffnessOnlySendTheirEvents)
{
    sBody b;
    b.humanoid->SetSkinCoord(b.coord);
    b.w.Add(b.humanoid);
    b.w.Frame();
    CNamedEventLog log;
    for (const char* name : {"llimit_changed", "ulimit_changed", "stiffness_changed", "limitOrientation_changed"})
        log.Listen(b.root, name);
    Set(b.root, &CKvoHAnimJoint::SetLlimit, {0.1f});
    Set(b.root, &CKvoHAnimJoint::SetUlimit, {0.2f});
    Set(b.root, &CKvoHAnimJoint::SetStiffness, {0.5f});
    b.root->SetLimitOrientation(sKvoRotation(1, 0, 0, 1));
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"llimit_changed", "ulimit_changed", "stiffness_changed",
                                                     "limitOrientation_changed"}));
    EXPECT_FALSE(b.humanoid->IsChanged());
    EXPECT_FALSE(b.root->IsChanged());
}

TEST(HAnimJoint, ChangedSkinListsRebindAtTheNextUpdate)
{
    sBody b;
    b.humanoid->SetSkinCoord(b.coord);
    b.w.Add(b.humanoid);
    b.w.Frame();
    // Point 2 (now at the origin) joins the child joint.
    Set(b.child, &CKvoHAnimJoint::SetSkinCoordIndex, {1, 2});
    Set(b.child, &CKvoHAnimJoint::SetSkinCoordWeight, {1.0f, 1.0f});
    b.w.Frame();
    ExpectPoint(b.P(2), 0, 0, 0);
    b.Rotate(b.root, static_cast<float>(M_PI / 2));
    b.w.Frame();
    ExpectPoint(b.P(1), -2, 0, 0);
    // Its rest point was taken in the child's frame, one up from the origin.
    ExpectPoint(b.P(2), 0, 0, 0);
    b.Rotate(b.child, static_cast<float>(M_PI / 2));
    b.w.Frame();
    ExpectPoint(b.P(2), -1, 1, 0);
    ExpectPoint(b.P(1), -1, -1, 0);
}

TEST(HAnimJoint, DisplacersAddTheirOffsetsWithoutTheJointsTranslation)
{
    sBody b;
    auto* d = new CKvoHAnimDisplacer;
    Set(d, &CKvoHAnimDisplacer::SetCoordIndex, {0});
    Set(d, &CKvoHAnimDisplacer::SetDisplacements, {point3(0, 1, 0)});
    d->SetWeight(1.0f);
    b.root->SetTranslation(point3(10, 0, 0));
    SetNodes(b.root, &CKvoHAnimJoint::SetDisplacers, {d});
    b.humanoid->SetSkinCoord(b.coord);
    b.w.Add(b.humanoid);
    b.w.Frame();
    ExpectPoint(b.P(0), 1, 1, 0);
    // A weight change reaches the humanoid through the joint.
    d->SetWeight(0.5f);
    EXPECT_TRUE(b.humanoid->IsChanged());
    b.w.Frame();
    ExpectPoint(b.P(0), 1, 0.5f, 0);
    d->UnRef();
}

TEST(HAnimJoint, DisplacerCallbacksGoWithTheListAndTheJoint)
{
    auto* d = new CKvoHAnimDisplacer;
    auto* joint = new CKvoHAnimJoint;
    auto* other = new CKvoHAnimJoint;
    SetNodes(joint, &CKvoHAnimJoint::SetDisplacers, {d});
    SetNodes(other, &CKvoHAnimJoint::SetDisplacers, {d});
    CKvoClassMember* weight = d->GetClass()->FindClassMember("weight_changed");
    SetNodes(other, &CKvoHAnimJoint::SetDisplacers, {});
    other->ClearState();
    d->SetWeight(1.0f);
    EXPECT_FALSE(other->IsChanged());
    EXPECT_TRUE(joint->IsChanged());
    // The displacer outlives the joint: its weight no longer calls back.
    d->Ref();
    joint->UnRef();
    d->SetWeight(0.25f);
    (void)weight;
    other->UnRef();
    d->UnRef();
    d->UnRef();
}

// A segment whose coordinate has four points and whose displacer moves
// points 0 and 1 (entry 2 names a point out of range and has no offset).
struct sSegment {
    sSegment()
    {
        coord = new CKvoCoordinate;
        Set(coord, &CKvoCoordinate::SetPoint, {point3(0, 0, 0), point3(1, 0, 0), point3(2, 0, 0), point3(3, 0, 0)});
        d = new CKvoHAnimDisplacer;
        Set(d, &CKvoHAnimDisplacer::SetCoordIndex, {0, 1, 9});
        Set(d, &CKvoHAnimDisplacer::SetDisplacements, {point3(0, 2, 0), point3(0, 0, 4)});
        segment = new CKvoHAnimSegment;
        segment->SetCoord(coord);
    }
    ~sSegment()
    {
        segment->UnRef();
        coord->UnRef();
        d->UnRef();
    }
    const point3& P(int i) const { return (*coord->GetPointArray())[static_cast<std::size_t>(i)]; }

    CRecordingWorld w;
    CKvoCoordinate* coord;
    CKvoHAnimDisplacer* d;
    CKvoHAnimSegment* segment;
};

TEST(HAnimSegment, WeightsMorphFromTheRestShape)
{
    sSegment s;
    SetNodes(s.segment, &CKvoHAnimSegment::SetDisplacers, {s.d});
    s.w.Add(s.segment);
    struct {
        float weight;
        point3 p0, p1;
    } const cases[] = {{1.0f, {0, 2, 0}, {1, 0, 4}}, {0.5f, {0, 1, 0}, {1, 0, 2}}, {0.0f, {0, 0, 0}, {1, 0, 0}}};
    for (const auto& c : cases) {
        s.d->SetWeight(c.weight);
        s.w.Frame();
        ExpectPoint(s.P(0), c.p0.x, c.p0.y, c.p0.z);
        ExpectPoint(s.P(1), c.p1.x, c.p1.y, c.p1.z);
        ExpectPoint(s.P(2), 2, 0, 0);
    }
}

TEST(HAnimSegment, UntouchedWithoutDisplacersOrWhenThePointCountChanged)
{
    sSegment s;
    s.w.Add(s.segment);
    s.d->SetWeight(1.0f);
    s.w.Frame();
    ExpectPoint(s.P(0), 0, 0, 0);
    // Displacers given after realize take the rest shape then.
    SetNodes(s.segment, &CKvoHAnimSegment::SetDisplacers, {s.d});
    s.w.Frame();
    ExpectPoint(s.P(0), 0, 2, 0);
    Set(s.coord, &CKvoCoordinate::SetPoint, {point3(7, 7, 7)});
    s.d->SetWeight(0.5f);
    s.w.Frame();
    ExpectPoint(s.P(0), 7, 7, 7);
}

TEST(HAnimNames, NamesAreHeldAsAttachments)
{
    auto* site = new CKvoHAnimSite;
    auto* text = new CKvoString("l_hand_tip");
    site->SetValue(site->GetClass()->FindValue("name"), &text);
    text->UnRef();
    CKvoString* out = nullptr;
    site->GetValue(site->GetClass()->FindValue("name"), &out);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(*out == "l_hand_tip");
    EXPECT_EQ(site->GetAttachment(), out);
    // A site places its children as a Transform does.
    EXPECT_TRUE(site->GetClass()->IsA(CKvoTransform::GetClassData()));
    site->UnRef();
}

} // namespace hanim_test
