// Screen layers: the Layer2D's volume and child scale from its Layout on an
// 800 x 600 viewport, nested LayoutGroups, and the layout strings.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/kvo_string_array.h"
#include "engine/behaviour/kvo_layout.h"
#include "engine/behaviour/kvo_world_layer.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/host/navigation_test_app.h"

namespace {


// Which string field of the layout a step sets.
enum class Field { sizeUnits, offsetUnits, align, scaleMode };

// Wraps the texts in a string array, hands it to the setter of the chosen field and drops its own
// reference. An empty list is allowed and sets an array without strings.
void Set(CKvoLayout* layout, Field field, std::initializer_list<const char*> texts)
{
    auto* a = KvoMakeStringArray(texts);
    switch (field) {
    case Field::sizeUnits:
        layout->SetSizeUnits(a);
        break;
    case Field::offsetUnits:
        layout->SetOffsetUnits(a);
        break;
    case Field::align:
        layout->SetAlign(a);
        break;
    case Field::scaleMode:
        layout->SetScaleMode(a);
        break;
    }
    a->UnRef();
}

// Each test gets a realized world with one Layer2D and works on the Layout that the layer made for
// itself. The order is to change the layout, call Frame and then read the layer.
struct Layout : ::testing::Test {
    void SetUp() override
    {
        world = new CSizedWorld(&app, nullptr);
        app.world = world;
        layer = new CKvoLayer2D;
        world->GetLayer()->AddChild(layer);
        // The world's layer now keeps the node alive. The fixture's layer and layout pointers own
        // nothing and are valid as long as the world is.
        layer->UnRef();
        layout = static_cast<CKvoLayout*>(layer->GetLayout());
        world->Realize();
    }
    // One update traversal, which carries layout changes over into volume, scale and group boxes;
    // values read before it are those of the last frame.
    void Frame()
    {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
    }
    // The box centre in pixels from the volume.
    float CentreX() { return -layer->GetVolume()[0] - 0.5f; }
    // The half pixel has the opposite sign to that of x: the default volume starts at -400.5 and
    // -299.5, which gives the centres 400 and 300.
    float CentreY() { return -layer->GetVolume()[2] + 0.5f; }
    point3 Scale()
    {
        point3 s;
        layer->GetScale(&s);
        return s;
    }

    CNavigationApp app;
    CSizedWorld* world = nullptr;
    CKvoLayer2D* layer = nullptr;
    CKvoLayout* layout = nullptr;
};

TEST_F(Layout, TheDefaultLayoutSpansTheViewport)
{
    Frame();
    const float* v = layer->GetVolume();
    // Half of 800 x 600 on each side of the centre, moved by half a pixel to the left in x and
    // upwards in y.
    EXPECT_FLOAT_EQ(v[0], -400.5f);
    EXPECT_FLOAT_EQ(v[1], 399.5f);
    EXPECT_FLOAT_EQ(v[2], -299.5f);
    EXPECT_FLOAT_EQ(v[3], 300.5f);
    // Layer2D children measure in fractions of the box, hence 800 and 600 pixels per unit; z is
    // minus their mean, -(800 + 600) / 2.
    EXPECT_EQ(Scale(), point3(800, 600, -700));
    EXPECT_TRUE(layer->GetCamera()->GetOrthographic());
    // The camera draws the volume without its half-pixel margin, so that
    // the box's edges fall between OpenGL's pixel centres.
    float drawn[6];
    layer->GetCamera()->GetOrthoParams(drawn);
    EXPECT_FLOAT_EQ(drawn[0], -400.0f);
    EXPECT_FLOAT_EQ(drawn[1], 400.0f);
    EXPECT_FLOAT_EQ(drawn[2], -300.0f);
    EXPECT_FLOAT_EQ(drawn[3], 300.0f);
    // Nothing drawn: the depth range -10000 .. 10000 before the margin.
    const float margin = 10000.0f + 0.001f * 10000.0f;
    // The margin is 10010, so the near value is 700 * -20010, with the 700 from the z scale.
    EXPECT_FLOAT_EQ(v[4], 700.0f * (-10000.0f - margin));
    EXPECT_FLOAT_EQ(v[5], 700.0f * (10000.0f + margin));
    EXPECT_EQ(world->GetForegroundLayers().size(), 1u);
}

TEST_F(Layout, PixelSizeAlignedLeftTop)
{
    layout->SetSize(sKvoPoint2(200, 100));
    layout->SetOffset(sKvoPoint2(10, 20));
    // A single string stands for both axes; the offsets below spell out both, in mixed case.
    Set(layout, Field::sizeUnits, {"PIXEL"});
    Set(layout, Field::offsetUnits, {"pixel", "PIXEL"});
    Set(layout, Field::align, {"LEFT", "top"});
    Frame();
    // The left edge is at the offset, 10, and half the width more gives 110. In y a box at the top
    // has its centre at 600 - 50 = 550, and the offset still counts upwards, giving 570.
    EXPECT_FLOAT_EQ(CentreX(), 110.0f);
    EXPECT_FLOAT_EQ(CentreY(), 570.0f);
    float w, h;
    layer->GetBoxPixels(&w, &h);
    EXPECT_FLOAT_EQ(w, 200.0f);
    EXPECT_FLOAT_EQ(h, 100.0f);
}

TEST_F(Layout, ASingleAlignIsRightAndCentredVertically)
{
    layout->SetSize(sKvoPoint2(0.5f, 0.5f));
    Set(layout, Field::sizeUnits, {"FRACTION"});
    Set(layout, Field::align, {"RIGHT"});
    Frame();
    // Half of 800 is a box 400 wide, and with its right edge at 800 the centre is at 600. The
    // missing second string leaves y in the middle.
    EXPECT_FLOAT_EQ(CentreX(), 600.0f);
    EXPECT_FLOAT_EQ(CentreY(), 300.0f);
}

TEST_F(Layout, StretchAgainstPixelGivesUnitScale)
{
    Set(layout, Field::scaleMode, {"STRETCH", "PIXEL"});
    Frame();
    // The stretched axis does not get its own 800 but follows the pixel axis, so that a unit is
    // one pixel in both.
    EXPECT_EQ(Scale(), point3(1, 1, -1));
}

TEST_F(Layout, AZeroWidthViewportKeepsTheOldVolume)
{
    Frame();
    app.SetDevice(new CRecordingDevice(&app, &app.log, 0, 600));
    // Half the size would give a different volume, so finding the old one shows that the frame
    // left it alone and not that there was nothing to change.
    layout->SetSize(sKvoPoint2(0.5f, 0.5f));
    Frame();
    EXPECT_FLOAT_EQ(layer->GetVolume()[0], -400.5f);
    EXPECT_FLOAT_EQ(layer->GetVolume()[1], 399.5f);
}

TEST_F(Layout, ALayoutGroupPlacesItsBoxInTheLayers)
{
    auto* group = new CKvoLayoutGroup;
    layer->AddChild(group);
    group->UnRef();
    Frame();
    float x, y;
    // The layer has already scaled by the viewport, so a group that fills it adds a factor of 1.
    group->GetChildScale(&x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    group->GetBoxPixels(&x, &y);
    EXPECT_FLOAT_EQ(x, 800.0f);
    EXPECT_FLOAT_EQ(y, 600.0f);

    // A change of the group's Layout reaches the group.
    auto* own = static_cast<CKvoLayout*>(group->GetLayout());
    own->SetSize(sKvoPoint2(0.5f, 0.5f));
    Set(own, Field::sizeUnits, {"fraction"});
    Set(own, Field::align, {"LEFT", "BOTTOM"});
    Frame();
    // In the layer's units the box runs from -0.5 to 0.5. A half-size box at the left and bottom
    // has its centre at -0.5 + 0.25 = -0.25.
    group->GetTranslation(&x, &y);
    EXPECT_FLOAT_EQ(x, -0.25f);
    EXPECT_FLOAT_EQ(y, -0.25f);
    group->GetChildScale(&x, &y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    group->GetBoxSize(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    group->GetBoxPixels(&x, &y);
    EXPECT_FLOAT_EQ(x, 400.0f);
    EXPECT_FLOAT_EQ(y, 300.0f);
}

TEST_F(Layout, ALayoutGroupBelowATransformFindsTheLayerAndOneWithoutStaysPut)
{
    auto* t = new CKvoTransform;
    layer->AddChild(t);
    t->UnRef();
    auto* group = new CKvoLayoutGroup;
    auto* l = new CKvoLayout;
    l->SetSize(sKvoPoint2(0.5f, 0.5f));
    Set(l, Field::sizeUnits, {"FRACTION"});
    group->SetLayout(l);
    l->UnRef();
    t->AddChild(group);
    group->UnRef();
    Frame();
    float x, y;
    group->GetBoxPixels(&x, &y);
    // 0.5 of the layer's 800 pixels, so the size was found through the transform in between.
    EXPECT_FLOAT_EQ(x, 400.0f);

    auto* lonely = new CKvoLayoutGroup;
    auto* l2 = new CKvoLayout;
    l2->SetOffset(sKvoPoint2(3, 3));
    lonely->SetLayout(l2);
    l2->UnRef();
    // Called directly, as no world traverses this group. Without a layer above it the offset of 3
    // must not show in the translation.
    lonely->Update();
    lonely->GetTranslation(&x, &y);
    EXPECT_EQ(x, 0.0f);
    lonely->UnRef();
}

TEST(LayoutValues, StringsAreReadByTheirFirstLetter)
{
    auto* layout = new CKvoLayout;
    sKvoLayoutValues v = CKvoLayout::Read(layout);
    // In align 1 stands for the middle, which is the default on both axes and what both spellings
    // below give.
    EXPECT_EQ(v.align[0], 1);
    EXPECT_EQ(v.align[1], 1);
    EXPECT_EQ(v.sizeUnits[1], 0);
    Set(layout, Field::align, {"middle", "Centre"});
    Set(layout, Field::sizeUnits, {"f", "p"});
    Set(layout, Field::scaleMode, {"s"});
    v = CKvoLayout::Read(layout);
    EXPECT_EQ(v.align[0], 1);
    EXPECT_EQ(v.align[1], 1);
    EXPECT_EQ(v.sizeUnits[0], 1);
    EXPECT_EQ(v.sizeUnits[1], 2);
    // The one string s fills the second axis too.
    EXPECT_EQ(v.scaleMode[1], 3);
    // An empty array is not an error: each axis falls back to 0.
    Set(layout, Field::offsetUnits, {});
    EXPECT_EQ(CKvoLayout::Read(layout).offsetUnits[0], 0);
    // A node that is no Layout reads as the fallbacks.
    auto* group = new CKvoGroup;
    EXPECT_EQ(CKvoLayout::Read(group).size.x, 1.0f);
    group->UnRef();
    layout->UnRef();
}

TEST(ScreenNodes, ScreenGroupTraversesInScreenModeAndFontStyleJustifies)
{
    auto* style = new CKvoScreenFontStyle;
    EXPECT_EQ(style->GetJustification(0), 0);
    auto* j = KvoMakeStringArray({"END", "MIDDLE"});
    style->SetJustify(j);
    j->UnRef();
    EXPECT_EQ(style->GetJustification(0), 2);
    EXPECT_EQ(style->GetJustification(1), 1);
    // An index past the given strings answers 0, the same as a style without any.
    EXPECT_EQ(style->GetJustification(5), 0);
    style->UnRef();
    auto* group = new CKvoScreenGroup;
    CKvoUpdateVisitor visitor;
    group->Traverse(&visitor);
    // Screen mode ends with the group's own traversal, so a node visited afterwards is not taken
    // to be in it.
    EXPECT_FALSE(visitor.GetScreenMode());
    group->UnRef();
    EXPECT_NE(CKvoScreenGroup::GetClassData()->FindClassMember("bboxSize"), nullptr);
}

} // namespace
