// The text wizard's settings record (defaults, copies, comparison, kind and
// names), copies of groups that hold one, and the background fit modes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "studio/scene/group.h"
#include "studio/scene/text_wizard.h"
#include "studio/scene/view_dep_background.h"

namespace {

TEST(TextWizardData, NewRecordHasTheWizardsDefaults) {
  CTextWizardData w;
  EXPECT_EQ(w.m_nNodeKind, kNodeWizardData);
  EXPECT_DOUBLE_EQ(w.m_depth, 0.2);
  EXPECT_EQ(w.m_precision, 1);
  EXPECT_EQ(w.m_justification, 1);
  EXPECT_EQ(w.m_characterDance, 1);
  EXPECT_EQ(w.m_characterDanceType, 6);
  EXPECT_DOUBLE_EQ(w.m_staggerDelay, 0.5);
  EXPECT_DOUBLE_EQ(w.m_characterDancePeriod, 4.0);
  EXPECT_EQ(w.m_wholeTextDance, 0);
  EXPECT_DOUBLE_EQ(w.m_wholeTextDancePeriod, 12.0);
  // One sum covers the three face switches: if each holds 0 or 1, a total of 3 means that all are
  // on.
  EXPECT_EQ(w.m_frontFaces + w.m_sideFaces + w.m_backFaces, 3);
  for (double s : w.m_scale) EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_EQ(w.m_font.lfFaceName[0], '\0');
  EXPECT_EQ(w.m_appearance.GetParent(), &w);
  EXPECT_FALSE(w.IsChildNode());
  CString name;
  EXPECT_STREQ(w.GetTypeName(name, 0).GetString(), "TextWizard");
  EXPECT_EQ(w.GetTreeImage(1), 0);
  // The general clone function gives null for a record, so a group has to copy its record by
  // another route, which CopiedGroupCopiesItsRecord checks.
  EXPECT_EQ(CloneNode(&w, nullptr, 0), nullptr);
  // The runtime class chain reaches CWizardData but not CNode__, so code that filters with
  // IsKindOf on CNode__ passes over the record.
  EXPECT_FALSE(w.IsKindOf(RUNTIME_CLASS(CNode__)));
  EXPECT_TRUE(w.IsKindOf(RUNTIME_CLASS(CWizardData)));
}

TEST(TextWizardData, IsSameAsIgnoresTheSplitLinesOnly) {
  CTextWizardData a, b;
  a.m_text = b.m_text = "Hello";
  // Only a gets split lines, so equality here proves that the comparison skips them.
  a.m_textLines.AddTail("Hel");
  EXPECT_TRUE(a.IsSameAs(&b));
  b.m_depth += 1e-8;  // inside the tolerance
  EXPECT_TRUE(a.IsSameAs(&b));
  // Each entry makes one change that must be noticed. The limits differ by field: a depth
  // difference of 1e-8 passes above, while 1e-7 on the text node scale already counts as a change.
  const struct {
    const char* what;
    void (*change)(CTextWizardData&);
  } kChanges[] = {
      {"depth", [](CTextWizardData& w) { w.m_depth += 1e-3; }},
      {"text", [](CTextWizardData& w) { w.m_text = "Hellp"; }},
      {"material", [](CTextWizardData& w) { w.m_materialIndex = 2; }},
      {"faces", [](CTextWizardData& w) { w.m_backFaces = 0; }},
      {"scale", [](CTextWizardData& w) { w.m_scale[2] = 2; }},
      {"text node scale", [](CTextWizardData& w) { w.m_textNodeScale[1] = 1.0000001; }},
      {"state text", [](CTextWizardData& w) { w.m_textNodeState.m_strSecond = "x"; }},
      {"texture transform", [](CTextWizardData& w) {
         // GetHead needs a non-empty list, so this relies on a new record's appearance already
         // holding a texture transform; the texture entry relies on a texture in the same way.
         static_cast<CTextureTransform*>(w.m_appearance.m_TextureTransforms.GetHead())->m_Center[0] = 0.5;
       }},
      {"texture", [](CTextWizardData& w) {
         static_cast<CImageTexture*>(w.m_appearance.m_Textures.GetHead())->m_strUrls[0] = "other.png";
       }},
  };
  // Every round starts from a fresh record with the same text as a, so the listed change is the
  // only difference and a failure names its field.
  for (const auto& c : kChanges) {
    CTextWizardData changed;
    changed.m_text = "Hello";
    c.change(changed);
    EXPECT_FALSE(a.IsSameAs(&changed)) << c.what;
  }
}

TEST(TextWizardData, CopyOwnsItsAppearanceAndLeavesTheBuilderState) {
  CTextWizardData source;
  source.m_text = "Zorv";
  source.m_depth = 0.7;
  source.m_wholeTextDance = 1;
  std::strcpy(source.m_font.lfFaceName, "Serif");
  source.m_font.lfHeight = -16;
  source.m_textLines.AddTail("Zorv");
  // Builder state that the copy must not take over: it starts with a null pointer and count 0, so
  // the two records never point at the same array.
  source.m_letterValues = new double[2]{1, 2};
  source.m_letterValueCount = 2;
  CGroup parent;
  // The parent is declared before the copy and so outlives it, which keeps the copy's parent
  // pointer valid.
  CTextWizardData copy(&source, &parent, 0);
  EXPECT_EQ(copy.m_nNodeKind, kNodeWizardData);
  EXPECT_EQ(copy.GetParent(), &parent);
  // Equality holds although the source has split lines and the copy has none, so the empty list
  // needs its own check below.
  EXPECT_TRUE(copy.IsSameAs(&source));
  EXPECT_STREQ(copy.m_font.lfFaceName, "Serif");
  EXPECT_EQ(copy.m_font.lfHeight, -16);
  EXPECT_TRUE(copy.m_textLines.IsEmpty());
  EXPECT_EQ(copy.m_letterValues, nullptr);
  EXPECT_EQ(copy.m_letterValueCount, 0);
  // The copy's layers are its own: changing them spares the source.
  EXPECT_EQ(copy.m_appearance.GetParent(), &copy);
  auto* copiedTransform = static_cast<CTextureTransform*>(copy.m_appearance.m_TextureTransforms.GetHead());
  auto* sourceTransform = static_cast<CTextureTransform*>(source.m_appearance.m_TextureTransforms.GetHead());
  ASSERT_NE(copiedTransform, sourceTransform);
  // A write through the copy must leave the source's rotation at 0, which would fail if both
  // appearances shared one transform.
  copiedTransform->m_dRotation = 1.0;
  EXPECT_DOUBLE_EQ(sourceTransform->m_dRotation, 0.0);
  EXPECT_NE(copy.m_appearance.m_Textures.GetHead(), source.m_appearance.m_Textures.GetHead());
  // The appearance form takes a copy of the given appearance.
  CAppearance look;
  // A scale of 3 differs from the default, so finding it in the new record shows that the values
  // came from this appearance.
  static_cast<CTextureTransform*>(look.m_TextureTransforms.GetHead())->m_Scale[0] = 3;
  CTextWizardData fromLook(&look);
  EXPECT_DOUBLE_EQ(static_cast<CTextureTransform*>(fromLook.m_appearance.m_TextureTransforms.GetHead())->m_Scale[0],
                   3);
  EXPECT_NE(fromLook.m_appearance.m_TextureTransforms.GetHead(), look.m_TextureTransforms.GetHead());
}

TEST(TextWizardData, CopiedGroupCopiesItsRecord) {
  CGroup group;
  auto* record = new CTextWizardData;
  record->m_text = "Hi";
  group.SetWizardData(record);
  std::unique_ptr<CNode__> copy(CloneNode(&group, nullptr, 0));
  // The dynamic_cast gives null both for a missing record and for one of another class, so the
  // assertion after it covers both cases.
  auto* copied = dynamic_cast<CTextWizardData*>(static_cast<CGroup*>(copy.get())->m_pTextWizard);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, record);
  // The copied record must point to the new group; a parent left at the old group would dangle
  // once that group is gone.
  EXPECT_EQ(copied->GetParent(), copy.get());
  EXPECT_STREQ(copied->m_text.GetString(), "Hi");
  // CopyFrom replaces a record the target had.
  CGroup other;
  other.SetWizardData(new CTextWizardData);
  CGroup plain;
  // The plain group has no record, so copying from it must also clear the one set above rather
  // than keep it.
  other.CopyFrom(&plain);
  EXPECT_EQ(other.m_pTextWizard, nullptr);
}

// The sizes are passed as picture width and height, then view width and height. The ratio r is the
// picture's height over width divided by the view's: (200 / 100) / (400 / 400) = 2.
TEST(ViewDepBackground, FitModesGiveTheLayersScaleAndRepeat) {
  // A picture twice as tall (relative to its width) as the view: r = 2.
  const struct {
    int mode;
    double sx, sy;
    int repeat;
  } kTall[] = {{0, 0.5, 1, 1}, {1, 1, 2, 1}, {2, 1, 1, 1}, {3, 1, 2, 1}, {4, 0.5, 1, 1}, {5, 100, 200, 2}};
  // With r = 2, modes 0 and 4 shrink x to 1/r = 0.5, modes 1 and 3 stretch y to r = 2, and mode 2
  // stays at 1 by 1. Mode 5 returns the picture's own size with a different repeat value.
  for (const auto& c : kTall) {
    BackgroundFit fit = ComputeBackgroundFit(c.mode, 100, 200, 400, 400);
    EXPECT_DOUBLE_EQ(fit.m_dScaleX, c.sx) << c.mode;
    EXPECT_DOUBLE_EQ(fit.m_dScaleY, c.sy) << c.mode;
    EXPECT_EQ(fit.m_nRepeat, c.repeat) << c.mode;
  }
  // A wide picture, r = 0.5: fit inside and fill swap their branches.
  BackgroundFit inside = ComputeBackgroundFit(0, 400, 200, 400, 400);
  // With r = 0.5 the mode 0 result keeps x at 1 and takes y = r, where the tall picture kept y and
  // took x = 1/r. Mode 1 now gives x = 1/r = 2.
  EXPECT_DOUBLE_EQ(inside.m_dScaleX, 1);
  EXPECT_DOUBLE_EQ(inside.m_dScaleY, 0.5);
  BackgroundFit fill = ComputeBackgroundFit(1, 400, 200, 400, 400);
  EXPECT_DOUBLE_EQ(fill.m_dScaleX, 2);
  EXPECT_DOUBLE_EQ(fill.m_dScaleY, 1);
  // No picture or no view: the plain layer.
  for (int mode = 0; mode <= 5; ++mode)
    for (auto sizes : {std::array<int, 4>{0, 10, 10, 10}, {10, 10, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}}) {
      // Each of the four sizes is zero in one of the sets. The ratio would then be zero or need a
      // division by zero, so every mode, including 5, must return the neutral values.
      BackgroundFit fit = ComputeBackgroundFit(mode, sizes[0], sizes[1], sizes[2], sizes[3]);
      EXPECT_EQ(fit.m_dScaleX, 1.0);
      EXPECT_EQ(fit.m_dScaleY, 1.0);
      EXPECT_EQ(fit.m_nRepeat, 1);
    }
}

}  // namespace
