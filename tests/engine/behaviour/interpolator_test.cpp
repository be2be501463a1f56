// The linear interpolators' key search and blends, the spline interpolators'
// tangents and EaseInEaseOut, each driven by set_fraction through its class
// record, as routes and the loader reach them.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_interpolators.h"
#include "engine/behaviour/kvo_spline_interpolators.h"
#include "tests/engine/behaviour/behaviour_test_util.h"

namespace {

// The array comes back with the reference it got from new; the caller drops that one with UnRef
// once the node has been given the array, as SetArray does.
template <class T>
CKvoArray<T>* MakeArray(std::initializer_list<T> values)
{
    auto* a = new CKvoArray<T>;
    for (const T& v : values)
        a->push_back(v);
    return a;
}

// Sets an MF member of the node through its record (the array is handed
// over) and answers the node.
template <class T>
void SetArray(CKvoNode* node, const char* member, std::initializer_list<T> values)
{
    CKvoArray<T>* array = MakeArray(values);
    // The value of a member is passed by address, and the value of an MF member is itself an array
    // pointer, hence the address of the pointer. Record undoes the same two levels when it reads
    // an MF event.
    node->SetValue(node->GetClass()->FindValue(member), &array);
    // Drops the reference from MakeArray, so that the array now lives on the node's hold alone.
    // Leaving this out would leak one array per call.
    array->UnRef();
}

// What set_fraction(f) sends on value_changed (modifiedFraction_changed for
// EaseInEaseOut): the components of each call, in order.
struct sSent {
    // Tells Record how to read the untyped value, so it has to be the value type of the very
    // member listened to; a wrong one would make the casts read foreign memory.
    eValueType type;
    int calls = 0;
    std::vector<float> components;
};

// self is the pointer given to AddCallback and must be an sSent that outlives the registration.
// The value is read during the call and its floats are copied out, so nothing here depends on how
// long the node keeps it.
void Record(CKvoObject*, CKvoClassMember*, void* value, void* self)
{
    auto* sent = static_cast<sSent*>(self);
    ++sent->calls;
    // Appends rather than replaces, so two events would leave their floats one after the other;
    // the call count is what tells one long event from two short ones.
    auto add = [sent](std::initializer_list<float> c) { sent->components.insert(sent->components.end(), c); };
    switch (sent->type) {
    case eSFFloat:
        add({*static_cast<float*>(value)});
        break;
    case eSFColor: {
        const auto* c = static_cast<color3*>(value);
        add({c->r, c->g, c->b});
        break;
    }
    // A rotation becomes four floats, axis first and angle last, which is the order of the
    // expected lists such as {0, 1, 0, 1.5}.
    case eSFRotation: {
        const auto* r = static_cast<sKvoRotation*>(value);
        add({r->x, r->y, r->z, r->angle});
        break;
    }
    case eSFVec3f: {
        const auto* p = static_cast<point3*>(value);
        add({p->x, p->y, p->z});
        break;
    }
    case eMFVec3f: {
        // The event carries the address of an array pointer. Its points are laid out flat, so n
        // points give 3n floats and an empty array gives none while the call still counts.
        const auto* a = *static_cast<CKvoArray<point3>**>(value);
        for (std::size_t i = 0; i < a->size(); ++i)
            add({(*a)[i].x, (*a)[i].y, (*a)[i].z});
        break;
    }
    // A type without a case leaves the components empty, and ExpectNear then fails on the sizes
    // whenever values were expected.
    default:
        break;
    }
}

// Listens to the node's output just for the length of one set_fraction call and hands back the
// floats that arrived. A node can be sent several fractions in turn, since each call starts with a
// fresh sSent.
std::vector<float> Send(CKvoNode* node, float f)
{
    // A null answer selects the second name. The node has to have one of the two, because out is
    // used unchecked from here on.
    CKvoClassMember* out = node->GetClass()->FindCallback("value_changed");
    if (!out)
        out = node->GetClass()->FindCallback("modifiedFraction_changed");
    sSent sent{out->GetValueType()};
    CKvoCallback* callback = node->AddCallback(out, &Record, &sent);
    float fraction = f;
    node->CallMethod(node->GetClass()->FindMethod("set_fraction"), &fraction);
    // sent is a local: a callback still registered after the return would write through a dangling
    // pointer at the next fraction.
    node->RemoveCallback(out, callback);
    // One fraction must give exactly one event, also for a node without keys or values.
    EXPECT_EQ(sent.calls, 1);
    return sent.components;
}

// Makes the node from its registered class name and leaves the reference to the caller. The
// reinterpret_cast adjusts no address, so it relies on the CKvoNode part beginning where the
// pointer from Create points.
CKvoNode* MakeInterpolatorNode(const char* cppName)
{
    return reinterpret_cast<CKvoNode*>(KvoFindRegisteredClass(cppName)->Create());
}

// The size check ends this helper before the loop could index past the shorter list; the calling
// test itself goes on.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// Each row of the table runs on a node of its own, so no arrays are carried over from one row to
// the next.
TEST(LinearInterpolators, KeySearchBlendsAndEmptyArrays)
{
    // fill sets the arrays, or nothing for the empty cases; f is the fraction sent and want the
    // flat list of floats expected from Send.
    struct Case {
        const char* what;
        const char* cls;
        std::function<void(CKvoNode*)> fill;
        float f;
        std::vector<float> want;
    };
    // The keys are copied: an initializer list's values live only as long
    // as the expression that made it.
    auto positions = [](std::initializer_list<float> list) {
        return [keys = std::vector<float>(list)](CKvoNode* n) {
            CKvoArray<float>* array = new CKvoArray<float>;
            for (float k : keys)
                array->push_back(k);
            n->SetValue(n->GetClass()->FindValue("key"), &array);
            array->UnRef();
            // With three keys the fourth value goes unused: a fraction of 2 answers (3, 2, 0), the
            // value of the last key, and not (5, 0, 0).
            SetArray<point3>(n, "keyValue", {point3(0, 0, 0), point3(1, 2, 0), point3(3, 2, 0), point3(5, 0, 0)});
        };
    };
    // Worked rows: 0.75 is half way from key 0.5 to key 1, so (1, 2, 0) and (3, 2, 0) give (2, 2,
    // 0). With keys 0, 0.5, 0.5, 1 the fraction 0.5 answers the value of the last key in the run,
    // (3, 2, 0), not that of the first, (1, 2, 0).
    const std::vector<Case> cases = {
        {"at the middle key", "CKvoPositionInterpolator", positions({0, 0.5f, 1}), 0.5f, {1, 2, 0}},
        {"below the keys", "CKvoPositionInterpolator", positions({0, 0.5f, 1}), -1.0f, {0, 0, 0}},
        {"above the keys", "CKvoPositionInterpolator", positions({0, 0.5f, 1}), 2.0f, {3, 2, 0}},
        {"between the last two", "CKvoPositionInterpolator", positions({0, 0.5f, 1}), 0.75f, {2, 2, 0}},
        {"at a run of equal keys", "CKvoPositionInterpolator", positions({0, 0.5f, 0.5f, 1}), 0.5f, {3, 2, 0}},
        {"four keys, three used", "CKvoPositionInterpolator",
         [](CKvoNode* n) {
             // Three values leave key 2 without a partner, so it does not count. 1.5 then lies
             // above the last used key, 1, and gets the third value as it is.
             SetArray<float>(n, "key", {0, 0.5f, 1, 2});
             SetArray<point3>(n, "keyValue", {point3(0, 0, 0), point3(1, 0, 0), point3(2, 0, 0)});
         },
         1.5f, {2, 0, 0}},
        {"empty colour", "CKvoColorInterpolator", [](CKvoNode*) {}, 0.5f, {1, 1, 1}},
        {"empty orientation", "CKvoOrientationInterpolator", [](CKvoNode*) {}, 0.5f, {0, 1, 0, 0}},
        {"empty normal", "CKvoNormalInterpolator", [](CKvoNode*) {}, 0.5f, {0, 1, 0}},
        {"empty scalar", "CKvoScalarInterpolator", [](CKvoNode*) {}, 0.5f, {0}},
        {"empty coordinates", "CKvoCoordinateInterpolator", [](CKvoNode*) {}, 0.5f, {}},
        {"red to blue through magenta", "CKvoColorInterpolator",
         [](CKvoNode* n) {
             // A blend of the RGB components would give (0.5, 0, 0.5). The full magenta expected
             // comes from blending the hue: red at 0 and blue at 240 degrees are closest by way of
             // 360, and half way lies 300.
             SetArray<float>(n, "key", {0, 1});
             SetArray<color3>(n, "keyValue", {color3(1, 0, 0), color3(0, 0, 1)});
         },
         0.5f, {1, 0, 1}},
        {"orientation about y", "CKvoOrientationInterpolator",
         [](CKvoNode* n) {
             // 3.0 rad is still below pi, so the direct way is the shorter one and half the angle
             // is 1.5 about the same axis.
             SetArray<float>(n, "key", {0, 1});
             SetArray<sKvoRotation>(n, "keyValue", {sKvoRotation(0, 1, 0, 0), sKvoRotation(0, 1, 0, 3.0f)});
         },
         0.5f, {0, 1, 0, 1.5f}},
        // 0.2 and 6.0 rad about y: the short way runs back through 0 (6.0 is
        // -0.283), half way at -0.0416 rad.
        {"orientation takes the shorter arc", "CKvoOrientationInterpolator",
         [](CKvoNode* n) {
             // The expected answer has the axis turned round and a positive angle: 0.0416 rad
             // about -y is the same rotation as -0.0416 rad about +y.
             SetArray<float>(n, "key", {0, 1});
             SetArray<sKvoRotation>(n, "keyValue", {sKvoRotation(0, 1, 0, 0.2f), sKvoRotation(0, 1, 0, 6.0f)});
         },
         0.5f, {0, -1, 0, 0.04159265f}},
        {"normal half way", "CKvoNormalInterpolator",
         [](CKvoNode* n) {
             // The lengths 2 and 3 must not weigh in: a plain blend, normalized, would give about
             // (0.555, 0.832, 0) instead of the direction at 45 degrees.
             SetArray<float>(n, "key", {0, 1});
             SetArray<point3>(n, "keyValue", {point3(2, 0, 0), point3(0, 3, 0)});
         },
         0.5f, {0.70710677f, 0.70710677f, 0}},
        {"scalar", "CKvoScalarInterpolator",
         [](CKvoNode* n) {
             // 10 + 0.25 * (20 - 10) = 12.5.
             SetArray<float>(n, "key", {0, 1});
             SetArray<float>(n, "keyValue", {10, 20});
         },
         0.25f, {12.5f}},
        {"coordinates: 2 keys, 7 values, 3 per key", "CKvoCoordinateInterpolator",
         [](CKvoNode* n) {
             // 7 / 2 rounds down to 3 points per key, so key 0 has x = 0, 1, 2, key 1 has 10, 11,
             // 12, and the 99 is left over. Half way gives 5, 6, 7.
             SetArray<float>(n, "key", {0, 1});
             SetArray<point3>(n, "keyValue", {point3(0, 0, 0), point3(1, 0, 0), point3(2, 0, 0), point3(10, 0, 0),
                                              point3(11, 0, 0), point3(12, 0, 0), point3(99, 0, 0)});
         },
         0.5f, {5, 0, 0, 6, 0, 0, 7, 0, 0}},
    };
    for (const Case& c : cases) {
        CKvoNode* node = MakeInterpolatorNode(c.cls);
        // Ends the whole test, since fill and Send would use the null pointer.
        ASSERT_NE(node, nullptr) << c.cls;
        c.fill(node);
        ExpectNear(Send(node, c.f), c.want, c.what);
        node->UnRef();
    }
}

// Setting an array through the record must raise no event, and passing a fraction through must
// leave the node unchanged, although it sends a value.
TEST(LinearInterpolators, SettingKeysSendsNothingAndFractionsDoNotMarkTheNode)
{
    CKvoNode* node = MakeInterpolatorNode("CKvoPositionInterpolator");
    CNamedEventLog log;
    log.Listen(node, "key_changed");
    log.Listen(node, "keyValue_changed");
    SetArray<float>(node, "key", {0, 1});
    EXPECT_TRUE(log.events.empty());
    // Clears the mark that setting the keys may have left, so that a mark found below can come
    // from the fraction alone.
    node->ClearState();
    // keyValue was not set, so this is the empty-array answer; Send still expects its one event.
    Send(node, 0.5f);
    EXPECT_FALSE(node->IsChanged());
    node->UnRef();
}

// The curve through (0,0,0), (1,1,0), (2,0,0) at keys 0, 0.5, 1.
void FillSpline(CKvoNode* node)
{
    SetArray<float>(node, "key", {0, 0.5f, 1});
    SetArray<point3>(node, "keyValue", {point3(0, 0, 0), point3(1, 1, 0), point3(2, 0, 0)});
}

TEST(SplineInterpolators, HermiteValuesEndsAndCachedTangents)
{
    // With FillSpline's points the middle tangent is half the way from the first value to the
    // last, ((2, 0, 0) - (0, 0, 0)) / 2 = (1, 0, 0), the T1 used below.
    CKvoNode* node = MakeInterpolatorNode("CKvoSplinePositionInterpolator");
    FillSpline(node);
    ExpectNear(Send(node, 0.0f), {0, 0, 0}, "start");
    ExpectNear(Send(node, 1.0f), {2, 0, 0}, "end");
    // t = 0.5 in the first span: h00 = h01 = 0.5, h11 = -0.125 with the
    // incoming tangent T1 = (1, 0, 0); the start tangent is zero.
    ExpectNear(Send(node, 0.25f), {0.375f, 0.5f, 0}, "open");
    // Closed, but the ends differ: still open.
    bool closed = true;
    node->SetValue(node->GetClass()->FindValue("closed"), &closed);
    ExpectNear(Send(node, 0.25f), {0.375f, 0.5f, 0}, "closed with different ends");
    // Ends that meet: the start tangent wraps round, so the curve changes,
    // and opening it again after a fraction recomputes the tangents.
    SetArray<float>(node, "key", {0, 0.25f, 0.5f, 1});
    // closed is still true from above, and now the first and last values are equal, which is what
    // lets it take effect. Keys and values must both be replaced before the next fraction, as
    // there are four of each.
    SetArray<point3>(node, "keyValue", {point3(0, 0, 0), point3(1, 1, 0), point3(2, 0, 0), point3(0, 0, 0)});
    const std::vector<float> wrapped = Send(node, 0.1f);
    closed = false;
    node->SetValue(node->GetClass()->FindValue("closed"), &closed);
    // The same fraction on the same arrays: tangents kept from the closed curve would give the
    // wrapped answer once more.
    const std::vector<float> open = Send(node, 0.1f);
    ASSERT_EQ(wrapped.size(), 3u);
    // Opened, the curve has a zero start tangent again, which shows in x near the start.
    EXPECT_NE(wrapped[0], open[0]);
    node->UnRef();

    // One key: the zero value for every fraction.
    CKvoNode* one = MakeInterpolatorNode("CKvoSplineScalarInterpolator");
    // The single key is hit exactly and its value is 7, yet the answer is 0, so this is not the
    // clamping that fractions at the end keys get.
    SetArray<float>(one, "key", {0.5f});
    SetArray<float>(one, "keyValue", {7});
    ExpectNear(Send(one, 0.5f), {0}, "one key");
    one->UnRef();
}

TEST(SplineInterpolators, KeyVelocitiesGiveTheTangents)
{
    CKvoNode* node = MakeInterpolatorNode("CKvoSplineScalarInterpolator");
    SetArray<float>(node, "key", {0, 1});
    // Equal zero values take the h00 and h01 terms out, so whatever arrives comes from the
    // tangents.
    SetArray<float>(node, "keyValue", {0, 0});
    // One velocity per key sets both tangents (factor 1 at each end):
    // h10(0.5) 4 + h11(0.5) (-4) = 0.125 4 + 0.125 4.
    SetArray<float>(node, "keyVelocity", {4, -4});
    const std::vector<float> v = Send(node, 0.5f);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], 1.0f, 1e-5f);
    // Without velocities the flat curve stays flat.
    SetArray<float>(node, "keyVelocity", {});
    // at(0) throws if nothing arrived, where an index would read past the end.
    EXPECT_NEAR(Send(node, 0.5f).at(0), 0.0f, 1e-6f);
    node->UnRef();
}

TEST(EaseInEaseOut, EasedFractionsAndTheEnds)
{
    CKvoNode* node = MakeInterpolatorNode("CKvoEaseInEaseOut");
    // Keys 0 and 1 make the position within the span equal to the fraction, so the expected
    // numbers can be read straight off the easing curve.
    SetArray<float>(node, "key", {0, 1});
    SetArray<sKvoPoint2>(node, "easeInEaseOut", {sKvoPoint2(0, 0), sKvoPoint2(0, 0)});
    ExpectNear(Send(node, 0.3f), {0.3f}, "no easing");
    // The span is eased by the y of its first key and the x of its second. Here both are 0.5 and
    // meet in the middle, where 2 * 0.5 * 0.5 = 0.5.
    SetArray<sKvoPoint2>(node, "easeInEaseOut", {sKvoPoint2(0, 0.5f), sKvoPoint2(0.5f, 0)});
    ExpectNear(Send(node, 0.5f), {0.5f}, "middle of an S curve");
    // k = 1: t < 0.5 gives 2 t^2.
    ExpectNear(Send(node, 0.25f), {0.125f}, "easing out");
    // Outside the keys the fraction is held at the nearer end and not extrapolated.
    ExpectNear(Send(node, -0.5f), {0}, "below the keys");
    ExpectNear(Send(node, 1.0f), {1}, "at the last key");
    // Ease lengths summing over 1 are scaled to sum 1.
    EXPECT_NEAR(CKvoEaseInEaseOut::Ease(0.25f, 1.0f, 1.0f), 0.125f, 1e-6f);
    node->UnRef();
}

} // namespace
